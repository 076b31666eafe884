#include "engine/ui/sdl_text_input.hpp"

#include <SDL.h>

namespace zc {

void SdlTextInput::start_text_input() { SDL_StartTextInput(); }
void SdlTextInput::stop_text_input() { SDL_StopTextInput(); }

} // namespace zc
