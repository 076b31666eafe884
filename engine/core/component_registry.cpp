/*
 * Keeps component descriptions findable by name and by C++ type, and numbers the types for
 * casting. The process-wide registry is built on first use, and dumping goes through type_of to
 * reach the field descriptions.
 */
#include "engine/core/component_registry.hpp"

#include "engine/core/field_codec.hpp"

#include <atomic>

namespace zc {

ComponentRegistry& ComponentRegistry::global() {
  static ComponentRegistry registry;
  return registry;
}

std::uint16_t ComponentRegistry::next_cast_slot() {
  static std::atomic<std::uint16_t> next{0};
  // A failed exchange reloads slot, so two threads that both read 4 leave with 4 and 5.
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
  // Components made by a type's create carry their description; the typeid lookup answers for
  // those built directly.
  if (const ComponentType* known = c.registered_type()) return known;
  auto it = by_type_.find(std::type_index(typeid(c)));
  return it == by_type_.end() ? nullptr : it->second;
}

Json dump_component_fields(const Component& c) {
  const ComponentType* type = ComponentRegistry::global().type_of(c);
  if (!type) return Json::object();
  return dump_record(*type, type->self(const_cast<Component*>(&c)));
}

} // namespace zc
