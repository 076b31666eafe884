#pragma once
// A row that opens a web page whose address is a deployment setting: the row is hidden while the
// deployment gives no address, so the settings sheet never offers a link that goes nowhere.
#include "engine/core/reflect.hpp"

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace zc {
struct Settings;
}

namespace zc::app {

enum class LinkSetting : std::int32_t { PrivacyPolicy = 0, Instagram = 1, Facebook = 2 };
constexpr auto enum_names(LinkSetting) {
  return std::array{std::pair{"PrivacyPolicy", LinkSetting::PrivacyPolicy},
                    std::pair{"Instagram", LinkSetting::Instagram},
                    std::pair{"Facebook", LinkSetting::Facebook}};
}

// The address `link` names in `settings` (empty when not configured).
const std::string& link_address(const Settings& settings, LinkSetting link);

class ConfiguredLink : public Component {
public:
  LinkSetting link = LinkSetting::PrivacyPolicy;

  static void describe(Describer<ConfiguredLink>& d);

protected:
  void awake() override;
};

} // namespace zc::app
