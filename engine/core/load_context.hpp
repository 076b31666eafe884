#pragma once
// What loading a field may need from the file being loaded: references by id or path, assets by
// path and component types by name.
#include "engine/core/json_fwd.hpp"
#include "engine/core/shared_string.hpp"

#include <memory>
#include <string>
#include <typeindex>

namespace zc {

class SceneObject;
class Component;
struct ComponentType;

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

// What loading a record does with a member its description does not name. Content files are ours,
// so one there is a mistake; a document another program wrote may carry members of its own.
enum class UnknownFields { refuse, ignore };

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
  virtual UnknownFields unknown_fields() const { return UnknownFields::refuse; }
};

// Records of plain values only (settings, documents downloaded): a reference or an asset in one is
// a content error.
class PlainContext final : public LoadContext {
public:
  explicit PlainContext(UnknownFields unknown = UnknownFields::refuse) : unknown_(unknown) {}
  RefTarget resolve(const std::string& ref) override;
  LoadedAsset load_asset(std::type_index type, const std::string& path,
                         RecordDecoder record_decoder) override;
  const ComponentType* component_type(const std::string&) override { return nullptr; }
  UnknownFields unknown_fields() const override { return unknown_; }

private:
  UnknownFields unknown_;
};

} // namespace zc
