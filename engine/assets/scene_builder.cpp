/*
 * Turns the JSON of one scene or template file into detached object trees, in two passes. The
 * first makes objects and components, registers ids and queues the component fields; the second,
 * fill_fields(), loads those fields once every id is known. Each file gets its own FileLoadContext
 * and Builder, so ids, queued fields and the object count are kept per file. A template instance
 * goes through the asset database, which may run build() for the template's file in the middle of
 * the outer one; the resulting trees are then copied and changed.
 */
#include "engine/assets/scene_builder.hpp"

#include "engine/core/component_registry.hpp"
#include "engine/core/runtime.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <cctype>
#include <span>
#include <string_view>

namespace zc {
namespace {

using Objects = std::vector<std::unique_ptr<SceneObject>>;

// Component fields are loaded once every object of the file exists, so references may point
// forward in the file.
struct PendingFields {
  Component* component;
  const ComponentType* type;
  // Points into the document given to build(), which must stay alive and unchanged until
  // fill_fields() has run.
  const Json* json;
  std::string object_path;
  // How an override named the component ("Text", "TweenAnimation[1]"); empty for a component
  // entry, whose "type" key is no field.
  std::string override_key;
};

// Decides which keys apply() takes: only instances and overrides may name component types as keys,
// and only an instance may carry "template" and "overrides".
enum class Entry { object, instance, override };

std::string join(const std::string& parent_path, const std::string& name) {
  if (name.empty()) return parent_path;
  return parent_path.empty() ? name : parent_path + "/" + name;
}

// A name that is not a string falls back here without an error; apply() is what rejects it, with
// the object's path filled in.
std::string name_in(const Json& j, const std::string& otherwise) {
  return j.contains("name") && j["name"].is_string() ? j["name"].get<std::string>() : otherwise;
}

// Where `word` first occurs in `text` at or after `from`, or npos: Knuth-Morris-Pratt, so a search
// takes time linear in the lengths whatever the letters repeat.
std::size_t find_from(std::string_view text, std::string_view word, std::size_t from,
                      std::vector<std::size_t>& border) {
  // border[n] is the length of the longest proper prefix of the word's first n letters that also
  // ends them: "aab" gives 0, 0, 1, 0. The word must not be empty, since word[0] is read for every
  // letter of the text; matches() skips empty pieces for that reason.
  border.assign(word.size() + 1, 0);
  for (std::size_t i = 1, k = 0; i < word.size(); ++i) {
    while (k > 0 && word[i] != word[k]) k = border[k];
    if (word[i] == word[k]) ++k;
    border[i + 1] = k;
  }
  for (std::size_t i = from, k = 0; i < text.size(); ++i) {
    while (k > 0 && text[i] != word[k]) k = border[k];
    if (text[i] == word[k]) ++k;
    // Returning at the first full match keeps k below the word's size, so word[k] stays in range.
    // Searching "aaab" for "aab", the mismatch at index 2 drops k from 2 to 1 rather than to 0,
    // and the match ends at index 3, giving 3 + 1 - 3 = 1.
    if (k == word.size()) return i + 1 - k;
  }
  return std::string_view::npos;
}

// A name against a pattern in which "*" stands for any run of characters. The pieces between
// stars are found left to right, each at its first place: an earlier place never leaves less
// room for the rest, so no choice is ever taken back and matching is linear, not exponential.
bool matches(std::string_view name, std::string_view pattern) {
  const auto first_star = pattern.find('*');
  if (first_star == std::string_view::npos) return name == pattern;
  const auto last_star = pattern.rfind('*');
  const std::string_view head = pattern.substr(0, first_star);
  const std::string_view tail = pattern.substr(last_star + 1);
  // The size test keeps head and tail from sharing letters: "aba" starts with "ab" and ends with
  // "ba", yet does not match "ab*ba", because 2 + 2 is more than 3.
  if (head.size() + tail.size() > name.size() || !name.starts_with(head) || !name.ends_with(tail)) {
    return false;
  }
  const std::string_view middle = name.substr(head.size(), name.size() - head.size() - tail.size());
  std::vector<std::size_t> border;
  std::size_t at = 0;
  // Walks from star to star and takes the piece between each pair; with a single star there is
  // none, and head and tail have decided already. In "a*b*c" the stars are at 1 and 3, so the
  // piece is one letter from index 2, "b".
  for (std::size_t star = first_star; star != last_star;) {
    const std::size_t next = pattern.find('*', star + 1);
    const std::string_view piece = pattern.substr(star + 1, next - star - 1);
    star = next;
    if (piece.empty()) continue;
    const std::size_t found = find_from(middle, piece, at, border);
    if (found == std::string_view::npos) return false;
    // The next search starts behind this piece, so two pieces cannot claim the same letters.
    at = found + piece.size();
  }
  return true;
}

// The objects a path of names picks among `level` and below: a name picks the first object of
// that name, a pattern with "*" every object it matches.
void pick(std::span<const std::unique_ptr<SceneObject>> level, std::string_view path,
          std::vector<SceneObject*>& out) {
  const auto slash = path.find('/');
  const std::string_view pattern = path.substr(0, slash);
  const bool every = pattern.find('*') != std::string_view::npos;
  for (const auto& o : level) {
    if (!matches(o->name(), pattern)) continue;
    if (slash == std::string_view::npos) {
      out.push_back(o.get());
    } else {
      pick(o->children(), path.substr(slash + 1), out);
    }
    if (!every) break;
  }
}

// Serves one file: entry() for each root in turn, then fill_fields() once, since the queue is not
// emptied afterwards. An exception ends the build, and the half-made trees go with their owners.
class Builder {
public:
  explicit Builder(FileLoadContext& ctx) : ctx_(ctx) {}

  // One entry of a list of objects: an object, or the copies a template instance makes.
  void entry(const Json& j, const std::string& parent_path, Objects& out) {
    if (!j.is_object()) fail(parent_path, "expected an object, got " + json_kind(j));
    if (j.contains("template")) {
      instance(j, parent_path, out);
      return;
    }
    const std::string name = name_in(j, "Object");
    count_objects(1, join(parent_path, name));
    auto made = std::make_unique<SceneObject>(name);
    apply(*made, j, join(parent_path, name), Entry::object);
    out.push_back(std::move(made));
  }

  // The deepest template nesting among the instances built.
  int depth() const { return depth_; }

  // Fields are loaded in the order they were queued, so when two overrides set the same field, the
  // later one is loaded last.
  void fill_fields() {
    for (const auto& p : pending_) {
      void* self = p.type->self(p.component);
      const bool component_entry = p.override_key.empty();
      for (const auto& [key, value] : p.json->items()) {
        // Ids were registered when the component was queued, so they are skipped here.
        if (key == "id" || (component_entry && key == "type")) continue;
        const FieldDesc* field = p.type->field(key);
        try {
          if (!field) content_fail(p.type->name + " has no such field");
          field->load(self, value, ctx_);
        } catch (ContentError& e) {
          // An error that already names a file comes from another asset and keeps the place it
          // reports.
          if (!e.file.empty()) throw;
          e.object = p.object_path;
          if (!field) e.field = key;
          // An override is named by its full key, such as "TweenAnimation[1]", to show which
          // component was meant. For an unknown field in a component entry the type is left out,
          // as the message already holds it.
          if (!component_entry) {
            e.prepend_field(p.override_key);
          } else if (field) {
            e.prepend_field(p.type->name);
          }
          throw;
        }
      }
    }
    // Required fields once every entry and override of the file has been applied.
    for (const auto& p : pending_) {
      try {
        // A template file goes through this check when it is built itself, so an instance's
        // override cannot supply a required field that the template leaves unset.
        check_required_fields(*p.type, p.type->self(p.component));
      } catch (ContentError& e) {
        e.object = p.object_path;
        e.prepend_field(p.type->name);
        throw;
      }
    }
  }

private:
  // Checked before the objects are made, so an oversized file takes no memory for them.
  void count_objects(std::size_t more, const std::string& object_path) {
    // Each template is a file held to the same limit. With a template of 3000 objects, three
    // instances make 9000 and pass; the fourth makes 12000 and fails before it is copied.
    objects_ += more;
    if (objects_ > kMaxObjects) {
      fail(object_path, fmt::format("the file makes more than {} objects, the copies of its "
                                    "templates included",
                                    kMaxObjects));
    }
  }

  // Leaves the file empty for build() to fill in. Code inside a try block that adds the object and
  // field uses content_fail() instead.
  [[noreturn]] void fail(const std::string& object_path, const std::string& detail,
                         const std::string& field = {}) {
    ContentError e(detail);
    e.object = object_path;
    e.field = field;
    throw e;
  }

  // The order matters: load the template, count its objects, copy it, look up every override
  // target, apply the entry's own keys to a single root, then apply the overrides. The copies
  // reach `out` only at the end.
  void instance(const Json& j, const std::string& parent_path, Objects& out) {
    const Json& ref = j["template"];
    std::shared_ptr<Template> made;
    try {
      if (!ref.is_string()) content_fail("expected a template path, got " + json_kind(ref));
      // The null decoder means templates load only through the loader set by
      // register_template_loader(); that loader is also what makes the cast to Template valid.
      made = std::static_pointer_cast<Template>(
          ctx_.load_asset(std::type_index(typeid(Template)), ref.get<std::string>(), nullptr).ptr);
      // A template without instances has depth 1 and each level adds one, so a template of depth
      // 15 may still be placed, making its holder 16 deep, and one of depth 16 may not.
      if (made->depth() >= Template::kMaxDepth) {
        content_fail("'" + ref.get<std::string>() + "' already nests templates " +
                     std::to_string(made->depth()) + " deep, the most there may be");
      }
    } catch (ContentError& e) {
      // Faults inside the template's file keep the object path found there; only faults of the
      // reference itself are put on this entry.
      if (e.file.empty()) e.object = join(parent_path, name_in(j, ""));
      e.prepend_field("template");
      throw;
    }
    const std::string& shown = ref.get_ref<const std::string&>();
    depth_ = std::max(depth_, made->depth());
    count_objects(made->object_count(), join(parent_path, name_in(j, made->root().name())));
    Objects copies = made->plan().copy();
    const bool single = copies.size() == 1;
    const std::string root_path =
        single ? join(parent_path, name_in(j, copies[0]->name())) : parent_path;

    // Paths name objects as the template has them, so all are looked up before any renaming.
    std::vector<std::pair<SceneObject*, const Json*>> changes;
    if (j.contains("overrides")) {
      const Json& overrides = j["overrides"];
      if (!overrides.is_object()) {
        fail(root_path, "expected {\"path\": {...}, ...}, got " + json_kind(overrides),
             "overrides");
      }
      for (const auto& [path, change] : overrides.items()) {
        // pick() recurses once for each name in the path, so this limit also bounds its depth.
        if (path.size() > kMaxOverridePath) {
          fail(root_path,
               fmt::format("an override path has at most {} characters, '{}...' has {}",
                           kMaxOverridePath, path.substr(0, 24), path.size()),
               "overrides");
        }
        std::vector<SceneObject*> targets;
        // With a single root the search starts at its children, so the root is changed only by the
        // entry's own keys. The instance's own "children" are not attached yet, so paths reach
        // only what the template brought.
        pick(single ? std::span(copies[0]->children()) : std::span(copies), path, targets);
        if (targets.empty())
          fail(root_path, fmt::format("'{}' has no object '{}'", shown, path), "overrides");
        if (!change.is_object()) {
          fail(root_path, "expected the changes of '" + path + "', got " + json_kind(change),
               "overrides");
        }
        // One object may be picked by several overrides; each is then applied to it in turn.
        for (SceneObject* target : targets) changes.emplace_back(target, &change);
      }
    }
    if (single) {
      apply(*copies[0], j, root_path, Entry::instance);
    } else {
      for (const auto& [key, value] : j.items()) {
        if (key != "template" && key != "overrides") {
          fail(root_path, "'" + shown + "' holds several objects, so only \"overrides\" apply",
               key);
        }
      }
    }
    // Targets are held as pointers, so a rename by the entry or by an earlier override does not
    // lose them.
    for (const auto& [target, change] : changes) {
      apply(*target, *change, join(parent_path, target->path()), Entry::override);
    }
    for (auto& copy : copies) out.push_back(std::move(copy));
  }

  // The keys of an object entry, an instance's or an override's, applied to `o`.
  void apply(SceneObject& o, const Json& j, const std::string& path, Entry kind) {
    // Only keys that are written change anything, so whatever an instance leaves out keeps the
    // template's value.
    for (const auto& [key, value] : j.items()) {
      // Both lists wait until the other keys are done, whatever their order in the file. A key
      // like "Button[1]" therefore counts only the components the object already had, not those
      // this same entry adds.
      if (key == "components" || key == "children") continue;
      if (kind == Entry::instance && (key == "template" || key == "overrides")) continue;
      try {
        if (key == "name") {
          if (!value.is_string()) content_fail("expected a string");
          o.set_name(value.get<std::string>());
        } else if (key == "id") {
          if (!value.is_string()) content_fail("expected a string");
          ctx_.add_id(value.get<std::string>(), {&o, nullptr}, path);
        } else if (key == "tag") {
          std::string tag;
          load_value(tag, value, ctx_);
          o.set_tag(tag);
        } else if (key == "active") {
          bool active = true;
          load_value(active, value, ctx_);
          o.set_active(active);
        } else if (key == "position") {
          Vec3 p;
          load_value(p, value, ctx_);
          o.transform().set_local_position(p);
        } else if (key == "rotation") {
          Vec3 euler;
          load_value(euler, value, ctx_);
          o.transform().set_local_euler_angles(euler);
        } else if (key == "scale") {
          Vec3 s;
          load_value(s, value, ctx_);
          o.transform().set_local_scale(s);
        } else if (kind != Entry::object && !key.empty() &&
                   std::isupper(static_cast<unsigned char>(key.front()))) {
          // A capital first letter marks a component type, so a misspelt "postion" is reported as
          // an unknown key and not as a missing component.
          override_component(o, key, value, path);
        } else {
          content_fail("unknown key");
        }
      } catch (ContentError& e) {
        if (e.file.empty()) e.object = path;
        e.prepend_field(key);
        throw;
      }
    }
    if (j.contains("components")) {
      const Json& list = j["components"];
      if (!list.is_array()) fail(path, "expected a list", "components");
      for (const Json& c : list) component(o, c, path);
    }
    if (j.contains("children")) {
      const Json& list = j["children"];
      if (!list.is_array()) fail(path, "expected a list", "children");
      for (const Json& child : list) {
        // One child entry can give several objects when it places a template of several, so the
        // results are collected and attached one by one.
        Objects made;
        entry(child, path, made);
        for (auto& m : made) SceneObject::attach(std::move(m), o);
      }
    }
  }

  void component(SceneObject& owner, const Json& j, const std::string& path) {
    if (!j.is_object() || !j.contains("type") || !j["type"].is_string()) {
      fail(path, "a component is {\"type\": \"Name\", ...fields}", "components");
    }
    const std::string type_name = j["type"].get<std::string>();
    const ComponentType* type = ctx_.component_type(type_name);
    if (!type) fail(path, "unknown component type '" + type_name + "'", "components");
    // The component exists from here on with its fields still unset by the file; they wait in
    // pending_, so that a "#id" may name something further down.
    Component& made = owner.add_component(type->create());
    if (j.contains("id")) {
      if (!j["id"].is_string()) fail(path, "expected a string", type_name + ".id");
      ctx_.add_id(j["id"].get<std::string>(), {&owner, &made}, path);
    }
    pending_.push_back({&made, type, &j, path, {}});
  }

  // "Type" or "Type[n]" (the n-th component of that type, from 0) with the fields to set.
  void override_component(SceneObject& o, const std::string& key, const Json& fields,
                          const std::string& path) {
    std::string type_name = key;
    std::size_t index = 0;
    if (const auto open = key.find('['); open != std::string::npos) {
      // For "TweenAnimation[1]" the bracket is at 14 and the size is 17, so one letter is taken.
      // For a key that ends in "[" the length wraps around, the substring comes out empty and the
      // test below rejects it.
      const std::string digits = key.substr(open + 1, key.size() - open - 2);
      // Four digits at most keep the number well within what std::stoul can return.
      if (key.back() != ']' || digits.empty() || digits.size() > 4 ||
          !std::all_of(digits.begin(), digits.end(),
                       [](unsigned char c) { return std::isdigit(c); })) {
        content_fail("expected a component type, or Type[n] for the n-th of that type");
      }
      type_name = key.substr(0, open);
      index = std::stoul(digits);
    }
    const ComponentType* type = ctx_.component_type(type_name);
    if (!type) content_fail("unknown component type '" + type_name + "'");
    Component* found = nullptr;
    for (const auto& c : o.components()) {
      // The index counts down only on components of the right type, because && skips the decrement
      // for the others. For [1] the first match compares 1 and leaves 0, and the second compares 0
      // and is taken.
      if (ComponentRegistry::global().type_of(*c) == type && index-- == 0) {
        found = c.get();
        break;
      }
    }
    if (!found) content_fail("the object has no " + key);
    if (!fields.is_object()) {
      content_fail("expected the fields to set, {\"field\": value}, got " + json_kind(fields));
    }
    if (fields.contains("id")) {
      if (!fields["id"].is_string()) content_fail("the id is not a string");
      // The id joins the file that holds the instance; the template's own ids were kept in the
      // context of its own build.
      ctx_.add_id(fields["id"].get<std::string>(), {&o, found}, path);
    }
    pending_.push_back({found, type, &fields, path, key});
  }

  FileLoadContext& ctx_;
  std::vector<PendingFields> pending_;
  int depth_ = 0;
  std::size_t objects_ = 0;
};

Objects build(const Json& objects, AssetDatabase& db, const std::string& file, int& depth) {
  FileLoadContext ctx(db, file);
  Builder builder(ctx);
  Objects roots;
  try {
    if (!objects.is_array()) content_fail("expected a list of objects");
    for (const Json& j : objects) builder.entry(j, "", roots);
    builder.fill_fields();
  } catch (ContentError& e) {
    // The innermost build() fills in the file first, so an error in a nested template still names
    // that template's file on its way out.
    if (e.file.empty()) e.file = file;
    throw;
  }
  depth = builder.depth();
  return roots;
}

} // namespace

RefTarget FileLoadContext::resolve(const std::string& ref) {
  if (!ref.empty() && ref[0] == '#') {
    auto it = ids_.find(ref.substr(1));
    if (it == ids_.end()) content_fail("no object or component with id '" + ref.substr(1) + "'");
    return it->second;
  }
  if (!ref.empty() && ref[0] == '/') {
    // Searched in the runtime at the moment of loading, so the object must be live before this
    // file is built.
    SceneObject* found = db_.runtime().find_path(ref);
    if (!found) content_fail("no live object at '" + ref + "'");
    return {found, nullptr};
  }
  content_fail("expected a reference \"#id\" or \"/Root/Child\", got \"" + ref + "\"");
}

LoadedAsset FileLoadContext::load_asset(std::type_index type, const std::string& path,
                                        RecordDecoder record_decoder) {
  // Passing through the database gives nested assets its cache and its check for cycles.
  return db_.load(type, path, record_decoder);
}

const ComponentType* FileLoadContext::component_type(const std::string& name) {
  return ComponentRegistry::global().find(name);
}

void FileLoadContext::add_id(const std::string& id, RefTarget target, const std::string& where) {
  // Objects and components share one set of ids, so an object and a component of the same file
  // cannot use the same one.
  if (!ids_.emplace(id, target).second) {
    ContentError e("the id '" + id + "' is used twice");
    e.object = where;
    throw e;
  }
}

std::vector<std::unique_ptr<SceneObject>> build_objects(const Json& objects, AssetDatabase& db,
                                                        const std::string& file) {
  int depth = 0;
  return build(objects, db, file, depth);
}

namespace {
std::vector<const SceneObject*> to_views(const std::vector<std::unique_ptr<SceneObject>>& roots) {
  std::vector<const SceneObject*> views;
  views.reserve(roots.size());
  for (const auto& root : roots) views.push_back(root.get());
  return views;
}
} // namespace

// Members are initialised in the order they are declared, and each step needs the one before:
// views_ reads the member roots_, not the moved-from parameter, and plan_ is built from views_.
Template::Template(std::vector<std::unique_ptr<SceneObject>> roots, int depth)
    : roots_(std::move(roots)), views_(to_views(roots_)), depth_(depth), plan_(views_) {}

void register_template_loader(AssetDatabase& db) {
  db.register_loader<Template>([](const std::filesystem::path& file, const std::string& path,
                                  AssetDatabase& database) {
    const Json json = read_json_file(file, path);
    const bool several = json.is_object() && json.contains("objects");
    // An empty list is refused because root() and instantiate() both count on a first object.
    if (several && (json.size() != 1 || !json["objects"].is_array() || json["objects"].empty())) {
      ContentError e("a template of several objects is {\"objects\": [...]}, not empty");
      e.file = path;
      throw e;
    }
    int depth = 0;
    // A single object is wrapped in a list so that build() sees one shape. That list is a
    // temporary which lives until build() returns, long enough for the queued pointers into it.
    auto roots = build(several ? json["objects"] : Json::array({json}), database, path, depth);
    return std::make_shared<Template>(std::move(roots), depth + 1);
  });
}

// Without a parent the copies become roots of the active scene.
SceneObject& instantiate(Runtime& runtime, const Asset<Template>& prefab, SceneObject* parent) {
  if (prefab->roots().size() == 1) {
    auto copy = prefab->plan().copy_one();
    return parent ? SceneObject::attach(std::move(copy), *parent)
                  : runtime.active_scene().add_root(std::move(copy));
  }
  SceneObject* first = nullptr;
  for (auto& copy : prefab->plan().copy()) {
    SceneObject& placed = parent ? SceneObject::attach(std::move(copy), *parent)
                                 : runtime.active_scene().add_root(std::move(copy));
    if (!first) first = &placed;
  }
  // Set by the first pass of the loop, as each template from the loader has at least one root.
  return *first;
}

} // namespace zc
