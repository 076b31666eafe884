#pragma once
// The analytics upload: PostHog's batch protocol over the outbox (POST <analytics_url>/batch/),
// with exponential back-off after failures. It neither waits nor knows about threads: each call
// posts at most one batch and says when to call again; the sender thread does the waiting, and
// new events end a wait early.
#include "engine/telemetry/detail.hpp"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace zc {
struct TelemetryConfig;
} // namespace zc

namespace zc::telemetry {

class Outbox;
class Poster;
struct StoredEvent;

class AnalyticsUploader {
public:
  using Clock = std::chrono::steady_clock;

  static constexpr std::size_t kBatchSize = 50;

  struct Next {
    enum Kind {
      at_once, // another batch is due
      at,      // not before `time`; Clock::time_point::max(): not before new events come
      stop,    // the poster was aborted
    } kind = at_once;
    Clock::time_point time{};
  };

  // `config`, `poster` and `log` outlive the uploader.
  AnalyticsUploader(const TelemetryConfig& config, std::string install_id, Poster& poster,
                    const ServiceLog& log);

  // Posts the oldest batch when it is due: once it is full, or once its oldest event has waited
  // the flush interval. Acknowledged and refused events leave the outbox; after a failure the
  // batch is tried again later.
  Next upload_next(Outbox& outbox);

private:
  std::chrono::milliseconds backoff();
  std::string batch_body(const std::vector<StoredEvent>& batch) const;

  const TelemetryConfig& config_;
  const std::string install_id_;
  const std::string url_;
  Poster& poster_;
  const ServiceLog& log_;
  Random random_;
  int failures_ = 0; // since the last acknowledged or refused batch
};

} // namespace zc::telemetry
