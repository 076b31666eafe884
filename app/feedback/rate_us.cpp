#include "app/feedback/rate_us.hpp"

#include "app/shell/manager.hpp"
#include "app/shell/pref_keys.hpp"
#include "app/shell/zorbel_manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/net/mail_message.hpp"
#include "engine/net/mail_service.hpp"
#include "engine/platform/platform.hpp"
#include "engine/storage/prefs.hpp"
#include "engine/telemetry/telemetry.hpp"
#include "engine/tween/tween_animation.hpp"

#include <algorithm>

namespace zc::app {

namespace {

constexpr int kStoreRating = 3;
// (0, 210, 255): the accept button's label once a star is chosen.
constexpr Color kChosenLabel{0, 210 / 255.0f, 1, 1};
constexpr std::string_view kRule = "----------------------------------------------------------";
static_assert(kRule.size() == 58);

void set_active(const Handle<SceneObject>& object, bool active) {
  if (object) object->set_active(active);
}

// "a@x.example, b@y.example": each address with the spaces around it trimmed; empty pieces (a
// trailing comma) name nobody.
std::vector<net::Mailbox> recipients(std::string_view list) {
  std::vector<net::Mailbox> out;
  while (!list.empty()) {
    const std::size_t comma = std::min(list.find(','), list.size());
    std::string_view piece = list.substr(0, comma);
    const std::size_t first = piece.find_first_not_of(" \t");
    if (first != std::string_view::npos) {
      piece = piece.substr(first, piece.find_last_not_of(" \t") - first + 1);
      out.push_back({std::string(piece), {}});
    }
    list.remove_prefix(std::min(comma + 1, list.size()));
  }
  return out;
}

} // namespace

std::string feedback_body(const FeedbackFacts& facts, std::string_view message) {
  const std::string rule(kRule);
  std::string body =
      "Hi\nThis is a feedback message sent from your application.\n\nFeedback Data:\n" + rule +
      "\nApplication: ";
  body += facts.product;
  body += "\nBuild Version: ";
  body += facts.version;
  body += "\nDevice Language: ";
  body += facts.language;
  body += "\nPlatform: ";
  body += facts.platform;
  body += "\nStars: ";
  body += std::to_string(facts.stars);
  body += "\n" + rule + "\n\nFeedback Message:\n" + rule + "\n";
  body += message;
  body += "\n" + rule + "\n";
  return body;
}

std::string feedback_subject(std::string_view product) {
  return std::string(product) + " user feedback";
}

void RateUs::describe(Describer<RateUs>& d) {
  d.field("PanelRate", &RateUs::PanelRate)
      .field("PanelFeedback", &RateUs::PanelFeedback)
      .field("DarkBG", &RateUs::DarkBG)
      .field("rateButton", &RateUs::rateButton)
      .field("starButton", &RateUs::starButton)
      .field("acceptButton", &RateUs::acceptButton)
      .state("userRating", &RateUs::userRating)
      .state("type", &RateUs::type)
      .field("mailFrom", &RateUs::mailFrom)
      .secret("mailFromPassword", &RateUs::mailFromPassword)
      .field("mailTo", &RateUs::mailTo)
      .field("userMessage", &RateUs::userMessage);
  d.operation("DoAnimation", &RateUs::DoAnimation)
      .operation("RatePopup", &RateUs::RatePopup)
      .operation("RateButton", &RateUs::RateButton)
      .operation("StarsButton", &RateUs::StarsButton)
      .operation("RateSubmit", &RateUs::RateSubmit)
      .operation("SendFeedback", &RateUs::SendFeedback);
}

void RateUs::awake() {
  // The deployment's account, where it gives one; the placeholders stay otherwise.
  const net::MailAccount& mail = require<Platform>().settings().mail;
  if (!mail.from.empty()) mailFrom = mail.from;
  if (!mail.password.empty()) mailFromPassword = mail.password;
  if (!mail.feedback_to.empty()) mailTo = mail.feedback_to;
  // A mail is no place for a novel, and a field without a limit would take one.
  if (InputField* field = userMessage.get();
      field && (field->character_limit <= 0 || field->character_limit > kMaxMessageLength)) {
    field->character_limit = kMaxMessageLength;
  }
}

void RateUs::start() {
  if (require<Prefs>().has_key(pref::kUserRated)) set_active(rateButton, false);
}

void RateUs::DoAnimation() {
  if (auto* tween = object().get_component<TweenAnimation>()) {
    tween->restart();
  } else {
    log::warning("RateUs: '{}' has no tween animation to restart", object().path());
  }
}

void RateUs::open(const char* how) {
  type = how;
  set_active(PanelRate, true);
  set_active(DarkBG, true);
}

void RateUs::RatePopup() { open(kOpenedByPrompt); }

void RateUs::close_prompt() {
  // The prompt came over the main screen and goes back to it; the settings row's panel keeps its
  // state for the back key to walk.
  if (type != kOpenedByPrompt) return;
  if (ZorbelManager* shell = manager<ZorbelManager>()) shell->CloseRating();
}

void RateUs::RateButton() { open("button"); }

void RateUs::StarsButton(int rate) {
  userRating = rate;
  if (Button* accept = acceptButton.get()) {
    if (rate >= 1) accept->interactable = true;
    if (Text* label = accept->object().get_component_in_children<Text>(true)) {
      label->color = kChosenLabel;
    }
  }
  for (std::size_t i = 0; i < starButton.size(); ++i) {
    Button* star = starButton[i].get();
    if (!star) continue;
    const bool chosen = static_cast<std::int64_t>(i) < rate;
    SceneObject& o = star->object();
    for (std::size_t c = 0; c < o.child_count(); ++c) o.child(c).set_active(chosen);
  }
}

void RateUs::RateSubmit() {
  set_active(PanelRate, false);
  if (userRating >= kStoreRating) {
    set_active(DarkBG, false);
    Platform& platform = require<Platform>();
    platform.open_url(platform.store_page_address());
    close_prompt();
  } else {
    set_active(PanelFeedback, true);
  }
  require<Prefs>().set_int(pref::kUserRated, 1);
}

void RateUs::SendFeedback() {
  // Opened by neither RatePopup nor RateButton: the event still says so.
  require<Telemetry>().record("feedback_sent", {{"type", type.empty() ? "none" : type}});
  set_active(PanelFeedback, false);
  set_active(DarkBG, false);
  close_prompt();

  Platform& platform = require<Platform>();
  if (!userMessage) log::warning("RateUs: no message field; the feedback goes without a message");
  const FeedbackFacts facts{Platform::product_name(), Platform::version(), platform.language(),
                            platform.platform_name(), userRating};
  net::MailMessage message;
  message.from.address = mailFrom;
  message.to = recipients(mailTo);
  message.subject = feedback_subject(Platform::product_name());
  message.body = feedback_body(facts, userMessage ? userMessage->text() : std::string());
  auto composed = net::compose_mail(message);
  if (!composed) {
    // Addresses only: the password is no part of composing.
    log::error("feedback mail not sent: {}", composed.error());
    return;
  }

  const Settings& settings = platform.settings();
  net::MailAccount account;
  account.host = settings.mail.host;
  account.port = settings.mail.port;
  account.username = settings.mail.username.empty() ? mailFrom : settings.mail.username;
  account.password = mailFromPassword;
  account.from = mailFrom;
  account.relay_url = settings.mail.relay_url;
  account.ca_file = settings.ca_file;
  account.connect_timeout = settings.mail.connect_timeout;
  account.total_timeout = settings.mail.total_timeout;
  // Nobody waits for the outcome, and nobody is told of it.
  account.log_outcome = false;
  require<MailService>().send(account, std::move(composed).value());
}

} // namespace zc::app
