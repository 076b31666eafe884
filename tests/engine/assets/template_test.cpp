/*
 * Builds scenes from JSON that names template files and checks what comes out. The fixture
 * registers the component types and the template loader, then writes the templates into a
 * temporary directory, all before a case builds anything. One table of cases builds each scene
 * twice, once through templates and once written out, and compares the two after tree flattens
 * them to JSON. The other table expects a ContentError with an exact text. The single tests cover
 * name patterns, the bounds on path length and object count, and the sharing of a loaded template
 * between builds.
 */
#include "engine/assets/scene_builder.hpp"
#include "engine/core/component_registry.hpp"
#include "engine/core/describer_impl.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <gtest/gtest.h>

#include <functional>

namespace zc::test {
namespace {

// Offers one field of each kind the cases override: a string, an integer, a vector, a reference to
// an object and a reference to a component. In JSON the last two are written "#id", and the id may
// sit on an object or on a component.
class Note : public Component {
public:
  std::string text;
  int size = 0;
  Vec2 offset{0, 0};
  Handle<SceneObject> target;
  Handle<Note> other;
  static void describe(Describer<Note>& d) {
    d.field("text", &Note::text)
        .field("size", &Note::size)
        .field("offset", &Note::offset)
        .field("target", &Note::target)
        .field("other", &Note::other);
  }
};

// A second type that card_prefab.json does not use, so a case can add it to an instance, or
// address it there and get the error for a component the object lacks.
class Pulse : public Component {
public:
  float speed = 1;
  static void describe(Describer<Pulse>& d) { d.field("speed", &Pulse::speed); }
};

// Every object with its placement and fields; references show as paths, so the cases give the
// objects distinct paths.
Json tree(const std::vector<std::unique_ptr<SceneObject>>& roots) {
  // A flat array, parents before their children and siblings in order. Nesting shows only through
  // each path, while a changed sibling order makes two trees unequal.
  Json out = Json::array();
  // A std::function rather than auto, because the lambda calls itself by name for the children.
  std::function<void(const SceneObject&)> add = [&](const SceneObject& o) {
    Json components = Json::array();
    // Components keep their order and their duplicates, so the two Notes on Body stay apart and
    // swapping them would show. Their types have to be registered, as the result of type_of is
    // dereferenced here.
    for (const auto& c : o.components()) {
      components.push_back(
          {ComponentRegistry::global().type_of(*c)->name, dump_component_fields(*c)});
    }
    const Transform& t = o.transform();
    const Quat r = t.local_rotation();
    out.push_back({{"path", o.path()},
                   {"tag", o.tag()},
                   {"active", o.active_self()},
                   {"position", dump_value(t.local_position())},
                   {"rotation", {r.w, r.x, r.y, r.z}},
                   {"scale", dump_value(t.local_scale())},
                   {"components", components}});
    for (const auto& child : o.children()) add(*child);
  };
  for (const auto& root : roots) add(*root);
  return out;
}

class Templates : public ::testing::Test {
protected:
  // Registration comes first because building looks up component types by name and reads templates
  // through db. The files are only text until a case builds a scene that names them.
  void SetUp() override {
    register_component<Note>("Note");
    register_component<Pulse>("Pulse");
    register_template_loader(db);
    // The root's Note points at Title through an id of this file, which lets the cases check whose
    // ids a "#" reference sees. Body has two Notes so that "Note[1]" has something to address.
    file("card_prefab.json",
         R"({"name": "Card", "components": [{"type": "Note", "target": "#title"}],
      "children": [{"name": "Content", "children": [
        {"name": "Title", "id": "title", "components": [{"type": "Note", "text": "title", "size": 4}]},
        {"name": "Body", "components": [{"type": "Note"}, {"type": "Note", "text": "second"}]}]}]})");
    // An instance that already carries a new name and an override, so a scene using this template
    // puts a second layer of overrides on top of the first.
    file("panel_prefab.json", R"({"name": "Panel", "children": [{"template": "card_prefab.json",
      "name": "Inner", "overrides": {"Content/Title": {"Note": {"text": "panel"}}}}]})");
    // A template with several roots instead of one. Right refers to Middle, which comes after it,
    // so the reference can only be resolved once the later object is known.
    file("pieces_prefab.json", R"({"objects": [
      {"name": "Left", "components": [{"type": "Note"}]},
      {"name": "Right", "components": [{"type": "Note", "other": "#middle"}]},
      {"name": "Middle", "id": "middle", "components": [{"type": "Note"}]}]})");
    // Names for the pattern cases. The first is forty letters long and has to equal the string run
    // in APatternPicksEveryNameItMatches.
    file("names_prefab.json", R"({"objects": [{"name": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"name": "aab"}, {"name": "ab"}, {"name": "b"}, {"name": "Bg"}, {"name": "BgLong"}]})");
    // These two include each other; loading either one comes back to itself.
    file("loop_a.json", R"({"name": "A", "children": [{"template": "loop_b.json"}]})");
    file("loop_b.json", R"({"name": "B", "children": [{"template": "loop_a.json"}]})");
    file("deep0.json", R"({"name": "D0"})");
    // deep0.json names no template and each later file wraps the one before, so deep15.json is a
    // chain of 16 files, deep15 down to deep0. The loop runs up to kMaxDepth itself to get
    // deep16.json, the first file one level too deep.
    for (int i = 1; i <= Template::kMaxDepth; ++i) {
      file("deep" + std::to_string(i) + ".json",
           R"({"name": "D", "children": [{"template": "deep)" + std::to_string(i - 1) +
               R"(.json"}]})");
    }
  }
  void file(const std::string& path, const std::string& text) { write_file(dir / path, text); }
  // No scene.json is written to disk. The name only tells build_objects which file the objects
  // count as coming from, and it shows up at the start of error messages.
  Json built(const std::string& objects) {
    return tree(build_objects(Json::parse(objects), db, "scene.json"));
  }

  // The order matters: db is initialised from dir and world, so both have to be declared before
  // it, and it is destroyed before them.
  TempDir dir;
  World world;
  AssetDatabase db{dir.path(), world.runtime};
};

// One scene in two spellings that must build the same tree. The name becomes part of the test's
// name, so it has to be unique in the table and made of letters and digits.
struct SameTree {
  const char* name;
  const char* with_templates;
  const char* written_out;
};

class InstancesComeOutAsIfWrittenOut : public Templates,
                                       public ::testing::WithParamInterface<SameTree> {};

TEST_P(InstancesComeOutAsIfWrittenOut, ObjectByObject) {
  // Exact equality works for the numbers too, since both sides are parsed and built by the same
  // code. Ids are not part of the tree, so the written-out side is free to use "t" where the
  // template says "title".
  EXPECT_EQ(built(GetParam().with_templates), built(GetParam().written_out));
}

// In the first case Title keeps its text, its size goes from 4 to 12, and "#title" still means the
// template's own Title although the scene has an object with that id. In the nested case the path
// "Inner/Content/Body" holds although the same overrides rename Inner, because paths use the
// template's names. In the last case "*t" tags Left and Right, Right also gets its size from a
// second entry, and the three roots land between Before and After.
INSTANTIATE_TEST_SUITE_P(
    Table, InstancesComeOutAsIfWrittenOut,
    ::testing::Values(
        SameTree{"AFieldDeepInsideAndTheTemplatesOwnIdsStayInside",
                 R"([{"name": "Elsewhere", "id": "title"},
                     {"template": "card_prefab.json",
                      "overrides": {"Content/Title": {"Note": {"size": 12, "offset": [1, 2]}}}}])",
                 R"([{"name": "Elsewhere"},
                     {"name": "Card", "components": [{"type": "Note", "target": "#t"}],
                      "children": [{"name": "Content", "children": [
                        {"name": "Title", "id": "t", "components": [
                          {"type": "Note", "text": "title", "size": 12, "offset": [1, 2]}]},
                        {"name": "Body", "components": [
                          {"type": "Note"}, {"type": "Note", "text": "second"}]}]}]}])"},
        SameTree{"RootKeysAndAddedComponentsAndChildren",
                 R"([{"template": "card_prefab.json", "name": "Big", "tag": "dark",
                      "active": false, "position": [1, 2, 3], "rotation": [0, 90, 0],
                      "scale": [2, 2, 2], "Note": {"text": "big"},
                      "components": [{"type": "Pulse", "speed": 2}],
                      "children": [{"name": "Extra"}],
                      "overrides": {"Content": {"children": [{"name": "Footer"}]}}}])",
                 R"([{"name": "Big", "tag": "dark", "active": false, "position": [1, 2, 3],
                      "rotation": [0, 90, 0], "scale": [2, 2, 2],
                      "components": [{"type": "Note", "text": "big", "target": "#t"},
                                     {"type": "Pulse", "speed": 2}],
                      "children": [{"name": "Content", "children": [
                        {"name": "Title", "id": "t", "components": [
                          {"type": "Note", "text": "title", "size": 4}]},
                        {"name": "Body", "components": [
                          {"type": "Note"}, {"type": "Note", "text": "second"}]},
                        {"name": "Footer"}]},
                       {"name": "Extra"}]}])"},
        SameTree{"NestedTemplatesWithPathsInTheTemplatesNames",
                 R"([{"template": "panel_prefab.json", "overrides": {
                      "Inner": {"name": "Renamed"},
                      "Inner/Content/Body": {"Note[1]": {"text": "third"}}}}])",
                 R"([{"name": "Panel", "children": [
                      {"name": "Renamed", "components": [{"type": "Note", "target": "#t"}],
                       "children": [{"name": "Content", "children": [
                         {"name": "Title", "id": "t", "components": [
                           {"type": "Note", "text": "panel", "size": 4}]},
                         {"name": "Body", "components": [
                           {"type": "Note"}, {"type": "Note", "text": "third"}]}]}]}]}])"},
        SameTree{"AnIdOnAnInnerObjectServesTheOuterFile",
                 R"([{"template": "card_prefab.json", "name": "One", "overrides": {
                       "Content/Title": {"id": "first", "Note": {"id": "firstNote"}}}},
                     {"template": "card_prefab.json", "name": "Two",
                      "Note": {"other": "#firstNote", "target": "#first"}}])",
                 R"([{"name": "One", "components": [{"type": "Note", "target": "#t1"}],
                      "children": [{"name": "Content", "children": [
                        {"name": "Title", "id": "t1", "components": [
                          {"type": "Note", "id": "n1", "text": "title", "size": 4}]},
                        {"name": "Body", "components": [
                          {"type": "Note"}, {"type": "Note", "text": "second"}]}]}]},
                     {"name": "Two", "components": [
                        {"type": "Note", "target": "#t1", "other": "#n1"}],
                      "children": [{"name": "Content", "children": [
                        {"name": "Title", "components": [
                          {"type": "Note", "text": "title", "size": 4}]},
                        {"name": "Body", "components": [
                          {"type": "Note"}, {"type": "Note", "text": "second"}]}]}]}])"},
        SameTree{"SeveralObjectsSideBySideAndEveryObjectAPatternMatches",
                 R"([{"name": "Row", "children": [
                      {"name": "Before"},
                      {"template": "pieces_prefab.json", "overrides": {
                        "*t": {"tag": "side"}, "Right": {"Note": {"size": 3}}}},
                      {"name": "After"}]}])",
                 R"([{"name": "Row", "children": [
                      {"name": "Before"},
                      {"name": "Left", "tag": "side", "components": [{"type": "Note"}]},
                      {"name": "Right", "tag": "side",
                       "components": [{"type": "Note", "size": 3, "other": "#m"}]},
                      {"name": "Middle", "components": [{"type": "Note", "id": "m"}]},
                      {"name": "After"}]}])"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The message is the whole text: the file, the object's path if there is one, the field and the
// reason.
struct BadOverride {
  const char* name;
  const char* objects;
  const char* message;
};

class BadOverrides : public Templates, public ::testing::WithParamInterface<BadOverride> {};

TEST_P(BadOverrides, NameTheFileTheObjectAndTheField) {
  // Without the failure after the build, a scene that loads by mistake would pass, as no
  // expectation would have run.
  try {
    built(GetParam().objects);
    ADD_FAILURE() << "loaded";
  } catch (const ContentError& e) {
    EXPECT_EQ(e.describe(), GetParam().message);
  }
}

// The path in a message uses the instance's new name, so a card renamed to X is reported as X, not
// Card. The file named is the one holding the faulty key: the circle is reported in loop_b.json,
// whose template key leads back to loop_a.json, and the depth in deep16.json, not in the scene
// that started the load.
INSTANTIATE_TEST_SUITE_P(
    Table, BadOverrides,
    ::testing::Values(
        BadOverride{"UnknownPath",
                    R"([{"template": "card_prefab.json", "overrides": {
                         "Content/Titel": {"active": false}}}])",
                    "scene.json: Card: field 'overrides': 'card_prefab.json' has no object "
                    "'Content/Titel'"},
        BadOverride{"UnknownField",
                    R"([{"template": "card_prefab.json", "overrides": {
                         "Content/Title": {"Note": {"txt": "x"}}}}])",
                    "scene.json: Card/Content/Title: field 'Note.txt': Note has no such field"},
        BadOverride{"UnknownComponentType",
                    R"([{"template": "card_prefab.json", "overrides": {
                         "Content/Title": {"Nope": {}}}}])",
                    "scene.json: Card/Content/Title: field 'Nope': unknown component type "
                    "'Nope'"},
        BadOverride{"ComponentTheObjectLacks",
                    R"([{"template": "card_prefab.json", "name": "X", "Pulse": {"speed": 1}}])",
                    "scene.json: X: field 'Pulse': the object has no Pulse"},
        BadOverride{"SecondComponentTheObjectLacks",
                    R"([{"template": "card_prefab.json", "overrides": {
                         "Content/Title": {"Note[1]": {"size": 1}}}}])",
                    "scene.json: Card/Content/Title: field 'Note[1]': the object has no Note[1]"},
        BadOverride{"WrongFieldValueType",
                    R"([{"template": "card_prefab.json", "overrides": {
                         "Content/Body": {"Note[1]": {"size": "big"}}}}])",
                    "scene.json: Card/Content/Body: field 'Note[1].size': expected an integer, "
                    "got a string"},
        BadOverride{"WrongObjectValueType",
                    R"([{"template": "card_prefab.json", "overrides": {
                         "Content": {"active": "yes"}}}])",
                    "scene.json: Card/Content: field 'active': expected true or false, got a "
                    "string"},
        BadOverride{"UnknownKey",
                    R"([{"template": "card_prefab.json", "overrides": {
                         "Content": {"actve": false}}}])",
                    "scene.json: Card/Content: field 'actve': unknown key"},
        BadOverride{"TheTemplatesIdsAreNotTheOuterFiles",
                    R"([{"template": "card_prefab.json", "Note": {"target": "#title"}}])",
                    "scene.json: Card: field 'Note.target': no object or component with id "
                    "'title'"},
        BadOverride{"ObjectKeysOnSeveralObjects",
                    R"([{"template": "pieces_prefab.json", "name": "X"}])",
                    "scene.json: field 'name': 'pieces_prefab.json' holds several objects, so "
                    "only \"overrides\" apply"},
        // Matching that tried every way of placing the stars took hours on this one.
        BadOverride{"APatternThatMatchesNothingFailsAtOnce",
                    R"([{"template": "names_prefab.json", "overrides": {
                         "*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b": {"tag": "x"}}}])",
                    "scene.json: field 'overrides': 'names_prefab.json' has no object "
                    "'*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*b'"},
        BadOverride{"ATemplateInsideItself", R"([{"template": "loop_a.json"}])",
                    "loop_b.json: B: field 'template': 'loop_a.json' contains itself: "
                    "loop_a.json -> loop_b.json -> loop_a.json"},
        BadOverride{"NestingTooDeep", R"([{"template": "deep16.json"}])",
                    "deep16.json: D: field 'template': 'deep15.json' already nests templates 16 "
                    "deep, the most there may be"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// A star stands for any run of characters, the empty one included, and the pattern has to cover
// the whole name: "B*g" takes Bg with nothing for the star and BgLong with "Lon", while "a*a"
// leaves out aab because of its last letter.
TEST_F(Templates, APatternPicksEveryNameItMatches) {
  const std::string run(40, 'a');
  struct Case {
    std::string pattern;
    std::vector<std::string> picked;
  };
  // The picked names are listed in the order of names_prefab.json, because the comparison below is
  // ordered.
  const std::vector<Case> cases = {
      {"*", {run, "aab", "ab", "b", "Bg", "BgLong"}},
      {"a*b", {"aab", "ab"}},
      {"*a*a*", {run, "aab"}},
      {"a*a", {run}},
      {"**b", {"aab", "ab", "b"}},
      {"Bg*", {"Bg", "BgLong"}},
      {"*g*o*", {"BgLong"}},
      {"B*g", {"Bg", "BgLong"}},
      {"*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*a*", {run}},
  };
  for (const Case& c : cases) {
    // The outer braces make an array of one object, and each list of pairs inside becomes an
    // object: [{"template": ..., "overrides": {pattern: {"tag": "picked"}}}].
    const Json objects = {
        {{"template", "names_prefab.json"}, {"overrides", {{c.pattern, {{"tag", "picked"}}}}}}};
    std::vector<std::string> picked;
    // The override sets nothing but the tag, which serves as the mark of a match; the template
    // gives no object a tag of its own.
    for (const auto& o : build_objects(objects, db, "scene.json")) {
      if (o->tag() == "picked") picked.push_back(o->name());
    }
    EXPECT_EQ(picked, c.picked) << c.pattern;
  }
}

// Before, matching recursed once a star: 200,000 of them overflowed the stack.
TEST_F(Templates, AnOverridePathPastItsBoundIsAnError) {
  const std::string stars(200000, '*');
  // The first path sits exactly on the bound and must still work; the second is far beyond it.
  for (const std::string& path : {std::string(kMaxOverridePath, '*'), stars}) {
    const Json objects = {
        {{"template", "names_prefab.json"}, {"overrides", {{path, {{"tag", "picked"}}}}}}};
    if (path.size() <= kMaxOverridePath) {
      // Stars alone match every name, so the override finds its objects and all six roots are
      // built.
      EXPECT_EQ(build_objects(objects, db, "scene.json").size(), 6u);
      continue;
    }
    try {
      build_objects(objects, db, "scene.json");
      ADD_FAILURE() << "loaded";
    } catch (const ContentError& e) {
      // The message quotes just the beginning of the path, so a huge key does not make a huge
      // error.
      EXPECT_EQ(e.describe(), "scene.json: field 'overrides': an override path has at most 256 "
                              "characters, '************************...' has 200000");
    }
  }
}

// Before, 100,000 copies of a small template in a scene took more than 3 GB.
TEST_F(Templates, AFileMakesAtMostItsBoundOfObjectsCopiesIncluded) {
  // Two objects a copy, so a count of roots and a count of objects differ by a factor of two.
  file("pair_prefab.json", R"({"name": "Pair", "children": [{"name": "Inner"}]})");
  const auto pairs = [](std::size_t n) {
    Json list = Json::array();
    for (std::size_t i = 0; i < n; ++i) list.push_back({{"template", "pair_prefab.json"}});
    return list;
  };
  // 5000 pairs make exactly 10000 objects, which is still allowed. The result's size is 5000
  // because it holds the roots only.
  EXPECT_EQ(build_objects(pairs(kMaxObjects / 2), db, "scene.json").size(), kMaxObjects / 2);
  // Gives the error's text, or "loaded" when the build went through, which then fails the
  // comparison with the expected message.
  const auto error = [&](const Json& objects) {
    try {
      build_objects(objects, db, "scene.json");
    } catch (const ContentError& e) {
      return e.describe();
    }
    return std::string("loaded");
  };
  // One pair more makes 10002 objects.
  EXPECT_EQ(error(pairs(kMaxObjects / 2 + 1)),
            "scene.json: Pair: the file makes more than 10000 objects, the copies of its templates "
            "included");
  // A template is held to it too, so no file multiplies a large one past the bound.
  file("many_prefab.json", Json{{"objects", pairs(kMaxObjects / 2 - 1)}}.dump());
  // many_prefab.json holds 4999 pairs, 9998 objects, and is within the bound by itself. Two copies
  // and their parent would be 19997, so the error falls in twice_prefab.json and not in the scene.
  file("twice_prefab.json", R"({"name": "Twice", "children": [
      {"template": "many_prefab.json"}, {"template": "many_prefab.json"}]})");
  EXPECT_EQ(error(Json::parse(R"([{"template": "twice_prefab.json"}])")),
            "twice_prefab.json: Twice/Pair: the file makes more than 10000 objects, the copies of "
            "its templates included");
}

// Both builds go through the same db, which keeps the template after the first.
TEST_F(Templates, ATemplateIsReadOnceAndEachInstanceIsACopyOfIt) {
  const Json one = Json::parse(R"([{"template": "card_prefab.json"}])");
  auto first = build_objects(one, db, "scene.json");
  // The file changes on disk between the builds; the second one still yields Card, so it was not
  // read again.
  file("card_prefab.json", R"({"name": "Changed"})");
  auto second = build_objects(one, db, "scene.json");
  EXPECT_EQ(second.front()->name(), "Card");
  // Editing one instance shows whether the two share components: the other must keep the
  // template's text.
  first.front()->find_child("Content/Title")->get_component<Note>()->text = "edited";
  EXPECT_EQ(second.front()->find_child("Content/Title")->get_component<Note>()->text, "title");
}

} // namespace
} // namespace zc::test
