#include "engine/render/gl_texture_cache.hpp"

#include "engine/core/log.hpp"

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
    // A new texture at an old one's address: this frame's draws may still use the old object.
    if (entry.object) retired_.push_back(std::move(entry.object));
    entry.object = make_texture();
  }
  upload(*texture, entry);
  return entry.object.get();
}

void TextureCache::upload(const Texture& texture, Entry& entry) {
  glBindTexture(GL_TEXTURE_2D, entry.object.get());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, texture.width(), texture.height(), 0, GL_RGBA,
               GL_UNSIGNED_BYTE, texture.pixels().data());
  const GLint wrap = texture.wrap == Texture::Wrap::repeat ? GL_REPEAT : GL_CLAMP_TO_EDGE;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
  if (texture.smooth) {
    glGenerateMipmap(GL_TEXTURE_2D);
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
