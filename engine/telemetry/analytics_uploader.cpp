#include "engine/telemetry/analytics_uploader.hpp"

#include "engine/core/text_file.hpp"
#include "engine/net/poster.hpp"
#include "engine/telemetry/outbox.hpp"
#include "engine/telemetry/telemetry.hpp"

#include <algorithm>
#include <initializer_list>

namespace zc::telemetry {
namespace {

// Enough doublings to reach any cap: the back-off's long end.
constexpr int kLongEnd = 64;

std::string json_string(const std::string& text) { return json_text(text); }

std::string batch_url(std::string base) {
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + "/batch/";
}

bool is_status(const net::PostOutcome& outcome, std::initializer_list<int> statuses) {
  return outcome.kind == net::PostOutcome::Kind::answered &&
         std::find(statuses.begin(), statuses.end(), outcome.status) != statuses.end();
}

// PostHog's capture answers a batch it took with {"status": 1}, some versions with
// {"status": "Ok"}. A 2xx alone is not enough: a captive portal's or a proxy's page has not
// reached PostHog, and taking it for one would lose the events.
bool acknowledged(const net::PostOutcome& outcome) {
  if (!outcome.accepted()) return false;
  nlohmann::json answer;
  if (!parse_json_text(outcome.body, answer) || !answer.is_object()) return false;
  const auto status = answer.find("status");
  if (status == answer.end()) return false;
  return (status->is_number_integer() && status->get<std::int64_t>() == 1) ||
         (status->is_string() && status->get<std::string>() == "Ok");
}

} // namespace

AnalyticsUploader::AnalyticsUploader(const TelemetryConfig& config, std::string install_id,
                                     net::Poster& poster, const ServiceLog& log)
    : config_(config), install_id_(std::move(install_id)), url_(batch_url(config.analytics_url)),
      poster_(poster), log_(log) {}

AnalyticsUploader::Next AnalyticsUploader::upload_next(Outbox& outbox) {
  if (Clock::now() < not_before_) return {Next::Kind::at, not_before_};
  auto batch = outbox.oldest(kBatchSize);
  if (!batch) {
    log_.error("telemetry: cannot read the outbox: {}", batch.error());
    return {Next::Kind::at, Clock::now() + backoff()};
  }
  if (batch->empty()) return {Next::Kind::at, Clock::time_point::max()};
  const bool splitting = batch->front().id <= split_through_id_;
  if (!splitting) split_size_ = kBatchSize;
  if (batch->size() > split_size_) batch->resize(split_size_);
  // A small batch waits for company, unless its oldest event has waited long enough.
  const auto age = std::chrono::milliseconds(unix_ms_now() - batch->front().timestamp_ms);
  if (!splitting && batch->size() < kBatchSize && age < config_.flush_interval) {
    // An event stamped in the future (the clock was set back) waits one interval, no more.
    const auto wait = std::min(config_.flush_interval, config_.flush_interval - age);
    return {Next::Kind::at, Clock::now() + wait};
  }
  const net::PostOutcome outcome =
      poster_.post(url_, {"Content-Type: application/json"}, batch_body(*batch));
  if (outcome.kind == net::PostOutcome::Kind::aborted) return {Next::Kind::stop};
  const std::int64_t first = batch->front().id;
  const std::int64_t last = batch->back().id;
  const auto leave_outbox = [&](const char* which) {
    failures_ = 0;
    key_refused_ = false;
    if (auto removed = outbox.remove(first, last); !removed)
      log_.error("telemetry: cannot remove {} events: {}", which, removed.error());
    return Next{Next::Kind::at_once};
  };
  if (acknowledged(outcome)) return leave_outbox("sent");
  // Only these say the batch itself is at fault; sending it again would be refused again.
  if (is_status(outcome, {400})) {
    log_.error("telemetry: the collector refused {} events (HTTP 400); dropped them",
               batch->size());
    return leave_outbox("refused");
  }
  if (is_status(outcome, {413})) {
    if (batch->size() == 1) {
      log_.error(
          "telemetry: the collector refused event \"{}\" as too large (HTTP 413); dropped it",
          batch->front().name);
      return leave_outbox("refused");
    }
    split_size_ = (batch->size() + 1) / 2;
    split_through_id_ = std::max(split_through_id_, last);
    log_.info("telemetry: the collector refused {} events as too large (HTTP 413); sending them "
              "in batches of {}",
              batch->size(), split_size_);
    return {Next::Kind::at_once};
  }
  return retry_later(outcome);
}

// The events stay; the wait holds even when new ones arrive meanwhile.
AnalyticsUploader::Next AnalyticsUploader::retry_later(const net::PostOutcome& outcome) {
  // A wrong key is not fixed by asking again soon: only a new deployment fixes it.
  const bool key_refused = is_status(outcome, {401, 403});
  if (key_refused) failures_ = kLongEnd;
  auto delay = backoff();
  if (is_status(outcome, {429, 503}) && outcome.retry_after) {
    const auto asked = std::chrono::duration_cast<std::chrono::milliseconds>(*outcome.retry_after);
    delay = std::max(config_.retry_initial, std::min(asked, config_.retry_after_max));
  }
  not_before_ = Clock::now() + delay;
  if (key_refused && !key_refused_) {
    log_.error("telemetry: the collector refused the project key (HTTP {}); events kept, "
               "retrying in {} ms",
               outcome.status, delay.count());
  } else {
    const std::string why = outcome.accepted()
                                ? outcome.summary() + " that is not the collector's answer"
                                : outcome.summary();
    log_.info("telemetry: upload failed ({}); retrying in {} ms", why, delay.count());
  }
  key_refused_ = key_refused;
  return {Next::Kind::at, not_before_};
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
