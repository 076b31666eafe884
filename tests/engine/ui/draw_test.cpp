#include "tests/engine/ui/ui_rig.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace zc::test {
namespace {

TEST(Drawing, CanvasesInSortOrderBatchedByTextureThenOverlayLabels) {
  FakeRenderer renderer; // 540x960: the canvases draw at scale 0.5
  UiRig rig(&renderer);
  auto texture = std::make_shared<Texture>(2, 2, std::vector<std::uint8_t>(16, 255), "t");
  rig.db.register_loader<Sprite>(
      [&](const std::filesystem::path&, const std::string&, AssetDatabase&) {
        auto s = std::make_shared<Sprite>();
        s->texture = texture;
        return s;
      });
  write_file(rig.dir / "dot.png", "");
  ASSERT_EQ(renderer.passes.size(), 2u);
  rig.load(R"([{"name": "Top", "components": [{"type": "Canvas", "sortOrder": 1}], "children": [
      {"name": "Label", "components": [{"type": "RectTransform", "sizeDelta": [600, 100]},
       {"type": "Text", "text": "Hi", "color": [0, 0, 0, 1]}]}]},
      {"name": "Bottom", "components": [{"type": "Canvas"}], "children": [
      {"name": "A", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
      {"name": "B", "components": [{"type": "RectTransform"}, {"type": "Image",
        "color": [1, 0, 0, 1]}]},
      {"name": "Faded", "components": [{"type": "RectTransform"}, {"type": "OpacityGroup",
        "alpha": 0.5}], "children": [{"name": "D", "components": [{"type": "RectTransform"},
          {"type": "Image", "sprite": "dot.png"}]}]},
      {"name": "Gone", "components": [{"type": "RectTransform"}, {"type": "OpacityGroup",
        "alpha": 0}], "children": [{"name": "E", "components": [{"type": "RectTransform"},
          {"type": "Image"}]}]}]}])");
  rig.ui->overlay_label({10, 10, 500, 50}, "on top", 20, {1, 1, 1, 1}, 0);
  rig.ui->overlay_label({10, 10, 500, 50}, "under", 20, {1, 0, 0, 1}, 5);
  rig.world.frames(1); // labels show in the frame after the call
  RecordingDraw rec;
  renderer.draw(rec);

  ASSERT_EQ(rec.calls.size(), 4u);
  // Bottom canvas: the two plain images share one call; A under B.
  EXPECT_EQ(rec.calls[0].texture, nullptr);
  EXPECT_EQ(rec.calls[0].index_count, 12u);
  EXPECT_EQ(rec.calls[0].vertices[4].color, (Color{1, 0, 0, 1}));
  EXPECT_FLOAT_EQ(rec.calls[0].vertices[0].position.x, 245); // 100x100 units at 0.5, centred
  // The sprite at half opacity.
  EXPECT_EQ(rec.calls[1].texture, texture.get());
  EXPECT_FLOAT_EQ(rec.calls[1].vertices[0].color.a, 0.5f);
  // Then the top canvas's text from the font atlas, one quad a glyph.
  const Texture* atlas = Font::default_font()->atlas().get();
  EXPECT_EQ(rec.calls[2].texture, atlas);
  EXPECT_EQ(rec.calls[2].index_count, 12u);
  EXPECT_GT(atlas->version(), 1u); // the glyphs reached the texture
  // Overlay labels last in one call, greater depth first: "under", then "on top" (no quad for
  // the space).
  EXPECT_EQ(rec.calls[3].texture, atlas);
  EXPECT_EQ(rec.calls[3].index_count, 6u * 10);
  EXPECT_EQ(rec.calls[3].vertices.front().color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(rec.calls[3].vertices.back().color, (Color{1, 1, 1, 1}));
  rig.world.frames(1);
  RecordingDraw later;
  renderer.draw(later);
  EXPECT_EQ(later.calls.size(), 3u); // a label lasts one frame
}

TEST(Drawing, ScrollViewportsClipTheirContent) {
  UiRig rig;
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "View", "components": [{"type": "RectTransform", "sizeDelta": [400, 400]},
       {"type": "ScrollRect", "content": "#content"}],
       "children": [{"name": "Content", "id": "content", "components": [
         {"type": "RectTransform", "sizeDelta": [400, 1000]}, {"type": "Image"}]}]},
      {"name": "After", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}])");
  RecordingDraw rec;
  rig.ui->draw_canvases(rec);
  ASSERT_EQ(rec.clips.size(), 1u);
  EXPECT_EQ((std::array{rec.clips[0].x, rec.clips[0].y, rec.clips[0].width, rec.clips[0].height}),
            (std::array{340.f, 760.f, 400.f, 400.f}));
  EXPECT_EQ(rec.pops, 1);
  EXPECT_EQ(rec.calls.size(), 2u); // the clip splits the batch
  // Touches outside the viewport miss the content under it.
  EXPECT_EQ(rig.ui->hit_test({540, 700}), nullptr);
  EXPECT_EQ(rig.ui->hit_test({540, 800})->name(), "Content");
}

// Code may set any size; content is checked when it loads, drawing takes whatever it is given.
// Before, a text in a rect of negative height reached an undefined float-to-integer conversion
// (the sanitizer build stops there) and showed every line. The text hangs from the screen's
// top-left corner, so that even an immense rect puts its glyphs where floats still tell them
// apart.
TEST(Drawing, ASizeSetAtRunTimeFarOffNegativeOrNotANumberDrawsWithoutAnUndefinedConversion) {
  UiRig rig;
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "T", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
       "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [400, 200]},
       {"type": "Text", "text": "Hi"}]},
      {"name": "G", "components": [{"type": "RectTransform", "sizeDelta": [400, 400]},
       {"type": "GridLayoutGroup"}], "children": [
         {"name": "A", "components": [{"type": "RectTransform"}, {"type": "Image"}]},
         {"name": "B", "components": [{"type": "RectTransform"}, {"type": "Image"}]}]}]}])");
  const Texture* atlas = Font::default_font()->atlas().get();
  const auto glyphs_drawn = [&] {
    RecordingDraw rec;
    rig.ui->draw_overlay(rec);
    rec.calls.clear();
    rig.ui->draw_canvases(rec);
    std::size_t quads = 0;
    for (const auto& call : rec.calls) quads += call.texture == atlas ? call.index_count / 6 : 0;
    return quads;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    Vec2 size;
    float font_size;
    std::size_t glyphs;
  };
  for (const Case& c :
       {Case{{400, -500}, 40, 0}, Case{{-1e38f, -1e38f}, 40, 0}, Case{{1e38f, 1e38f}, 40, 2},
        Case{{inf, inf}, 1e38f, 2}, Case{{nan, nan}, nan, 0}}) {
    SCOPED_TRACE(testing::Message() << c.size.x << " x " << c.size.y << ", font " << c.font_size);
    rig.get<RectTransform>("C/T").set_size_delta(c.size);
    rig.get<Text>("C/T").font_size = c.font_size;
    auto& grid = rig.get<GridLayoutGroup>("C/G");
    grid.cell_size = c.size;
    grid.spacing = -c.size;
    grid.constraint_count = std::numeric_limits<int>::max();
    grid.constraint = c.glyphs ? GridConstraint::fixed_row_count : GridConstraint::flexible;
    rig.ui->overlay_label({0, 0, c.size.x, c.size.y}, "ok", c.font_size, {1, 1, 1, 1}, 0);
    rig.world.frames(1);
    EXPECT_EQ(glyphs_drawn(), c.glyphs);
  }
}

} // namespace
} // namespace zc::test
