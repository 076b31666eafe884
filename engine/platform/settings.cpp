#include "engine/platform/settings.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/text_file.hpp"

#include <cstdlib>

namespace zc {
namespace {

constexpr const char* kMasked = "***";

void require_range(std::int64_t value, std::int64_t min, std::int64_t max, const char* key) {
  if (value >= min && value <= max) return;
  ContentError e("expected " + std::to_string(min) + " to " + std::to_string(max));
  e.field = key;
  throw e;
}

void validate(const Settings& s) {
  constexpr std::int64_t kHour = 3'600'000;
  require_range(s.web.connect_timeout.count(), 1, kHour, "web.connectTimeoutMs");
  require_range(s.web.total_timeout.count(), 1, kHour, "web.totalTimeoutMs");
  require_range(static_cast<std::int64_t>(s.web.max_response_bytes), 1, std::int64_t{1} << 32,
                "web.maxResponseBytes");
  require_range(s.mail.port, 1, 65535, "mail.port");
  require_range(s.mail.connect_timeout.count(), 1, kHour, "mail.connectTimeoutMs");
  require_range(s.mail.total_timeout.count(), 1, kHour, "mail.totalTimeoutMs");
}

// Line and column only: the parser's own message quotes the text around the fault, which may be
// the password.
std::string parse_position(const std::string& text, std::size_t byte) {
  std::size_t line = 1;
  std::size_t column = 1;
  for (std::size_t i = 0; i + 1 < byte && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      column = 1;
    } else {
      ++column;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A key as an error may show it. Under "mail" only the account's own field names are shown: a
// password typed by mistake where a key belongs must not reach the log.
std::string shown_key(const std::string& key) {
  static const std::string kMail = "mail.";
  if (key.rfind(kMail, 0) != 0) return key;
  const std::string field = key.substr(kMail.size());
  if (record_type<net::MailAccount>().field(field)) return key;
  return "mail.<a key that is not a mail setting>";
}

// Fails with an error naming the file; `settings` are then left as they were.
Status apply_file(Settings& settings, const std::filesystem::path& file) {
  const std::string name = file.string();
  auto read = read_text_file(file);
  if (!read) return Error{name + ": " + read.error()};
  const std::string& text = *read;

  Json json;
  JsonFailure failure;
  if (!parse_json_text(text, json, &failure)) {
    if (failure.byte == JsonFailure::kNoPosition)
      return Error{name + ": invalid JSON, " + failure.message};
    return Error{name + ": invalid JSON at " + parse_position(text, failure.byte)};
  }
  Settings loaded = settings;
  try {
    PlainContext ctx;
    load_value(loaded, json, ctx);
    validate(loaded);
  } catch (const ContentError& e) {
    if (e.field.empty()) return Error{name + ": " + e.detail()};
    return Error{name + ": key '" + shown_key(e.field) + "': " + e.detail()};
  }
  settings = std::move(loaded);
  return {};
}

void apply_env(std::string& value, const EnvLookup& env, const char* name) {
  if (auto found = env(name); found && !found->empty()) value = std::move(*found);
}

} // namespace

void Settings::describe(Describer<Settings>& d) {
  d.field("storePageBase", &Settings::store_page_base)
      .field("privacyPolicyUrl", &Settings::privacy_policy_url)
      .field("instagramUrl", &Settings::instagram_url)
      .field("facebookUrl", &Settings::facebook_url)
      .field("crossPromotionFeedUrl", &Settings::cross_promotion_feed_url)
      .field("serverTimeUrl", &Settings::server_time_url)
      .field("visitorCounterUrl", &Settings::visitor_counter_url)
      .field("analyticsUrl", &Settings::analytics_url)
      .field("analyticsKey", &Settings::analytics_key)
      .field("crashReportDsn", &Settings::crash_report_dsn)
      .field("telemetryEnabled", &Settings::telemetry_enabled)
      .field("caFile", &Settings::ca_file)
      .field("web", &Settings::web)
      .field("mail", &Settings::mail);
}

std::optional<std::string> process_env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

Result<Settings> load_settings(const std::filesystem::path& defaults_file,
                               const std::filesystem::path& user_file, const EnvLookup& env) {
  Settings settings;
  std::error_code ec;
  if (!defaults_file.empty() && std::filesystem::exists(defaults_file, ec)) {
    if (Status applied = apply_file(settings, defaults_file); !applied) {
      return Error{applied.error()};
    }
  }
  if (!user_file.empty()) {
    if (Status applied = apply_file(settings, user_file); !applied) return Error{applied.error()};
  }
  apply_env(settings.mail.username, env, "ZORBEL_MAIL_USERNAME");
  apply_env(settings.mail.password, env, "ZORBEL_MAIL_PASSWORD");
  settings.web.ca_file = settings.ca_file;
  settings.mail.ca_file = settings.ca_file;
  return settings;
}

std::string to_string(const Settings& settings) {
  Json json = dump_value(settings);
  if (!settings.mail.password.empty()) json["mail"]["password"] = kMasked;
  return json.dump(2);
}

} // namespace zc
