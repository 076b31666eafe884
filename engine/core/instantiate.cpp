/*
 * Copies scene object trees in two passes. clone_tree first builds the objects and empty
 * components, noting each original and its copy in a RemapTable; copy_detached then fills in the
 * component fields, when the table is complete. Runtime::instantiate copies a single tree this way
 * and places it under a parent or among the roots.
 */
#include "engine/core/log.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/runtime.hpp"

namespace zc {
namespace {

// A component made but not yet filled. The pointers are borrowed, so originals and copies must
// stay alive until the second pass ends.
struct PendingCopy {
  const Component* source;
  Component* copy;
  const ComponentType* type;
};

std::unique_ptr<SceneObject> clone_tree(const SceneObject& original, RemapTable& remap,
                                        std::vector<PendingCopy>& components) {
  auto copy = std::make_unique<SceneObject>(original.name());
  copy->reserve(original.components().size(), original.children().size());
  copy->set_tag(original.tag());
  copy->set_active(original.active_self());
  Transform& t = copy->transform();
  t.set_local_position(original.transform().local_position());
  t.set_local_rotation(original.transform().local_rotation());
  t.set_local_scale(original.transform().local_scale());
  remap.objects.emplace_back(&original, copy.get());
  for (const auto& component : original.components()) {
    const ComponentType* type = ComponentRegistry::global().type_of(*component);
    if (!type) {
      // The component is left out of both lists, so the copy lacks it and references to it are not
      // remapped.
      log::error("cannot copy a component of an unregistered type on '{}'", original.path());
      continue;
    }
    Component& made = copy->add_component(type->create());
    remap.components.emplace_back(component.get(), &made);
    components.push_back({component.get(), &made, type});
  }
  for (const auto& child : original.children()) {
    SceneObject::attach(clone_tree(*child, remap, components), *copy);
  }
  return copy;
}

// Adds to the totals without resetting them, so several trees can be summed.
void count_tree(const SceneObject& o, std::size_t& objects, std::size_t& components) {
  ++objects;
  components += o.components().size();
  for (const auto& child : o.children()) count_tree(*child, objects, components);
}

} // namespace

std::vector<std::unique_ptr<SceneObject>>
copy_detached(std::span<const SceneObject* const> originals) {
  std::size_t object_count = 0;
  std::size_t component_count = 0;
  for (const SceneObject* original : originals) {
    count_tree(*original, object_count, component_count);
  }
  // One table serves all the originals, so a reference from one of them into another leads to that
  // one's copy.
  RemapTable remap;
  remap.objects.reserve(object_count);
  remap.components.reserve(component_count);
  std::vector<PendingCopy> components;
  components.reserve(component_count);
  std::vector<std::unique_ptr<SceneObject>> copies;
  copies.reserve(originals.size());
  for (const SceneObject* original : originals) {
    copies.push_back(clone_tree(*original, remap, components));
  }
  // Fields are copied once the whole tree exists, so references inside it can be remapped.
  for (const auto& c : components) {
    // The const_cast only satisfies the signature of self; copy_record takes the source as const.
    copy_record(*c.type, c.type->self(c.copy), c.type->self(const_cast<Component*>(c.source)),
                remap);
  }
  return copies;
}

SceneObject& Runtime::instantiate(const SceneObject& original, SceneObject* parent) {
  const SceneObject* originals[] = {&original};
  auto copy = std::move(copy_detached(originals).front());
  if (parent) return SceneObject::attach(std::move(copy), *parent);
  // Without a parent, active_ must be set.
  return active_->add_root(std::move(copy));
}

} // namespace zc
