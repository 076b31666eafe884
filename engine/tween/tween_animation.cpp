#include "engine/tween/tween_animation.hpp"

#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"

#include <algorithm>
#include <cmath>

namespace zc {

TweenValue mix(const TweenValue& a, const TweenValue& b, float t) {
  // a(1 - t) + bt rather than a + (b - a)t: the ends come out exact.
  TweenValue out = b;
  out.v = a.v * (1 - t) + b.v * t;
  return out;
}

// ---- property targets ----

std::optional<TweenTarget> TweenTarget::find(std::string_view property) {
  TweenTarget target;
  if (property == "position") {
    target.placement_ = Placement::position;
  } else if (property == "rotation") {
    target.placement_ = Placement::rotation;
  } else if (property == "scale") {
    target.placement_ = Placement::scale;
  } else {
    for (const ComponentType* type : ComponentRegistry::global().types()) {
      const FieldDesc* field = type->field(property);
      if (field && field->animated) {
        target.type_ = type;
        target.field_ = field;
        return target;
      }
    }
    return std::nullopt;
  }
  return target;
}

std::vector<std::string> TweenTarget::names() {
  std::vector<std::string> out = {"position", "rotation", "scale"};
  for (const ComponentType* type : ComponentRegistry::global().types()) {
    for (const FieldDesc& field : type->fields) {
      if (field.animated) out.push_back(field.name);
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

int TweenTarget::size() const { return placement_ == Placement::none ? field_->animated->size : 3; }

TweenValue TweenTarget::get(SceneObject& object) const {
  switch (placement_) {
  case Placement::position:
    return object.transform().local_position();
  case Placement::rotation:
    return object.transform().local_euler_angles();
  case Placement::scale:
    return object.transform().local_scale();
  case Placement::none:
    break;
  }
  const FieldDesc::Animated& field = *field_->animated;
  Component* component = type_->find_on(object);
  const Vec3 v = component ? field.get(type_->self(component)) : field.initial;
  if (field.size == 1) return v.x;
  if (field.size == 2) return Vec2(v);
  return v;
}

void TweenTarget::set(SceneObject& object, const TweenValue& value) const {
  switch (placement_) {
  case Placement::position:
    object.transform().set_local_position(value.as_vec3());
    return;
  case Placement::rotation:
    object.transform().set_local_euler_angles(value.as_vec3());
    return;
  case Placement::scale:
    object.transform().set_local_scale(value.as_vec3());
    return;
  case Placement::none:
    break;
  }
  if (Component* component = type_->find_on(object)) {
    field_->animated->set(type_->self(component), value.as_vec3());
  }
}

namespace {

std::string joined_names() {
  std::string out;
  for (const auto& name : TweenTarget::names()) out += (out.empty() ? "" : ", ") + name;
  return out;
}

} // namespace

// ---- content ----

// Only TweenAnimation's description loads and dumps these.
template <> struct Codec<TweenValue> : PlainCodec<TweenValue> {
  static void load(TweenValue& v, const Json& j, LoadContext& ctx);
  static Json dump(const TweenValue& v);
};
template <> struct Codec<TweenProperty> : PlainCodec<TweenProperty> {
  static void load(TweenProperty& v, const Json& j, LoadContext& ctx);
  static Json dump(const TweenProperty& v) { return v.name; }
};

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
  if (!TweenTarget::find(v.name)) {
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
  target_ = TweenTarget::find(property.name);
  if (!target_) {
    log::error("TweenAnimation on '{}': unknown tween property '{}'", object().path(),
               property.name);
    return false;
  }
  capture_start_value();
  // One number fills every component; otherwise the sizes must match.
  auto fit = [&](const TweenValue& given, const char* what, TweenValue& out) {
    if (given.size == target_->size() || given.size == 1) {
      out = given.size == 1 ? TweenValue(Vec3(given.v.x)) : given;
      out.size = target_->size();
      return true;
    }
    log::error("TweenAnimation on '{}': '{}' has {} numbers, '{}' takes {}", object().path(), what,
               given.size, property.name, target_->size());
    return false;
  };
  const bool ok = fit(from.size == 0 ? start_value_ : from, "from", from_) && fit(to, "to", to_);
  if (!ok) target_.reset();
  return ok;
}

void TweenAnimation::capture_start_value() {
  if (start_value_of_ == property.name) return;
  if (const auto target = TweenTarget::find(property.name)) {
    start_value_ = target->get(object());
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
  if (!playing_ || !target_) return;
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
  target_->set(object(), mix(from_, to_, evaluate_ease(ease, progress_)));
}

void register_tween_components() { register_component<TweenAnimation>("TweenAnimation"); }

} // namespace zc
