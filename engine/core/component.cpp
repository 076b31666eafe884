#include "engine/core/component.hpp"

#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/core/scene_object.hpp"

#include <algorithm>
#include <cassert>

namespace zc {

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

Runtime& Component::runtime() const {
  Runtime* runtime = object_->runtime();
  assert(runtime && "component is not in a live scene");
  return *runtime;
}

const Time& Component::time() const { return runtime().time(); }

RoutineId Component::start_routine(Routine routine) {
  Runtime* runtime = object_ ? object_->runtime() : nullptr;
  if (!runtime || !object_->active_in_hierarchy()) {
    log::error("Routine couldn't be started because the object '{}' is inactive",
               object_ ? object_->name() : std::string("?"));
    return 0;
  }
  return runtime->start_routine(*this, std::move(routine));
}

void Component::stop_routine(RoutineId id) {
  auto it = std::find_if(routines_.begin(), routines_.end(),
                         [id](const auto& slot) { return slot->id == id; });
  if (it == routines_.end()) return;
  if ((*it)->running) {
    (*it)->stop_requested = true;
  } else {
    routines_.erase(it);
  }
}

void Component::stop_all_routines() {
  // A routine that is running right now (it stopped itself, e.g. by deactivating its own object)
  // cannot be destroyed under its own feet; it ends at its next suspension.
  if (routines_.empty()) return;
  std::vector<std::shared_ptr<detail::RoutineSlot>> keep;
  auto stopping = std::move(routines_);
  routines_.clear();
  for (auto& slot : stopping) {
    if (slot->running) {
      slot->stop_requested = true;
      keep.push_back(std::move(slot));
    }
  }
  stopping.clear();
  for (auto& slot : keep) routines_.push_back(std::move(slot));
}

void Component::remove_routine(detail::RoutineSlot& slot) {
  auto it = std::find_if(routines_.begin(), routines_.end(),
                         [&](const auto& s) { return s.get() == &slot; });
  if (it != routines_.end()) routines_.erase(it);
}

} // namespace zc

namespace zc {

void Routine::promise_type::unhandled_exception() noexcept {
  // Components never throw to their callers; a routine that does just ends.
  try {
    throw;
  } catch (const std::exception& e) {
    log::error("a routine ended with an exception: {}", e.what());
  } catch (...) {
    log::error("a routine ended with an exception");
  }
}

} // namespace zc
