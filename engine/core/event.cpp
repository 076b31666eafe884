/*
 * Loads, dumps, remaps and fires the bindings of events. Loading does the costly and fallible work
 * once: it resolves the target, finds the operation and checks the arguments, so firing only
 * follows stored pointers. A binding ends up in one of two shapes: SetActive on an object, with no
 * operation pointer, or an operation with its component type. The component or live instance is
 * looked up again at every firing, since it can disappear after loading.
 */
#include "engine/core/component_registry.hpp"
#include "engine/core/event_binding.hpp"
#include "engine/core/field_codec.hpp"
#include "engine/core/log.hpp"

#include <fmt/core.h>

#include <string_view>
#include <utility>

namespace zc {

namespace {

constexpr std::string_view kSetActive = "SetActive";

// "Type.Operation" -> {"Type", "Operation"}; "Operation" -> {"", "Operation"}.
std::pair<std::string, std::string> split_operation(const std::string& op) {
  // Splits at the last dot, so the operation name itself never holds one: "a.b.Run" gives "a.b"
  // and "Run".
  const auto dot = op.rfind('.');
  if (dot == std::string::npos) return {"", op};
  return {op.substr(0, dot), op.substr(dot + 1)};
}

} // namespace

void Codec<Event>::load(Event& v, const Json& j, LoadContext& ctx) {
  if (!j.is_array()) content_fail("expected a list of bindings, got " + json_kind(j));
  // Cleared first, so after a failure the event holds just the bindings before the bad one.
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
      // The type that an operation without a "Type." prefix belongs to. It stays null when the
      // target is a plain object, and the operation must then name its type.
      const ComponentType* default_type = nullptr;
      if (!target.empty() && target[0] == '@') {
        binding.instance_type = ctx.component_type(target.substr(1));
        if (!binding.instance_type)
          content_fail("unknown component type '" + target.substr(1) + "'");
        // Refused here because invoke calls live_instance without testing that it is set.
        if (!binding.instance_type->live_instance) {
          content_fail("'" + target.substr(1) + "' keeps no live instance to target");
        }
        default_type = binding.instance_type;
      } else {
        const RefTarget ref = ctx.resolve(target);
        binding.object = ref.object;
        if (ref.component) default_type = ComponentRegistry::global().type_of(*ref.component);
      }
      // Only an unprefixed SetActive on an object is built in. With an "@" target or a type
      // prefix, the name is looked up among that type's operations.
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
        // Invoke casts the live instance through component_type, so the two types must be the
        // same.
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
        // Invoke converts the arguments without checking them again, so they must pass here.
        if (auto problem = binding.operation->check(binding.args); !problem.empty()) {
          content_fail(fmt::format("{}.{} {}", type->name, op_name, problem));
        }
      }
      v.bindings.push_back(std::move(binding));
    } catch (ContentError& e) {
      // Adds the position in the list, so a fault in the third binding is reported at "[2]".
      e.prepend_field("[" + std::to_string(i) + "]");
      throw;
    }
  }
}

Json Codec<Event>::dump(const Event& v) {
  Json out = Json::array();
  for (const auto& b : v.bindings) {
    // An object that is gone dumps as null, and the operation is written with its type even if
    // content left that out.
    Json target = b.instance_type ? Json("@" + b.instance_type->name)
                  : b.object      ? Json(b.object->path())
                                  : Json(nullptr);
    const std::string op =
        b.component_type ? b.component_type->name + "." + b.operation_name : b.operation_name;
    out.push_back({{"target", target}, {"op", op}, {"args", b.args}});
  }
  return out;
}

// Types and operations are shared by all copies; only the object handle can point into the copied
// tree.
void Codec<Event>::remap(Event& v, const RemapTable& remap) {
  for (auto& b : v.bindings) remap_value(b.object, remap);
}

// Defined here, where EventBinding is complete; the header only declares it, and the vector of
// bindings needs the full type to be copied or destroyed.
Event::Event() = default;
Event::~Event() = default;
Event::Event(const Event& other) : bindings(other.bindings) {}
// The assigned-to event keeps its own run-time handlers.
Event& Event::operator=(const Event& other) {
  bindings = other.bindings;
  return *this;
}

// Ids count up from 1 and are not reused: after adding 1 and 2 and removing 1, the next is 3.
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
    // A null operation pointer marks the built-in SetActive; loading has made sure that args[0] is
    // a boolean.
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
    // self turns the Component pointer into the address of the concrete type, which the
    // operation's closure casts back to; the two can differ when T has several bases.
    if (target) b.operation->invoke(b.component_type->self(target), b.args);
  }
  // A handler may add or remove handlers: call a copy.
  auto listeners = listeners_;
  // A handler removed during this loop still runs this time, and one added waits for the next
  // invoke.
  for (const auto& [id, handler] : listeners) handler();
}

} // namespace zc
