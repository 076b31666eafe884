#pragma once
// Enumerations in content files go by name. An enumeration lists its names with an ADL-visible
// function beside it:
//   constexpr auto enum_names(ButtonStates) { return std::array{std::pair{"Free", ...}, ...}; }
#include <optional>
#include <string_view>
#include <type_traits>

namespace zc {

template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  enum_names(e);
};

// The value that `name` names, or nothing.
template <NamedEnum E> std::optional<E> enum_value(std::string_view name) {
  for (const auto& [known, value] : enum_names(E{})) {
    if (name == known) return value;
  }
  return std::nullopt;
}

// The first name of `value`, or null when it has none.
template <NamedEnum E> const char* enum_name(E value) {
  for (const auto& [name, known] : enum_names(E{})) {
    if (known == value) return name;
  }
  return nullptr;
}

} // namespace zc
