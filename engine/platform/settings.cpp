#include "engine/platform/settings.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/text_file.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string_view>

namespace zc {
namespace {

constexpr const char* kMasked = "***";
constexpr const char* kUsernameVariable = "ZORBEL_MAIL_USERNAME";
constexpr const char* kPasswordVariable = "ZORBEL_MAIL_PASSWORD";
constexpr const char* kRelayUrlVariable = "ZORBEL_MAIL_RELAY_URL"; // no secret: stays in the env
constexpr std::array<const char*, 2> kSecretVariables{kUsernameVariable, kPasswordVariable};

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
  // TLS reads the bundle itself, at the first transfer: a pipe there would stall it, a device
  // never end. One that is missing fails each transfer, as it always did.
  constexpr std::size_t kMaxCaFileBytes = std::size_t{16} * 1024 * 1024;
  if (s.ca_file.empty()) return;
  if (Status usable = check_readable_file(s.ca_file, kMaxCaFileBytes, true); !usable) {
    ContentError e(s.ca_file + " " + usable.error());
    e.field = "caFile";
    throw e;
  }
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

// The record a key of the file belongs to: the top level, or the "web" or "mail" record.
struct KeyScope {
  std::string prefix;
  const RecordType* type;
  const char* what;
};

KeyScope scope_of(const std::string& key) {
  if (key.starts_with("mail.")) return {"mail.", &record_type<net::MailAccount>(), "mail setting"};
  if (key.starts_with("web.")) return {"web.", &record_type<net::TransferLimits>(), "web setting"};
  return {"", &record_type<Settings>(), "setting"};
}

std::string key_names(const RecordType& type) {
  std::string names;
  for (const FieldDesc& field : type.fields) names += (names.empty() ? "" : ", ") + field.name;
  return names;
}

// "key 'K': detail" as an error may show it. Only the names of settings are quoted: a key that is
// no setting may be a password typed where a key belongs, so it is not quoted at all (not even a
// part of it), and the error names the keys its record takes instead.
std::string key_error(const std::string& key, const std::string& detail) {
  const KeyScope scope = scope_of(key);
  if (scope.type->field(key.substr(scope.prefix.size()))) return "key '" + key + "': " + detail;
  return "key '" + scope.prefix + "<a key that is not a " + scope.what + ">': " + detail +
         " (the " + scope.what + "s: " + key_names(*scope.type) + ")";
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
    return Error{name + ": " + key_error(e.field, e.detail())};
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

EnvLookup take_secret_env() {
  auto taken = std::make_shared<std::map<std::string, std::string, std::less<>>>();
  for (const char* name : kSecretVariables) {
    if (char* value = std::getenv(name)) {
      taken->emplace(name, value);
      // The string may stay in memory after unsetenv, and the first ones are what
      // /proc/<pid>/environ shows.
      std::memset(value, 0, std::strlen(value));
    }
    unsetenv(name);
  }
  return [taken](const char* name) -> std::optional<std::string> {
    const std::string_view wanted(name);
    if (std::none_of(kSecretVariables.begin(), kSecretVariables.end(),
                     [&](const char* secret) { return wanted == secret; })) {
      return process_env(name);
    }
    const auto found = taken->find(wanted);
    if (found == taken->end()) return std::nullopt;
    return found->second;
  };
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
  apply_env(settings.mail.username, env, kUsernameVariable);
  apply_env(settings.mail.password, env, kPasswordVariable);
  apply_env(settings.mail.relay_url, env, kRelayUrlVariable);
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
