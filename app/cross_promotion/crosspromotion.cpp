#include "app/cross_promotion/crosspromotion.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/core/workers.hpp"
#include "engine/net/web_service.hpp"
#include "engine/platform/address.hpp"
#include "engine/platform/platform.hpp"
#include "engine/render/picture_decoder.hpp"
#include "engine/telemetry/telemetry.hpp"

#include <string_view>

namespace zc::app {

Handle<Crosspromotion> Crosspromotion::instance;

namespace {

constexpr double kRetrySeconds = 10;
// Icon downloads at once, as a browser makes to one host: what still waits when the fill's bytes
// are spent is never asked for.
constexpr int kIconsAtOnce = 6;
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

bool openable(const std::string& link) {
  const std::string scheme = address_scheme(link);
  return scheme == "http" || scheme == "https" || scheme == "market";
}

} // namespace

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
  budget_ = std::make_shared<net::ByteBudget>(kFillBytes);
  budget_logged_ = false;
  // Nothing but the address goes into the request.
  www = require<WebService>().client().get(require<Platform>().settings().cross_promotion_feed_url +
                                               Platform::package_id() + ".json",
                                           budget_);
  co_await finished(www);
  if (www.result() != net::WebResult::success) {
    log::info("{}", www.error());
    log::warning("JSON DOWNLOAD ERROR, TRYING AGAIN in 10s...");
    co_await wait_seconds(kRetrySeconds);
    start_routine(GetFile());
    co_return;
  }
  std::string body = www.take_text();
  if (body.empty()) {
    json.reset();
    log::warning("JSON IS NULL, TRYING AGAIN in 10s...");
    co_await wait_seconds(kRetrySeconds);
    start_routine(GetFile());
    co_return;
  }
  // Read on a worker, the body going there and back rather than copied.
  struct Read {
    Result<FeedDocument> feed;
    std::string body;
  };
  Job<Read> reading = require<Workers>().run([body = std::move(body)]() mutable {
    Result<FeedDocument> feed = read_feed_document(body);
    return Read{std::move(feed), std::move(body)};
  });
  co_await finished(reading);
  std::optional<Read> read = reading.take();
  if (!read) co_return; // the workers stopped: the run is ending
  json = std::move(read->body);
  if (!read->feed) {
    log::error("cross-promotion feed: {}", for_log(read->feed.error()));
    co_return;
  }
  for (const std::string& warning : read->feed->warnings) {
    log::warning("cross-promotion feed: {}", for_log(warning));
  }
  data = std::move(read->feed->entries);
  for (std::size_t i = 0; i < data.size(); ++i) {
    links.emplace_back();
    links[i] = data[i].link.value_or("");
    names.emplace_back();
    names[i] = data[i].name.value_or("");
    // The slot exists before its download starts, so every icon lands at its own entry.
    sprites.emplace_back();
    start_routine(GetTexture(static_cast<int>(i), data[i].icon.value_or("")));
  }
}

Routine Crosspromotion::GetTexture(int index, std::string url) {
  const std::shared_ptr<int> in_flight = icons_in_flight_;
  // A pointer, not a copy of the shared pointer: GCC 12 destroys a co_await operand's temporaries
  // twice.
  const int* const count = in_flight.get();
  co_await wait_until([count] { return *count < kIconsAtOnce; });
  const std::shared_ptr<net::ByteBudget> budget = budget_;
  if (budget->spent()) {
    budget_spent();
    co_return;
  }
  // Counted until this routine ends, whichever way.
  struct InFlight {
    explicit InFlight(std::shared_ptr<int> counted) : count(std::move(counted)) { ++*count; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;
    ~InFlight() { --*count; }
    std::shared_ptr<int> count;
  } counted(in_flight);
  net::WebRequest request = require<WebService>().client().get(url, budget);
  co_await finished(request);
  if (request.result() != net::WebResult::success) {
    log::info("{}", request.error());
    if (request.too_large() && budget->spent()) {
      budget_spent();
    } else if (request.too_large()) {
      // A body over the size limit is refused as no picture, not as a failed download.
      log::warning("TEXTURE IS NULL");
    }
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

void Crosspromotion::budget_spent() {
  if (budget_logged_) return;
  budget_logged_ = true;
  log::warning("cross-promotion feed: the {} MiB for the feed and its icons are spent; the icons "
               "still to come are not fetched",
               kFillBytes / (std::size_t{1024} * 1024));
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
