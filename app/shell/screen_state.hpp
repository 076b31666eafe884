#pragma once
// The screen states the app itself enters. ZorbelManager::State stays a plain string: content may
// set any name through SetAppStates, and states compare exactly.
namespace zc::app::screen {

inline constexpr const char* kSplash = "SPLASH";
inline constexpr const char* kMenu = "MENU";
inline constexpr const char* kExit = "EXIT";
inline constexpr const char* kSettings = "SETTINGS";
inline constexpr const char* kRateUs = "RATEUS";
inline constexpr const char* kHelp = "HELP";
inline constexpr const char* kGallery = "GALLERY";
inline constexpr const char* kRibbonOpen = "RIBBON_OPEN";

} // namespace zc::app::screen
