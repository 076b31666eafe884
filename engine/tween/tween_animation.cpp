#include "engine/tween/tween_animation.hpp"

#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>

namespace zc {

TweenValue mix(const TweenValue& a, const TweenValue& b, float t) {
  // a(1 - t) + bt rather than a + (b - a)t: the ends come out exact.
  TweenValue out = b;
  out.v = a.v * (1 - t) + b.v * t;
  return out;
}

// ---- property registry ----

namespace {

// The transform's properties are built in; other modules add theirs.
struct Registry {
  Registry() {
    using Accessor = TweenProperties::Accessor;
    accessors["position"] = Accessor{
        3, [](SceneObject& o) { return TweenValue(o.transform().local_position()); },
        [](SceneObject& o, const TweenValue& v) { o.transform().set_local_position(v.as_vec3()); }};
    accessors["rotation"] =
        Accessor{3, [](SceneObject& o) { return TweenValue(o.transform().local_euler_angles()); },
                 [](SceneObject& o, const TweenValue& v) {
                   o.transform().set_local_euler_angles(v.as_vec3());
                 }};
    accessors["scale"] = Accessor{
        3, [](SceneObject& o) { return TweenValue(o.transform().local_scale()); },
        [](SceneObject& o, const TweenValue& v) { o.transform().set_local_scale(v.as_vec3()); }};
  }
  // Content loads on a background thread, so lookups may come from there.
  std::mutex mutex;
  // A map: entries keep their address, which animations hold on to.
  std::map<std::string, TweenProperties::Accessor, std::less<>> accessors;
};

Registry& registry() {
  static Registry r;
  return r;
}

std::string joined_names() {
  std::string out;
  for (const auto& name : TweenProperties::names()) out += (out.empty() ? "" : ", ") + name;
  return out;
}

} // namespace

// `accessor` is moved into the map; clang-tidy does not see a move through try_emplace.
// NOLINTNEXTLINE(performance-unnecessary-value-param)
void TweenProperties::add_accessor(std::string name, Accessor accessor) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  r.accessors.try_emplace(std::move(name), std::move(accessor));
}

const TweenProperties::Accessor* TweenProperties::find(std::string_view name) {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  auto it = r.accessors.find(name);
  return it == r.accessors.end() ? nullptr : &it->second;
}

std::vector<std::string> TweenProperties::names() {
  Registry& r = registry();
  std::lock_guard lock(r.mutex);
  std::vector<std::string> out;
  for (const auto& entry : r.accessors) out.push_back(entry.first);
  return out;
}

// ---- content ----

void Codec<TweenValue>::load(TweenValue& v, const Json& j, LoadContext&) {
  if (j.is_null()) {
    v = {};
  } else if (j.is_number()) {
    v = TweenValue(j.get<float>());
  } else if (j.is_array() && !j.empty() && j.size() <= 3) {
    v = {};
    v.size = static_cast<int>(j.size());
    for (std::size_t i = 0; i < j.size(); ++i) {
      if (!j[i].is_number()) content_fail("expected numbers in the array");
      v.v[static_cast<glm::length_t>(i)] = j[i].get<float>();
    }
  } else {
    content_fail("expected a number or an array of 1 to 3 numbers, got " + json_kind(j));
  }
}

Json Codec<TweenValue>::dump(const TweenValue& v) {
  if (v.size == 0) return nullptr;
  if (v.size == 1) return v.v.x;
  Json out = Json::array();
  for (int i = 0; i < v.size; ++i) out.push_back(v.v[i]);
  return out;
}

void Codec<TweenProperty>::load(TweenProperty& v, const Json& j, LoadContext&) {
  if (!j.is_string()) content_fail("expected a property name, got " + json_kind(j));
  v.name = j.get<std::string>();
  if (!TweenProperties::find(v.name)) {
    content_fail("unknown tween property '" + v.name + "' (known: " + joined_names() + ")");
  }
}

// ---- TweenAnimation ----

void TweenAnimation::describe(Describer<TweenAnimation>& d) {
  d.field("property", &TweenAnimation::property)
      .field("from", &TweenAnimation::from)
      .field("to", &TweenAnimation::to)
      .field("duration", &TweenAnimation::duration)
      .field("delay", &TweenAnimation::delay)
      .field("ease", &TweenAnimation::ease)
      .field("loop", &TweenAnimation::loop)
      .field("playOnStart", &TweenAnimation::play_on_start);
  d.operation("Restart", &TweenAnimation::restart)
      .operation("PlayForward", &TweenAnimation::play_forward)
      .operation("PlayBackwards", &TweenAnimation::play_backwards)
      .operation("Stop", &TweenAnimation::stop);
}

bool TweenAnimation::prepare() {
  accessor_ = TweenProperties::find(property.name);
  if (!accessor_) {
    log::error("TweenAnimation on '{}': unknown tween property '{}'", object().path(),
               property.name);
    return false;
  }
  capture_start_value();
  // One number fills every component; otherwise the sizes must match.
  auto fit = [&](const TweenValue& given, const char* what, TweenValue& out) {
    if (given.size == accessor_->size || given.size == 1) {
      out = given.size == 1 ? TweenValue(Vec3(given.v.x)) : given;
      out.size = accessor_->size;
      return true;
    }
    log::error("TweenAnimation on '{}': '{}' has {} numbers, '{}' takes {}", object().path(), what,
               given.size, property.name, accessor_->size);
    return false;
  };
  const bool ok = fit(from.size == 0 ? start_value_ : from, "from", from_) && fit(to, "to", to_);
  if (!ok) accessor_ = nullptr;
  return ok;
}

void TweenAnimation::capture_start_value() {
  if (start_value_of_ == property.name) return;
  if (const auto* accessor = TweenProperties::find(property.name)) {
    start_value_ = accessor->get(object());
    start_value_of_ = property.name;
  }
}

void TweenAnimation::awake() {
  capture_start_value();
  // Without `to` it is still being set up from code; playing it checks again.
  if (to.size != 0) prepare();
}

void TweenAnimation::start() {
  if (play_on_start) restart();
}

void TweenAnimation::restart() {
  if (!prepare()) return;
  progress_ = 0;
  direction_ = 1;
  delay_left_ = delay;
  playing_ = true;
  apply();
}

void TweenAnimation::play_forward() { play(1); }
void TweenAnimation::play_backwards() { play(-1); }

void TweenAnimation::play(float direction) {
  if (!prepare()) return;
  direction_ = direction;
  delay_left_ = 0;
  // A loop never rests at an end; a plain animation at the end it heads for has nothing to do.
  const float end = direction > 0 ? 1.0f : 0.0f;
  playing_ = loop != TweenLoop::none || progress_ != end;
}

void TweenAnimation::stop() {
  playing_ = false;
  delay_left_ = 0;
}

void TweenAnimation::update() {
  if (!playing_ || !accessor_) return;
  float dt = time().delta();
  if (delay_left_ > 0) {
    delay_left_ -= dt;
    if (delay_left_ > 0) return;
    dt = -delay_left_; // the rest of this frame already counts
    delay_left_ = 0;
  }
  if (duration <= 0 || loop == TweenLoop::none) {
    progress_ = duration <= 0 ? (direction_ > 0 ? 1.0f : 0.0f)
                              : std::clamp(progress_ + direction_ * dt / duration, 0.0f, 1.0f);
    if (progress_ == (direction_ > 0 ? 1.0f : 0.0f)) playing_ = false;
  } else {
    const float p = progress_ + direction_ * dt / duration;
    const float laps = std::floor(p);
    const float within = p - laps;
    // Ping-pong turns round after an odd number of laps; restart never does.
    if (loop == TweenLoop::ping_pong && std::fmod(laps, 2.0f) != 0) {
      progress_ = 1 - within;
      direction_ = -direction_;
    } else {
      progress_ = within;
    }
  }
  apply();
}

void TweenAnimation::apply() {
  accessor_->set(object(), mix(from_, to_, evaluate_ease(ease, progress_)));
}

void register_tween_components() { register_component<TweenAnimation>("TweenAnimation"); }

} // namespace zc
