/*
 * Builds scenes from inline JSON, steps them frame by frame and reads back the texts, colours,
 * sprite paths, stored preferences and button presses that result. Config files are written before
 * the boot or load that reads them. For the composition tests data runs from a shot list through a
 * chosen index to the header's title, its background and the "screens" preference, or to a row of
 * buttons pressed over time. Each rig is local to its test or table row, so nothing carries over.
 */
#include "app/appearance/small_ui.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

// An exact half goes to the even neighbour: 60.5 gives 60, but 61.5 gives 62. The 1 / (1 / 60) row
// covers a rate computed from a frame time, where float error must not change the label.
TEST(FpsLabel, RoundsToTheNearestWholeNumberHalvesToEven) {
  struct Row {
    float rate;
    const char* label;
  };
  for (const Row& row :
       {Row{60.5f, "FPS: 60"}, Row{61.5f, "FPS: 62"}, Row{1.0f / (1.0f / 60), "FPS: 60"},
        Row{299.7f, "FPS: 300"}, Row{0.4f, "FPS: 0"}}) {
    EXPECT_EQ(app::fps_label(row.rate), row.label) << row.rate;
  }
}

TEST(Fps, StartsEmptyThenShowsTheRateOfTheFrameItSampled) {
  AppRig rig;
  rig.load(R"([{"name": "Overlay", "components": [{"type": "Fps"}]}])");
  auto& fps = rig.get<app::Fps>("/Overlay");
  rig.world.frames(5); // 0.08 s
  EXPECT_EQ(fps.text(), "");
  // These bring the time to 0.12 s, by which point a sample has been taken: one 0.02 s frame is a
  // rate of 50.
  rig.world.frames(2);
  EXPECT_EQ(fps.text(), "FPS: 50");
  rig.world.runtime.time().set_time_scale(0.5f);
  // Enough frames for the label to be refreshed after the time scale changes.
  rig.world.frames(80);
  EXPECT_EQ(fps.text(), "Pause");
}

// A header whose components find their targets by id: "#title" and "#icon" name components, "#bg"
// names an object.
struct Authoring : AppRig {
  Authoring() {
    write_config();
    // Three titles but only two colours, so index 2 has a title and no colour to go with it.
    file("config/shots.json",
         R"({"titles": ["One", "Two", "Three"], "colors": ["#FF0000", "#00FF00"]})");
    boot(
        R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager", "zorbelConfig": "config/zorbel.json"}]}])",
        R"([{"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "RectTransform"}], "children": [
      {"name": "Header", "components": [{"type": "RectTransform"},
         {"type": "PanelSettings", "title": "#title", "icon": "#icon"},
         {"type": "CompositionValues", "config": "config/shots.json", "title": "#title", "background": "#bg"}],
       "children": [
         {"name": "Title", "components": [{"type": "RectTransform"}, {"type": "Text", "id": "title"}]},
         {"name": "Icon", "components": [{"type": "RectTransform"}, {"type": "Image", "id": "icon"}]},
         {"name": "BG", "id": "bg", "components": [{"type": "RectTransform"}, {"type": "Image", "color": "#000000"}]}]}]}])");
  }
};

TEST(PanelSettings, ShowsTheProductNameAndIcon) {
  Authoring a;
  EXPECT_EQ(a.get<Text>("/Canvas/Header/Title").text(), "Zorbel Clicker");
  EXPECT_EQ(a.get<Image>("/Canvas/Header/Icon").sprite.path, "gen/ui/app_icon.png");
}

TEST(CompositionValues, AppliesAShotAndLeavesBadIndicesAlone) {
  struct Row {
    int shot = 0;
    const char* title = nullptr;
    Color color;
    int screens = 0;
  };
  // Index 1 applies everything. Index 3 is past both lists and changes nothing, so the product
  // name stays. Index 2 takes its title, but the background stays black and no preference is
  // stored.
  for (const Row& row : {Row{1, "Two", {0, 1, 0, 1}, 3}, Row{3, "Zorbel Clicker", {0, 0, 0, 1}, -1},
                         Row{2, "Three", {0, 0, 0, 1}, -1}}) {
    Authoring a;
    auto& values = a.get<app::CompositionValues>("/Canvas/Header");
    values.shot = row.shot;
    // Assigning the field does not run the handler here, so the test calls it.
    values.OnValuesChanged();
    EXPECT_EQ(a.get<Text>("/Canvas/Header/Title").text(), row.title) << row.shot;
    EXPECT_EQ(a.get<Image>("/Canvas/Header/BG").color, row.color) << row.shot;
    EXPECT_EQ(a.prefs->get_int("screens", -1), row.screens) << row.shot;
  }
}

// Shot 1 lists four button names separated by spaces, and the walk must stop at the third.
TEST(CompositionValues, OpensItsShotsScreenByPressingItsButtonsInOrder) {
  Authoring a;
  a.file("config/story.json",
         R"({"titles": ["A", "B"], "colors": ["#FF0000", "#00FF00"],
             "screens": ["", "First Second Missing Never"]})");
  std::vector<std::string> pressed;
  // "Missing" gets no object on purpose. "Never" does exist, so a walk that skipped the gap and
  // went on would be noticed.
  for (const char* name : {"First", "Second", "Never"}) {
    SceneObject& o = a.world.runtime.create_object(name);
    o.add_component<Button>().on_click.add_listener(
        [&pressed, name] { pressed.emplace_back(name); });
  }
  log::Capture capture;
  auto& values = a.world.runtime.create_object("Shot").add_component<app::CompositionValues>();
  // Set before the first frame runs, so the component starts with its config and shot in place.
  values.config = a.db.load<app::ScreenshotsConfig>("config/story.json");
  values.shot = 1;
  // At 0.02 s a frame this is 1.2 s without a press; both presses must come within the next 1.2 s.
  a.world.frames(60);
  EXPECT_TRUE(pressed.empty()) << "the main screen comes first";
  a.world.frames(60);
  EXPECT_EQ(pressed, (std::vector<std::string>{"First", "Second"}));
  a.world.frames(60);
  EXPECT_TRUE(
      capture.contains(log::Level::error, "composition: no button 'Missing' to press for shot 1"));
  EXPECT_EQ(pressed.size(), 2u) << "a missing button ends the walk";
}

} // namespace
} // namespace zc::test
