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
//
// A template file holds one object, or {"objects": [...]} for several that are placed side by
// side. An entry that names a template is a copy of it (an instance), changed where it says:
//
//   {"template": "templates/ui/row_prefab.json", "name": "SoundButton", "id": "sound",
//    "Button": {"onClick": [{"target": "#manager", "op": "ZorbelManager.ToggleSound"}]},
//    "overrides": {
//      "Icon": {"id": "soundIcon", "Image": {"sprite": "gen/ui/sound.png"}},
//      "Caption/Label": {"Text": {"text": "Sound"}},
//      "Bg*": {"Image": {"color": "#78788024"}}},
//    "components": [...], "children": [...]}
//
// The entry's own keys change the copy's root; "overrides" changes objects below it by path of
// names from the root, where a name with "*" (any run of characters) picks every object it
// matches at its level, and a plain name the first of that name. Either way: name, id, tag,
// active, position, rotation and scale replace the template's; "components" and "children" are
// added after the template's; a component type ("Button", or "TweenAnimation[1]" for the second
// of that type) sets some of that component's fields, and an "id" among them names the component.
// The copy keeps the template's own references (its ids stay inside it); ids and references
// written in the instance belong to the file of the instance. A template of several objects takes
// only "overrides", whose paths then start with one of its objects' names.
//
// Bounds: an override path is at most kMaxOverridePath characters, and one file (a scene or a
// template) makes at most kMaxObjects objects, the copies of its template instances included, so
// a template copied many times cannot take the memory of a million objects.
#include "engine/assets/asset_database.hpp"
#include "engine/core/copy_plan.hpp"
#include "engine/core/field_codec.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zc {

inline constexpr std::size_t kMaxOverridePath = 256;
inline constexpr std::size_t kMaxObjects = 10000;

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

// An object template (a "_prefab"): detached trees that instantiate copies. Usually one object.
class Template {
public:
  // Templates inside templates go at most this deep.
  static constexpr int kMaxDepth = 16;

  Template(std::vector<std::unique_ptr<SceneObject>> roots, int depth);
  const SceneObject& root() const { return *roots_.front(); }
  const std::vector<const SceneObject*>& roots() const { return views_; }
  // Makes detached copies of the roots.
  const CopyPlan& plan() const { return plan_; }
  // 1, or one more than the deepest template it holds an instance of.
  int depth() const { return depth_; }
  // Objects one copy makes.
  std::size_t object_count() const { return plan_.object_count(); }

private:
  std::vector<std::unique_ptr<SceneObject>> roots_;
  std::vector<const SceneObject*> views_;
  int depth_;
  CopyPlan plan_;
};

// Registers the template loader: a template file holds one object, or {"objects": [...]}.
void register_template_loader(AssetDatabase& db);

// Copies a template into `parent` (last children, keeping the template's local placement) and
// returns the copy of its first object.
SceneObject& instantiate(Runtime& runtime, const Asset<Template>& prefab, SceneObject* parent);

} // namespace zc
