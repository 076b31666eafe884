#include "app/cross_promotion/crosspromotion.hpp"

#include "app/cross_promotion/json_helper.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/net/web_service.hpp"
#include "engine/platform/address.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/picture_decoder.hpp"
#include "engine/telemetry/telemetry.hpp"

#include <nlohmann/json.hpp>

#include <string_view>

namespace zc::app {

Handle<Crosspromotion> Crosspromotion::instance;

namespace {

constexpr double kRetrySeconds = 10;
// A feed is a handful of apps; a runaway one must not become thousands of buttons and downloads.
constexpr std::size_t kMaxEntries = 100;
// Icons are shown at a couple of hundred pixels and kept halved to at most 256 a side; a feed may
// still send them as large as 4096 a side, and anything larger is not an icon.
constexpr PictureLimits kIconLimits{4096, 4096, 256};

// What a server or a feed wrote, made safe for one log line.
std::string for_log(std::string_view text) {
  constexpr std::size_t kMax = 300;
  std::string out;
  for (const char c : text.substr(0, kMax)) out += (c >= ' ' && c <= '~') ? c : '?';
  if (text.size() > kMax) out += "...";
  return out;
}

void read_member(const nlohmann::json& j, const char* key, std::optional<std::string>& out) {
  const auto member = j.find(key);
  if (member == j.end() || member->is_null()) {
    out.reset();
  } else {
    out = member->get<std::string>(); // anything but a string throws: not a feed
  }
}

bool openable(const std::string& link) {
  const std::string scheme = address_scheme(link);
  return scheme == "http" || scheme == "https" || scheme == "market";
}

} // namespace

void from_json(const nlohmann::json& j, AppData& entry) {
  if (!j.is_object()) throw std::invalid_argument("an entry that is not a JSON object");
  read_member(j, "icon", entry.icon);
  read_member(j, "link", entry.link);
  read_member(j, "name", entry.name);
}

void Crosspromotion::describe(Describer<Crosspromotion>& d) {
  d.state("json", &Crosspromotion::json)
      .state("data", &Crosspromotion::data)
      .state("sprites", &Crosspromotion::sprites)
      .state("links", &Crosspromotion::links)
      .state("names", &Crosspromotion::names);
  d.operation("OpenURL", &Crosspromotion::OpenURL);
  d.instance(&Crosspromotion::instance);
}

void Crosspromotion::awake() { claim_instance(instance, *this); }

void Crosspromotion::start() {
  // No address, no feed: nothing is asked of the network or the resolver, and the containers keep
  // what the scene gives them.
  if (require<Platform>().settings().cross_promotion_feed_url.empty()) {
    log::info("cross-promotion feed: no feed address is configured");
    return;
  }
  start_routine(GetFile());
}

Routine Crosspromotion::GetFile() {
  // Nothing but the address goes into the request.
  www = require<WebService>().client().get(require<Platform>().settings().cross_promotion_feed_url +
                                           Platform::package_id() + ".json");
  co_await finished(www);
  if (www.result() != net::WebResult::success) {
    log::info("{}", www.error());
    log::warning("JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...");
    co_await wait_seconds(kRetrySeconds);
  } else {
    std::string body = www.take_text();
    json = body.empty() ? std::nullopt : std::optional(std::move(body));
    if (!json) {
      log::warning("JSON IS NULL, TRYING AGAIN in 10s...");
      co_await wait_seconds(kRetrySeconds);
    } else {
      auto entries = JsonHelper::FromJson<AppData>(*json);
      if (!entries) {
        log::error("cross-promotion feed: {}", for_log(entries.error()));
        co_return;
      }
      if (entries->size() > kMaxEntries) {
        log::warning("cross-promotion feed: {} entries, keeping the first {}", entries->size(),
                     kMaxEntries);
        entries->resize(kMaxEntries);
      }
      data = std::move(entries).value();
      for (std::size_t i = 0; i < data.size(); ++i) {
        links.emplace_back();
        links[i] = data[i].link.value_or("");
        names.emplace_back();
        names[i] = data[i].name.value_or("");
        // The slot exists before its download starts, so every icon lands at its own entry.
        sprites.emplace_back();
        start_routine(GetTexture(static_cast<int>(i), data[i].icon.value_or("")));
      }
      co_return;
    }
  }
  start_routine(GetFile());
}

Routine Crosspromotion::GetTexture(int index, std::string url) {
  net::WebRequest request = require<WebService>().client().get(url);
  co_await finished(request);
  if (request.result() != net::WebResult::success) {
    log::info("{}", request.error());
    // A body over the size limit is refused as no picture, not as a failed download.
    if (request.too_large()) log::warning("TEXTURE IS NULL");
    co_return;
  }
  // Decoded on a worker: a large picture must not hold up a frame.
  PictureJob job = require<PictureDecoder>().decode(request.take_text(), url, kIconLimits);
  co_await decoded(job);
  auto texture = job.take();
  if (!texture) {
    log::info("icon {}: {}", for_log(url), texture.error());
    log::warning("TEXTURE IS NULL");
    co_return;
  }
  sprites.at(static_cast<std::size_t>(index)) = SpriteFromTexture2D(std::move(texture).value());
}

Asset<Sprite> Crosspromotion::SpriteFromTexture2D(std::shared_ptr<Texture> texture) {
  // Drawn whole: repeating would bleed the opposite edge into a smoothed border.
  texture->wrap = Texture::Wrap::clamp;
  auto sprite = std::make_shared<Sprite>();
  sprite->rect = {0, 0, static_cast<float>(texture->width()),
                  static_cast<float>(texture->height())};
  sprite->pivot = {0.5f, 0.5f};
  sprite->pixels_per_unit = 100;
  std::string name = texture->name();
  sprite->texture = std::move(texture);
  return {std::move(sprite), "", std::move(name)};
}

void Crosspromotion::OpenURL(int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= data.size()) {
    log::error("cross-promotion: no entry {} to open ({} entries)", index, data.size());
    return;
  }
  const AppData& entry = data[static_cast<std::size_t>(index)];
  require<Telemetry>().record("crosspromo_clicked", {{"app", entry.name.value_or("")}});
  const std::string link = entry.link.value_or("");
  // The feed is not ours to trust: only web and store pages, never mail, files or app handlers.
  if (!openable(link)) {
    log::warning("cross-promotion: not opening \"{}\" (only http, https and market links)",
                 for_log(link));
    return;
  }
  require<Platform>().open_url(link);
}

} // namespace zc::app
