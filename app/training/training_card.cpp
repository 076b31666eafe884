/*
 * Ties the object's active flag to the shell's state: showing it enters `state`, hiding it goes
 * back to the remembered one.
 */
#include "app/training/training_card.hpp"

#include "engine/core/describer_impl.hpp"

#include "app/shell/manager.hpp"
#include "app/shell/zorbel_manager.hpp"

namespace zc::app {

void TrainingCard::describe(Describer<TrainingCard>& d) { d.field("state", &TrainingCard::state); }

void TrainingCard::awake() {
  ZorbelManager* shell = manager<ZorbelManager>();
  if (!shell || state.empty()) return;
  shell->set_closer(state, [self = Handle<TrainingCard>(this)] {
    if (!self) return false;
    self->object().set_active(false);
    return true;
  });
}

void TrainingCard::on_enable() {
  if (ZorbelManager* shell = manager<ZorbelManager>(); shell && !state.empty()) {
    // If the shell is already in this state, the earlier origin is kept; otherwise closing would
    // lead back here.
    if (shell->State != state) opened_from_ = shell->State;
    shell->SetAppStates(state);
  }
}

void TrainingCard::on_disable() {
  ZorbelManager* shell = manager<ZorbelManager>();
  // Once the shell has moved elsewhere, hiding the card must not pull it back.
  if (shell && !state.empty() && shell->State == state) {
    shell->SetAppStates(opened_from_.empty() ? std::string(screen::kMenu) : opened_from_);
  }
}

} // namespace zc::app
