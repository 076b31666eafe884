#pragma once
// Skin textures for the clicker body and the gallery backgrounds.
#include "tools/content_gen/raster.hpp"

#include <functional>
#include <string>
#include <vector>

namespace zc::content {

struct Art {
  std::string id;   // file stem
  std::string name; // gallery caption
  bool tiled;       // repeats seamlessly
  std::function<Canvas()> make;
  std::function<Canvas()> make_dark = {}; // the dark theme's variant, where there is one
};

constexpr int kSkinSize = 512;
constexpr int kPatternSize = 512;
constexpr int kBackdropWidth = 1080;
constexpr int kBackdropHeight = 1920;

std::vector<Art> skins();
// The studio backdrop first, then the tileable patterns; each with its dark variant.
std::vector<Art> backgrounds();
// The studio backdrop (background item 1) in either theme.
Canvas studio_backdrop(bool dark);

// Motifs shared with the icons; `size` is about the motif's width in pixels.
void draw_paw(Canvas& canvas, vec2 centre, float size, float angle, Rgba color, bool wrap);
void draw_bone(Canvas& canvas, vec2 centre, float size, float angle, Rgba color, bool wrap);

} // namespace zc::content
