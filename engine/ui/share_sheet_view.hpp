#pragma once
// The desktop's share sheet: while the platform holds an open share request, a card over
// everything shows its subject and text with "Copy" (to the clipboard), "Mail" (a mailto:
// address) and "Close", in the light or dark look the platform was given. Nothing waits for it;
// the request closes when an action is picked, and a new request replaces the card.
#include "engine/core/runtime.hpp"

#include <cstdint>

namespace zc {

class ShareSheetView : public RuntimeService {
public:
  void on_frame_begin(Runtime& runtime) override;

  // The card's root while it is shown.
  SceneObject* panel() const { return panel_.get(); }

private:
  void build(Runtime& runtime, const std::string& subject, const std::string& text, bool dark);

  Handle<SceneObject> panel_;
  std::uint64_t shown_request_ = 0;
};

} // namespace zc
