#pragma once
// The training log card: the last 14 days' sessions as a bar chart (one bar a session, grouped by
// day), for the current dog or all, with their totals, and the same sessions shared as CSV. The
// bars and day labels are plain rectangles and labels under the chart, made at the first opening
// and reused after.
#include "app/training/log_chart.hpp"
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

#include <cstdint>
#include <vector>

namespace zc::app {

class Themed;

class TrainingLog : public Component {
public:
  static Handle<TrainingLog> Instance;

  Handle<SceneObject> card;
  Handle<SceneObject> chart;
  Handle<SceneObject> days;
  Handle<SceneObject> empty_note;
  Handle<Themed> bar_style;
  Handle<Themed> day_style;
  Handle<Text> most_label;
  Handle<Text> filter_label;
  Handle<Text> sessions_value;
  Handle<Text> clicks_value;
  Handle<Text> time_value;
  Handle<Text> rate_value;

  static void describe(Describer<TrainingLog>& d);

  void ShowCard();
  void HideCard();
  // Between the current dog's sessions and every dog's.
  void ToggleDog();
  // The shown sessions as CSV, to the share sheet.
  void Export();

  const LogChart& shown() const { return chart_; }

protected:
  void awake() override;

private:
  void show();
  SceneObject* bar(std::size_t index);
  void make_day_labels();

  LogChart chart_;
  std::vector<StoredSession> recent_;
  std::vector<Handle<SceneObject>> bars_;
  std::vector<Handle<Text>> day_labels_;
  std::int64_t dog_ = 0;
};

} // namespace zc::app
