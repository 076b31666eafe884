#include "engine/app/sdl_window.hpp"

#include "engine/core/log.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>

namespace zc {
namespace {
constexpr float kTiltStep = 0.5f;
}

SdlWindow::~SdlWindow() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string SdlWindow::open(const std::string& title, int width, int height) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::string("SDL video: ") + SDL_GetError();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return std::string("SDL window: ") + SDL_GetError();
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) return std::string("OpenGL ES 3.0 context: ") + SDL_GetError();
  // The main loop paces itself; vsync would cap the target frame rate.
  SDL_GL_SetSwapInterval(0);
  log::info("window {}x{}, {}", width, height,
            reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  return {};
}

void SdlWindow::poll(Input& input, const Time&) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.button == SDL_BUTTON_LEFT) {
        mouse_down_ = true;
        input.touch_down(0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouse_down_) {
        input.touch_move(0, {static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)});
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && mouse_down_) {
        mouse_down_ = false;
        input.touch_up(0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
      }
      break;
    case SDL_KEYDOWN:
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) input.press_back();
      if (e.key.keysym.sym == SDLK_LEFT) tilt_.x -= kTiltStep;
      if (e.key.keysym.sym == SDLK_RIGHT) tilt_.x += kTiltStep;
      if (e.key.keysym.sym == SDLK_UP) tilt_.y += kTiltStep;
      if (e.key.keysym.sym == SDLK_DOWN) tilt_.y -= kTiltStep;
      input.set_acceleration(tilt_);
      break;
    case SDL_KEYUP:
      if (e.key.keysym.sym == SDLK_LEFT || e.key.keysym.sym == SDLK_RIGHT) tilt_.x = 0;
      if (e.key.keysym.sym == SDLK_UP || e.key.keysym.sym == SDLK_DOWN) tilt_.y = 0;
      input.set_acceleration(tilt_);
      break;
    default:
      break;
    }
  }
}

void SdlWindow::on_render(Runtime&) {
  if (!window_) return;
  int w = 0;
  int h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  glViewport(0, 0, w, h);
  glClearColor(0.957f, 0.945f, 0.925f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  SDL_GL_SwapWindow(window_);
}

} // namespace zc
