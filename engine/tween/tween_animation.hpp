#pragma once
// TweenAnimation: one property of its own object animated from `from` to `to`, set up in content.
//
//   {"type": "TweenAnimation", "property": "anchoredPosition", "from": [0, -300], "to": [0, 0],
//    "duration": 0.25, "ease": "OutBack", "delay": 0.1, "loop": "None", "playOnStart": false}
//
// A property is the transform's "position", "rotation" (Euler degrees) or "scale" (all local), or
// a component field its type describes as animated ("alpha" of an OpacityGroup); an unknown name
// is a content error. `from` and `to` are a number or an array of as many numbers as the property
// has; a single number fills every component ("scale": 0 -> 1). Without `from` the animation
// starts from the value the property had when the object woke up.
//
// Deactivating the object pauses the animation where it stands; it goes on when reactivated.
#include "engine/core/reflect.hpp"
#include "engine/tween/ease.hpp"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace zc {

struct ComponentType;
struct FieldDesc;

// A float, Vec2 or Vec3 as `size` components of `v`; size 0 means "not given".
struct TweenValue {
  Vec4 v{0, 0, 0, 0};
  int size = 0;

  TweenValue() = default;
  TweenValue(float x) : v(x, 0, 0, 0), size(1) {}
  TweenValue(Vec2 xy) : v(xy, 0, 0), size(2) {}
  TweenValue(Vec3 xyz) : v(xyz, 0), size(3) {}

  float as_float() const { return v.x; }
  Vec2 as_vec2() const { return Vec2(v); }
  Vec3 as_vec3() const { return Vec3(v); }
  friend bool operator==(const TweenValue&, const TweenValue&) = default;
};

// Exactly `a` at t = 0 and exactly `b` at t = 1 (t may leave 0..1 for overshooting curves).
TweenValue mix(const TweenValue& a, const TweenValue& b, float t);

// Where a property name leads on an object: the transform's placement, or the first registered
// component type's animated field of that name.
class TweenTarget {
public:
  // Nothing for a name that leads nowhere.
  static std::optional<TweenTarget> find(std::string_view property);
  // Every name that leads somewhere, sorted.
  static std::vector<std::string> names();

  int size() const;
  // An object without the field's component reads as a new one would and ignores writes.
  TweenValue get(SceneObject& object) const;
  void set(SceneObject& object, const TweenValue& value) const;

private:
  enum class Placement { none, position, rotation, scale };
  Placement placement_ = Placement::none;
  const ComponentType* type_ = nullptr;
  const FieldDesc* field_ = nullptr;
};

// A property name; loading checks that it leads somewhere (TweenTarget).
struct TweenProperty {
  std::string name;
  TweenProperty() = default;
  TweenProperty(std::string n) : name(std::move(n)) {}
  TweenProperty(const char* n) : name(n) {}
};

enum class TweenLoop { none, restart, ping_pong };
constexpr auto enum_names(TweenLoop) {
  return std::array{std::pair{"None", TweenLoop::none}, std::pair{"Restart", TweenLoop::restart},
                    std::pair{"PingPong", TweenLoop::ping_pong}};
}

class TweenAnimation : public Component {
public:
  TweenProperty property = "position";
  TweenValue from;
  TweenValue to;
  float duration = 1;
  float delay = 0;
  Ease ease = Ease::out_quad;
  TweenLoop loop = TweenLoop::none;
  bool play_on_start = false;

  static void describe(Describer<TweenAnimation>& d);

  // From `from`, after `delay`.
  void restart();
  // From where it stands toward `to` / back toward `from`, at once and at the same speed, so
  // going back from half-way takes half the duration. At that end already, nothing moves.
  void play_forward();
  void play_backwards();
  // Leaves the property where it stands.
  void stop();

  bool is_playing() const { return playing_; }
  // 0 at `from`, 1 at `to`.
  float progress() const { return progress_; }

protected:
  void awake() override;
  void start() override;
  void update() override;

private:
  // Resolves the property and the end values; logs and returns false when they don't fit.
  bool prepare();
  void play(float direction);
  void apply();
  void capture_start_value();

  std::optional<TweenTarget> target_;
  // The property's value when first needed, for a missing `from`.
  TweenValue start_value_;
  std::string start_value_of_;
  TweenValue from_;
  TweenValue to_;
  float progress_ = 0;
  float direction_ = 1;
  float delay_left_ = 0;
  bool playing_ = false;
};

void register_tween_components();

} // namespace zc
