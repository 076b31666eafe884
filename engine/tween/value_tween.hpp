#pragma once
// Fire-and-forget tweens of a plain value, run as routines of `owner`:
//
//   tween_value(*this, 0, 1, 0.3f, [this](float a) { group->alpha = a; });
//   tween_to(*this, [this] { return scroll.offset(); }, [this](Vec2 p) { scroll.set_offset(p); },
//            Vec2(0, 400), 0.5f);
//
// The setter gets `from` at once, then one eased value each frame, the last being exactly `to`;
// after that the routine is gone. Like any routine it stops when the owner's object is
// deactivated or destroyed (the value stays where it was), and stop_routine(id) stops it early.
// On an inactive owner start_routine logs an error, the setter is never called and the id is 0.
#include "engine/core/component.hpp"
#include "engine/core/math.hpp"
#include "engine/tween/ease.hpp"

#include <functional>

namespace zc {

RoutineId tween_value(Component& owner, float from, float to, float duration,
                      std::function<void(float)> setter, Ease ease = Ease::out_quad);
RoutineId tween_value(Component& owner, Vec2 from, Vec2 to, float duration,
                      std::function<void(Vec2)> setter, Ease ease = Ease::out_quad);

// From the value `getter` reads now.
RoutineId tween_to(Component& owner, const std::function<float()>& getter,
                   std::function<void(float)> setter, float to, float duration,
                   Ease ease = Ease::out_quad);
RoutineId tween_to(Component& owner, const std::function<Vec2()>& getter,
                   std::function<void(Vec2)> setter, Vec2 to, float duration,
                   Ease ease = Ease::out_quad);

} // namespace zc
