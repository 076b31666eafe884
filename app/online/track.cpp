/*
 * Sends one GET to each configured counter address when the component starts. awake takes the
 * widget's address from the platform settings, then start takes the others from the app
 * configuration and launches a separate routine per visit, so a slow or failing counter does not
 * hold up the other.
 */
#include "app/online/track.hpp"

#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/net/web_service.hpp"
#include "engine/platform/platform.hpp"

namespace zc::app {

namespace {
constexpr const char* kUserAgent =
    "Mozilla/5.0 (Linux; Android 7.0; SM-G892A Build/NRD90M; wv) AppleWebKit/537.36 (KHTML, like "
    "Gecko) Version/4.0 Chrome/60.0.3112.107 Mobile Safari/537.36";
} // namespace

void Track::describe(Describer<Track>& d) {
  d.state("URL_ANDROID", &Track::URL_ANDROID)
      .state("URL_IOS", &Track::URL_IOS)
      .state("URL_VESTRAL", &Track::URL_VESTRAL);
}

void Track::awake() { URL_VESTRAL = require<Platform>().settings().visitor_counter_url; }

void Track::start() {
  // Without a configuration both its addresses stay empty, and the widget can still be visited.
  if (const ZorbelConfig* config = app_config()) {
    URL_ANDROID = config->android_stat;
    URL_IOS = config->ios_stat;
  } else {
    log::error("Track: no app configuration with the counter addresses");
  }
  // A counter without an address is not visited.
  for (const std::string* url : {&URL_ANDROID, &URL_VESTRAL}) {
    if (!url->empty()) start_routine(SendGet(*url));
  }
  if (URL_ANDROID.empty() || URL_IOS.empty()) log::warning("DON'T FORGET TO ADD STATCOUNTER!");
}

// Takes the address by value: the routine outlives the loop that starts it and needs its own copy
// across the wait.
Routine Track::SendGet(std::string url) {
  const std::vector<net::WebHeader> headers{{"referer", Platform::product_name() + " Android"},
                                            {"User-Agent", kUserAgent}};
  // Destroyed with the routine, whenever it ends: an unfinished visit is aborted.
  net::WebRequest request = require<WebService>().client().get(std::move(url), headers);
  co_await finished(request);
  // Results other than a network error end the routine without a log line.
  if (request.result() == net::WebResult::network_error) {
    log::info("{}", request.error());
    co_await next_frame();
  }
}

} // namespace zc::app
