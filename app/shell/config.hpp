#pragma once
// The app's configuration assets: the inventories of the three galleries, the named sounds and
// music, the app icon and a few texts. Loaded once, shared and read-only.
#include "engine/audio/audio_system.hpp"
#include "engine/core/reflect.hpp"
#include "engine/render/texture.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zc::app {

enum class ButtonStates : std::int32_t { Free = 0, Open = 1, Level = 5, Pack = 6, Divider = 7 };
constexpr auto enum_names(ButtonStates) {
  return std::array{std::pair{"Free", ButtonStates::Free}, std::pair{"Open", ButtonStates::Open},
                    std::pair{"Level", ButtonStates::Level}, std::pair{"Pack", ButtonStates::Pack},
                    std::pair{"Divider", ButtonStates::Divider}};
}
// Every state but Level, Pack and Divider makes an ordinary item.
inline bool is_ordinary(ButtonStates state) {
  return state != ButtonStates::Level && state != ButtonStates::Pack &&
         state != ButtonStates::Divider;
}
// Of the values without a name (2, 3 and 4: ordinary items shown as Open), the ones a gallery's
// button count takes beside Free.
inline constexpr std::array kCountedUnnamedStates{ButtonStates{2}, ButtonStates{4}};
inline bool counted_in_gallery(ButtonStates state) {
  return state == ButtonStates::Free ||
         std::find(kCountedUnnamedStates.begin(), kCountedUnnamedStates.end(), state) !=
             kCountedUnnamedStates.end();
}

// One inventory entry; its asset name names its button (and is the text of a Divider).
struct ItemSO {
  std::int32_t id = 0;
  Asset<Sprite> buttonBG;
  Asset<Sprite> icon;
  Asset<Texture> texture;
  // The dark theme's variants of the icon and the texture; null where one look serves both.
  Asset<Sprite> darkIcon;
  Asset<Texture> darkTexture;
  Asset<audio::Clip> audio;
  ButtonStates state = ButtonStates::Open;
  std::string packTitle;
  std::vector<Asset<ItemSO>> packItems;

  static void describe(Describer<ItemSO>& d);
};

// One gallery's inventory; its asset name is the title above each run of ordinary items.
struct GalleryShop {
  std::vector<Asset<ItemSO>> shopInventory;
  static void describe(Describer<GalleryShop>& d);
};

// One named sound or music track. `source` and `audioName` are filled in by the audio manager on
// its own copy of the entry.
struct AudioFile {
  std::string audioName;
  Asset<audio::Clip> audioClip;
  float volume = 1;
  Handle<AudioSource> source;
  bool isLooping = false;
  static void describe(Describer<AudioFile>& d);
};

enum GalleryNumber : int { kSkins = 0, kSounds = 1, kBackgrounds = 2 };

struct ZorbelConfig {
  Asset<Sprite> app_icon;
  std::string share_text_link;
  std::string android_stat;
  std::string ios_stat;
  std::vector<Asset<GalleryShop>> Shops_SO;
  std::vector<std::shared_ptr<AudioFile>> audioFiles;
  std::vector<std::shared_ptr<AudioFile>> musicFiles;

  static void describe(Describer<ZorbelConfig>& d);
  // The rules every part of the app relies on; content that breaks one is a content error.
  static void validate(const ZorbelConfig& config);
};

// The record on each item button a gallery builds.
class Item : public Component {
public:
  Asset<Sprite> buttonBG;
  Asset<Sprite> icon;
  std::int32_t ID = 0;
  std::int32_t level = 0;
  ButtonStates state = ButtonStates::Open;
  static void describe(Describer<Item>& d);
};

// The IDs an inventory's buttons carry: ordinary entries 1, 2, 3 ... in order, pack members
// their own `id`.
std::vector<std::int32_t> item_ids(const GalleryShop& shop);

} // namespace zc::app
