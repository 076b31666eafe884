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

} // namespace
} // namespace zc::test
