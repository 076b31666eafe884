#pragma once
// What Platform needs from the system, so that tests and headless runs can stand in for the
// desktop. Policy (allowed addresses, store page mapping, logging of failures) stays in Platform;
// a backend only does what it is told.
#include "engine/core/result.hpp"

#include <memory>
#include <string>
#include <vector>

namespace zc {

enum class HapticPulse { selection, vibration };
// Each pulse's length, short enough to feel like a tick and a buzz rather than a rumble.
constexpr int kSelectionPulseMs = 10;
constexpr int kVibrationPulseMs = 60;

class PlatformBackend {
public:
  virtual ~PlatformBackend() = default;
  // SDL's name: "Linux", "Windows", "Mac OS X", "Android", "iOS"...
  virtual std::string platform_name() = 0;
  // Locale codes in the user's order of preference ("de_AT", "en").
  virtual std::vector<std::string> preferred_locales() = 0;
  // Each fails with the system's reason.
  virtual Status open_url(const std::string& address) = 0;
  virtual Status set_clipboard(const std::string& text) = 0;
  // A device without haptics is not an error: the pulse is dropped.
  virtual void haptic(HapticPulse pulse) = 0;
  virtual void set_screen_saver(bool enabled) = 0;
  // Hands the request to the system's own share sheet and says whether it took it. Systems
  // without one (desktops) take none: the engine then shows its share card.
  virtual bool share(const std::string& /*subject*/, const std::string& /*text*/) { return false; }
};

// The real thing, through SDL. Haptics are opened on the first pulse; a system without a haptic
// device logs that once ("no haptic device: ...") and drops every pulse.
class SdlPlatformBackend final : public PlatformBackend {
public:
  SdlPlatformBackend();
  ~SdlPlatformBackend() override;
  SdlPlatformBackend(const SdlPlatformBackend&) = delete;
  SdlPlatformBackend& operator=(const SdlPlatformBackend&) = delete;

  std::string platform_name() override;
  std::vector<std::string> preferred_locales() override;
  Status open_url(const std::string& address) override;
  Status set_clipboard(const std::string& text) override;
  void haptic(HapticPulse pulse) override;
  void set_screen_saver(bool enabled) override;

private:
  bool open_haptic();

  struct Haptic;
  std::unique_ptr<Haptic> haptic_;
  bool haptic_tried_ = false;
  bool haptic_subsystem_ = false;
};

// Headless runs and tests: records every action and opens nothing. Addresses and clipboard text
// are also logged as info lines ("open url: <address>", "clipboard: <text>").
class RecordingPlatformBackend final : public PlatformBackend {
public:
  struct Record {
    std::vector<std::string> opened;
    std::vector<std::string> clipboard;
    int selection_pulses = 0;
    int vibrations = 0;
    // Every call's argument, in order.
    std::vector<bool> screen_saver_calls;
  };

  // The system's platform name and locales (reading them touches nothing).
  RecordingPlatformBackend();
  RecordingPlatformBackend(std::string platform, std::vector<std::string> locales);

  const Record& record() const { return record_; }

  std::string platform_name() override { return platform_; }
  std::vector<std::string> preferred_locales() override { return locales_; }
  Status open_url(const std::string& address) override;
  Status set_clipboard(const std::string& text) override;
  void haptic(HapticPulse pulse) override;
  void set_screen_saver(bool enabled) override { record_.screen_saver_calls.push_back(enabled); }

private:
  std::string platform_;
  std::vector<std::string> locales_;
  Record record_;
};

// The SDL backend, or the recording one for runs without a window.
std::unique_ptr<PlatformBackend> make_platform_backend(bool headless);

// Threads for decoding downloaded pictures (a feed's icons): two, and one in the browser, where
// each thread holds a web worker, and its memory, for the rest of the page's life.
int picture_decoder_threads();

} // namespace zc
