#pragma once
// The GPU copies of textures. A texture gets its GPU object when it is first drawn and its pixels
// are uploaded again when its version moved on. Entries are found by address but hold their
// texture weakly: an entry whose texture went away is never taken for a new texture at the same
// address, and sweep() frees the GPU objects of textures that went away.
#include "engine/render/gl_objects.hpp"
#include "engine/render/texture.hpp"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zc::gl {

class TextureCache {
public:
  // Needs the context current: makes the 1x1 white texture that stands in for no texture.
  TextureCache();

  // The GPU object to draw `texture` with, up to date; white for null or an empty texture.
  // Inline for runs of one texture, as 2-D drawing submits them.
  GLuint get(const Texture* texture) {
    if (texture && texture == last_ && last_entry_->version == texture->version() &&
        !last_entry_->source.expired()) {
      return last_entry_->object.get();
    }
    return look_up(texture);
  }
  // Frees the GPU objects of textures that went away. Not during a frame's drawing: what was
  // handed out this frame stays valid until then.
  void sweep();

  std::size_t size() const { return entries_.size(); }
  // Uploads since the last call.
  int take_upload_count() { return std::exchange(uploads_, 0); }

private:
  struct Entry {
    std::weak_ptr<const Texture> source;
    TextureObject object;
    std::uint32_t version = 0;
  };
  GLuint look_up(const Texture* texture);
  void upload(const Texture& texture, Entry& entry);

  std::unordered_map<const Texture*, Entry> entries_;
  // The last texture looked up and its entry (nodes keep their address until erased).
  const Texture* last_ = nullptr;
  const Entry* last_entry_ = nullptr;
  std::vector<TextureObject> retired_; // handed out this frame, freed at the next sweep
  TextureObject white_;
  int uploads_ = 0;
  bool warned_unshared_ = false;
};

} // namespace zc::gl
