#include "engine/ui/sdl_text_input.hpp"

#include <SDL.h>

namespace zc {

void SdlTextInput::start_text_input() { SDL_StartTextInput(); }
void SdlTextInput::stop_text_input() { SDL_StopTextInput(); }

std::unique_ptr<TextInputHost> make_text_input() { return std::make_unique<SdlTextInput>(); }

} // namespace zc
