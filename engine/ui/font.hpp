#pragma once
// A FreeType face and the glyph atlas its text draws from. Glyphs are rasterised on first use at
// the pixel size they are drawn at (font size times canvas scale), so text stays crisp on any
// screen; every text of one font shares one atlas texture.
#include "engine/core/result.hpp"
#include "engine/render/texture.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zc {

class AssetDatabase;

struct Glyph {
  // Bitmap size and placement in pixels; bearing_y is from the baseline up to the top.
  int width = 0, height = 0;
  int bearing_x = 0, bearing_y = 0;
  float advance = 0;
  Vec2 uv0{0, 0}, uv1{0, 0};
};

class Font {
public:
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  static Result<std::shared_ptr<Font>> load(const std::filesystem::path& file);
  // DejaVu Sans, from where the build found it.
  static const std::shared_ptr<Font>& default_font();

  // Glyphs are rasterised at most this large: a larger one would not fit the atlas anyway.
  static constexpr int kMaxPixelSize = 1024;
  // The pixel size for text `size` screen pixels high: rounded, from 1 to kMaxPixelSize, whatever
  // the size (a layout far off the screen, a size set by code).
  static int pixel_size_for(float size);

  const Glyph& glyph(char32_t code_point, int pixel_size);
  // Vertical metrics at a pixel size: baseline below the line top, and line advance.
  float ascender(int pixel_size);
  float line_height(int pixel_size);

  // The atlas; sync_atlas hands new glyph pixels to the texture (the renderer then re-uploads).
  const std::shared_ptr<Texture>& atlas() const { return atlas_; }
  void sync_atlas();
  // Bumped when the atlas was cleared to make room; cached glyph coordinates are then stale.
  std::uint32_t generation() const { return generation_; }

private:
  struct Face;
  explicit Font(std::unique_ptr<Face> face);
  void set_size(int pixel_size);
  bool place(int w, int h, int& x, int& y);
  void clear_atlas();

  std::unique_ptr<Face> face_;
  int current_size_ = 0;
  std::unordered_map<std::uint64_t, Glyph> glyphs_;
  std::unordered_map<int, std::pair<float, float>> metrics_;
  // The atlas's coverage, one byte a pixel: the texture copies it when it is drawn and lets go
  // of its copy once uploaded.
  std::shared_ptr<std::vector<std::uint8_t>> shared_pixels_;
  std::vector<std::uint8_t>& pixels_;
  std::shared_ptr<Texture> atlas_;
  bool pixels_changed_ = false;
  int shelf_x_ = 0, shelf_y_ = 0, shelf_h_ = 0;
  std::uint32_t generation_ = 0;
};

// The .ttf / .otf loader for Asset<Font> fields.
void register_font_loader(AssetDatabase& db);

} // namespace zc
