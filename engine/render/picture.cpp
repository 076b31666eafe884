// Pictures in and out through SDL2_image.
#include "engine/render/assets.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/log.hpp"
#include "engine/render/picture_decoder.hpp"

#include <cstddef>
#include <fstream>
#include <limits>
#include <optional>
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

Result<std::shared_ptr<Texture>> from_surface(SDL_Surface* loaded, std::string name) {
  Result<Decoded> decoded = rgba_of(loaded);
  if (!decoded) return Error{decoded.error()};
  return std::make_shared<Texture>(decoded->width, decoded->height, std::move(decoded->pixels),
                                   std::move(name));
}

// The size a picture file's header gives, if it is a kind whose header tells it.
std::optional<PictureSize> header_size(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::byte> head;
  Result<PictureSize> size = Error{""};
  // A PNG's or WebP's size is in its first bytes; a JPEG may have tables before its frame header.
  for (const std::size_t wanted : {std::size_t{512}, std::size_t{64} * 1024}) {
    const std::size_t had = head.size();
    head.resize(wanted);
    in.read(reinterpret_cast<char*>(head.data() + had), static_cast<std::streamsize>(wanted - had));
    head.resize(had + static_cast<std::size_t>(in.gcount()));
    size = picture_size(head);
    if (size || head.size() < wanted) break;
  }
  // Anything odd is left to a full decode, which says what is wrong.
  constexpr int kLimit = 1 << 15;
  if (!size || size->width <= 0 || size->height <= 0 || size->width > kLimit ||
      size->height > kLimit) {
    return std::nullopt;
  }
  return *size;
}

} // namespace

Result<std::shared_ptr<Texture>> decode_texture(std::span<const std::byte> bytes,
                                                std::string name) {
  if (bytes.empty()) return Error{"no bytes"};
  if (bytes.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) {
    return Error{"too large"};
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return Error{SDL_GetError()};
  return from_surface(IMG_Load_RW(rw, 1), std::move(name));
}

Result<std::shared_ptr<Texture>> load_texture_file(const std::filesystem::path& file,
                                                   std::string name) {
  return from_surface(IMG_Load(file.string().c_str()), std::move(name));
}

Result<std::shared_ptr<Texture>> open_texture_file(const std::filesystem::path& file,
                                                   std::string name) {
  const std::optional<PictureSize> size = header_size(file);
  if (!size) return load_texture_file(file, std::move(name));
  auto decode = [file, name]() -> std::vector<std::uint8_t> {
    Result<Decoded> decoded = rgba_of(IMG_Load(file.string().c_str()));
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
