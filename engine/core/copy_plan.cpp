/*
 * Flattens scene trees into a list of object steps and a list of component steps, then replays
 * them to build copies. The constructor walks the originals once and adds up the memory that a
 * copy needs. Each replay creates all objects and components first and copies field values last.
 * Positions tie the lists together: entry i of the remap table belongs to step i, for objects and
 * for components alike.
 */
#include "engine/core/copy_plan.hpp"

#include "engine/core/component_registry.hpp"
#include "engine/core/field_codec.hpp"
#include "engine/core/log.hpp"
#include "engine/core/node_memory.hpp"
#include "engine/core/scratch.hpp"

#include <cassert>

namespace zc {

CopyPlan::CopyPlan(std::span<const SceneObject* const> originals) {
  for (const SceneObject* original : originals) {
    add(*original, kRoot);
    ++roots_;
  }
}

// Depth first, so a parent's index is lower than its children's: a root with children A and C,
// where A has a child B, gives steps root, A, B, C with parents kRoot, 0, 1, 0.
void CopyPlan::add(const SceneObject& original, std::uint32_t parent) {
  const auto index = static_cast<std::uint32_t>(objects_.size());
  objects_.push_back({&original, parent, 0, static_cast<std::uint32_t>(original.child_count())});
  remap_.objects.emplace_back(&original, nullptr);
  block_bytes_ += detail::node_footprint(sizeof(SceneObject));
  for (const auto& component : original.components()) {
    const ComponentType* type = ComponentRegistry::global().type_of(*component);
    if (!type) {
      log::error("cannot copy a component of an unregistered type on '{}'", original.path());
      // Skipped before anything is counted, so the step's component count, the remap table and the
      // byte total agree on what will be made.
      continue;
    }
    components_.push_back({type, type->self(component.get())});
    remap_.components.emplace_back(component.get(), nullptr);
    block_bytes_ += detail::node_footprint(type->size);
    ++objects_[index].components;
  }
  // The lists of components and children.
  if (const std::size_t n = objects_[index].components) {
    block_bytes_ += detail::node_footprint(n * sizeof(std::unique_ptr<Component>));
  }
  if (const std::size_t n = original.child_count()) {
    block_bytes_ += detail::node_footprint(n * sizeof(std::unique_ptr<SceneObject>));
  }
  for (const auto& child : original.children()) add(*child, index);
}

template <class TakeRoot> void CopyPlan::make(TakeRoot&& take_root) const {
  // The originals' half of the table is the plan's; only the copies' half is new each time.
  const detail::Scratch<RemapTable> scratch;
  RemapTable& remap = scratch.value();
  // Assigning both lists also resets the copies' half to null.
  remap.objects.assign(remap_.objects.begin(), remap_.objects.end());
  remap.components.assign(remap_.components.begin(), remap_.components.end());
  {
    // The block's scope ends before fields are copied, because block_bytes_ counts only the
    // objects, the components and their lists.
    const detail::NodeBlock block(block_bytes_);
    // Runs on across objects, since components_ is one flat list in object order.
    std::size_t next_component = 0;
    for (std::size_t i = 0; i < objects_.size(); ++i) {
      const ObjectStep& step = objects_[i];
      std::unique_ptr<SceneObject> made(
          new SceneObject(*step.source, step.components, step.children));
      SceneObject& copy = *made;
      // Recorded before any child's step runs, as the child finds its parent's copy here.
      remap.objects[i].second = &copy;
      for (std::uint32_t c = 0; c < step.components; ++c, ++next_component) {
        remap.components[next_component].second =
            &copy.add_component(components_[next_component].type->create());
      }
      if (step.parent == kRoot) {
        take_root(std::move(made));
      } else {
        // Detached: no scene to join and no activity to bring up to date.
        SceneObject& parent = *remap.objects[step.parent].second;
        copy.parent_ = &parent;
        parent.children_.push_back(std::move(made));
      }
    }
  }
  // Fields are copied once the whole tree exists, so references inside it can be remapped.
  for (std::size_t c = 0; c < components_.size(); ++c) {
    const ComponentStep& step = components_[c];
    copy_record(*step.type, step.type->self(remap.components[c].second), step.source, remap);
  }
}

std::vector<std::unique_ptr<SceneObject>> CopyPlan::copy() const {
  std::vector<std::unique_ptr<SceneObject>> roots;
  roots.reserve(roots_);
  make([&](std::unique_ptr<SceneObject> root) { roots.push_back(std::move(root)); });
  return roots;
}

// Each root handed over would replace the one before, so the plan must hold exactly one.
std::unique_ptr<SceneObject> CopyPlan::copy_one() const {
  assert(roots_ == 1);
  std::unique_ptr<SceneObject> root;
  make([&](std::unique_ptr<SceneObject> made) { root = std::move(made); });
  return root;
}

} // namespace zc
