#include "app/shell/configured_link.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/platform/platform.hpp"

namespace zc::app {

void ConfiguredLink::describe(Describer<ConfiguredLink>& d) {
  d.field("link", &ConfiguredLink::link);
}

const std::string& link_address(const Settings& settings, LinkSetting link) {
  switch (link) {
  case LinkSetting::Instagram:
    return settings.instagram_url;
  case LinkSetting::Facebook:
    return settings.facebook_url;
  case LinkSetting::PrivacyPolicy:
    break;
  }
  return settings.privacy_policy_url;
}

void ConfiguredLink::awake() {
  if (link_address(require<Platform>().settings(), link).empty()) object().set_active(false);
}

} // namespace zc::app
