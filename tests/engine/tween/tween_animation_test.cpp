#include "engine/assets/scene_builder.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/tween/tween_animation.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

// An opacity group as the interface toolkit has it: its description offers `alpha` to tweens,
// which write it through a setter that notices the change.
class Fader : public Component {
public:
  float alpha = 1;
  int changes = 0;
  void set_alpha(float a) {
    alpha = a;
    ++changes;
  }
  static void describe(Describer<Fader>& d) {
    d.animated("alpha", &Fader::alpha, &Fader::set_alpha);
  }
};

class Clicker : public Component {
public:
  Event open;
  Event close;
  static void describe(Describer<Clicker>& d) {
    d.field("open", &Clicker::open).field("close", &Clicker::close);
  }
};

void register_test_types() {
  register_tween_components();
  register_component<Fader>("Fader");
  register_component<Clicker>("Clicker");
}

// A quarter of the default one-second duration per frame: progress steps are exact.
constexpr double quarter = 0.25;

class Tween : public ::testing::Test {
protected:
  void SetUp() override { register_test_types(); }
  TweenAnimation& animation(Ease ease = Ease::linear) {
    TweenAnimation& a = panel.add_component<TweenAnimation>();
    a.from = from;
    a.to = to;
    a.ease = ease;
    return a;
  }
  Vec3 position() const { return panel.transform().local_position(); }

  World world{quarter};
  SceneObject& panel = world.runtime.create_object("Panel");
  const Vec3 from{1, 2, 3};
  const Vec3 to{5, -2, 7};
};

struct Curve {
  Ease ease;
  float at_quarter;
  float at_half;
};

class TweenForward : public Tween, public ::testing::WithParamInterface<Curve> {};

TEST_P(TweenForward, StartOnFromPassTheEasedValuesAndLandOnTo) {
  TweenAnimation& a = animation(GetParam().ease);
  a.restart();
  EXPECT_EQ(position(), from);
  EXPECT_TRUE(a.is_playing());
  for (float eased : {GetParam().at_quarter, GetParam().at_half}) {
    world.frames(1);
    const Vec3 expected = from + (to - from) * eased;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(position()[i], expected[i], 1e-5f);
  }
  world.frames(2);
  EXPECT_EQ(position(), to);
  EXPECT_EQ(a.progress(), 1.0f);
  EXPECT_FALSE(a.is_playing());
}

INSTANTIATE_TEST_SUITE_P(Table, TweenForward,
                         ::testing::Values(Curve{Ease::linear, 0.25f, 0.5f},
                                           Curve{Ease::out_quad, 0.4375f, 0.75f},
                                           Curve{Ease::in_cubic, 0.015625f, 0.125f},
                                           Curve{Ease::out_back, 0.8174100f, 1.0876975f}));

TEST_F(Tween, DelayHoldsTheStartValue) {
  TweenAnimation& a = animation();
  a.delay = 0.5f;
  a.restart();
  world.frames(2);
  EXPECT_EQ(position(), from);
  EXPECT_TRUE(a.is_playing());
  world.frames(1);
  EXPECT_EQ(a.progress(), 0.25f);
}

TEST_F(Tween, RestartMidwayJumpsBackToFrom) {
  TweenAnimation& a = animation();
  a.restart();
  world.frames(2);
  a.restart();
  EXPECT_EQ(position(), from);
  EXPECT_EQ(a.progress(), 0.0f);
  world.frames(4);
  EXPECT_EQ(position(), to);
}

TEST_F(Tween, OpensAndClosesLikeARibbon) {
  TweenAnimation& a = animation();
  a.restart();
  world.frames(2);
  a.play_backwards();
  world.frames(1);
  EXPECT_EQ(a.progress(), 0.25f) << "back at the same speed";
  world.frames(1);
  EXPECT_EQ(position(), from) << "half-way back in half the duration";
  EXPECT_FALSE(a.is_playing());

  // Closing it again moves nothing, even when something else moved the object meanwhile.
  const Vec3 elsewhere{9, 9, 9};
  panel.transform().set_local_position(elsewhere);
  a.play_backwards();
  EXPECT_FALSE(a.is_playing());
  world.frames(3);
  EXPECT_EQ(position(), elsewhere);

  a.play_forward();
  world.frames(3);
  EXPECT_EQ(a.progress(), 0.75f) << "forward starts at once, from where it stands";
  world.frames(1);
  EXPECT_EQ(position(), to);
}

TEST_F(Tween, LoopsRestartOrTurnAround) {
  struct Case {
    TweenLoop loop;
    float after_five; // frames, i.e. 1.25 durations
    float after_seven;
  };
  for (const Case& c :
       {Case{TweenLoop::restart, 0.25f, 0.75f}, Case{TweenLoop::ping_pong, 0.75f, 0.25f}}) {
    TweenAnimation& a = animation();
    a.loop = c.loop;
    a.restart();
    world.frames(5);
    EXPECT_EQ(a.progress(), c.after_five);
    world.frames(2);
    EXPECT_EQ(a.progress(), c.after_seven);
    EXPECT_TRUE(a.is_playing());
    a.stop();
    world.frames(1);
    EXPECT_EQ(a.progress(), c.after_seven);
    world.runtime.destroy(a);
    world.frames(1);
  }
}

TEST_F(Tween, DeactivationPausesAndReactivationResumes) {
  TweenAnimation& a = animation();
  a.restart();
  world.frames(1);
  panel.set_active(false);
  world.frames(3);
  panel.set_active(true);
  EXPECT_EQ(a.progress(), 0.25f);
  world.frames(1);
  EXPECT_EQ(a.progress(), 0.5f);
}

TEST_F(Tween, ComponentFieldsAreDrivenThroughTheirSetters) {
  Fader& fader = panel.add_component<Fader>();
  fader.alpha = 0.8f;
  TweenAnimation& a = panel.add_component<TweenAnimation>();
  a.property = "alpha";
  a.to = 0.0f;
  a.ease = Ease::linear;
  a.restart();
  world.frames(2);
  EXPECT_FLOAT_EQ(fader.alpha, 0.4f) << "from the value it had";
  EXPECT_EQ(fader.changes, 3) << "Restart and two frames, each through the setter";
}

// ---- content ----

class TweenContent : public ::testing::Test {
protected:
  void SetUp() override { register_test_types(); }
  void load(const std::string& objects) {
    auto roots = build_objects(Json::parse(objects), db, "scene.json");
    auto scene = std::make_unique<Scene>("scene.json");
    for (auto& root : roots) scene->add_root(std::move(root));
    world.runtime.replace_active_scene(std::move(scene));
  }
  std::string load_error(const std::string& objects) {
    try {
      build_objects(Json::parse(objects), db, "scene.json");
      return "";
    } catch (const ContentError& e) {
      return e.describe();
    }
  }
  SceneObject& find(const char* name) { return *world.runtime.find(name); }

  TempDir dir;
  World world{quarter};
  AssetDatabase db{dir.path(), world.runtime};
};

TEST_F(TweenContent, ScenesConfigureAnimationsAndEventsPlayThem) {
  load(R"([
    {"name": "Ribbon", "id": "ribbon", "position": [0, -100, 0], "components": [
      {"type": "TweenAnimation", "property": "position", "from": [0, -100, 0], "to": [0, 0, 0],
       "ease": "Linear"}]},
    {"name": "Badge", "components": [
      {"type": "TweenAnimation", "property": "scale", "from": 0, "to": 1, "duration": 0.5,
       "ease": "Linear", "playOnStart": true}]},
    {"name": "Veil", "components": [{"type": "Fader", "alpha": 0.8},
      {"type": "TweenAnimation", "property": "alpha", "to": 0, "duration": 0.5, "ease": "InQuad",
       "playOnStart": true}]},
    {"name": "Menu", "components": [{"type": "Clicker",
      "open": [{"target": "#ribbon", "op": "TweenAnimation.Restart"}],
      "close": [{"target": "#ribbon", "op": "TweenAnimation.PlayBackwards"}]}]}])");
  world.frames(1);
  EXPECT_EQ(find("Badge").transform().local_scale(), Vec3(0.5f)) << "one number fills all three";
  EXPECT_FLOAT_EQ(find("Veil").get_component<Fader>()->alpha, 0.6f) << "from the authored 0.8";
  world.frames(1);
  EXPECT_EQ(find("Veil").get_component<Fader>()->alpha, 0.0f);

  SceneObject& ribbon = find("Ribbon");
  EXPECT_EQ(ribbon.transform().local_position(), Vec3(0, -100, 0)) << "waits for its event";
  Clicker& menu = *find("Menu").get_component<Clicker>();
  menu.open.invoke();
  world.frames(2);
  EXPECT_EQ(ribbon.transform().local_position(), Vec3(0, -50, 0));
  menu.close.invoke();
  world.frames(2);
  EXPECT_EQ(ribbon.transform().local_position(), Vec3(0, -100, 0));
  EXPECT_FALSE(ribbon.get_component<TweenAnimation>()->is_playing());
}

TEST_F(TweenContent, BadSettingsAreReportedClearly) {
  struct Case {
    const char* component;
    const char* message;
  };
  const Case cases[] = {
      {R"({"type": "TweenAnimation", "property": "colour", "to": 1})",
       "scene.json: A: field 'TweenAnimation.property': unknown tween property 'colour' (known: "
       "alpha, position, rotation, scale)"},
      {R"({"type": "TweenAnimation", "to": [1, 2, 3], "ease": "Bouncy"})",
       "scene.json: A: field 'TweenAnimation.ease': unknown value 'Bouncy'"},
      {R"({"type": "TweenAnimation", "to": [1, 2, 3, 4]})",
       "scene.json: A: field 'TweenAnimation.to': expected a number or an array of 1 to 3 "
       "numbers, got an array"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(load_error(std::string(R"([{"name": "A", "components": [)") + c.component + "]}]"),
              c.message);
  }

  // The number of components only fits or not once property and values meet: at wake-up.
  log::Capture capture;
  load(R"([{"name": "A", "components": [{"type": "TweenAnimation", "to": [1, 2]}]}])");
  EXPECT_TRUE(capture.contains(log::Level::error,
                               "TweenAnimation on 'A': 'to' has 2 numbers, 'position' takes 3"));
}

} // namespace
} // namespace zc::test
