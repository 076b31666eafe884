#pragma once
// The share button: opens the platform's share sheet with the app's name as the subject and the
// configured share text as the body (nothing attached), and records the tap.
#include "engine/core/reflect.hpp"

namespace zc::app {

class Share : public Component {
public:
  static void describe(Describer<Share>& d);

  // Starts TakeSSAndShare and returns at once; each tap makes its own request and event.
  void ShareButton();

private:
  Routine TakeSSAndShare();
};

} // namespace zc::app
