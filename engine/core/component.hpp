#pragma once
// Base of everything that lives on a scene object. The runtime calls the lifecycle hooks:
// awake (once, when the object is first active in the hierarchy), on_enable / on_disable (each time
// it becomes active / inactive), start (once, before the first update), update (every frame while
// active), on_gui (overlay drawing), on_destroy.
#include "engine/core/handle.hpp"
#include "engine/core/json_fwd.hpp"
#include "engine/core/node_memory.hpp"
#include "engine/core/routine.hpp"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <type_traits>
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
  static void* operator new(std::size_t size) { return detail::new_node(size); }
  static void operator delete(void* component) noexcept { detail::delete_node(component); }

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

  // Sections of its own for the scene dump's top level (what a component keeps outside the
  // scene, such as stored records), added under their names; fields are dumped without this.
  virtual void add_dump_sections(Json& /*sections*/) const {}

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

  const std::shared_ptr<detail::Anchor<Component>>& anchor() const {
    return lifetime_.anchor(const_cast<Component*>(this));
  }

  // Set when the component registry made this component, so its type needs no look-up.
  const ComponentType* registered_type() const { return registered_type_; }
  void set_registered_type(const ComponentType* type, std::uint16_t cast_slot) {
    registered_type_ = type;
    cast_slot_ = cast_slot;
  }
  // The registered type's slot in the answer tables of component_cast; kNoCastSlot when the
  // registry did not make this component.
  static constexpr std::uint16_t kNoCastSlot = 0xFFFF;
  std::uint16_t cast_slot() const { return cast_slot_; }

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
  detail::Lifetime<Component> lifetime_;
  std::vector<std::shared_ptr<detail::RoutineSlot>> routines_;
  bool awoken_ = false;
  bool enabled_ = false;
  bool started_ = false;
  bool start_queued_ = false;
  bool wants_update_ = true;
  bool wants_gui_ = true;
  // Its object is marked for destruction; kept here so the frame need not visit the object.
  bool object_dying_ = false;
  std::uint16_t cast_slot_ = kNoCastSlot;
};

namespace detail {
inline constexpr std::size_t kCastSlots = 512;
// For each T that components are asked to be, the answer of dynamic_cast<T*> per registered
// component type: 0 not asked yet, 1 is a T, 2 is not. Whichever thread asks first writes it;
// every thread would compute the same answer.
template <class T> inline std::array<std::atomic<std::uint8_t>, kCastSlots> cast_answers{};
} // namespace detail

// dynamic_cast<T*>(c), answered once per registered component type: finding components by type
// is most of what building many objects from templates does, and a dynamic_cast walks the type
// tree and compares type names every time.
template <class T> T* component_cast(Component* c) {
  if constexpr (std::is_base_of_v<Component, T> &&
                !std::is_same_v<std::remove_cv_t<T>, Component>) {
    if (const std::uint16_t slot = c->cast_slot(); slot < detail::kCastSlots) {
      auto& answer = detail::cast_answers<std::remove_cv_t<T>>[slot];
      switch (answer.load(std::memory_order_relaxed)) {
      case 1:
        return static_cast<T*>(c);
      case 2:
        return nullptr;
      default:
        break;
      }
      T* t = dynamic_cast<T*>(c);
      answer.store(t ? 1 : 2, std::memory_order_relaxed);
      return t;
    }
  }
  return dynamic_cast<T*>(c);
}

} // namespace zc
