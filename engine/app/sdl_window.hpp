#pragma once
// The desktop window: SDL2 with an OpenGL ES 3.0 context, and SDL's events as input (the mouse
// acts as finger 0, Escape as the back key, arrow keys tilt the device and, with the other keys a
// remote sends and a game controller's face buttons, arrive as keys). Positions are drawable
// pixels, the renderer's screen, also on high-DPI displays where window points differ.
#include "engine/core/result.hpp"
#include "engine/core/runtime.hpp"
#include "engine/input/input.hpp"
#include "engine/render/gl_renderer.hpp"
#include "engine/ui/text_focus.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

struct SDL_Window;

namespace zc {
class UiSystem;
}

namespace zc {

class SdlWindow : public RuntimeService, public InputSource, public GlSurface {
public:
  SdlWindow() = default;
  ~SdlWindow() override;
  SdlWindow(const SdlWindow&) = delete;
  SdlWindow& operator=(const SdlWindow&) = delete;

  // Fails with why the window could not be made.
  Status open(const std::string& title, int width, int height);

  void poll(Input& input, const Time& time) override;
  Vec2 drawable_size() const override;
  void present() override;
  bool take_damage() override { return std::exchange(damaged_, false); }
  double refresh_rate() const override;

  bool close_requested() const { return close_requested_; }
  // Typed text and editing keys go to the interface while a text field has the keyboard.
  void set_text_sink(UiSystem* ui) { ui_ = ui; }
  // Shows and hides the on-screen keyboard for the interface's text fields.
  TextInputHost& text_input() { return *text_input_; }

private:
  Vec2 to_pixels(int x, int y) const;
  // A touch screen's finger as a small index: the lowest one not in use.
  int finger_index(std::int64_t sdl_finger, bool allocate);
  void open_accelerometer();
  void open_controller(int device_index);
  void close_controller(std::int32_t instance_id);

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool close_requested_ = false;
  bool damaged_ = false;
  UiSystem* ui_ = nullptr;
  std::unique_ptr<TextInputHost> text_input_ = make_text_input();
  bool mouse_down_ = false;
  Vec3 tilt_{0, 0, -1};
  std::vector<std::int64_t> fingers_; // SDL finger id by index; 0 for a free slot
  void* accelerometer_ = nullptr;
  bool presented_ = false;
  bool controllers_tried_ = false;
  bool controllers_ = false; // the game controller subsystem is up
  std::vector<void*> open_controllers_;
};

} // namespace zc
