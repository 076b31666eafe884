#pragma once
// One authored binding of an Event: its target, the operation and the literal arguments.
#include "engine/core/event.hpp"
#include "engine/core/handle.hpp"

#include <nlohmann/json.hpp>

#include <string>

namespace zc {

struct ComponentType;
struct OperationDesc;

struct EventBinding {
  // Exactly one of these: an object target, or a type whose live instance is the target.
  Handle<SceneObject> object;
  const ComponentType* instance_type = nullptr;
  // Null with object-level operations ("SetActive").
  const ComponentType* component_type = nullptr;
  const OperationDesc* operation = nullptr;
  std::string operation_name;
  nlohmann::json args = nlohmann::json::array();
};

} // namespace zc
