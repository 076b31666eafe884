#include "app/cross_promotion/cross_promo_populate.hpp"

#include "app/cross_promotion/crosspromotion.hpp"
#include "app/shell/manager.hpp"
#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"

#include <algorithm>

namespace zc::app {

Handle<CrossPromoPopulate> CrossPromoPopulate::Instance;

namespace {

constexpr const char* kPanelTag = "cp_panel";
constexpr double kCheckSeconds = 3;
constexpr double kFillDelaySeconds = 3;
constexpr double kScrollDelaySeconds = 0.2;

// Destroyed at the end of the frame: a second fill in the same frame clears the first one's new
// buttons too, so no container ends up with two sets.
void clear(SceneObject* container) {
  if (!container) return;
  for (const auto& child : container->children()) child->destroy();
}

bool feed_has_entries() {
  const Crosspromotion* feed = manager<Crosspromotion>();
  return feed && !feed->data.empty();
}

} // namespace

void CrossPromoPopulate::describe(Describer<CrossPromoPopulate>& d) {
  d.field("appbutton", &CrossPromoPopulate::appbutton)
      .field("panelCrossPromo", &CrossPromoPopulate::panelCrossPromo)
      .field("panelCrossButton", &CrossPromoPopulate::panelCrossButton)
      .field("panelCrossExit", &CrossPromoPopulate::panelCrossExit)
      .field("buttonScrollRect", &CrossPromoPopulate::buttonScrollRect);
  d.instance(&CrossPromoPopulate::Instance);
}

void CrossPromoPopulate::awake() {
  if (!claim_instance(Instance, *this)) return;
  // Checked once here rather than quietly skipped for every button.
  const SceneObject* root = appbutton ? &appbutton->root() : nullptr;
  const bool fits = root && root->get_component<Button>() && root->child_count() > 0 &&
                    root->child(0).child_count() > 0 &&
                    root->child(0).child(0).get_component<Image>() &&
                    root->get_component_in_children<Text>(true);
  if (!fits) {
    log::error("CrossPromoPopulate: the app button template needs a button on its root, an "
               "image on the first child of its first child and a text label");
  }
}

void CrossPromoPopulate::start() { Start(); }

void CrossPromoPopulate::Start() { start_routine(CheckData()); }

Routine CrossPromoPopulate::CheckData() {
  co_await wait_seconds(kCheckSeconds);
  while (!feed_has_entries()) co_await wait_seconds(kCheckSeconds);
  start_routine(GetItems());
}

Routine CrossPromoPopulate::GetItems() {
  co_await wait_seconds(kFillDelaySeconds);
  clear(panelCrossPromo.get());
  clear(panelCrossButton.get());
  clear(panelCrossExit.get());
  // Only what is active now: a hidden gallery's panel keeps the buttons of an earlier fill.
  const std::vector<SceneObject*> panels = runtime().find_all_with_tag(kPanelTag);
  for (SceneObject* panel : panels) clear(panel);

  const Crosspromotion* feed = manager<Crosspromotion>();
  if (!feed || feed->data.empty() || !feed->data.front().icon) {
    log::warning("DATA NULL");
  } else {
    for (int i = 0; i < static_cast<int>(feed->data.size()); ++i) {
      add_button(panelCrossPromo.get(), i);
      add_button(panelCrossButton.get(), i);
      for (SceneObject* panel : panels) add_button(panel, i);
      add_button(panelCrossExit.get(), i);
    }
  }
  start_routine(ScrollToLeft());
}

void CrossPromoPopulate::add_button(SceneObject* container, int index) {
  if (!container || !appbutton) return;
  const Crosspromotion& feed = *manager<Crosspromotion>();
  const auto at = static_cast<std::size_t>(index);
  SceneObject& bt = instantiate(runtime(), appbutton, container);
  // An icon that has not arrived leaves the image without a picture.
  Image* icon = bt.child_count() > 0 && bt.child(0).child_count() > 0
                    ? bt.child(0).child(0).get_component<Image>()
                    : nullptr;
  if (icon) icon->sprite = at < feed.sprites.size() ? feed.sprites[at] : Asset<Sprite>{};
  if (auto* button = bt.get_component<Button>()) {
    button->on_click.add_listener([index] {
      if (Crosspromotion* live = manager<Crosspromotion>()) live->OpenURL(index);
    });
  }
  // Containers may be hidden at fill time (the exit question's strip).
  if (auto* label = bt.get_component_in_children<Text>(true)) {
    label->set_text(feed.data[at].name.value_or(""));
  }
}

Routine CrossPromoPopulate::ScrollToLeft() {
  co_await wait_seconds(kScrollDelaySeconds);
  // The far end, 1, as the panel always did.
  if (auto* scroll = buttonScrollRect ? buttonScrollRect->get_component<ScrollRect>() : nullptr) {
    scroll->set_horizontal_normalized_position(1);
  }
}

void MoreGamesPanel::describe(Describer<MoreGamesPanel>& d) {
  d.field("container", &MoreGamesPanel::container)
      .field("parts", &MoreGamesPanel::parts)
      .field("emptyParts", &MoreGamesPanel::emptyParts);
}

bool MoreGamesPanel::filled() const {
  if (!container) return false;
  // A fill's clearing takes effect at the end of its frame; what it builds in that frame stays.
  const auto& children = container->children();
  return std::any_of(children.begin(), children.end(),
                     [](const auto& child) { return !child->destroy_pending(); });
}

void MoreGamesPanel::refresh() {
  const bool shown = filled();
  for (const auto& part : parts) {
    if (part && part->active_self() != shown) part->set_active(shown);
  }
  for (const auto& part : emptyParts) {
    if (part && part->active_self() == shown) part->set_active(!shown);
  }
}

} // namespace zc::app
