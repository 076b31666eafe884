/*
 * Runs the app's shell in scenes built from inline JSON: the controller with its panels and
 * ribbon, the link rows, the loading screen and the toasts. Shell boots the controller scene and
 * keeps a pointer to the controller; the tests put it in a state, press back or call its methods,
 * then read its State, the panels' active flags, the ribbon's height and the log. A frame is 0.02
 * s, so frame counts stand for times. The loading and toast tests load their own canvas on top of
 * a booted Shell, because the loading screen hands over to the controller by moving it from SPLASH
 * to MENU.
 */
#include "app/shell/loading.hpp"
#include "app/shell/pop_message.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

using app::ZorbelManager;

// The controller with its panels; the ribbon slides from y 0 to y 1 in 0.1 s.
constexpr const char* kShell =
    R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
    "LoadingCanvas": "#loading", "RateUsPanel": "#rate", "SettingsMenu": "#settings",
    "CP_Ribbon": "#ribbon", "exitPopUp": "#exit", "tamsel_help": "#help",
    "zorbelConfig": "config/zorbel.json"}],
  "children": [
    {"name": "Loading", "id": "loading", "active": false},
    {"name": "Rate", "id": "rate", "active": false},
    {"name": "Settings", "id": "settings", "active": false, "components": [{"type": "Canvas"},
       {"type": "RectTransform"}], "children": [{"name": "Scroll", "components": [
         {"type": "RectTransform", "sizeDelta": [400, 400]},
         {"type": "ScrollRect", "id": "scroll", "content": "#content", "viewport": "#viewport"}],
       "children": [{"name": "Viewport", "components": [{"type": "RectTransform", "id": "viewport",
         "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}],
         "children": [{"name": "Content", "components": [{"type": "RectTransform", "id": "content",
           "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 1200]}]}]}]}]},
    {"name": "Ribbon", "id": "ribbon", "components": [{"type": "TweenAnimation",
       "property": "position", "from": [0, 0, 0], "to": [0, 1, 0], "duration": 0.1, "ease": "Linear"}]},
    {"name": "Exit", "id": "exit", "active": false},
    {"name": "Help", "id": "help", "active": false}]}])";

// The config is written before boot because kShell refers to config/zorbel.json. The manager
// pointer is fetched after boot, once the object exists; it is borrowed from the runtime and is
// valid only while this rig lives.
struct Shell : AppRig {
  Shell() {
    write_config();
    boot(kShell);
    manager = &get<ZorbelManager>("/ZorbelManager");
  }
  // Reads the panel's own flag, so the answer does not depend on whether its parents are active.
  bool shown(const char* name) {
    return object(std::string("/ZorbelManager/") + name).active_self();
  }
  float ribbon_y() { return object("/ZorbelManager/Ribbon").transform().local_position().y; }
  ZorbelManager* manager = nullptr;
};

TEST(ZorbelManagerStart, LogsStartingEntersSplashAndAsksFor300Fps) {
  // Started before Shell, since the "STARTING" line is logged while Shell's constructor boots the
  // scene.
  log::Capture capture;
  Shell shell;
  EXPECT_TRUE(capture.contains(log::Level::warning, "STARTING"));
  EXPECT_EQ(shell.manager->State, "SPLASH");
  EXPECT_EQ(shell.world.runtime.time().target_frame_rate(), 300);
  // kShell declares the panel inactive, so finding it shown proves that the start switched it on.
  EXPECT_TRUE(shell.shown("Loading")) << "shown at creation";
  EXPECT_EQ(ZorbelManager::Instance.get(), shell.manager);
  // The controller has left the scene it was loaded with for the persistent one.
  EXPECT_EQ(shell.object("/ZorbelManager").scene(), &shell.world.runtime.persistent_scene());
}

// The names are children of /ZorbelManager. shown_after is the complete list for the four panels
// checked: one that is missing from it must be hidden.
struct BackRow {
  const char* state;
  std::vector<const char*> shown_before;
  const char* state_after;
  std::vector<const char*> shown_after;
};

class BackKey : public ::testing::TestWithParam<BackRow> {};

TEST_P(BackKey, OnePressMovesOneStep) {
  Shell shell;
  const BackRow& row = GetParam();
  for (const char* name : row.shown_before)
    shell.object(std::string("/ZorbelManager/") + name).set_active(true);
  // Assigned directly instead of through SetAppStates, which closes the ribbon for some names; the
  // row then tests the key press alone.
  shell.manager->State = row.state;
  log::Capture capture;
  shell.back();
  EXPECT_EQ(shell.manager->State, row.state_after);
  // Checks all four panels, not just those the row names, so one left open by mistake fails too.
  // In the RATEUS row, Settings and Rate start open and only Settings may remain.
  for (const char* name : {"Rate", "Settings", "Exit", "Help"}) {
    const bool expected = std::find_if(row.shown_after.begin(), row.shown_after.end(),
                                       [&](const char* n) { return std::string(n) == name; }) !=
                          row.shown_after.end();
    EXPECT_EQ(shell.shown(name), expected) << name;
  }
  // The logged state is the one before the press, so the MENU row expects "CURRENT STATE: MENU"
  // although State is EXIT by then.
  EXPECT_TRUE(capture.contains(log::Level::warning, std::string("CURRENT STATE: ") + row.state));
}

// SPLASH and RIBBON ignore the key. RATEUS steps back to SETTINGS, and MENU leads to EXIT. The
// other states return to MENU. In the RIBBON_OPEN row the ribbon is in fact closed; the next test
// covers an open one.
INSTANTIATE_TEST_SUITE_P(
    StateTable, BackKey,
    ::testing::Values(BackRow{"SPLASH", {}, "SPLASH", {}}, BackRow{"MENU", {}, "EXIT", {"Exit"}},
                      BackRow{"EXIT", {"Exit"}, "MENU", {}},
                      BackRow{"SETTINGS", {"Settings"}, "MENU", {}},
                      BackRow{"RATEUS", {"Settings", "Rate"}, "SETTINGS", {"Settings"}},
                      BackRow{"HELP", {"Help"}, "MENU", {}}, BackRow{"GALLERY", {}, "MENU", {}},
                      BackRow{"RIBBON_OPEN", {}, "MENU", {}},
                      BackRow{"RIBBON", {"Help"}, "RIBBON", {"Help"}}));

TEST(BackKey, TheRibbonRowLogsAndClosesTheRibbon) {
  Shell shell;
  shell.manager->OpenRibbon();
  // Ten frames are 0.2 s, twice the length of the slide, so the ribbon has come to rest before its
  // height is read.
  shell.world.frames(10);
  ASSERT_NEAR(shell.ribbon_y(), 1, 1e-4);
  log::Capture capture;
  shell.back();
  // Looks for the info line; the "CURRENT STATE" line that also carries this name is a warning and
  // would not satisfy it.
  EXPECT_TRUE(capture.contains(log::Level::info, "RIBBON_OPEN"));
  EXPECT_FALSE(shell.manager->open);
  shell.world.frames(10);
  EXPECT_NEAR(shell.ribbon_y(), 0, 1e-4);
  EXPECT_EQ(shell.manager->State, "MENU");
}

TEST(BackKey, AfterTheMoreGamesSwitchClosedTheRibbonTheStateStillSaysOpen) {
  Shell shell;
  shell.manager->State = "MENU";
  // The first call opens the ribbon and the second closes it, but only the opening is reflected in
  // State.
  shell.manager->MoreGamesButtonSwitch();
  shell.world.frames(10);
  shell.manager->MoreGamesButtonSwitch();
  shell.world.frames(10);
  EXPECT_EQ(shell.manager->State, "RIBBON_OPEN");
  EXPECT_NEAR(shell.ribbon_y(), 0, 1e-4);
  shell.back(); // closes the closed ribbon again: nothing moves
  EXPECT_EQ(shell.manager->State, "MENU");
  EXPECT_NEAR(shell.ribbon_y(), 0, 1e-4);
  EXPECT_FALSE(shell.shown("Exit"));
  // The first press was spent on the stale RIBBON_OPEN state. Only this second one acts on MENU
  // and opens the exit panel.
  shell.back();
  EXPECT_EQ(shell.manager->State, "EXIT");
  EXPECT_TRUE(shell.shown("Exit"));
}

TEST(BackKey, AfterRateUsTheStateIsStillRateUs) {
  Shell shell;
  shell.object("/ZorbelManager/Settings").set_active(true);
  shell.object("/ZorbelManager/Rate").set_active(true);
  shell.manager->SetAppStates("RATEUS");
  // RateUs hides its panel and opens the store page but leaves State alone, so the next back press
  // still takes the RATEUS step to SETTINGS.
  shell.manager->RateUs();
  EXPECT_FALSE(shell.shown("Rate"));
  EXPECT_EQ(shell.manager->State, "RATEUS");
  // Has to be an assertion that stops the test, because the next line indexes the first entry.
  ASSERT_EQ(shell.backend->record().opened.size(), 1u);
  EXPECT_EQ(shell.backend->record().opened[0],
            "https://play.google.com/store/apps/details?id=com.zorbel.clicker")
      << "the store page, as a web page on desktops";
  shell.back();
  EXPECT_EQ(shell.manager->State, "SETTINGS");
  EXPECT_TRUE(shell.shown("Settings"));
}

TEST(SetAppStates, SettingsAndGalleryCloseTheRibbonOtherNamesDoNothingElse) {
  for (const char* state : {"SETTINGS", "GALLERY", "HELP"}) {
    // A new shell for each name, so each pass starts with a closed ribbon and a fresh state.
    Shell shell;
    shell.manager->OpenRibbon();
    shell.world.frames(10);
    shell.manager->SetAppStates(state);
    shell.world.frames(10);
    // For HELP the ribbon must stay at y 1 with open still true; for the other two it must be back
    // at 0.
    const bool closes = std::string(state) != "HELP";
    EXPECT_NEAR(shell.ribbon_y(), closes ? 0 : 1, 1e-4) << state;
    EXPECT_EQ(shell.manager->open, !closes) << state;
    EXPECT_EQ(shell.manager->State, state);
  }
}

TEST(ZorbelManager, OpenSettingsScrollsTheSettingsMenuToTheTop) {
  Shell shell;
  // The kShell scene has this panel inactive, so it is opened before its scroll view is used.
  shell.object("/ZorbelManager/Settings").set_active(true);
  auto& scroll = shell.get<ScrollRect>("/ZorbelManager/Settings/Scroll");
  // Position 0 is the bottom and 1 the top. The content is 1200 high in a 400 high viewport, which
  // leaves 800 to scroll, so the two ends really differ.
  scroll.set_vertical_normalized_position(0);
  shell.world.frames(1);
  shell.manager->OpenSettings();
  EXPECT_NEAR(scroll.vertical_normalized_position(), 1, 1e-4);
}

TEST(ZorbelManager, ASecondControllerRemovesItselfAndThePrivacyPageNeedsAnAddress) {
  Shell shell;
  shell.load(R"([{"name": "Second", "components": [{"type": "ZorbelManager"}]}])");
  // The duplicate is looked up after a frame has passed, which gives its removal time to take
  // effect.
  shell.world.frames(1);
  EXPECT_EQ(ZorbelManager::Instance.get(), shell.manager);
  EXPECT_EQ(shell.world.runtime.find("Second"), nullptr);
  log::Capture capture;
  // Shell boots without a privacy address in its settings, so the call must open no page and log a
  // warning instead.
  shell.manager->PrivacyPolicy();
  EXPECT_TRUE(shell.backend->record().opened.empty());
  EXPECT_TRUE(capture.contains(log::Level::warning, "no privacy-policy address is configured"));
}

// A link row stays only where the deployment gives its address; a sheet opened later hides its
// rows as it first shows.
TEST(ConfiguredLink, RowsWithoutAnAddressHide) {
  AppRig rig(R"({"privacyPolicyUrl": "https://zorbel.example/privacy",
                 "facebookUrl": "https://facebook.example/zorbel"})");
  rig.load(R"([{"name": "Sheet", "active": false, "children": [
    {"name": "Privacy", "components": [{"type": "ConfiguredLink", "link": "PrivacyPolicy"}]},
    {"name": "Instagram", "components": [{"type": "ConfiguredLink", "link": "Instagram"}]},
    {"name": "Facebook", "components": [{"type": "ConfiguredLink", "link": "Facebook"}]}]}])");
  // This frame passes with the sheet inactive. The rows are judged only after the sheet is
  // activated and one more frame has run.
  rig.world.frames(1);
  rig.object("/Sheet").set_active(true);
  rig.world.frames(1);
  EXPECT_TRUE(rig.object("/Sheet/Privacy").active_self());
  EXPECT_FALSE(rig.object("/Sheet/Instagram").active_self());
  EXPECT_TRUE(rig.object("/Sheet/Facebook").active_self());
}

// ---- loading screen ----

constexpr const char* kLoadingCanvas = R"([{"name": "LoadingCanvas", "components": [
    {"type": "Canvas"}, {"type": "RectTransform"}], "children": [
      {"name": "Screen", "components": [{"type": "RectTransform"},
         {"type": "Loading", "slide": "#bar", "title": "#title", "icon": "#icon", "bg": "#bg",
          "bgColor": [0.9, 0.8, 0.7, 1]}]},
      {"name": "BG", "components": [{"type": "RectTransform"}, {"type": "Image", "id": "bg"}]},
      {"name": "Icon", "id": "icon", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text", "id": "title"}]},
      {"name": "Bar", "components": [{"type": "RectTransform"},
         {"type": "Slider", "id": "bar", "maxValue": 1}]}]}])";

TEST(Loading, HandsOverAfterOneSecondInTheStoredTheme) {
  // Here -1 means that nothing is stored, which covers the default. Only a stored 1 gives the
  // black background; a missing value, 0 and 2 all give the scene's bgColor.
  for (int stored : {-1, 0, 1, 2}) {
    Shell shell;
    // Stored before the canvas is loaded, so the value is there when the loading screen starts and
    // picks its colour.
    if (stored >= 0) shell.prefs->set_int("DARK", stored);
    shell.load(kLoadingCanvas);
    shell.world.frames(1); // start
    auto& loading = shell.get<app::Loading>("/LoadingCanvas/Screen");
    EXPECT_EQ(shell.get<Text>("/LoadingCanvas/Title").text(), "Zorbel Clicker");
    EXPECT_EQ(shell.get<Image>("/LoadingCanvas/Icon").sprite.path, "gen/ui/app_icon.png");
    const Color expected = stored == 1 ? Color{0, 0, 0, 1} : Color{0.9f, 0.8f, 0.7f, 1};
    EXPECT_EQ(shell.get<Image>("/LoadingCanvas/BG").color, expected) << "DARK = " << stored;
    // Adds 0.48 s, which is past the 0.4 checked below but well short of the handover.
    shell.world.frames(24);
    // The slider's maximum is 1 and its value is the elapsed time in seconds, so the bar fills
    // exactly over the one-second wait.
    EXPECT_NEAR(shell.get<Slider>("/LoadingCanvas/Bar").value(), loading.current_time(), 1e-6);
    EXPECT_GT(loading.current_time(), 0.4f);
    EXPECT_TRUE(shell.object("/LoadingCanvas").active_self());
    EXPECT_EQ(shell.manager->State, "SPLASH");
    // Together with the 24 frames above this makes 50 frames of 0.02 s.
    shell.world.frames(26); // one second after the start
    EXPECT_EQ(shell.manager->State, "MENU");
    EXPECT_FALSE(shell.object("/LoadingCanvas").active_self());
  }
}

// ---- toasts ----

struct Toasts : Shell {
  // The toast template is written before the canvas is loaded, because PopMessage refers to it by
  // path. Its label already says "template", so a toast whose text was never set would be noticed,
  // even for an empty message. The frame lets the spawner start before a test calls Show.
  Toasts() {
    file("templates/toast_prefab.json",
         R"({"name": "Toast", "components": [{"type": "RectTransform"}],
        "children": [{"name": "Pill", "children": [{"name": "Label", "components": [
          {"type": "RectTransform"}, {"type": "Text", "text": "template"}]}]}]})");
    load(R"([{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}],
      "children": [{"name": "PopMessage", "components": [{"type": "RectTransform"},
        {"type": "PopMessage", "popup_prefab": "templates/toast_prefab.json"}]}]}])");
    world.frames(1);
    spawner = &object("/Canvas/PopMessage");
  }
  // Toasts are children of the spawner in the order they were shown, so index 0 is the oldest. The
  // text sits two levels down, under Pill and Label, hence the search through the children.
  std::string text_of(std::size_t i) {
    return spawner->child(i).get_component_in_children<Text>()->text();
  }
  SceneObject* spawner = nullptr;
};

TEST(Toasts, TwoInOneFrameOverlapAndBothGoAfterTwoSeconds) {
  Toasts t;
  app::PopMessage::Instance->Show("Sound off");
  app::PopMessage::Instance->Show("");
  ASSERT_EQ(t.spawner->child_count(), 2u);
  EXPECT_EQ(t.text_of(0), "Sound off");
  EXPECT_EQ(t.text_of(1), "") << "an empty message shows an empty toast; later toasts draw on top";
  t.world.frames(99); // 1.98 s
  EXPECT_EQ(t.spawner->child_count(), 2u);
  // Brings the total to 101 frames or 2.02 s, just past the two-second life of both toasts.
  t.world.frames(2);
  EXPECT_EQ(t.spawner->child_count(), 0u);
}

TEST(Toasts, ASecondSpawnerRemovesItselfAndCallsGoToTheFirst) {
  Toasts t;
  // Added while the first spawner is alive; after one frame the newcomer's whole object must be
  // gone, and Instance must still lead to the first.
  t.world.runtime.create_object("Other").add_component<app::PopMessage>();
  t.world.frames(1);
  EXPECT_EQ(t.world.runtime.find("Other"), nullptr);
  EXPECT_EQ(app::PopMessage::Instance->object().path(), "Canvas/PopMessage");
}

} // namespace
} // namespace zc::test
