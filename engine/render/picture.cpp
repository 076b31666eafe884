// Pictures in and out through SDL2_image.
#include "engine/render/assets.hpp"

#include <SDL.h>
#include <SDL_image.h>

#include <cstddef>
#include <cstring>
#include <limits>

namespace zc {
namespace {

Result<std::shared_ptr<Texture>> from_surface(SDL_Surface* loaded, std::string name) {
  if (!loaded) return Error{IMG_GetError()};
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return Error{SDL_GetError()};
  const auto row = static_cast<std::size_t>(rgba->w) * 4;
  std::vector<std::uint8_t> pixels(row * static_cast<std::size_t>(rgba->h));
  SDL_LockSurface(rgba);
  const auto* source = static_cast<const std::uint8_t*>(rgba->pixels);
  for (int y = 0; y < rgba->h; ++y) {
    std::memcpy(pixels.data() + row * static_cast<std::size_t>(y),
                source + static_cast<std::ptrdiff_t>(y) * rgba->pitch, row);
  }
  SDL_UnlockSurface(rgba);
  auto texture = std::make_shared<Texture>(rgba->w, rgba->h, std::move(pixels), std::move(name));
  SDL_FreeSurface(rgba);
  return texture;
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
