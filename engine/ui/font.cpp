#include "engine/ui/font.hpp"

#include "engine/assets/asset_database.hpp"
#include "engine/core/log.hpp"
#include "engine/core/text_file.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zc {
namespace {

constexpr int kAtlasSize = 1024;
constexpr int kPadding = 1;

// One library for every face; FreeType is used from the main thread only.
FT_Library library() {
  static FT_Library lib = [] {
    FT_Library made = nullptr;
    if (FT_Init_FreeType(&made) != 0) log::error("FreeType failed to initialise");
    return made;
  }();
  return lib;
}

float from_26_6(FT_Pos v) { return static_cast<float>(v) / 64.0f; }

// Far beyond any font of ours, large CJK faces included; FreeType reads only what it needs.
constexpr std::size_t kMaxFontFileBytes = std::size_t{64} * 1024 * 1024;

} // namespace

// FreeType reads the face from our descriptor as it needs it, never by the file's name (a pipe
// would block it) and never the whole file at once.
struct Font::Face {
  explicit Face(ReadableFile opened) : file(std::move(opened)) {
    stream.size = static_cast<unsigned long>(file.size());
    stream.descriptor.pointer = &file;
    stream.read = &Face::read;
  }
  ~Face() {
    if (face) FT_Done_Face(face);
  }
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  // FreeType's stream read: `count` 0 asks only to seek, which a positioned read need not do.
  static unsigned long read(FT_Stream stream, unsigned long offset, unsigned char* out,
                            unsigned long count) {
    const auto& file = *static_cast<const ReadableFile*>(stream->descriptor.pointer);
    if (count == 0) return offset <= file.size() ? 0 : 1;
    const Result<std::size_t> got = file.read_at(offset, out, count);
    return got ? static_cast<unsigned long>(*got) : 0;
  }

  ReadableFile file;
  FT_StreamRec stream{};
  FT_Face face = nullptr;
};

Font::Font(std::unique_ptr<Face> face)
    : face_(std::move(face)), shared_pixels_(std::make_shared<std::vector<std::uint8_t>>(
                                  static_cast<std::size_t>(kAtlasSize) * kAtlasSize, 0)),
      pixels_(*shared_pixels_) {
  clear_atlas();
  // Glyphs are white: the atlas holds their coverage alone.
  atlas_ = std::make_shared<Texture>(
      kAtlasSize, kAtlasSize,
      [coverage = std::shared_ptr<const std::vector<std::uint8_t>>(shared_pixels_)] {
        return *coverage;
      },
      "font atlas", Texture::Format::coverage);
  atlas_->wrap = Texture::Wrap::clamp;
  atlas_->smooth = false; // glyphs are drawn 1:1 on pixel boundaries
  pixels_changed_ = false;
}

Font::~Font() = default;

Result<std::shared_ptr<Font>> Font::load(const std::filesystem::path& file) {
  Result<ReadableFile> opened = ReadableFile::open(file, kMaxFontFileBytes);
  if (!opened) return Error{opened.error()};
  auto face = std::make_unique<Face>(std::move(opened).value());
  FT_Open_Args args{};
  args.flags = FT_OPEN_STREAM;
  args.stream = &face->stream;
  if (!library() || FT_Open_Face(library(), &args, 0, &face->face) != 0) {
    return Error{"not a font FreeType can read"};
  }
  return std::shared_ptr<Font>(new Font(std::move(face)));
}

const std::shared_ptr<Font>& Font::default_font() {
  static const std::shared_ptr<Font> kFont = [] {
    Result<std::shared_ptr<Font>> made = load(ZC_UI_DEFAULT_FONT);
    if (!made) {
      log::error("default font {}: {}", ZC_UI_DEFAULT_FONT, made.error());
      return std::shared_ptr<Font>();
    }
    return std::move(made).value();
  }();
  return kFont;
}

int Font::pixel_size_for(float size) {
  return std::clamp(clamped_cast<int>(std::round(size)), 1, kMaxPixelSize);
}

void Font::set_size(int pixel_size) {
  if (pixel_size == current_size_) return;
  FT_Set_Pixel_Sizes(face_->face, 0, static_cast<FT_UInt>(pixel_size));
  current_size_ = pixel_size;
}

float Font::ascender(int pixel_size) {
  auto it = metrics_.find(pixel_size);
  if (it == metrics_.end()) {
    set_size(pixel_size);
    const FT_Size_Metrics& m = face_->face->size->metrics;
    it = metrics_.emplace(pixel_size, std::pair{from_26_6(m.ascender), from_26_6(m.height)}).first;
  }
  return it->second.first;
}

float Font::line_height(int pixel_size) {
  ascender(pixel_size);
  return metrics_[pixel_size].second;
}

void Font::clear_atlas() {
  std::fill(pixels_.begin(), pixels_.end(), std::uint8_t{0});
  glyphs_.clear();
  shelf_x_ = shelf_y_ = shelf_h_ = 0;
  pixels_changed_ = true;
  ++generation_;
}

bool Font::place(int w, int h, int& x, int& y) {
  if (w + kPadding > kAtlasSize || h + kPadding > kAtlasSize) return false;
  if (shelf_x_ + w + kPadding > kAtlasSize) {
    shelf_y_ += shelf_h_;
    shelf_x_ = 0;
    shelf_h_ = 0;
  }
  if (shelf_y_ + h + kPadding > kAtlasSize) return false;
  x = shelf_x_;
  y = shelf_y_;
  shelf_x_ += w + kPadding;
  shelf_h_ = std::max(shelf_h_, h + kPadding);
  return true;
}

const Glyph& Font::glyph(char32_t code_point, int pixel_size) {
  const std::uint64_t key = (static_cast<std::uint64_t>(pixel_size) << 32) | code_point;
  if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;
  set_size(pixel_size);
  Glyph g;
  if (FT_Load_Char(face_->face, code_point, FT_LOAD_RENDER) == 0) {
    const FT_GlyphSlot slot = face_->face->glyph;
    const FT_Bitmap& bm = slot->bitmap;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.bearing_x = slot->bitmap_left;
    g.bearing_y = slot->bitmap_top;
    g.advance = from_26_6(slot->advance.x);
    int x = 0, y = 0;
    if (g.width > 0 && g.height > 0) {
      if (!place(g.width, g.height, x, y)) {
        // Full: start over. Texts look their glyphs up again every frame they draw.
        clear_atlas();
        if (!place(g.width, g.height, x, y)) g.width = g.height = 0;
      }
      for (int row = 0; row < g.height; ++row) {
        for (int col = 0; col < g.width; ++col) {
          const std::size_t at =
              static_cast<std::size_t>(y + row) * kAtlasSize + static_cast<std::size_t>(x + col);
          pixels_[at] = bm.buffer[row * bm.pitch + col];
        }
      }
      pixels_changed_ = true;
      const float size = kAtlasSize;
      g.uv0 = {static_cast<float>(x) / size, static_cast<float>(y) / size};
      g.uv1 = {static_cast<float>(x + g.width) / size, static_cast<float>(y + g.height) / size};
    }
  }
  return glyphs_.emplace(key, g).first->second;
}

void Font::sync_atlas() {
  if (!pixels_changed_) return;
  atlas_->decoded_pixels_changed();
  pixels_changed_ = false;
}

void register_font_loader(AssetDatabase& db) {
  db.register_loader<Font>(
      [](const std::filesystem::path& file, const std::string& path, AssetDatabase&) {
        Result<std::shared_ptr<Font>> font = Font::load(file);
        if (!font) content_fail("font '" + path + "': " + font.error());
        return std::move(font).value();
      });
}

} // namespace zc
