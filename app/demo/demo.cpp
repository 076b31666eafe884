#include "app/demo/demo.hpp"

#include "engine/assets/scene_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"

namespace zc::demo {

Handle<DemoBoot> DemoBoot::Instance;

void DemoBoot::describe(Describer<DemoBoot>& d) {
  d.field("handOverAfter", &DemoBoot::handOverAfter)
      .field("nextScene", &DemoBoot::nextScene)
      .field("ticks", &DemoBoot::ticks);
  d.instance(&DemoBoot::Instance);
}

void DemoBoot::awake() {
  if (Instance && Instance.get() != this) {
    object().destroy();
    return;
  }
  Instance = this;
  runtime().mark_persistent(object());
}

void DemoBoot::start() {
  log::info("demo: booting");
  start_routine(hand_over());
}

void DemoBoot::on_destroy() {
  if (Instance.get() == this) Instance = nullptr;
}

Routine DemoBoot::hand_over() {
  co_await wait_seconds(handOverAfter);
  ++ticks;
  log::info("demo: loading scene {}", nextScene);
  if (auto* scenes = runtime().service<SceneManager>()) scenes->load_async(nextScene);
}

void Spinner::describe(Describer<Spinner>& d) {
  d.field("degreesPerSecond", &Spinner::degreesPerSecond);
  d.operation("SetSpeed", &Spinner::SetSpeed);
}

void Spinner::update() { transform().rotate(degreesPerSecond * time().delta(), Space::self); }

void register_components() {
  register_component<DemoBoot>("DemoBoot");
  register_component<Spinner>("Spinner");
}

} // namespace zc::demo
