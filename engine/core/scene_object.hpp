#pragma once
// A node of the scene: name, tag, own active flag, ordered children, a transform and components.
// A scene owns its root objects; an object owns its children and components.
#include "engine/core/component.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/transform.hpp"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zc {

class Scene;
class Runtime;

class SceneObject {
public:
  using Children = std::vector<std::unique_ptr<SceneObject>,
                               detail::NodeAllocator<std::unique_ptr<SceneObject>>>;
  using Components =
      std::vector<std::unique_ptr<Component>, detail::NodeAllocator<std::unique_ptr<Component>>>;
  // A detached object: owned by the caller, in no scene, with no lifecycle until attached.
  explicit SceneObject(std::string name = "Object");
  ~SceneObject();
  SceneObject(const SceneObject&) = delete;
  SceneObject& operator=(const SceneObject&) = delete;
  static void* operator new(std::size_t size) { return detail::new_node(size); }
  static void operator delete(void* object) noexcept { detail::delete_node(object); }

  const std::string& name() const { return name_; }
  void set_name(std::string name) { name_ = std::move(name); }
  const std::string& tag() const { return tag_; }
  void set_tag(std::string tag) { tag_ = std::move(tag); }

  bool active_self() const { return active_self_; }
  // Active and all ancestors active, in a live scene.
  bool active_in_hierarchy() const { return active_in_hierarchy_; }
  void set_active(bool active) {
    if (active_self_ == active) return;
    active_self_ = active;
    refresh_activity();
  }

  SceneObject* parent() const { return parent_; }
  std::size_t child_count() const { return children_.size(); }
  SceneObject& child(std::size_t index) const { return *children_.at(index); }
  const Children& children() const { return children_; }
  std::size_t sibling_index() const;
  // A direct child by name, or a "/"-separated path of names below this object.
  SceneObject* find_child(std::string_view path) const;

  // A new child, attached last.
  SceneObject& create_child(std::string name);
  // Moves this object under `parent` (last child), or to the root of its scene when null.
  // The local placement is kept unless `keep_world` is set.
  void set_parent(SceneObject* parent, bool keep_world = false);
  // Attaches a detached object as the last child of `parent`, keeping its local placement.
  static SceneObject& attach(std::unique_ptr<SceneObject> object, SceneObject& parent);

  Transform& transform() { return transform_; }
  const Transform& transform() const { return transform_; }

  template <class T, class... Args> T& add_component(Args&&... args) {
    return static_cast<T&>(add_component(std::make_unique<T>(std::forward<Args>(args)...)));
  }
  Component& add_component(std::unique_ptr<Component> component);
  const Components& components() const { return components_; }
  // Room for that many components and children, so a copy being built allocates its lists once.
  void reserve(std::size_t components, std::size_t children) {
    components_.reserve(components);
    children_.reserve(children);
  }

  template <class T> T* get_component() const {
    for (const auto& c : components_) {
      if (auto* t = component_cast<T>(c.get())) return t;
    }
    return nullptr;
  }
  // This object, then its descendants depth first; inactive objects are skipped unless asked.
  template <class T> T* get_component_in_children(bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return nullptr;
    if (auto* t = get_component<T>()) return t;
    for (const auto& child : children_) {
      if (auto* t = child->get_component_in_children<T>(include_inactive)) return t;
    }
    return nullptr;
  }
  template <class T>
  void get_components_in_children(std::vector<T*>& out, bool include_inactive = false) const {
    if (!include_inactive && !active_in_hierarchy_) return;
    for (const auto& c : components_) {
      if (auto* t = component_cast<T>(c.get())) out.push_back(t);
    }
    for (const auto& child : children_) child->get_components_in_children(out, include_inactive);
  }

  Scene* scene() const { return scene_; }
  // The runtime of a live scene, else null.
  Runtime* runtime() const;
  // Names from the root joined by "/".
  std::string path() const;

  // Marks this object (and so its children) for destruction at the end of the frame.
  void destroy();
  bool destroy_pending() const { return destroy_pending_; }

  const std::shared_ptr<detail::Anchor<SceneObject>>& anchor() const {
    return lifetime_.anchor(const_cast<SceneObject*>(this));
  }

private:
  friend class Scene;
  friend class Runtime;
  friend class CopyPlan;

  // A detached object with the name, tag, own activity and local placement of `original`, with
  // room for that many components and children.
  SceneObject(const SceneObject& original, std::size_t components, std::size_t children);

  std::unique_ptr<SceneObject> detach();
  void place_under(std::unique_ptr<SceneObject> self, SceneObject* parent, Scene* scene);
  void set_scene_recursive(Scene* scene);
  // Brings active_in_hierarchy up to date for this subtree, running enable/disable hooks.
  void refresh_activity();
  void collect_activity_changes(std::vector<SceneObject*>& changed);

  std::string name_;
  std::string tag_ = "Untagged";
  bool active_self_ = true;
  bool active_in_hierarchy_ = false;
  bool destroy_pending_ = false;
  SceneObject* parent_ = nullptr;
  Scene* scene_ = nullptr;
  Transform transform_{*this};
  Children children_;
  Components components_;
  detail::Lifetime<SceneObject> lifetime_;
};

template <class T> T* Component::get_component() const { return object().get_component<T>(); }

// The root objects of one loaded scene (or of the scene of objects that survive scene changes).
class Scene {
public:
  explicit Scene(std::string name) : name_(std::move(name)) {}
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  const std::string& name() const { return name_; }
  const SceneObject::Children& roots() const { return roots_; }
  SceneObject& create_root(std::string name);
  SceneObject& add_root(std::unique_ptr<SceneObject> object);
  // Live: installed in a runtime, so its objects get lifecycle calls.
  bool live() const { return runtime_ != nullptr; }
  Runtime* runtime() const { return runtime_; }

private:
  friend class SceneObject;
  friend class Runtime;

  std::string name_;
  SceneObject::Children roots_;
  Runtime* runtime_ = nullptr;
};

} // namespace zc
