#pragma once
// Pictures from bytes nobody vouches for (downloads), decoded off the main thread: decode() hands
// the bytes to a worker and returns at once, a routine waits for the job and takes the texture on
// the main thread, and the renderer uploads it there at its first draw.
//
//   PictureJob job = require<PictureDecoder>().decode(request.take_text(), url);
//   co_await decoded(job);             // stopping the routine drops the job
//   if (auto texture = job.take()) ...
//
// Only PNG, JPEG and WebP are decoded, and only when the size their header gives is within the
// limits (PictureLimits: 1024 x 1024 unless the caller says otherwise), so a small file claiming
// a huge picture never gets its pixels allocated.
#include "engine/core/result.hpp"
#include "engine/core/routine.hpp"
#include "engine/core/runtime.hpp"
#include "engine/render/picture_header.hpp"
#include "engine/render/texture.hpp"

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

namespace zc {

namespace detail {
struct PictureWork;
struct PictureQueue;
} // namespace detail

class PictureJob {
public:
  // Done, with an error. Also what a moved-from job becomes.
  PictureJob() = default;
  // A job still queued is skipped; one being decoded finishes on its worker and is thrown away.
  ~PictureJob();
  PictureJob(PictureJob&& other) noexcept = default;
  PictureJob& operator=(PictureJob&& other) noexcept;
  PictureJob(const PictureJob&) = delete;
  PictureJob& operator=(const PictureJob&) = delete;

  bool done() const;
  // Once done: the texture, or why there is none. A second take() gives an error.
  Result<std::shared_ptr<Texture>> take();

private:
  friend class PictureDecoder;
  explicit PictureJob(std::shared_ptr<detail::PictureWork> work) : work_(std::move(work)) {}
  void cancel();

  std::shared_ptr<detail::PictureWork> work_;
};

class PictureDecoder : public RuntimeService {
public:
  // The workers start with the first decode().
  explicit PictureDecoder(int workers = 2);
  // Waits for the pictures being decoded; queued ones end with an error.
  ~PictureDecoder() override;
  PictureDecoder(const PictureDecoder&) = delete;
  PictureDecoder& operator=(const PictureDecoder&) = delete;

  // Main thread only. `name` names the texture.
  [[nodiscard]] PictureJob decode(std::string bytes, std::string name, PictureLimits limits = {});

  // What the destructor does before it waits for the pictures being decoded.
  void stop_threads() override;
  bool threads_stopped() const override;

private:
  int workers_;
  std::shared_ptr<detail::PictureQueue> queue_;
  std::vector<std::thread> threads_;
};

// Goes on once the job has an outcome.
inline detail::RoutineAwait decoded(const PictureJob& job) {
  return wait_until([&job] { return job.done(); });
}

} // namespace zc
