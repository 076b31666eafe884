#include "engine/core/scene_object.hpp"

#include "engine/core/runtime.hpp"
#include "engine/core/scratch.hpp"

#include <algorithm>
#include <cassert>

namespace zc {

SceneObject::SceneObject(std::string name) : name_(std::move(name)) {}

SceneObject::SceneObject(const SceneObject& original, std::size_t components, std::size_t children)
    : name_(original.name_), tag_(original.tag_), active_self_(original.active_self_) {
  transform_.copy_local(original.transform_);
  reserve(components, children);
}

SceneObject::~SceneObject() {
  // Children first, then components: a component's destructor may still look at its children.
  children_.clear();
  components_.clear();
}

Runtime* SceneObject::runtime() const { return scene_ ? scene_->runtime() : nullptr; }

void SceneObject::collect_activity_changes(std::vector<SceneObject*>& changed) {
  const bool parent_active = parent_ ? parent_->active_in_hierarchy_ : runtime() != nullptr;
  const bool now = parent_active && active_self_;
  if (now == active_in_hierarchy_) return;
  active_in_hierarchy_ = now;
  changed.push_back(this);
  for (auto& child : children_) child->collect_activity_changes(changed);
}

void SceneObject::refresh_activity() {
  // Detached trees (templates, copies being built) are never active and run no hooks.
  if (!runtime() && !active_in_hierarchy_) return;
  // The whole subtree takes its new activity first, so a hook that looks around (finds by tag)
  // sees every object that is active, also those whose own hooks have not run yet.
  const detail::Scratch<std::vector<SceneObject*>> scratch;
  std::vector<SceneObject*>& changed = scratch.value();
  changed.clear();
  collect_activity_changes(changed);
  Runtime* rt = runtime();
  if (changed.empty() || !rt) return;
  rt->on_hierarchy_changed();
  for (SceneObject* o : changed) {
    auto& components = o->components_;
    if (o->active_in_hierarchy_) {
      // A hook may deactivate the object again; then its remaining components stay disabled.
      for (std::size_t i = 0; i < components.size() && o->active_in_hierarchy_; ++i) {
        rt->enable_component(*components[i]);
      }
    } else {
      for (std::size_t i = 0; i < components.size() && !o->active_in_hierarchy_; ++i) {
        components[i]->stop_all_routines();
        rt->disable_component(*components[i]);
      }
    }
  }
}

std::size_t SceneObject::sibling_index() const {
  const auto& siblings = parent_ ? parent_->children_ : scene_ ? scene_->roots_ : children_;
  for (std::size_t i = 0; i < siblings.size(); ++i) {
    if (siblings[i].get() == this) return i;
  }
  return 0;
}

SceneObject* SceneObject::find_child(std::string_view path) const {
  const SceneObject* at = this;
  while (!path.empty()) {
    const auto slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    if (name.empty()) continue;
    const SceneObject* next = nullptr;
    for (const auto& child : at->children_) {
      if (child->name_ == name) {
        next = child.get();
        break;
      }
    }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<SceneObject*>(at);
}

SceneObject& SceneObject::create_child(std::string name) {
  return attach(std::make_unique<SceneObject>(std::move(name)), *this);
}

SceneObject& SceneObject::attach(std::unique_ptr<SceneObject> object, SceneObject& parent) {
  assert(!object->parent_ && !object->scene_);
  SceneObject& ref = *object;
  ref.place_under(std::move(object), &parent, parent.scene_);
  return ref;
}

std::unique_ptr<SceneObject> SceneObject::detach() {
  auto& owner = parent_ ? parent_->children_ : scene_->roots_;
  // From the back: tearing a scene down and destroying what was made last both take the last.
  auto found =
      std::find_if(owner.rbegin(), owner.rend(), [&](const auto& p) { return p.get() == this; });
  assert(found != owner.rend());
  std::unique_ptr<SceneObject> self = std::move(*found);
  owner.erase(std::next(found).base());
  if (Runtime* rt = runtime()) rt->on_hierarchy_changed();
  parent_ = nullptr;
  return self;
}

void SceneObject::place_under(std::unique_ptr<SceneObject> self, SceneObject* parent,
                              Scene* scene) {
  parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(self));
  } else {
    scene->roots_.push_back(std::move(self));
  }
  set_scene_recursive(parent ? parent->scene_ : scene);
  if (Runtime* rt = runtime()) rt->on_hierarchy_changed();
  refresh_activity();
}

void SceneObject::set_scene_recursive(Scene* scene) {
  scene_ = scene;
  for (auto& child : children_) child->set_scene_recursive(scene);
}

void SceneObject::set_parent(SceneObject* parent, bool keep_world) {
  if (parent == parent_ && parent) return;
  for (SceneObject* p = parent; p; p = p->parent_) {
    assert(p != this && "an object cannot become its own descendant");
    if (p == this) return;
  }
  const Vec3 world_position = transform_.position();
  const Quat world_rotation = transform_.rotation();
  Scene* scene = parent ? parent->scene_ : scene_;
  auto self = detach();
  place_under(std::move(self), parent, scene);
  if (keep_world) {
    transform_.set_position(world_position);
    transform_.set_rotation(world_rotation);
  }
}

Component& SceneObject::add_component(std::unique_ptr<Component> component) {
  Component& ref = *component;
  ref.object_ = this;
  ref.object_dying_ = destroy_pending_;
  components_.push_back(std::move(component));
  if (Runtime* rt = runtime()) {
    rt->on_hierarchy_changed();
    if (active_in_hierarchy_) rt->enable_component(ref);
  }
  return ref;
}

std::string SceneObject::path() const {
  if (!parent_) return name_;
  return parent_->path() + "/" + name_;
}

void SceneObject::destroy() {
  if (destroy_pending_) return;
  destroy_pending_ = true;
  for (auto& c : components_) c->object_dying_ = true;
  if (Runtime* rt = runtime()) {
    rt->on_hierarchy_changed();
    rt->queue_destroy(*this);
  }
}

Scene::~Scene() = default;

SceneObject& Scene::create_root(std::string name) {
  return add_root(std::make_unique<SceneObject>(std::move(name)));
}

SceneObject& Scene::add_root(std::unique_ptr<SceneObject> object) {
  assert(!object->parent_ && !object->scene_);
  SceneObject& ref = *object;
  ref.place_under(std::move(object), nullptr, this);
  return ref;
}

} // namespace zc
