#pragma once
// A training screen shown as a card over the main screen (the session card, the dogs, the log):
// while it shows, the shell is in the card's state, and the back key closes it, back to the state
// it was opened from.
#include "engine/core/reflect.hpp"

#include <string>

namespace zc::app {

class TrainingCard : public Component {
public:
  std::string state;

  static void describe(Describer<TrainingCard>& d);

protected:
  void awake() override;
  void on_enable() override;
  void on_disable() override;

private:
  std::string opened_from_;
};

} // namespace zc::app
