#pragma once
// Builds object trees from content JSON (scene files and templates).
//
//   {"name": "Canvas", "id": "canvas", "tag": "dark", "active": true,
//    "position": [0, 0, 0], "rotation": [0, 90, 0], "scale": [1, 1, 1],
//    "components": [{"type": "Toast", "id": "toast", "duration": 2, "label": "#text"}],
//    "children": [...]}
//
// References: "#id" for an object or component of the same file, "/Root/Child" for an object
// that survives scene changes; events may also target "@Type", the live instance of a manager.
#include "engine/assets/asset_database.hpp"
#include "engine/core/reflect.hpp"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zc {

class FileLoadContext : public LoadContext {
public:
  FileLoadContext(AssetDatabase& db, std::string file) : db_(db), file_(std::move(file)) {}

  RefTarget resolve(const std::string& ref) override;
  LoadedAsset load_asset(std::type_index type, const std::string& path,
                         RecordDecoder record_decoder) override;
  const ComponentType* component_type(const std::string& name) override;

  void add_id(const std::string& id, RefTarget target, const std::string& where);
  const std::string& file() const { return file_; }

private:
  AssetDatabase& db_;
  std::string file_;
  std::unordered_map<std::string, RefTarget> ids_;
};

// Builds detached trees: nothing wakes up until the roots are attached to a live scene.
// Throws ContentError with file, object path and field filled in.
std::vector<std::unique_ptr<SceneObject>> build_objects(const Json& objects, AssetDatabase& db,
                                                        const std::string& file);

// An object template (a "_prefab"): a detached tree that instantiate copies.
class Template {
public:
  explicit Template(std::unique_ptr<SceneObject> root) : root_(std::move(root)) {}
  const SceneObject& root() const { return *root_; }

private:
  std::unique_ptr<SceneObject> root_;
};

// Registers the template loader: a template file holds one object.
void register_template_loader(AssetDatabase& db);

// Copies a template into `parent` (last child, keeping the template's local placement).
SceneObject& instantiate(Runtime& runtime, const Asset<Template>& prefab, SceneObject* parent);

} // namespace zc
