#include "engine/tween/value_tween.hpp"

#include "engine/core/runtime.hpp"

namespace zc {
namespace {

// Parameters by value: the frame outlives the call. The owner outlives its routines.
template <class T>
Routine run(const Component* owner, T from, T to, float duration, std::function<void(T)> setter,
            Ease ease) {
  float elapsed = 0;
  while (elapsed < duration) {
    // a(1 - t) + bt keeps both ends exact.
    const float t = evaluate_ease(ease, elapsed / duration);
    setter(from * (1 - t) + to * t);
    co_await next_frame();
    elapsed += owner->time().delta();
  }
  setter(to);
}

template <class T>
RoutineId start(Component& owner, T from, T to, float duration, std::function<void(T)> setter,
                Ease ease) {
  // On an inactive owner start_routine logs and drops the routine before its first step.
  return owner.start_routine(run(&owner, from, to, duration, std::move(setter), ease));
}

} // namespace

RoutineId tween_value(Component& owner, float from, float to, float duration,
                      std::function<void(float)> setter, Ease ease) {
  return start(owner, from, to, duration, std::move(setter), ease);
}
RoutineId tween_value(Component& owner, Vec2 from, Vec2 to, float duration,
                      std::function<void(Vec2)> setter, Ease ease) {
  return start(owner, from, to, duration, std::move(setter), ease);
}
RoutineId tween_to(Component& owner, const std::function<float()>& getter,
                   std::function<void(float)> setter, float to, float duration, Ease ease) {
  return start(owner, getter(), to, duration, std::move(setter), ease);
}
RoutineId tween_to(Component& owner, const std::function<Vec2()>& getter,
                   std::function<void(Vec2)> setter, Vec2 to, float duration, Ease ease) {
  return start(owner, getter(), to, duration, std::move(setter), ease);
}

} // namespace zc
