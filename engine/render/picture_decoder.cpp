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
  std::atomic<int> running{0}; // workers that have not returned
  // Held while a large picture is decoded: however many workers, one large picture's pixels at a
  // time.
  std::mutex large;
};

} // namespace detail

namespace {

using detail::PictureQueue;
using detail::PictureWork;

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
  const auto size = picture_size_within(bytes, limits);
  if (!size) return Error{size.error()};
  std::unique_lock<std::mutex> one_large(large, std::defer_lock);
  if (std::int64_t{size->width} * size->height > kLargePixels) one_large.lock();
  auto texture = decode_texture(bytes, std::move(name), limits);
  if (!texture) return texture;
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
  stop_threads();
  for (auto& thread : threads_) thread.join();
}

void PictureDecoder::stop_threads() {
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
}

bool PictureDecoder::threads_stopped() const { return queue_->running == 0; }

PictureJob PictureDecoder::decode(std::string bytes, std::string name, PictureLimits limits) {
  if (threads_.empty()) {
    for (int i = 0; i < workers_; ++i) {
      ++queue_->running;
      threads_.emplace_back([queue = queue_] {
        work(queue);
        --queue->running;
      });
    }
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
