#pragma once
// Field and operation descriptions. A component or record type describes itself once:
//
//   static void describe(zc::Describer<Toast>& d) {
//     d.field("duration", &Toast::duration).field("label", &Toast::label);
//     d.operation("Show", &Toast::Show);
//   }
//
// and that description drives loading from content files, instantiate (copy with reference
// remapping) and the JSON dump of the live scene.
#include "engine/core/asset.hpp"
#include "engine/core/content_error.hpp"
#include "engine/core/event.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/math.hpp"
#include "engine/core/scene_object.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zc {

using Json = nlohmann::json;

struct ComponentType;
template <class T> class Describer;

// What a reference in a content file points at: "#id" (an object or component of the same file)
// or "/Root/Child" (an object that survives scene changes).
struct RefTarget {
  SceneObject* object = nullptr;
  Component* component = nullptr;
};

struct LoadedAsset {
  std::shared_ptr<void> ptr;
  SharedString path;
  SharedString name;
};

class LoadContext {
public:
  virtual ~LoadContext() = default;
  // Throws ContentError when the reference names nothing.
  virtual RefTarget resolve(const std::string& ref) = 0;
  // Decodes a JSON record file into a new object of the record's type.
  using RecordDecoder = std::shared_ptr<void> (*)(const Json& json, LoadContext& ctx);
  // Throws ContentError when the asset cannot be loaded. Record types pass their decoder, used
  // when no loader is registered for the type.
  virtual LoadedAsset load_asset(std::type_index type, const std::string& path,
                                 RecordDecoder record_decoder) = 0;
  virtual const ComponentType* component_type(const std::string& name) = 0;
};

// Instantiate: originals to copies. Templates are small, so flat lists beat hashing here.
struct RemapTable {
  std::vector<std::pair<const SceneObject*, SceneObject*>> objects;
  std::vector<std::pair<const Component*, Component*>> components;

  SceneObject* copy_of(const SceneObject* original) const { return find(objects, original); }
  Component* copy_of(const Component* original) const { return find(components, original); }

private:
  template <class K, class V>
  static V* find(const std::vector<std::pair<const K*, V*>>& list, const K* key) {
    if (!key) return nullptr;
    for (const auto& [from, to] : list) {
      if (from == key) return to;
    }
    return nullptr;
  }
};

// A setting comes from content; run-time state is kept by the component itself: dumped and copied
// like a setting, but a content file that sets it is a content error.
enum class FieldRole { setting, state };

struct FieldDesc {
  std::string name;
  FieldRole role = FieldRole::setting;
  std::function<void(void* self, const Json& value, LoadContext& ctx)> load;
  std::function<Json(const void* self)> dump;
  std::function<void(void* dst, const void* src, const RemapTable& remap)> copy;
  // Set for a required field: what is wrong with its value once the whole file has loaded (unset,
  // or refused by the field's own test), or empty.
  std::function<std::string(const void* self)> check;
};

struct OperationDesc {
  std::string name;
  // Empty when the arguments fit, else what is wrong.
  std::function<std::string(const Json& args)> check;
  std::function<void(void* self, const Json& args)> invoke;
};

struct RecordType {
  std::string name;
  std::vector<FieldDesc> fields;
  const FieldDesc* field(std::string_view field_name) const;

  // How a copy copies the fields: plain values (trivially copyable, nothing to remap) as byte
  // ranges of the record, adjacent ones merged; every other field through its own copy.
  struct ByteRange {
    std::size_t offset;
    std::size_t size;
  };
  std::vector<ByteRange> plain_ranges;
  std::vector<std::size_t> copied_fields; // indices into `fields`
};

struct ComponentType : RecordType {
  std::function<std::unique_ptr<Component>()> create;
  // sizeof the component, so that copies can set aside room for it.
  std::size_t size = 0;
  std::function<void*(Component*)> self;
  std::function<Component*(const SceneObject&)> find_on;
  std::function<Component*()> live_instance;
  std::vector<OperationDesc> operations;
  const OperationDesc* operation(std::string_view op_name) const;
};

// ---- codecs: JSON <-> value, and reference remapping, per field type ----

template <class T> struct Codec;

template <class T>
concept Described = requires(Describer<T>& d) {
  T::describe(d);
};

// Enumerations list their names with an ADL-visible function:
//   constexpr auto enum_names(ButtonStates) { return std::array{std::pair{"Free", ...}, ...}; }
template <class E>
concept NamedEnum = std::is_enum_v<E> && requires(E e) {
  enum_names(e);
};

[[noreturn]] void content_fail(const std::string& detail);
std::string json_kind(const Json& value);
// "expected a finite number from -3.4e+38 to 3.4e+38" for the largest value of a type.
std::string finite_range_problem(double max);

template <class T> Json dump_value(const T& value) { return Codec<T>::dump(value); }
template <class T> void load_value(T& value, const Json& json, LoadContext& ctx) {
  Codec<T>::load(value, json, ctx);
}
template <class T> void remap_value(T& value, const RemapTable& remap) {
  Codec<T>::remap(value, remap);
}

template <class T> struct PlainCodec {
  static void remap(T&, const RemapTable&) {}
};

// Checked reads of JSON numbers: a value the field's type cannot hold is a content error, never a
// wrapped integer or an infinite float. Each gives what is wrong, or empty when it fits.
template <std::integral T> std::string integer_problem(const Json& j) {
  if (!j.is_number_integer()) return "expected an integer, got " + json_kind(j);
  const bool fits = j.is_number_unsigned() ? std::in_range<T>(j.get<std::uint64_t>())
                                           : std::in_range<T>(j.get<std::int64_t>());
  if (fits) return {};
  return "expected an integer from " + std::to_string(std::numeric_limits<T>::min()) + " to " +
         std::to_string(std::numeric_limits<T>::max());
}
template <std::floating_point T> std::string number_problem(const Json& j) {
  if (!j.is_number()) return "expected a number, got " + json_kind(j);
  const double d = j.get<double>();
  if (std::isfinite(d) && std::abs(d) <= static_cast<double>(std::numeric_limits<T>::max())) {
    return {};
  }
  return finite_range_problem(static_cast<double>(std::numeric_limits<T>::max()));
}
template <std::integral T> T integer_from(const Json& j) {
  if (std::string problem = integer_problem<T>(j); !problem.empty()) content_fail(problem);
  return j.is_number_unsigned() ? static_cast<T>(j.get<std::uint64_t>())
                                : static_cast<T>(j.get<std::int64_t>());
}
template <std::floating_point T> T number_from(const Json& j) {
  if (std::string problem = number_problem<T>(j); !problem.empty()) content_fail(problem);
  return static_cast<T>(j.get<double>());
}
// A string field read through the string codec.
std::string string_from(const Json& j);

template <std::integral T>
requires(!std::same_as<T, bool>) struct Codec<T> : PlainCodec<T> {
  static void load(T& v, const Json& j, LoadContext&) { v = integer_from<T>(j); }
  static Json dump(const T& v) { return v; }
};

template <std::floating_point T> struct Codec<T> : PlainCodec<T> {
  static void load(T& v, const Json& j, LoadContext&) { v = number_from<T>(j); }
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
    if (!j.is_array() || j.size() != static_cast<std::size_t>(N)) {
      content_fail("expected an array of " + std::to_string(N) + " numbers, got " + json_kind(j));
    }
    for (glm::length_t i = 0; i < N; ++i) {
      try {
        v[i] = number_from<float>(j[static_cast<std::size_t>(i)]);
      } catch (ContentError& e) {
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
      v = static_cast<E>(integer_from<std::underlying_type_t<E>>(j));
      return;
    }
    if (j.is_string()) {
      for (const auto& [name, value] : enum_names(E{})) {
        if (j.get<std::string>() == name) {
          v = value;
          return;
        }
      }
      content_fail("unknown value '" + j.get<std::string>() + "'");
    }
    content_fail("expected a name or a number, got " + json_kind(j));
  }
  static Json dump(const E& v) {
    for (const auto& [name, value] : enum_names(E{})) {
      if (value == v) return name;
    }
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
    C* found = target.component ? dynamic_cast<C*>(target.component)
                                : target.object->template get_component<C>();
    if (!found) content_fail("'" + j.get<std::string>() + "' has no component of the field's type");
    v = found;
  }
  static Json dump(const Handle<C>& v) { return dump_component_ref(v.get()); }
  static void remap(Handle<C>& v, const RemapTable& remap) {
    if (Component* copy = remap.copy_of(static_cast<const Component*>(v.get()))) {
      v = static_cast<C*>(copy);
    }
  }
};

// How a JSON record file becomes a T; null for types that are no records.
template <class T> LoadContext::RecordDecoder record_decoder() {
  if constexpr (Described<T>) {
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
        v.path.clear();
        return;
      }
    }
    if (!j.is_string()) content_fail("expected an asset path, got " + json_kind(j));
    LoadedAsset loaded =
        ctx.load_asset(std::type_index(typeid(T)), j.get<std::string>(), record_decoder<T>());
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
  static void remap(Asset<T>&, const RemapTable&) {}
};

template <> struct Codec<Event> {
  static void load(Event& v, const Json& j, LoadContext& ctx);
  static Json dump(const Event& v);
  static void remap(Event& v, const RemapTable& remap);
};

// ---- describing types ----

template <class T> class Describer {
public:
  explicit Describer(RecordType& record, ComponentType* component = nullptr)
      : record_(record), component_(component) {}

  // A setting: content files may set it.
  template <class F> Describer& field(const std::string& name, F T::*member) {
    return add_field(name, member, FieldRole::setting);
  }
  // A setting that content must give: a null reference or asset (or one that `problem` refuses,
  // when given) is a content error when the file that holds it has loaded.
  template <class F>
  Describer& required(const std::string& name, F T::*member,
                      std::string (*problem)(const F&) = nullptr) {
    add_field(name, member, FieldRole::setting);
    record_.fields.back().check = [member, problem](const void* self) -> std::string {
      const F& value = static_cast<const T*>(self)->*member;
      if constexpr (std::is_constructible_v<bool, const F&>) {
        if (!static_cast<bool>(value)) return "is required";
      }
      return problem ? problem(value) : std::string();
    };
    return *this;
  }
  // Run-time state: dumped and copied, refused in content files.
  template <class F> Describer& state(const std::string& name, F T::*member) {
    return add_field(name, member, FieldRole::state);
  }
  // A setting that is never shown (a password): loaded and copied like any other, dumped as
  // "***" when set, so that no scene dump carries it.
  Describer& secret(const std::string& name, std::string T::*member) {
    add_field(name, member, FieldRole::setting);
    record_.fields.back().dump = [member](const void* self) {
      return Json((static_cast<const T*>(self)->*member).empty() ? "" : "***");
    };
    return *this;
  }

  // An operation content can bind an event to; arguments are ints, floats, bools, strings or
  // named enumerations (a name or a number, checked when the binding loads).
  template <class... Args> Describer& operation(std::string name, void (T::*fn)(Args...)) {
    static_assert(std::is_base_of_v<Component, T>, "only components declare operations");
    OperationDesc op;
    op.name = std::move(name);
    op.check = [](const Json& args) { return check_args<std::decay_t<Args>...>(args); };
    op.invoke = [fn](void* self, const Json& args) {
      invoke_with<std::decay_t<Args>...>(static_cast<T*>(self), fn, args,
                                         std::index_sequence_for<Args...>{});
    };
    component_->operations.push_back(std::move(op));
    return *this;
  }

  // The static field that holds the type's live instance; events may target it by type name.
  Describer& instance(Handle<T>* live) {
    component_->live_instance = [live]() -> Component* { return live->get(); };
    return *this;
  }

private:
  template <class F> Describer& add_field(const std::string& name, F T::*member, FieldRole role) {
    FieldDesc desc;
    desc.name = name;
    desc.role = role;
    desc.load = [member, name, role](void* self, const Json& j, LoadContext& ctx) {
      try {
        if (role == FieldRole::state) {
          content_fail("is run-time state: content files cannot set it");
        }
        load_value(static_cast<T*>(self)->*member, j, ctx);
      } catch (ContentError& e) {
        e.prepend_field(name);
        throw;
      }
    };
    desc.dump = [member](const void* self) {
      return dump_value(static_cast<const T*>(self)->*member);
    };
    desc.copy = [member](void* dst, const void* src, const RemapTable& remap) {
      auto& to = static_cast<T*>(dst)->*member;
      to = static_cast<const T*>(src)->*member;
      remap_value(to, remap);
    };
    if constexpr (std::is_trivially_copyable_v<F> && std::is_base_of_v<PlainCodec<F>, Codec<F>>) {
      add_plain_range(byte_offset(member), sizeof(F));
    } else {
      record_.copied_fields.push_back(record_.fields.size());
    }
    record_.fields.push_back(std::move(desc));
    return *this;
  }

  // Where `member` lies in a T, measured on a real one.
  template <class F> std::size_t byte_offset(F T::*member) {
    if (!probe_) probe_ = std::make_unique<T>();
    return static_cast<std::size_t>(
        reinterpret_cast<const unsigned char*>(&(probe_.get()->*member)) -
        reinterpret_cast<const unsigned char*>(probe_.get()));
  }
  void add_plain_range(std::size_t offset, std::size_t size) {
    auto& ranges = record_.plain_ranges;
    if (!ranges.empty() && ranges.back().offset + ranges.back().size == offset) {
      ranges.back().size += size;
    } else {
      ranges.push_back({offset, size});
    }
  }

  // Empty when `j` fits an argument of type A, else what is wrong.
  template <class A> static std::string arg_problem(const Json& j) {
    if constexpr (NamedEnum<A>) {
      if (j.is_number()) return integer_problem<std::underlying_type_t<A>>(j);
      if (!j.is_string()) return "expected a name or a number, got " + json_kind(j);
      for (const auto& [name, value] : enum_names(A{})) {
        if (j.get<std::string>() == name) return {};
      }
      return "unknown value '" + j.get<std::string>() + "'";
    } else {
      bool fits = false;
      if constexpr (std::is_same_v<A, bool>) {
        fits = j.is_boolean();
      } else if constexpr (std::is_integral_v<A>) {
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
      A value{};
      for (const auto& [name, named] : enum_names(A{})) {
        if (j.is_string() && j.get<std::string>() == name) value = named;
      }
      return j.is_number() ? static_cast<A>(integer_from<std::underlying_type_t<A>>(j)) : value;
    } else if constexpr (std::is_same_v<A, bool> || std::is_same_v<A, std::string>) {
      return j.template get<A>();
    } else if constexpr (std::is_integral_v<A>) {
      return integer_from<A>(j);
    } else {
      return number_from<A>(j);
    }
  }
  template <class... A, class Fn, std::size_t... I>
  static void invoke_with(T* self, Fn fn, const Json& args, std::index_sequence<I...>) {
    (self->*fn)(arg_value<A>(args[I])...);
  }

  RecordType& record_;
  ComponentType* component_;
  std::unique_ptr<T> probe_;
};

template <Described T> const RecordType& record_type() {
  static const RecordType type = [] {
    RecordType t;
    Describer<T> d(t);
    T::describe(d);
    return t;
  }();
  return type;
}

// Throws a content error naming the first required field whose value is refused.
void check_required_fields(const RecordType& type, const void* self);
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
    if constexpr (SelfValidating<T>) T::validate(v);
  }
  static Json dump(const T& v) { return dump_record(record_type<T>(), &v); }
  static void remap(T& v, const RemapTable& remap) {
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
    auto record = std::make_shared<T>();
    load_value(*record, j, ctx);
    v = std::move(record);
  }
  static Json dump(const std::shared_ptr<T>& v) { return v ? dump_value(*v) : Json(nullptr); }
  static void remap(std::shared_ptr<T>&, const RemapTable&) {}
};

// ---- the registry of component types by name ----

class ComponentRegistry {
public:
  static ComponentRegistry& global();

  template <class T> const ComponentType& add(const std::string& name) {
    if (auto it = by_name_.find(name); it != by_name_.end()) return *it->second;
    auto type = std::make_unique<ComponentType>();
    type->name = name;
    static_assert(alignof(T) <= alignof(std::max_align_t), "components are allocated as nodes");
    type->size = sizeof(T);
    const std::uint16_t cast_slot = next_cast_slot();
    type->create = [made = type.get(), cast_slot]() -> std::unique_ptr<Component> {
      auto component = std::make_unique<T>();
      component->set_registered_type(made, cast_slot);
      return component;
    };
    type->self = [](Component* c) -> void* { return static_cast<T*>(c); };
    type->find_on = [](const SceneObject& o) -> Component* { return o.get_component<T>(); };
    if constexpr (Described<T>) {
      Describer<T> d(*type, type.get());
      T::describe(d);
    }
    const ComponentType& ref = *type;
    by_type_[std::type_index(typeid(T))] = type.get();
    by_name_[name] = std::move(type);
    return ref;
  }
  const ComponentType* find(const std::string& name) const;
  const ComponentType* type_of(const Component& c) const;

private:
  // Unique across registries, so component_cast's tables never mix two types.
  static std::uint16_t next_cast_slot();

  std::unordered_map<std::string, std::unique_ptr<ComponentType>> by_name_;
  std::unordered_map<std::type_index, const ComponentType*> by_type_;
};

template <class T> const ComponentType& register_component(const std::string& name) {
  return ComponentRegistry::global().add<T>(name);
}

// Every described field of a component, as JSON.
Json dump_component_fields(const Component& c);

} // namespace zc
