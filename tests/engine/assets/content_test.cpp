/*
 * Loads JSON content into live objects, records and templates and checks both what comes out and
 * the exact message when something is wrong. The small types here describe their fields, state and
 * operations, the fixture registers the components by name, and build_objects uses those
 * descriptions to fill them from JSON. The roots it returns become live only once they are put
 * into a Scene that replaces the active one. Each test has its own folder, world and asset
 * database, but the component registry and Holder::Instance are shared by the whole process.
 */
#include "engine/assets/scene_builder.hpp"
#include "engine/assets/scene_manager.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <chrono>

namespace zc::test {
namespace {

enum class Kind { plain, fancy };
// The parameter only selects the overload for this type. These names are the spellings content
// files may use, and another such as "Weird" is refused.
constexpr auto enum_names(Kind) {
  return std::array{std::pair{"Plain", Kind::plain}, std::pair{"Fancy", Kind::fancy}};
}

struct Entry {
  int id = 0;
  Kind kind = Kind::plain;
  std::vector<std::string> tags;
  int uses = 0;
  static void describe(Describer<Entry>& d) {
    d.field("id", &Entry::id).field("kind", &Entry::kind).field("tags", &Entry::tags);
    // State is not a field: a file that sets uses is refused with "is run-time state".
    d.state("uses", &Entry::uses);
  }
};

// An entry may be written as a path to a file or as an inline object. Errors differ accordingly: a
// bad file is reported under its own name, a bad inline entry under the scene's name with a path
// such as Holder.catalogue.entries[0].uses.
struct Catalogue {
  std::vector<Asset<Entry>> entries;
  Color tint;
  static void describe(Describer<Catalogue>& d) {
    d.field("entries", &Catalogue::entries).field("tint", &Catalogue::tint);
  }
};

// Carries one of each kind of thing a component can describe: assets, references to an object and
// to a component, an event, a secret, state and operations. Most rows of the error table go
// through it.
class Holder : public Component {
public:
  static Handle<Holder> Instance;
  Asset<Catalogue> catalogue;
  Asset<Template> prefab;
  Handle<SceneObject> target;
  Handle<Holder> other;
  Event clicked;
  int count = 0;
  // Neither said nor picked is described, so content files cannot set them and they change only
  // through Say and Pick.
  std::string said;
  std::string password;
  Kind picked = Kind::plain;
  int calls = 0;
  void Add(int n) { count += n; }
  void Say(std::string text) { said = std::move(text); }
  // The enumeration argument arrives already converted, from a name such as "Fancy" or from its
  // number. calls tells one call from several that pick the same value.
  void Pick(Kind kind) {
    picked = kind;
    ++calls;
  }
  static void describe(Describer<Holder>& d) {
    // The names given here are the JSON keys, and messages join them to the registered type name,
    // as in "Holder.count".
    d.field("catalogue", &Holder::catalogue)
        .field("prefab", &Holder::prefab)
        .field("target", &Holder::target)
        .field("other", &Holder::other)
        .field("clicked", &Holder::clicked)
        .field("count", &Holder::count)
        .secret("password", &Holder::password);
    d.state("calls", &Holder::calls);
    d.operation("Add", &Holder::Add)
        .operation("Say", &Holder::Say)
        .operation("Pick", &Holder::Pick);
    // This is what lets content write "@Holder" as a target: it stands for whichever Holder is in
    // Instance when the event fires.
    d.instance(&Holder::Instance);
  }

protected:
  void awake() override {
    // The first Holder to awake keeps the place, and later ones, copies included, leave it alone.
    if (!Instance) Instance = this;
  }
  void on_destroy() override {
    // Only the Holder in Instance clears it, so destroying another one does not take the live
    // instance away. Instance is static, so it would otherwise outlast the test that set it.
    if (Instance.get() == this) Instance = nullptr;
  }
};
Handle<Holder> Holder::Instance;

// Needs a template whose root holds a Holder, and a target.
class Needy : public Component {
public:
  Asset<Template> prefab;
  Handle<SceneObject> target;
  // A check for a required field returns an empty string when content with the value, or else the
  // text that follows the field name in the error, such as "'plain.json' has no Holder on its
  // root". A prefab that is left out is reported as "is required" instead.
  static std::string holder_root(const Asset<Template>& t) {
    return t->root().get_component<Holder>() ? "" : "'" + t.path + "' has no Holder on its root";
  }
  static void describe(Describer<Needy>& d) {
    d.required("prefab", &Needy::prefab, holder_root).required("target", &Needy::target);
  }
};

// Survives scene changes and counts frames, to show it keeps its state.
class Keeper : public Component {
public:
  int frames = 0;
  static void describe(Describer<Keeper>& d) { d.field("frames", &Keeper::frames); }

protected:
  // Marking the object as soon as it awakes means that it is already persistent by the time any
  // later scene change can happen.
  void awake() override { runtime().mark_persistent(object()); }
  void update() override { ++frames; }
};

// gtest makes a new fixture for each test, so files, world and loaded assets never carry over from
// one test to another.
class Content : public ::testing::Test {
protected:
  void SetUp() override {
    register_component<Holder>("Holder");
    register_component<Keeper>("Keeper");
    register_component<Needy>("Needy");
    // The loader belongs to this database, not to the process. Asset<Template> fields such as
    // Holder::prefab need it to turn a path into a template.
    register_template_loader(db);
  }
  void file(const std::string& path, const std::string& text) { write_file(dir / path, text); }
  // Builds `objects` as scene.json and returns the error message, or "" when it loads.
  std::string load_error(const std::string& objects) {
    file("scene.json", objects);
    try {
      // The roots are dropped again without joining a scene, so this tests the building alone. The
      // short name passed to read_json_file keeps the temporary folder's path out of the messages.
      auto roots =
          build_objects(read_json_file(dir / "scene.json", "scene.json"), db, "scene.json");
      return "";
    } catch (const ContentError& e) {
      // Only ContentError becomes text. Any other exception escapes and fails the test, so bad
      // content must be reported through that one type.
      return e.describe();
    }
  }

  TempDir dir;
  World world;
  // Built from dir and world, so it must be declared after both.
  AssetDatabase db{dir.path(), world.runtime};
};

// One row of the table. name also becomes part of the test's name, so it must be unique and made
// of letters and digits only; objects is the scene, and message is the complete expected text.
struct BadContent {
  const char* name;
  const char* objects;
  const char* message;
};

class BadContentMessages : public Content, public ::testing::WithParamInterface<BadContent> {};

TEST_P(BadContentMessages, NameTheFileTheObjectAndTheField) {
  // Every row gets the same set of files, though each uses only a few of them. This one is valid,
  // so in the row that lists it before broken.json the error must come from the second entry.
  file("entries/e.json", R"({"id": 1, "kind": "Plain"})");
  file("entries/broken.json", R"({"id": 1, "kind": "Weird"})");
  file("invalid.json", "{ nope");
  // 1e999 does not fit a double, so the JSON parser itself refuses the file and the message names
  // no object or field.
  file("overflow.json", R"({"name": "X", "components": [{"type": "Holder", "count": 1e999}]})");
  // The brackets balance, so the JSON is well formed. It fails only because 300 levels exceed the
  // limit of 200.
  file("deep.json", std::string(300, '[') + std::string(300, ']'));
  // plain.json and holding.json differ in the Holder on the root, which is just what Needy's check
  // looks for.
  file("plain.json", R"({"name": "P"})");
  file("holding.json", R"({"name": "H", "components": [{"type": "Holder"}]})");
  // A folder whose name ends in .json: the path exists, so this is a different error from "not
  // found".
  std::filesystem::create_directories(dir / "folder.json");
  // The whole text is compared, so rewording a message in the loader means changing its row here.
  EXPECT_EQ(load_error(GetParam().objects), GetParam().message);
}

// Messages run from file to object path to field to reason, and an error inside an asset file
// names that file instead of the scene. The range rows pick values that a careless conversion
// would hide: 4294967297 is 2^32 + 1 and would become 1 if cut to 32 bits, while 1e39 fits a
// double but not a float. The function at the end takes the test's name from the row.
INSTANTIATE_TEST_SUITE_P(
    Table, BadContentMessages,
    ::testing::Values(
        BadContent{
            "UnknownComponent",
            R"([{"name": "A", "children": [{"name": "B", "components": [{"type": "Nope"}]}]}])",
            "scene.json: A/B: field 'components': unknown component type 'Nope'"},
        BadContent{"UnknownField",
                   R"([{"name": "A", "components": [{"type": "Holder", "cnt": 1}]}])",
                   "scene.json: A: field 'cnt': Holder has no such field"},
        BadContent{"WrongType",
                   R"([{"name": "A", "components": [{"type": "Holder", "count": "3"}]}])",
                   "scene.json: A: field 'Holder.count': expected an integer, got a string"},
        BadContent{"DanglingId",
                   R"([{"name": "A", "components": [{"type": "Holder", "target": "#ghost"}]}])",
                   "scene.json: A: field 'Holder.target': no object or component with id 'ghost'"},
        BadContent{"MissingPersistentObject",
                   R"([{"name": "A", "components": [{"type": "Holder", "target": "/Gone/X"}]}])",
                   "scene.json: A: field 'Holder.target': no live object at '/Gone/X'"},
        BadContent{"MissingAsset",
                   R"([{"name": "A", "components": [{"type": "Holder", "prefab": "none.json"}]}])",
                   "scene.json: A: field 'Holder.prefab': asset 'none.json' not found"},
        BadContent{"BadValueInsideANestedAsset",
                   R"([{"name": "A", "components": [{"type": "Holder",
                       "catalogue": {"entries": ["entries/e.json", "entries/broken.json"]}}]}])",
                   "entries/broken.json: field 'kind': unknown value 'Weird'"},
        BadContent{
            "InvalidJsonAsset",
            R"([{"name": "A", "components": [{"type": "Holder", "prefab": "invalid.json"}]}])",
            "invalid.json: invalid JSON: [json.exception.parse_error.101] parse error at "
            "line 1, column 4: syntax error while parsing object key - invalid literal; "
            "last read: '{ no'; expected string literal"},
        BadContent{"UnknownOperation",
                   R"([{"name": "A", "id": "a", "components": [{"type": "Holder",
                       "clicked": [{"target": "#a", "op": "Holder.Jump"}]}]}])",
                   "scene.json: A: field 'Holder.clicked[0]': Holder has no operation 'Jump'"},
        BadContent{"WrongOperationArguments",
                   R"([{"name": "A", "id": "a", "components": [{"type": "Holder",
                       "clicked": [{"target": "#a", "op": "Holder.Add", "args": ["x"]}]}]}])",
                   "scene.json: A: field 'Holder.clicked[0]': Holder.Add argument 1 of the "
                   "wrong type: a string"},
        BadContent{"UnknownEnumerationArgument",
                   R"([{"name": "A", "id": "a", "components": [{"type": "Holder",
                       "clicked": [{"target": "#a", "op": "Holder.Pick", "args": ["Odd"]}]}]}])",
                   "scene.json: A: field 'Holder.clicked[0]': Holder.Pick argument 1 unknown "
                   "value 'Odd'"},
        BadContent{"RunTimeStateOfAComponent",
                   R"([{"name": "A", "components": [{"type": "Holder", "calls": 2}]}])",
                   "scene.json: A: field 'Holder.calls': is run-time state: content files cannot "
                   "set it"},
        BadContent{"RunTimeStateOfARecord",
                   R"([{"name": "A", "components": [{"type": "Holder",
                       "catalogue": {"entries": [{"id": 1, "uses": 3}]}}]}])",
                   "scene.json: A: field 'Holder.catalogue.entries[0].uses': is run-time state: "
                   "content files cannot set it"},
        BadContent{"DuplicateId", R"([{"name": "A", "id": "x"}, {"name": "B", "id": "x"}])",
                   "scene.json: B: field 'id': the id 'x' is used twice"},
        BadContent{"IntegerOutOfRange",
                   R"([{"name": "A", "components": [{"type": "Holder", "count": 4294967297}]}])",
                   "scene.json: A: field 'Holder.count': expected an integer from -2147483648 to "
                   "2147483647"},
        BadContent{"FloatOutOfRange",
                   R"([{"name": "A", "components": [{"type": "Holder",
                       "catalogue": {"tint": [1e39, 0, 0]}}]}])",
                   "scene.json: A: field 'Holder.catalogue.tint': expected a finite number from "
                   "-3.4e+38 to 3.4e+38"},
        BadContent{
            "NumberBeyondADouble",
            R"([{"name": "A", "components": [{"type": "Holder", "prefab": "overflow.json"}]}])",
            "overflow.json: invalid JSON: [json.exception.out_of_range.406] number overflow "
            "parsing '1e999'"},
        BadContent{"NestedTooDeep",
                   R"([{"name": "A", "components": [{"type": "Holder", "prefab": "deep.json"}]}])",
                   "deep.json: invalid JSON: nested deeper than 200 levels"},
        BadContent{
            "AssetThatIsAFolder",
            R"([{"name": "A", "components": [{"type": "Holder", "prefab": "folder.json"}]}])",
            "scene.json: A: field 'Holder.prefab': asset 'folder.json' is a folder, not a "
            "file"},
        BadContent{"StringGivenANumber",
                   R"([{"name": "A", "components": [{"type": "Holder",
                       "catalogue": {"entries": [{"tags": ["a", 5]}]}}]}])",
                   "scene.json: A: field 'Holder.catalogue.entries[0].tags[1]': expected a "
                   "string, got an integer"},
        BadContent{
            "RequiredFieldLeftOut",
            R"([{"name": "A", "id": "a", "components": [{"type": "Needy", "target": "#a"}]}])",
            "scene.json: A: field 'Needy.prefab': is required"},
        BadContent{"RequiredFieldNull",
                   R"([{"name": "A", "components": [{"type": "Needy", "prefab": "holding.json",
                       "target": null}]}])",
                   "scene.json: A: field 'Needy.target': is required"},
        BadContent{"RequiredTemplateWithoutItsComponent",
                   R"([{"name": "A", "id": "a", "components": [{"type": "Needy",
                       "prefab": "plain.json", "target": "#a"}]}])",
                   "scene.json: A: field 'Needy.prefab': 'plain.json' has no Holder on its root"},
        BadContent{"AssetPathLeavingContent",
                   R"([{"name": "A", "components": [{"type": "Holder", "prefab": "../x.json"}]}])",
                   "scene.json: A: field 'Holder.prefab': asset path '../x.json' leaves the "
                   "content folder"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST_F(Content, RecordsAndTemplatesLoadOnceAndReferencesResolve) {
  file("entries/e1.json", R"({"id": 5, "kind": "Fancy", "tags": ["a", "b"]})");
  // "#lid" is an id inside the template and names a child listed after the component that refers
  // to it.
  file("ui/box_prefab.json", R"({"name": "Box", "id": "box", "tag": "dark",
    "components": [{"type": "Holder", "target": "#lid"}], "children": [{"name": "Lid", "id": "lid"}]})");
  // References point forward here: A names "#b" and "#holder2" before B appears, so they can be
  // resolved only once all the objects exist. "#b" is an object and "#holder2" a component on it.
  // SetActive is an operation of the object itself, while Say and Add belong to Holder and are
  // written without its name.
  const std::string objects = R"([
    {"name": "A", "id": "a", "components": [{"type": "Holder", "id": "holder",
       "prefab": "ui/box_prefab.json", "target": "#b", "other": "#holder2",
       "catalogue": {"$name": "Inline", "tint": "#FF000080",
                     "entries": ["entries/e1.json", "entries/e1.json", {"$name": "Own", "id": 9}]},
       "clicked": [{"target": "#b", "op": "SetActive", "args": [false]},
                   {"target": "@Holder", "op": "Say", "args": ["hi"]},
                   {"target": "#holder2", "op": "Add", "args": [3]}]}]},
    {"name": "B", "id": "b", "components": [{"type": "Holder", "id": "holder2"}]}])";
  auto roots = build_objects(Json::parse(objects), db, "scene.json");
  auto scene = std::make_unique<Scene>("scene.json");
  for (auto& root : roots) scene->add_root(std::move(root));
  // Only now do the objects awake and Holder::Instance get its value, which "@Holder" depends on
  // below.
  world.runtime.replace_active_scene(std::move(scene));

  SceneObject* a = world.runtime.find("A");
  SceneObject* b = world.runtime.find("B");
  ASSERT_TRUE(a && b);
  Holder& h = *a->get_component<Holder>();
  EXPECT_EQ(h.target.get(), b);
  // The id belongs to a component, so the handle leads to B's Holder and not to B.
  EXPECT_EQ(h.other.get(), b->get_component<Holder>());
  // The same path listed twice stays two entries, though both share one record.
  ASSERT_EQ(h.catalogue->entries.size(), 3u);
  EXPECT_EQ(h.catalogue.name, "Inline");
  // The last pair of digits is alpha: hex 80 is 128, so alpha is 128/255, about 0.5.
  EXPECT_EQ(h.catalogue->tint, (Color{1, 0, 0, 128 / 255.0f}));
  EXPECT_EQ(h.catalogue->entries[0].ptr, h.catalogue->entries[1].ptr) << "one load, shared";
  // A record from a file takes its name from the file, without folder or ending; an inline one
  // takes it from "$name".
  EXPECT_EQ(h.catalogue->entries[0].name, "e1");
  EXPECT_EQ(h.catalogue->entries[0]->kind, Kind::fancy);
  EXPECT_EQ(h.catalogue->entries[2].name, "Own");
  EXPECT_EQ(h.catalogue->entries[2]->id, 9);

  // The calls run in the order listed, so B is already inactive when Add reaches its Holder and
  // raises count from 0 to 3.
  h.clicked.invoke();
  EXPECT_FALSE(b->active_self());
  EXPECT_EQ(Holder::Instance->said, "hi") << "resolved to the live instance when fired";
  EXPECT_EQ(b->get_component<Holder>()->count, 3) << "inactive targets still receive calls";

  SceneObject& box = instantiate(world.runtime, h.prefab, a);
  EXPECT_EQ(box.tag(), "dark");
  // The reference must lead to the new box's own Lid, not to the template's, or every copy would
  // act on the same child.
  EXPECT_EQ(box.get_component<Holder>()->target.get(), box.find_child("Lid"));
  const Json dumped = dump_component_fields(h);
  // The dump writes a reference as the object's path, "B", and not as the id "#b" from the file.
  EXPECT_EQ(dumped["target"], "B");
  EXPECT_EQ(dumped["prefab"], "ui/box_prefab.json");
  // "Say" was written without its component, but the dump gives the full "Holder.Say". The target
  // stays "@Holder" instead of turning into the object it stood for.
  EXPECT_EQ(dumped["clicked"][1],
            (Json{{"target", "@Holder"}, {"op", "Holder.Say"}, {"args", {"hi"}}}));
}

TEST_F(Content, RunTimeStateIsDumpedAndCopiedAndEnumerationArgumentsTakeNamesOrNumbers) {
  // The two objects differ only in the argument: the name "Fancy" for A and the number 1 for B.
  // plain is 0 and fancy is 1, so both must pick the same value.
  auto roots = build_objects(Json::parse(R"([
      {"name": "A", "id": "a", "components": [
         {"type": "Holder", "clicked": [{"target": "#a", "op": "Holder.Pick", "args": ["Fancy"]}]}]},
      {"name": "B", "id": "b", "components": [
         {"type": "Holder", "clicked": [{"target": "#b", "op": "Holder.Pick", "args": [1]}]}]}])"),
                             db, "scene.json");
  auto scene = std::make_unique<Scene>("scene.json");
  // Moving the unique_ptr into the runtime does not move the Scene or its objects, so these
  // references stay good after the replacement.
  SceneObject& a = scene->add_root(std::move(roots[0]));
  SceneObject& b = scene->add_root(std::move(roots[1]));
  world.runtime.replace_active_scene(std::move(scene));
  for (SceneObject* o : {&a, &b}) {
    Holder& h = *o->get_component<Holder>();
    h.clicked.invoke();
    EXPECT_EQ(h.picked, Kind::fancy) << o->name();
    // calls is raised by the single invoke and shows in the dump, although a content file may not
    // set it.
    EXPECT_EQ(dump_component_fields(h)["calls"], 1);
  }
  // Copied after the invoke, and the copy's own event never fires, so the 1 can only have come
  // from a's state.
  SceneObject& copy = world.runtime.instantiate(a, nullptr);
  EXPECT_EQ(copy.get_component<Holder>()->calls, 1) << "state is copied";
}

TEST_F(Content, ASecretLoadsAndCopiesButTheDumpOnlySaysWhetherItIsSet) {
  auto roots = build_objects(Json::parse(R"([{"name": "A", "components": [
      {"type": "Holder", "password": "Pw-31f9"}]}, {"name": "B", "components": [{"type": "Holder"}]}])"),
                             db, "scene.json");
  auto scene = std::make_unique<Scene>("scene.json");
  SceneObject& a = scene->add_root(std::move(roots[0]));
  SceneObject& b = scene->add_root(std::move(roots[1]));
  world.runtime.replace_active_scene(std::move(scene));
  SceneObject& copy = world.runtime.instantiate(a, nullptr);
  // The copy must hold the real value, since a masked one would leave the copied component unable
  // to use it.
  EXPECT_EQ(copy.get_component<Holder>()->password, "Pw-31f9");
  // A set secret is masked, while B, whose JSON leaves the field out, dumps as empty, so a reader
  // can tell the two apart without seeing the value.
  EXPECT_EQ(dump_component_fields(*a.get_component<Holder>())["password"], "***");
  EXPECT_EQ(dump_component_fields(*b.get_component<Holder>())["password"], "");
}

TEST_F(Content, AMountedFolderServesPathsUnderItsPrefix) {
  TempDir generated;
  write_file(generated / "entries/made.json", R"({"id": 3})");
  file("entries/made.json", R"({"id": 1})");
  // The prefix is taken off before the file is looked up: "gen/entries/made.json" reads
  // entries/made.json in the mounted folder. Both folders hold that same path with different ids,
  // 3 and 1, so a mix-up would show.
  db.mount("gen", generated.path());
  EXPECT_EQ(db.load<Entry>("gen/entries/made.json")->id, 3);
  // Loaded second on purpose: if loaded records were kept without regard to the prefix, this would
  // give 3.
  EXPECT_EQ(db.load<Entry>("entries/made.json")->id, 1);
  EXPECT_EQ(db.load<Entry>("gen/entries/made.json").name, "made");
}

TEST_F(Content, ABackgroundLoadReplacesTheSceneAndSurvivorsKeepTheirState) {
  // Scenes are loaded by their place in this list: 0 is one.json and 1 is two.json.
  file("scenes.json", R"({"scenes": ["one.json", "two.json"]})");
  file("one.json", R"({"objects": [{"name": "Keep", "components": [{"type": "Keeper"}]},
                                   {"name": "OnlyInOne"}]})");
  // two.json has no Keep of its own. "/Keep" can resolve only if the object from the first scene
  // is still alive when the second is built.
  file("two.json", R"({"objects": [{"name": "OnlyInTwo", "components": [{"type": "Holder",
                                     "target": "/Keep"}]}]})");
  SceneManager& scenes = world.runtime.add_service(std::make_unique<SceneManager>(db));
  scenes.load_now(0);
  world.frames(3);
  ASSERT_NE(world.runtime.find("OnlyInOne"), nullptr);
  scenes.load_async(1);
  // The load finishes within some frame, so the loop has to keep running them. As long as
  // loading() is true the old scene must still be whole, with no gap between the two.
  while (scenes.loading()) {
    ASSERT_NE(world.runtime.find("OnlyInOne"), nullptr) << "the old scene runs meanwhile";
    world.frames(1);
  }
  EXPECT_EQ(scenes.active_index(), 1);
  EXPECT_EQ(world.runtime.find("OnlyInOne"), nullptr);
  SceneObject* two = world.runtime.find("OnlyInTwo");
  SceneObject* keep = world.runtime.find("Keep");
  ASSERT_TRUE(two && keep);
  EXPECT_EQ(two->get_component<Holder>()->target.get(), keep) << "absolute path to a survivor";
  const int frames_before = keep->get_component<Keeper>()->frames;
  // The frames run during the load count as well and their number varies, so only the first three
  // are certain. A Keeper built anew would have started again from 0.
  EXPECT_GE(frames_before, 3);
  world.frames(1);
  // Exactly one more: the survivor is still updated, and once per frame.
  EXPECT_EQ(keep->get_component<Keeper>()->frames, frames_before + 1);
}

TEST_F(Content, ABrokenSceneInABackgroundLoadQuitsWithAnError) {
  file("scenes.json", R"({"scenes": ["one.json", "bad.json"]})");
  file("one.json", R"({"objects": []})");
  // No component is registered as "Missing", so the file is valid JSON but fails when its objects
  // are built.
  file("bad.json", R"({"objects": [{"name": "X", "components": [{"type": "Missing"}]}]})");
  SceneManager& scenes = world.runtime.add_service(std::make_unique<SceneManager>(db));
  scenes.load_now(0);
  // Capturing starts before the load does, so the error is caught however early it is logged.
  log::Capture capture;
  scenes.load_async(1);
  // The load takes real time, not game time, so the limit is on a steady clock. If the quit never
  // comes, the loop ends after ten seconds and the checks below fail instead of the test hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!world.runtime.quit_requested() && std::chrono::steady_clock::now() < deadline) {
    world.frames(1);
  }
  // load_async has long returned when the scene turns out to be broken, so the failure shows in
  // the exit code and the log instead of an exception.
  EXPECT_EQ(world.runtime.exit_code(), 1);
  EXPECT_TRUE(capture.contains(
      log::Level::error, "bad.json: X: field 'components': unknown component type 'Missing'"));
}

} // namespace
} // namespace zc::test
