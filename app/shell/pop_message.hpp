#pragma once
// Toasts: each Show() copies the toast template under this object, writes the message into its
// first text label and destroys the copy two seconds later. No queue: toasts overlap.
#include "engine/assets/scene_builder.hpp"
#include "engine/core/reflect.hpp"

#include <string>

namespace zc::app {

class PopMessage : public Component {
public:
  static Handle<PopMessage> Instance;

  Asset<Template> popup_prefab;

  static void describe(Describer<PopMessage>& d);

  void Show(std::string message);

protected:
  void awake() override;

private:
  Routine toast(std::string message);
};

} // namespace zc::app
