#include "engine/ui/font.hpp"
#include "engine/ui/utf8.hpp"
#include "tests/engine/ui/ui_rig.hpp"
#include "tests/support/hostile_files.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zc::test {
namespace {

// rect of a 1000x500 parent's child, in the parent's frame (origin at the parent's min corner).
struct RectCase {
  const char* what;
  Vec2 anchor_min, anchor_max, pivot, size_delta, anchored;
  Rect expected;
};

class Anchoring : public ::testing::TestWithParam<RectCase> {};

TEST_P(Anchoring, PlacesTheChildLikeTheUsualRectTransform) {
  const RectCase& c = GetParam();
  UiRig rig;
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas", "referenceResolution": [1080, 1920]},
      {"type": "RectTransform"}], "children": [{"name": "P", "components": [{"type": "RectTransform",
      "anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [1000, 500],
      "anchoredPosition": [40, 60]}], "children": [{"name": "K", "components": [
      {"type": "RectTransform"}]}]}]}])");
  auto& k = rig.get<RectTransform>("C/P/K");
  k.set_anchors(c.anchor_min, c.anchor_max);
  k.set_pivot(c.pivot);
  k.set_size_delta(c.size_delta);
  k.set_anchored_position(c.anchored);
  const Rect r = k.rect();
  EXPECT_EQ((Rect{r.x - 40, r.y - 60, r.width, r.height}), c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, Anchoring,
    ::testing::Values(
        RectCase{
            "centred", {.5f, .5f}, {.5f, .5f}, {.5f, .5f}, {100, 50}, {0, 0}, {450, 225, 100, 50}},
        RectCase{"bottom-left corner, pivot at min",
                 {0, 0},
                 {0, 0},
                 {0, 0},
                 {100, 50},
                 {10, 20},
                 {10, 20, 100, 50}},
        RectCase{"top-right corner, pivot at max",
                 {1, 1},
                 {1, 1},
                 {1, 1},
                 {100, 50},
                 {-10, -20},
                 {890, 430, 100, 50}},
        RectCase{"stretched with insets",
                 {0, 0},
                 {1, 1},
                 {.5f, .5f},
                 {-40, -20},
                 {0, 0},
                 {20, 10, 960, 480}},
        RectCase{"stretched across, top strip",
                 {0, 1},
                 {1, 1},
                 {.5f, 1},
                 {0, 80},
                 {0, 0},
                 {0, 420, 1000, 80}},
        RectCase{"pivot moves the rect around its anchor",
                 {.5f, .5f},
                 {.5f, .5f},
                 {0, 1},
                 {100, 50},
                 {0, 0},
                 {500, 200, 100, 50}}));

struct ScaleCase {
  Vec2 screen;
  float match;
  float scale;
};

class Scaler : public ::testing::TestWithParam<ScaleCase> {};

TEST_P(Scaler, BlendsWidthAndHeightLogarithmically) {
  Canvas canvas; // reference 1080x1920
  canvas.match_width_or_height = GetParam().match;
  EXPECT_NEAR(canvas.scale_for(GetParam().screen), GetParam().scale, 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Scaler,
    ::testing::Values(ScaleCase{{1080, 1920}, 0, 1}, ScaleCase{{540, 960}, 0, 0.5f},
                      ScaleCase{{1080, 2400}, 0, 1}, ScaleCase{{1080, 2400}, 1, 1.25f},
                      // sqrt(0.5 * 2): the geometric mean
                      ScaleCase{{540, 3840}, 0.5f, 1}, ScaleCase{{2160, 1920}, 0.5f, 1.41421f}));

TEST(CanvasLayout, ScreenRectsAreScaledPixelsFromTheTopLeft) {
  UiRig rig;
  rig.ui->set_screen_size({540, 960}); // scale 0.5
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "Top", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
       "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [200, 100], "anchoredPosition": [20, -40]}],
       "children": [{"name": "Inner", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
         "anchorMax": [1, 1], "sizeDelta": [-20, -20]}]}]}]}])");
  const ScreenRect top = rig.get<RectTransform>("C/Top").screen_rect();
  EXPECT_EQ((std::array{top.x, top.y, top.width, top.height}),
            (std::array{10.f, 20.f, 100.f, 50.f}));
  const ScreenRect inner = rig.get<RectTransform>("C/Top/Inner").screen_rect();
  EXPECT_EQ((std::array{inner.x, inner.y, inner.width, inner.height}),
            (std::array{15.f, 25.f, 90.f, 40.f}));
}

// A column of three 100-high rows in a 600-wide panel with padding 10/20 and spacing 5.
TEST(LayoutGroups, VerticalListStacksChildrenFromTheTopWithPaddingAndSpacing) {
  UiRig rig;
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "List", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
       "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [600, 1000]},
       {"type": "VerticalLayoutGroup", "padding": {"left": 10, "top": 20}, "spacing": 5,
        "controlChildWidth": true, "childForceExpandWidth": true}],
       "children": [
         {"name": "A", "components": [{"type": "RectTransform", "sizeDelta": [50, 100]}]},
         {"name": "B", "components": [{"type": "RectTransform", "sizeDelta": [50, 100]}]},
         {"name": "Off", "active": false, "components": [{"type": "RectTransform"}]},
         {"name": "D", "components": [{"type": "RectTransform", "sizeDelta": [50, 100]}]}]}]}])");
  std::vector<Rect> rows;
  for (const char* name : {"A", "B", "D"}) {
    rows.push_back(rig.get<RectTransform>(std::string("C/List/") + name).rect());
  }
  EXPECT_EQ(rows,
            (std::vector<Rect>{{10, 880, 590, 100}, {10, 775, 590, 100}, {10, 670, 590, 100}}));
}

TEST(LayoutGroups, GridWithThreeColumnsFillsRowsAndFitterSizesTheContent) {
  UiRig rig;
  std::string cells;
  for (int i = 0; i < 7; ++i) {
    cells += std::string(i ? "," : "") + R"({"name": "c)" + std::to_string(i) +
             R"(", "components": [{"type": "RectTransform"}]})";
  }
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "Grid", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
       "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [1000, 0]},
       {"type": "GridLayoutGroup", "cellSize": [200, 150], "spacing": [10, 20], "padding":
        {"left": 5, "top": 5, "bottom": 5}, "constraint": "FixedColumnCount", "constraintCount": 3},
       {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}],
       "children": [)" +
           cells + "]}]}]");
  const Rect grid = rig.get<RectTransform>("C/Grid").rect();
  EXPECT_EQ(grid, (Rect{0, 1920 - 500, 1000, 500})); // 5 + 3 rows of 150 + 2 gaps of 20 + 5
  const Rect c4 = rig.get<RectTransform>("C/Grid/c4").rect();
  EXPECT_EQ(c4, (Rect{5 + 210, 1920 - 5 - 170 - 150, 200, 150})); // row 1, column 1
  const Rect c6 = rig.get<RectTransform>("C/Grid/c6").rect();
  EXPECT_EQ(c6.x, 5);
  EXPECT_EQ(c6.y, 1920 - 5 - 2 * 170 - 150);
}

TEST(LayoutGroups, FitterGrowsAListWithItsTextAndRelaysOutWhenTheTextChanges) {
  UiRig rig;
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "List", "components": [{"type": "RectTransform", "anchorMin": [0, 1],
       "anchorMax": [0, 1], "pivot": [0, 1], "sizeDelta": [400, 0]},
       {"type": "VerticalLayoutGroup", "controlChildWidth": true, "controlChildHeight": true,
        "childForceExpandWidth": true},
       {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}],
       "children": [{"name": "Label", "components": [{"type": "RectTransform"},
         {"type": "Text", "text": "one", "fontSize": 40}]}]}]}])");
  auto& list = rig.get<RectTransform>("C/List");
  const float one_line = list.rect().height;
  EXPECT_GT(one_line, 40);
  EXPECT_LT(one_line, 60);
  rig.get<Text>("C/List/Label").set_text("many words that cannot possibly fit on one line");
  EXPECT_GT(list.rect().height, 2.5f * one_line);
}

// Before, a sizeDelta of 1e38 loaded and reached an undefined float-to-integer conversion when
// its text was drawn.
TEST(GeometryInContent, IsFiniteAndWithinItsRangeElseTheErrorNamesFileObjectAndField) {
  struct Case {
    const char* components = nullptr; // of the object C/B
    const char* field = nullptr;
    const char* detail = "expected a number from -1e+06 to 1e+06";
  };
  for (const Case& c : {
           Case{R"("components": [{"type": "RectTransform", "sizeDelta": [1e38, 10]},
                 {"type": "Text", "text": "x"}])",
                "RectTransform.sizeDelta[0]"},
           Case{R"("components": [{"type": "RectTransform", "anchoredPosition": [0, -2e6]}])",
                "RectTransform.anchoredPosition[1]"},
           Case{R"("position": [0, 0, 1e7])", "position[2]"},
           Case{R"("scale": [1e30, 1, 1])", "scale[0]"},
           Case{R"("components": [{"type": "GridLayoutGroup", "cellSize": [100, 3e38]}])",
                "GridLayoutGroup.cellSize[1]"},
           Case{R"("components": [{"type": "VerticalLayoutGroup", "padding": {"top": -1e9}}])",
                "VerticalLayoutGroup.padding.top"},
           Case{R"("components": [{"type": "HorizontalLayoutGroup", "spacing": 1e20}])",
                "HorizontalLayoutGroup.spacing"},
           Case{R"("components": [{"type": "Canvas", "referenceResolution": [1e38, 1920]}])",
                "Canvas.referenceResolution[0]"},
           Case{R"("components": [{"type": "RectTransform"}, {"type": "Text", "fontSize": 5000}])",
                "Text.fontSize", "expected a number from 0 to 1000"},
       }) {
    UiRig rig;
    try {
      rig.load(std::string(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
          {"name": "B", )") +
               c.components + "}]}]");
      ADD_FAILURE() << c.components << " loaded";
    } catch (const ContentError& e) {
      EXPECT_EQ(e.describe(), std::string("scene.json: C/B: field '") + c.field + "': " + c.detail);
    }
  }
}

TEST(TextLayout, WrapsOnWordBoundariesToAKnownLineCount) {
  Font& font = *Font::default_font();
  const float word = layout_text(font, "word", 32, 0, 1).width();
  const float space = font.glyph(U' ', 32).advance;
  // Room for two words and a space per line, but not three.
  const float width = 2 * word + space + 1;
  const TextLayout t = layout_text(font, "word word word word word", 32, width, 1);
  ASSERT_EQ(t.lines.size(), 3u);
  EXPECT_EQ(t.lines[0].end, 10u); // "word word ": the space stays behind
  EXPECT_EQ(t.lines[1].begin, 10u);
  EXPECT_FLOAT_EQ(t.lines[0].width, 2 * word + space);
  // A wrap found in the middle of a word: the part that moves on is not counted in the width of
  // the line it left, which would push a centred first line off centre.
  const TextLayout mid = layout_text(font, "word word word", 32, width + word / 2, 1);
  ASSERT_EQ(mid.lines.size(), 2u);
  EXPECT_FLOAT_EQ(mid.lines[0].width, 2 * word + space);
  EXPECT_FLOAT_EQ(mid.lines[1].width, word);
  EXPECT_EQ(layout_text(font, "a\nb\n", 32, 0, 1).lines.size(), 3u);
  // A word wider than the line breaks between letters instead of overflowing.
  EXPECT_EQ(layout_text(font, "wordwordword", 32, word + 1, 1).lines.size(), 3u);
  EXPECT_FLOAT_EQ(layout_text(font, "a", 32, 0, 1.5f).height(), 1.5f * font.line_height(32));
}

TEST(Font, IsReadFromARegularFileWithinItsBoundAsFreeTypeNeedsIt) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    const char* error; // empty: it draws
  };
  const Case cases[] = {
      {"the content font",
       [](const auto& f) {
         write_file(f, read_file(ZC_SOURCE_DIR "/content/fonts/DejaVuSans-Bold.ttf"));
       },
       ""},
      {"a FIFO", [](const auto& f) { make_fifo(f); }, "is not a regular file"},
      {"a sparse 2 GiB file", [](const auto& f) { make_sparse(f, std::uintmax_t{2} << 30); },
       "larger than 64 MiB"},
      {"no font", [](const auto& f) { write_file(f, "not a font at all"); },
       "not a font FreeType can read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto file = dir / "f.ttf";
    c.make(file);
    const auto font = unblocked(file, [&] { return Font::load(file); });
    if (*c.error != '\0') {
      ASSERT_FALSE(font);
      EXPECT_EQ(font.error(), c.error);
      continue;
    }
    ASSERT_TRUE(font) << font.error();
    std::filesystem::remove(file);
    EXPECT_GT((*font)->glyph(U'W', 48).advance, 10) << "read as needed, from the open file";
  }
}

// A bottom sheet: a header and a scroll view of rows in a column, the column fitted to what it
// holds but never above the screen less 200. With few rows the sheet is just as tall as they are;
// with many the scroll view takes the rest and scrolls.
TEST(LayoutGroups, ASheetGrowsWithItsRowsUpToTheScreenAndThenItsScrollViewGivesWay) {
  for (const int rows : {3, 30}) {
    SCOPED_TRACE(rows);
    std::string list;
    for (int i = 0; i < rows; ++i) {
      list += std::string(i ? "," : "") +
              R"({"name": "r", "components": [{"type": "RectTransform", "sizeDelta": [0, 100]}]})";
    }
    UiRig rig;
    rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "Sheet", "components": [{"type": "RectTransform", "anchorMin": [0, 0],
         "anchorMax": [1, 0], "pivot": [0.5, 0]},
         {"type": "VerticalLayoutGroup", "controlChildWidth": true, "controlChildHeight": true,
          "childForceExpandWidth": true},
         {"type": "ContentSizeFitter", "verticalFit": "PreferredSize", "limitToParent": true,
          "parentMargin": [0, 200]}],
         "children": [
           {"name": "Header", "components": [{"type": "RectTransform", "sizeDelta": [0, 220]}]},
           {"name": "Scroll", "components": [{"type": "RectTransform"},
            {"type": "ScrollRect", "content": "#list", "horizontal": false}],
            "children": [{"name": "List", "id": "list", "components": [
              {"type": "RectTransform", "anchorMin": [0, 1], "anchorMax": [1, 1],
               "pivot": [0.5, 1]},
              {"type": "VerticalLayoutGroup", "spacing": 10, "controlChildWidth": true,
               "childForceExpandWidth": true},
              {"type": "ContentSizeFitter", "verticalFit": "PreferredSize"}],
              "children": [)" +
             list + "]}]}]}]}]");
    const float content = 100.0f * static_cast<float>(rows) + 10.0f * static_cast<float>(rows - 1);
    const float sheet = std::min(220 + content, 1920.0f - 200);
    EXPECT_EQ(rig.get<RectTransform>("C/Sheet").rect(), (Rect{0, 0, 1080, sheet}));
    EXPECT_EQ(rig.get<RectTransform>("C/Sheet/Scroll").rect(), (Rect{0, 0, 1080, sheet - 220}));
    EXPECT_EQ(rig.get<RectTransform>("C/Sheet/Header").rect(), (Rect{0, sheet - 220, 1080, 220}));
  }
}

TEST(TextLayout, AHyphenOrASlashInsideAWordMayEndALine) {
  Font& font = *Font::default_font();
  const auto alone = [&](const char* text) { return layout_text(font, text, 32, 0, 1).width(); };
  struct Case {
    const char* text;
    float width;
    std::vector<std::string> lines;
  };
  for (const Case& c :
       {Case{"Paw-Diary", alone("Paw-Di"), {"Paw-", "Diary"}},
        Case{"Tug Paw-Diary", alone("Tug Paw-D"), {"Tug Paw-", "Diary"}},
        Case{"-Paw", alone("-Pa"), {"-Pa", "w"}},
        // An address breaks after a slash, but not after either of "//".
        Case{"Try: a.org/apps/details?id=1",
             alone("Try: a.org/apps/det"),
             {"Try: a.org/apps/", "details?id=1"}},
        Case{"https://a.org/b", alone("https://a.org/"), {"https://a.org/", "b"}}}) {
    SCOPED_TRACE(c.text);
    const TextLayout t = layout_text(font, c.text, 32, c.width, 1);
    ASSERT_EQ(t.lines.size(), c.lines.size());
    const std::string text = c.text;
    for (std::size_t i = 0; i < t.lines.size(); ++i) {
      const std::string line = text.substr(t.lines[i].begin, t.lines[i].end - t.lines[i].begin);
      EXPECT_EQ(line, c.lines[i]);
      EXPECT_FLOAT_EQ(t.lines[i].width, alone(line.c_str())) << "line " << i << ", centred by it";
    }
  }
}

// A label in a rect too low for its lines at the canvas scale: it shrinks down to its minimum,
// and where that is not enough its last line that fits ends in an ellipsis, rather than leaving a
// line out. A 700 x 900 window lays the 1080 x 1920 canvas out in its 506 x 900 portrait area at
// 0.469, where a 36-unit font rounds up to 17 pixels and two of its lines no longer fit 84 units.
TEST(TextFit, ALabelShrinksToItsMinimumOrEndsInAnEllipsisButNeverLeavesOutALine) {
  struct Case {
    const char* what;
    const char* text;
    Vec2 size;
    float font_size;
    float min_font_size;
    const char* overflow; // horizontal
    std::vector<std::string> lines;
    int pixel_size;
    bool fits;
  };
  const std::vector<Case> cases = {
      {"fits as it is", "Tug Timer", {232, 84}, 36, 0, "Wrap", {"Tug Timer"}, 17, true},
      {"shrinks a pixel to keep both lines",
       "Pfötchen-Tagebuch",
       {232, 84},
       36,
       32,
       "Wrap",
       {"Pfötchen-", "Tagebuch"},
       16,
       true},
      {"no minimum: the line that fits ends in an ellipsis",
       "Pfötchen-Tagebuch",
       {232, 84},
       36,
       0,
       "Wrap",
       {"Pfötchen-\u2026"},
       17,
       false},
      {"a title shrinks onto its one line",
       "Choose a background",
       {560, 120},
       64,
       48,
       "Overflow",
       {"Choose a background"},
       23,
       true},
      {"at its minimum it overflows sideways as it may",
       "Choose a background",
       {300, 120},
       64,
       48,
       "Overflow",
       {"Choose a background"},
       22,
       false},
      {"a rect lower than a line still shows one",
       "Sound",
       {300, 10},
       36,
       0,
       "Wrap",
       {"Sound"},
       17,
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UiRig rig;
    rig.ui->set_screen_size({506, 900});
    rig.load(std::string(R"([{"name": "C", "components": [{"type": "Canvas",
        "matchWidthOrHeight": 0.5}], "children": [{"name": "L", "components": [
        {"type": "RectTransform", "sizeDelta": [)") +
             std::to_string(c.size.x) + ", " + std::to_string(c.size.y) +
             R"(]}, {"type": "Text", "fontSize": )" + std::to_string(c.font_size) +
             R"(, "text": ")" + c.text + R"(", "minFontSize": )" + std::to_string(c.min_font_size) +
             R"(, "horizontalOverflow": ")" + c.overflow + R"("}]}]}])");
    auto& rect = rig.get<RectTransform>("C/L");
    const FittedText& fit = rig.get<Text>("C/L").fitted(rect.rect().size(), rect.scale());
    std::vector<std::string> lines(fit.layout.lines.size());
    for (const auto& g : fit.layout.glyphs) {
      if (g.code_point == U'\n') continue;
      std::string& line = lines[static_cast<std::size_t>(g.line)];
      if (g.code_point == U'\u2026') {
        line += "\u2026";
      } else {
        const std::string text = c.text;
        line += text.substr(g.byte, utf8::next(text, g.byte) - g.byte);
      }
    }
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(fit.pixel_size, c.pixel_size);
    EXPECT_EQ(fit.fits, c.fits);
  }
}

} // namespace
} // namespace zc::test
