/*
 * Keeps a list of capture requests and, once game time reaches one, reads the framebuffer back and
 * writes it to a file. capture_at adds a request, due tells whether one has come up, and take_due
 * saves those that have and drops them from the list. The read-back needs the GL context current
 * and the frame's drawing done.
 */
#include "engine/render/gl_screenshots.hpp"

#include "engine/core/log.hpp"
#include "engine/render/assets.hpp"

#include <GLES3/gl3.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace zc::gl {
namespace {

std::vector<std::uint8_t> read_pixels(int w, int h) {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
  // Rows must be packed tightly to match the buffer: an alignment of 8 would pad a row of 3 pixels
  // from 12 bytes to 16.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  // GL's rows start at the bottom.
  const std::size_t row = static_cast<std::size_t>(w) * 4;
  std::vector<std::uint8_t> flipped(pixels.size());
  for (int y = 0; y < h; ++y) {
    std::memcpy(flipped.data() + row * static_cast<std::size_t>(y),
                pixels.data() + row * static_cast<std::size_t>(h - 1 - y), row);
  }
  // The window has no use for alpha; a PNG viewer would show it.
  for (std::size_t i = 3; i < flipped.size(); i += 4) flipped[i] = 255;
  return flipped;
}

} // namespace

void Screenshots::capture_at(std::string file, double game_time) {
  captures_.push_back({std::move(file), game_time});
}

std::vector<std::string> Screenshots::pending() const {
  std::vector<std::string> files;
  for (const auto& c : captures_) files.push_back(c.file);
  return files;
}

bool Screenshots::due(const Runtime& runtime) const {
  const double now = runtime.time().time();
  return std::any_of(captures_.begin(), captures_.end(),
                     [&](const Capture& c) { return now + 1e-9 >= c.at; });
}

void Screenshots::take_due(const Runtime& runtime, int width, int height) {
  const double now = runtime.time().time();
  std::vector<std::uint8_t> pixels;
  for (auto it = captures_.begin(); it != captures_.end();) {
    // The tolerance, the same as in due(), absorbs rounding in summed time: ten steps of 0.1 give
    // 0.9999999999999999, which still counts as 1.0.
    if (now + 1e-9 < it->at) {
      ++it;
      continue;
    }
    // Captures due in the same frame share one read-back.
    if (pixels.empty()) pixels = read_pixels(width, height);
    if (const Status saved = save_png(it->file, width, height, pixels); saved) {
      log::info("screenshot {} ({}x{}) at {:.3f} s, frame {}", it->file, width, height, now,
                runtime.time().frame_count());
    } else {
      log::error("cannot save the screenshot {}: {}", it->file, saved.error());
    }
    // Erased after a failed save too, so the error is logged once and not on every later frame.
    it = captures_.erase(it);
  }
}

} // namespace zc::gl
