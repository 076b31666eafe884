#pragma once
// Base of everything that lives on a scene object. The runtime calls the lifecycle hooks:
// awake (once, when the object is first active in the hierarchy), on_enable / on_disable (each time
// it becomes active / inactive), start (once, before the first update), update (every frame while
// active), on_gui (overlay drawing), on_destroy.
#include "engine/core/handle.hpp"
#include "engine/core/routine.hpp"

#include <memory>
#include <vector>

namespace zc {

class SceneObject;
class Transform;
class Runtime;
class Time;
struct ComponentType;

class Component {
public:
  Component() = default;
  virtual ~Component();
  Component(const Component&) = delete;
  Component& operator=(const Component&) = delete;

  SceneObject& object() const { return *object_; }
  Transform& transform() const;
  // The runtime of the object's scene; only for components in a live scene.
  Runtime& runtime() const;
  const Time& time() const;

  template <class T> T* get_component() const;
  // An engine service the app checks for once, when it starts (engine/app/services.hpp), so a
  // component needs no fallback for its absence; a missing one is a bug and aborts. Defined in
  // runtime.hpp.
  template <class T> T& require() const;

  // Runs the routine's first step now. On an inactive object it logs an error and does nothing
  // (returns 0).
  RoutineId start_routine(Routine routine);
  void stop_routine(RoutineId id);
  void stop_all_routines();
  std::size_t routine_count() const { return routines_.size(); }

  bool started() const { return started_; }
  // Enabled: awake and on_enable have run and on_disable has not run since.
  bool enabled() const { return enabled_; }
  bool awoken() const { return awoken_; }

  const std::shared_ptr<detail::Anchor<Component>>& anchor() const { return lifetime_.anchor(); }

  // Set when the component registry made this component, so its type needs no look-up.
  const ComponentType* registered_type() const { return registered_type_; }
  void set_registered_type(const ComponentType* type) { registered_type_ = type; }

protected:
  virtual void awake() {}
  virtual void on_enable() {}
  virtual void start() {}
  // The runtime calls update and on_gui only on components whose type overrides them: these
  // defaults note that they ran, and the component leaves that list. An override does not call
  // them.
  virtual void update() { wants_update_ = false; }
  virtual void on_disable() {}
  virtual void on_destroy() {}
  virtual void on_gui() { wants_gui_ = false; }

private:
  friend class SceneObject;
  friend class Runtime;

  void remove_routine(detail::RoutineSlot& slot);

  SceneObject* object_ = nullptr;
  const ComponentType* registered_type_ = nullptr;
  detail::Lifetime<Component> lifetime_{this};
  std::vector<std::shared_ptr<detail::RoutineSlot>> routines_;
  bool awoken_ = false;
  bool enabled_ = false;
  bool started_ = false;
  bool start_queued_ = false;
  bool wants_update_ = true;
  bool wants_gui_ = true;
  // Its object is marked for destruction; kept here so the frame need not visit the object.
  bool object_dying_ = false;
};

} // namespace zc
