#pragma once
// The analytics upload: PostHog's batch protocol over the outbox (POST <analytics_url>/batch/),
// with exponential back-off after failures. It neither waits nor knows about threads: each call
// posts at most one batch and says when to call again; the sender thread does the waiting, and
// new events end a wait early (a wait the collector asked for, or a back-off, still holds then).
//
// What an answer does to the batch:
//   200 with PostHog's acknowledgement    delivered: the events leave the outbox
//   400 (a malformed batch)               the events are dropped, with an error line
//   413 (too large)                       split in halves, each sent on its own; a single event
//                                         is dropped, with an error line
//   401, 403 (the project key refused)    kept; tried again at the long end of the back-off, with
//                                         an error line when the refusals begin
//   429, 503                              kept; tried again after Retry-After when the answer
//                                         gives one (bounded), else after the back-off
//   anything else, no answer              kept; tried again after the back-off
#include "engine/telemetry/detail.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zc {
struct TelemetryConfig;
} // namespace zc

namespace zc::net {
class Poster;
struct PostOutcome;
} // namespace zc::net

namespace zc::telemetry {

class Outbox;
struct StoredEvent;

class AnalyticsUploader {
public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kBatchSize = 50;

  struct Next {
    enum class Kind {
      at_once, // another batch is due
      at,      // not before `time`; Clock::time_point::max(): not before new events come
      stop,    // the poster was aborted
    };
    Kind kind = Kind::at_once;
    Clock::time_point time{};
  };

  // `config`, `poster` and `log` outlive the uploader.
  AnalyticsUploader(const TelemetryConfig& config, std::string install_id, net::Poster& poster,
                    const ServiceLog& log);

  // Posts the oldest batch when it is due: once it is full, or once its oldest event has waited
  // the flush interval, and never before a retry's time has come.
  Next upload_next(Outbox& outbox);

private:
  Next retry_later(const net::PostOutcome& outcome);
  std::chrono::milliseconds backoff();
  std::string batch_body(const std::vector<StoredEvent>& batch) const;

  const TelemetryConfig& config_;
  const std::string install_id_;
  const std::string url_;
  net::Poster& poster_;
  const ServiceLog& log_;
  Random random_;
  int failures_ = 0;               // since the last batch that left the outbox
  bool key_refused_ = false;       // the last answer was a 401 or 403
  Clock::time_point not_before_{}; // no post before, whatever arrives meanwhile
  // After a 413, batches of at most split_size_ until the refused batch's events are gone.
  std::size_t split_size_ = kBatchSize;
  std::int64_t split_through_id_ = 0;
};

} // namespace zc::telemetry
