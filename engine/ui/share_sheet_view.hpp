#pragma once
// The desktop's share sheet: while the platform holds an open share request, a card over
// everything shows its subject and text with "Copy" (to the clipboard), "Mail" (a mailto:
// address) and "Close". Nothing waits for it; the request closes when an action is picked, and a
// new request replaces the card. The card is a copy of the template a live ShareCardTemplate names,
// so that it looks like the app's other cards; without one it is a plain card of its own in the
// light or dark look the platform was given.
#include "engine/assets/scene_builder.hpp"
#include "engine/core/reflect.hpp"
#include "engine/core/runtime.hpp"

#include <cstdint>

namespace zc {

class ShareSheetView : public RuntimeService {
public:
  void on_frame_begin(Runtime& runtime) override;

  // The card's root while it is shown.
  SceneObject* panel() const { return panel_.get(); }
  // The template the next card is copied from; null for the built-in card.
  void set_card_template(Asset<Template> card) { template_ = std::move(card); }

private:
  void build(Runtime& runtime, const std::string& subject, const std::string& text, bool dark);
  void build_from_template(Runtime& runtime, const std::string& subject, const std::string& text);

  Handle<SceneObject> panel_;
  std::uint64_t shown_request_ = 0;
  Asset<Template> template_;
};

// Names the template of the desktop's share card while it lives. The template holds, by name,
// the texts "ShareSubject" and "ShareText" and the buttons "ShareCopy", "ShareMail" and
// "ShareClose"; its root should carry a Canvas above everything else.
class ShareCardTemplate : public Component {
public:
  Asset<Template> card;
  static void describe(Describer<ShareCardTemplate>& d);

protected:
  void awake() override;
  void on_destroy() override;
};

} // namespace zc
