#pragma once
#include "engine/core/json_fwd.hpp"
#include "engine/core/result.hpp"

#include <filesystem>

namespace zc {

class Runtime;
class Prefs;

// Every live object in hierarchy order with its components' described fields (and, for an active
// object on a canvas, "rect": where it is drawn in window pixels, [x, y, width, height]), every
// stored preference, every analytics event recorded in this run, in order, and the sections
// components add (Component::add_dump_sections).
Json dump_scene(const Runtime& runtime, const Prefs* prefs);
// The same, written to `file` as indented JSON.
Status write_scene_dump(const std::filesystem::path& file, const Runtime& runtime,
                        const Prefs* prefs);

} // namespace zc
