#pragma once
// The registry of component types by name: content files name the types of their components, and
// copies and dumps find a component's description through it.
#include "engine/core/json_fwd.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/scene_object.hpp"
#include "engine/core/type_description.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

namespace zc {

class ComponentRegistry {
public:
  static ComponentRegistry& global();

  template <class T> const ComponentType& add(const std::string& name) {
    if (auto it = by_name_.find(name); it != by_name_.end()) return *it->second;
    auto type = std::make_unique<ComponentType>();
    type->name = name;
    static_assert(alignof(T) <= alignof(std::max_align_t), "components are allocated as nodes");
    type->size = sizeof(T);
    const std::uint16_t cast_slot = next_cast_slot();
    type->create = [made = type.get(), cast_slot]() -> std::unique_ptr<Component> {
      auto component = std::make_unique<T>();
      component->set_registered_type(made, cast_slot);
      return component;
    };
    type->self = [](Component* c) -> void* { return static_cast<T*>(c); };
    type->find_on = [](const SceneObject& o) -> Component* { return o.get_component<T>(); };
    if constexpr (Described<T>) {
      Describer<T> d(*type, type.get());
      T::describe(d);
    }
    const ComponentType& ref = *type;
    by_type_[std::type_index(typeid(T))] = type.get();
    in_order_.push_back(type.get());
    by_name_[name] = std::move(type);
    return ref;
  }
  const ComponentType* find(const std::string& name) const;
  const ComponentType* type_of(const Component& c) const;
  // Every type, in the order registered.
  const std::vector<const ComponentType*>& types() const { return in_order_; }

private:
  // Unique across registries, so component_cast's tables never mix two types.
  static std::uint16_t next_cast_slot();

  std::unordered_map<std::string, std::unique_ptr<ComponentType>> by_name_;
  std::unordered_map<std::type_index, const ComponentType*> by_type_;
  std::vector<const ComponentType*> in_order_;
};

template <class T> const ComponentType& register_component(const std::string& name) {
  return ComponentRegistry::global().add<T>(name);
}

// Every described field of a component, as JSON.
Json dump_component_fields(const Component& c);

} // namespace zc
