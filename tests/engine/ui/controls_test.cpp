#include "tests/engine/ui/ui_rig.hpp"

#include "engine/ui/utf8.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>

#include <gtest/gtest.h>

namespace zc::test {
namespace {

// A 400x400 viewport at the canvas centre (screen 340..740 x 760..1160) over 1000-high content.
class Scrolling : public ::testing::Test {
protected:
  void SetUp() override {
    rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "View", "components": [{"type": "RectTransform", "sizeDelta": [400, 400]},
         {"type": "Image"}, {"type": "ScrollRect", "content": "#content", "horizontal": false}],
         "children": [{"name": "Content", "id": "content", "components": [{"type": "RectTransform",
           "anchorMin": [0, 1], "anchorMax": [1, 1], "pivot": [0.5, 1], "sizeDelta": [0, 1000]}],
           "children": [{"name": "Row", "components": [{"type": "RectTransform",
             "anchorMin": [0.5, 1], "anchorMax": [0.5, 1], "anchoredPosition": [0, -100]},
             {"type": "Image"}, {"type": "Button"}]}]}]}]}])");
    scroll = &rig.get<ScrollRect>("C/View");
  }
  float top_gap() {
    return scroll->content_rect().max().y - scroll->viewport_rect()->rect().max().y;
  }
  UiRig rig;
  ScrollRect* scroll = nullptr;
};

TEST_F(Scrolling, NormalizedPositionsRoundTripAndOneIsTheTop) {
  EXPECT_FLOAT_EQ(scroll->vertical_normalized_position(), 1);
  for (float n : {0.0f, 0.25f, 0.5f, 1.0f}) {
    scroll->set_vertical_normalized_position(n);
    EXPECT_NEAR(scroll->vertical_normalized_position(), n, 1e-5f);
  }
  scroll->set_vertical_normalized_position(0);
  EXPECT_FLOAT_EQ(top_gap(), 600); // the bottom of the content at the bottom of the view
  EXPECT_FLOAT_EQ(scroll->horizontal_normalized_position(), 0); // nothing to scroll sideways
}

TEST_F(Scrolling, DragMovesTheContentCancelsThePressAndStopsAtTheEdges) {
  int clicks = 0;
  rig.get<Button>("C/View/Content/Row").on_click.add_listener([&] { ++clicks; });
  const Vec2 at{540, 900};
  rig.press(at);
  rig.move(at + Vec2{30, -200}); // up by 200: the content follows, sideways is locked
  EXPECT_FLOAT_EQ(top_gap(), 200);
  EXPECT_FALSE(rig.get<Button>("C/View/Content/Row").pressed());
  rig.move(at + Vec2{0, -900}); // far past the bottom edge
  EXPECT_FLOAT_EQ(top_gap(), 600);
  rig.move(at + Vec2{0, 400}); // and past the top
  EXPECT_FLOAT_EQ(top_gap(), 0);
  rig.release(at + Vec2{0, 400});
  EXPECT_EQ(clicks, 0);
}

TEST_F(Scrolling, InertiaGlidesAfterReleaseAndComesToRest) {
  scroll->set_vertical_normalized_position(0.5f);
  scroll->set_velocity({0, 500}); // as if let go while moving up
  rig.world.frames(1);
  const float after_one = top_gap();
  EXPECT_GT(after_one, 300);
  rig.world.frames(400);
  EXPECT_EQ(scroll->velocity(), (Vec2{0, 0}));
  const float rest = top_gap();
  rig.world.frames(5);
  EXPECT_FLOAT_EQ(top_gap(), rest);
  EXPECT_LE(rest, 600);
  // Into an edge: the glide stops there.
  scroll->set_velocity({0, 5000});
  rig.world.frames(60);
  EXPECT_FLOAT_EQ(top_gap(), 600);
  EXPECT_EQ(scroll->velocity(), (Vec2{0, 0}));
}

TEST(Sliders, TouchAndDragSetTheValueAndTheFillFollows) {
  UiRig rig;
  rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
      {"name": "S", "components": [{"type": "RectTransform", "sizeDelta": [1000, 100]},
       {"type": "Image"}, {"type": "Slider", "minValue": 0, "maxValue": 10, "value": 2,
        "wholeNumbers": true, "fillRect": "#fill"}],
       "children": [{"name": "Fill", "id": "fill", "components": [{"type": "RectTransform",
         "anchorMin": [0, 0], "anchorMax": [0, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]}]}]}])");
  auto& slider = rig.get<Slider>("C/S");
  int changes = 0;
  slider.on_value_changed.add_listener([&] { ++changes; });
  EXPECT_FLOAT_EQ(rig.get<RectTransform>("C/S/Fill").rect().width, 200);
  rig.press({40 + 730, 960}); // 73% along: rounds to 7
  EXPECT_FLOAT_EQ(slider.value(), 7);
  rig.move({2000, 960});
  EXPECT_FLOAT_EQ(slider.value(), 10);
  rig.release({2000, 960});
  EXPECT_EQ(changes, 2);
  EXPECT_FLOAT_EQ(rig.get<RectTransform>("C/S/Fill").rect().width, 1000);
  slider.set_value(-3);
  EXPECT_FLOAT_EQ(slider.value(), 0);
}

class FakeTextInput : public TextInputHost {
public:
  void start_text_input() override { log.push_back("start"); }
  void stop_text_input() override { log.push_back("stop"); }
  bool takes_focus_areas() const override { return true; }
  void set_focus_areas(std::span<const ScreenRect> published) override {
    areas.emplace_back(published.begin(), published.end());
  }
  std::vector<std::string> log;
  std::vector<std::vector<ScreenRect>> areas; // each publication
};

class TextFields : public ::testing::Test {
protected:
  void SetUp() override {
    rig.ui->set_text_input_host(&host);
    rig.load(R"([{"name": "C", "components": [{"type": "Canvas"}], "children": [
        {"name": "Field", "components": [{"type": "RectTransform", "sizeDelta": [800, 100]},
         {"type": "Image"}, {"type": "InputField", "textComponent": "#shown",
          "placeholder": "#hint", "characterLimit": 6}],
         "children": [{"name": "Shown", "components": [{"type": "RectTransform"},
           {"type": "Text", "id": "shown"}]},
          {"name": "Hint", "components": [{"type": "RectTransform"},
           {"type": "Text", "id": "hint", "text": "Name"}]}]}]}])");
    field = &rig.get<InputField>("C/Field");
  }
  std::string shown() { return rig.get<Text>("C/Field/Shown").text(); }
  FakeTextInput host; // outlives the scene, whose teardown unfocuses
  UiRig rig;
  InputField* field = nullptr;
};

TEST_F(TextFields, TappingFocusesAndTappingElsewhereUnfocuses) {
  int ended = 0;
  field->on_end_edit.add_listener([&] { ++ended; });
  EXPECT_TRUE(rig.object("C/Field/Hint").active_self());
  rig.tap({540, 960});
  EXPECT_TRUE(field->focused());
  // The caret starts where the hint would: the hint gives way as soon as the field has the focus.
  EXPECT_FALSE(rig.object("C/Field/Hint").active_self());
  rig.ui->insert_text("Zo");
  EXPECT_EQ(field->text(), "Zo");
  EXPECT_FALSE(rig.object("C/Field/Hint").active_self());
  rig.tap({10, 10});
  EXPECT_FALSE(field->focused());
  rig.ui->insert_text("ignored");
  EXPECT_EQ(field->text(), "Zo");
  EXPECT_EQ(host.log, (std::vector<std::string>{"start", "stop"}));
  EXPECT_EQ(ended, 1);
  field->set_text("");
  EXPECT_TRUE(rig.object("C/Field/Hint").active_self()) << "empty and unfocused: the hint again";
}

TEST_F(TextFields, TypedTextFromInputReachesOnlyAFocusedFieldAndKeepsItsLimit) {
  EXPECT_FALSE(rig.input->type_text("lost"));
  rig.tap({540, 960});
  EXPECT_TRUE(rig.input->type_text("Zörbel!"));
  EXPECT_EQ(field->text(), "Zörbel");
}

// Each step applies to the state the one before left: text, caret in code points.
struct EditStep {
  const char* what;
  std::function<void(InputField&)> act;
  const char* text;
  std::size_t caret;
  const char* shown;
};

TEST_F(TextFields, EditingMovesAndDeletesWholeCodePoints) {
  rig.tap({540, 960});
  const std::vector<EditStep> steps = {
      {"insert multi-byte", [](InputField& f) { f.insert_text("añ€"); }, "añ€", 3, "añ€"},
      {"left over the euro", [](InputField& f) { f.key(EditKey::left); }, "añ€", 2, "añ€"},
      {"backspace takes the two-byte ñ", [](InputField& f) { f.key(EditKey::backspace); }, "a€", 1,
       "a€"},
      {"composition shows at the caret, uncommitted",
       [](InputField& f) { f.set_composition("日", 1); }, "a€", 1, "a日€"},
      {"commit replaces the composition", [](InputField& f) { f.insert_text("日本"); }, "a日本€", 3,
       "a日本€"},
      {"delete takes the three-byte euro", [](InputField& f) { f.key(EditKey::del); }, "a日本", 3,
       "a日本"},
      {"home", [](InputField& f) { f.key(EditKey::home); }, "a日本", 0, "a日本"},
      {"right", [](InputField& f) { f.key(EditKey::right); }, "a日本", 1, "a日本"},
      {"limit of 6 code points cuts the insert", [](InputField& f) { f.insert_text("😀xyzw"); },
       "a😀xy日本", 4, "a😀xy日本"},
      {"full: nothing more goes in", [](InputField& f) { f.insert_text("q"); }, "a😀xy日本", 4,
       "a😀xy日本"},
      {"end", [](InputField& f) { f.key(EditKey::end); }, "a😀xy日本", 6, "a😀xy日本"},
      {"backspace at the start does nothing",
       [](InputField& f) {
         f.set_caret(0);
         f.key(EditKey::backspace);
       },
       "a😀xy日本", 0, "a😀xy日本"},
  };
  for (const EditStep& s : steps) {
    s.act(*field);
    EXPECT_EQ(field->text(), s.text) << s.what;
    EXPECT_EQ(field->caret(), s.caret) << s.what;
    EXPECT_EQ(shown(), s.shown) << s.what;
  }
}

TEST_F(TextFields, ReplacingARangeAndMovingTheCaretCountCodePoints) {
  rig.tap({540, 960});
  const std::vector<EditStep> steps = {
      {"insert", [](InputField& f) { f.insert_text("añ€😀"); }, "añ€😀", 4, "añ€😀"},
      {"a two- and a three-byte code point become one of three bytes",
       [](InputField& f) { f.replace(1, 3, "日"); }, "a日😀", 2, "a日😀"},
      {"the caret moves by code points", [](InputField& f) { f.set_caret(1); }, "a日😀", 1, "a日😀"},
      {"the range in either order, its end clamped, the four-byte emoji replaced",
       [](InputField& f) { f.replace(99, 2, "xy"); }, "a日xy", 4, "a日xy"},
      {"an empty range inserts there, not at the caret",
       [](InputField& f) {
         f.set_caret(0);
         f.replace(2, 2, "-");
       },
       "a日-xy", 3, "a日-xy"},
      {"the limit counts what stays: 6 - (5 - 1)", [](InputField& f) { f.replace(0, 1, "ABCD"); },
       "AB日-xy", 2, "AB日-xy"},
      {"a lone surrogate half is U+FFFD", [](InputField& f) { f.replace(2, 6, "\xED\xA0\xBD"); },
       "AB\xEF\xBF\xBD", 3, "AB\xEF\xBF\xBD"},
      {"a composition is shown at the caret",
       [](InputField& f) {
         f.set_caret(1);
         f.set_composition("か", 1);
       },
       "AB\xEF\xBF\xBD", 1, "AかB\xEF\xBF\xBD"},
      {"a replacement ends it", [](InputField& f) { f.replace(0, 1, ""); }, "B\xEF\xBF\xBD", 0,
       "B\xEF\xBF\xBD"},
      {"one line: the breaks go", [](InputField& f) { f.replace(0, 0, "\nä\r\n"); },
       "äB\xEF\xBF\xBD", 1, "äB\xEF\xBF\xBD"},
  };
  for (const EditStep& s : steps) {
    s.act(*field);
    EXPECT_EQ(field->text(), s.text) << s.what;
    EXPECT_EQ(field->caret(), s.caret) << s.what;
    EXPECT_EQ(shown(), s.shown) << s.what;
  }
}

TEST_F(TextFields, EachDrawnFrameTellsTheHostWhereATouchWouldFocusAField) {
  const auto field_area = [&](const std::vector<ScreenRect>& areas) {
    return std::any_of(areas.begin(), areas.end(), [](const ScreenRect& r) {
      return r.x == 140 && r.y == 910 && r.width == 800 && r.height == 100;
    });
  };
  RecordingDraw rec;
  rig.ui->draw_canvases(rec);
  ASSERT_EQ(host.areas.size(), 1u);
  EXPECT_TRUE(field_area(host.areas[0]));
  rig.ui->draw_canvases(rec);
  EXPECT_EQ(host.areas.size(), 1u) << "unchanged: not again";
  field->interactable = false;
  rig.ui->draw_canvases(rec);
  ASSERT_EQ(host.areas.size(), 2u);
  EXPECT_TRUE(host.areas[1].empty()) << "a field that takes no focus has no area";
}

TEST(Utf8, WellFormedJoinsSurrogateHalvesAndReplacesWhatIsMalformed) {
  const std::string emoji = "\xF0\x9F\x98\x80";   // U+1F600
  const std::string high = "\xED\xA0\xBD";        // U+D83D on its own
  const std::string low = "\xED\xB8\x80";         // U+DE00 on its own
  const std::string replacement = "\xEF\xBF\xBD"; // U+FFFD
  const struct {
    const char* what;
    std::string in;
    std::string out;
  } cases[] = {
      {"well-formed text is kept", "a\xC3\xB1\xE2\x82\xAC" + emoji,
       "a\xC3\xB1\xE2\x82\xAC" + emoji},
      {"a pair encoded half by half is the character", "x" + high + low + "y", "x" + emoji + "y"},
      {"a lone high half", high + "y", replacement + "y"},
      {"a lone low half", low, replacement},
      {"two high halves", high + high + low, replacement + emoji},
      {"a stray continuation byte",
       "a\x80"
       "b",
       "a" + replacement + "b"},
      {"a sequence cut short", "a\xE2\x82", "a" + replacement},
      {"an overlong slash", "\xC0\xAF", replacement},
      {"past U+10FFFF", "\xF4\x90\x80\x80", replacement},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zc::utf8::well_formed(c.in), c.out) << c.what;
  }
}

TEST_F(TextFields, ACharacterTypedAsTwoSurrogateHalvesIsStoredAsOneThatSerialises) {
  rig.tap({540, 960});
  field->insert_text("a\xED\xA0\xBD");
  EXPECT_EQ(field->text(), "a") << "the first half waits for the second";
  field->insert_text("\xED\xB8\x80");
  EXPECT_EQ(field->text(), "a\xF0\x9F\x98\x80");
  EXPECT_EQ(field->caret(), 2u);
  field->insert_text("\xED\xA0\xBD");
  field->insert_text("b");
  EXPECT_EQ(field->text(), "a\xF0\x9F\x98\x80\xEF\xBF\xBD"
                           "b")
      << "a half with no second one";
  EXPECT_NO_THROW((void)nlohmann::json(field->text()).dump());
}

TEST_F(TextFields, EnterEndsASingleLineFieldAndBreaksAMultiLineOne) {
  rig.tap({540, 960});
  field->insert_text("a\nb");
  EXPECT_EQ(field->text(), "ab");
  field->key(EditKey::enter);
  EXPECT_FALSE(field->focused());
  field->multi_line = true;
  rig.tap({540, 960});
  field->key(EditKey::enter);
  field->insert_text("c");
  EXPECT_EQ(field->text(), "ab\nc");
  field->key(EditKey::home);
  EXPECT_EQ(field->caret(), 3u);
}

} // namespace
} // namespace zc::test
