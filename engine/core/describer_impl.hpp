/*
 * Turns typed member and method pointers into closures over void* that the rest of the engine can
 * call without knowing T. add_field builds the load, dump and copy of a field, and the other field
 * methods build on it, some by changing the entry it has just pushed. Plain members also become
 * byte ranges for bulk copying, while the rest are listed for copying one by one. An operation
 * gets a check of its JSON arguments and a call that converts them, and the call relies on the
 * check having passed.
 */
#pragma once
// The Describer's work: each described field bound to the codec of its type, each operation to a
// check and a call of its arguments. Included where describe bodies are defined.
#include "engine/core/field_codec.hpp"

#include <concepts>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace zc::detail {

template <class T> struct DescriberImpl {
  using D = Describer<T>;

  template <class F>
  static void add_field(D& d, const std::string& name, F T::*member, FieldRole role,
                        std::optional<NumberRange> range = std::nullopt) {
    FieldDesc desc;
    desc.name = name;
    desc.role = role;
    desc.load = [member, name, role, range](void* self, const Json& j, LoadContext& ctx) {
      try {
        // Refused before the member is touched; the handler below still adds the field's name to
        // the error.
        if (role == FieldRole::state) {
          content_fail("is run-time state: content files cannot set it");
        }
        F& value = static_cast<T*>(self)->*member;
        load_value(value, j, ctx);
        // The value is already stored when its range is checked, so a load that fails here leaves
        // the new value in the member.
        if constexpr (RangeChecked<F>) {
          if (range) check_range(value, *range);
        } else {
          static_cast<void>(range); // only numbers have ranges (add_ranged)
        }
      } catch (ContentError& e) {
        // Paths grow from the inside out: a failure at "[2]" inside the field "items" leaves here
        // as "items[2]".
        e.prepend_field(name);
        throw;
      }
    };
    desc.dump = [member](const void* self) {
      return dump_value(static_cast<const T*>(self)->*member);
    };
    // After the assignment the copy still refers to the originals' objects; remap_value then turns
    // those references to the copies.
    desc.copy = [member](void* dst, const void* src, const RemapTable& remap) {
      auto& to = static_cast<T*>(dst)->*member;
      to = static_cast<const T*>(src)->*member;
      remap_value(to, remap);
    };
    // Trivially copyable is not enough: a type whose codec does not derive from PlainCodec goes
    // through its copy closure, because a raw byte copy would skip the remapping.
    if constexpr (std::is_trivially_copyable_v<F> && std::is_base_of_v<PlainCodec<F>, Codec<F>>) {
      add_plain_range(d, byte_offset(d, member), sizeof(F));
    } else {
      // Taken before the push below, so the size is the index this field is about to get.
      d.record_.copied_fields.push_back(d.record_.fields.size());
    }
    d.record_.fields.push_back(std::move(desc));
  }

  template <class F>
  static void add_ranged(D& d, const std::string& name, F T::*member, NumberRange range) {
    static_assert(RangeChecked<F>, "a range is for a number or a float vector");
    add_field(d, name, member, FieldRole::setting, range);
  }

  // Checks in two stages. A type that converts to bool must first be true, so an int of 0 counts
  // as missing; then `problem`, which may be null, can object. A std::string does not convert to
  // bool, so only `problem` can reject an empty one.
  template <class F>
  static void add_required(D& d, const std::string& name, F T::*member,
                           std::string (*problem)(const F&)) {
    add_field(d, name, member, FieldRole::setting);
    d.record_.fields.back().check = [member, problem](const void* self) -> std::string {
      const F& value = static_cast<const T*>(self)->*member;
      if constexpr (std::is_constructible_v<bool, const F&>) {
        if (!static_cast<bool>(value)) return "is required";
      }
      return problem ? problem(value) : std::string();
    };
  }

  // Only the dump is replaced: loading and copying keep the real text, and the dump shows whether
  // it is empty.
  static void add_secret(D& d, const std::string& name, std::string T::*member) {
    add_field(d, name, member, FieldRole::setting);
    d.record_.fields.back().dump = [member](const void* self) {
      return Json((static_cast<const T*>(self)->*member).empty() ? "" : "***");
    };
  }

  template <class F>
  static void add_animated(D& d, const std::string& name, F T::*member, void (T::*set)(F)) {
    add_field(d, name, member, FieldRole::setting);
    FieldDesc::Animated animated;
    if constexpr (std::same_as<F, float>) {
      animated.size = 1;
    } else {
      animated.size = F::length();
    }
    // The initial value is the one a default-constructed T holds, not that of a loaded component.
    animated.initial = numbers(probe(d).*member);
    animated.get = [member](const void* self) {
      return numbers(static_cast<const T*>(self)->*member);
    };
    animated.set = [member, set](void* self, Vec3 value) {
      T& record = *static_cast<T*>(self);
      // With a setter the member is left to it, so whatever else the setter does happens on each
      // animated change; without one the member is written directly.
      if (set) {
        (record.*set)(from_numbers<F>(value));
      } else {
        record.*member = from_numbers<F>(value);
      }
    };
    d.record_.fields.back().animated = std::move(animated);
  }

  template <class... Args>
  static void add_operation(D& d, std::string name, void (T::*fn)(Args...)) {
    OperationDesc op;
    op.name = std::move(name);
    // Decayed so that a `const std::string&` parameter is checked and converted as a std::string.
    op.check = [](const Json& args) { return check_args<std::decay_t<Args>...>(args); };
    op.invoke = [fn](void* self, const Json& args) {
      invoke_with<std::decay_t<Args>...>(static_cast<T*>(self), fn, args,
                                         std::index_sequence_for<Args...>{});
    };
    d.component_->operations.push_back(std::move(op));
  }

  // Keeps the address of the handle and reads it at each call, so a later change of instance is
  // seen. The handle must outlive the description.
  static void set_instance(D& d, Handle<T>* live) {
    d.component_->live_instance = [live]() -> Component* { return live->get(); };
  }

private:
  // One T per Describer, made when first needed and shared by offsets and initial values; T must
  // be default-constructible.
  static T& probe(D& d) {
    if (!d.probe_) d.probe_ = std::make_unique<T>();
    return *d.probe_;
  }
  // Where `member` lies in a T, measured on a real one.
  template <class F> static std::size_t byte_offset(D& d, F T::*member) {
    const T& t = probe(d);
    return static_cast<std::size_t>(reinterpret_cast<const unsigned char*>(&(t.*member)) -
                                    reinterpret_cast<const unsigned char*>(&t));
  }
  // Joins a range that starts where the last one ended: offset 8 size 4, then offset 12 size 4,
  // become offset 8 size 8. Only the last range is compared, so padding or a field described out
  // of layout order starts a new one.
  static void add_plain_range(D& d, std::size_t offset, std::size_t size) {
    auto& ranges = d.record_.plain_ranges;
    if (!ranges.empty() && ranges.back().offset + ranges.back().size == offset) {
      ranges.back().size += size;
    } else {
      ranges.push_back({offset, size});
    }
  }

  // An animated value as numbers, the unused ones 0.
  static Vec3 numbers(float v) { return {v, 0, 0}; }
  static Vec3 numbers(Vec2 v) { return {v, 0}; }
  static Vec3 numbers(Vec3 v) { return v; }
  template <class F> static F from_numbers(Vec3 v) {
    if constexpr (std::same_as<F, float>) {
      return v.x;
    } else {
      return F(v);
    }
  }

  // Empty when `j` fits an argument of type A, else what is wrong.
  template <class A> static std::string arg_problem(const Json& j) {
    // A number for an enumeration is tested against the underlying type, not against the listed
    // names; a string must be one of the names.
    if constexpr (NamedEnum<A>) {
      if (j.is_number()) return integer_problem<std::underlying_type_t<A>>(j);
      if (!j.is_string()) return "expected a name or a number, got " + json_kind(j);
      if (enum_value<A>(j.get<std::string>())) return {};
      return "unknown value '" + j.get<std::string>() + "'";
    } else {
      bool fits = false;
      if constexpr (std::is_same_v<A, bool>) {
        fits = j.is_boolean();
      } else if constexpr (std::is_integral_v<A>) {
        // 2.5 for an int does not return here, leaves `fits` false and is reported as "of the
        // wrong type: a number".
        if (j.is_number_integer()) return integer_problem<A>(j);
      } else if constexpr (std::is_floating_point_v<A>) {
        if (j.is_number()) return number_problem<A>(j);
      } else {
        static_assert(std::is_same_v<A, std::string>, "unsupported operation argument type");
        fits = j.is_string();
      }
      return fits ? std::string() : "of the wrong type: " + json_kind(j);
    }
  }
  template <class... A> static std::string check_args(const Json& args) {
    if (!args.is_array() || args.size() != sizeof...(A)) {
      return "takes " + std::to_string(sizeof...(A)) + " argument(s)";
    }
    std::size_t i = 0;
    std::string problem;
    // Keeps the first problem only but counts every argument, so the message carries the right
    // position, starting from 1.
    [[maybe_unused]] auto check = [&](const std::string& found) {
      if (problem.empty() && !found.empty()) {
        problem = "argument " + std::to_string(i + 1) + " " + found;
      }
      ++i;
    };
    (check(arg_problem<A>(args[i])), ...);
    return problem;
  }
  // Only for arguments that passed check_args.
  template <class A> static A arg_value(const Json& j) {
    if constexpr (NamedEnum<A>) {
      if (j.is_number()) return static_cast<A>(integer_from<std::underlying_type_t<A>>(j));
      // The fallback to A{} gives every path a value; a name that passed check_args is found.
      return j.is_string() ? enum_value<A>(j.get<std::string>()).value_or(A{}) : A{};
    } else if constexpr (std::is_same_v<A, bool> || std::is_same_v<A, std::string>) {
      return j.template get<A>();
    } else if constexpr (std::is_integral_v<A>) {
      return integer_from<A>(j);
    } else {
      return number_from<A>(j);
    }
  }
  // Matches args[I] to parameter I. Converted values are temporaries that live until the call
  // returns, so parameters taken by reference stay valid during it.
  template <class... A, class Fn, std::size_t... I>
  static void invoke_with(T* self, Fn fn, const Json& args, std::index_sequence<I...>) {
    (self->*fn)(arg_value<A>(args[I])...);
  }
};

} // namespace zc::detail
