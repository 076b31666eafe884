/*
 * Fills the training log card from the session store and shares the same sessions as text. Opening
 * the card or switching the dog sets dog_ and then calls show(), which reads the recent sessions,
 * builds the chart from them and writes it into bars, day labels and totals. A dog_ of 0 means all
 * dogs, any other value the one dog to filter by. Export works on the sessions the last show()
 * left in recent_, so it needs a show() before it.
 */
#include "app/training/training_log.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/instance.hpp"

#include "app/appearance/dark_mode.hpp"
#include "app/appearance/themed.hpp"
#include "app/shell/manager.hpp"
#include "app/training/session_manager.hpp"
#include "engine/core/log.hpp"
#include "engine/core/runtime.hpp"
#include "engine/platform/platform.hpp"
#include "engine/ui/rect_transform.hpp"

#include <algorithm>
#include <string>

namespace zc::app {

Handle<TrainingLog> TrainingLog::Instance;

namespace {

// A bar with clicks stays visible however small it is beside the tallest.
constexpr float kLowestBar = 0.01f;

// Colours an object made here as `style` is coloured, per theme, now and after each switch.
void theme(Runtime& runtime, SceneObject& object, const Themed* style) {
  // Without a style the object gets no Themed component and keeps the colours it was made with.
  if (!style) return;
  auto& themed = object.add_component<Themed>();
  themed.light = style->light;
  themed.dark = style->dark;
  themed.Apply(Themed::current_is_dark(runtime));
}

} // namespace

void TrainingLog::describe(Describer<TrainingLog>& d) {
  d.field("card", &TrainingLog::card)
      .field("chart", &TrainingLog::chart)
      .field("days", &TrainingLog::days)
      .field("emptyNote", &TrainingLog::empty_note)
      .field("barStyle", &TrainingLog::bar_style)
      .field("dayStyle", &TrainingLog::day_style)
      .field("mostLabel", &TrainingLog::most_label)
      .field("filterLabel", &TrainingLog::filter_label)
      .field("sessionsValue", &TrainingLog::sessions_value)
      .field("clicksValue", &TrainingLog::clicks_value)
      .field("timeValue", &TrainingLog::time_value)
      .field("rateValue", &TrainingLog::rate_value);
  d.operation("ShowCard", &TrainingLog::ShowCard)
      .operation("HideCard", &TrainingLog::HideCard)
      .operation("ToggleDog", &TrainingLog::ToggleDog)
      .operation("Export", &TrainingLog::Export);
  d.instance(&TrainingLog::Instance);
}

void TrainingLog::awake() { claim_instance(Instance, *this); }

void TrainingLog::ShowCard() {
  const SessionManager* sessions = SessionManager::Instance.get();
  // Each opening starts from the current dog again, whatever ToggleDog chose before; with no
  // session manager it starts with all dogs.
  dog_ = sessions ? sessions->current_dog() : 0;
  if (card) card->set_active(true);
  show();
}

void TrainingLog::HideCard() {
  if (card) card->set_active(false);
}

void TrainingLog::ToggleDog() {
  const SessionManager* sessions = SessionManager::Instance.get();
  const std::int64_t current = sessions ? sessions->current_dog() : 0;
  // With current dog 7 the taps give 7, 0, 7. If the current dog changed meanwhile, the first tap
  // still goes to 0 and the next takes the new dog; with no current dog it stays 0.
  dog_ = dog_ != 0 ? 0 : current;
  show();
}

void TrainingLog::Export() {
  const SessionManager* sessions = SessionManager::Instance.get();
  if (!sessions || !sessions->store()) {
    log::warning("training log: no sessions to export");
    return;
  }
  Platform& platform = require<Platform>();
  const DarkMode* theme_now = manager<DarkMode>();
  platform.set_dark_appearance(theme_now && theme_now->dark);
  // recent_ holds every dog's sessions, so dog_ goes along to narrow the text to what the card
  // shows.
  platform.share("Zorbel Clicker training log", sessions_csv(recent_, *sessions->store(), dog_));
}

SceneObject* TrainingLog::bar(std::size_t index) {
  // Grows the pool until `index` exists. show() asks for the indices in order from 0, so a call
  // makes at most one bar. The result is null when there is no chart to put a bar in, or when the
  // pooled object is gone.
  while (bars_.size() <= index) {
    if (!chart) return nullptr;
    SceneObject& made = chart->create_child("Bar");
    made.add_component<RectTransform>().set_pivot({0, 0});
    made.add_component<Image>().raycast_target = false;
    theme(runtime(), made, bar_style.get());
    bars_.emplace_back(made);
  }
  return bars_[index].get();
}

void TrainingLog::make_day_labels() {
  // The labels are made once. While `days` is unset nothing is made, and the next show() tries
  // again.
  if (!days || !day_labels_.empty()) return;
  for (int d = 0; d < kLogDays; ++d) {
    SceneObject& made = days->create_child("Day" + std::to_string(d + 1));
    auto& rect = made.add_component<RectTransform>();
    // The cast keeps this from being an integer division, which would give 0 for every day. With
    // 14 days, day index 3 spans about 0.214 to 0.286 of the width.
    const float from = static_cast<float>(d) / kLogDays;
    rect.set_anchors({from, 0}, {from + 1.0f / kLogDays, 1});
    rect.set_size_delta({0, 0});
    auto& label = made.add_component<Text>();
    label.font_size = 36;
    label.alignment = TextAnchor::middle_center;
    label.horizontal_overflow = HorizontalOverflow::overflow;
    theme(runtime(), made, day_style.get());
    day_labels_.emplace_back(label);
  }
}

void TrainingLog::show() {
  const SessionManager* sessions = SessionManager::Instance.get();
  const SessionStore* store = sessions ? sessions->store() : nullptr;
  if (!store) {
    log::warning("training log: no sessions: the main screen is not up");
    return;
  }
  // The time is read once, so that the cutoff and the chart agree on the days even if midnight
  // passes in between.
  const std::int64_t now = sessions->now_ms();
  recent_ = store->started_since(log_from_ms(now));
  chart_ = build_chart(recent_, now, dog_);

  for (std::size_t i = 0; i < chart_.bars.size(); ++i) {
    SceneObject* shown = bar(i);
    if (!shown) break;
    const ChartBar& b = chart_.bars[i];
    auto* rect = shown->get_component<RectTransform>();
    // The anchors are fractions of the chart's rectangle, and the zero size delta below makes the
    // bar fill exactly that span. A bar at x 0.5, width 0.02 and height 0.004 with one click runs
    // from (0.5, 0) to (0.52, 0.01); with no clicks its height is 0.
    rect->set_anchors({b.x, 0}, {b.x + b.width, b.clicks > 0 ? std::max(b.height, kLowestBar) : 0});
    rect->set_size_delta({0, 0});
    shown->set_active(true);
  }
  // Bars left from a longer list are hidden, not destroyed: with 8 made and 5 needed, 5 to 7 are
  // switched off and wait for reuse.
  for (std::size_t i = chart_.bars.size(); i < bars_.size(); ++i) {
    if (bars_[i]) bars_[i]->set_active(false);
  }
  make_day_labels();
  // The labels are either none or kLogDays in number, so day_of_month needs an entry for each of
  // those days.
  for (std::size_t d = 0; d < day_labels_.size(); ++d) {
    if (day_labels_[d]) day_labels_[d]->set_text(std::to_string(chart_.day_of_month[d]));
  }
  if (empty_note) empty_note->set_active(chart_.bars.empty());
  if (most_label) {
    most_label->set_text(chart_.most_clicks > 0 ? std::to_string(chart_.most_clicks) + " clicks"
                                                : std::string());
  }
  if (filter_label) {
    const Dog* dog = store->dog(dog_);
    filter_label->set_text(dog ? dog->name + " only" : std::string("All dogs"));
  }
  if (sessions_value) sessions_value->set_text(std::to_string(chart_.totals.sessions));
  if (clicks_value) clicks_value->set_text(std::to_string(chart_.totals.clicks));
  if (time_value) time_value->set_text(duration_text(chart_.totals.milliseconds));
  if (rate_value) rate_value->set_text(rate_text(chart_.totals));
}

} // namespace zc::app
