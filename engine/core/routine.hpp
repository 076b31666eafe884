#pragma once
// Timed routines: C++20 coroutines owned by a component.
//
//   Routine Toast::show() { co_await wait_seconds(2); object().destroy(); }
//   start_routine(show());
//
// The first step runs inside start_routine. Stopping a routine (or deactivating/destroying its
// owner's object) destroys the coroutine frame, so its locals clean up by RAII. Write routines as
// member functions or free functions taking parameters by value: a coroutine lambda's captures
// die with the lambda object.
#include "engine/core/coroutine.hpp"

#include <cstdint>
#include <functional>
#include <utility>

namespace zc {

class Component;

using RoutineId = std::uint64_t;

enum class RoutineWait { none, next_frame, seconds, end_of_frame, until };

class Routine {
public:
  struct promise_type {
    RoutineWait wait = RoutineWait::none;
    double seconds = 0;
    std::function<bool()> until;

    Routine get_return_object() {
      return Routine(coro::coroutine_handle<promise_type>::from_promise(*this));
    }
    coro::suspend_always initial_suspend() noexcept { return {}; }
    coro::suspend_always final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept;
  };
  using Handle = coro::coroutine_handle<promise_type>;

  Routine(Routine&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Routine& operator=(Routine&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Routine(const Routine&) = delete;
  Routine& operator=(const Routine&) = delete;
  ~Routine() {
    if (handle_) handle_.destroy();
  }

  Handle release() { return std::exchange(handle_, {}); }

private:
  explicit Routine(Handle handle) : handle_(handle) {}
  Handle handle_;
};

namespace detail {
struct RoutineAwait {
  RoutineWait kind;
  double seconds = 0;
  std::function<bool()> until;

  bool await_ready() const { return kind == RoutineWait::until && until(); }
  void await_suspend(Routine::Handle h) {
    auto& p = h.promise();
    p.wait = kind;
    p.seconds = seconds;
    p.until = std::move(until);
  }
  void await_resume() const noexcept {}
};
} // namespace detail

// Resumes in the next frame.
inline detail::RoutineAwait next_frame() { return {RoutineWait::next_frame, 0, {}}; }
// Resumes in the first frame at least `seconds` of scaled game time later (never the same frame).
inline detail::RoutineAwait wait_seconds(double seconds) {
  return {RoutineWait::seconds, seconds, {}};
}
// Resumes after this frame has been rendered.
inline detail::RoutineAwait end_of_frame() { return {RoutineWait::end_of_frame, 0, {}}; }
// Goes on at once when `done` already holds, else resumes in the first later frame where it does.
inline detail::RoutineAwait wait_until(std::function<bool()> done) {
  return {RoutineWait::until, 0, std::move(done)};
}

namespace detail {
// Where in the frame the runtime is; routines resume only in a later phase than they suspended in.
enum class FramePhase {
  outside,
  begin,
  starts,
  physics,
  updates,
  routines,
  render,
  end_of_frame,
  destroy
};

// One running routine, owned by its component; the runtime's scheduler sees it weakly.
struct RoutineSlot {
  Routine::Handle handle;
  Component* owner = nullptr;
  RoutineId id = 0;
  std::uint64_t suspended_frame = 0;
  FramePhase suspended_phase = FramePhase::outside;
  double wake_time = 0;
  bool running = false;
  bool stop_requested = false;

  RoutineSlot() = default;
  RoutineSlot(const RoutineSlot&) = delete;
  RoutineSlot& operator=(const RoutineSlot&) = delete;
  ~RoutineSlot() {
    if (handle) handle.destroy();
  }
};
} // namespace detail

} // namespace zc
