#pragma once
// The server's date and time: one fetch when it starts, retried every 10 s while the endpoint
// cannot be reached. The date is offered as a number (year, month and day digits in a row), the
// time as the text the server sent.
#include "engine/core/reflect.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace zc::app {

class TimeManager : public Component {
public:
  static Handle<TimeManager> sharedInstance;

  static void describe(Describer<TimeManager>& d);

  Routine getTime();
  // 0 until a fetch succeeded; 0 with an error logged for a date that is not three fields of
  // decimal digits or whose digits do not fit in 32 bits.
  std::int32_t getCurrentDateNow() const;
  // Absent until a fetch succeeded.
  const std::optional<std::string>& getCurrentTimeNow() const { return _currentTime; }
  // What a successful fetch does with the response body ("date/time").
  void take_response(std::string body);

protected:
  void awake() override;
  void start() override;

private:
  // The endpoint's address comes from the deployment settings.
  std::string _url;      // NOLINT(readability-identifier-naming): the product's field name
  std::string _timeData; // NOLINT(readability-identifier-naming): the product's field name
  std::optional<std::string> _currentTime; // NOLINT(readability-identifier-naming): product name
  std::optional<std::string> _currentDate; // NOLINT(readability-identifier-naming): product name
};

} // namespace zc::app
