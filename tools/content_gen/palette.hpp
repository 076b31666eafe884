/*
 * Turns hex strings into named Rgba constants, so drawing code shares one set of colours. They are
 * inline const at namespace scope, which gives one object per colour for the whole program however
 * many source files include it, and nothing may assign to them after initialisation.
 */
#pragma once
// The app's palette and the friendly colours that go with clicker orange.
#include "tools/content_gen/raster.hpp"

namespace zc::content::palette {

inline const Rgba orange = hex("#FF6B3D");
inline const Rgba orange_light = hex("#FF8A5C");
inline const Rgba orange_deep = hex("#E0552B");
inline const Rgba peach = hex("#FFD8C7");
inline const Rgba paper = hex("#F4F1EC");
inline const Rgba white = hex("#FFFFFF");
inline const Rgba ink = hex("#1D1D1F");
inline const Rgba surface_dark = hex("#1C1C1E");
inline const Rgba dark_grey = hex("#2C2C2E");
inline const Rgba grey = hex("#6E6E73");
inline const Rgba grey_light = hex("#A1A1A6");
inline const Rgba teal = hex("#2EC4B6");
inline const Rgba sky = hex("#4DA3FF");
inline const Rgba mint = hex("#7ED6A5");
inline const Rgba sun = hex("#FFC93C");
inline const Rgba berry = hex("#E84A7F");
inline const Rgba navy = hex("#24305E");
inline const Rgba lilac = hex("#9B8CFF");

} // namespace zc::content::palette
