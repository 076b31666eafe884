#pragma once
// Deployment settings: the web addresses and the mail account a build talks to. Layers, each over
// the one before: the defaults below, content/settings.json, the user's settings file, then
// environment variables for the account (ZORBEL_MAIL_USERNAME, ZORBEL_MAIL_PASSWORD) so that
// secrets need not sit in a file, and for the mail relay (ZORBEL_MAIL_RELAY_URL).
//
// The mail password is never logged and never part of an error text; to_string masks it.
#include "engine/core/reflect.hpp"
#include "engine/core/result.hpp"
#include "engine/net/mail_account.hpp"
#include "engine/net/transfer_limits.hpp"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

namespace zc {

struct Settings {
  // The package id is appended; on systems without a market handler Platform::open_url turns the
  // market address into the web store page.
  std::string store_page_base = "market://details?id=";
  std::string privacy_policy_url;
  std::string instagram_url;
  std::string facebook_url;
  std::string cross_promotion_feed_url;
  std::string server_time_url;
  // The visitor-counter widget every start visits once.
  std::string visitor_counter_url;
  // Telemetry: the analytics collector's base address and project key (events are kept and not
  // sent while the address is empty), the crash-report DSN, and the switch for all of it.
  std::string analytics_url;
  std::string analytics_key;
  std::string crash_report_dsn;
  bool telemetry_enabled = true;
  // Certificate bundle (PEM) for mail and web instead of the system's; empty for the system's.
  // The file names it once, here; loading copies it into `web` and `mail`.
  std::string ca_file;
  net::TransferLimits web;
  net::MailAccount mail;

  static void describe(Describer<Settings>& d);
};

// Environment lookup; tests pass their own instead of touching the process environment.
using EnvLookup = std::function<std::optional<std::string>(const char* name)>;
std::optional<std::string> process_env(const char* name);

// Reads the account's variables (ZORBEL_MAIL_USERNAME, ZORBEL_MAIL_PASSWORD) and removes them from
// the process environment, values overwritten first, so that no program the process starts later
// (the browser behind a link, a sound server) inherits them. The lookup answers those two from
// what was read, every other name from the environment. Call it first thing in main, before any
// thread starts: the environment is not safe to change while another thread may read it.
EnvLookup take_secret_env();

// `defaults_file` may be missing (a content folder without one gets the built-in defaults);
// `user_file` is skipped when empty but must exist when given. A malformed file, an unknown key
// or a value out of range is an error naming the file and the key. An environment variable
// overrides only when it is set and not empty.
Result<Settings> load_settings(const std::filesystem::path& defaults_file,
                               const std::filesystem::path& user_file,
                               const EnvLookup& env = process_env);

// The settings as JSON, for debugging, with a set password shown as "***".
std::string to_string(const Settings& settings);

} // namespace zc
