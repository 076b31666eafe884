#include "app/appearance/dark_mode.hpp"
#include "app/audio/audio_manager.hpp"
#include "app/clicker/app_manager.hpp"
#include "app/gallery/gallery.hpp"
#include "app/gallery/gallery_manager.hpp"
#include "app/gallery/scroll_to_selected.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/ui/layout.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace zc::test {
namespace {

using app::Gallery;
using app::GalleryManager;
using app::ZorbelManager;

// A configuration whose click-sound gallery holds `sounds` (a JSON list of entries); clicks 1 to
// 6 exist, so that any of these IDs may appear there.
std::string config(const std::string& sounds) {
  return R"({"Shops_SO": [
      {"$name": "Skins", "shopInventory": [{"$name": "Orange", "texture": "gen/skins/skin_1.webp"}]},
      {"$name": "Sounds", "shopInventory": )" +
         sounds + R"(},
      {"$name": "Backgrounds", "shopInventory": [{"$name": "Studio", "texture": "gen/backgrounds/bg_1.webp",
        "icon": "gen/backgrounds/bg_1_icon.webp", "darkIcon": "gen/backgrounds/bg_1_icon_dark.webp"}]}],
    "audioFiles": [{"audioClip": "gen/sounds/1.wav"}, {"audioClip": "gen/sounds/2.wav"},
      {"audioClip": "gen/sounds/3.wav"}, {"audioClip": "gen/sounds/4.wav"},
      {"audioClip": "gen/sounds/5.wav"}, {"audioClip": "gen/sounds/6.wav"},
      {"audioClip": "gen/sounds/pop.wav"}]})";
}

constexpr const char* kController = R"(
  {"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
     "exitPopUp": "#exit", "zorbelConfig": "config/zorbel.json"}],
   "children": [{"name": "Exit", "id": "exit", "active": false}]})";

constexpr const char* kGalleryShell = R"(
  {"name": "Audio", "components": [{"type": "AudioManager"}]},
  {"name": "Theme", "components": [{"type": "DarkMode"}]})";

constexpr const char* kCanvas = R"(
  {"name": "Canvas", "components": [{"type": "Canvas", "id": "canvas"}, {"type": "RectTransform"},
     {"type": "GalleryManager", "gallery_prefab": "templates/gallery/gallery_prefab.json",
      "canvas": "#canvas", "settingsButton": "#settings"}],
   "children": [{"name": "SettingsButton", "id": "settings"},
                {"name": "Share", "children": [{"name": "Hint"}]}]})";

// The controller, and in the main scene the audio manager, the theme switch and the canvas with
// the gallery manager, from the real gallery templates. The controller normally updates first
// (it lives in the scene that survives scene changes); `gallery_first` puts the canvas ahead of
// it there.
struct Galleries : AppRig {
  explicit Galleries(const std::string& sounds = R"([{"$name": "Metal"}])",
                     bool gallery_first = false, bool dark = false) {
    if (dark) prefs->set_int("DARK", 1);
    for (const char* folder : {"templates", "fonts", "sprites"}) {
      db.mount(folder, std::string(ZC_CONTENT_DIR "/") + folder);
    }
    file("config/zorbel.json", config(sounds));
    const std::string controller = std::string("[") + kController + "]";
    if (gallery_first) {
      load(std::string("[") + kCanvas + "]");
      world.runtime.mark_persistent(object("/Canvas"));
      boot(controller, std::string("[") + kGalleryShell + "]");
    } else {
      boot(controller, std::string("[") + kGalleryShell + "," + kCanvas + "]");
    }
    shell = ZorbelManager::Instance.get();
    shell->State = "MENU";
    manager = GalleryManager::Instance.get();
  }

  Gallery& gallery(int i) { return *manager->openShops.at(static_cast<std::size_t>(i)); }
  SceneObject& content(int i) { return *gallery(i).contentPanel; }
  bool shown(int i) { return gallery(i).object().active_self(); }
  float alpha(int i) { return gallery(i).get_component<OpacityGroup>()->alpha; }

  ZorbelManager* shell = nullptr;
  GalleryManager* manager = nullptr;
};

// "name" for a panel, "name='text'" for a divider, "name{button#ID/level ...}" for a section.
std::vector<std::string> layout_of(const SceneObject& content) {
  std::vector<std::string> out;
  for (const auto& child : content.children()) {
    std::string line = child->name();
    if (const auto* text = child->get_component<Text>()) {
      line += "='" + text->text() + "'";
    } else if (child->get_component<GridLayoutGroup>()) {
      line += "{";
      for (std::size_t i = 0; i < child->child_count(); ++i) {
        const SceneObject& bt = child->child(i);
        const auto& item = *bt.get_component<app::Item>();
        line += (i ? " " : "") + bt.name() + "#" + std::to_string(item.ID) + "/" +
                std::to_string(item.level);
      }
      line += "}";
    }
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> names_of(const std::vector<Handle<SceneObject>>& objects) {
  std::vector<std::string> names;
  names.reserve(objects.size());
  for (const auto& o : objects) names.push_back(o ? o->name() : "<gone>");
  return names;
}

struct PopulationRow {
  const char* what;
  const char* inventory;
  std::vector<std::string> layout;
  std::vector<std::string> bts;
  int levels;
};

class Population : public ::testing::TestWithParam<PopulationRow> {};

TEST_P(Population, BuildsDividersSectionsAndButtonsInInventoryOrder) {
  const PopulationRow& row = GetParam();
  Galleries g(row.inventory);
  EXPECT_EQ(layout_of(g.content(1)), row.layout);
  EXPECT_EQ(names_of(g.gallery(1).bts), row.bts);
  EXPECT_EQ(g.gallery(1).GetLevelsCount(), row.levels);
  EXPECT_EQ(g.gallery(1).newCrossPromoSpace.get(), g.content(1).find_child("CROSSPROMOPANEL"));
  EXPECT_FALSE(g.shown(1)) << "a gallery hides itself once built";
}

const std::vector<std::string> kTail{"CROSSPROMOPANEL", "Section{}"};
std::vector<std::string> with_tail(std::vector<std::string> lines) {
  lines.insert(lines.end(), kTail.begin(), kTail.end());
  return lines;
}

INSTANTIATE_TEST_SUITE_P(
    Inventories, Population,
    ::testing::Values(
        PopulationRow{"level",
                      R"([{"$name": "A"}, {"$name": "B"}, {"$name": "L", "state": "Level"},
                          {"$name": "C"}])",
                      with_tail({"Level 1='Sounds'", "Section{A#1/1 B#2/1}", "Level 2='Sounds'",
                                 "Section{C#3/1}"}),
                      {"A", "B", "C"},
                      1},
        PopulationRow{"divider",
                      R"([{"$name": "D", "state": "Divider"}, {"$name": "A"}])",
                      with_tail({"Divider='D'", "Section{}", "Level 2='Sounds'", "Section{A#1/1}"}),
                      {"A"},
                      1},
        PopulationRow{
            "pack",
            R"([{"$name": "A"}, {"$name": "P", "state": "Pack", "packTitle": "Extras",
                            "packItems": [{"$name": "M1", "id": 5}, {"$name": "M2", "id": 6}]},
                          {"$name": "B", "id": 40}])",
            with_tail({"Level 1='Sounds'", "Section{A#1/1}", "Extras='Extras'",
                       "SectionGrid{M1#5/1 M2#6/1}", "Level 1='Sounds'", "Section{B#2/1}"}),
            {"A", "B"},
            1},
        PopulationRow{"leading levels",
                      R"([{"$name": "L1", "state": "Level"}, {"$name": "L2", "state": "Level"},
                          {"$name": "A"}])",
                      with_tail({"Level 3='Sounds'", "Section{A#1/1}"}),
                      {"A"},
                      1},
        PopulationRow{"empty", "[]", kTail, {}, 0},
        PopulationRow{"every ordinary state",
                      R"([{"$name": "F", "state": "Free"}, {"$name": "O", "state": "Open"},
                          {"$name": "T", "state": 2}, {"$name": "H", "state": 3},
                          {"$name": "V", "state": 4}])",
                      with_tail({"Level 1='Sounds'", "Section{F#1/1 O#2/1 T#3/1 H#4/1 V#5/1}"}),
                      {"F", "O", "T", "H", "V"},
                      1}),
    [](const auto& p) {
      std::string name = p.param.what;
      std::replace(name.begin(), name.end(), ' ', '_');
      return name;
    });

TEST(ItemButton, EveryOrdinaryStateGivesTheSameOpenButton) {
  Galleries g(R"([{"$name": "F", "state": "Free", "buttonBG": "gen/ui/tile_light.png",
                   "icon": "gen/sounds/sound_1_icon.png"},
                  {"$name": "T", "state": 2, "buttonBG": "gen/ui/tile_light.png",
                   "icon": "gen/sounds/sound_1_icon.png"},
                  {"$name": "V", "state": 4, "buttonBG": "gen/ui/tile_light.png",
                   "icon": "gen/sounds/sound_1_icon.png"}])");
  for (int id = 1; id <= 3; ++id) {
    SceneObject* bt = g.gallery(1).GetButtonByID(id);
    ASSERT_NE(bt, nullptr);
    EXPECT_EQ(bt->get_component<app::Item>()->state, app::ButtonStates::Open);
    EXPECT_EQ(bt->get_component<Image>()->sprite.path, "gen/ui/tile_light.png");
    EXPECT_EQ(bt->child(0).child(0).get_component<Image>()->sprite.path,
              "gen/sounds/sound_1_icon.png");
    EXPECT_TRUE(bt->child(0).active_self());
    for (std::size_t i = 1; i <= 5; ++i) EXPECT_FALSE(bt->child(i).active_self()) << id << i;
    EXPECT_EQ(bt->child(1).get_component<Text>()->text(), std::to_string(id));
  }
}

TEST(GetButtonByID, FindsOrdinaryButtonsOnlyAndTheFirstOfEqualIDs) {
  Galleries g(R"([{"$name": "A"}, {"$name": "P", "state": "Pack", "packTitle": "Extras",
                   "packItems": [{"$name": "M2", "id": 2}, {"$name": "M6", "id": 6}]},
                  {"$name": "B"}])");
  Gallery& gallery = g.gallery(1);
  ASSERT_NE(gallery.GetButtonByID(2), nullptr);
  EXPECT_EQ(gallery.GetButtonByID(2)->name(), "B") << "the ordinary button, not the pack member";
  EXPECT_EQ(gallery.GetButtonByID(6), nullptr) << "pack members are never found";
  EXPECT_EQ(gallery.GetButtonByID(0), nullptr);
  EXPECT_EQ(gallery.GetLevelsCount(), 1);
  EXPECT_EQ(gallery.GetButtonsCount(1), 0) << "every button is open";
}

TEST(Gallery, ClearRebuildsAfterTheOldContentIsGone) {
  Galleries g(R"([{"$name": "A"}, {"$name": "B"}])");
  g.manager->EnableGallery(1);
  Gallery& gallery = g.gallery(1);
  const auto before = layout_of(g.content(1));
  gallery.Clear();
  EXPECT_TRUE(g.shown(1));
  g.world.frames(1);
  EXPECT_EQ(g.content(1).child_count(), 0u) << "gone for one frame";
  EXPECT_EQ(gallery.GetButtonByID(1), nullptr) << "a destroyed button is not handed out";
  g.world.frames(1);
  EXPECT_EQ(layout_of(g.content(1)), before);
  EXPECT_EQ(names_of(gallery.bts), (std::vector<std::string>{"A", "B"}));
  EXPECT_FALSE(g.shown(1)) << "a build always ends hidden";
}

TEST(GalleryTemplates, SectionsLayTheirTilesOutInThreeColumnsUnderTheirTitle) {
  Galleries g(R"([{"$name": "A"}, {"$name": "B"}, {"$name": "C"}, {"$name": "D"}])");
  g.manager->EnableGallery(1);
  const SceneObject& section = g.content(1).child(1);
  std::vector<Rect> tiles;
  for (const auto& bt : section.children())
    tiles.push_back(bt->get_component<RectTransform>()->rect());
  ASSERT_EQ(tiles.size(), 4u);
  EXPECT_EQ(tiles[0].y, tiles[2].y);
  EXPECT_LT(tiles[0].x, tiles[1].x);
  EXPECT_LT(tiles[1].x, tiles[2].x);
  EXPECT_EQ(tiles[3].x, tiles[0].x) << "the fourth tile starts the second row";
  EXPECT_LT(tiles[3].y, tiles[0].y);
  const Rect title = g.content(1).child(0).get_component<RectTransform>()->rect();
  EXPECT_GE(title.y, tiles[0].y + tiles[0].height) << "the run's title sits above its tiles";
  EXPECT_GE(g.content(1).child(0).get_component<Text>()->font_size, 44);
}

// ---- gallery manager ----

TEST(GalleryManager, CreatesOneHiddenBuiltGalleryPerInventoryThemedFromItsTemplate) {
  Galleries g;
  SceneObject& canvas = g.object("/Canvas");
  std::vector<std::string> names;
  for (const auto& child : canvas.children()) names.push_back(child->name());
  EXPECT_EQ(names,
            (std::vector<std::string>{"SettingsButton", "Share", "shop0", "shop1", "shop2"}));
  ASSERT_EQ(g.manager->openShops.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(&g.gallery(i).object(), &canvas.child(static_cast<std::size_t>(i) + 2));
    EXPECT_EQ(g.gallery(i).shopID, i);
    EXPECT_EQ(g.gallery(i).shop.get(), ZorbelManager::Instance->zorbelConfig->Shops_SO[i].get());
    EXPECT_EQ(g.gallery(i).current_level, 999);
    EXPECT_FALSE(g.shown(i));
    EXPECT_EQ(layout_of(g.content(i)).size(), 4u) << "built in the first frame";
  }
}

Color rgb(int r, int g, int b) {
  return {static_cast<float>(r) / 255, static_cast<float>(g) / 255, static_cast<float>(b) / 255, 1};
}

// The card in the surface colour, tiles in the dark buttons' grey, and a background's thumbnail
// in its dark variant, now and after a switch back to the light theme.
TEST(GalleryManager, TheDarkThemeReachesTheTemplateAndWhatTheGalleriesBuild) {
  Galleries g(R"([{"$name": "Metal"}])", false, true);
  EXPECT_EQ(g.object("/Canvas/shop0/Card").get_component<Image>()->color, rgb(0x1C, 0x1C, 0x1E));
  const SceneObject& divider = g.content(0).child(0);
  const SceneObject& tile = g.content(0).child(1).child(0);
  EXPECT_EQ(divider.get_component<Text>()->color, rgb(0xA1, 0xA1, 0xA6));
  EXPECT_EQ(tile.get_component<Image>()->color, rgb(0x2C, 0x2C, 0x2E));
  EXPECT_EQ(tile.child(7).get_component<Text>()->color, rgb(0xF5, 0xF5, 0xF7));
  const Image& thumbnail = *g.content(2).child(1).child(0).child(0).child(0).get_component<Image>();
  EXPECT_EQ(thumbnail.sprite.path, "gen/backgrounds/bg_1_icon_dark.webp");
  app::DarkMode::Instance->DarkModeButton();
  EXPECT_EQ(thumbnail.sprite.path, "gen/backgrounds/bg_1_icon.webp");
  EXPECT_EQ(tile.get_component<Image>()->color, rgb(0xFF, 0xFF, 0xFF));
}

TEST(GalleryManager, EnableShowsOneGalleryAndDisableClosesThemAll) {
  Galleries g;
  g.shell->open = true;
  g.manager->EnableGallery(1);
  EXPECT_EQ(g.shell->State, "GALLERY");
  EXPECT_FALSE(g.shell->open) << "entering the gallery closes the ribbon";
  EXPECT_FALSE(g.object("/Canvas/SettingsButton").active_self());
  EXPECT_FALSE(g.physics->auto_simulation());
  EXPECT_EQ(g.prefs->get_int("current_shop", -1), 1);
  EXPECT_EQ(g.prefs->get_int("gallery_active", -1), 1);
  EXPECT_EQ((std::vector<bool>{g.shown(0), g.shown(1), g.shown(2)}),
            (std::vector<bool>{false, true, false}));
  EXPECT_EQ((std::vector<float>{g.alpha(0), g.alpha(1), g.alpha(2)}),
            (std::vector<float>{0, 1, 0}));

  g.manager->EnableGallery(2);
  EXPECT_EQ((std::vector<bool>{g.shown(0), g.shown(1), g.shown(2)}),
            (std::vector<bool>{false, false, true}));
  EXPECT_EQ(g.prefs->get_int("current_shop", -1), 2);

  g.shell->open = true;
  g.manager->DisableGallery();
  EXPECT_EQ(g.shell->State, "MENU");
  EXPECT_TRUE(g.shell->open) << "closing does not touch the ribbon";
  EXPECT_TRUE(g.object("/Canvas/SettingsButton").active_self());
  EXPECT_TRUE(g.physics->auto_simulation());
  EXPECT_EQ(g.prefs->get_int("current_shop", -1), 2);
  EXPECT_EQ(g.prefs->get_int("gallery_active", -1), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(g.shown(i));
    EXPECT_EQ(g.alpha(i), 0);
  }
}

TEST(GalleryManager, NumbersWithoutAGalleryAndClosingWithNoneOpenStillSwitchTheState) {
  Galleries g;
  g.manager->EnableGallery(7);
  EXPECT_EQ(g.shell->State, "GALLERY");
  for (int i = 0; i < 3; ++i) EXPECT_FALSE(g.shown(i));
  g.manager->DisableGallery();
  g.manager->DisableGallery();
  EXPECT_EQ(g.shell->State, "MENU");
  EXPECT_TRUE(g.physics->auto_simulation());
  EXPECT_TRUE(g.object("/Canvas/SettingsButton").active_self());
}

struct LinkRow {
  bool instagram;
  int id;
  bool configured;
  bool hint_shown_after;
};

class SocialLinks : public ::testing::TestWithParam<LinkRow> {};

TEST_P(SocialLinks, OpenTheConfiguredPageAndAPositiveIdHidesTheShareHint) {
  const LinkRow& row = GetParam();
  Galleries g;
  Settings settings;
  if (row.configured) {
    settings.instagram_url = "https://instagram.example/zorbel";
    settings.facebook_url = "https://facebook.example/zorbel";
  }
  auto backend = std::make_unique<RecordingPlatformBackend>("Linux", std::vector<std::string>{});
  const auto& record = backend->record();
  g.world.runtime.add_service(std::make_unique<Platform>(
      g.world.runtime, std::move(backend), PlatformSetup{g.dir / "content", settings, ""}));
  log::Capture capture;
  if (row.instagram) {
    g.manager->InstaLike(row.id);
  } else {
    g.manager->FBLike(row.id);
  }
  EXPECT_EQ(g.object("/Canvas/Share/Hint").active_self(), row.hint_shown_after);
  if (row.configured) {
    EXPECT_EQ(record.opened,
              (std::vector<std::string>{row.instagram ? "https://instagram.example/zorbel"
                                                      : "https://facebook.example/zorbel"}));
  } else {
    EXPECT_TRUE(record.opened.empty());
    EXPECT_TRUE(
        capture.contains(log::Level::warning, std::string("GalleryManager: no ") +
                                                  (row.instagram ? "Instagram" : "Facebook") +
                                                  " address is configured"));
  }
}

INSTANTIATE_TEST_SUITE_P(Table, SocialLinks,
                         ::testing::Values(LinkRow{true, 1, true, false},
                                           LinkRow{false, 0, true, true},
                                           LinkRow{true, 0, false, true},
                                           LinkRow{false, 3, false, false}));

// ---- back key ----

class GalleryBackKey : public ::testing::TestWithParam<bool> {};

TEST_P(GalleryBackKey, OnePressClosesTheGalleryAndTheNextOpensTheExitPopUp) {
  Galleries g(R"([{"$name": "Metal"}])", GetParam());
  g.manager->EnableGallery(1);
  g.back();
  EXPECT_EQ(g.shell->State, "MENU");
  EXPECT_FALSE(g.shown(1));
  EXPECT_EQ(g.prefs->get_int("gallery_active", -1), 0);
  EXPECT_TRUE(g.physics->auto_simulation());
  EXPECT_FALSE(g.object("/ZorbelManager/Exit").active_self()) << "one press, one step";
  g.back();
  EXPECT_EQ(g.shell->State, "EXIT");
  EXPECT_TRUE(g.object("/ZorbelManager/Exit").active_self());
}

INSTANTIATE_TEST_SUITE_P(BothOrders, GalleryBackKey, ::testing::Values(false, true),
                         [](const auto& p) {
                           return p.param ? "GalleryFirst" : "ControllerFirst";
                         });

TEST(GalleryBackKey, OutsideTheGalleryStateTheShownGalleryIgnoresTheKey) {
  Galleries g(R"([{"$name": "Metal"}])", true);
  g.manager->EnableGallery(1);
  g.shell->State = "SETTINGS";
  g.back();
  EXPECT_TRUE(g.shown(1));
  EXPECT_EQ(g.shell->State, "MENU") << "only the controller's row ran";
}

TEST(GalleryBackControl, TheTitleBarsBackButtonClosesTheGallery) {
  Galleries g;
  g.manager->EnableGallery(0);
  g.object("/Canvas/shop0/TitleBar/Back").get_component<Button>()->on_click.invoke();
  EXPECT_EQ(g.shell->State, "MENU");
  EXPECT_FALSE(g.shown(0));
}

// ---- taps ----

struct TapRow {
  bool vibrate;
  const char* button;
  int id;
};

class Tap : public ::testing::TestWithParam<TapRow> {};

TEST_P(Tap, PulsesOnlyWithVibrationPlaysPopAndAppliesTheItem) {
  const TapRow& row = GetParam();
  Galleries g(R"([{"$name": "A"}, {"$name": "B"},
                  {"$name": "P", "state": "Pack", "packTitle": "Extras",
                   "packItems": [{"$name": "M", "id": 6}]}])");
  auto& clicker = g.world.runtime.create_object("App").add_component<app::APPManager>();
  g.world.frames(1);
  app::AudioManager::instance->vibrate = row.vibrate;
  g.manager->EnableGallery(1);
  SceneObject* bt = g.content(1).find_child(row.button);
  ASSERT_NE(bt, nullptr);
  bt->get_component<Button>()->on_click.invoke();
  EXPECT_EQ(g.backend->record().selection_pulses, row.vibrate ? 1 : 0);
  EXPECT_EQ(g.backend->record().vibrations, 0) << "a selection pulse, not a plain vibration";
  EXPECT_EQ(clicker.click_audio, std::to_string(row.id)) << "applied as the click sound";
  EXPECT_EQ(g.prefs->get_int("lastS1", -1), row.id);
  EXPECT_FALSE(g.shown(1)) << "choosing closes the gallery";
  g.world.frames(1);
  const AudioSource* pop = nullptr;
  for (const auto& f : app::AudioManager::instance->audioFiles) {
    if (f->audioName == "pop") pop = f->source.get();
  }
  ASSERT_NE(pop, nullptr);
  EXPECT_TRUE(pop->is_playing());
}

INSTANTIATE_TEST_SUITE_P(Table, Tap,
                         ::testing::Values(TapRow{true, "Section/B", 2},
                                           TapRow{false, "Section/A", 1},
                                           TapRow{true, "SectionGrid/M", 6}));

// Which buttons of gallery 1 show their Selected mark, by name.
std::vector<std::string> marked(Galleries& g) {
  std::vector<std::string> names;
  for (const auto& section : g.content(1).children()) {
    for (const auto& bt : section->children()) {
      if (bt->get_component<app::Item>() && bt->child(6).active_self()) names.push_back(bt->name());
    }
  }
  return names;
}

TEST(Tap, TheSelectedMarkFollowsTheChoiceAndEveryTileIsNamed) {
  Galleries g(R"([{"$name": "A"}, {"$name": "B"},
                  {"$name": "P", "state": "Pack", "packTitle": "Extras",
                   "packItems": [{"$name": "M", "id": 2}]}])");
  g.world.runtime.create_object("App").add_component<app::APPManager>();
  g.world.frames(1);
  EXPECT_EQ(marked(g), (std::vector<std::string>{"A"})) << "nothing chosen yet: item 1";
  EXPECT_EQ(g.gallery(1).GetButtonByID(1)->child(7).get_component<Text>()->text(), "A");
  EXPECT_EQ(g.gallery(1).title, "") << "no titles configured";
  EXPECT_EQ(g.object("/Canvas/shop1/TitleBar/Title").get_component<Text>()->text(), "Sounds");

  g.manager->EnableGallery(1);
  g.gallery(1).GetButtonByID(2)->get_component<Button>()->on_click.invoke();
  EXPECT_EQ(marked(g), (std::vector<std::string>{"B", "M"})) << "every tile of the choice";
  g.manager->EnableGallery(1);
  g.content(1).find_child("Section/A")->get_component<Button>()->on_click.invoke();
  EXPECT_EQ(marked(g), (std::vector<std::string>{"A"}));
}

TEST(GalleryScroll, ADragThatStartsBetweenTilesScrollsTheGallery) {
  // Three tiles, then enough titled sections to make the content taller than the screen.
  std::string tall = R"([{"$name": "A"}, {"$name": "B"}, {"$name": "C"})";
  for (int i = 0; i < 20; ++i) tall += R"(, {"$name": "More", "state": "Divider"})";
  Galleries g(tall + "]");
  g.manager->EnableGallery(1);
  g.world.frames(1);
  const SceneObject& section = g.content(1).child(1);
  const ScreenRect a = section.child(0).get_component<RectTransform>()->screen_rect();
  const ScreenRect b = section.child(1).get_component<RectTransform>()->screen_rect();
  const Vec2 gap{(a.x + a.width + b.x) / 2, a.y + a.height / 2};
  ASSERT_LT(a.x + a.width, gap.x);
  ASSERT_LT(gap.x, b.x);
  const float before = g.content(1).get_component<RectTransform>()->anchored_position().y;
  g.input->touch_down(0, gap);
  g.world.frames(1);
  for (int i = 1; i <= 10; ++i) {
    g.input->touch_move(0, gap - Vec2(0, 30.0f * static_cast<float>(i)));
    g.world.frames(1);
  }
  g.input->touch_up(0, gap - Vec2(0, 300));
  g.world.frames(1);
  EXPECT_GT(g.content(1).get_component<RectTransform>()->anchored_position().y, before + 100)
      << "the content moved up with the finger";
}

TEST(Tap, WithoutAClickerControllerTheTapIsLoggedAndGoesNoFurther) {
  Galleries g(R"([{"$name": "A"}])");
  log::Capture capture;
  g.gallery(1).HandleClick(*g.gallery(1).GetButtonByID(1));
  EXPECT_TRUE(
      capture.contains(log::Level::warning, "Gallery: no clicker controller to apply item 1"));
}

// ---- scroll to selected ----

// A 600 x 400 viewport at the canvas centre with its pivot at the top-left, a large content
// anchored there, and a target whose pivot is 700 right of and 500 below the viewport's centre.
constexpr const char* kScroll = R"([{"name": "Canvas", "components": [{"type": "Canvas"},
    {"type": "RectTransform"}], "children": [
  {"name": "Scroll", "components": [{"type": "RectTransform", "sizeDelta": [600, 400]},
     {"type": "ScrollRect", "content": "#content", "viewport": "#viewport"},
     {"type": "ScrollToSelected", "_MaskTransform": "#viewport"}],
   "children": [{"name": "Viewport", "components": [{"type": "RectTransform", "id": "viewport",
       "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0], "pivot": [0, 1]}],
     "children": [{"name": "Content", "components": [{"type": "RectTransform", "id": "content",
         "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [2000, 1500]}],
       "children": [
         {"name": "Target", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
            "anchorMax": [0, 1], "sizeDelta": [100, 100], "anchoredPosition": [1000, -700]}]},
         {"name": "Centred", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
            "anchorMax": [0, 1], "sizeDelta": [100, 100], "anchoredPosition": [300, -200]}]}]}]}]}]}])";

struct Scroll : AppRig {
  Scroll() {
    load(kScroll);
    world.frames(1);
    centre = &get<app::ScrollToSelected>("/Canvas/Scroll");
    content = &get<RectTransform>("/Canvas/Scroll/Viewport/Content");
  }
  RectTransform& target(const char* name) {
    return get<RectTransform>(std::string("/Canvas/Scroll/Viewport/Content/") + name);
  }
  app::ScrollToSelected* centre = nullptr;
  RectTransform* content = nullptr;
};

void expect_near(Vec2 actual, Vec2 expected, const std::string& what) {
  EXPECT_NEAR(actual.x, expected.x, 1e-3) << what;
  EXPECT_NEAR(actual.y, expected.y, 1e-3) << what;
}

struct SnapRow {
  bool lock_x, lock_y;
  Vec2 moved_to;
};

class CenterOnItemSnap : public ::testing::TestWithParam<SnapRow> {};

TEST_P(CenterOnItemSnap, JumpsAtOnceAlongTheUnlockedAxes) {
  const SnapRow& row = GetParam();
  Scroll s;
  s.centre->_Snap = true;
  s.centre->_LockX = row.lock_x;
  s.centre->_LockY = row.lock_y;
  s.centre->CenterOnItem(s.target("Target"));
  expect_near(s.content->anchored_position(), row.moved_to, "at once");
  s.world.frames(1);
  expect_near(s.content->anchored_position(), row.moved_to, "and it stays");
}

INSTANTIATE_TEST_SUITE_P(Locks, CenterOnItemSnap,
                         ::testing::Values(SnapRow{false, false, {-700, 500}},
                                           SnapRow{true, false, {0, 500}},
                                           SnapRow{false, true, {-700, 0}},
                                           SnapRow{true, true, {0, 0}}));

TEST(CenterOnItem, ByDefaultEasesHorizontallyOverItsAnimationTime) {
  Scroll s;
  EXPECT_FLOAT_EQ(s.centre->_AnimTime, 0.15f);
  s.centre->CenterOnItem(s.target("Target"));
  expect_near(s.content->anchored_position(), {0, 0}, "the call returns before the move");
  s.world.frames(4); // 0.08 s of 0.15
  const float x = s.content->anchored_position().x;
  EXPECT_LT(x, -700 * 0.08f / 0.15f) << "eased out: ahead of a linear move";
  EXPECT_GT(x, -700);
  s.world.frames(5);
  expect_near(s.content->anchored_position(), {-700, 0}, "there, horizontally only");
}

TEST(CenterOnItem, ACentredTargetOrBothLocksLeaveTheContentWhereItIs) {
  Scroll s;
  s.centre->_LockY = false;
  s.centre->CenterOnItem(s.target("Centred"));
  s.world.frames(10);
  expect_near(s.content->anchored_position(), {0, 0}, "already centred");
  s.centre->_LockX = s.centre->_LockY = true;
  s.centre->CenterOnItem(s.target("Target"));
  EXPECT_EQ(s.centre->routine_count(), 1u) << "an animated call still runs its tween";
  s.world.frames(10);
  expect_near(s.content->anchored_position(), {0, 0}, "both axes locked");
}

} // namespace
} // namespace zc::test
