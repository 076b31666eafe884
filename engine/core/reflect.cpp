#include "engine/core/reflect.hpp"

#include "engine/core/log.hpp"

#include <fmt/core.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace zc {

void content_fail(const std::string& detail) { throw ContentError(detail); }

std::string finite_range_problem(double max) {
  return fmt::format("expected a finite number from {:.2g} to {:.2g}", -max, max);
}

std::string string_from(const Json& j) {
  if (!j.is_string()) content_fail("expected a string, got " + json_kind(j));
  return j.get<std::string>();
}

std::string json_kind(const Json& value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return "a boolean";
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
    return "an integer";
  case Json::value_t::number_float:
    return "a number";
  case Json::value_t::string:
    return "a string";
  case Json::value_t::array:
    return "an array";
  case Json::value_t::object:
    return "an object";
  default:
    return "something else";
  }
}

const FieldDesc* RecordType::field(std::string_view field_name) const {
  for (const auto& f : fields) {
    if (f.name == field_name) return &f;
  }
  return nullptr;
}

const OperationDesc* ComponentType::operation(std::string_view op_name) const {
  for (const auto& op : operations) {
    if (op.name == op_name) return &op;
  }
  return nullptr;
}

void Codec<Color>::load(Color& v, const Json& j, LoadContext&) {
  if (j.is_string()) {
    const std::string text = j.get<std::string>();
    const bool hex = text.size() == 7 || text.size() == 9;
    if (!hex || text[0] != '#' ||
        text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
      content_fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + text + "\"");
    }
    auto channel = [&](std::size_t at) {
      return static_cast<float>(std::strtol(text.substr(at, 2).c_str(), nullptr, 16)) / 255.0f;
    };
    v = {channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0f};
    return;
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
    content_fail("expected a colour [r, g, b, a] or \"#RRGGBB\", got " + json_kind(j));
  }
  float channels[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) content_fail("expected numbers in the colour");
    channels[i] = number_from<float>(j[i]);
  }
  v = {channels[0], channels[1], channels[2], channels[3]};
}

void Codec<Handle<SceneObject>>::load(Handle<SceneObject>& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = nullptr;
    return;
  }
  if (!j.is_string()) content_fail("expected a reference, got " + json_kind(j));
  v = ctx.resolve(j.get<std::string>()).object;
}

Json Codec<Handle<SceneObject>>::dump(const Handle<SceneObject>& v) {
  return v ? Json(v->path()) : Json(nullptr);
}

void Codec<Handle<SceneObject>>::remap(Handle<SceneObject>& v, const RemapTable& remap) {
  if (SceneObject* copy = remap.copy_of(v.get())) v = copy;
}

Json dump_component_ref(const Component* c) {
  if (!c) return nullptr;
  const ComponentType* type = ComponentRegistry::global().type_of(*c);
  return c->object().path() + (type ? "#" + type->name : std::string());
}

namespace {

constexpr std::string_view kSetActive = "SetActive";

// "Type.Operation" -> {"Type", "Operation"}; "Operation" -> {"", "Operation"}.
std::pair<std::string, std::string> split_operation(const std::string& op) {
  const auto dot = op.rfind('.');
  if (dot == std::string::npos) return {"", op};
  return {op.substr(0, dot), op.substr(dot + 1)};
}

} // namespace

void Codec<Event>::load(Event& v, const Json& j, LoadContext& ctx) {
  if (!j.is_array()) content_fail("expected a list of bindings, got " + json_kind(j));
  v.bindings.clear();
  for (std::size_t i = 0; i < j.size(); ++i) {
    try {
      const Json& b = j[i];
      if (!b.is_object() || !b.contains("target") || !b.contains("op") ||
          !b["target"].is_string() || !b["op"].is_string()) {
        content_fail("a binding is {\"target\": ..., \"op\": ..., \"args\": [...]}");
      }
      EventBinding binding;
      const std::string target = b["target"].get<std::string>();
      auto [type_name, op_name] = split_operation(b["op"].get<std::string>());
      binding.operation_name = op_name;
      if (b.contains("args")) binding.args = b["args"];
      const ComponentType* default_type = nullptr;
      if (!target.empty() && target[0] == '@') {
        binding.instance_type = ctx.component_type(target.substr(1));
        if (!binding.instance_type)
          content_fail("unknown component type '" + target.substr(1) + "'");
        if (!binding.instance_type->live_instance) {
          content_fail("'" + target.substr(1) + "' keeps no live instance to target");
        }
        default_type = binding.instance_type;
      } else {
        const RefTarget ref = ctx.resolve(target);
        binding.object = ref.object;
        if (ref.component) default_type = ComponentRegistry::global().type_of(*ref.component);
      }
      if (type_name.empty() && op_name == kSetActive && binding.object) {
        if (!binding.args.is_array() || binding.args.size() != 1 || !binding.args[0].is_boolean()) {
          content_fail("SetActive takes one boolean");
        }
      } else {
        const ComponentType* type =
            type_name.empty() ? default_type : ctx.component_type(type_name);
        if (!type) {
          content_fail(type_name.empty()
                           ? fmt::format("operation '{0}' needs a type: \"Type.{0}\"", op_name)
                           : "unknown component type '" + type_name + "'");
        }
        if (binding.instance_type && type != binding.instance_type) {
          content_fail("operation of '" + type->name + "' on an instance of '" +
                       binding.instance_type->name + "'");
        }
        if (binding.object && !type->find_on(*binding.object)) {
          content_fail("'" + target + "' has no " + type->name);
        }
        binding.component_type = type;
        binding.operation = type->operation(op_name);
        if (!binding.operation) content_fail(type->name + " has no operation '" + op_name + "'");
        if (auto problem = binding.operation->check(binding.args); !problem.empty()) {
          content_fail(fmt::format("{}.{} {}", type->name, op_name, problem));
        }
      }
      v.bindings.push_back(std::move(binding));
    } catch (ContentError& e) {
      e.prepend_field("[" + std::to_string(i) + "]");
      throw;
    }
  }
}

Json Codec<Event>::dump(const Event& v) {
  Json out = Json::array();
  for (const auto& b : v.bindings) {
    Json target = b.instance_type ? Json("@" + b.instance_type->name)
                  : b.object      ? Json(b.object->path())
                                  : Json(nullptr);
    const std::string op =
        b.component_type ? b.component_type->name + "." + b.operation_name : b.operation_name;
    out.push_back({{"target", target}, {"op", op}, {"args", b.args}});
  }
  return out;
}

void Codec<Event>::remap(Event& v, const RemapTable& remap) {
  for (auto& b : v.bindings) remap_value(b.object, remap);
}

void load_record(const RecordType& type, void* self, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) content_fail("expected an object, got " + json_kind(j));
  for (const auto& [key, value] : j.items()) {
    const FieldDesc* field = type.field(key);
    if (!field) {
      ContentError e("unknown field" + (type.name.empty() ? "" : " of " + type.name));
      e.field = key;
      throw e;
    }
    field->load(self, value, ctx);
  }
  check_required_fields(type, self);
}

void check_required_fields(const RecordType& type, const void* self) {
  for (const auto& f : type.fields) {
    if (!f.check) continue;
    if (std::string problem = f.check(self); !problem.empty()) {
      ContentError e(problem);
      e.field = f.name;
      throw e;
    }
  }
}

Json dump_record(const RecordType& type, const void* self) {
  Json out = Json::object();
  for (const auto& f : type.fields) out[f.name] = f.dump(self);
  return out;
}

void copy_record(const RecordType& type, void* dst, const void* src, const RemapTable& remap) {
  if (dst != src) {
    auto* to = static_cast<unsigned char*>(dst);
    const auto* from = static_cast<const unsigned char*>(src);
    for (const auto& range : type.plain_ranges) {
      std::memcpy(to + range.offset, from + range.offset, range.size);
    }
  }
  for (const std::size_t i : type.copied_fields) type.fields[i].copy(dst, src, remap);
}

ComponentRegistry& ComponentRegistry::global() {
  static ComponentRegistry registry;
  return registry;
}

std::uint16_t ComponentRegistry::next_cast_slot() {
  static std::atomic<std::uint16_t> next{0};
  std::uint16_t slot = next.load();
  // Stops at kNoCastSlot: later types are answered by dynamic_cast alone.
  while (slot < Component::kNoCastSlot && !next.compare_exchange_weak(slot, slot + 1)) {
  }
  return slot;
}

const ComponentType* ComponentRegistry::find(const std::string& name) const {
  auto it = by_name_.find(name);
  return it == by_name_.end() ? nullptr : it->second.get();
}

const ComponentType* ComponentRegistry::type_of(const Component& c) const {
  if (const ComponentType* known = c.registered_type()) return known;
  auto it = by_type_.find(std::type_index(typeid(c)));
  return it == by_type_.end() ? nullptr : it->second;
}

Json dump_component_fields(const Component& c) {
  const ComponentType* type = ComponentRegistry::global().type_of(c);
  if (!type) return Json::object();
  return dump_record(*type, type->self(const_cast<Component*>(&c)));
}

// ---- Event ----

Event::ListenerId Event::add_listener(std::function<void()> handler) {
  const ListenerId id = next_id_++;
  listeners_.emplace_back(id, std::move(handler));
  return id;
}

void Event::remove_listener(ListenerId id) {
  std::erase_if(listeners_, [id](const auto& l) { return l.first == id; });
}

void Event::invoke() const {
  for (const auto& b : bindings) {
    if (!b.operation && b.operation_name == kSetActive) {
      if (b.object) {
        b.object->set_active(b.args[0].get<bool>());
      } else {
        log::warning("event target of SetActive is gone");
      }
      continue;
    }
    Component* target = nullptr;
    if (b.instance_type) {
      target = b.instance_type->live_instance();
      if (!target) log::warning("no live {} for {}", b.instance_type->name, b.operation_name);
    } else if (b.object) {
      target = b.component_type->find_on(*b.object);
      if (!target)
        log::warning("event target {} has no {}", b.object->path(), b.component_type->name);
    } else {
      log::warning("event target of {}.{} is gone", b.component_type->name, b.operation_name);
    }
    if (target) b.operation->invoke(b.component_type->self(target), b.args);
  }
  // A handler may add or remove handlers: call a copy.
  auto listeners = listeners_;
  for (const auto& [id, handler] : listeners) handler();
}

} // namespace zc
