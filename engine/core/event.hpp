#pragma once
// An interface event (a button's click): bindings authored in content plus handlers added at run
// time. A binding (engine/core/event_binding.hpp) names a target (an object, or the live instance
// of a manager type), one of its declared operations and literal arguments.
#include <functional>
#include <utility>
#include <vector>

namespace zc {

struct EventBinding;

class Event {
public:
  Event();
  ~Event();
  // Copies carry the authored bindings, not the run-time handlers.
  Event(const Event& other);
  Event& operator=(const Event& other);

  using ListenerId = int;
  ListenerId add_listener(std::function<void()> handler);
  void remove_listener(ListenerId id);

  // Bindings first, in order, then run-time handlers in the order they were added.
  void invoke() const;

  std::vector<EventBinding> bindings;

private:
  std::vector<std::pair<ListenerId, std::function<void()>>> listeners_;
  ListenerId next_id_ = 1;
};

} // namespace zc
