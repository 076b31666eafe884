/*
 * Fetches a "date/time" text over the web and keeps its two halves. awake has to fill the address
 * before start launches getTime; a successful request hands its body to take_response, and a
 * failed one leads to a new routine after the wait. The date stays stored as text and is turned
 * into a number on each call of getCurrentDateNow.
 */
#include "app/online/time_manager.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/net/web_service.hpp"
#include "engine/platform/platform.hpp"

#include <charconv>
#include <vector>

namespace zc::app {

Handle<TimeManager> TimeManager::sharedInstance;

namespace {

constexpr double kRetrySeconds = 10;

// Keeps empty parts and returns at least one, even for empty text, which is why take_response can
// read parts[0] unchecked: "a//b" gives "a", "" and "b".
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::string::size_type from = 0;
  for (;;) {
    const auto at = text.find(separator, from);
    parts.push_back(text.substr(from, at == std::string::npos ? std::string::npos : at - from));
    if (at == std::string::npos) return parts;
    from = at + 1;
  }
}

bool all_digits(const std::string& text) {
  // The empty test is needed because a search in empty text also finds no wrong character. Signs
  // are rejected too, so the resulting number cannot be negative.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

} // namespace

void TimeManager::describe(Describer<TimeManager>& d) {
  d.state("_url", &TimeManager::_url)
      .state("_timeData", &TimeManager::_timeData)
      .state("_currentTime", &TimeManager::_currentTime)
      .state("_currentDate", &TimeManager::_currentDate);
  d.instance(&TimeManager::sharedInstance);
}

void TimeManager::awake() {
  // A component that does not get the claim leaves its address unset, so its start makes no
  // request.
  if (!claim_instance(sharedInstance, *this)) return;
  _url = require<Platform>().settings().server_time_url;
}

void TimeManager::start() {
  if (_url.empty()) {
    log::info("server time: no address is configured");
    return;
  }
  start_routine(getTime());
}

Routine TimeManager::getTime() {
  net::WebRequest request = require<WebService>().client().get(_url);
  co_await finished(request);
  if (request.result() != net::WebResult::success) {
    log::info("INTERNET OFF");
    co_await wait_seconds(kRetrySeconds);
    // The retry is a fresh routine and this one ends right after, so one chain of attempts runs at
    // a time.
    start_routine(getTime());
    log::info("{}", getCurrentDateNow());
    co_return;
  }
  take_response(request.text());
}

void TimeManager::take_response(std::string body) {
  _timeData = std::move(body);
  const std::vector<std::string> parts = split(_timeData, '/');
  _currentDate = parts[0];
  // A body without a slash has by now become the date as a whole, while the time keeps its former
  // value. No retry follows, since the request itself succeeded.
  if (parts.size() < 2) {
    log::error("server time: the response has no \"/\" between the date and the time");
    return;
  }
  _currentTime = parts[1];
  log::info("{}", getCurrentDateNow());
}

std::int32_t TimeManager::getCurrentDateNow() const {
  if (!_currentDate) return 0;
  const std::vector<std::string> fields = split(*_currentDate, '-');
  if (fields.size() < 3 || !all_digits(fields[0]) || !all_digits(fields[1]) ||
      !all_digits(fields[2])) {
    log::error("server time: the date is not three fields of decimal digits");
    return 0;
  }
  // Joins the fields as text without padding them: "7", "08" and "09" give 70809, but "7", "8" and
  // "9" give 789.
  const std::string digits = fields[0] + fields[1] + fields[2];
  std::int32_t number = 0;
  const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (problem != std::errc() || end != digits.data() + digits.size()) {
    log::error("server time: the date's digits do not fit in a 32-bit number");
    return 0;
  }
  return number;
}

} // namespace zc::app
