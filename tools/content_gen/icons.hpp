#pragma once
// Gallery icons, button backgrounds, switch pictures, the app's small icons and the icons of the
// made-up apps in the local cross-promotion feed.
#include "tools/content_gen/raster.hpp"

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace zc::content {

constexpr int kIconSize = 256;
constexpr int kAppIconSize = 512;

// A rounded thumbnail of a skin or background; portrait art shows its middle.
Canvas thumbnail_icon(const Canvas& art, bool portrait);
// A speaker with the sound's own envelope, on a disc of the sound's colour (index from 1).
Canvas sound_icon(std::span<const float> samples, int index);

struct Icon {
  std::string id;
  std::string kind; // button, switch, app_icon, icon or promo_icon
  std::function<Canvas()> make;
};
std::vector<Icon> ui_icons();
// The web page's icons (tools/web/page/manifest.webmanifest names them): the app icon at the sizes
// browsers ask for, with its own rounded corners, and full bleed for launchers that mask it.
struct WebIcon {
  std::string id;
  int size;
  bool maskable;
  std::function<Canvas()> make;
};
std::vector<WebIcon> web_icons();
// Icons of the made-up apps the local cross-promotion feed lists (tools/local_services), app_1 on.
std::vector<Icon> promo_icons();

} // namespace zc::content
