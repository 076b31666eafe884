#include "app/shell/pop_message.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/ui/graphics.hpp"

namespace zc::app {

Handle<PopMessage> PopMessage::Instance;

namespace {
constexpr double kToastSeconds = 2;
}

void PopMessage::describe(Describer<PopMessage>& d) {
  d.field("popup_prefab", &PopMessage::popup_prefab);
  d.operation("Show", &PopMessage::Show);
  d.instance(&PopMessage::Instance);
}

void PopMessage::awake() {
  if (!claim_instance(Instance, *this)) return;
}

void PopMessage::Show(std::string message) { start_routine(toast(std::move(message))); }

Routine PopMessage::toast(std::string message) {
  if (!popup_prefab) {
    log::error("PopMessage: no toast template");
    co_return;
  }
  SceneObject& copy = instantiate(runtime(), popup_prefab, &object());
  Handle<SceneObject> owned(copy);
  if (auto* label = copy.get_component_in_children<Text>(true)) label->set_text(message);
  // The copy belongs to this routine: stopped early, the routine still takes it away.
  struct Owner {
    Handle<SceneObject> toast;
    ~Owner() {
      if (toast) toast->destroy();
    }
  } owner{owned};
  co_await wait_seconds(kToastSeconds);
}

} // namespace zc::app
