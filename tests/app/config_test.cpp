#include "app/shell/config.hpp"
#include "tests/app/app_rig.hpp"

#include <gtest/gtest.h>

namespace zc::test {
namespace {

using app::ZorbelConfig;

TEST(Inventory, OrdinaryEntriesAreNumberedByPositionAndPackMembersKeepTheirIds) {
  AppRig rig;
  rig.file("shop.json", R"({"shopInventory": [
      {"state": "Free", "id": 40}, {"state": 2}, {"state": "Open"}, {"state": "Level"},
      {"$name": "More", "state": "Divider"},
      {"state": "Pack", "packTitle": "Pack", "packItems": [{"id": 7}, {"id": 8}]},
      {"state": 4}]})");
  const auto shop = rig.db.load<app::GalleryShop>("shop.json");
  EXPECT_EQ(app::item_ids(*shop), (std::vector<std::int32_t>{1, 2, 3, 7, 8, 4}));
  EXPECT_EQ(shop.name, "shop");
  EXPECT_EQ(shop->shopInventory[4].name, "More") << "a divider's asset name is its text";
}

struct Broken {
  const char* name;
  const char* shops; // the three inventories, or fewer
  const char* sounds;
  const char* message;
};

class ContentRules : public ::testing::TestWithParam<Broken> {};

constexpr const char* kSkins = R"({"shopInventory": [{"texture": "gen/skins/skin_1.webp"}]})";
constexpr const char* kSoundShop = R"({"shopInventory": [{}, {}]})";
constexpr const char* kBackgrounds =
    R"({"shopInventory": [{"texture": "gen/backgrounds/bg_1.webp"}]})";
constexpr const char* kClips =
    R"([{"audioClip": "gen/sounds/1.wav"}, {"audioClip": "gen/sounds/2.wav"}, {"audioClip": "gen/sounds/pop.wav"}])";

TEST_P(ContentRules, BreakingOneIsAContentErrorNamingTheRecordAndEntry) {
  AppRig rig;
  const Broken& b = GetParam();
  rig.file("config/zorbel.json",
           std::string(R"({"Shops_SO": )") + b.shops + R"(, "audioFiles": )" + b.sounds + "}");
  try {
    rig.db.load<ZorbelConfig>("config/zorbel.json");
    ADD_FAILURE() << "loaded";
  } catch (const ContentError& e) {
    EXPECT_EQ(e.describe(), b.message);
  }
}

std::string shops(const std::string& skins, const std::string& sounds,
                  const std::string& backgrounds) {
  return "[" + skins + ", " + sounds + ", " + backgrounds + "]";
}

const std::string kTwoShops = std::string("[") + kSkins + ", " + kSoundShop + "]";
const std::string kLevelFirst =
    shops(R"({"shopInventory": [{"state": "Level"}, {"texture": "gen/skins/skin_1.webp"}]})",
          kSoundShop, kBackgrounds);
const std::string kPackPastTheEnd = shops(
    R"({"shopInventory": [{"texture": "gen/skins/skin_1.webp"}, {"state": "Pack", "packItems": [{"id": 5}]}]})",
    kSoundShop, kBackgrounds);
const std::string kThreeSounds = shops(kSkins, R"({"shopInventory": [{}, {}, {}]})", kBackgrounds);
const std::string kFine = shops(kSkins, kSoundShop, kBackgrounds);
const std::string kNullEntry = shops(kSkins, R"({"shopInventory": [{}, null, {}]})", kBackgrounds);
const std::string kNullPackMember = shops(
    kSkins, R"({"shopInventory": [{}, {}, {"state": "Pack", "packItems": [{"id": 1}, null]}]})",
    kBackgrounds);

INSTANTIATE_TEST_SUITE_P(
    Table, ContentRules,
    ::testing::Values(
        Broken{"TwoInventories", kTwoShops.c_str(), kClips,
               "config/zorbel.json: field 'Shops_SO': expected three inventories (skins, click "
               "sounds, backgrounds), found 2"},
        Broken{"SkinAfterALevel", kLevelFirst.c_str(), kClips,
               "config/zorbel.json: field 'Shops_SO[0].shopInventory[1]': ordinary items of this "
               "gallery must come before its levels, packs and dividers, since item n takes the "
               "texture of entry n"},
        Broken{"PackMemberPastTheEnd", kPackPastTheEnd.c_str(), kClips,
               "config/zorbel.json: field 'Shops_SO[0]': item 5 has no entry with a texture at "
               "position 5"},
        Broken{"SoundItemWithoutItsClip", kThreeSounds.c_str(), kClips,
               "config/zorbel.json: field 'Shops_SO[1]': click-sound item 3 has no sound named "
               "\"3\" in audioFiles"},
        Broken{"NullEntry", kNullEntry.c_str(), kClips,
               "config/zorbel.json: field 'Shops_SO[1].shopInventory[1]': an inventory entry is "
               "null"},
        Broken{"NullPackMember", kNullPackMember.c_str(), kClips,
               "config/zorbel.json: field 'Shops_SO[1].shopInventory[2].packItems[1]': a pack "
               "member is null"},
        Broken{"NoPop", kFine.c_str(),
               R"([{"audioClip": "gen/sounds/1.wav"}, {"audioClip": "gen/sounds/2.wav"}])",
               "config/zorbel.json: field 'audioFiles': no sound named \"pop\" for gallery taps"},
        Broken{"EntryWithoutClip", kFine.c_str(),
               R"([{"audioClip": "gen/sounds/1.wav"}, {"volume": 1}])",
               "config/zorbel.json: field 'audioFiles[1]': an entry needs an audioClip"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(ContentRules, ItemFilesThatContainThemselvesAreAnErrorNamingTheChain) {
  AppRig rig;
  rig.file("items/a.json", R"({"state": "Pack", "packItems": [{"id": 1}, "items/b.json"]})");
  rig.file("items/b.json", R"({"state": "Pack", "packItems": ["items/a.json"]})");
  rig.file("config/zorbel.json",
           R"({"Shops_SO": )" +
               shops(kSkins, R"({"shopInventory": [{}, {}, "items/a.json"]})", kBackgrounds) +
               R"(, "audioFiles": )" + kClips + "}");
  try {
    rig.db.load<ZorbelConfig>("config/zorbel.json");
    ADD_FAILURE() << "loaded";
  } catch (const ContentError& e) {
    EXPECT_NE(e.describe().find("'items/a.json' contains itself: items/a.json -> items/b.json -> "
                                "items/a.json"),
              std::string::npos)
        << e.describe();
  }
}

} // namespace
} // namespace zc::test
