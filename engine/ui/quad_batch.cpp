#include "engine/ui/quad_batch.hpp"

#include <algorithm>

namespace zc {

void QuadBatch::uses(Font& font) {
  if (std::find(fonts_.begin(), fonts_.end(), &font) == fonts_.end()) fonts_.push_back(&font);
}

void QuadBatch::push_clip(const ScreenRect& r) {
  flush();
  draw_.push_clip(r);
}

void QuadBatch::pop_clip() {
  flush();
  draw_.pop_clip();
}

void QuadBatch::flush() {
  if (vertices_.empty()) return;
  for (Font* f : fonts_) f->sync_atlas();
  draw_.triangles(texture_, vertices_, indices_);
  vertices_.clear();
  indices_.clear();
}

} // namespace zc
