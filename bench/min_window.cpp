// The baseline of the whole-program figures: the least an SDL2 + OpenGL ES 3 program does to show
// the app's window. It opens a 540x960 window with the same context, clears, presents once, then
// stays open for the seconds given (default 0), answering events, and exits. Given a second
// argument, it writes the steady clock (ns) at which it presented to that file, as the app's
// --frame-stamp does.
#include <SDL.h>

#include <GLES3/gl3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 0;
  if (SDL_Init(SDL_INIT_VIDEO) != 0) {
    std::fprintf(stderr, "SDL video: %s\n", SDL_GetError());
    return 1;
  }
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  SDL_Window* window =
      SDL_CreateWindow("baseline", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 540, 960,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_GLContext context = window ? SDL_GL_CreateContext(window) : nullptr;
  if (!context) {
    std::fprintf(stderr, "no window: %s\n", SDL_GetError());
    return 1;
  }
  glClearColor(1, 1, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapWindow(window);
  if (argc > 2) {
    if (std::FILE* out = std::fopen(argv[2], "w")) {
      const auto now = std::chrono::steady_clock::now().time_since_epoch();
      std::fprintf(out, "%lld\n", static_cast<long long>(std::chrono::nanoseconds(now).count()));
      std::fclose(out);
    }
  }
  const Uint64 end = SDL_GetTicks64() + static_cast<Uint64>(seconds * 1000);
  SDL_Event e;
  while (SDL_GetTicks64() < end) {
    if (SDL_WaitEventTimeout(&e, 100) && e.type == SDL_QUIT) break;
  }
  SDL_GL_DeleteContext(context);
  SDL_DestroyWindow(window);
  // Without SDL_Quit: it would unload the GL driver, whose remaining allocations the leak
  // checker of sanitizer builds could then no longer place.
  return 0;
}
