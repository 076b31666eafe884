#pragma once
// TweenAnimation: one property of its own object animated from `from` to `to`, set up in content.
//
//   {"type": "TweenAnimation", "property": "anchoredPosition", "from": [0, -300], "to": [0, 0],
//    "duration": 0.25, "ease": "OutBack", "delay": 0.1, "loop": "None", "playOnStart": false}
//
// Properties are looked up by name in TweenProperties: the transform's "position", "rotation"
// (Euler degrees) and "scale" (all local) are built in; other modules add theirs before content
// loads, so that an unknown name is a content error. `from` and `to` are a number or an array of
// as many numbers as the property has; a single number fills every component ("scale": 0 -> 1).
// Without `from` the animation starts from the value the property had when the object woke up.
//
// Deactivating the object pauses the animation where it stands; it goes on when reactivated.
#include "engine/core/reflect.hpp"
#include "engine/tween/ease.hpp"

#include <concepts>
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace zc {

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

// Named properties of a scene object that tweens can drive.
class TweenProperties {
public:
  struct Accessor {
    int size = 0;
    std::function<TweenValue(SceneObject&)> get;
    std::function<void(SceneObject&, const TweenValue&)> set;
  };

  // `get` returns a float, Vec2 or Vec3 for the object; `set` takes the same type. Register before
  // content loads; the first registration of a name wins, so registering twice is harmless.
  //   TweenProperties::add("alpha", [](SceneObject& o) { return o.get_component<Group>()->alpha; },
  //                        [](SceneObject& o, float a) { o.get_component<Group>()->alpha = a; });
  template <class Get, class Set> static void add(std::string name, Get get, Set set) {
    using T = std::decay_t<std::invoke_result_t<Get&, SceneObject&>>;
    static_assert(std::same_as<T, float> || std::same_as<T, Vec2> || std::same_as<T, Vec3>,
                  "a tween property is a float, Vec2 or Vec3");
    Accessor accessor;
    accessor.size = TweenValue(T{}).size;
    accessor.get = [get](SceneObject& o) { return TweenValue(get(o)); };
    accessor.set = [set](SceneObject& o, const TweenValue& value) {
      if constexpr (std::same_as<T, float>) {
        set(o, value.as_float());
      } else if constexpr (std::same_as<T, Vec2>) {
        set(o, value.as_vec2());
      } else {
        set(o, value.as_vec3());
      }
    };
    add_accessor(std::move(name), std::move(accessor));
  }
  // Null for an unknown name. Entries live as long as the program.
  static const Accessor* find(std::string_view name);
  static std::vector<std::string> names();

private:
  static void add_accessor(std::string name, Accessor accessor);
};

// A property name; loading checks it against TweenProperties.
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

template <> struct Codec<TweenValue> : PlainCodec<TweenValue> {
  static void load(TweenValue& v, const Json& j, LoadContext& ctx);
  static Json dump(const TweenValue& v);
};
template <> struct Codec<TweenProperty> : PlainCodec<TweenProperty> {
  static void load(TweenProperty& v, const Json& j, LoadContext& ctx);
  static Json dump(const TweenProperty& v) { return v.name; }
};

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

  const TweenProperties::Accessor* accessor_ = nullptr;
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
