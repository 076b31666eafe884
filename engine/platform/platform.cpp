#include "engine/platform/platform.hpp"

#include "engine/core/log.hpp"
#include "engine/platform/address.hpp"
#include "engine/platform/language.hpp"

namespace zc {

bool ShareSheet::copy() {
  if (!open_) return false;
  const bool ok = platform_->copy_to_clipboard(text_);
  close();
  return ok;
}

bool ShareSheet::mail() {
  if (!open_) return false;
  const bool ok = platform_->open_url(mailto_address("", subject_, text_));
  close();
  return ok;
}

Platform::Platform(Runtime& runtime, std::unique_ptr<PlatformBackend> backend, PlatformSetup setup)
    : runtime_(&runtime), backend_(std::move(backend)), platform_name_(backend_->platform_name()),
      settings_(std::move(setup.settings)) {
  std::string language = setup.language.empty()
                             ? language_from_locales(backend_->preferred_locales())
                             : std::move(setup.language);
  strings_ = Localisation::load(setup.content_dir, std::move(language));
  log::info("platform: {}, language {}", platform_name_, strings_.language());
}

const std::string& Platform::product_name() {
  static const std::string kName = ZC_PRODUCT_NAME;
  return kName;
}

const std::string& Platform::package_id() {
  static const std::string kId = ZC_PACKAGE_ID;
  return kId;
}

const std::string& Platform::version() {
  static const std::string kText = ZC_VERSION;
  return kText;
}

std::string Platform::store_page_address() const {
  return settings_.store_page_base + package_id();
}

bool Platform::open_url(const std::string& address) {
  if (!address_allowed(address)) {
    log::error("open url refused (only http, https, mailto and market): {}", address);
    return false;
  }
  const std::string target = desktop() ? web_store_address(address) : address;
  if (const Status opened = backend_->open_url(target); !opened) {
    log::error("cannot open {}: {}", target, opened.error());
    return false;
  }
  return true;
}

ShareSheet& Platform::share(std::string subject, std::string text) {
  share_sheet_.open_ = !backend_->share(subject, text);
  share_sheet_.subject_ = std::move(subject);
  share_sheet_.text_ = std::move(text);
  ++share_sheet_.requests_;
  log::info("share sheet: {}", share_sheet_.subject_);
  return share_sheet_;
}

bool Platform::copy_to_clipboard(const std::string& text) {
  if (const Status copied = backend_->set_clipboard(text); !copied) {
    log::error("cannot copy to the clipboard: {}", copied.error());
    return false;
  }
  return true;
}

void Platform::keep_screen_awake(bool awake) {
  backend_->set_screen_saver(!awake);
  screen_awake_ = awake;
}

} // namespace zc
