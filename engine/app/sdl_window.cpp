#include "engine/app/sdl_window.hpp"

#include "engine/core/log.hpp"
#include "engine/ui/ui_system.hpp"

#include <GLES3/gl3.h>
#include <SDL.h>

#include <optional>

#if defined(ZC_ADDRESS_SANITIZER)
#include <dlfcn.h>
#include <link.h>
#endif

namespace zc {
namespace {

bool forward_edit_key(UiSystem& ui, SDL_Keycode key) {
  switch (key) {
  case SDLK_BACKSPACE:
    ui.key(EditKey::backspace);
    return true;
  case SDLK_DELETE:
    ui.key(EditKey::del);
    return true;
  case SDLK_LEFT:
    ui.key(EditKey::left);
    return true;
  case SDLK_RIGHT:
    ui.key(EditKey::right);
    return true;
  case SDLK_HOME:
    ui.key(EditKey::home);
    return true;
  case SDLK_END:
    ui.key(EditKey::end);
    return true;
  case SDLK_RETURN:
  case SDLK_KP_ENTER:
    ui.key(EditKey::enter);
    return true;
  default:
    return false;
  }
}
constexpr float kTiltStep = 0.5f;

std::optional<Key> key_of(SDL_Keycode key) {
  switch (key) {
  case SDLK_SPACE:
    return Key::space;
  case SDLK_RETURN:
  case SDLK_KP_ENTER:
    return Key::enter;
  case SDLK_PAGEDOWN:
    return Key::page_down;
  case SDLK_PAGEUP:
    return Key::page_up;
  case SDLK_VOLUMEUP:
    return Key::volume_up;
  case SDLK_VOLUMEDOWN:
    return Key::volume_down;
  case SDLK_AUDIOPLAY: // Android's media play/pause key arrives as this
    return Key::media_play_pause;
  case SDLK_LEFT:
    return Key::left;
  case SDLK_RIGHT:
    return Key::right;
  case SDLK_UP:
    return Key::up;
  case SDLK_DOWN:
    return Key::down;
  default:
    return std::nullopt;
  }
}

std::optional<Key> button_of(std::uint8_t button) {
  switch (button) {
  case SDL_CONTROLLER_BUTTON_A:
    return Key::button_a;
  case SDL_CONTROLLER_BUTTON_B:
    return Key::button_b;
  case SDL_CONTROLLER_BUTTON_X:
    return Key::button_x;
  case SDL_CONTROLLER_BUTTON_Y:
    return Key::button_y;
  default:
    return std::nullopt;
  }
}

#if defined(ZC_ADDRESS_SANITIZER)
// Mesa unloads its driver and the driver's helper libraries with the display, before the leak
// check runs, and what they leak then shows as an unknown module that no suppression can name.
// Keeping every library loaded so far mapped lets tests/lsan.supp name them.
void keep_libraries_mapped() {
  dl_iterate_phdr(
      [](dl_phdr_info* info, std::size_t, void*) {
        if (info->dlpi_name && info->dlpi_name[0]) {
          dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
        }
        return 0;
      },
      nullptr);
}
#endif
} // namespace

SdlWindow::~SdlWindow() {
  for (void* controller : open_controllers_) {
    SDL_GameControllerClose(static_cast<SDL_GameController*>(controller));
  }
  if (controllers_) SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
  if (accelerometer_) {
    SDL_SensorClose(static_cast<SDL_Sensor*>(accelerometer_));
    SDL_QuitSubSystem(SDL_INIT_SENSOR);
  }
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  if (window_) SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Status SdlWindow::open(const std::string& title, int width, int height) {
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    return Error{std::string("SDL video: ") + SDL_GetError()};
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 0);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height,
                       SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (!window_) return Error{std::string("SDL window: ") + SDL_GetError()};
  context_ = SDL_GL_CreateContext(window_);
  if (!context_) return Error{std::string("OpenGL ES 3.0 context: ") + SDL_GetError()};
#if defined(ZC_ADDRESS_SANITIZER)
  keep_libraries_mapped();
#endif
  open_accelerometer();
#if !defined(__EMSCRIPTEN__)
  // The main loop paces itself; vsync would cap the target frame rate. (In the browser the
  // browser paces the loop, and SDL's swap interval would change how.)
  SDL_GL_SetSwapInterval(0);
#endif
  const Vec2 drawable = drawable_size();
  log::info("window {}x{} ({}x{} pixels), {}", width, height, drawable.x, drawable.y,
            reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  return {};
}

void SdlWindow::open_accelerometer() {
  if (SDL_InitSubSystem(SDL_INIT_SENSOR) != 0) return;
  for (int i = 0; i < SDL_NumSensors(); ++i) {
    if (SDL_SensorGetDeviceType(i) != SDL_SENSOR_ACCEL) continue;
    accelerometer_ = SDL_SensorOpen(i);
    if (accelerometer_) {
      log::info("accelerometer: {}", SDL_SensorGetDeviceName(i));
      return;
    }
  }
  log::info("no accelerometer: the arrow keys tilt the device");
  SDL_QuitSubSystem(SDL_INIT_SENSOR);
}

void SdlWindow::open_controller(int device_index) {
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) {
    log::warning("cannot open game controller {}: {}", device_index, SDL_GetError());
    return;
  }
  const SDL_JoystickID id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  for (void* open : open_controllers_) {
    if (SDL_JoystickInstanceID(
            SDL_GameControllerGetJoystick(static_cast<SDL_GameController*>(open))) == id) {
      SDL_GameControllerClose(controller); // a second added event for one already open
      return;
    }
  }
  open_controllers_.push_back(controller);
  log::info("game controller: {}", SDL_GameControllerName(controller));
}

void SdlWindow::close_controller(std::int32_t instance_id) {
  std::erase_if(open_controllers_, [instance_id](void* open) {
    auto* controller = static_cast<SDL_GameController*>(open);
    if (SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller)) != instance_id) {
      return false;
    }
    SDL_GameControllerClose(controller);
    return true;
  });
}

int SdlWindow::finger_index(std::int64_t sdl_finger, bool allocate) {
  // SDL never hands out finger id 0 to two touches at once, but may use 0 itself: store id + 1.
  const std::int64_t key = sdl_finger + 1;
  for (std::size_t i = 0; i < fingers_.size(); ++i) {
    if (fingers_[i] == key) return static_cast<int>(i);
  }
  if (!allocate) return -1;
  for (std::size_t i = 0; i < fingers_.size(); ++i) {
    if (fingers_[i] == 0) {
      fingers_[i] = key;
      return static_cast<int>(i);
    }
  }
  fingers_.push_back(key);
  return static_cast<int>(fingers_.size() - 1);
}

void SdlWindow::poll(Input& input, const Time&) {
  // Controllers come up after the first frame is shown, so that scanning for them does not delay
  // it; those already connected then arrive as device-added events.
  if (presented_ && !controllers_tried_) {
    controllers_tried_ = true;
    controllers_ = SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) == 0;
    if (!controllers_) log::info("no game controllers: {}", SDL_GetError());
  }
  if (ui_) text_input_->poll(*ui_);
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
    switch (e.type) {
    case SDL_QUIT:
      close_requested_ = true;
      break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_EXPOSED || e.window.event == SDL_WINDOWEVENT_SHOWN ||
          e.window.event == SDL_WINDOWEVENT_RESTORED ||
          e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        damaged_ = true;
      }
      if (e.window.event == SDL_WINDOWEVENT_HIDDEN || e.window.event == SDL_WINDOWEVENT_MINIMIZED) {
        input.set_in_front(false);
      } else if (e.window.event == SDL_WINDOWEVENT_SHOWN ||
                 e.window.event == SDL_WINDOWEVENT_RESTORED) {
        input.set_in_front(true);
      }
      break;
    case SDL_APP_DIDENTERBACKGROUND:
      input.set_in_front(false);
      break;
    case SDL_APP_DIDENTERFOREGROUND:
      input.set_in_front(true);
      break;
    case SDL_MOUSEBUTTONDOWN:
      // A touch arrives as a finger; the mouse events some platforms (the browser's SDL) make of
      // it as well, whatever the hints say, would press twice.
      if (e.button.which == SDL_TOUCH_MOUSEID) break;
      if (e.button.button == SDL_BUTTON_LEFT) {
        mouse_down_ = true;
        input.touch_down(0, to_pixels(e.button.x, e.button.y));
      }
      break;
    case SDL_MOUSEMOTION:
      if (mouse_down_ && e.motion.which != SDL_TOUCH_MOUSEID) {
        input.touch_move(0, to_pixels(e.motion.x, e.motion.y));
      }
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.button == SDL_BUTTON_LEFT && mouse_down_ &&
          e.button.which != SDL_TOUCH_MOUSEID) {
        mouse_down_ = false;
        input.touch_up(0, to_pixels(e.button.x, e.button.y));
      }
      break;
    case SDL_FINGERDOWN:
    case SDL_FINGERMOTION:
    case SDL_FINGERUP: {
      const Vec2 size = drawable_size();
      const Vec2 at = to_portrait_area({e.tfinger.x * size.x, e.tfinger.y * size.y}, size);
      const int finger = finger_index(e.tfinger.fingerId, e.type == SDL_FINGERDOWN);
      if (finger < 0) break;
      if (e.type == SDL_FINGERDOWN) {
        input.touch_down(finger, at);
      } else if (e.type == SDL_FINGERMOTION) {
        input.touch_move(finger, at);
      } else {
        input.touch_up(finger, at);
        fingers_[static_cast<std::size_t>(finger)] = 0;
      }
      break;
    }
    case SDL_SENSORUPDATE:
      if (accelerometer_ &&
          e.sensor.which == SDL_SensorGetInstanceID(static_cast<SDL_Sensor*>(accelerometer_))) {
        // SDL reports m/s² with +Y up out of the top of the device; the game's convention is g
        // with (0, 0, -1) lying face up on a table.
        input.set_acceleration(Vec3(-e.sensor.data[0], -e.sensor.data[1], -e.sensor.data[2]) /
                               SDL_STANDARD_GRAVITY);
      }
      break;
    case SDL_CONTROLLERDEVICEADDED:
      open_controller(e.cdevice.which);
      break;
    case SDL_CONTROLLERDEVICEREMOVED:
      close_controller(e.cdevice.which);
      break;
    case SDL_CONTROLLERBUTTONDOWN:
      if (const auto key = button_of(e.cbutton.button)) input.press_key(*key);
      break;
    case SDL_TEXTINPUT:
      if (ui_) ui_->insert_text(e.text.text);
      break;
    case SDL_TEXTEDITING:
      if (ui_) ui_->set_composition(e.edit.text, e.edit.start);
      break;
    case SDL_KEYDOWN: {
      // SDL keeps text input on from the start on desktops, so a focused field, not SDL's
      // state, tells typing apart: then the editing keys edit and the rest is text, not presses.
      const bool typing = ui_ && ui_->focused_field();
      if (typing && forward_edit_key(*ui_, e.key.keysym.sym)) break;
      if (e.key.repeat) break;
      if (e.key.keysym.sym == SDLK_ESCAPE || e.key.keysym.sym == SDLK_AC_BACK) input.press_back();
      if (const auto key = key_of(e.key.keysym.sym); key && !typing) input.press_key(*key);
      if (e.key.keysym.sym == SDLK_LEFT) tilt_.x -= kTiltStep;
      if (e.key.keysym.sym == SDLK_RIGHT) tilt_.x += kTiltStep;
      if (e.key.keysym.sym == SDLK_UP) tilt_.y += kTiltStep;
      if (e.key.keysym.sym == SDLK_DOWN) tilt_.y -= kTiltStep;
      input.set_acceleration(tilt_);
      break;
    }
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

Vec2 SdlWindow::drawable_size() const {
  int w = 0;
  int h = 0;
  if (window_) SDL_GL_GetDrawableSize(window_, &w, &h);
  return {static_cast<float>(w), static_cast<float>(h)};
}

Vec2 SdlWindow::to_pixels(int x, int y) const {
  int w = 0;
  int h = 0;
  SDL_GetWindowSize(window_, &w, &h);
  const Vec2 drawable = drawable_size();
  const Vec2 scale = w > 0 && h > 0 ? drawable / Vec2(w, h) : Vec2(1, 1);
  return to_portrait_area(Vec2(static_cast<float>(x), static_cast<float>(y)) * scale, drawable);
}

void SdlWindow::present() {
  if (!window_) return;
  SDL_GL_SwapWindow(window_);
  presented_ = true;
}

double SdlWindow::refresh_rate() const {
  constexpr double kUnknownDisplay = 60;
  SDL_DisplayMode mode{};
  if (!window_ || SDL_GetWindowDisplayMode(window_, &mode) != 0 || mode.refresh_rate <= 0) {
    return kUnknownDisplay;
  }
  return mode.refresh_rate;
}

} // namespace zc
