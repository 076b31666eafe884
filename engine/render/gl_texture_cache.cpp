#include "engine/render/gl_texture_cache.hpp"

#include "engine/core/log.hpp"
#include "engine/render/mipmaps.hpp"

#include <algorithm>
#include <span>
#include <vector>

namespace zc::gl {

TextureCache::TextureCache() : white_(make_texture()) {
  const std::uint8_t opaque_white[4] = {255, 255, 255, 255};
  glBindTexture(GL_TEXTURE_2D, white_.get());
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, opaque_white);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
}

GLuint TextureCache::look_up(const Texture* texture) {
  if (!texture || texture->width() <= 0 || texture->height() <= 0) return white_.get();
  auto [it, added] = entries_.try_emplace(texture);
  Entry& entry = it->second;
  const bool same_texture = !added && !entry.source.expired();
  last_ = texture;
  last_entry_ = &entry;
  if (same_texture && entry.version == texture->version()) return entry.object.get();
  if (!same_texture) {
    entry.source = texture->weak_from_this();
    if (entry.source.expired()) {
      // Nothing would tell when it goes away.
      last_ = nullptr;
      entries_.erase(it);
      if (!warned_unshared_) {
        log::error("texture '{}' is drawn without a shared_ptr owning it; it shows blank",
                   texture->name());
      }
      warned_unshared_ = true;
      return white_.get();
    }
  }
  // A new texture at an old one's address, or new pixels: this frame's draws may still use the
  // old object. Each upload gets an object of its own, since its storage is fixed at creation.
  if (entry.object) retired_.push_back(std::move(entry.object));
  entry.object = make_texture();
  upload(*texture, entry);
  return entry.object.get();
}

void TextureCache::upload(const Texture& texture, Entry& entry) {
  glBindTexture(GL_TEXTURE_2D, entry.object.get());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const std::vector<std::uint8_t>& pixels = texture.pixels();
  // Storage for every level at once, so the driver never moves the levels already given.
  GLsizei levels = 1;
  if (texture.smooth) {
    for (int side = std::max(texture.width(), texture.height()); side > 1; side /= 2) ++levels;
  }
  // Coverage is sampled as white with the coverage as alpha, so shaders need not know. WebGL 2
  // has no texture swizzle, so the GPU gets it as white RGBA pixels, made here.
  const bool coverage = texture.format() == Texture::Format::coverage;
  const auto send = [coverage](GLint level, int width, int height, const std::uint8_t* data) {
    std::vector<std::uint8_t> white;
    if (coverage) {
      const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
      white.assign(count * 4, 255);
      for (std::size_t i = 0; i < count; ++i) white[i * 4 + 3] = data[i];
      data = white.data();
    }
    glTexSubImage2D(GL_TEXTURE_2D, level, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, data);
  };
  glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, texture.width(), texture.height());
  send(0, texture.width(), texture.height(), pixels.data());
  const GLint wrap = texture.wrap == Texture::Wrap::repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  if (texture.smooth) {
    MipLevel level{texture.width(), texture.height(), {}};
    std::span<const std::uint8_t> from(pixels);
    for (GLint n = 1; n < levels; ++n) {
      level = half_size(from, level.width, level.height, texture.bytes_per_pixel());
      if (n == 1) texture.release_pixels(); // level 0 is on the GPU; the rest come from level 1
      send(n, level.width, level.height, level.pixels.data());
      from = level.pixels;
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  } else {
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  entry.version = texture.version();
  texture.release_pixels(); // the GPU copy is the one in use now
  ++uploads_;
}

void TextureCache::sweep() {
  last_ = nullptr;
  retired_.clear();
  std::erase_if(entries_, [](const auto& e) { return e.second.source.expired(); });
}

} // namespace zc::gl
