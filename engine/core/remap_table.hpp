#pragma once
// Instantiate: originals to copies, so that references inside a copied tree point into the copy.
#include <utility>
#include <vector>

namespace zc {

class SceneObject;
class Component;

// Templates are small, so flat lists beat hashing here.
struct RemapTable {
  std::vector<std::pair<const SceneObject*, SceneObject*>> objects;
  std::vector<std::pair<const Component*, Component*>> components;

  SceneObject* copy_of(const SceneObject* original) const { return find(objects, original); }
  Component* copy_of(const Component* original) const { return find(components, original); }

private:
  template <class K, class V>
  static V* find(const std::vector<std::pair<const K*, V*>>& list, const K* key) {
    if (!key) return nullptr;
    for (const auto& [from, to] : list) {
      if (from == key) return to;
    }
    return nullptr;
  }
};

} // namespace zc
