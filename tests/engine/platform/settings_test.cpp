/*
 * Builds Settings from an optional defaults file, an optional user file and an environment lookup,
 * and checks which layer wins, how a bad file is refused, and that the password stays out of
 * errors, logs and dumps. Most tests write small JSON files into a temporary folder, hand their
 * paths and a lookup to load_settings, and read the Result as either merged settings or an error
 * text. An empty path leaves that layer out. The lookup reads from a map, so variables set on the
 * machine do not reach it.
 */
#include "engine/core/field_codec.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/settings.hpp"
#include "tests/support/hostile_files.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <map>

namespace zc {
namespace {

using test::TempDir;
using test::write_file;

constexpr const char* kPassword = "pa55-w0rd-never-shown";

struct FakeEnv {
  std::map<std::string, std::string> vars;
  EnvLookup lookup() const {
    // The lambda keeps a pointer to this FakeEnv, so the object must outlive the lookup, and later
    // changes to vars show through it.
    return [this](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      // An absent variable gives nullopt, which differs from one that is set but empty; the
      // override test relies on that difference.
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
};

const FakeEnv kNoEnv;

TEST(PlatformSettings, TheShippedFileHoldsExactlyTheBuiltInDefaults) {
  const Result<Settings> load = load_settings(
      std::filesystem::path(ZC_SOURCE_DIR) / "content/settings.json", {}, kNoEnv.lookup());
  ASSERT_TRUE(load) << load.error();
  // Comparing whole dumps catches a default changed in only one of the two places. The literal
  // checks below catch a change made in both.
  EXPECT_EQ(dump_value(*load), dump_value(Settings{}));
  EXPECT_EQ(load->store_page_base, "market://details?id=");
  EXPECT_EQ(load->mail.port, 587);
  EXPECT_EQ(load->privacy_policy_url, "");
  EXPECT_EQ(load->mail.password, "");
}

TEST(PlatformSettings, UserFileOverridesDefaultsAndEnvironmentOverridesTheAccount) {
  TempDir dir;
  write_file(dir / "defaults.json",
             R"({"privacyPolicyUrl": "https://a.example/privacy", "mail": {"host": "smtp.a"}})");
  write_file(dir / "user.json", R"({"privacyPolicyUrl": "https://b.example/privacy",
                                    "caFile": "/etc/zorbel/ca.pem",
                                    "mail": {"port": 2525, "username": "file-user"}})");
  FakeEnv env;
  env.vars = {{"ZORBEL_MAIL_PASSWORD", kPassword}, {"ZORBEL_MAIL_USERNAME", ""}};

  const Result<Settings> load =
      load_settings(dir / "defaults.json", dir / "user.json", env.lookup());
  ASSERT_TRUE(load) << load.error();
  EXPECT_EQ(load->privacy_policy_url, "https://b.example/privacy");
  // The user file has a mail object without a host, so this passes only if objects are merged key
  // by key instead of being replaced whole.
  EXPECT_EQ(load->mail.host, "smtp.a");
  EXPECT_EQ(load->mail.port, 2525);
  EXPECT_EQ(load->mail.username, "file-user"); // an empty variable overrides nothing
  EXPECT_EQ(load->mail.password, kPassword);
  // The one CA file is the web's and the mail's.
  EXPECT_EQ(load->web.ca_file, "/etc/zorbel/ca.pem");
  EXPECT_EQ(load->mail.ca_file, "/etc/zorbel/ca.pem");

  env.vars["ZORBEL_MAIL_USERNAME"] = "env-user";
  EXPECT_EQ(load_settings({}, dir / "user.json", env.lookup())->mail.username, "env-user");
  // A missing defaults file is accepted, while a missing user file is an error, as the next test
  // checks with none.json.
  EXPECT_TRUE(load_settings(dir / "missing.json", {}, env.lookup()));
}

TEST(PlatformSettings, AMalformedFileIsAnErrorNamingTheFileAndKey) {
  // Each row is a file's text and a part of its expected error. 4294967297 is 2^32 + 1, which
  // would turn into port 1 if it were cut to 32 bits before the range check. Unknown keys are
  // described instead of quoted, because a password may have been typed in a key's place.
  const std::pair<std::string, const char*> cases[] = {
      {R"({"mail": {"prot": 25}})", "key 'mail.<a key that is not a mail setting>': unknown field"},
      {R"({"mail": {"port": 4294967297}})", "key 'mail.port': expected an integer from"},
      {R"({"mail": {"port": 1e999}})", "invalid JSON at line 1, column"},
      {std::string(5000, '[') + std::string(5000, ']'), "nested deeper than"},
      {R"({"privacyUrl": ""})",
       "key '<a key that is not a setting>': unknown field (the settings: storePageBase, "
       "privacyPolicyUrl, "},
      {R"({"web": {"totalTimeout": 5}})",
       "key 'web.<a key that is not a web setting>': unknown field (the web settings: "
       "connectTimeoutMs, totalTimeoutMs, maxResponseBytes)"},
      {R"({"mail": {"port": "25"}})", "key 'mail.port': expected an integer, got a string"},
      {R"({"mail": {"port": 70000}})", "key 'mail.port': expected 1 to 65535"},
      {R"({"web": {"totalTimeoutMs": 0}})", "key 'web.totalTimeoutMs': expected 1 to"},
      {R"({"web": 5})", "key 'web': expected an object"},
      {"{\n  \"caFile\": \"x\",\n}", "invalid JSON at line 3"},
      {"[]", "expected an object"},
      // TLS would read these itself, and wait on the first for ever.
      {R"({"caFile": "@dir/fifo.pem"})", "key 'caFile': @dir/fifo.pem is not a regular file"},
      {R"({"caFile": "/dev/zero"})", "key 'caFile': /dev/zero is not a regular file"},
      {R"({"caFile": "@dir"})", "key 'caFile': @dir is a folder, not a file"},
  };
  for (auto [text, expected_text] : cases) {
    TempDir dir;
    test::make_fifo(dir / "fifo.pem");
    // The search starts over after each replacement, so it ends only because the folder's own path
    // does not contain the marker.
    const auto here = [&dir](std::string s) {
      for (auto at = s.find("@dir"); at != std::string::npos; at = s.find("@dir"))
        s.replace(at, 4, dir.path().string());
      return s;
    };
    text = here(text);
    const std::string expected = here(expected_text);
    write_file(dir / "user.json", text);
    const Result<Settings> load = load_settings({}, dir / "user.json", kNoEnv.lookup());
    ASSERT_FALSE(load) << text;
    // rfind from position 0 can match only at the start, so the error has to begin with the file's
    // path.
    EXPECT_EQ(load.error().rfind((dir / "user.json").string() + ": ", 0), 0u) << load.error();
    EXPECT_NE(load.error().find(expected), std::string::npos) << text << " -> " << load.error();
  }
  TempDir dir;
  const Result<Settings> missing = load_settings({}, dir / "none.json", kNoEnv.lookup());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("file not found"), std::string::npos);
  const Result<Settings> folder = load_settings({}, dir.path(), kNoEnv.lookup());
  ASSERT_FALSE(folder);
  EXPECT_NE(folder.error().find("is a folder, not a file"), std::string::npos);
}

TEST(PlatformSettings, ThePasswordIsNeverInAnErrorALogLineOrTheDump) {
  // Created before the first load, so that log lines from all the loads and from the dump are
  // there for the last loop.
  log::Capture capture;
  // The first two texts are not valid JSON; the others parse but break a rule. Both the parser's
  // and the field checks' messages are therefore tried with the secret beside the fault.
  const std::string broken[] = {
      std::string(R"({"mail": {"password": ")") + kPassword, // unterminated string
      std::string(R"({"mail": {"password": ")") + kPassword + R"(" "port": 1}})",
      std::string(R"({"mail": {"password": ")") + kPassword + R"(", "port": -1}})",
      std::string(R"({"mail": {"password": [")") + kPassword + R"("]}})",
      std::string(R"({"mail": {")") + kPassword + R"(": "password"}})", // the secret as a key
      std::string(R"({")") + kPassword + R"(": "password"})",           // at the top level
      std::string(R"({"web": {")") + kPassword + R"(": 1}})",
  };
  for (const auto& text : broken) {
    TempDir dir;
    write_file(dir / "user.json", text);
    const Result<Settings> load = load_settings({}, dir / "user.json", kNoEnv.lookup());
    ASSERT_FALSE(load) << text;
    EXPECT_EQ(load.error().find(kPassword), std::string::npos) << load.error();
  }

  Settings settings;
  settings.mail.password = kPassword;
  const std::string dump = to_string(settings);
  EXPECT_EQ(dump.find(kPassword), std::string::npos);
  // Requires the mask to be present, so the check above cannot pass just because the dump leaves
  // the field out.
  EXPECT_NE(dump.find("\"password\": \"***\""), std::string::npos) << dump;

  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.text.find(kPassword), std::string::npos) << line.text;
  }
}

} // namespace
} // namespace zc
