#include "engine/core/runtime.hpp"

#include "engine/core/copy_plan.hpp"
#include "engine/core/log.hpp"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

namespace zc {

using detail::FramePhase;

namespace {

constexpr double kTimeEpsilon = 1e-6;

template <class Visit> void visit_active(const SceneObject& object, Visit& visit) {
  if (!object.active_in_hierarchy()) return;
  visit(object);
  for (const auto& child : object.children()) visit_active(*child, visit);
}

template <class Visit> void visit_all(const SceneObject& object, Visit& visit) {
  visit(object);
  for (const auto& child : object.children()) visit_all(*child, visit);
}

} // namespace

void detail::missing_service(const std::type_info& type) {
  int status = 0;
  char* name = abi::__cxa_demangle(type.name(), nullptr, nullptr, &status);
  log::error("the service {} is required but was never added", status == 0 ? name : type.name());
  std::free(name);
  std::abort();
}

std::size_t detail::next_service_slot() {
  static std::atomic<std::size_t> next{0};
  return next++;
}

Runtime::Runtime()
    : persistent_(std::make_unique<Scene>("DontDestroyOnLoad")),
      active_(std::make_unique<Scene>("Empty")) {
  install(*persistent_);
  install(*active_);
}

Runtime::~Runtime() {
  tear_down_scenes();
  // Services go last and in reverse order: components may use them up to their on_destroy.
  while (!services_.empty()) drop_last_service();
}

void Runtime::tear_down_scenes() {
  if (scenes_gone_) return;
  scenes_gone_ = true;
  phase_ = FramePhase::destroy;
  for (Scene* scene : {active_.get(), persistent_.get()}) {
    while (!scene->roots().empty()) teardown(*scene->roots().back());
  }
  process_destroy_queue();
}

void Runtime::drop_last_service() {
  RuntimeService* last = services_.back().get();
  std::replace(service_slots_.begin(), service_slots_.end(), last,
               static_cast<RuntimeService*>(nullptr));
  services_.pop_back();
  last_told_to_stop_ = false;
}

bool Runtime::tear_down_step() {
  tear_down_scenes();
  while (!services_.empty()) {
    RuntimeService& last = *services_.back();
    if (!last_told_to_stop_) {
      last.stop_threads();
      last_told_to_stop_ = true;
    }
    if (!last.threads_stopped()) return false;
    drop_last_service();
  }
  return true;
}

void Runtime::install(Scene& scene) {
  scene.runtime_ = this;
  for (auto& root : scene.roots_) root->set_scene_recursive(&scene);
  // Every object of the scene is active before the first one wakes, as within one subtree.
  std::vector<SceneObject*> changed;
  for (auto& root : scene.roots_) root->collect_activity_changes(changed);
  for (SceneObject* o : changed) {
    auto& components = o->components_;
    for (std::size_t i = 0; i < components.size() && o->active_in_hierarchy_; ++i) {
      enable_component(*components[i]);
    }
  }
  on_hierarchy_changed();
}

void Runtime::replace_active_scene(std::unique_ptr<Scene> scene) {
  if (phase_ != FramePhase::outside && phase_ != FramePhase::begin) {
    // Never free objects while the frame may hold pointers to them: take over next frame.
    pending_scene_ = std::move(scene);
    return;
  }
  Scene& old = *active_;
  while (!old.roots().empty()) teardown(*old.roots().back());
  active_ = std::move(scene);
  install(*active_);
}

void Runtime::mark_persistent(SceneObject& object) {
  SceneObject* root = &object;
  while (root->parent()) root = root->parent();
  if (root->scene() == persistent_.get()) return;
  if (root != &object) {
    log::warning("'{}' is not a root object; its root '{}' survives scene changes instead",
                 object.name(), root->name());
  }
  auto owned = root->detach();
  root->place_under(std::move(owned), nullptr, persistent_.get());
}

SceneObject& Runtime::create_object(std::string name) {
  return active_->create_root(std::move(name));
}

SceneObject& Runtime::instantiate(const SceneObject& original, SceneObject* parent) {
  const SceneObject* originals[] = {&original};
  auto copy = CopyPlan(originals).copy_one();
  if (parent) return SceneObject::attach(std::move(copy), *parent);
  return active_->add_root(std::move(copy));
}

void Runtime::destroy(Component& component) { component_destroy_queue_.emplace_back(&component); }

SceneObject* Runtime::find(std::string_view name) const {
  SceneObject* found = nullptr;
  auto visit = [&](const SceneObject& o) {
    if (!found && o.name() == name) found = const_cast<SceneObject*>(&o);
  };
  for (const Scene* scene : scenes()) {
    for (const auto& root : scene->roots()) visit_active(*root, visit);
  }
  return found;
}

SceneObject* Runtime::find_with_tag(std::string_view tag) const {
  auto all = find_all_with_tag(tag);
  return all.empty() ? nullptr : all.front();
}

std::vector<SceneObject*> Runtime::find_all_with_tag(std::string_view tag,
                                                     bool include_inactive) const {
  std::vector<SceneObject*> found;
  auto visit = [&](const SceneObject& o) {
    if (o.tag() == tag) found.push_back(const_cast<SceneObject*>(&o));
  };
  for (const Scene* scene : scenes()) {
    for (const auto& root : scene->roots()) {
      if (include_inactive) {
        visit_all(*root, visit);
      } else {
        visit_active(*root, visit);
      }
    }
  }
  return found;
}

SceneObject* Runtime::find_path(std::string_view path) const {
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const auto slash = path.find('/');
  const std::string_view root_name = path.substr(0, slash);
  const std::string_view rest =
      slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
  for (const Scene* scene : scenes()) {
    for (const auto& root : scene->roots()) {
      if (root->name() != root_name) continue;
      if (SceneObject* found = root->find_child(rest)) return found;
    }
  }
  return nullptr;
}

void Runtime::request_quit(int exit_code) {
  if (!quit_code_) quit_code_ = exit_code;
}

void Runtime::enable_component(Component& c) {
  if (!c.awoken_) {
    c.awoken_ = true;
    c.awake();
  }
  SceneObject& object = *c.object_;
  if (c.enabled_ || !object.active_in_hierarchy() || object.destroy_pending()) return;
  c.enabled_ = true;
  on_hierarchy_changed();
  c.on_enable();
  if (!c.started_ && !c.start_queued_ && c.enabled_) {
    c.start_queued_ = true;
    if (!start_collectors_.empty()) {
      start_collectors_.back()->emplace_back(&c);
    } else {
      pending_starts_.emplace_back(&c);
    }
  }
}

void Runtime::disable_component(Component& c) {
  if (!c.enabled_) return;
  c.enabled_ = false;
  on_hierarchy_changed();
  c.on_disable();
}

void Runtime::queue_destroy(SceneObject& object) { destroy_queue_.emplace_back(&object); }

RoutineId Runtime::start_routine(Component& owner, Routine routine) {
  auto slot = std::make_shared<detail::RoutineSlot>();
  slot->handle = routine.release();
  slot->owner = &owner;
  slot->id = next_routine_id_++;
  owner.routines_.push_back(slot);
  routines_.push_back(slot);
  resume(*slot);
  return slot->id;
}

void Runtime::resume(detail::RoutineSlot& slot) {
  slot.running = true;
  slot.handle.resume();
  slot.running = false;
  if (slot.handle.done() || slot.stop_requested) {
    slot.owner->remove_routine(slot);
    return;
  }
  auto& promise = slot.handle.promise();
  slot.suspended_frame = time_.frame_count();
  slot.suspended_phase = phase_;
  if (promise.wait == RoutineWait::seconds) slot.wake_time = time_.time() + promise.seconds;
}

void Runtime::resume_routines(bool at_end_of_frame) {
  std::erase_if(routines_, [](const auto& w) { return w.expired(); });
  routine_snapshot_ = routines_;
  const std::uint64_t frame = time_.frame_count();
  for (const auto& weak : routine_snapshot_) {
    auto slot = weak.lock();
    if (!slot || slot->running || !slot->handle || slot->handle.done()) continue;
    const auto& promise = slot->handle.promise();
    const bool earlier_frame = slot->suspended_frame < frame;
    bool ready = false;
    switch (promise.wait) {
    case RoutineWait::end_of_frame:
      ready =
          at_end_of_frame && (earlier_frame || slot->suspended_phase < FramePhase::end_of_frame);
      break;
    case RoutineWait::next_frame:
      ready = !at_end_of_frame && earlier_frame;
      break;
    case RoutineWait::seconds:
      ready = !at_end_of_frame && earlier_frame && time_.time() + kTimeEpsilon >= slot->wake_time;
      break;
    case RoutineWait::until:
      ready = !at_end_of_frame && earlier_frame && promise.until();
      break;
    case RoutineWait::none:
      ready = !at_end_of_frame && earlier_frame;
      break;
    }
    if (ready) resume(*slot);
  }
  routine_snapshot_.clear();
}

void Runtime::run_pending_starts() {
  while (!pending_starts_.empty()) {
    Component* c = pending_starts_.front().get();
    pending_starts_.pop_front();
    if (!c) continue;
    c->start_queued_ = false;
    if (c->started_ || !c->enabled_ || c->object_->destroy_pending()) continue;
    c->started_ = true;
    on_hierarchy_changed();
    // Whatever this start creates starts right after it, before the next pending one.
    std::vector<Handle<Component>> created;
    start_collectors_.push_back(&created);
    c->start();
    start_collectors_.pop_back();
    for (auto it = created.rbegin(); it != created.rend(); ++it) {
      pending_starts_.push_front(std::move(*it));
    }
  }
}

namespace {
constexpr std::size_t kPrefetchAhead = 8;
// Two lines: a component's own fields start after the base's.
inline void prefetch(const void* address) {
  __builtin_prefetch(address);
  __builtin_prefetch(static_cast<const char*>(address) + 64);
}
} // namespace

void Runtime::rebuild_update_list() {
  update_list_.clear();
  gui_list_.clear();
  auto visit = [&](const SceneObject& o) {
    for (const auto& c : o.components()) {
      if (!c->started_ || !c->enabled_ || c->object_dying_) continue;
      if (c->wants_update_) update_list_.push_back(c.get());
      if (c->wants_gui_) gui_list_.push_back(c.get());
    }
  };
  for (const Scene* scene : scenes()) {
    for (const auto& root : scene->roots()) visit_active(*root, visit);
  }
  update_list_dirty_ = false;
}

void Runtime::run_updates() {
  if (update_list_dirty_) rebuild_update_list();
  // Nothing is freed or rebuilt during the frame, so the pointers stay valid. The list is exact
  // until something is enabled, disabled or destroyed during this loop (which marks it dirty):
  // only from then on are entries checked.
  Component* const* list = update_list_.data();
  const std::size_t count = update_list_.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Components live wherever they were allocated: ask for one a few steps ahead while this one
    // runs, so the walk does not wait for memory at every step.
    if (i + kPrefetchAhead < count) prefetch(list[i + kPrefetchAhead]);
    Component* c = list[i];
    if (update_list_dirty_ && (!c->enabled_ || c->object_dying_)) continue;
    c->update();
    // The type had no update of its own: leave the list at the next rebuild.
    if (!c->wants_update_) update_list_dirty_ = true;
  }
}

void Runtime::run_on_gui() {
  if (update_list_dirty_) rebuild_update_list();
  Component* const* list = gui_list_.data();
  const std::size_t count = gui_list_.size();
  for (std::size_t i = 0; i < count; ++i) {
    Component* c = list[i];
    if (update_list_dirty_ && (!c->enabled_ || c->object_dying_)) continue;
    c->on_gui();
    if (!c->wants_gui_) update_list_dirty_ = true;
  }
}

void Runtime::teardown(SceneObject& object) {
  struct Walk {
    static void stop(SceneObject& o, Runtime& rt) {
      for (auto& c : o.components_) {
        c->stop_all_routines();
        rt.disable_component(*c);
      }
      o.active_in_hierarchy_ = false;
      for (auto& child : o.children_) stop(*child, rt);
    }
    static void destroyed(SceneObject& o) {
      for (auto& c : o.components_) {
        if (c->awoken_) c->on_destroy();
      }
      for (auto& child : o.children_) destroyed(*child);
    }
  };
  object.destroy_pending_ = true;
  for (auto& c : object.components_) c->object_dying_ = true;
  Walk::stop(object, *this);
  Walk::destroyed(object);
  on_hierarchy_changed();
  auto owned = object.detach();
}

void Runtime::process_destroy_queue() {
  while (!destroy_queue_.empty() || !component_destroy_queue_.empty()) {
    auto components = std::move(component_destroy_queue_);
    component_destroy_queue_.clear();
    for (auto& handle : components) {
      Component* c = handle.get();
      if (!c) continue;
      c->stop_all_routines();
      disable_component(*c);
      if (c->awoken_) c->on_destroy();
      auto& owned = c->object_->components_;
      std::erase_if(owned, [c](const auto& p) { return p.get() == c; });
      on_hierarchy_changed();
    }
    auto objects = std::move(destroy_queue_);
    destroy_queue_.clear();
    for (auto& handle : objects) {
      if (SceneObject* o = handle.get()) teardown(*o);
    }
  }
}

void Runtime::run_frame(double measured_delta) {
  time_.begin_frame(measured_delta);
  phase_ = FramePhase::begin;
  for (auto& s : services_) s->on_frame_begin(*this);
  if (pending_scene_) replace_active_scene(std::move(pending_scene_));
  phase_ = FramePhase::starts;
  run_pending_starts();
  phase_ = FramePhase::physics;
  for (auto& s : services_) s->on_physics(*this);
  phase_ = FramePhase::updates;
  run_updates();
  phase_ = FramePhase::routines;
  resume_routines(false);
  for (auto& s : services_) s->on_after_routines(*this);
  phase_ = FramePhase::render;
  // Overlay labels are gathered by on_gui and drawn by the renderer's last pass.
  run_on_gui();
  for (auto& s : services_) s->on_render(*this);
  phase_ = FramePhase::end_of_frame;
  resume_routines(true);
  phase_ = FramePhase::destroy;
  process_destroy_queue();
  for (auto& s : services_) s->on_frame_end(*this);
  phase_ = FramePhase::outside;
}

} // namespace zc
