#pragma once
// An interface event (a button's click): bindings authored in content plus handlers added at run
// time. A binding names a target (an object, or the live instance of a manager type), one of its
// declared operations and literal arguments.
#include "engine/core/handle.hpp"

#include <nlohmann/json.hpp>

#include <functional>
#include <string>
#include <vector>

namespace zc {

struct ComponentType;
struct OperationDesc;

struct EventBinding {
  // Exactly one of these: an object target, or a type whose live instance is the target.
  Handle<SceneObject> object;
  const ComponentType* instance_type = nullptr;
  // Null with object-level operations ("SetActive").
  const ComponentType* component_type = nullptr;
  const OperationDesc* operation = nullptr;
  std::string operation_name;
  nlohmann::json args = nlohmann::json::array();
};

class Event {
public:
  Event() = default;
  // Copies carry the authored bindings, not the run-time handlers.
  Event(const Event& other) : bindings(other.bindings) {}
  Event& operator=(const Event& other) {
    bindings = other.bindings;
    return *this;
  }

  using ListenerId = int;
  ListenerId add_listener(std::function<void()> handler);
  void remove_listener(ListenerId id);
  void remove_all_listeners() { listeners_.clear(); }
  std::size_t listener_count() const { return listeners_.size(); }

  // Bindings first, in order, then run-time handlers in the order they were added.
  void invoke() const;

  std::vector<EventBinding> bindings;

private:
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
  ListenerId next_id_ = 1;
};

} // namespace zc
