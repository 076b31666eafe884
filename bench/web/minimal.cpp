// The web benchmarks' baseline: the least an SDL2 + WebGL 2 page does, a window with a GLES 3
// context that is cleared and swapped on every animation frame, and an audio-free, input-free
// loop. The app's page is measured against it in the same run (bench/web/run.mjs).
#include <GLES3/gl3.h>
#include <SDL.h>
#include <emscripten/emscripten.h>

#include <cstdio>

namespace {

SDL_Window* window = nullptr;

void frame() {
  SDL_Event event;
  while (SDL_PollEvent(&event) != 0) {
  }
  glClearColor(0.1f, 0.1f, 0.12f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
}

} // namespace

int main() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::printf("minimal page: SDL_Init failed: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  window = SDL_CreateWindow("minimal", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, 540, 960,
                            SDL_WINDOW_OPENGL);
  if (window == nullptr || SDL_GL_CreateContext(window) == nullptr) {
    std::printf("minimal page: no GLES 3 context: %s\n", SDL_GetError());
    return 1;
  }
  // 0 frames per second: every animation frame, as the app's loop.
  emscripten_set_main_loop(frame, 0, 1);
  return 0;
}
