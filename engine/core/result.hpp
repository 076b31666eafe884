#pragma once
// How the engine's fallible operations report failure (content loading keeps ContentError):
//
//   Result<Mesh> load_mesh(path) { ... return Error{"no such file"}; ... return mesh; }
//   Status save(path)            { ... return Error{"disk full"};   ... return {}; }
//
//   if (auto mesh = load_mesh(p); !mesh) log::error("mesh: {}", mesh.error());
//
// The error text is for the log: it says what went wrong, without the secrets of the call.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace zc {

struct Error {
  std::string text;
};

// A value, or the reason there is none.
template <class T> class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::move(value)) {}     // NOLINT(google-explicit-constructor)
  Result(Error error) : state_(std::move(error)) {} // NOLINT(google-explicit-constructor)

  bool ok() const { return std::holds_alternative<T>(state_); }
  explicit operator bool() const { return ok(); }

  // Only when ok().
  const T& value() const& {
    assert(ok());
    return std::get<T>(state_);
  }
  T& value() & {
    assert(ok());
    return std::get<T>(state_);
  }
  T&& value() && {
    assert(ok());
    return std::get<T>(std::move(state_));
  }
  const T& operator*() const& { return value(); }
  T& operator*() & { return value(); }
  const T* operator->() const { return &value(); }
  T* operator->() { return &value(); }

  // Only when !ok().
  const std::string& error() const {
    assert(!ok());
    return std::get<Error>(state_).text;
  }

private:
  std::variant<T, Error> state_;
};

// Success (default), or the reason for failure.
class [[nodiscard]] Status {
public:
  Status() = default;
  Status(Error error) : error_(std::move(error.text)), failed_(true) {} // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  // Empty when ok().
  const std::string& error() const { return error_; }

private:
  std::string error_;
  bool failed_ = false;
};

} // namespace zc
