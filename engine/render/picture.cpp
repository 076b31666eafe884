// Pictures in and out through SDL2_image, each refused by its header before it is decoded.
#include "engine/render/assets.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/log.hpp"
#include "engine/core/text_file.hpp"

#include <cstddef>
#include <limits>
#include <utility>

namespace zc {
namespace {

struct Decoded {
  int width = 0, height = 0;
  std::vector<std::uint8_t> pixels;
};

Result<Decoded> rgba_of(SDL_Surface* loaded) {
  if (!loaded) return Error{IMG_GetError()};
  // Straight into the texture's own buffer: a converted surface would be one more copy of the
  // whole picture, and a decoder that already gave RGBA needs no conversion at all.
  const auto row = static_cast<std::size_t>(loaded->w) * 4;
  Decoded out{loaded->w, loaded->h,
              std::vector<std::uint8_t>(row * static_cast<std::size_t>(loaded->h))};
  SDL_LockSurface(loaded);
  const int converted =
      SDL_ConvertPixels(loaded->w, loaded->h, loaded->format->format, loaded->pixels, loaded->pitch,
                        SDL_PIXELFORMAT_RGBA32, out.pixels.data(), static_cast<int>(row));
  SDL_UnlockSurface(loaded);
  SDL_FreeSurface(loaded);
  if (converted != 0) return Error{SDL_GetError()};
  return out;
}

Result<Decoded> decode_rgba(std::span<const std::byte> bytes, const PictureLimits& limits) {
  const Result<PictureSize> size = picture_size_within(bytes, limits);
  if (!size) return Error{size.error()};
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Error{"too large"};
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return Error{SDL_GetError()};
  Result<Decoded> decoded = rgba_of(IMG_Load_RW(rw, 1));
  // The decoder reads the header for itself; what it made must be what the header said.
  if (decoded && (decoded->width != size->width || decoded->height != size->height)) {
    return Error{"it decodes to another size than its header gives"};
  }
  return decoded;
}

std::span<const std::byte> bytes_of(const std::string& text) {
  return std::as_bytes(std::span(text.data(), text.size()));
}

Result<Decoded> decode_file(const std::filesystem::path& file) {
  Result<std::string> bytes = read_text_file(file, kMaxPictureFileBytes);
  if (!bytes) return Error{bytes.error()};
  return decode_rgba(bytes_of(*bytes), kContentPictureLimits);
}

// A PNG's or WebP's size is in its first bytes; a JPEG may have tables before its frame header,
// and in the rare file whose tables fill the head the header is looked for in the whole file.
constexpr std::size_t kHeadBytes = std::size_t{64} * 1024;

Result<PictureSize> file_picture_size(const std::filesystem::path& file) {
  Result<std::string> head = read_file_head(file, kHeadBytes, kMaxPictureFileBytes);
  if (!head) return Error{head.error()};
  Result<PictureSize> size = picture_size_within(bytes_of(*head), kContentPictureLimits);
  if (size || head->size() < kHeadBytes) return size;
  Result<std::string> whole = read_text_file(file, kMaxPictureFileBytes);
  if (!whole) return Error{whole.error()};
  return picture_size_within(bytes_of(*whole), kContentPictureLimits);
}

} // namespace

Result<std::shared_ptr<Texture>> decode_texture(std::span<const std::byte> bytes, std::string name,
                                                const PictureLimits& limits) {
  Result<Decoded> decoded = decode_rgba(bytes, limits);
  if (!decoded) return Error{decoded.error()};
  return std::make_shared<Texture>(decoded->width, decoded->height, std::move(decoded->pixels),
                                   std::move(name));
}

Result<std::shared_ptr<Texture>> load_texture_file(const std::filesystem::path& file,
                                                   std::string name) {
  Result<Decoded> decoded = decode_file(file);
  if (!decoded) return Error{decoded.error()};
  return std::make_shared<Texture>(decoded->width, decoded->height, std::move(decoded->pixels),
                                   std::move(name));
}

Result<std::shared_ptr<Texture>> open_texture_file(const std::filesystem::path& file,
                                                   std::string name) {
  const Result<PictureSize> size = file_picture_size(file);
  if (!size) return Error{size.error()};
  auto decode = [file, name]() -> std::vector<std::uint8_t> {
    Result<Decoded> decoded = decode_file(file);
    if (!decoded) {
      log::error("picture '{}' cannot be decoded: {}", name, decoded.error());
      return {};
    }
    return std::move(decoded->pixels);
  };
  return std::make_shared<Texture>(size->width, size->height, std::move(decode), std::move(name));
}

Status save_png(const std::filesystem::path& file, int width, int height,
                std::span<const std::uint8_t> rgba) {
  if (rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    return Error{"pixel count does not match the size"};
  }
  // SDL only reads the pixels, whatever the signature says.
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(
      const_cast<std::uint8_t*>(rgba.data()), width, height, 32, width * 4, SDL_PIXELFORMAT_RGBA32);
  if (!surface) return Error{SDL_GetError()};
  const int status = IMG_SavePNG(surface, file.string().c_str());
  SDL_FreeSurface(surface);
  if (status != 0) return Error{IMG_GetError()};
  return {};
}

} // namespace zc
