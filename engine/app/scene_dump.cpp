#include "engine/app/scene_dump.hpp"

#include "engine/core/component_registry.hpp"
#include "engine/core/field_codec.hpp"
#include "engine/core/runtime.hpp"
#include "engine/render/renderer.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "engine/ui/rect_transform.hpp"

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

// Where an active interface object is drawn, in window pixels [x, y, width, height] from the
// window's top-left corner (the screen's own pixels moved by the side bar of a wide window), so a
// script's touch can aim at it; null for anything else.
Json drawn_rect(const SceneObject& o, Vec2 screen_origin) {
  const auto* rt = o.get_component<RectTransform>();
  if (!rt || !o.active_in_hierarchy() || !rt->canvas()) return nullptr;
  const ScreenRect r = rt->screen_rect();
  return Json::array({r.x + screen_origin.x, r.y + screen_origin.y, r.width, r.height});
}

void dump_object(const SceneObject& o, Vec2 screen_origin, Json& out, Json& sections) {
  Json components = Json::array();
  for (const auto& c : o.components()) {
    c->add_dump_sections(sections);
    const ComponentType* type = ComponentRegistry::global().type_of(*c);
    components.push_back(
        {{"type", type ? type->name : std::string("?")}, {"fields", dump_component_fields(*c)}});
  }
  Json entry = {{"path", o.path()},
                {"name", o.name()},
                {"tag", o.tag()},
                {"active", o.active_self()},
                {"active_in_hierarchy", o.active_in_hierarchy()},
                {"children", o.child_count()},
                {"transform", dump_transform(o.transform())},
                {"components", components}};
  if (Json rect = drawn_rect(o, screen_origin); !rect.is_null()) entry["rect"] = std::move(rect);
  out.push_back(std::move(entry));
  for (const auto& child : o.children()) dump_object(*child, screen_origin, out, sections);
}

} // namespace

Json dump_scene(const Runtime& runtime, const Prefs* prefs) {
  Vec2 screen_origin{0, 0};
  if (const Renderer* renderer = runtime.service<Renderer>()) {
    const ScreenRect area = portrait_area(renderer->drawable_size());
    screen_origin = {area.x, area.y};
  }
  Json objects = Json::array();
  Json sections = Json::object();
  for (const Scene* scene : runtime.scenes()) {
    for (const auto& root : scene->roots()) dump_object(*root, screen_origin, objects, sections);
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
  // Closing flushes the buffer, so a write that fails only now, as on a full disk, is seen by the
  // check below.
  out.close();
  if (!out) return Error{"cannot write the scene dump " + file.string()};
  return {};
}

} // namespace zc
