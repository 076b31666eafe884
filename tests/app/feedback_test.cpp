// The star rating, the feedback mail (against the local service stack's SMTP server) and the share
// button.
#include "app/feedback/rate_prompt.hpp"
#include "app/feedback/rate_us.hpp"
#include "app/feedback/share.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/net/mail_service.hpp"
#include "engine/platform/address.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "tests/app/app_rig.hpp"
#include "tests/support/local_services.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace zc::test {
namespace {

using app::RateUs;
using nlohmann::json;
using testing::HasSubstr;
using testing::Not;

// The panels, five stars each with the child that shows it chosen, an accept button with its
// label, and a message field without a limit of its own.
constexpr const char* kRating = R"([{"name": "Rating", "components": [{"type": "RateUs",
    "PanelRate": "#panel", "PanelFeedback": "#feedback", "DarkBG": "#dim", "rateButton": "#open",
    "starButton": ["#s1", "#s2", "#s3", "#s4", "#s5"], "acceptButton": "#accept",
    "userMessage": "#message"}],
  "children": [
    {"name": "Open", "id": "open"},
    {"name": "Dim", "id": "dim", "active": false},
    {"name": "Panel", "id": "panel", "active": false, "children": [
      {"name": "S1", "id": "s1", "components": [{"type": "Button"}], "children": [{"name": "On", "active": false}]},
      {"name": "S2", "id": "s2", "components": [{"type": "Button"}], "children": [{"name": "On", "active": false}]},
      {"name": "S3", "id": "s3", "components": [{"type": "Button"}], "children": [{"name": "On", "active": false}]},
      {"name": "S4", "id": "s4", "components": [{"type": "Button"}], "children": [{"name": "On", "active": false}]},
      {"name": "S5", "id": "s5", "components": [{"type": "Button"}], "children": [{"name": "On", "active": false},
                                                                                 {"name": "Glow", "active": false}]},
      {"name": "Accept", "id": "accept", "components": [{"type": "Button", "interactable": false}],
       "children": [{"name": "Label", "components": [{"type": "Text", "color": "#8E8E93"}]}]}]},
    {"name": "Feedback", "id": "feedback", "active": false, "children": [
      {"name": "Message", "id": "message", "components": [{"type": "InputField", "multiLine": true}]}]}]}])";

struct Rating : AppRig {
  explicit Rating(std::string settings = "") : AppRig(std::move(settings)) {
    load(kRating);
    world.frames(1);
    rate = &get<RateUs>("/Rating");
  }
  bool shown(const std::string& name) { return object("/Rating/" + name).active_self(); }
  // Which stars show themselves chosen: every child of each star, in order.
  std::vector<bool> chosen() {
    std::vector<bool> out;
    for (int i = 1; i <= 5; ++i) {
      SceneObject& star = object("/Rating/Panel/S" + std::to_string(i));
      for (std::size_t c = 0; c < star.child_count(); ++c)
        out.push_back(star.child(c).active_self());
    }
    return out;
  }
  const std::vector<RecordedEvent>& events() {
    return world.runtime.service<Telemetry>()->recorded();
  }
  RateUs* rate = nullptr;
};

TEST(RateUs, FourStarsThenTwoLeaveTwoChosenAndAcceptingOpensTheFeedbackPanel) {
  Rating r;
  r.rate->RateButton();
  EXPECT_TRUE(r.shown("Panel") && r.shown("Dim"));
  r.rate->StarsButton(4);
  EXPECT_EQ(r.chosen(), (std::vector<bool>{true, true, true, true, false, false}));
  auto& accept = r.get<Button>("/Rating/Panel/Accept");
  EXPECT_TRUE(accept.interactable);
  EXPECT_EQ(r.get<Text>("/Rating/Panel/Accept/Label").color, (Color{0, 210 / 255.0f, 1, 1}));
  r.rate->StarsButton(2);
  EXPECT_EQ(r.chosen(), (std::vector<bool>{true, true, false, false, false, false}));
  EXPECT_EQ(r.rate->user_rating(), 2);

  r.rate->RateSubmit();
  EXPECT_FALSE(r.shown("Panel"));
  EXPECT_TRUE(r.shown("Feedback"));
  EXPECT_TRUE(r.shown("Dim")) << "the dimmed background stays behind the feedback panel";
  EXPECT_TRUE(r.backend->record().opened.empty()) << "not the store";
  EXPECT_EQ(r.prefs->get_int("UserRated", 0), 1);
}

TEST(RateUs, ThreeStarsOrMoreOpenTheStorePageAndNoFeedbackPanel) {
  for (int stars : {3, 5}) {
    Rating r;
    r.rate->RatePopup();
    r.rate->StarsButton(stars);
    r.rate->RateSubmit();
    EXPECT_FALSE(r.shown("Panel") || r.shown("Dim") || r.shown("Feedback")) << stars;
    EXPECT_EQ(r.backend->record().opened, std::vector<std::string>{web_store_address(
                                              "market://details?id=" + Platform::package_id())})
        << "the market address, as a desktop opens it";
    EXPECT_EQ(r.prefs->get_int("UserRated", 0), 1);
  }
}

TEST(RateUs, AcceptingBeforeAnyStarCountsNoStarsAndAskForFeedback) {
  Rating r;
  r.get<Button>("/Rating/Panel/Accept").interactable = true; // a scene may allow it
  r.rate->RateButton();
  r.rate->RateSubmit();
  EXPECT_EQ(r.rate->user_rating(), 0);
  EXPECT_TRUE(r.shown("Feedback"));
  EXPECT_TRUE(r.backend->record().opened.empty());
}

TEST(RateUs, TheRatedMarkHidesTheRateControlOnlyFromTheNextStartOn) {
  Rating r;
  r.rate->RateButton();
  r.rate->StarsButton(5);
  r.rate->RateSubmit();
  r.world.frames(2);
  EXPECT_TRUE(r.shown("Open")) << "still there until the next start";
  r.load(kRating);
  r.world.frames(1);
  EXPECT_FALSE(r.shown("Open"));
}

TEST(RateUs, TheMessageFieldTakesAtMost5000Characters) {
  Rating r;
  auto& field = r.get<InputField>("/Rating/Feedback/Message");
  EXPECT_EQ(field.character_limit, RateUs::kMaxMessageLength);
  field.insert_text(std::string(4999, 'a') + "ßü");
  EXPECT_EQ(field.text(), std::string(4999, 'a') + "ß");
}

// Opened by RatePopup, RateButton or neither; the mail settings are the placeholders.
TEST(RateUs, SendingRecordsHowThePanelWasOpenedAndClosesThePanelsEvenIfTheMailCannotGo) {
  struct Case {
    std::function<void(RateUs&)> open;
    const char* type;
  };
  for (const Case& c :
       {Case{[](RateUs& r) { r.RatePopup(); }, "popup"},
        Case{[](RateUs& r) { r.RateButton(); }, "button"}, Case{[](RateUs&) {}, "none"}}) {
    Rating r;
    c.open(*r.rate);
    r.rate->StarsButton(1);
    r.rate->RateSubmit();
    log::Capture log;
    r.rate->SendFeedback();
    ASSERT_EQ(r.events().size(), 1u);
    EXPECT_EQ(r.events()[0], (RecordedEvent{"feedback_sent", {{"type", c.type}}}));
    EXPECT_FALSE(r.shown("Feedback") || r.shown("Dim")) << c.type;
    EXPECT_TRUE(log.contains(log::Level::error,
                             "feedback mail not sent: From address \"[Your mail from which "
                             "messages will be sent]\" is not a valid mailbox: it contains a "
                             "space or a control character"))
        << "the placeholders are no addresses";
    EXPECT_EQ(r.world.runtime.service<MailService>()->in_flight(), 0u);
  }
}

TEST(FeedbackBody, IsThirteenPiecesToTheLetter) {
  const app::FeedbackFacts facts{"Zorbel Clicker", "1.2.3", "German", "Android", 0};
  const std::string rule = "----------------------------------------------------------";
  const std::string head = "Hi\nThis is a feedback message sent from your application.\n\n"
                           "Feedback Data:\n" +
                           rule +
                           "\nApplication: Zorbel Clicker\nBuild Version: 1.2.3\n"
                           "Device Language: German\nPlatform: Android\nStars: 0\n" +
                           rule + "\n\nFeedback Message:\n" + rule + "\n";
  EXPECT_EQ(app::feedback_body(facts, ""), head + "\n" + rule + "\n") << "an empty line";
  const std::string typed = "Zu leise für große Hunde 🐕\nBitte lauter! ";
  EXPECT_EQ(app::feedback_body(facts, typed), head + typed + "\n" + rule + "\n");
}

// The feedback mail against the local service stack. The app's mail settings come from the
// stack's settings file, with `tweak` applied to them.
struct MailCase {
  const char* name;
  std::vector<std::string> stack_options;
  std::function<void(json& settings)> tweak;
  bool delivered;
  const char* login; // the AUTH attempt's user name, or null for none
  const char* error; // the app's one error line, or null for none
};

void PrintTo(const MailCase& c, std::ostream* out) { *out << c.name; }

class FeedbackMail : public testing::TestWithParam<MailCase> {
protected:
  void TearDown() override {
    for (const log::Line& line : log.lines())
      EXPECT_THAT(line.text, Not(HasSubstr(password))) << "the password is in the log";
  }
  log::Capture log; // first in, last out
  std::string password;
};

TEST_P(FeedbackMail, ReachesTheServerOnlyOverVerifiedTls) {
  const MailCase& c = GetParam();
  TempDir stack_dir;
  LocalServices stack(stack_dir.path(), c.stack_options);
  password = stack.mail_password();
  json settings = json::parse(read_file(stack.settings_file()));
  settings["mail"]["password"] = password; // the rig has no environment to take it from
  settings["mail"]["connectTimeoutMs"] = 5000;
  c.tweak(settings);
  Rating r(settings.dump());
  const json dumped = dump_component_fields(*r.rate);
  EXPECT_EQ(dumped["mailFromPassword"], "***");
  EXPECT_THAT(dumped.dump(), Not(HasSubstr(password)));

  const std::string message = "Zu leise für große Hunde 🐕\nBitte lauter! ";
  r.rate->RateButton();
  r.rate->StarsButton(2);
  r.rate->RateSubmit();
  r.get<InputField>("/Rating/Feedback/Message").set_text(message);
  r.rate->SendFeedback();
  auto& mail = *r.world.runtime.service<MailService>();
  ASSERT_TRUE(r.frames_until([&] { return mail.in_flight() == 0; }, 20));

  auto records =
      stack.wait_for("smtp", [&](const auto& got) { return !c.delivered || got.size() >= 2; });
  std::vector<json> logins;
  std::vector<json> messages;
  for (const json& record : records)
    (record["method"] == "AUTH" ? logins : messages).push_back(record);
  if (c.login) {
    ASSERT_EQ(logins.size(), 1u);
    EXPECT_EQ(logins[0]["summary"]["login"], c.login);
    EXPECT_TRUE(logins[0]["summary"]["tls"]);
  } else {
    EXPECT_THAT(logins, testing::IsEmpty()) << "credentials went to an unverified server";
  }
  if (c.delivered) {
    ASSERT_EQ(messages.size(), 1u);
    const json& got = messages[0]["summary"];
    const app::FeedbackFacts facts{Platform::product_name(), Platform::version(), "English",
                                   "Linux", 2};
    EXPECT_EQ(got["body"], app::feedback_body(facts, message));
    EXPECT_EQ(got["subject"], "Zorbel Clicker user feedback");
    EXPECT_EQ(got["mailFrom"], settings["mail"]["from"]);
    EXPECT_EQ(got["rcptTos"], json::array({"feedback@zorbel.example", "team@zorbel.example"}));
    EXPECT_EQ(got["defects"], json::array());
    EXPECT_TRUE(got["tls"] && got["authenticated"]);
  } else {
    EXPECT_THAT(messages, testing::IsEmpty());
  }
  std::vector<std::string> errors;
  for (const log::Line& line : log.lines())
    if (line.level == log::Level::error) errors.push_back(line.text);
  if (c.error) {
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_THAT(errors[0], HasSubstr(c.error));
  } else {
    EXPECT_THAT(errors, testing::IsEmpty()) << "the outcome of a send is not logged";
  }
}

void two_recipients(json& s) {
  s["mail"]["feedbackTo"] = "feedback@zorbel.example, team@zorbel.example";
}

INSTANTIATE_TEST_SUITE_P(
    , FeedbackMail,
    testing::Values(
        MailCase{"Delivered", {}, two_recipients, true, "clicker", nullptr},
        MailCase{"UntrustedCertificate",
                 {},
                 [](json& s) { s.erase("caFile"); },
                 false,
                 nullptr,
                 nullptr},
        MailCase{"CertificateForAnotherHost",
                 {"--mail-tls", "other-name"},
                 two_recipients,
                 false,
                 nullptr,
                 nullptr},
        MailCase{"NoStartTls", {"--mail-tls", "none"}, two_recipients, false, nullptr, nullptr},
        MailCase{"PlaceholderSender",
                 {},
                 [](json& s) { s["mail"].erase("from"); },
                 false,
                 nullptr,
                 "feedback mail not sent: From address \"[Your mail from which"},
        MailCase{"TheSenderLogsInWithoutAUserName",
                 {},
                 [](json& s) { s["mail"].erase("username"); },
                 false,
                 "clicker@zorbel.example",
                 nullptr}),
    [](const testing::TestParamInfo<MailCase>& param) { return param.param.name; });

TEST(RateUs, DeploymentMailSettingsReplaceThePlaceholdersOnlyWhereTheyAreSet) {
  Rating placeholders;
  EXPECT_EQ(placeholders.rate->mailFrom, "[Your mail from which messages will be sent]");
  EXPECT_EQ(placeholders.rate->mailFromPassword, "[Password to mailFrom]");
  EXPECT_EQ(placeholders.rate->mailTo, "[Your feedback mail]");
  Rating deployed(R"({"mail": {"from": "app@zorbel.example", "password": "Pw-9"}})");
  EXPECT_EQ(deployed.rate->mailFrom, "app@zorbel.example");
  EXPECT_EQ(deployed.rate->mailFromPassword, "Pw-9");
  EXPECT_EQ(deployed.rate->mailTo, "[Your feedback mail]");
}

// The prompt at the fifth start and every tenth after it; a start is one load of its scene.
TEST(RatePrompt, OffersTheRatingAtTheFifthStartAndEveryTenthAfterUntilRated) {
  struct Case {
    int start;
    bool rated;
    bool offered;
  };
  for (const Case& c : {Case{1, false, false}, Case{4, false, false}, Case{5, false, true},
                        Case{6, false, false}, Case{14, false, false}, Case{15, false, true},
                        Case{25, false, true}, Case{5, true, false}, Case{15, true, false}}) {
    SCOPED_TRACE(c.start);
    AppRig rig;
    rig.write_config();
    rig.prefs->set_int("start_count", c.start - 1);
    if (c.rated) rig.prefs->set_int("UserRated", 0); // only its presence counts
    rig.boot(R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
        "zorbelConfig": "config/zorbel.json"}], "children": [{"name": "Offered", "id": "offered",
        "active": false}, {"name": "Prompt", "components": [{"type": "RatePrompt", "delay": 0.5,
        "onPrompt": [{"target": "#offered", "op": "SetActive", "args": [true]}]}]}]}])");
    EXPECT_EQ(rig.prefs->get_int("start_count", 0), c.start);
    auto offered = [&] { return rig.object("/ZorbelManager/Offered").active_self(); };
    rig.world.frames(50);
    EXPECT_FALSE(offered()) << "not before the main screen";
    app::ZorbelManager::Instance->State = "MENU";
    rig.world.frames(20);
    EXPECT_FALSE(offered()) << "only after its delay";
    rig.world.frames(10);
    EXPECT_EQ(offered(), c.offered);
  }
}

TEST(Share, EachTapOpensItsOwnRequestAtTheEndOfTheFrameAndRecordsItsOwnEvent) {
  AppRig rig;
  rig.write_config();
  rig.boot(R"([{"name": "ZorbelManager", "components": [{"type": "ZorbelManager",
      "zorbelConfig": "config/zorbel.json"}]}])",
           R"([{"name": "ShareButton", "components": [{"type": "Share"}]}])");
  auto& share = rig.get<app::Share>("/ShareButton");
  ShareSheet& sheet = rig.platform->share_sheet();
  share.ShareButton();
  share.ShareButton();
  EXPECT_EQ(sheet.requests(), 0u) << "it returns at once";
  rig.world.frames(1);
  EXPECT_EQ(sheet.requests(), 2u);
  EXPECT_TRUE(sheet.is_open());
  EXPECT_EQ(sheet.subject(), "Zorbel Clicker");
  EXPECT_EQ(sheet.text(), "Try it");
  const RecordedEvent tap{"ShareButton", {{"Share", "share"}}};
  EXPECT_EQ(rig.world.runtime.service<Telemetry>()->recorded(), (std::vector{tap, tap}));
  rig.world.frames(1);
  sheet.close(); // dismissed: the events stand
  share.ShareButton();
  rig.world.frames(1);
  EXPECT_EQ(sheet.requests(), 3u);
  EXPECT_EQ(rig.world.runtime.service<Telemetry>()->recorded().size(), 3u);
}

} // namespace
} // namespace zc::test
