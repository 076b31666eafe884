#include "engine/assets/scene_builder.hpp"

#include "engine/core/runtime.hpp"

#include <set>

namespace zc {
namespace {

struct PendingFields {
  Component* component;
  const ComponentType* type;
  const Json* json;
  std::string object_path;
};

class Builder {
public:
  Builder(FileLoadContext& ctx) : ctx_(ctx) {}

  std::unique_ptr<SceneObject> object(const Json& j, const std::string& parent_path) {
    if (!j.is_object()) fail(parent_path, "expected an object, got " + json_kind(j));
    static const std::set<std::string> keys = {
        "name", "id", "tag", "active", "position", "rotation", "scale", "components", "children"};
    const std::string name = j.contains("name") && j["name"].is_string()
                                 ? j["name"].get<std::string>()
                                 : std::string("Object");
    const std::string path = parent_path.empty() ? name : parent_path + "/" + name;
    auto made = std::make_unique<SceneObject>(name);
    for (const auto& [key, value] : j.items()) {
      if (!keys.count(key)) fail(path, "unknown key", key);
      try {
        if (key == "name") {
          if (!value.is_string()) content_fail("expected a string");
        } else if (key == "id") {
          if (!value.is_string()) content_fail("expected a string");
          ctx_.add_id(value.get<std::string>(), {made.get(), nullptr}, path);
        } else if (key == "tag") {
          std::string tag;
          load_value(tag, value, ctx_);
          made->set_tag(tag);
        } else if (key == "active") {
          bool active = true;
          load_value(active, value, ctx_);
          made->set_active(active);
        } else if (key == "position") {
          Vec3 p;
          load_value(p, value, ctx_);
          made->transform().set_local_position(p);
        } else if (key == "rotation") {
          Vec3 euler;
          load_value(euler, value, ctx_);
          made->transform().set_local_euler_angles(euler);
        } else if (key == "scale") {
          Vec3 s;
          load_value(s, value, ctx_);
          made->transform().set_local_scale(s);
        }
      } catch (ContentError& e) {
        if (e.file.empty()) e.object = path;
        e.prepend_field(key);
        throw;
      }
    }
    if (j.contains("components")) {
      const Json& list = j["components"];
      if (!list.is_array()) fail(path, "expected a list", "components");
      for (const Json& c : list) component(*made, c, path);
    }
    if (j.contains("children")) {
      const Json& list = j["children"];
      if (!list.is_array()) fail(path, "expected a list", "children");
      for (const Json& child : list) SceneObject::attach(object(child, path), *made);
    }
    return made;
  }

  void fill_fields() {
    for (const auto& p : pending_) {
      void* self = p.type->self(p.component);
      for (const auto& [key, value] : p.json->items()) {
        if (key == "type" || key == "id") continue;
        const FieldDesc* field = p.type->field(key);
        try {
          if (!field) content_fail(p.type->name + " has no such field");
          field->load(self, value, ctx_);
        } catch (ContentError& e) {
          if (!e.file.empty()) throw;
          e.object = p.object_path;
          if (!field) {
            e.field = key;
          } else {
            e.prepend_field(p.type->name);
          }
          throw;
        }
      }
    }
  }

private:
  [[noreturn]] void fail(const std::string& object_path, const std::string& detail,
                         const std::string& field = {}) {
    ContentError e(detail);
    e.object = object_path;
    e.field = field;
    throw e;
  }

  void component(SceneObject& owner, const Json& j, const std::string& path) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
      fail(path, "a component is {\"type\": \"Name\", ...fields}", "components");
    }
    const std::string type_name = j["type"].get<std::string>();
    const ComponentType* type = ctx_.component_type(type_name);
    if (!type) fail(path, "unknown component type '" + type_name + "'", "components");
    Component& made = owner.add_component(type->create());
    if (j.contains("id")) {
      if (!j["id"].is_string()) fail(path, "expected a string", type_name + ".id");
      ctx_.add_id(j["id"].get<std::string>(), {&owner, &made}, path);
    }
    pending_.push_back({&made, type, &j, path});
  }

  FileLoadContext& ctx_;
  std::vector<PendingFields> pending_;
};

} // namespace

RefTarget FileLoadContext::resolve(const std::string& ref) {
  if (!ref.empty() && ref[0] == '#') {
    auto it = ids_.find(ref.substr(1));
    if (it == ids_.end()) content_fail("no object or component with id '" + ref.substr(1) + "'");
    return it->second;
  }
  if (!ref.empty() && ref[0] == '/') {
    SceneObject* found = db_.runtime().find_path(ref);
    if (!found) content_fail("no live object at '" + ref + "'");
    return {found, nullptr};
  }
  content_fail("expected a reference \"#id\" or \"/Root/Child\", got \"" + ref + "\"");
}

LoadedAsset FileLoadContext::load_asset(std::type_index type, const std::string& path,
                                        RecordDecoder record_decoder) {
  return db_.load(type, path, record_decoder);
}

const ComponentType* FileLoadContext::component_type(const std::string& name) {
  return ComponentRegistry::global().find(name);
}

void FileLoadContext::add_id(const std::string& id, RefTarget target, const std::string& where) {
  if (!ids_.emplace(id, target).second) {
    ContentError e("the id '" + id + "' is used twice");
    e.object = where;
    throw e;
  }
}

std::vector<std::unique_ptr<SceneObject>> build_objects(const Json& objects, AssetDatabase& db,
                                                        const std::string& file) {
  FileLoadContext ctx(db, file);
  Builder builder(ctx);
  std::vector<std::unique_ptr<SceneObject>> roots;
  try {
    if (!objects.is_array()) content_fail("expected a list of objects");
    for (const Json& j : objects) roots.push_back(builder.object(j, ""));
    builder.fill_fields();
  } catch (ContentError& e) {
    if (e.file.empty()) e.file = file;
    throw;
  }
  return roots;
}

void register_template_loader(AssetDatabase& db) {
  db.register_loader<Template>(
      [](const std::filesystem::path& file, const std::string& path, AssetDatabase& database) {
        const Json json = read_json_file(file, path);
        auto roots = build_objects(Json::array({json}), database, path);
        return std::make_shared<Template>(std::move(roots.front()));
      });
}

SceneObject& instantiate(Runtime& runtime, const Asset<Template>& prefab, SceneObject* parent) {
  return runtime.instantiate(prefab->root(), parent);
}

} // namespace zc
