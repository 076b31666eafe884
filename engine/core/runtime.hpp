#pragma once
// The runtime one program run lives in: the live scenes, the frame clock, pending starts, routines,
// deferred destruction and the engine services that hook into the frame.
//
// One frame:
//   1. services' on_frame_begin (input, scene hand-over, audio clock)
//   2. pending starts
//   3. services' on_physics
//   4. update of every active component, in hierarchy order
//   5. routines waiting for the next frame, for time or for a condition; services'
//   on_after_routines
//   6. on_gui of every active component (overlay labels), then services' on_render
//   7. routines waiting for the end of the frame
//   8. destruction of what was marked; services' on_frame_end
#include "engine/core/scene_object.hpp"
#include "engine/core/time.hpp"

#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

namespace zc {

class Runtime;

namespace detail {
std::size_t next_service_slot();
// A small number per service type, so that looking a service up is an index, not a hash.
template <class T> std::size_t service_slot() {
  static const std::size_t kSlot = next_service_slot();
  return kSlot;
}
} // namespace detail

class RuntimeService {
public:
  virtual ~RuntimeService() = default;
  virtual void on_frame_begin(Runtime&) {}
  virtual void on_physics(Runtime&) {}
  virtual void on_after_routines(Runtime&) {}
  virtual void on_render(Runtime&) {}
  virtual void on_frame_end(Runtime&) {}
  // For an end of the run that must not wait (Runtime::tear_down_step): asks the service's
  // threads to finish, and tells whether they have, so that its destructor waits for nothing.
  virtual void stop_threads() {}
  virtual bool threads_stopped() const { return true; }
};

class Runtime {
public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  Time& time() { return time_; }
  const Time& time() const { return time_; }

  // Objects that survive scene changes.
  Scene& persistent_scene() { return *persistent_; }
  // The loaded scene; there is always one (empty at first).
  Scene& active_scene() { return *active_; }
  // Tears the current scene down and makes `scene` the active one; its objects wake up now and
  // start with the pending starts of this frame.
  void replace_active_scene(std::unique_ptr<Scene> scene);
  // Moves the root of `object` into the persistent scene.
  void mark_persistent(SceneObject& object);

  // A new root object in the active scene.
  SceneObject& create_object(std::string name);
  // Copies `original` with all component fields; references inside the copied tree point to the
  // copy. The copy becomes the last child of `parent`, or a root of the active scene.
  SceneObject& instantiate(const SceneObject& original, SceneObject* parent);
  void destroy(SceneObject& object) { object.destroy(); }
  void destroy(Component& component);

  // Active objects only, persistent scene first, each in hierarchy order.
  SceneObject* find(std::string_view name) const;
  SceneObject* find_with_tag(std::string_view tag) const;
  // The same order; with `include_inactive`, hidden objects too.
  std::vector<SceneObject*> find_all_with_tag(std::string_view tag,
                                              bool include_inactive = false) const;
  // "/Root/Child/..." over every live object, active or not.
  SceneObject* find_path(std::string_view path) const;
  template <class T> T* find_component(bool include_inactive = false) const {
    for (const Scene* scene : scenes()) {
      for (const auto& root : scene->roots()) {
        if (auto* t = root->get_component_in_children<T>(include_inactive)) return t;
      }
    }
    return nullptr;
  }
  // Every live root: persistent scene first.
  std::vector<const Scene*> scenes() const { return {persistent_.get(), active_.get()}; }

  template <class T> T& add_service(std::unique_ptr<T> service) {
    T& ref = *service;
    const std::size_t slot = detail::service_slot<T>();
    if (service_slots_.size() <= slot) service_slots_.resize(slot + 1, nullptr);
    service_slots_[slot] = service.get();
    services_.push_back(std::move(service));
    return ref;
  }
  template <class T> T* service() const {
    const std::size_t slot = detail::service_slot<T>();
    return slot < service_slots_.size() ? static_cast<T*>(service_slots_[slot]) : nullptr;
  }

  // Runs one whole frame; `measured_delta` is the wall-clock time since the previous frame.
  void run_frame(double measured_delta);

  // The end of the run in steps, for a caller that must not block (the browser's main thread):
  // the scenes go at the first call, then the services in reverse order, each once its threads
  // have stopped. True once all is gone. The destructor does the same in one go, waiting.
  bool tear_down_step();

  void request_quit(int exit_code = 0);
  bool quit_requested() const { return quit_code_.has_value(); }
  int exit_code() const { return quit_code_.value_or(0); }

  // Internal: called by scene objects and components.
  void on_hierarchy_changed() { update_list_dirty_ = true; }
  void enable_component(Component& component);
  void disable_component(Component& component);
  void queue_destroy(SceneObject& object);
  RoutineId start_routine(Component& owner, Routine routine);

private:
  void run_pending_starts();
  void run_updates();
  void run_on_gui();
  void resume_routines(bool end_of_frame);
  void resume(detail::RoutineSlot& slot);
  void process_destroy_queue();
  void teardown(SceneObject& object);
  void tear_down_scenes();
  void drop_last_service();
  void rebuild_update_list();
  void install(Scene& scene);

  Time time_;
  detail::FramePhase phase_ = detail::FramePhase::outside;
  std::unique_ptr<Scene> pending_scene_;
  std::unique_ptr<Scene> persistent_;
  std::unique_ptr<Scene> active_;
  std::deque<Handle<Component>> pending_starts_;
  std::vector<std::vector<Handle<Component>>*> start_collectors_;
  // Started, enabled components whose type has an update / an on_gui, in hierarchy order.
  std::vector<Component*> update_list_;
  std::vector<Component*> gui_list_;
  bool update_list_dirty_ = true;
  std::vector<std::weak_ptr<detail::RoutineSlot>> routines_;
  std::vector<std::weak_ptr<detail::RoutineSlot>> routine_snapshot_;
  RoutineId next_routine_id_ = 1;
  std::vector<Handle<SceneObject>> destroy_queue_;
  std::vector<Handle<Component>> component_destroy_queue_;
  std::vector<std::unique_ptr<RuntimeService>> services_;
  std::vector<RuntimeService*> service_slots_;
  std::optional<int> quit_code_;
  bool scenes_gone_ = false;
  bool last_told_to_stop_ = false; // tear_down_step() asked the last service's threads to stop
};

namespace detail {
[[noreturn]] void missing_service(const std::type_info& type);
} // namespace detail

template <class T> T& Component::require() const {
  if (T* found = runtime().service<T>()) return *found;
  detail::missing_service(typeid(T));
}

} // namespace zc
