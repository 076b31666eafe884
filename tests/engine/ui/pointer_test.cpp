#include "engine/core/log.hpp"
#include "engine/input/script.hpp"
#include "tests/engine/ui/ui_rig.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

// Screen 1080x1920 at scale 1, so screen y = 1920 - canvas y. Every box is a 200x200 image
// centred on its anchoredPosition from the canvas centre (540, 960).
std::string box(const std::string& name, Vec2 at, const std::string& extra = "",
                const std::string& children = "") {
  return R"({"name": ")" + name + R"(", "components": [{"type": "RectTransform", "sizeDelta":
      [200, 200], "anchoredPosition": [)" +
         std::to_string(at.x) + "," + std::to_string(at.y) + R"(]}, {"type": "Image"})" + extra +
         R"(], "children": [)" + children + "]}";
}

class HitTests : public ::testing::Test {
protected:
  void SetUp() override {
    rig.load(
        "[" + std::string(R"({"name": "Back", "components": [{"type": "Canvas", "sortOrder": 0}],
                 "children": [)") +
        box("Panel", {0, 0}, "", box("Child", {50, 0}) + "," + box("Later", {100, 0})) + "," +
        box("Ghost", {-400, 0}, R"(, {"type": "OpacityGroup", "alpha": 0})") + "," +
        box("Shy", {-400, 400}, R"(, {"type": "OpacityGroup", "blocksRaycasts": false})",
            box("ShyChild", {0, 0})) +
        "," + box("Holder", {-400, -400}, "", box("HolderKid", {0, 0})) + "]}," +
        R"({"name": "Front", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [)" +
        box("Over", {400, 400}) + "]}," +
        R"({"name": "Mid", "components": [{"type": "Canvas", "sortOrder": 2}], "children": [)" +
        box("Under", {400, 400}) + "]}]");
    rig.get<Image>("Back/Holder").raycast_target = false;
  }
  std::string hit(Vec2 screen) {
    SceneObject* o = rig.ui->hit_test(screen);
    return o ? o->name() : "-";
  }
  UiRig rig;
};

TEST_F(HitTests, TopmostRaycastTargetWins) {
  struct Case {
    Vec2 at;
    const char* expected;
  };
  for (const Case& c : {Case{{450, 960}, "Panel"},      // only the panel is there
                        Case{{500, 960}, "Child"},      // child over parent
                        Case{{620, 960}, "Later"},      // later sibling over earlier
                        Case{{140, 960}, "-"},          // alpha 0 group: invisible and untouchable
                        Case{{140, 560}, "-"},          // blocksRaycasts off, for its children too
                        Case{{140, 1360}, "HolderKid"}, // raycastTarget off: only the child counts
                        Case{{940, 560}, "Over"},       // highest sortOrder first
                        Case{{10, 10}, "-"}}) {
    EXPECT_EQ(hit(c.at), c.expected) << c.at.x << "," << c.at.y;
  }
  EXPECT_TRUE(rig.ui->is_pointer_over_ui(Vec2{450, 960}));
  EXPECT_FALSE(rig.ui->is_pointer_over_ui(Vec2{140, 960}));
}

TEST_F(HitTests, InactiveParentsHideTheirChildrenAndGroupsAreReadLive) {
  rig.object("Back/Panel").set_active(false);
  EXPECT_EQ(hit({560, 960}), "-");
  rig.get<OpacityGroup>("Back/Ghost").alpha = 0.5f;
  EXPECT_EQ(hit({140, 960}), "Ghost");
  rig.object("Front").set_active(false);
  EXPECT_EQ(hit({940, 560}), "Under");
}

TEST_F(HitTests, PointerOverForAFingerFollowsThatFinger) {
  rig.input->touch_down(3, {450, 960});
  rig.world.frames(1);
  EXPECT_TRUE(rig.ui->is_pointer_over_ui(3));
  EXPECT_FALSE(rig.ui->is_pointer_over_ui(0));
}

// A button whose click deactivates #flag through a content binding and counts in code.
class Buttons : public ::testing::Test {
protected:
  void SetUp() override {
    rig.load(
        R"([{"name": "Flag", "id": "flag"}, {"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "Button", "components": [{"type": "RectTransform", "sizeDelta": [400, 200]},
         {"type": "Image", "id": "img", "color": [1, 0.5, 0.5, 1]},
         {"type": "Button", "targetGraphic": "#img", "pressedColor": [0.5, 0.5, 0.5, 1],
          "onClick": [{"target": "#flag", "op": "SetActive", "args": [false]}]}],
         "children": [{"name": "Icon", "components": [{"type": "RectTransform"},
           {"type": "Image"}]}]},
        {"name": "Other", "components": [{"type": "RectTransform", "anchoredPosition": [0, 500]},
         {"type": "Image"}]}]}])");
    button = &rig.get<Button>("C/Button");
    button->on_click.add_listener([this] { ++clicks; });
  }
  UiRig rig;
  Button* button = nullptr;
  int clicks = 0;
  const Vec2 centre{540, 960};
};

TEST_F(Buttons, ClickOnReleaseOverTheSameButtonRunsBindingsAndListeners) {
  rig.press(centre + Vec2{20, 20}); // on the child icon: the button above it takes the press
  EXPECT_TRUE(button->pressed());
  EXPECT_EQ(rig.get<Image>("C/Button").tint, button->pressed_color);
  EXPECT_EQ(clicks, 0);
  rig.release(centre + Vec2{150, 0});
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(rig.object("Flag").active_self());
  EXPECT_EQ(rig.get<Image>("C/Button").tint, button->normal_color);
}

TEST_F(Buttons, NoClickWhenReleasedElsewhereOrNotInteractable) {
  rig.press(centre);
  rig.move({540, 460});
  rig.release({540, 460}); // over "Other"
  rig.press({540, 460});
  rig.release(centre); // pressed elsewhere, released over the button
  button->interactable = false;
  rig.tap(centre);
  EXPECT_EQ(rig.get<Image>("C/Button").tint, button->disabled_color);
  button->interactable = true;
  rig.object("C").add_component<OpacityGroup>().interactable = false;
  rig.tap(centre);
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(rig.object("Flag").active_self());
}

TEST(ScriptedTap, PressesInterfaceObjectsByNameOrPathAndIndexAndLogsMissingOnes) {
  UiRig rig;
  // D draws below C, but comes after it in the hierarchy, which is the order matches count in.
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas", "sortOrder": 5}], "children": [
      {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [1080, 1920]}],
       "children": [{"name": "Ok", "components": [{"type": "RectTransform",
        "anchoredPosition": [0, 300]}, {"type": "Image"}, {"type": "Button"}]}]},
      {"name": "Ok", "components": [{"type": "RectTransform", "anchoredPosition": [0, -300]},
       {"type": "Image"}, {"type": "Button"}]}]},
    {"name": "D", "components": [{"type": "Canvas"}], "children": [
      {"name": "Ok", "components": [{"type": "RectTransform"}, {"type": "Image"},
       {"type": "Button"}]}]}])");
  std::vector<std::string> clicked;
  for (const char* path : {"C/Panel/Ok", "C/Ok", "D/Ok"}) {
    rig.get<Button>(path).on_click.add_listener([&clicked, path] { clicked.push_back(path); });
  }
  auto parsed = parse_input_script(R"({"t": 0.1, "tap": "Ok"}
{"t": 0.2, "tap": "C/Ok"}
{"t": 0.3, "tap": "/C/Panel/Ok"}
{"t": 0.4, "tap": "Nope"}
{"t": 0.5, "tap": "Ok", "index": 2}
{"t": 0.6, "tap": "Ok", "index": 1}
{"t": 0.7, "tap": "Ok", "index": 3})");
  ASSERT_TRUE(parsed) << parsed.error();
  ScriptedInput script(std::move(parsed).value());
  rig.input->add_source(script);
  log::Capture captured;
  rig.world.frames(45);
  EXPECT_EQ(clicked,
            (std::vector<std::string>{"C/Panel/Ok", "C/Ok", "C/Panel/Ok", "D/Ok", "C/Ok"}));
  EXPECT_TRUE(captured.contains(log::Level::error,
                                "input script line 4: no active interface object 'Nope' to tap"));
  EXPECT_TRUE(captured.contains(
      log::Level::error,
      "input script line 7: no active interface object 'Ok' with index 3 to tap"));
}

} // namespace
} // namespace zc::test
