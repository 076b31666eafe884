#include "engine/core/log.hpp"
#include "engine/input/script.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

struct BadLine {
  const char* text;
  const char* error;
};

class ScriptErrors : public ::testing::TestWithParam<BadLine> {};

TEST_P(ScriptErrors, NameTheLine) {
  const std::string script = std::string("{\"t\": 0, \"key\": \"back\"}\n\n") + GetParam().text;
  const auto parsed = parse_input_script(script);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), std::string("line 3: ") + GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, ScriptErrors,
    ::testing::Values(
        BadLine{"{\"t\": 0, \"key\":", "not valid JSON"},
        BadLine{"[1, 2]", "expected a JSON object"},
        BadLine{"{\"key\": \"back\"}", "\"t\" (seconds of game time) is missing"},
        BadLine{"{\"t\": -1, \"key\": \"back\"}", "\"t\" must be from 0 to 86400 seconds"},
        BadLine{"{\"t\": 1e300, \"key\": \"back\"}", "\"t\" must be from 0 to 86400 seconds"},
        BadLine{"{\"t\": 1e999, \"key\": \"back\"}", "not valid JSON"},
        BadLine{"{\"t\": 0, \"tilt\": [1e300, 0, 0]}", "\"tilt\" must be [x, y, z] in g"},
        BadLine{"{\"t\": 0, \"touch\": \"began\", \"x\": 1e300, \"y\": 2}",
                "a touch needs numbers \"x\" and \"y\""},
        BadLine{"{\"t\": 0, \"touch\": \"began\", \"x\": 1, \"y\": 2, \"finger\": 10}",
                "\"finger\" must be a whole number from 0 to 9"},
        BadLine{"{\"t\": 0, \"tap\": \"A\", \"finger\": 4294967296}",
                "\"finger\" must be a whole number from 0 to 9"},
        BadLine{
            "{\"t\": 0}",
            "expected exactly one of \"touch\", \"key\", \"button\", \"tilt\", \"tap\", \"text\""},
        BadLine{
            "{\"t\": 0, \"key\": \"back\", \"tilt\": [0, 0, 1]}",
            "expected exactly one of \"touch\", \"key\", \"button\", \"tilt\", \"tap\", \"text\""},
        BadLine{"{\"t\": 0, \"touch\": \"pressed\", \"x\": 1, \"y\": 1}",
                "\"touch\" must be began, moved, stationary, ended or canceled"},
        BadLine{"{\"t\": 0, \"touch\": \"began\", \"x\": 1}",
                "a touch needs numbers \"x\" and \"y\""},
        BadLine{"{\"t\": 0, \"touch\": \"began\", \"x\": 1, \"y\": 2, \"finger\": -1}",
                "\"finger\" must be a whole number from 0 to 9"},
        BadLine{"{\"t\": 0, \"key\": \"home\"}",
                "\"key\" must be back, space, enter, page_down, page_up, volume_up, volume_down, "
                "media_play_pause, left, right, up or down"},
        BadLine{"{\"t\": 0, \"key\": 32}",
                "\"key\" must be back, space, enter, page_down, page_up, volume_up, volume_down, "
                "media_play_pause, left, right, up or down"},
        BadLine{"{\"t\": 0, \"button\": \"start\"}", "\"button\" must be a, b, x or y"},
        BadLine{
            "{\"t\": 0, \"key\": \"space\", \"button\": \"a\"}",
            "expected exactly one of \"touch\", \"key\", \"button\", \"tilt\", \"tap\", \"text\""},
        BadLine{"{\"t\": 0, \"tilt\": [0, 1]}", "\"tilt\" must be [x, y, z] in g"},
        BadLine{"{\"t\": 0, \"tap\": 3}", "\"tap\" must name an object"},
        BadLine{"{\"t\": 0, \"tap\": \"A\", \"index\": -1}",
                "\"index\" must be a whole number >= 0"},
        BadLine{"{\"t\": 0, \"tap\": \"A\", \"index\": 1.5}",
                "\"index\" must be a whole number >= 0"},
        BadLine{"{\"t\": 0, \"key\": \"back\", \"index\": 1}", "\"index\" goes with \"tap\""},
        BadLine{"{\"t\": 0, \"text\": [\"a\"]}", "\"text\" must be a string"},
        BadLine{"{\"t\": 0, \"app\": \"away\"}", "\"app\" must be back or front"}));

// Phase of finger 0 in each frame, "-" when it is not on the screen.
std::vector<std::string> run_script(const std::string& text, int frames) {
  static const char* names[] = {"began", "moved", "stationary", "ended", "canceled"};
  auto parsed = parse_input_script(text);
  EXPECT_TRUE(parsed) << parsed.error();
  World world(0.1);
  Input& input = world.runtime.add_service(std::make_unique<Input>());
  ScriptedInput script(parsed ? std::move(parsed).value() : std::vector<ScriptEvent>{});
  input.add_source(script);
  std::vector<std::string> phases;
  for (int i = 0; i < frames; ++i) {
    world.frames(1);
    std::string seen = input.touch_count() ? names[static_cast<int>(input.touch(0).phase)] : "-";
    if (input.touch_count() && input.touch(0).phase == TouchPhase::moved) {
      seen += "(" + std::to_string(static_cast<int>(input.touch(0).delta.x)) + ")";
    }
    if (input.back_key_down()) seen += "+back";
    phases.push_back(seen);
  }
  return phases;
}

TEST(ScriptedInput, EveryKeyAndButtonNameIsDownForTheOneFrameAtItsTimeAndBackStaysApart) {
  struct Case {
    const char* line;
    Key key;
  };
  for (const Case& c :
       {Case{R"("key": "space")", Key::space}, Case{R"("key": "enter")", Key::enter},
        Case{R"("key": "page_down")", Key::page_down}, Case{R"("key": "page_up")", Key::page_up},
        Case{R"("key": "volume_up")", Key::volume_up},
        Case{R"("key": "volume_down")", Key::volume_down},
        Case{R"("key": "media_play_pause")", Key::media_play_pause},
        Case{R"("key": "left")", Key::left}, Case{R"("key": "right")", Key::right},
        Case{R"("key": "up")", Key::up}, Case{R"("key": "down")", Key::down},
        Case{R"("button": "a")", Key::button_a}, Case{R"("button": "b")", Key::button_b},
        Case{R"("button": "x")", Key::button_x}, Case{R"("button": "y")", Key::button_y}}) {
    SCOPED_TRACE(c.line);
    auto parsed = parse_input_script(std::string("{\"t\": 0.2, ") + c.line + "}\n" +
                                     "{\"t\": 0.2, \"key\": \"back\"}\n");
    ASSERT_TRUE(parsed) << parsed.error();
    World world(0.1);
    Input& input = world.runtime.add_service(std::make_unique<Input>());
    ScriptedInput script(std::move(parsed).value());
    input.add_source(script);
    std::vector<std::size_t> counts;
    for (int i = 0; i < 4; ++i) {
      world.frames(1);
      counts.push_back(input.keys_down().size());
      if (!input.keys_down().empty()) {
        EXPECT_EQ(input.keys_down().front(), c.key);
        EXPECT_TRUE(input.back_key_down());
      }
    }
    EXPECT_EQ(counts, (std::vector<std::size_t>{0, 0, 1, 0}));
  }
}

TEST(ScriptedInput, FingersStayDownUntilEndedAndMovesAreMeasuredFromTheLastPosition) {
  const auto phases = run_script(R"({"t": 0.1, "touch": "began", "x": 10, "y": 5}
{"t": 0.3, "touch": "moved", "x": 40, "y": 5}
{"t": 0.4, "touch": "moved", "x": 35, "y": 5}
{"t": 0.5, "touch": "ended", "x": 35, "y": 5}
{"t": 0.5, "key": "back"})",
                                 8);
  EXPECT_EQ(phases, (std::vector<std::string>{"-", "began", "stationary", "moved(30)", "moved(-5)",
                                              "ended+back", "-", "-"}));
}

TEST(ScriptedInput, ABeginAndEndBetweenTwoFramesAreSeenInTurn) {
  const auto phases = run_script(R"({"t": 0, "touch": "began", "x": 1, "y": 1}
{"t": 0, "touch": "ended", "x": 1, "y": 1})",
                                 3);
  EXPECT_EQ(phases, (std::vector<std::string>{"began", "ended", "-"}));
}

TEST(ScriptedInput, ATapPressesWhereTheResolverSaysAndReleasesOnTheNextFrame) {
  auto parsed = parse_input_script(R"({"t": 0, "tap": "Play"}
{"t": 0.1, "tap": "Missing"}
{"t": 0.3, "tap": "Play", "index": 1}
{"t": 0.5, "tap": "Play", "index": 2})");
  ASSERT_TRUE(parsed) << parsed.error();
  World world(0.1);
  Input& input = world.runtime.add_service(std::make_unique<Input>());
  std::vector<std::pair<std::string, int>> asked;
  input.set_target_resolver([&](const std::string& name, int index) -> std::optional<Vec2> {
    asked.emplace_back(name, index);
    if (name == "Play" && index < 2) return Vec2{30.0f + 100.0f * static_cast<float>(index), 40};
    return std::nullopt;
  });
  ScriptedInput script(std::move(parsed).value());
  input.add_source(script);
  log::Capture captured;
  world.frames(1);
  ASSERT_EQ(input.touch_count(), 1);
  EXPECT_EQ(input.touch(0).phase, TouchPhase::began);
  EXPECT_EQ(input.touch(0).position, (Vec2{30, 40}));
  world.frames(1);
  ASSERT_EQ(input.touch_count(), 1);
  EXPECT_EQ(input.touch(0).phase, TouchPhase::ended);
  EXPECT_TRUE(captured.contains(log::Level::error,
                                "input script line 2: no active interface object "
                                "'Missing' to tap"));
  world.frames(1);
  EXPECT_EQ(input.touch_count(), 0);
  world.frames(1);
  ASSERT_EQ(input.touch_count(), 1);
  EXPECT_EQ(input.touch(0).position, (Vec2{130, 40})) << "the second match";
  world.frames(3);
  EXPECT_TRUE(captured.contains(log::Level::error,
                                "input script line 4: no active interface object "
                                "'Play' with index 2 to tap"));
  EXPECT_TRUE(script.finished());
  EXPECT_EQ(asked, (std::vector<std::pair<std::string, int>>{
                       {"Play", 0}, {"Missing", 0}, {"Play", 1}, {"Play", 2}}));
}

TEST(Input, FingersAndQueuedEventsAreBoundedAndEveryFingerIsReleased) {
  Input input;
  for (int finger = 0; finger < 20000; ++finger) input.touch_down(finger, {1, 1});
  input.advance_frame();
  EXPECT_EQ(input.touch_count(), kMaxFingers) << "presses beyond a screen's fingers are ignored";
  // A flood on one finger between two frames: presses past the bound are dropped, the release
  // that ends it is kept.
  for (int i = 0; i < 100000; ++i) {
    input.touch_move(0, {2, 2});
    input.touch_up(0, {2, 2});
  }
  input.touch_up(0, {3, 3});
  int frames = 0;
  for (; frames < 10000 && input.touch_count() > 0; ++frames) {
    input.advance_frame();
    for (int finger = 1; finger < kMaxFingers; ++finger) input.touch_cancel(finger);
  }
  EXPECT_EQ(input.touch_count(), 0);
  EXPECT_LE(frames, static_cast<int>(Input::kMaxQueued) + 2) << "the queue drains";
}

TEST(ScriptedInput, TextGoesToTheSinkAtItsTimeAndTextNobodyTakesIsLogged) {
  auto parsed = parse_input_script(R"({"t": 0.1, "text": "Sitz\nPlatz ✓"}
{"t": 0.2, "text": "lost"})");
  ASSERT_TRUE(parsed) << parsed.error();
  World world(0.1);
  Input& input = world.runtime.add_service(std::make_unique<Input>());
  std::vector<std::string> typed;
  input.set_text_sink([&](std::string_view text) {
    typed.emplace_back(text);
    return typed.size() == 1;
  });
  ScriptedInput script(std::move(parsed).value());
  input.add_source(script);
  log::Capture captured;
  world.frames(1);
  EXPECT_TRUE(typed.empty());
  world.frames(2);
  EXPECT_EQ(typed, (std::vector<std::string>{"Sitz\nPlatz ✓", "lost"}));
  EXPECT_TRUE(captured.contains(log::Level::error,
                                "input script line 2: no text field has the focus to type into"));
}

// In front until the script says otherwise; the change is seen in its own frame only.
TEST(ScriptedInput, TheAppGoesToTheBackAndComesToTheFront) {
  auto parsed = parse_input_script(R"({"t": 0.2, "app": "back"}
{"t": 0.4, "app": "front"})");
  ASSERT_TRUE(parsed) << parsed.error();
  World world(0.1);
  Input& input = world.runtime.add_service(std::make_unique<Input>());
  ScriptedInput script(std::move(parsed).value());
  input.add_source(script);
  std::string seen;
  for (int i = 0; i < 6; ++i) {
    world.frames(1);
    seen += input.in_front() ? (input.front_changed() ? 'F' : 'f')
                             : (input.front_changed() ? 'B' : 'b');
  }
  EXPECT_EQ(seen, "ffBbFf");
}

} // namespace
} // namespace zc::test
