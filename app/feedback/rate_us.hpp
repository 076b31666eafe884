#pragma once
// The star rating and the feedback mail. Three stars or more send the user to the app's store
// page; fewer open a feedback form whose message goes by mail to the configured address, together
// with a few facts about the app and the device. Every operation is called by a control of the
// scene (the stars, the accept button, the send button, the controls that open the panel).
//
// The mail settings are the deployment's (mail.from, mail.password or ZORBEL_MAIL_PASSWORD,
// mail.feedbackTo), laid over the placeholders below, which no mail server accepts.
#include "engine/core/reflect.hpp"
#include "engine/ui/controls.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zc::app {

// What the feedback mail tells about the app and the device.
struct FeedbackFacts {
  std::string product;
  std::string version;
  std::string language; // an English language name
  std::string platform;
  int stars = 0;
};

// The mail's body: the facts, then the message exactly as typed, each part between separator
// lines of 58 hyphens; line feeds only.
std::string feedback_body(const FeedbackFacts& facts, std::string_view message);
// The product name followed by " user feedback".
std::string feedback_subject(std::string_view product);

class RateUs : public Component {
public:
  // The longest message the field takes, in characters.
  static constexpr int kMaxMessageLength = 5000;

  Handle<SceneObject> PanelRate;
  Handle<SceneObject> PanelFeedback;
  Handle<SceneObject> DarkBG;
  Handle<SceneObject> rateButton;
  std::vector<Handle<Button>> starButton;
  Handle<Button> acceptButton;

private:
  std::int32_t userRating = 0; // NOLINT(readability-identifier-naming): the product's field name
  std::string type;            // NOLINT(readability-identifier-naming): the product's field name

public:
  std::string mailFrom = "[Your mail from which messages will be sent]";
  std::string mailFromPassword = "[Password to mailFrom]";
  std::string mailTo = "[Your feedback mail]";
  Handle<InputField> userMessage;

  static void describe(Describer<RateUs>& d);

  void DoAnimation();
  void RatePopup();
  void RateButton();
  void StarsButton(int rate);
  void RateSubmit();
  void SendFeedback();

  int user_rating() const { return userRating; }
  // "popup" or "button"; empty until the panel was opened by one of them.
  const std::string& opened_by() const { return type; }

protected:
  void awake() override;
  void start() override;

private:
  static constexpr const char* kOpenedByPrompt = "popup";
  void open(const char* how);
  void close_prompt();
};

} // namespace zc::app
