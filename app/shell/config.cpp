#include "app/shell/config.hpp"

#include "engine/core/describer_impl.hpp"

#include <algorithm>

namespace zc::app {

void ItemSO::describe(Describer<ItemSO>& d) {
  d.field("id", &ItemSO::id)
      .field("buttonBG", &ItemSO::buttonBG)
      .field("icon", &ItemSO::icon)
      .field("texture", &ItemSO::texture)
      .field("darkIcon", &ItemSO::darkIcon)
      .field("darkTexture", &ItemSO::darkTexture)
      .field("audio", &ItemSO::audio)
      .field("state", &ItemSO::state)
      .field("packTitle", &ItemSO::packTitle)
      .field("packItems", &ItemSO::packItems);
}

void GalleryShop::describe(Describer<GalleryShop>& d) {
  d.field("shopInventory", &GalleryShop::shopInventory);
}

void AudioFile::describe(Describer<AudioFile>& d) {
  d.field("audioName", &AudioFile::audioName)
      .field("audioClip", &AudioFile::audioClip)
      .field("volume", &AudioFile::volume)
      .state("source", &AudioFile::source)
      .field("isLooping", &AudioFile::isLooping);
}

void ZorbelConfig::describe(Describer<ZorbelConfig>& d) {
  d.field("app_icon", &ZorbelConfig::app_icon)
      .field("share_text_link", &ZorbelConfig::share_text_link)
      .field("android_stat", &ZorbelConfig::android_stat)
      .field("ios_stat", &ZorbelConfig::ios_stat)
      .field("Shops_SO", &ZorbelConfig::Shops_SO)
      .field("audioFiles", &ZorbelConfig::audioFiles)
      .field("musicFiles", &ZorbelConfig::musicFiles);
}

void Item::describe(Describer<Item>& d) {
  d.field("buttonBG", &Item::buttonBG)
      .field("icon", &Item::icon)
      .field("ID", &Item::ID)
      .field("level", &Item::level)
      .field("state", &Item::state);
}

std::vector<std::int32_t> item_ids(const GalleryShop& shop) {
  std::vector<std::int32_t> ids;
  std::int32_t next = 1;
  for (const auto& entry : shop.shopInventory) {
    if (!entry) continue;
    if (is_ordinary(entry->state)) ids.push_back(next++);
    if (entry->state == ButtonStates::Pack) {
      for (const auto& member : entry->packItems) {
        if (member) ids.push_back(member->id);
      }
    }
  }
  return ids;
}

namespace {

[[noreturn]] void fail_at(const std::string& field, const std::string& detail) {
  ContentError e(detail);
  e.field = field;
  throw e;
}

std::string shop_field(int shop, std::size_t entry) {
  return "Shops_SO[" + std::to_string(shop) + "].shopInventory[" + std::to_string(entry) + "]";
}

// Skins and backgrounds: item n takes the texture of entry n, so the ordinary entries come first
// and every ID names an entry with a texture.
void check_textured(const GalleryShop& shop, int number) {
  const auto& entries = shop.shopInventory;
  bool layout_seen = false;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i]) fail_at(shop_field(number, i), "missing entry");
    if (!is_ordinary(entries[i]->state)) {
      layout_seen = true;
    } else if (layout_seen) {
      fail_at(shop_field(number, i),
              "ordinary items of this gallery must come before its levels, packs and dividers, "
              "since item n takes the texture of entry n");
    }
  }
  for (std::int32_t id : item_ids(shop)) {
    if (id < 1 || static_cast<std::size_t>(id) > entries.size() ||
        !entries[static_cast<std::size_t>(id - 1)]->texture) {
      fail_at("Shops_SO[" + std::to_string(number) + "]",
              "item " + std::to_string(id) + " has no entry with a texture at position " +
                  std::to_string(id));
    }
  }
}

bool has_sound(const ZorbelConfig& config, const std::string& name) {
  return std::any_of(config.audioFiles.begin(), config.audioFiles.end(),
                     [&](const auto& f) { return f && f->audioClip && f->audioClip.name == name; });
}

} // namespace

void ZorbelConfig::validate(const ZorbelConfig& config) {
  if (config.Shops_SO.size() != 3) {
    fail_at("Shops_SO", "expected three inventories (skins, click sounds, backgrounds), found " +
                            std::to_string(config.Shops_SO.size()));
  }
  for (std::size_t i = 0; i < 3; ++i) {
    if (!config.Shops_SO[i]) fail_at("Shops_SO[" + std::to_string(i) + "]", "missing inventory");
    const auto& entries = config.Shops_SO[i]->shopInventory;
    for (std::size_t e = 0; e < entries.size(); ++e) {
      const std::string where = shop_field(static_cast<int>(i), e);
      if (!entries[e]) fail_at(where, "an inventory entry is null");
      const auto& members = entries[e]->packItems;
      for (std::size_t m = 0; m < members.size(); ++m) {
        if (!members[m])
          fail_at(where + ".packItems[" + std::to_string(m) + "]", "a pack member is null");
      }
    }
  }
  check_textured(*config.Shops_SO[kSkins], kSkins);
  check_textured(*config.Shops_SO[kBackgrounds], kBackgrounds);
  for (const auto* list : {&config.audioFiles, &config.musicFiles}) {
    for (std::size_t i = 0; i < list->size(); ++i) {
      const auto& f = (*list)[i];
      if (!f || !f->audioClip) {
        fail_at(std::string(list == &config.audioFiles ? "audioFiles" : "musicFiles") + "[" +
                    std::to_string(i) + "]",
                "an entry needs an audioClip");
      }
    }
  }
  if (!has_sound(config, "1")) fail_at("audioFiles", "no sound named \"1\", the default click");
  if (!has_sound(config, "pop")) fail_at("audioFiles", "no sound named \"pop\" for gallery taps");
  for (std::int32_t id : item_ids(*config.Shops_SO[kSounds])) {
    if (!has_sound(config, std::to_string(id))) {
      fail_at("Shops_SO[1]", "click-sound item " + std::to_string(id) + " has no sound named \"" +
                                 std::to_string(id) + "\" in audioFiles");
    }
  }
}

} // namespace zc::app
