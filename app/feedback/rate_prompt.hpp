#pragma once
// Offers the rating on the main screen at the fifth start of the app and every tenth start after
// that, until the user has rated ("UserRated" exists). Each start is counted in the integer
// preference "start_count"; what opening means (the panel, the state) is the scene's `onPrompt`.
#include "engine/core/reflect.hpp"

namespace zc::app {

class RatePrompt : public Component {
public:
  int firstPrompt = 5;
  int promptEvery = 10;
  // Seconds on the main screen before the offer, so that it does not cover the first look.
  float delay = 1;
  Event onPrompt;

  static void describe(Describer<RatePrompt>& d);

  // Whether start number `start` (the first is 1) brings the offer.
  static bool due(int start, int first, int every);

protected:
  void start() override;

private:
  Routine offer();
};

} // namespace zc::app
