/*
 * Converts JSON into typed C++ values and back, and points references in copied values at their
 * copies, with the code for each type picked at compile time. Callers go through load_value,
 * dump_value and remap_value, which forward to the Codec of the value's type. Codecs for
 * containers and optionals call the same three functions for their contents, so nested types work
 * without code of their own. A described record is handled through its RecordType, which
 * record_type builds once. Bad content travels out as a ContentError, and array codecs add the
 * failing index as it passes.
 */
#pragma once
// Field codecs: JSON <-> value, and reference remapping, per field type; and loading, dumping and
// copying whole records through their descriptions. Loaders, dumpers and copiers use these;
// describe bodies bind fields to them (engine/core/describer_impl.hpp).
#include "engine/core/asset.hpp"
#include "engine/core/content_error.hpp"
#include "engine/core/enum_names.hpp"
#include "engine/core/event.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/json_fwd.hpp"
#include "engine/core/load_context.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/remap_table.hpp"
#include "engine/core/scene_object.hpp"
#include "engine/core/type_description.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

namespace zc {

// Per field type: static load(T&, const Json&, LoadContext&) (throws ContentError), dump(const T&)
// -> Json, and remap(T&, const RemapTable&), which points references into a copy.
template <class T> struct Codec;

std::string json_kind(const Json& value);
// "expected a finite number from -3.4e+38 to 3.4e+38" for the largest value of a type.
std::string finite_range_problem(double max);

// The primary Codec template is declared without a body, so a field of an unsupported type fails
// to compile instead of failing at run time.
template <class T> Json dump_value(const T& value) { return Codec<T>::dump(value); }
template <class T> void load_value(T& value, const Json& json, LoadContext& ctx) {
  Codec<T>::load(value, json, ctx);
}
template <class T> void remap_value(T& value, const RemapTable& remap) {
  Codec<T>::remap(value, remap);
}

// Base for values that hold no references, so a plain copy is already complete. A codec whose type
// can contain a handle must define its own remap, or copies would keep pointing into the original.
template <class T> struct PlainCodec {
  static void remap(T&, const RemapTable&) {}
};

// Checked reads of JSON numbers: a value the field's type cannot hold is a content error, never a
// wrapped integer or an infinite float. Each gives what is wrong, or empty when it fits.
template <std::integral T> std::string integer_problem(const Json& j) {
  // A number written with a fraction or exponent is stored as a float and refused here, even 3.0.
  if (!j.is_number_integer()) return "expected an integer, got " + json_kind(j);
  // The two storage kinds are read separately because neither 64-bit type holds both ranges:
  // 18446744073709551615 would wrap as signed, -1 as unsigned. For a uint8_t field, 300 fails
  // in_range and the message gives 0 to 255.
  const bool fits = j.is_number_unsigned() ? std::in_range<T>(j.get<std::uint64_t>())
                                           : std::in_range<T>(j.get<std::int64_t>());
  if (fits) return {};
  return "expected an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
         std::to_string(std::numeric_limits<T>::max());
}
template <std::floating_point T> std::string number_problem(const Json& j) {
  // Integers are accepted too, so a float field may be written as 3.
  if (!j.is_number()) return "expected a number, got " + json_kind(j);
  const double d = j.get<double>();
  // The check is made in double, before any narrowing: 1e39 is finite as a double but above the
  // float maximum of about 3.4e38, so it is refused for a float field.
  if (std::isfinite(d) && std::abs(d) <= static_cast<double>(std::numeric_limits<T>::max())) {
    return {};
  }
  return finite_range_problem(static_cast<double>(std::numeric_limits<T>::max()));
}
template <std::integral T> T integer_from(const Json& j) {
  if (std::string problem = integer_problem<T>(j); !problem.empty()) content_fail(problem);
  // Reads through the same signed or unsigned type that integer_problem tested, so the narrowing
  // cast cannot change the value.
  return j.is_number_unsigned() ? static_cast<T>(j.get<std::uint64_t>())
                                : static_cast<T>(j.get<std::int64_t>());
}
template <std::floating_point T> T number_from(const Json& j) {
  if (std::string problem = number_problem<T>(j); !problem.empty()) content_fail(problem);
  // Only the range was checked, not the precision: 0.1 becomes the nearest float, and 1e-50
  // becomes 0 in a float field.
  return static_cast<T>(j.get<double>());
}
// A string field read through the string codec.
std::string string_from(const Json& j);

// C++ counts bool as an integral type. It is kept out here so that a bool field takes true or
// false, not 0 or 1.
template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> : PlainCodec<T> {
  static void load(T& v, const Json& j, LoadContext&) { v = integer_from<T>(j); }
  static Json dump(const T& v) { return v; }
};

template <std::floating_point T> struct Codec<T> : PlainCodec<T> {
  static void load(T& v, const Json& j, LoadContext&) { v = number_from<T>(j); }
  // JSON floats are stored as double, so a float 0.1 is written as 0.10000000149011612; loading
  // that gives back exactly the same float.
  static Json dump(const T& v) { return v; }
};

template <> struct Codec<bool> : PlainCodec<bool> {
  static void load(bool& v, const Json& j, LoadContext&) {
    if (!j.is_boolean()) content_fail("expected true or false, got " + json_kind(j));
    v = j.get<bool>();
  }
  static Json dump(const bool& v) { return v; }
};

template <> struct Codec<std::string> : PlainCodec<std::string> {
  static void load(std::string& v, const Json& j, LoadContext&) { v = string_from(j); }
  static Json dump(const std::string& v) { return v; }
};

// [r, g, b, a] in 0..1, or "#RRGGBB" / "#RRGGBBAA".
template <> struct Codec<Color> : PlainCodec<Color> {
  static void load(Color& v, const Json& j, LoadContext&);
  static Json dump(const Color& v) { return Json::array({v.r, v.g, v.b, v.a}); }
};

template <glm::length_t N>
struct Codec<glm::vec<N, float, glm::defaultp>> : PlainCodec<glm::vec<N, float, glm::defaultp>> {
  using V = glm::vec<N, float, glm::defaultp>;
  static void load(V& v, const Json& j, LoadContext&) {
    // The length must match exactly; short arrays are not padded and long ones are not cut.
    if (!j.is_array() || j.size() != static_cast<std::size_t>(N)) {
      content_fail("expected an array of " + std::to_string(N) + " numbers, got " + json_kind(j));
    }
    for (glm::length_t i = 0; i < N; ++i) {
      try {
        v[i] = number_from<float>(j[static_cast<std::size_t>(i)]);
      } catch (ContentError& e) {
        // Catching by reference and rethrowing with a bare throw keeps the index on the same
        // exception. Inner levels add theirs first and outer ones prepend, so the path reads from
        // the outside in. For [1, "x", 3] the error names [1], and v[0] has already been
        // overwritten.
        e.prepend_field("[" + std::to_string(i) + "]");
        throw;
      }
    }
  }
  static Json dump(const V& v) {
    Json out = Json::array();
    for (glm::length_t i = 0; i < N; ++i) out.push_back(v[i]);
    return out;
  }
};

// A name from enum_names, or the underlying number.
template <NamedEnum E> struct Codec<E> : PlainCodec<E> {
  static void load(E& v, const Json& j, LoadContext&) {
    if (j.is_number()) {
      // The number must fit the underlying type but need not match a named enumerator. Such a
      // value is dumped as a number again, so it survives a round trip.
      v = static_cast<E>(integer_from<std::underlying_type_t<E>>(j));
      return;
    }
    if (j.is_string()) {
      const std::optional<E> named = enum_value<E>(j.get<std::string>());
      if (!named) content_fail("unknown value '" + j.get<std::string>() + "'");
      v = *named;
      return;
    }
    content_fail("expected a name or a number, got " + json_kind(j));
  }
  static Json dump(const E& v) {
    if (const char* name = enum_name(v)) return name;
    return static_cast<std::underlying_type_t<E>>(v);
  }
};

// A value that may be absent: null in JSON.
template <class T> struct Codec<std::optional<T>> {
  static void load(std::optional<T>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
      v.reset();
      return;
    }
    // Loads into a fresh value, so fields do not inherit from the old contents and a failed load
    // leaves v as it was.
    T value{};
    load_value(value, j, ctx);
    v = std::move(value);
  }
  static Json dump(const std::optional<T>& v) { return v ? dump_value(*v) : Json(nullptr); }
  static void remap(std::optional<T>& v, const RemapTable& remap) {
    if (v) remap_value(*v, remap);
  }
};

template <class T> struct Codec<std::vector<T>> {
  static void load(std::vector<T>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array()) content_fail("expected an array, got " + json_kind(j));
    // Replaces the old elements with default ones before loading, so nothing from the earlier
    // contents shows through a record that sets only some fields. If an element fails, v keeps the
    // new size, with the later elements still at their defaults.
    v.assign(j.size(), T{});
    for (std::size_t i = 0; i < j.size(); ++i) {
      try {
        load_value(v[i], j[i], ctx);
      } catch (ContentError& e) {
        e.prepend_field("[" + std::to_string(i) + "]");
        throw;
      }
    }
  }
  static Json dump(const std::vector<T>& v) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(dump_value(item));
    return out;
  }
  static void remap(std::vector<T>& v, const RemapTable& remap) {
    for (auto& item : v) remap_value(item, remap);
  }
};

template <class T, std::size_t N> struct Codec<std::array<T, N>> {
  static void load(std::array<T, N>& v, const Json& j, LoadContext& ctx) {
    if (!j.is_array() || j.size() != N) {
      content_fail("expected an array of " + std::to_string(N) + ", got " + json_kind(j));
    }
    for (std::size_t i = 0; i < N; ++i) {
      try {
        // Elements are loaded in place over what the array already holds, unlike the vector codec,
        // which starts from defaults.
        load_value(v[i], j[i], ctx);
      } catch (ContentError& e) {
        e.prepend_field("[" + std::to_string(i) + "]");
        throw;
      }
    }
  }
  static Json dump(const std::array<T, N>& v) {
    Json out = Json::array();
    for (const auto& item : v) out.push_back(dump_value(item));
    return out;
  }
  static void remap(std::array<T, N>& v, const RemapTable& remap) {
    for (auto& item : v) remap_value(item, remap);
  }
};

template <> struct Codec<Handle<SceneObject>> {
  static void load(Handle<SceneObject>& v, const Json& j, LoadContext& ctx);
  static Json dump(const Handle<SceneObject>& v);
  static void remap(Handle<SceneObject>& v, const RemapTable& remap);
};

// Receives Handle::get(), so c is null for an empty handle and for one whose component has been
// destroyed.
Json dump_component_ref(const Component* c);

template <class C>
requires std::is_base_of_v<Component, C>
struct Codec<Handle<C>> {
  static void load(Handle<C>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    if (!j.is_string()) content_fail("expected a reference, got " + json_kind(j));
    const RefTarget target = ctx.resolve(j.get<std::string>());
    // A reference may name a component, which must itself be of type C, or an object, which is
    // then searched for a C. Either way null means no match and becomes the content error below.
    C* found = target.component ? dynamic_cast<C*>(target.component)
                                : target.object->template get_component<C>();
    if (!found) content_fail("'" + j.get<std::string>() + "' has no component of the field's type");
    v = found;
  }
  static Json dump(const Handle<C>& v) { return dump_component_ref(v.get()); }
  static void remap(Handle<C>& v, const RemapTable& remap) {
    // When the table has no copy for the target, the handle stays as it is, so a reference to
    // something outside the copied tree still points at the same component. The downcast relies on
    // a copy having the same type as its source.
    if (Component* copy = remap.copy_of(static_cast<const Component*>(v.get()))) {
      v = static_cast<C*>(copy);
    }
  }
};

// How a JSON record file becomes a T; null for types that are no records.
template <class T> LoadContext::RecordDecoder record_decoder() {
  if constexpr (Described<T>) {
    // The lambda captures nothing, so it converts to the plain function pointer RecordDecoder. The
    // shared_ptr<void> still destroys the record as a T.
    return [](const Json& json, LoadContext& c) -> std::shared_ptr<void> {
      auto record = std::make_shared<T>();
      load_value(*record, json, c);
      return record;
    };
  } else {
    return nullptr;
  }
}

template <class T> struct Codec<Asset<T>> {
  static void load(Asset<T>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
      v = {};
      return;
    }
    if constexpr (Described<T>) {
      if (j.is_object()) { // an inline record
        auto record = std::make_shared<T>();
        // Works on a copy because "$name" belongs to the asset and not to the record: left in, it
        // would reach load_record as a member the description does not name, which a refusing
        // context rejects.
        Json fields = j;
        v.name.clear();
        if (const auto name = fields.find("$name"); name != fields.end()) {
          try {
            v.name = string_from(*name);
          } catch (ContentError& e) {
            e.prepend_field("$name");
            throw;
          }
          fields.erase(name);
        }
        load_value(*record, fields, ctx);
        v.ptr = record;
        // An empty path marks the asset as inline, and dump then writes the record's fields
        // instead of a path.
        v.path.clear();
        return;
      }
    }
    if (!j.is_string()) content_fail("expected an asset path, got " + json_kind(j));
    LoadedAsset loaded =
        ctx.load_asset(std::type_index(typeid(T)), j.get<std::string>(), record_decoder<T>());
    // The cast is unchecked: load_asset must return an object of exactly the type passed to it as
    // type_index.
    v.ptr = std::static_pointer_cast<T>(loaded.ptr);
    v.path = loaded.path;
    v.name = loaded.name;
  }
  static Json dump(const Asset<T>& v) {
    if (!v) return nullptr;
    if (!v.path.empty()) return v.path;
    if constexpr (Described<T>) {
      Json out = dump_value(*v.ptr);
      out["$name"] = v.name;
      return out;
    }
    return v.name;
  }
  // A copy goes on sharing the same asset object, so nothing inside it is remapped.
  static void remap(Asset<T>&, const RemapTable&) {}
};

template <> struct Codec<Event> {
  static void load(Event& v, const Json& j, LoadContext& ctx);
  static Json dump(const Event& v);
  static void remap(Event& v, const RemapTable& remap);
};

template <Described T> const RecordType& record_type() {
  // Built on the first call and kept until the program ends, so callers may hold the reference.
  // Initialization of a local static is thread-safe.
  static const RecordType kType = [] {
    RecordType t;
    Describer<T> d(t);
    T::describe(d);
    return t;
  }();
  return kType;
}

// Throws a content error naming the first required field whose value is refused.
void check_required_fields(const RecordType& type, const void* self);
// These work on untyped memory: self, dst and src must point at an object of the very type that
// the RecordType describes.
void load_record(const RecordType& type, void* self, const Json& j, LoadContext& ctx);
Json dump_record(const RecordType& type, const void* self);
void copy_record(const RecordType& type, void* dst, const void* src, const RemapTable& remap);

// A record type may check its own invariants once loaded: `static void validate(const T&)`,
// throwing ContentError (content_fail) for content that breaks them.
template <class T>
concept SelfValidating = requires(const T& t) {
  T::validate(t);
};

template <Described T> struct Codec<T> {
  static void load(T& v, const Json& j, LoadContext& ctx) {
    load_record(record_type<T>(), &v, j, ctx);
    // Runs after the fields are in, so validate can compare them with each other. Nested records
    // have already passed their own check by then.
    if constexpr (SelfValidating<T>) T::validate(v);
  }
  static Json dump(const T& v) { return dump_record(record_type<T>(), &v); }
  static void remap(T& v, const RemapTable& remap) {
    // Passes v as both destination and source, so each field is copied onto itself and its
    // references are remapped on the way. A field's copy function must therefore accept the same
    // object twice.
    for (const auto& f : record_type<T>().fields) f.copy(&v, &v, remap);
  }
};

// A record shared by reference (several owners see the same object); written inline.
template <Described T> struct Codec<std::shared_ptr<T>> {
  static void load(std::shared_ptr<T>& v, const Json& j, LoadContext& ctx) {
    if (j.is_null()) {
      v = nullptr;
      return;
    }
    // Makes a new object instead of loading into the old one, which other owners may still be
    // using. Sharing is not kept through JSON: two owners of one record each write it out and load
    // separate objects.
    auto record = std::make_shared<T>();
    load_value(*record, j, ctx);
    v = std::move(record);
  }
  static Json dump(const std::shared_ptr<T>& v) { return v ? dump_value(*v) : Json(nullptr); }
  // Remapping through the pointer would change the record for its other owners as well, so it is
  // left alone.
  static void remap(std::shared_ptr<T>&, const RemapTable&) {}
};

} // namespace zc
