#include "app/audio/audio_manager.hpp"
#include "app/clicker/app_manager.hpp"
#include "app/gallery/gallery_manager.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace zc::test {
namespace {

using app::APPManager;

constexpr Vec3 kSquashed{1.02f, 0.5f, 1.02f};
constexpr Vec3 kReleased{1.03f, 1, 1.03f};
// The middle of the 540 x 960 screen is the model; further left only the background, at the
// far left edge nothing at all.
constexpr Vec2 kOnModel{270, 480};
constexpr Vec2 kOnBackground{150, 480};
constexpr Vec2 kOnNothing{10, 480};

// Skins 1 and 2, click sounds 1 and 2, backgrounds 1 to 3; the scene's own materials show
// skin_1 and bg_1 (tiled 2 x 2), which no inventory entry uses.
constexpr const char* kConfig = R"({
  "Shops_SO": [
    {"$name": "Skins", "shopInventory": [{"$name": "A", "texture": "gen/skins/skin_2.webp"},
                                         {"$name": "B", "texture": "gen/skins/skin_3.webp"}]},
    {"$name": "Sounds", "shopInventory": [{"$name": "One"}, {"$name": "Two"}]},
    {"$name": "Backgrounds", "shopInventory": [
       {"$name": "Studio", "texture": "gen/backgrounds/bg_2.webp"},
       {"$name": "Tiles", "texture": "gen/backgrounds/bg_3.webp"},
       {"$name": "Dots", "texture": "gen/backgrounds/bg_4.webp"}]}],
  "audioFiles": [{"audioClip": "gen/sounds/1.wav"}, {"audioClip": "gen/sounds/2.wav"},
                 {"audioClip": "gen/sounds/pop.wav"}]})";

// The main scene: camera at z -10 looking at the clicker (a unit box at the origin, tagged
// "clicker", floating without gravity), a 6 x 30 background wall at z 5, an interface panel
// over the whole screen, hidden, and the galleries (the real ones, hidden until opened).
constexpr const char* kMainScene = R"([
  {"name": "Camera", "tag": "MainCamera", "position": [0, 0, -10], "components": [{"type": "Camera"}]},
  {"name": "Clicker", "id": "clicker", "tag": "clicker", "components": [
     {"type": "MeshRenderer", "id": "rend", "mesh": "gen/models/clicker.gltf",
      "materials": ["materials/button.json", "materials/skin.json", "materials/metal.json"]},
     {"type": "BoxCollider"}, {"type": "RigidBody", "id": "rb", "useGravity": false}]},
  {"name": "Background", "id": "bg", "position": [0, 0, 5], "scale": [6, 30, 1], "components": [
     {"type": "MeshRenderer", "mesh": "gen/models/backdrop.gltf", "materials": ["materials/backdrop.json"]},
     {"type": "BoxCollider"}]},
  {"name": "Audio", "components": [{"type": "AudioManager"}]},
  {"name": "App", "components": [{"type": "APPManager", "rend": "#rend", "button_clicker": "#clicker",
     "background": "#bg", "rb": "#rb"}]},
  {"name": "Canvas", "components": [{"type": "Canvas", "id": "canvas"}, {"type": "RectTransform"},
     {"type": "GalleryManager", "gallery_prefab": "templates/gallery/gallery_prefab.json",
      "canvas": "#canvas"}], "children": [
    {"name": "Panel", "active": false, "components": [{"type": "RectTransform", "anchorMin": [0, 0],
       "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]}]}])";

struct Clicker : AppRig {
  Clicker() {
    for (const char* folder : {"templates", "fonts", "sprites"}) {
      db.mount(folder, std::string(ZC_CONTENT_DIR "/") + folder);
    }
    file("config/zorbel.json", kConfig);
    file("materials/button.json", R"({"color": "#2B2B2E"})");
    file("materials/skin.json", R"({"mainTexture": "gen/skins/skin_1.webp"})");
    file("materials/metal.json", R"({"glossiness": 0.9})");
    file("materials/backdrop.json",
         R"({"shader": "unlit", "mainTexture": "gen/backgrounds/bg_1.webp",
        "mainTextureScale": [2, 2]})");
  }

  void start(const std::map<std::string, int>& stored = {}) {
    for (const auto& [key, value] : stored) prefs->set_int(key, value);
    boot(R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
        "zorbelConfig": "config/zorbel.json"}]}])",
         kMainScene);
    app = APPManager::Instance.get();
  }

  app::GalleryManager& galleries() { return get<app::GalleryManager>("/Canvas"); }
  // The gallery on show, -1 for none.
  int shown_gallery() {
    for (const auto& g : galleries().openShops) {
      if (g && g->object().active_self()) return g->shopID;
    }
    return -1;
  }
  const std::string& state() { return app::ZorbelManager::Instance->State; }
  MeshRenderer& model() { return get<MeshRenderer>("/Clicker"); }
  Material& skin() { return model().materials()[1]; }
  Material& backdrop() { return *get<MeshRenderer>("/Background").material(); }
  Vec3 scale() { return object("/Clicker").transform().local_scale(); }
  bool playing(const std::string& sound) {
    for (const auto& e : app::AudioManager::instance->audioFiles) {
      if (e->audioName == sound) return e->source->is_playing();
    }
    return false;
  }
  void tap(Vec2 at, int finger = 0) {
    input->touch_down(finger, at);
    step();
  }
  // Frames, noting whether a click was heard. While tallying, every frame that squashes the
  // model counts, and the scale is put back so that the next squash shows as well.
  void step(int n = 1) {
    for (int i = 0; i < n; ++i) {
      world.frames(1);
      if (tally && scale() == kSquashed) {
        ++squashes;
        object("/Clicker").transform().set_local_scale(Vec3(1));
      }
      if (app && playing(app->click_audio)) heard_click = true;
    }
  }

  APPManager* app = nullptr;
  bool tally = false;
  int squashes = 0;
  bool heard_click = false;
};

// ---- start-up ----

struct StartRow {
  const char* name;
  std::map<std::string, int> stored;
  const char* skin;
  const char* backdrop;
  Vec2 tiling;
  const char* click;
  // "gallery_active" 0: the choices were applied, each closing the galleries.
  std::map<std::string, int> stored_after;
  std::vector<std::string> errors;
  // Applying stored choices leaves the loading screen's state alone, so the back key still does
  // nothing then.
  const char* state = "SPLASH";
};

class StartUp : public ::testing::TestWithParam<StartRow> {};

TEST_P(StartUp, ReappliesTheStoredChoicesWhenAnyWasChosen) {
  const StartRow& row = GetParam();
  log::Capture capture;
  Clicker c;
  c.start(row.stored);
  ASSERT_NE(c.app, nullptr);
  EXPECT_TRUE(c.platform->screen_kept_awake());
  EXPECT_EQ(c.skin().main_texture.name, row.skin);
  EXPECT_EQ(c.backdrop().main_texture.name, row.backdrop);
  EXPECT_EQ(c.backdrop().main_texture_scale, row.tiling);
  EXPECT_EQ(c.app->click_audio, row.click);
  EXPECT_EQ(c.prefs->all(), row.stored_after);
  EXPECT_EQ(c.shown_gallery(), -1);
  for (const std::string& e : row.errors) EXPECT_TRUE(capture.contains(log::Level::error, e)) << e;
  EXPECT_EQ(c.state(), row.state);
  c.back();
  EXPECT_EQ(c.state(), row.state) << "the back key while the loading screen is up";

  c.tally = true;
  c.tap(kOnModel);
  c.step();
  EXPECT_EQ(c.squashes, 1) << "the app runs on";
  EXPECT_TRUE(c.playing(row.click));
}

INSTANTIATE_TEST_SUITE_P(
    Table, StartUp,
    ::testing::Values(StartRow{"FirstStartEver", {}, "skin_1", "bg_1", {2, 2}, "1", {}, {}},
                      StartRow{"SoundAndBackgroundButNoSkin",
                               {{"lastS1", 2}, {"lastS2", 3}},
                               "skin_2",
                               "bg_4",
                               {3, 4},
                               "2",
                               {{"current_shop", 0},
                                {"gallery_active", 0},
                                {"lastS0", 1},
                                {"lastS1", 2},
                                {"lastS2", 3}},
                               {}},
                      StartRow{"OnlyASound",
                               {{"lastS1", 2}},
                               "skin_2",
                               "bg_2",
                               {1, 1},
                               "2",
                               {{"current_shop", 0},
                                {"gallery_active", 0},
                                {"lastS0", 1},
                                {"lastS1", 2},
                                {"lastS2", 1}},
                               {}},
                      StartRow{"OnlyABackground",
                               {{"lastS2", 3}},
                               "skin_2",
                               "bg_4",
                               {3, 4},
                               "1",
                               {{"current_shop", 0},
                                {"gallery_active", 0},
                                {"lastS0", 1},
                                {"lastS1", 1},
                                {"lastS2", 3}},
                               {}},
                      StartRow{"OnlyASkin",
                               {{"lastS0", 2}},
                               "skin_3",
                               "bg_2",
                               {1, 1},
                               "1",
                               {{"current_shop", 0},
                                {"gallery_active", 0},
                                {"lastS0", 2},
                                {"lastS1", 1},
                                {"lastS2", 1}},
                               {}},
                      StartRow{"AllChosen",
                               {{"lastS0", 1}, {"lastS1", 2}, {"lastS2", 3}, {"current_shop", 1}},
                               "skin_2",
                               "bg_4",
                               {3, 4},
                               "2",
                               {{"current_shop", 0},
                                {"gallery_active", 0},
                                {"lastS0", 1},
                                {"lastS1", 2},
                                {"lastS2", 3}},
                               {}},
                      StartRow{"StoredIdsWithNoEntry",
                               {{"lastS0", 9}, {"lastS1", 2}, {"lastS2", 0}},
                               "skin_1",
                               "bg_1",
                               {2, 2},
                               "2",
                               {{"current_shop", 0},
                                {"gallery_active", 0},
                                {"lastS0", 9},
                                {"lastS1", 2},
                                {"lastS2", 0}},
                               {"gallery 0 has no item 9: nothing applied",
                                "gallery 2 has no item 0: nothing applied"}}),
    [](const auto& row) { return std::string(row.param.name); });

TEST(APPManagerInstance, ADuplicateRemovesItselfAndAppliesNothing) {
  Clicker c;
  c.prefs->set_int("lastS0", 1);
  c.start();
  c.galleries().EnableGallery(1);
  SceneObject& second = c.world.runtime.create_object("App2");
  second.add_component<APPManager>();
  c.world.frames(1);
  EXPECT_EQ(APPManager::Instance.get(), c.app);
  EXPECT_EQ(c.world.runtime.find("App2"), nullptr);
  EXPECT_EQ(c.shown_gallery(), 1) << "the duplicate did not start: nothing closed the gallery";
}

// ---- SetButton ----

struct ChoiceRow {
  int shop;
  int id;
  const char* skin;
  const char* backdrop;
  Vec2 tiling;
  const char* click;
  const char* stored_key; // empty: nothing stored
};

class SetButtonChoice : public ::testing::TestWithParam<ChoiceRow> {};

TEST_P(SetButtonChoice, ClosesTheGalleriesAppliesToOwnMaterialsAndRemembers) {
  const ChoiceRow& row = GetParam();
  Clicker c;
  c.start();
  c.galleries().EnableGallery(row.shop); // where the item's button is
  c.app->SetButton(row.id);

  EXPECT_EQ(c.shown_gallery(), -1);
  EXPECT_EQ(c.state(), "MENU");
  EXPECT_EQ(c.app->last_button(), row.id);
  EXPECT_EQ(c.skin().main_texture.name, row.skin);
  EXPECT_EQ(c.backdrop().main_texture.name, row.backdrop);
  EXPECT_EQ(c.backdrop().main_texture_scale, row.tiling);
  EXPECT_EQ(c.app->click_audio, row.click);
  std::map<std::string, int> stored{{"current_shop", row.shop}, {"gallery_active", 0}};
  if (*row.stored_key) stored[row.stored_key] = row.id;
  EXPECT_EQ(c.prefs->all(), stored);

  // The shared assets and the model's other materials stay as content made them.
  EXPECT_EQ(c.model().shared_materials[1]->main_texture.name, "skin_1");
  EXPECT_EQ(c.get<MeshRenderer>("/Background").shared_materials[0]->main_texture.name, "bg_1");
  EXPECT_EQ(c.get<MeshRenderer>("/Background").shared_materials[0]->main_texture_scale, Vec2(2, 2));
  EXPECT_FALSE(c.model().materials()[0].main_texture);
  EXPECT_FALSE(c.model().materials()[2].main_texture);
}

INSTANTIATE_TEST_SUITE_P(Table, SetButtonChoice,
                         ::testing::Values(ChoiceRow{0, 2, "skin_3", "bg_1", {2, 2}, "1", "lastS0"},
                                           ChoiceRow{1, 2, "skin_1", "bg_1", {2, 2}, "2", "lastS1"},
                                           ChoiceRow{2, 1, "skin_1", "bg_2", {1, 1}, "1", "lastS2"},
                                           ChoiceRow{2, 3, "skin_1", "bg_4", {3, 4}, "1", "lastS2"},
                                           ChoiceRow{0, 3, "skin_1", "bg_1", {2, 2}, "1", ""},
                                           ChoiceRow{2, -1, "skin_1", "bg_1", {2, 2}, "1", ""},
                                           ChoiceRow{5, 1, "skin_1", "bg_1", {2, 2}, "1", ""}));

TEST(SetButton, BackgroundTilingFollowsEachChoice) {
  Clicker c;
  c.start();
  c.prefs->set_int("current_shop", 2);
  c.app->SetButton(2);
  EXPECT_EQ(c.backdrop().main_texture_scale, Vec2(3, 4));
  c.app->SetButton(1);
  EXPECT_EQ(c.backdrop().main_texture_scale, Vec2(1, 1));
  EXPECT_EQ(c.backdrop().main_texture.name, "bg_2");
}

TEST(SetButton, WithoutAGalleryManagerWarnsAndStillApplies) {
  Clicker c;
  c.start();
  c.world.runtime.destroy(c.galleries());
  c.world.frames(1);
  log::Capture capture;
  c.prefs->set_int("current_shop", 1);
  c.app->SetButton(2);
  EXPECT_TRUE(capture.contains(log::Level::warning, "no gallery manager"));
  EXPECT_EQ(c.app->click_audio, "2");
}

// ---- opening galleries ----

TEST(OpenGallery, PausesPhysicsAndOpensOnlyExistingGalleries) {
  for (int g : {-1, 0, 1, 2, 3}) {
    Clicker c;
    c.start();
    c.app->OpenGallery(g);
    EXPECT_FALSE(c.physics->auto_simulation()) << g;
    const bool exists = g >= 0 && g <= 2;
    EXPECT_EQ(c.shown_gallery(), exists ? g : -1) << g;
    EXPECT_EQ(c.state(), exists ? "GALLERY" : "SPLASH") << g;
  }
  Clicker c;
  c.start();
  c.app->GoMenu();
  EXPECT_EQ(c.shown_gallery(), 0);
}

// ---- the tap ----

struct TapCase {
  const char* name;
  std::function<void(Clicker&)> act;
  int squashes;
};

TEST(TapTest, OnlyANewFirstTouchOnTheModelAndOffTheInterfaceClicks) {
  const TapCase cases[] = {
      {"tap on the model", [](Clicker& c) { c.tap(kOnModel); }, 1},
      {"hold and drag on the model",
       [](Clicker& c) {
         c.tap(kOnModel);
         for (int i = 1; i <= 20; ++i) {
           c.input->touch_move(0, kOnModel + Vec2(i, 0));
           c.step();
         }
       },
       1},
      {"tap on the background", [](Clicker& c) { c.tap(kOnBackground); }, 0},
      {"tap on nothing", [](Clicker& c) { c.tap(kOnNothing); }, 0},
      {"tap over the interface",
       [](Clicker& c) {
         c.object("/Canvas/Panel").set_active(true);
         c.tap(kOnModel);
       },
       0},
      {"second finger while the first rests",
       [](Clicker& c) {
         c.tap(kOnNothing, 0);
         c.step(2);
         c.tap(kOnModel, 1);
       },
       0},
  };
  for (const TapCase& t : cases) {
    Clicker c;
    c.start();
    c.tally = true;
    int raised = 0;
    c.app->clicked.add_listener([&raised] { ++raised; });
    t.act(c);
    c.step(10);
    EXPECT_EQ(c.squashes, t.squashes) << t.name;
    EXPECT_EQ(raised, t.squashes) << t.name << ": the clicked event, once a click";
    EXPECT_EQ(c.heard_click, t.squashes > 0) << t.name;
  }
}

TEST(TapTest, PlaysTheChosenSoundOneFrameLaterAndStoresThePosition) {
  Clicker c;
  c.start();
  c.prefs->set_int("current_shop", 1);
  c.app->SetButton(2);
  c.tap(kOnModel);
  EXPECT_EQ(c.app->touch_position(), kOnModel);
  EXPECT_EQ(c.scale(), kSquashed) << "squashed in the tap's own frame";
  EXPECT_FALSE(c.playing("2"));
  c.step();
  EXPECT_TRUE(c.playing("2"));
  EXPECT_FALSE(c.playing("1"));
}

TEST(TapTest, AnEmptyClickSoundPlaysOne) {
  Clicker c;
  c.start();
  c.app->click_audio.clear();
  c.tap(kOnModel);
  c.step();
  EXPECT_TRUE(c.playing("1"));
}

// ---- squash ----

TEST(Squash, LastsATenthOfASecondAndEndsSlightlyWider) {
  Clicker c;
  c.start();
  c.tap(kOnModel);
  const double began = c.world.runtime.time().time();
  for (int i = 0; i < 20 && c.scale() == kSquashed; ++i) c.step();
  EXPECT_NEAR(c.world.runtime.time().time() - began, 0.1, 1e-6);
  EXPECT_EQ(c.scale(), kReleased);
  c.step(20);
  EXPECT_EQ(c.scale(), kReleased) << "no tween back";
}

TEST(Squash, OverlappingTapsEachSetTheirStepsAndTheLastOneDecides) {
  Clicker c;
  c.start();
  c.tap(kOnModel); // t = 0
  c.input->touch_up(0, kOnModel);
  c.step();
  c.tap(kOnModel); // t = 0.04
  EXPECT_EQ(c.app->routine_count(), 2u);
  c.step(3); // t = 0.1: the first squash ends while the second is still due
  EXPECT_EQ(c.scale(), kReleased);
  EXPECT_EQ(c.app->routine_count(), 1u);
  c.step(2); // t = 0.14
  EXPECT_EQ(c.scale(), kReleased);
  EXPECT_EQ(c.app->routine_count(), 0u);
}

// ---- tilt ----

TEST(Tilt, PushesTheModelSidewaysEveryFrame) {
  Clicker c;
  c.start();
  c.input->set_acceleration({0.5f, 0.2f, -1});
  c.step();  // the force is added after this frame's step
  c.step(5); // 5 N on 1 kg for 5 steps of 0.02 s
  const Vec3 v = c.get<RigidBody>("/Clicker").velocity();
  EXPECT_NEAR(v.x, 0.5f, 1e-4);
  EXPECT_NEAR(v.y, 0, 1e-6);
  EXPECT_NEAR(v.z, 0, 1e-6);
}

TEST(Tilt, APausedWorldDoesNotStoreUpTheTiltForLater) {
  Clicker c;
  c.start();
  c.app->OpenGallery(0);
  c.input->set_acceleration({0.5f, 0, -1});
  c.step(50);
  c.galleries().DisableGallery();
  c.step(2);
  EXPECT_NEAR(c.get<RigidBody>("/Clicker").velocity().x, 0.1f, 1e-4) << "one frame's push";
}

} // namespace
} // namespace zc::test
