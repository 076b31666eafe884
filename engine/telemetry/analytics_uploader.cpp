#include "engine/telemetry/analytics_uploader.hpp"

#include "engine/telemetry/outbox.hpp"
#include "engine/telemetry/poster.hpp"
#include "engine/telemetry/telemetry.hpp"

#include <algorithm>

namespace zc::telemetry {
namespace {

bool is_transient(int status) { return status >= 500 || status == 408 || status == 429; }

std::string json_string(const std::string& text) { return json_text(text); }

std::string batch_url(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/batch/";
}

} // namespace

AnalyticsUploader::AnalyticsUploader(const TelemetryConfig& config, std::string install_id,
                                     Poster& poster, const ServiceLog& log)
    : config_(config), install_id_(std::move(install_id)), url_(batch_url(config.analytics_url)),
      poster_(poster), log_(log) {}

AnalyticsUploader::Next AnalyticsUploader::upload_next(Outbox& outbox) {
  auto batch = outbox.oldest(kBatchSize);
  if (!batch) {
    log_.error("telemetry: cannot read the outbox: {}", batch.error());
    return {Next::at, Clock::now() + backoff()};
  }
  if (batch->empty()) return {Next::at, Clock::time_point::max()};
  // A small batch waits for company, unless its oldest event has waited long enough.
  const auto age = std::chrono::milliseconds(unix_ms_now() - batch->front().timestamp_ms);
  if (batch->size() < kBatchSize && age < config_.flush_interval) {
    // An event stamped in the future (the clock was set back) waits one interval, no more.
    const auto wait = std::min(config_.flush_interval, config_.flush_interval - age);
    return {Next::at, Clock::now() + wait};
  }
  const PostOutcome outcome =
      poster_.post(url_, {"Content-Type: application/json"}, batch_body(*batch));
  if (outcome.kind == PostOutcome::aborted) return {Next::stop};
  const std::int64_t first = batch->front().id;
  const std::int64_t last = batch->back().id;
  if (outcome.accepted()) {
    failures_ = 0;
    if (auto removed = outbox.remove(first, last); !removed)
      log_.error("telemetry: cannot remove sent events: {}", removed.error());
    return {Next::at_once};
  }
  if (outcome.kind == PostOutcome::answered && outcome.status >= 400 &&
      !is_transient(outcome.status)) {
    failures_ = 0;
    log_.warning("telemetry: the collector refused {} events (HTTP {}); dropped them",
                 batch->size(), outcome.status);
    if (auto removed = outbox.remove(first, last); !removed)
      log_.error("telemetry: cannot remove refused events: {}", removed.error());
    return {Next::at_once};
  }
  const auto delay = backoff();
  log_.info("telemetry: upload failed ({}); retrying in {} ms", outcome.summary(), delay.count());
  return {Next::at, Clock::now() + delay};
}

// Exponential, capped, with jitter over the upper half so clients that failed together spread.
std::chrono::milliseconds AnalyticsUploader::backoff() {
  const auto initial = std::max<std::int64_t>(1, config_.retry_initial.count());
  const auto cap = std::max<std::int64_t>(initial, config_.retry_max.count());
  std::int64_t delay = initial;
  for (int i = 0; i < failures_ && delay < cap; ++i) delay *= 2;
  delay = std::min(delay, cap);
  ++failures_;
  return std::chrono::milliseconds(random_.between(delay / 2, delay));
}

// Built as text: the stored parameters are already a JSON object, and this runs per batch.
std::string AnalyticsUploader::batch_body(const std::vector<StoredEvent>& batch) const {
  // Anonymous events: no person profile behind the install id. Ours come last, so they win.
  std::string ours = R"("$process_person_profile":false,"$lib":")" + std::string(kLibrary) + '"';
  if (!config_.release.empty()) ours += R"(,"$app_version":)" + json_string(config_.release);
  if (!config_.platform.empty()) ours += R"(,"$os":)" + json_string(config_.platform);
  const std::string distinct_id = json_string(install_id_);
  std::string body = R"({"api_key":)" + json_string(config_.analytics_key) + R"(,"batch":[)";
  for (const StoredEvent& event : batch) {
    if (&event != &batch.front()) body += ',';
    body += R"({"event":)";
    body += json_string(event.name);
    body += R"(,"distinct_id":)";
    body += distinct_id;
    body += R"(,"uuid":")";
    body += event.uuid;
    body += R"(","timestamp":")";
    body += iso8601_utc(event.timestamp_ms);
    body += R"(","properties":{)";
    const std::string& params = event.params;
    if (params.size() > 2 && params.front() == '{' && params.back() == '}') {
      body.append(params, 1, params.size() - 2);
      body += ',';
    }
    body += ours;
    body += "}}";
  }
  body += R"(],"sent_at":")" + iso8601_utc(unix_ms_now()) + "\"}";
  return body;
}

} // namespace zc::telemetry
