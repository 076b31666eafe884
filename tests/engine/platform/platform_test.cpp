#include "engine/core/content_error.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/world.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

namespace zc {
namespace {

using log::Level;
using test::TempDir;
using test::World;
using test::write_file;

// ZC_SOURCE_DIR comes from the build, so the content folder is found whatever directory the tests
// run from.
const std::filesystem::path kContent = std::filesystem::path(ZC_SOURCE_DIR) / "content";

struct Device {
  explicit Device(std::string platform = "Linux", std::vector<std::string> locales = {"en_GB"},
                  PlatformSetup setup = {kContent, {}, ""}) {
    auto owned =
        std::make_unique<RecordingPlatformBackend>(std::move(platform), std::move(locales));
    // The pointer is taken before ownership moves to the Platform, which the runtime in world then
    // owns. It stays usable as long as the Device does.
    backend = owned.get();
    platform_service = &world.runtime.add_service(
        std::make_unique<Platform>(world.runtime, std::move(owned), std::move(setup)));
  }
  // Lets tests write device->text(...) for the service itself, while device.record() reads what
  // the backend received.
  Platform& operator*() const { return *platform_service; }
  Platform* operator->() const { return platform_service; }
  const RecordingPlatformBackend::Record& record() const { return backend->record(); }

  World world;
  RecordingPlatformBackend* backend = nullptr;
  Platform* platform_service = nullptr;
};

// Fails every action, as SDL does without a video subsystem or a URL handler.
class FailingBackend final : public PlatformBackend {
public:
  std::string platform_name() override { return "Linux"; }
  std::vector<std::string> preferred_locales() override { return {}; }
  Status open_url(const std::string&) override { return Error{"no handler"}; }
  Status set_clipboard(const std::string&) override { return Error{"no video"}; }
  void haptic(HapticPulse) override {}
  void set_screen_saver(bool) override {}
};

TEST(Platform, IdentityComesFromTheBuildAndTheBackend) {
  Device device("Android");
  EXPECT_EQ(Platform::product_name(), "Zorbel Clicker");
  EXPECT_EQ(Platform::package_id(), "com.zorbel.clicker");
  EXPECT_EQ(Platform::version(), ZC_EXPECTED_VERSION);
  EXPECT_EQ(device->platform_name(), "Android");
  EXPECT_FALSE(device->desktop());
  EXPECT_EQ(device->store_page_address(), "market://details?id=com.zorbel.clicker");
  // The default locale en_GB maps to the table name "English", so the region part does not matter
  // here.
  EXPECT_EQ(device->language(), "English");
}

TEST(Platform, TextComesFromTheSystemLanguageWithEnglishBehindIt) {
  TempDir content;
  // "Only" is left out of the German table on purpose: its text has to come from the English one.
  // "Missing" is in neither and comes back as the key itself.
  write_file(content / "localisation/English.json", R"({"Sound ON": "Sound ON", "Only": "Only"})");
  write_file(content / "localisation/German.json", R"({"Sound ON": "Ton AN"})");
  log::Capture capture;
  Device device("Linux", {"de_AT"}, {content.path(), {}, ""});
  EXPECT_EQ(device->language(), "German");
  EXPECT_EQ(device->text("Sound ON"), "Ton AN");
  EXPECT_EQ(device->text("Only"), "Only");
  EXPECT_EQ(device->text("Missing"), "Missing");
  // The repeated lookup is deliberate: the count below expects one warning for the key, not one
  // per call.
  EXPECT_EQ(device->text("Missing"), "Missing");
  EXPECT_EQ(capture.count(Level::warning, "no text for 'Missing' in German or English"), 1);
}

TEST(Platform, ShippedTablesTranslateTheToggles) {
  const std::pair<const char*, const char*> german[] = {{"Sound ON", "Ton AN"},
                                                        {"Sound OFF", "Ton AUS"},
                                                        {"Vibration ON", "Vibration AN"},
                                                        {"Vibration OFF", "Vibration AUS"}};
  Device english("Linux", {"fr_FR"}); // no French table: English
  // The third setup value wins over the locale: the system says "en", yet the texts come out in
  // German.
  Device overridden("Linux", {"en"}, {kContent, {}, "German"});
  EXPECT_EQ(english->language(), "French");
  for (const auto& [key, text] : german) {
    EXPECT_EQ(english->text(key), key);
    // The English text equals its key, which is also what a missing entry returns. Asking for the
    // key shows that the text really came from a table.
    EXPECT_TRUE(english->strings().has(key));
    EXPECT_EQ(overridden->text(key), text);
  }
}

TEST(Platform, AMalformedStringTableNamesTheFileAndKey) {
  TempDir content;
  write_file(content / "localisation/English.json", R"({"Sound ON": 5})");
  try {
    // The tables are read while the Platform is being built, so the error comes out of this
    // constructor. The file in the message is given relative to the content folder.
    Device device("Linux", {"en"}, {content.path(), {}, ""});
    FAIL() << "no error";
  } catch (const ContentError& e) {
    EXPECT_EQ(e.describe(), "localisation/English.json: field 'Sound ON': expected a string");
  }
}

TEST(Platform, OpensOnlyAllowedAddressesAndSendsStorePagesToTheWebOnDesktops) {
  struct Case {
    const char* platform;
    const char* address;
    const char* opened; // null: refused
  };
  // Desktop cases turn a market address into the web page with the same id, while Android keeps it
  // as it is. The last two use schemes outside the allowed four and must not reach the backend on
  // either kind of system.
  const Case cases[] = {
      {"Linux", "https://example.com/privacy", "https://example.com/privacy"},
      {"Linux", "mailto:a@example.com", "mailto:a@example.com"},
      {"Linux", "market://details?id=com.zorbel.clicker",
       "https://play.google.com/store/apps/details?id=com.zorbel.clicker"},
      {"Windows", "market://details?id=x", "https://play.google.com/store/apps/details?id=x"},
      {"Android", "market://details?id=com.zorbel.clicker",
       "market://details?id=com.zorbel.clicker"},
      {"Linux", "file:///etc/passwd", nullptr},
      {"Android", "javascript:alert(1)", nullptr},
  };
  for (const auto& c : cases) {
    // Captured anew for each case, so a line logged for an earlier address cannot satisfy a later
    // check.
    log::Capture capture;
    Device device(c.platform);
    const bool opened = device->open_url(c.address);
    if (c.opened) {
      EXPECT_TRUE(opened) << c.address;
      EXPECT_EQ(device.record().opened, std::vector<std::string>{c.opened});
      EXPECT_TRUE(capture.contains(Level::info, std::string("open url: ") + c.opened));
    } else {
      EXPECT_FALSE(opened) << c.address;
      EXPECT_TRUE(device.record().opened.empty()) << c.address;
      EXPECT_TRUE(capture.contains(
          Level::error,
          std::string("open url refused (only http, https, mailto and market): ") + c.address));
    }
  }
}

TEST(Platform, BackendFailuresAreLoggedWithTheReason) {
  World world;
  Platform platform(world.runtime, std::make_unique<FailingBackend>(), {kContent, {}, ""});
  log::Capture capture;
  EXPECT_FALSE(platform.open_url("https://example.com"));
  // Sharing opens the card, and the copy then returns false because the backend refuses the
  // clipboard. The backend's reason must end up in the log line.
  EXPECT_FALSE(platform.share("s", "t").copy());
  EXPECT_TRUE(capture.contains(Level::error, "cannot open https://example.com: no handler"));
  EXPECT_TRUE(capture.contains(Level::error, "cannot copy to the clipboard: no video"));
}

TEST(Platform, TheShareSheetHoldsTheRequestUntilCopyMailOrClose) {
  log::Capture capture;
  Device device;
  ShareSheet& sheet = device->share("My score", "I clicked 42 times & more");
  EXPECT_TRUE(capture.contains(Level::info, "share sheet: My score"));
  EXPECT_TRUE(sheet.is_open());
  EXPECT_EQ(sheet.subject(), "My score");
  EXPECT_TRUE(sheet.copy());
  EXPECT_FALSE(sheet.is_open());
  // The first copy closed the sheet, so a second finds no request and fails. The single clipboard
  // entry checked next shows that it reached nothing.
  EXPECT_FALSE(sheet.copy());
  EXPECT_EQ(device.record().clipboard, std::vector<std::string>{"I clicked 42 times & more"});

  EXPECT_TRUE(device->share("My score", "a\nb").mail());
  // Subject and body are percent-encoded: a space becomes %20, and the line feed is first widened
  // to CR LF, giving %0D%0A, the line break that mailto addresses use.
  EXPECT_EQ(device.record().opened,
            std::vector<std::string>{"mailto:?subject=My%20score&body=a%0D%0Ab"});

  device->share("x", "y").close();
  EXPECT_FALSE(device->share_sheet().is_open());
  EXPECT_FALSE(device->share_sheet().mail());
  // Mailing from a closed sheet sends nothing, so the one address from the earlier mail is still
  // the only one.
  EXPECT_EQ(device.record().opened.size(), 1u);
}

// A system with a share sheet of its own (a browser's Web Share) takes the request, and the
// engine's card stays closed; each request still counts and is logged.
class SystemSheetBackend final : public PlatformBackend {
public:
  std::string platform_name() override { return "Emscripten"; }
  std::vector<std::string> preferred_locales() override { return {}; }
  Status open_url(const std::string&) override { return {}; }
  Status set_clipboard(const std::string&) override { return {}; }
  void haptic(HapticPulse) override {}
  void set_screen_saver(bool) override {}
  // Records the request whether or not it is accepted. The test flips takes to switch between a
  // system that handles the share and one that declines it.
  bool share(const std::string& subject, const std::string& text) override {
    shared.push_back(subject + "|" + text);
    return takes;
  }
  bool takes = true;
  std::vector<std::string> shared;
};

TEST(Platform, ASystemShareSheetTakesTheRequestInPlaceOfTheCard) {
  World world;
  auto owned = std::make_unique<SystemSheetBackend>();
  SystemSheetBackend& backend = *owned;
  Platform platform(world.runtime, std::move(owned), {kContent, {}, ""});
  log::Capture capture;
  ShareSheet& sheet = platform.share("My score", "42");
  EXPECT_FALSE(sheet.is_open());
  // Nothing is left on the card to copy, because the system's sheet has taken the request.
  EXPECT_FALSE(sheet.copy());
  EXPECT_EQ(sheet.requests(), 1u);
  EXPECT_EQ(backend.shared, std::vector<std::string>{"My score|42"});
  EXPECT_TRUE(capture.contains(Level::info, "share sheet: My score"));
  // Refused (no fresh tap): the card, with Copy and Mail.
  backend.takes = false;
  EXPECT_TRUE(platform.share("My score", "43").is_open());
  EXPECT_EQ(platform.share_sheet().text(), "43");
  // Both requests count, the one the system took and the one that fell back to the card.
  EXPECT_EQ(platform.share_sheet().requests(), 2u);
}

// The desktop's switch is SDL's screen saver; the environment may have asked SDL to allow it
// (SDL_VIDEO_ALLOW_SCREENSAVER), so the test starts from an allowed one.
TEST(Platform, KeepingTheScreenAwakeTurnsSdlsScreenSaverOffAndBackOn) {
  // The dummy driver lets SDL's video subsystem start on a machine without a display. The hint has
  // to be set before the subsystem is initialised.
  SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_EnableScreenSaver();
  {
    // The inner scope ends the Platform and its SDL backend before the video subsystem is shut
    // down.
    World world;
    Platform platform(world.runtime, std::make_unique<SdlPlatformBackend>(), {kContent, {}, ""});
    platform.keep_screen_awake(true);
    EXPECT_FALSE(SDL_IsScreenSaverEnabled());
    platform.keep_screen_awake(false);
    EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST(Platform, PulsesScreenWakeAndQuitReachTheBackendAndRuntime) {
  Device device;
  device->selection_pulse();
  device->selection_pulse();
  device->vibrate();
  EXPECT_EQ(device.record().selection_pulses, 2);
  EXPECT_EQ(device.record().vibrations, 1);

  device->keep_screen_awake(true);
  EXPECT_TRUE(device->screen_kept_awake());
  device->keep_screen_awake(false);
  // The backend is told whether the screen saver may run, the opposite of keeping the screen
  // awake: true arrives as false, and false as true.
  EXPECT_EQ(device.record().screen_saver_calls, (std::vector<bool>{false, true}));

  EXPECT_FALSE(device.world.runtime.quit_requested());
  device->quit();
  EXPECT_TRUE(device.world.runtime.quit_requested());
  EXPECT_EQ(device.world.runtime.exit_code(), 0);
}

TEST(Platform, TheMailPasswordStaysOutOfTheLog) {
  const std::string password = "pa55-w0rd-never-shown";
  // Capturing starts before the Device is built, so lines logged during its construction are
  // searched as well.
  log::Capture capture;
  PlatformSetup setup{kContent, {}, ""};
  setup.settings.mail.password = password;
  Device device("Linux", {"en"}, setup);
  device->share("Feedback", "Hello").mail();
  EXPECT_EQ(device->settings().mail.password, password);
  // Without a single line the loop below would pass without checking anything.
  ASSERT_FALSE(capture.lines().empty());
  for (const auto& line : capture.lines()) {
    EXPECT_EQ(line.text.find(password), std::string::npos) << line.text;
  }
}

TEST(PlatformHaptics, WithoutADeviceSdlLogsOnceAndDropsPulses) {
  // Counts the devices in a separate start and stop of the haptic subsystem, so the backend under
  // test begins with it shut down. With a device present there would be no message to check, hence
  // the skip.
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_HAPTIC), 0) << SDL_GetError();
  const int devices = SDL_NumHaptics();
  SDL_QuitSubSystem(SDL_INIT_HAPTIC);
  if (devices > 0) GTEST_SKIP() << "this machine has a haptic device";

  log::Capture capture;
  {
    SdlPlatformBackend backend;
    // Six pulses of both kinds must produce one line between them, so the failed search for a
    // device is reported once and not for each pulse.
    for (int i = 0; i < 3; ++i) {
      backend.haptic(HapticPulse::selection);
      backend.haptic(HapticPulse::vibration);
    }
  }
  int lines = 0;
  for (const auto& line : capture.lines()) {
    // rfind with position 0 can match only at the start, so this tests for the prefix. The reason
    // after it may differ between machines and is not compared.
    if (line.text.rfind("no haptic device: ", 0) == 0) {
      EXPECT_EQ(line.level, Level::info);
      ++lines;
    }
  }
  EXPECT_EQ(lines, 1);
}

} // namespace
} // namespace zc
