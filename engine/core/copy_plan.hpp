#pragma once
// Trees of scene objects compiled once for copying: every object in order with its parent and
// every component with its type, so a copy is one pass that walks nothing, looks up no type and
// allocates each list at its final size, with the copy's objects and components in one block.
#include "engine/core/remap_table.hpp"
#include "engine/core/scene_object.hpp"

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace zc {

struct ComponentType;

class CopyPlan {
public:
  // Components of an unregistered type cannot be copied: they are left out, with an error.
  explicit CopyPlan(std::span<const SceneObject* const> originals);

  // Detached copies of the originals, which must outlive the plan: nothing wakes until a copy is
  // attached, and references between the originals point to the copies.
  std::vector<std::unique_ptr<SceneObject>> copy() const;
  // The same for a plan of one tree, without a list around its copy.
  std::unique_ptr<SceneObject> copy_one() const;
  // Objects a copy makes, the roots and all below them.
  std::size_t object_count() const { return objects_.size(); }

private:
  static constexpr std::uint32_t kRoot = UINT32_MAX;
  struct ObjectStep {
    const SceneObject* source;
    std::uint32_t parent; // index of an earlier step, or kRoot
    std::uint32_t components;
    std::uint32_t children;
  };
  struct ComponentStep {
    const ComponentType* type;
    const void* source; // the original's record, as the type's fields see it
  };

  void add(const SceneObject& original, std::uint32_t parent);
  // Makes the copy and hands each root to `take_root`.
  template <class TakeRoot> void make(TakeRoot&& take_root) const;

  std::vector<ObjectStep> objects_;       // parents before their children
  std::vector<ComponentStep> components_; // in the order of their objects
  // The originals, with room for their copies.
  RemapTable remap_;
  std::size_t roots_ = 0;
  std::size_t block_bytes_ = 0;
};

} // namespace zc
