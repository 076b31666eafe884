#pragma once
// Text input through SDL: on phones, starting it shows the on-screen keyboard.
#include "engine/ui/ui_system.hpp"

namespace zc {

class SdlTextInput : public TextInputHost {
public:
  void start_text_input() override;
  void stop_text_input() override;
};

} // namespace zc
