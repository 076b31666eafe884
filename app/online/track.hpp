#pragma once
// Counts the app's starts on web statistics services: every start visits the app's own counter
// and the visitor-counter widget once, as a mobile browser would. The answers are not used.
#include "engine/core/reflect.hpp"

#include <string>

namespace zc::app {

class Track : public Component {
public:
  static void describe(Describer<Track>& d);

  // One visit: a GET with the browser-like headers; a network failure is logged, an HTTP error
  // status is not.
  Routine SendGet(std::string url);

protected:
  void awake() override;
  void start() override;

private:
  std::string URL_ANDROID; // NOLINT(readability-identifier-naming): the product's field name
  std::string URL_IOS;     // NOLINT(readability-identifier-naming): the product's field name
  // The widget's address comes from the deployment settings.
  std::string URL_VESTRAL; // NOLINT(readability-identifier-naming): the product's field name
};

} // namespace zc::app
