#include "engine/core/log.hpp"
#include "engine/platform/backend.hpp"
#ifdef __EMSCRIPTEN__
#include "engine/platform/web_platform_backend.hpp"
#endif

#include <SDL.h>

namespace zc {
namespace {

constexpr float kSelectionStrength = 0.5f;
constexpr float kVibrationStrength = 1.0f;

std::string sdl_error() {
  const char* text = SDL_GetError();
  return text && *text ? std::string(text) : std::string("unknown SDL error");
}

std::vector<std::string> sdl_locales() {
  std::vector<std::string> out;
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (!locales) return out;
  for (const SDL_Locale* l = locales; l->language; ++l) {
    std::string code = l->language;
    if (l->country) code += std::string("_") + l->country;
    out.push_back(std::move(code));
  }
  SDL_free(locales);
  return out;
}

} // namespace

struct SdlPlatformBackend::Haptic {
  explicit Haptic(SDL_Haptic* d) : device(d) {}
  ~Haptic() { SDL_HapticClose(device); }
  Haptic(const Haptic&) = delete;
  Haptic& operator=(const Haptic&) = delete;
  SDL_Haptic* device;
};

SdlPlatformBackend::SdlPlatformBackend() = default;

SdlPlatformBackend::~SdlPlatformBackend() {
  haptic_.reset();
  if (haptic_subsystem_) SDL_QuitSubSystem(SDL_INIT_HAPTIC);
}

std::string SdlPlatformBackend::platform_name() { return SDL_GetPlatform(); }

std::vector<std::string> SdlPlatformBackend::preferred_locales() { return sdl_locales(); }

Status SdlPlatformBackend::open_url(const std::string& address) {
  if (SDL_OpenURL(address.c_str()) == 0) return {};
  return Error{sdl_error()};
}

Status SdlPlatformBackend::set_clipboard(const std::string& text) {
  if (SDL_SetClipboardText(text.c_str()) == 0) return {};
  return Error{sdl_error()};
}

bool SdlPlatformBackend::open_haptic() {
  if (haptic_tried_) return haptic_ != nullptr;
  haptic_tried_ = true;
  const std::string problem = [this]() -> std::string {
    if (SDL_InitSubSystem(SDL_INIT_HAPTIC) != 0) return sdl_error();
    haptic_subsystem_ = true;
    if (SDL_NumHaptics() < 1) return "SDL found none";
    SDL_Haptic* device = SDL_HapticOpen(0);
    if (!device) return sdl_error();
    if (SDL_HapticRumbleInit(device) != 0) {
      std::string error = sdl_error();
      SDL_HapticClose(device);
      return error;
    }
    haptic_ = std::make_unique<Haptic>(device);
    return {};
  }();
  if (haptic_) return true;
  log::info("no haptic device: {}", problem);
  return false;
}

void SdlPlatformBackend::haptic(HapticPulse pulse) {
  if (!open_haptic()) return;
  const bool selection = pulse == HapticPulse::selection;
  if (SDL_HapticRumblePlay(
          haptic_->device, selection ? kSelectionStrength : kVibrationStrength,
          static_cast<Uint32>(selection ? kSelectionPulseMs : kVibrationPulseMs)) != 0) {
    log::warning("haptic pulse failed: {}", sdl_error());
  }
}

void SdlPlatformBackend::set_screen_saver(bool enabled) {
  if (enabled) {
    SDL_EnableScreenSaver();
  } else {
    SDL_DisableScreenSaver();
  }
}

RecordingPlatformBackend::RecordingPlatformBackend()
    : RecordingPlatformBackend(SDL_GetPlatform(), sdl_locales()) {}

RecordingPlatformBackend::RecordingPlatformBackend(std::string platform,
                                                   std::vector<std::string> locales)
    : platform_(std::move(platform)), locales_(std::move(locales)) {}

Status RecordingPlatformBackend::open_url(const std::string& address) {
  log::info("open url: {}", address);
  record_.opened.push_back(address);
  return {};
}

Status RecordingPlatformBackend::set_clipboard(const std::string& text) {
  log::info("clipboard: {}", text);
  record_.clipboard.push_back(text);
  return {};
}

void RecordingPlatformBackend::haptic(HapticPulse pulse) {
  if (pulse == HapticPulse::selection) {
    ++record_.selection_pulses;
  } else {
    ++record_.vibrations;
  }
}

std::unique_ptr<PlatformBackend> make_platform_backend(bool headless) {
  if (headless) return std::make_unique<RecordingPlatformBackend>();
#ifdef __EMSCRIPTEN__
  return std::make_unique<WebPlatformBackend>();
#else
  return std::make_unique<SdlPlatformBackend>();
#endif
}

int picture_decoder_threads() {
#ifdef __EMSCRIPTEN__
  return 1;
#else
  return 2;
#endif
}

} // namespace zc
