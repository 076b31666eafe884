// Pictures in and out through SDL2_image.
#include "engine/render/assets.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include "engine/core/log.hpp"

#include <cstddef>
#include <cstring>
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
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return Error{SDL_GetError()};
  const auto row = static_cast<std::size_t>(rgba->w) * 4;
  Decoded out{rgba->w, rgba->h, std::vector<std::uint8_t>(row * static_cast<std::size_t>(rgba->h))};
  SDL_LockSurface(rgba);
  const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(out.pixels.data() + row * static_cast<std::size_t>(y),
                source + static_cast<std::ptrdiff_t>(y) * rgba->pitch, row);
  }
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return out;
}

Result<std::shared_ptr<Texture>> from_surface(SDL_Surface* loaded, std::string name) {
  Result<Decoded> decoded = rgba_of(loaded);
  if (!decoded) return Error{decoded.error()};
  return std::make_shared<Texture>(decoded->width, decoded->height, std::move(decoded->pixels),
                                   std::move(name));
}

// The size in a PNG's header (signature, then the IHDR chunk), if `file` starts like one.
std::optional<std::pair<int, int>> png_size(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  unsigned char head[24] = {};
  if (!in.read(reinterpret_cast<char*>(head), sizeof head)) return std::nullopt;
  constexpr unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (std::memcmp(head, kSignature, 8) != 0 || std::memcmp(head + 12, "IHDR", 4) != 0) {
    return std::nullopt;
  }
  const auto big_endian = [&](int at) {
    return (std::uint32_t{head[at]} << 24) | (std::uint32_t{head[at + 1]} << 16) |
           (std::uint32_t{head[at + 2]} << 8) | std::uint32_t{head[at + 3]};
  };
  const std::uint32_t w = big_endian(16), h = big_endian(20);
  // Anything odd is left to a full decode, which says what is wrong.
  constexpr std::uint32_t kLimit = 1u << 15;
  if (w == 0 || h == 0 || w > kLimit || h > kLimit) return std::nullopt;
  return std::pair{static_cast<int>(w), static_cast<int>(h)};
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
  const auto size = png_size(file);
  if (!size) return load_texture_file(file, std::move(name));
  auto decode = [file, name]() -> std::vector<std::uint8_t> {
    Result<Decoded> decoded = rgba_of(IMG_Load(file.string().c_str()));
    if (!decoded) {
      log::error("picture '{}' cannot be decoded: {}", name, decoded.error());
      return {};
    }
    return std::move(decoded->pixels);
  };
  return std::make_shared<Texture>(size->first, size->second, std::move(decode), std::move(name));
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
