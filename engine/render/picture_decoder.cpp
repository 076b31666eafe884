#include "engine/render/picture_decoder.hpp"

#include "engine/render/assets.hpp"
#include "engine/render/mipmaps.hpp"

#include <SDL_image.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>

namespace zc {

namespace detail {

struct PictureWork {
  std::string bytes;
  std::string name;
  PictureLimits limits;
  std::atomic<bool> cancelled{false};
  // Set by the worker once `result` is written.
  std::atomic<bool> done{false};
  std::optional<Result<std::shared_ptr<Texture>>> result;
  bool taken = false; // main thread only
};

struct PictureQueue {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<PictureWork>> waiting;
  bool stopping = false;
  // Held while a large picture is decoded: however many workers, one large picture's pixels at a
  // time.
  std::mutex large;
};

} // namespace detail

namespace {

using detail::PictureQueue;
using detail::PictureWork;

class Bytes {
public:
  explicit Bytes(std::span<const std::byte> bytes) : bytes_(bytes) {}
  bool has(std::size_t at, std::size_t count) const {
    return at <= bytes_.size() && count <= bytes_.size() - at;
  }
  std::uint32_t u8(std::size_t at) const { return std::to_integer<std::uint32_t>(bytes_[at]); }
  std::uint32_t be16(std::size_t at) const { return u8(at) << 8 | u8(at + 1); }
  std::uint32_t be32(std::size_t at) const { return be16(at) << 16 | be16(at + 2); }
  std::uint32_t le16(std::size_t at) const { return u8(at) | u8(at + 1) << 8; }
  std::uint32_t le24(std::size_t at) const { return le16(at) | u8(at + 2) << 16; }
  std::uint32_t le32(std::size_t at) const { return le16(at) | le16(at + 2) << 16; }
  bool starts(std::size_t at, std::string_view text) const {
    if (!has(at, text.size())) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (u8(at + i) != static_cast<unsigned char>(text[i])) return false;
    }
    return true;
  }

private:
  std::span<const std::byte> bytes_;
};

const Error kCutShort{"the picture's header is cut short"};

PictureSize sized(std::uint32_t width, std::uint32_t height) {
  // Larger than any limit, without overflowing int.
  constexpr std::uint32_t kCap = 1U << 30;
  return {static_cast<int>(std::min(width, kCap)), static_cast<int>(std::min(height, kCap))};
}

Result<PictureSize> png_size(const Bytes& b) {
  if (!b.has(8, 16)) return kCutShort;
  if (!b.starts(12, "IHDR")) return Error{"a PNG whose first chunk is not IHDR"};
  return sized(b.be32(16), b.be32(20));
}

// The first frame header (SOFn) gives the size libjpeg decodes.
Result<PictureSize> jpeg_size(const Bytes& b) {
  std::size_t at = 2;
  for (;;) {
    if (!b.has(at, 2)) return kCutShort;
    if (b.u8(at) != 0xFF) return Error{"a JPEG with a broken segment"};
    const std::uint32_t marker = b.u8(at + 1);
    if (marker == 0xFF) { // fill byte
      ++at;
      continue;
    }
    if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7)) { // no length
      at += 2;
      continue;
    }
    if (marker == 0xD9 || marker == 0xDA) return Error{"a JPEG without a frame header"};
    if (!b.has(at + 2, 2)) return kCutShort;
    const std::uint32_t length = b.be16(at + 2);
    if (length < 2) return Error{"a JPEG with a broken segment"};
    const bool frame =
        marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame) {
      if (!b.has(at + 4, 5)) return kCutShort;
      return sized(b.be16(at + 7), b.be16(at + 5));
    }
    at += 2 + length;
  }
}

Result<PictureSize> webp_size(const Bytes& b) {
  if (b.starts(12, "VP8 ")) {
    if (!b.has(20, 10)) return kCutShort;
    if (b.u8(23) != 0x9D || b.u8(24) != 0x01 || b.u8(25) != 0x2A) {
      return Error{"a WebP with a broken frame"};
    }
    return sized(b.le16(26) & 0x3FFF, b.le16(28) & 0x3FFF);
  }
  if (b.starts(12, "VP8L")) {
    if (!b.has(20, 5)) return kCutShort;
    if (b.u8(20) != 0x2F) return Error{"a WebP with a broken frame"};
    const std::uint32_t bits = b.le32(21);
    return sized((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
  }
  if (b.starts(12, "VP8X")) {
    if (!b.has(20, 10)) return kCutShort;
    return sized(b.le24(24) + 1, b.le24(27) + 1);
  }
  return b.has(12, 4) ? Error{"a WebP of an unknown kind"} : kCutShort;
}

std::shared_ptr<Texture> stored_at_most(std::shared_ptr<Texture> texture, int side) {
  if (side <= 0 || (texture->width() <= side && texture->height() <= side)) return texture;
  MipLevel level = half_size(texture->pixels(), texture->width(), texture->height());
  while (level.width > side || level.height > side) {
    level = half_size(level.pixels, level.width, level.height);
  }
  return std::make_shared<Texture>(level.width, level.height, std::move(level.pixels),
                                   texture->name());
}

// Pictures above this many pixels (16 MB as RGBA) are decoded one at a time.
constexpr std::int64_t kLargePixels = std::int64_t{2048} * 2048;

Result<std::shared_ptr<Texture>> decode_checked(const std::string& text, std::string name,
                                                PictureLimits limits, std::mutex& large) {
  const auto bytes = std::as_bytes(std::span(text.data(), text.size()));
  const auto size = picture_size(bytes);
  if (!size) return Error{size.error()};
  const auto too_large = [&](int width, int height) -> std::optional<Error> {
    if (width <= limits.max_width && height <= limits.max_height) return std::nullopt;
    return Error{"a picture of " + std::to_string(width) + " x " + std::to_string(height) +
                 " pixels, larger than " + std::to_string(limits.max_width) + " x " +
                 std::to_string(limits.max_height)};
  };
  if (size->width == 0 || size->height == 0) return Error{"a picture without pixels"};
  if (auto refused = too_large(size->width, size->height)) return *refused;
  std::unique_lock<std::mutex> one_large(large, std::defer_lock);
  if (std::int64_t{size->width} * size->height > kLargePixels) one_large.lock();
  auto texture = decode_texture(bytes, std::move(name));
  if (!texture) return texture;
  // The decoder read the header for itself.
  if (auto refused = too_large((*texture)->width(), (*texture)->height())) return *refused;
  return stored_at_most(std::move(texture).value(), limits.stored_side);
}

void work(const std::shared_ptr<PictureQueue>& queue) {
  for (;;) {
    std::shared_ptr<PictureWork> job;
    {
      std::unique_lock lock(queue->mutex);
      queue->wake.wait(lock, [&] { return queue->stopping || !queue->waiting.empty(); });
      if (queue->waiting.empty()) return;
      job = std::move(queue->waiting.front());
      queue->waiting.pop_front();
    }
    if (job->cancelled.load()) continue;
    job->result = decode_checked(job->bytes, job->name, job->limits, queue->large);
    job->bytes = {};
    job->done.store(true, std::memory_order_release);
  }
}

} // namespace

Result<PictureSize> picture_size(std::span<const std::byte> bytes) {
  const Bytes b(bytes);
  if (b.starts(0, "\x89PNG\r\n\x1a\n")) return png_size(b);
  if (b.has(0, 3) && b.u8(0) == 0xFF && b.u8(1) == 0xD8 && b.u8(2) == 0xFF) return jpeg_size(b);
  if (b.starts(0, "RIFF") && b.starts(8, "WEBP")) return webp_size(b);
  return Error{"not a PNG, JPEG or WebP picture"};
}

PictureJob::~PictureJob() { cancel(); }

PictureJob& PictureJob::operator=(PictureJob&& other) noexcept {
  if (this != &other) {
    cancel();
    work_ = std::move(other.work_);
  }
  return *this;
}

void PictureJob::cancel() {
  if (work_) work_->cancelled.store(true);
}

bool PictureJob::done() const { return !work_ || work_->done.load(std::memory_order_acquire); }

Result<std::shared_ptr<Texture>> PictureJob::take() {
  if (!work_) return Error{"no picture was asked for"};
  if (!done()) return Error{"the picture is still being decoded"};
  if (work_->taken) return Error{"the picture was already taken"};
  work_->taken = true;
  return std::move(*work_->result);
}

PictureDecoder::PictureDecoder(int workers)
    : workers_(std::max(1, workers)), queue_(std::make_shared<PictureQueue>()) {
  // SDL_image sets its decoders up lazily and without a lock; doing it here, on the main thread,
  // leaves the workers nothing to set up.
  IMG_Init(IMG_INIT_PNG | IMG_INIT_JPG | IMG_INIT_WEBP);
}

PictureDecoder::~PictureDecoder() {
  {
    std::lock_guard lock(queue_->mutex);
    for (const auto& job : queue_->waiting) {
      job->result = Error{"the picture decoder stopped"};
      job->done.store(true, std::memory_order_release);
    }
    queue_->waiting.clear();
    queue_->stopping = true;
  }
  queue_->wake.notify_all();
  for (auto& thread : threads_) thread.join();
}

PictureJob PictureDecoder::decode(std::string bytes, std::string name, PictureLimits limits) {
  if (threads_.empty()) {
    for (int i = 0; i < workers_; ++i) threads_.emplace_back(work, queue_);
  }
  auto job = std::make_shared<PictureWork>();
  job->bytes = std::move(bytes);
  job->name = std::move(name);
  job->limits = limits;
  {
    std::lock_guard lock(queue_->mutex);
    queue_->waiting.push_back(job);
  }
  queue_->wake.notify_one();
  return PictureJob(std::move(job));
}

} // namespace zc
