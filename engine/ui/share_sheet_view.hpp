#pragma once
// The desktop's share sheet: while the platform holds an open share request, a card over
// everything shows its subject and text with "Copy" (to the clipboard), "Mail" (a mailto:
// address) and "Close". Nothing waits for it; the request closes when an action is picked.
#include "engine/core/runtime.hpp"

namespace zc {

class ShareSheetView : public RuntimeService {
public:
  void on_frame_begin(Runtime& runtime) override;

  // The card's root while it is shown.
  SceneObject* panel() const { return panel_.get(); }

private:
  void build(Runtime& runtime, const std::string& subject, const std::string& text);

  Handle<SceneObject> panel_;
};

} // namespace zc
