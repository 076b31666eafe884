#pragma once
// The standard coroutine support as zc::coro. The web toolchain's libc++ 13 has it only as the
// Coroutines TS (<experimental/coroutine>, std::experimental), which clang 14 takes but calls
// deprecated: at this include, and at every coroutine body, which the web build's flags
// (cmake/Warnings.cmake) silence for that one warning.
#if __has_include(<coroutine>)
#include <coroutine>

namespace zc::coro {
using std::coroutine_handle;
using std::suspend_always;
using std::suspend_never;
} // namespace zc::coro
#else
#pragma clang diagnostic push
#pragma clang diagnostic ignored "-Wdeprecated-experimental-coroutine"
#include <experimental/coroutine>
#pragma clang diagnostic pop

namespace zc::coro {
using std::experimental::coroutine_handle;
using std::experimental::suspend_always;
using std::experimental::suspend_never;
} // namespace zc::coro
#endif
