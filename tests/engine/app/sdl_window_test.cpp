// The window's SDL events as input: keys of a keyboard or remote and a game controller's buttons
// (the whole binary runs under xvfb-run).
#include "engine/app/sdl_window.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/ui_system.hpp"
#include "tests/support/world.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace zc::test {
namespace {

// Only the type and the key symbol are filled in. The rest is zero, so repeat is 0 and the event
// counts as a fresh press.
SDL_Event key_down(SDL_Keycode key) {
  SDL_Event e{};
  e.type = SDL_KEYDOWN;
  e.key.keysym.sym = key;
  return e;
}

SDL_Event button_down(SDL_GameControllerButton button) {
  SDL_Event e{};
  e.type = SDL_CONTROLLERBUTTONDOWN;
  e.cbutton.button = static_cast<std::uint8_t>(button);
  return e;
}

// Declaration order matters: ui is built from world.runtime, so world must come before it, and
// window, declared first, is destroyed last.
struct Window {
  Window() {
    const Status opened = window.open("keys", 270, 480);
    if (!opened) ADD_FAILURE() << opened.error();
    input.add_source(window);
    window.set_text_sink(&ui);
  }
  // What one frame sees after `events`.
  std::vector<Key> keys(std::vector<SDL_Event> events, bool* back = nullptr) {
    // SDL copies a pushed event into its own queue, so the vector need not outlive this call.
    for (SDL_Event& e : events) SDL_PushEvent(&e);
    input.on_frame_begin(world.runtime);
    if (back) *back = input.back_key_down();
    return input.keys_down();
  }

  SdlWindow window;
  World world;
  Input input;
  UiSystem ui{world.runtime};
};

TEST(SdlWindowInput, RemoteKeysAndControllerButtonsArriveAsKeysAndEscapeStaysTheBackKey) {
  Window w;
  bool back = false;
  // Nineteen events give sixteen keys, in the order pushed. Return and keypad Enter both become
  // Key::enter, Escape shows up only in back, and q and the Start button give nothing.
  EXPECT_EQ(
      w.keys({key_down(SDLK_SPACE), key_down(SDLK_RETURN), key_down(SDLK_KP_ENTER),
              key_down(SDLK_PAGEDOWN), key_down(SDLK_PAGEUP), key_down(SDLK_VOLUMEUP),
              key_down(SDLK_VOLUMEDOWN), key_down(SDLK_AUDIOPLAY), key_down(SDLK_LEFT),
              key_down(SDLK_RIGHT), key_down(SDLK_UP), key_down(SDLK_DOWN),
              button_down(SDL_CONTROLLER_BUTTON_A), button_down(SDL_CONTROLLER_BUTTON_B),
              button_down(SDL_CONTROLLER_BUTTON_X), button_down(SDL_CONTROLLER_BUTTON_Y),
              key_down(SDLK_ESCAPE), key_down(SDLK_q), button_down(SDL_CONTROLLER_BUTTON_START)},
             &back),
      (std::vector<Key>{Key::space, Key::enter, Key::enter, Key::page_down, Key::page_up,
                        Key::volume_up, Key::volume_down, Key::media_play_pause, Key::left,
                        Key::right, Key::up, Key::down, Key::button_a, Key::button_b, Key::button_x,
                        Key::button_y}));
  EXPECT_TRUE(back);
  EXPECT_EQ(w.keys({}), std::vector<Key>{}) << "a press is seen in one frame only";

  // SDL sets repeat to non-zero on the key-down events it generates while a key is held.
  SDL_Event repeat = key_down(SDLK_SPACE);
  repeat.key.repeat = 1;
  EXPECT_EQ(w.keys({repeat}), std::vector<Key>{}) << "a held key is one press";

  // Typing into a focused field: a space is text and Enter ends a line, neither is a press.
  SceneObject& field_object = w.world.runtime.create_object("Field");
  auto& field = field_object.add_component<InputField>();
  w.world.frames(1);
  w.ui.focus(&field);
  // Page Down is swallowed too, though it types nothing: while a field has focus none of these
  // three keys reaches the input.
  EXPECT_EQ(w.keys({key_down(SDLK_SPACE), key_down(SDLK_RETURN), key_down(SDLK_PAGEDOWN)}),
            std::vector<Key>{});
  // The same Space is a press again once focus is dropped, which shows that the focus alone held
  // it back.
  w.ui.focus(nullptr);
  EXPECT_EQ(w.keys({key_down(SDLK_SPACE)}), std::vector<Key>{Key::space});
}

} // namespace
} // namespace zc::test
