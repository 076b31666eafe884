#pragma once
// Every stored preference key of the app, in one place: stored files depend on these exact texts.
#include "engine/storage/prefs.hpp"

#include <string>

namespace zc::app::pref {

// The gallery opened last; what a choice without a gallery of its own applies to.
inline constexpr const char* kCurrentShop = "current_shop";
// 1 while a gallery is shown.
inline constexpr const char* kGalleryActive = "gallery_active";
// 1 for the dark theme.
inline constexpr const char* kDark = "DARK";
// Exists once the user has rated the app.
inline constexpr const char* kUserRated = "UserRated";
// How many times the app has started.
inline constexpr const char* kStartCount = "start_count";
// 1 while the training session counter is shown on the main screen.
inline constexpr const char* kSessionCounter = "session_counter";
// 0 when keys and controller buttons do not click; 1 (or absent) when they do.
inline constexpr const char* kClickWithButtons = "click_with_buttons";
// 1 when a tap anywhere on the clicker's area clicks.
inline constexpr const char* kTapAnywhere = "tap_anywhere";
// The click volume: decibels from -30 to 0 (full, or absent), or 1 for "loud".
inline constexpr const char* kClickVolume = "click_volume";
// Seconds without a click after which the next click starts a new training session (absent: 120).
inline constexpr const char* kSessionStartAfter = "session_start_after";
// Seconds without a click after which a training session ends (absent: 120).
inline constexpr const char* kSessionEndAfter = "session_end_after";
// The id of the dog new training sessions belong to (absent or 0: none).
inline constexpr const char* kCurrentDog = "current_dog";
// How many store screenshots the composition aid laid out.
inline constexpr const char* kScreens = "screens";

// The item last chosen in `gallery`: "lastS0", "lastS1", "lastS2".
inline std::string last_choice(int gallery) { return "lastS" + std::to_string(gallery); }

inline bool stored_dark(const Prefs& prefs) { return prefs.get_int(kDark, 0) == 1; }

} // namespace zc::app::pref
