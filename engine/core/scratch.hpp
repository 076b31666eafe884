#pragma once
// A value kept on this thread from one use to the next, so that a hot path does not allocate it
// anew each time (its capacity stays). A use that begins while another is under way (a hook that
// starts the same work again) gets a value of its own.
#include <cstddef>
#include <deque>

namespace zc::detail {

template <class T> class Scratch {
public:
  Scratch() : value_(take()) {}
  ~Scratch() { --depth(); }
  Scratch(const Scratch&) = delete;
  Scratch& operator=(const Scratch&) = delete;

  // As the last use on this thread left it.
  T& value() const { return value_; }

private:
  static std::size_t& depth() {
    thread_local std::size_t in_use = 0;
    return in_use;
  }
  static T& take() {
    thread_local std::deque<T> values; // a deque keeps the values in place as it grows
    if (values.size() == depth()) values.emplace_back();
    return values[depth()++];
  }

  T& value_;
};

} // namespace zc::detail
