#pragma once
// The canvases pass: every laid-out canvas in order, each object's graphic faded by the opacity
// groups above it, subtrees at alpha 0 skipped, clipping objects' children clipped, and the
// focused text field's caret.
#include "engine/render/draw2d.hpp"
#include "engine/ui/screen_layout.hpp"

#include <vector>

namespace zc {

class InputField;

// `caret_on` is the caret's blink phase.
void draw_canvases(Draw2D& draw, const std::vector<UiCanvas>& canvases, const InputField* focused,
                   bool caret_on);

} // namespace zc
