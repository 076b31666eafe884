#pragma once
// What describe makes of a type: how each field loads, dumps and copies, and for a component its
// operations, factory and live instance. The loader, the dumper and the copier read these.
#include "engine/core/json_fwd.hpp"
#include "engine/core/math.hpp"
#include "engine/core/reflect.hpp"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zc {

class LoadContext;
struct RemapTable;

struct FieldDesc {
  std::string name;
  FieldRole role = FieldRole::setting;
  std::function<void(void* self, const Json& value, LoadContext& ctx)> load;
  std::function<Json(const void* self)> dump;
  std::function<void(void* dst, const void* src, const RemapTable& remap)> copy;
  // Set for a required field: what is wrong with its value once the whole file has loaded (unset,
  // or refused by the field's own test), or empty.
  std::function<std::string(const void* self)> check;

  // A field that scene animations may drive, as its first `size` numbers (a float, Vec2 or Vec3).
  struct Animated {
    int size = 0;
    // The field's value in a new record, for an object that lacks the component.
    Vec3 initial{0, 0, 0};
    std::function<Vec3(const void* self)> get;
    std::function<void(void* self, Vec3 value)> set;
  };
  std::optional<Animated> animated;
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

} // namespace zc
