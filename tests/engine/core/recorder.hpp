/*
 * Each lifecycle override appends its label and the call's name to the journal, so several
 * components that share one vector record their order relative to each other. awake, start and
 * update then run their hook, if set. The entry is written first, so whatever a hook sets off is
 * journaled after the call that caused it.
 */
#pragma once
// A component that writes each lifecycle call it gets to a shared journal, and can run a hook.
#include "engine/core/describer_impl.hpp"
#include "engine/core/runtime.hpp"

#include <functional>
#include <string>
#include <vector>

namespace zc::test {

class Recorder : public Component {
public:
  std::string label = "?";
  // Not owned. It must outlive the component, because on_destroy still writes to it; null turns
  // the journal off while the hooks go on running.
  std::vector<std::string>* journal = nullptr;
  std::function<void(Recorder&)> on_start;
  std::function<void(Recorder&)> on_update;
  std::function<void(Recorder&)> on_awake;

  static void describe(Describer<Recorder>& d) { d.field("label", &Recorder::label); }

protected:
  void note(const char* what) {
    if (journal) journal->push_back(label + ":" + what);
  }
  void awake() override {
    note("awake");
    if (on_awake) on_awake(*this);
  }
  void on_enable() override { note("enable"); }
  void start() override {
    note("start");
    if (on_start) on_start(*this);
  }
  void update() override {
    note("update");
    if (on_update) on_update(*this);
  }
  void on_disable() override { note("disable"); }
  void on_destroy() override { note("destroy"); }
};

} // namespace zc::test
