#pragma once
// Small interface pieces: the settings header, the frame-rate overlay and the authoring aid that
// lays out store screenshots.
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

#include <string>
#include <vector>

namespace zc::app {

// Fills the settings header with the app's name and icon when its scene starts.
class PanelSettings : public Component {
public:
  Handle<Text> title;
  Handle<Image> icon;
  static void describe(Describer<PanelSettings>& d);

protected:
  void start() override;
};

// A small white "FPS: n" label over everything, refreshed about every 0.6 s.
class Fps : public Component {
public:
  static void describe(Describer<Fps>& d);
  const std::string& text() const { return label; }

protected:
  void start() override;
  void on_gui() override;

private:
  Routine sample();

  std::string label; // NOLINT(readability-identifier-naming): the product's field name
  float count = 0;   // NOLINT(readability-identifier-naming): the product's field name
  int depth_ = 0;
};

// The presets of the store screenshots, read in parallel: shot i is (titles[i], colors[i]),
// shown over the screen that tapping the buttons named in screens[i] (space-separated) opens.
struct ScreenshotsConfig {
  std::vector<std::string> titles;
  std::vector<Color> colors;
  std::vector<std::string> screens;
  static void describe(Describer<ScreenshotsConfig>& d);
};

// Puts a shot's title and background colour on screen; an authoring aid only (--compose N).
class CompositionValues : public Component {
public:
  Asset<ScreenshotsConfig> config;
  Handle<Text> title;
  Handle<SceneObject> background;
  int shot = 0;
  static void describe(Describer<CompositionValues>& d);

  // Applies `shot`, as the authoring tool does whenever a value changes.
  void OnValuesChanged();

protected:
  void start() override;

private:
  // Once the main screen is up, presses the shot's buttons one after another.
  Routine OpenScreen();
};

// "FPS: " and the rate rounded to the nearest whole number, halves to even.
std::string fps_label(float frames_per_second);

} // namespace zc::app
