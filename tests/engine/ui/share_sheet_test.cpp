#include "engine/platform/platform.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/share_sheet_view.hpp"
#include "tests/engine/ui/ui_rig.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

struct ShareRig : UiRig {
  ShareRig() {
    auto recording =
        std::make_unique<RecordingPlatformBackend>("Linux", std::vector<std::string>{"en"});
    backend = recording.get();
    platform = &world.runtime.add_service(std::make_unique<Platform>(
        world.runtime, std::move(recording), PlatformSetup{dir.path(), {}, ""}));
    world.runtime.add_service(std::make_unique<ShareSheetView>());
  }
  Vec2 centre(const std::string& name) {
    SceneObject* o = world.runtime.find(name);
    EXPECT_NE(o, nullptr) << name;
    const ScreenRect r = o->get_component<RectTransform>()->screen_rect();
    return {r.x + r.width / 2, r.y + r.height / 2};
  }
  RecordingPlatformBackend* backend = nullptr;
  Platform* platform = nullptr;
};

TEST(ShareSheetView, ShowsTheRequestAndCopiesItOnTap) {
  ShareRig rig;
  rig.world.frames(1);
  EXPECT_EQ(rig.world.runtime.find("ShareSheet"), nullptr);
  rig.platform->share("Zorbel Clicker", "Train with a clicker: https://example.org/app");
  rig.world.frames(1);
  ASSERT_NE(rig.world.runtime.find("ShareSheet"), nullptr);
  EXPECT_EQ(rig.world.runtime.find("ShareSubject")->get_component<Text>()->text(),
            "Zorbel Clicker");
  EXPECT_TRUE(rig.ui->is_pointer_over_ui(Vec2(10, 10))) << "the dimmed screen takes every touch";

  rig.tap(rig.centre("ShareCopy"));
  ASSERT_EQ(rig.backend->record().clipboard.size(), 1u);
  EXPECT_EQ(rig.backend->record().clipboard[0], "Train with a clicker: https://example.org/app");
  EXPECT_FALSE(rig.platform->share_sheet().is_open());
  rig.world.frames(2);
  EXPECT_EQ(rig.world.runtime.find("ShareSheet"), nullptr);
}

TEST(ShareSheetView, MailOpensAMailtoAddressAndCloseDoesNothingElse) {
  ShareRig rig;
  rig.platform->share("Hi", "a b");
  rig.world.frames(1);
  rig.tap(rig.centre("ShareMail"));
  ASSERT_EQ(rig.backend->record().opened.size(), 1u);
  EXPECT_EQ(rig.backend->record().opened[0], "mailto:?subject=Hi&body=a%20b");

  rig.platform->share("Again", "x");
  rig.world.frames(2);
  rig.tap(rig.centre("ShareClose"));
  EXPECT_FALSE(rig.platform->share_sheet().is_open());
  EXPECT_EQ(rig.backend->record().opened.size(), 1u);
  EXPECT_TRUE(rig.backend->record().clipboard.empty());
}

TEST(ShareSheetView, ANewRequestReplacesTheCardInTheLookThePlatformWasGiven) {
  ShareRig rig;
  rig.platform->share("One", "first");
  rig.world.frames(1);
  const Color light = rig.world.runtime.find("ShareCard")->get_component<Image>()->color;
  rig.platform->set_dark_appearance(true);
  rig.platform->share("Two", "second");
  rig.world.frames(1);
  EXPECT_EQ(rig.platform->share_sheet().requests(), 2u);
  EXPECT_EQ(rig.world.runtime.find("ShareSubject")->get_component<Text>()->text(), "Two");
  const Color dark = rig.world.runtime.find("ShareCard")->get_component<Image>()->color;
  EXPECT_GT(light.r, 0.9f);
  EXPECT_LT(dark.r, 0.2f) << "nothing stays light in the dark theme";
  EXPECT_GT(rig.world.runtime.find("ShareText")->get_component<Text>()->color.r, 0.5f);
}

// With a ShareCardTemplate in the scene the card is a copy of its template, the app's own card: the
// request's texts go into its named labels and its named buttons act on the request.
TEST(ShareSheetView, ALiveShareCardTemplateGivesTheCardItsLook) {
  ShareRig rig;
  register_template_loader(rig.db);
  write_file(rig.dir / "card_prefab.json", R"({"name": "Sheet", "components": [{"type": "Canvas",
      "sortOrder": 1000}], "children": [
      {"name": "Box", "components": [{"type": "RectTransform", "sizeDelta": [900, 900]},
       {"type": "Image", "color": "#FF00FF"}], "children": [
        {"name": "ShareSubject", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "ShareText", "components": [{"type": "RectTransform"}, {"type": "Text"}]},
        {"name": "Row", "components": [{"type": "RectTransform"}], "children": [
          {"name": "ShareCopy", "components": [{"type": "RectTransform",
           "anchoredPosition": [-300, -300]}, {"type": "Image"}, {"type": "Button"}]},
          {"name": "ShareMail", "components": [{"type": "RectTransform",
           "anchoredPosition": [0, -300]}, {"type": "Image"}, {"type": "Button"}]},
          {"name": "ShareClose", "components": [{"type": "RectTransform",
           "anchoredPosition": [300, -300]}, {"type": "Image"}, {"type": "Button"}]}]}]}]})");
  rig.load(R"([{"name": "Style", "components": [{"type": "ShareCardTemplate",
      "card": "card_prefab.json"}]}])");
  rig.platform->share("Zorbel Clicker", "Try it: https://example.org/app");
  rig.world.frames(1);
  ASSERT_NE(rig.world.runtime.find("Sheet"), nullptr);
  EXPECT_EQ(rig.world.runtime.find("ShareCard"), nullptr) << "not the built-in card";
  EXPECT_EQ(rig.world.runtime.find("ShareText")->get_component<Text>()->text(),
            "Try it: https://example.org/app");
  rig.tap(rig.centre("ShareMail"));
  ASSERT_EQ(rig.backend->record().opened.size(), 1u);
  EXPECT_FALSE(rig.platform->share_sheet().is_open());
  rig.world.frames(2);
  EXPECT_EQ(rig.world.runtime.find("Sheet"), nullptr);

  // Once the style is gone the built-in card is back.
  rig.world.runtime.find("Style")->destroy();
  rig.world.frames(1);
  rig.platform->share("Again", "x");
  rig.world.frames(2);
  EXPECT_NE(rig.world.runtime.find("ShareCard"), nullptr);
}
} // namespace
} // namespace zc::test
