/*
 * Moves field values between JSON, components and their copies. The record functions walk a type's
 * field descriptions and call the closures stored there, while the codecs for colours and object
 * references do the converting for single values. Bad content leaves as a ContentError, which
 * gains its field path on the way out.
 */
#include "engine/core/field_codec.hpp"

#include "engine/core/component_registry.hpp"

#include <fmt/core.h>

#include <cstdlib>
#include <cstring>

namespace zc {

std::string finite_range_problem(double max) {
  return fmt::format("expected a finite number from {:.2g} to {:.2g}", -max, max);
}

std::string range_problem(NumberRange range) {
  return fmt::format("expected a number from {:g} to {:g}", range.min, range.max);
}

std::string string_from(const Json& j) {
  if (!j.is_string()) content_fail("expected a string, got " + json_kind(j));
  return j.get<std::string>();
}

std::string json_kind(const Json& value) {
  switch (value.type()) {
  case Json::value_t::null:
    return "null";
  case Json::value_t::boolean:
    return "a boolean";
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
    return "an integer";
  case Json::value_t::number_float:
    return "a number";
  case Json::value_t::string:
    return "a string";
  case Json::value_t::array:
    return "an array";
  case Json::value_t::object:
    return "an object";
  // Reached by the JSON library's binary and discarded values.
  default:
    return "something else";
  }
}

void Codec<Color>::load(Color& v, const Json& j, LoadContext&) {
  if (j.is_string()) {
    const std::string text = j.get<std::string>();
    // Sizes include the leading '#': six digits make 7, eight make 9.
    const bool hex = text.size() == 7 || text.size() == 9;
    if (!hex || text[0] != '#' ||
        text.find_first_not_of("0123456789abcdefABCDEF", 1) != std::string::npos) {
      content_fail("expected a colour \"#RRGGBB\" or \"#RRGGBBAA\", got \"" + text + "\"");
    }
    auto channel = [&](std::size_t at) {
      // "#FF8000" gives 255, 128 and 0, so about 1.0, 0.502 and 0.0. The digits were checked
      // above, so strtol reads both characters.
      return static_cast<float>(std::strtol(text.substr(at, 2).c_str(), nullptr, 16)) / 255.0f;
    };
    v = {channel(1), channel(3), channel(5), text.size() == 9 ? channel(7) : 1.0f};
    return;
  }
  if (!j.is_array() || (j.size() != 3 && j.size() != 4)) {
    content_fail("expected a colour [r, g, b, a] or \"#RRGGBB\", got " + json_kind(j));
  }
  // Alpha starts at 1 for a list of three numbers. The channels are gathered here first, so a bad
  // entry leaves the old colour untouched.
  float channels[4] = {0, 0, 0, 1};
  for (std::size_t i = 0; i < j.size(); ++i) {
    if (!j[i].is_number()) content_fail("expected numbers in the colour");
    channels[i] = number_from<float>(j[i]);
  }
  v = {channels[0], channels[1], channels[2], channels[3]};
}

void Codec<Handle<SceneObject>>::load(Handle<SceneObject>& v, const Json& j, LoadContext& ctx) {
  if (j.is_null()) {
    v = nullptr;
    return;
  }
  if (!j.is_string()) content_fail("expected a reference, got " + json_kind(j));
  // Keeps the object alone, even if the reference resolves to one of its components.
  v = ctx.resolve(j.get<std::string>()).object;
}

Json Codec<Handle<SceneObject>>::dump(const Handle<SceneObject>& v) {
  return v ? Json(v->path()) : Json(nullptr);
}

void Codec<Handle<SceneObject>>::remap(Handle<SceneObject>& v, const RemapTable& remap) {
  // An object outside the copied trees has no copy, and the handle goes on pointing at the
  // original.
  if (SceneObject* copy = remap.copy_of(v.get())) v = copy;
}

Json dump_component_ref(const Component* c) {
  if (!c) return nullptr;
  const ComponentType* type = ComponentRegistry::global().type_of(*c);
  // A registered component dumps as its object's path, "#" and the type name; an unregistered one
  // as the path alone.
  return c->object().path() + (type ? "#" + type->name : std::string());
}

// Fields missing from the JSON keep the value they had. Those present are loaded in the JSON's own
// order, not the described one, so a field's load must not depend on another's.
void load_record(const RecordType& type, void* self, const Json& j, LoadContext& ctx) {
  if (!j.is_object()) content_fail("expected an object, got " + json_kind(j));
  for (const auto& [key, value] : j.items()) {
    const FieldDesc* field = type.field(key);
    if (!field && ctx.unknown_fields() == UnknownFields::ignore) continue;
    if (!field) {
      ContentError e("unknown field" + (type.name.empty() ? "" : " of " + type.name));
      // No field closure runs for an unknown key, so its name is set here by hand.
      e.field = key;
      throw e;
    }
    field->load(self, value, ctx);
  }
  // Runs after every key, so required fields that the JSON leaves out are examined too.
  check_required_fields(type, self);
}

// Stops at the first problem, in the order the fields were described.
void check_required_fields(const RecordType& type, const void* self) {
  for (const auto& f : type.fields) {
    if (!f.check) continue;
    if (std::string problem = f.check(self); !problem.empty()) {
      ContentError e(problem);
      e.field = f.name;
      throw e;
    }
  }
}

Json dump_record(const RecordType& type, const void* self) {
  Json out = Json::object();
  for (const auto& f : type.fields) out[f.name] = f.dump(self);
  return out;
}

// Copies plain fields as bytes and the rest through their closures. Both pointers must come from
// the type's self, because the offsets count from the start of T. Members that were not described
// keep what dst already holds.
void copy_record(const RecordType& type, void* dst, const void* src, const RemapTable& remap) {
  // memcpy must not be given overlapping memory. Copying a record onto itself skips the bytes but
  // still remaps its references.
  if (dst != src) {
    auto* to = static_cast<unsigned char*>(dst);
    const auto* from = static_cast<const unsigned char*>(src);
    for (const auto& range : type.plain_ranges) {
      std::memcpy(to + range.offset, from + range.offset, range.size);
    }
  }
  for (const std::size_t i : type.copied_fields) type.fields[i].copy(dst, src, remap);
}

} // namespace zc
