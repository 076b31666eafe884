#include "engine/app/scene_dump.hpp"

#include "engine/core/component_registry.hpp"
#include "engine/core/field_codec.hpp"
#include "engine/core/runtime.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/telemetry/telemetry.hpp"

#include <fstream>

namespace zc {
namespace {

// Local placement; the rotation as a quaternion (x, y, z, w), which has no Euler ambiguity.
Json dump_transform(const Transform& t) {
  const Quat& q = t.local_rotation();
  return {{"position", dump_value(t.local_position())},
          {"rotation", Json::array({q.x, q.y, q.z, q.w})},
          {"scale", dump_value(t.local_scale())}};
}

void dump_object(const SceneObject& o, Json& out, Json& sections) {
  Json components = Json::array();
  for (const auto& c : o.components()) {
    c->add_dump_sections(sections);
    const ComponentType* type = ComponentRegistry::global().type_of(*c);
    components.push_back(
        {{"type", type ? type->name : std::string("?")}, {"fields", dump_component_fields(*c)}});
  }
  out.push_back({{"path", o.path()},
                 {"name", o.name()},
                 {"tag", o.tag()},
                 {"active", o.active_self()},
                 {"active_in_hierarchy", o.active_in_hierarchy()},
                 {"children", o.child_count()},
                 {"transform", dump_transform(o.transform())},
                 {"components", components}});
  for (const auto& child : o.children()) dump_object(*child, out, sections);
}

} // namespace

Json dump_scene(const Runtime& runtime, const Prefs* prefs) {
  Json objects = Json::array();
  Json sections = Json::object();
  for (const Scene* scene : runtime.scenes()) {
    for (const auto& root : scene->roots()) dump_object(*root, objects, sections);
  }
  Json stored = Json::object();
  if (prefs) {
    for (const auto& [key, value] : prefs->all()) stored[key] = value;
  }
  Json events = Json::array();
  if (const Telemetry* telemetry = runtime.service<Telemetry>()) {
    for (const RecordedEvent& event : telemetry->recorded()) {
      Json params = Json::object();
      for (const auto& [name, value] : event.params) params[name] = value;
      events.push_back({{"name", event.name}, {"params", params}});
    }
  }
  // The engine's own sections win over a component's of the same name.
  sections["objects"] = std::move(objects);
  sections["prefs"] = std::move(stored);
  sections["events"] = std::move(events);
  return sections;
}

Status write_scene_dump(const std::filesystem::path& file, const Runtime& runtime,
                        const Prefs* prefs) {
  std::ofstream out(file, std::ios::binary);
  if (!out) return Error{"cannot write the scene dump " + file.string()};
  out << dump_scene(runtime, prefs).dump(2) << "\n";
  out.close();
  if (!out) return Error{"cannot write the scene dump " + file.string()};
  return {};
}

} // namespace zc
