#include "app/appearance/dark_mode.hpp"
#include "engine/render/components.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

using app::DarkMode;

constexpr Color kGrey{0.2f, 0.2f, 0.2f, 1};
constexpr Color kTop{0.9f, 0.5f, 0.3f, 1};
constexpr Color kBottom{0.3f, 0.5f, 0.9f, 1};
constexpr Color kInk{0.1f, 0.1f, 0.1f, 1};
constexpr Color kPaper{0.9f, 0.9f, 0.9f, 1};

// Themed objects of every kind, the settings panel and the rating page (both inactive), an
// inactive themed object elsewhere with a themed label, the studio backdrop and the theme switch.
constexpr const char* kScene = R"([
  {"name": "Theme", "components": [{"type": "DarkMode", "darkGrey": [0.2, 0.2, 0.2, 1],
     "zorbelBG": [0.9, 0.5, 0.3, 1], "BG2": [0.3, 0.5, 0.9, 1], "gameSettings": "#settings",
     "rateUs": "#rate", "buttonCircle": "#circle", "buttonIcon": "#icon",
     "lightIcon": "gen/ui/theme_light.png", "darkIcon": "gen/ui/theme_dark.png",
     "darkColor": [0.1, 0.1, 0.1, 1], "lightColor": [1, 1, 1, 1], "ButtonText": "#caption",
     "backdrop": "#backdrop"}]},
  {"name": "Backdrop", "id": "backdrop", "components": [{"type": "MeshRenderer",
     "mesh": "gen/models/backdrop.gltf", "materials": ["materials/backdrop.json"]}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
    {"name": "TopBGzorbel", "tag": "dark", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"name": "BG2", "tag": "dark", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"name": "Plain", "tag": "dark", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
    {"name": "Pressable", "tag": "dark", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "Button"}]},
    {"name": "Hidden", "tag": "dark", "active": false, "components": [{"type": "RectTransform"},
       {"type": "Image", "color": [0.5, 0.5, 0.5, 1]}], "children": [
      {"name": "Label", "components": [{"type": "RectTransform"}, {"type": "Text"},
         {"type": "Themed", "light": [0.1, 0.1, 0.1, 1], "dark": [0.9, 0.9, 0.9, 1]}]}]},
    {"name": "Settings", "id": "settings", "active": false, "children": [
      {"name": "InSettings", "tag": "dark", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "Circle", "components": [{"type": "RectTransform"}, {"type": "Image", "id": "circle"}]},
      {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image", "id": "icon"}]},
      {"name": "Caption", "components": [{"type": "RectTransform"}, {"type": "Text", "id": "caption"}]}]},
    {"name": "Rate", "id": "rate", "active": false, "children": [
      {"name": "InRate", "tag": "dark", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]}])";

// Two backgrounds, each with its dark variant.
constexpr const char* kConfig = R"({"Shops_SO": [
    {"$name": "Skins", "shopInventory": [{"$name": "Orange", "texture": "gen/skins/skin_1.webp"}]},
    {"$name": "Sounds", "shopInventory": [{"$name": "Metal"}]},
    {"$name": "Backgrounds", "shopInventory": [
      {"$name": "Studio", "texture": "gen/backgrounds/bg_1.webp",
       "darkTexture": "gen/backgrounds/bg_1_dark.webp"},
      {"$name": "Checks", "texture": "gen/backgrounds/bg_2.webp",
       "darkTexture": "gen/backgrounds/bg_2_dark.webp"}]}],
  "audioFiles": [{"audioClip": "gen/sounds/1.wav"}, {"audioClip": "gen/sounds/pop.wav"}]})";

struct Themes : AppRig {
  void start(int stored) {
    if (stored >= 0) prefs->set_int("DARK", stored);
    file("materials/backdrop.json", R"({"mainTexture": "gen/backgrounds/bg_1.webp"})");
    file("config/zorbel.json", kConfig);
    boot(R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
               "zorbelConfig": "config/zorbel.json"}]}])",
         kScene);
    theme = DarkMode::Instance.get();
  }
  Color tint(const std::string& name) { return get<Image>("/Canvas/" + name).color; }
  std::string backdrop() { return get<MeshRenderer>("/Backdrop").material()->main_texture.name; }
  DarkMode* theme = nullptr;
};

struct ThemeRow {
  int stored;
  bool dark;
  Color top, bottom, plain, pressable;
  const char* caption;
  int stored_after;
};

class ThemeAtStart : public ::testing::TestWithParam<ThemeRow> {};

TEST_P(ThemeAtStart, TintsEveryThemedObjectShownOrHiddenAndStoresTheTheme) {
  Themes t;
  const ThemeRow& row = GetParam();
  t.start(row.stored);
  EXPECT_EQ(t.theme->dark, row.dark);
  EXPECT_EQ(t.tint("TopBGzorbel"), row.top);
  EXPECT_EQ(t.tint("BG2"), row.bottom);
  EXPECT_EQ(t.tint("Plain"), row.plain);
  EXPECT_EQ(t.tint("Pressable"), row.pressable);
  EXPECT_EQ(t.tint("Settings/InSettings"), row.plain) << "the settings panel is themed at start";
  EXPECT_EQ(t.tint("Rate/InRate"), row.plain) << "so is the rating page";
  EXPECT_EQ(t.tint("Hidden"), row.plain) << "hidden objects are themed too";
  EXPECT_EQ(t.get<Text>("/Canvas/Hidden/Label").color, row.dark ? kPaper : kInk);
  EXPECT_EQ(t.backdrop(), row.dark ? "bg_1_dark" : "bg_1");
  EXPECT_FALSE(t.object("/Canvas/Settings").active_self());
  EXPECT_FALSE(t.object("/Canvas/Rate").active_self());
  EXPECT_EQ(t.get<Text>("/Canvas/Settings/Caption").text(), row.caption);
  EXPECT_EQ(t.prefs->get_int("DARK", -1), row.stored_after);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThemeAtStart,
    ::testing::Values(ThemeRow{-1, false, kTop, kBottom, kWhite, kWhite, "Dark", 0},
                      ThemeRow{0, false, kTop, kBottom, kWhite, kWhite, "Dark", 0},
                      ThemeRow{7, false, kTop, kBottom, kWhite, kWhite, "Dark", 0},
                      ThemeRow{1, true, kBlack, kBlack, kBlack, kGrey, "Light", 1}));

TEST(ThemeSwitch, DarkAndBackRestoresTheLightTintsAndTheSwitchOffersTheOtherTheme) {
  Themes t;
  t.start(-1);
  EXPECT_EQ(t.get<Image>("/Canvas/Settings/Circle").color, (Color{0.1f, 0.1f, 0.1f, 1}));
  EXPECT_EQ(t.get<Image>("/Canvas/Settings/Icon").sprite.path, "gen/ui/theme_dark.png");
  t.object("/Canvas/Rate").set_active(true); // the rating page is open
  t.theme->DarkModeButton();
  EXPECT_EQ(t.tint("TopBGzorbel"), kBlack) << "names play no part in the dark theme";
  EXPECT_EQ(t.tint("Pressable"), kGrey);
  EXPECT_EQ(t.tint("Settings/InSettings"), kBlack) << "the hidden settings panel too";
  EXPECT_EQ(t.tint("Hidden"), kBlack);
  EXPECT_EQ(t.get<Text>("/Canvas/Hidden/Label").color, kPaper);
  EXPECT_EQ(t.backdrop(), "bg_1_dark");
  // Built after the switch, while hidden: it wears the theme when it is shown.
  SceneObject& later =
      t.world.runtime.instantiate(t.object("/Canvas/Hidden/Label"), &t.object("/Canvas/Settings"));
  later.get_component<Text>()->color = kWhite;
  t.object("/Canvas/Settings").set_active(true);
  EXPECT_EQ(later.get_component<Text>()->color, kPaper);
  t.object("/Canvas/Settings").set_active(false);
  EXPECT_EQ(t.get<Text>("/Canvas/Settings/Caption").text(), "Light");
  EXPECT_EQ(t.get<Image>("/Canvas/Settings/Icon").sprite.path, "gen/ui/theme_light.png");
  EXPECT_FALSE(t.object("/Canvas/Rate").active_self()) << "a switch leaves the rating page closed";
  EXPECT_EQ(t.prefs->get_int("DARK", -1), 1);
  t.theme->DarkModeButton();
  EXPECT_EQ(t.tint("TopBGzorbel"), kTop);
  EXPECT_EQ(t.tint("BG2"), kBottom);
  EXPECT_EQ(t.tint("Plain"), kWhite);
  EXPECT_EQ(t.tint("Hidden"), kWhite);
  EXPECT_EQ(t.get<Text>("/Canvas/Hidden/Label").color, kInk);
  EXPECT_EQ(t.backdrop(), "bg_1");
  EXPECT_EQ(t.prefs->get_int("DARK", -1), 0);
}

// A pattern has its dark variant too, and a picture no background entry has stays as it is.
TEST(ThemeSwitch, EveryBackgroundTakesItsVariantAndAnUnknownPictureStays) {
  Themes t;
  t.start(-1);
  Material& backdrop = *t.get<MeshRenderer>("/Backdrop").material();
  backdrop.main_texture = t.db.load<Texture>("gen/backgrounds/bg_2.webp");
  t.theme->DarkModeButton();
  EXPECT_EQ(t.backdrop(), "bg_2_dark");
  EXPECT_EQ(t.theme->themed_backdrop(t.db.load<Texture>("gen/backgrounds/bg_3.webp")).name, "bg_3");
  t.theme->DarkModeButton();
  EXPECT_EQ(t.backdrop(), "bg_2");
}

} // namespace
} // namespace zc::test
