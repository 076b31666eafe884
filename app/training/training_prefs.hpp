#pragma once
// The training features' stored preferences: stored files depend on these exact texts.
namespace zc::app::pref {

// 0 when keys and controller buttons do not click; 1 (or absent) when they do.
inline constexpr const char* kClickWithButtons = "click_with_buttons";
// 1 when a tap anywhere on the clicker's area clicks.
inline constexpr const char* kTapAnywhere = "tap_anywhere";

// The click volume: decibels from -30 to 0 (full, or absent), or 1 for "loud".
inline constexpr const char* kClickVolume = "click_volume";

} // namespace zc::app::pref
