// Keys, controller buttons and taps beside the model through the real binary: when each clicks is
// read from the captured mix, at the sample.
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace zc::test {
namespace {

// Samples per second of the capture, as the checks take it; with it the script's times become
// sample positions.
constexpr long kRate = 48000;
constexpr long kFrameSamples = 960; // --fixed-dt 0.02

struct Heard {
  // The raw result of std::system, not an exit code; 0 still means that the run ended well.
  int status = -1;
  std::vector<long> onsets; // first sample of each click heard
  std::vector<float> left;  // the mix's left channel
  nlohmann::json dump;
};

// Runs the binary headless on `script`; a click is heard where the mix leaves silence after at
// least 0.1 s of it.
Heard run(const TempDir& dir, const std::string& script, double seconds) {
  // The files lie in `dir`, so a second call with the same folder starts from the data the first
  // one stored, while script, capture and dump are replaced.
  write_file(dir / "input.jsonl", script);
  const auto wav = dir / "mix.wav";
  const std::string command = std::string(ZC_BINARY) + " --headless --fixed-dt 0.02 --seconds " +
                              std::to_string(seconds) + " --data-dir " + (dir / "data").string() +
                              " --script " + (dir / "input.jsonl").string() + " --audio-capture " +
                              wav.string() + " --dump-scene " + (dir / "dump.json").string() +
                              " > " + (dir / "stdout.txt").string() + " 2>&1";
  Heard r;
  r.status = std::system(command.c_str());
  // With exceptions off, a missing or broken dump gives a discarded value, so the caller can still
  // report the status and output of a failed run.
  r.dump = nlohmann::json::parse(read_file(dir / "dump.json"), nullptr, false);
  SF_INFO info{};
  SNDFILE* file = sf_open(wav.c_str(), SFM_READ, &info);
  // Without a capture there are no onsets; status and dump still go back to the caller.
  if (!file) return r;
  std::vector<float> samples(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, samples.data(), info.frames);
  sf_close(file);
  // Far enough back that a sound at sample 0 counts as a click: 0 + 48000 is above the 4800
  // needed.
  long last_sound = -kRate;
  for (long i = 0; i < info.frames; ++i) {
    // The samples are interleaved, so a step of `channels` stays on the left one.
    r.left.push_back(samples[static_cast<std::size_t>(i * info.channels)]);
    if (std::abs(r.left.back()) < 1e-4f) continue;
    if (i - last_sound > kRate / 10) r.onsets.push_back(i);
    // Moved on by each audible sample, so the 0.1 s of silence runs from the end of a click and
    // not from its start. Scripts have to leave at least that much between the end of one click
    // and the next for both to be counted.
    last_sound = i;
  }
  return r;
}

// Opens the settings and scrolls the training rows into view, by 2.6 s.
constexpr const char* kTrainingRows = R"({"t": 1.5, "tap": "SettingsButton"}
{"t": 2.0, "touch": "began", "x": 270, "y": 850}
{"t": 2.05, "touch": "moved", "x": 270, "y": 550}
{"t": 2.1, "touch": "moved", "x": 270, "y": 250}
{"t": 2.15, "touch": "ended", "x": 270, "y": 250}
)";

std::string shell_state(const nlohmann::json& dump) {
  for (const auto& o : dump["objects"]) {
    // Only the object at this path is looked at; an empty string means that it or its component is
    // missing.
    if (o["path"] != "ZorbelManager") continue;
    for (const auto& c : o["components"]) {
      if (c["type"] == "ZorbelManager") return c["fields"]["State"];
    }
  }
  return "";
}

// Pieces of JSON that every_trigger puts into a line after the time. The array's size also sets
// how long the runs last. The back key is absent because it asks to exit.
const char* const kTriggers[] = {R"("key": "space")",
                                 R"("key": "enter")",
                                 R"("key": "page_down")",
                                 R"("key": "page_up")",
                                 R"("key": "volume_up")",
                                 R"("key": "volume_down")",
                                 R"("key": "media_play_pause")",
                                 R"("key": "left")",
                                 R"("key": "right")",
                                 R"("key": "up")",
                                 R"("key": "down")",
                                 R"("button": "a")",
                                 R"("button": "b")",
                                 R"("button": "x")",
                                 R"("button": "y")"};

// Each trigger 0.3 s after the one before, from 2.0 s on.
std::string every_trigger(double from) {
  std::string script;
  double t = from;
  for (const char* trigger : kTriggers) {
    // to_string rounds to six places, which hides the small error that adding 0.3 again and again
    // builds up.
    script += "{\"t\": " + std::to_string(t) + ", " + trigger + "}\n";
    t += 0.3;
  }
  return script;
}

TEST(Triggers, EveryKeyAndControllerButtonClicksOnTheFrameAfterItAsATapDoes) {
  TempDir dir;
  // Fifteen triggers from 2.0 s on: the last falls at 6.2 s and the run ends at 6.5 s, with time
  // for it to be heard.
  const Heard r = run(dir, every_trigger(2.0), 2.0 + 0.3 * std::size(kTriggers));
  ASSERT_EQ(r.status, 0) << read_file(dir / "stdout.txt");
  // An ASSERT, since the loop pairs onset i with trigger i, and one click missing would shift all
  // those after it.
  ASSERT_EQ(r.onsets.size(), std::size(kTriggers));
  for (std::size_t i = 0; i < r.onsets.size(); ++i) {
    SCOPED_TRACE(kTriggers[i]);
    // The second trigger, at 2.3 s, is sample 110400, so its click must begin from 111360 to
    // 111362: one frame later, with two samples for the sound to rise above the silence limit.
    // Rounding matters, as 2.3 has no exact binary form.
    const long pressed = std::lround((2.0 + 0.3 * static_cast<double>(i)) * kRate);
    EXPECT_GE(r.onsets[i], pressed + kFrameSamples);
    EXPECT_LE(r.onsets[i], pressed + kFrameSamples + 2);
  }
  // The default of 1 lets a dump without the preference pass as switched on.
  EXPECT_EQ(r.dump["prefs"].value("click_with_buttons", 1), 1) << "on unless switched off";
}

TEST(Triggers, SwitchedOffKeysAndButtonsAreSilentAndTheBackKeyStillAsksToExit) {
  struct Case {
    const char* name;
    std::string before; // what happens before the keys, from 1.5 s to 2.8 s
  };
  // The back key at 2.7 s closes the settings. Otherwise the keys would be silent for the reason
  // of the second case, not because of the switch.
  const std::string switch_off = std::string(kTrainingRows) + R"({"t": 2.6, "tap": "ButtonsRow"}
{"t": 2.7, "key": "back"}
)";
  for (const Case& c : {Case{"off in settings", switch_off},
                        Case{"a key under the open settings", R"({"t": 1.5, "tap": "SettingsButton"}
)"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // The last trigger comes 0.3 s before this, at 7.2 s, and the back key here, at 7.5 s.
    const double end = 3.0 + 0.3 * std::size(kTriggers);
    const Heard r = run(dir,
                        c.before + every_trigger(3.0) + "{\"t\": " + std::to_string(end) +
                            ", \"key\": \"back\"}\n",
                        end + 0.2);
    ASSERT_EQ(r.status, 0) << read_file(dir / "stdout.txt");
    EXPECT_EQ(r.onsets, std::vector<long>{});
    // With the settings already closed, the back key opens the exit question; in the other case it
    // only closes the settings and leads back to the menu.
    EXPECT_EQ(shell_state(r.dump), c.before == switch_off ? "EXIT" : "MENU");
  }
  // The switch is stored: the next start keeps it off.
  TempDir dir;
  ASSERT_EQ(run(dir, switch_off, 2.8).status, 0);
  // The same folder as the run before and no visit to the settings, so only the stored switch can
  // keep the keys silent.
  const Heard next = run(dir, every_trigger(1.5), 1.5 + 0.3 * std::size(kTriggers));
  EXPECT_EQ(next.onsets, std::vector<long>{});
  EXPECT_EQ(next.dump["prefs"]["click_with_buttons"], 0);
}

// The same two taps run with the preference left alone and switched on. The one on the model
// serves as a control: it must be heard in both, so silence from the other is not a dead run.
TEST(Triggers, ATapBesideTheModelClicksOnlyWithTapAnywhereOn) {
  struct Case {
    const char* name;
    std::string before;
    std::size_t clicks;
  };
  // Left of the model, in the clicker's area; then on the model, which clicks either way.
  const std::string taps = R"({"t": 3.0, "touch": "began", "x": 40, "y": 480}
{"t": 3.1, "touch": "ended", "x": 40, "y": 480}
{"t": 3.4, "touch": "began", "x": 270, "y": 480}
{"t": 3.5, "touch": "ended", "x": 270, "y": 480}
)";
  for (const Case& c :
       {Case{"off, as by default", "", 1},
        Case{"on", std::string(kTrainingRows) + R"({"t": 2.6, "tap": "TapAnywhereRow"}
{"t": 2.7, "key": "back"}
)",
             2}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Heard r = run(dir, c.before + taps, 3.8);
    ASSERT_EQ(r.status, 0) << read_file(dir / "stdout.txt");
    ASSERT_EQ(r.onsets.size(), c.clicks);
    // The last onset belongs to the tap on the model at 3.4 s: sample 163200, plus a frame and two
    // samples, gives 164162 at the latest.
    EXPECT_LE(r.onsets.back(), std::lround(3.4 * kRate) + kFrameSamples + 2);
    if (c.clicks == 2) {
      EXPECT_LE(r.onsets.front(), std::lround(3.0 * kRate) + kFrameSamples + 2);
    }
    EXPECT_EQ(r.dump["prefs"].value("tap_anywhere", 0), c.clicks == 2 ? 1 : 0);
  }
}

// Peak and RMS of the 0.1 s from the first click on.
struct Level {
  float peak = 0;
  double rms = 0;
};
Level first_click(const Heard& r) {
  Level level;
  // Without a click both levels stay 0.
  if (r.onsets.empty()) return level;
  const auto from = static_cast<std::size_t>(r.onsets.front());
  // The window is 4800 samples, or fewer where the capture ends sooner. It holds at least the
  // onset itself, so the division below is never by zero.
  const std::size_t to = std::min(r.left.size(), from + kRate / 10);
  for (std::size_t i = from; i < to; ++i) {
    level.peak = std::max(level.peak, std::abs(r.left[i]));
    level.rms += static_cast<double>(r.left[i]) * r.left[i];
  }
  level.rms = std::sqrt(level.rms / static_cast<double>(to - from));
  return level;
}

// Measures the click at the default volume, then after dragging the slider to each end, then once
// more after a restart on the same folder.
TEST(Triggers, TheVolumeSliderSoftensOrLimitsTheClickAndIsKeptForTheNextStart) {
  // Once scrolled into view the slider runs from x = 52 to 488 at y = 848; a drag from inside it
  // past an end takes it to that end.
  const auto slide_to = [](int from, int to) {
    const auto at = [](const char* t, const char* phase, int x) {
      return std::string("{\"t\": ") + t + ", \"touch\": \"" + phase +
             "\", \"x\": " + std::to_string(x) + ", \"y\": 848}\n";
    };
    // The finger goes down on the slider, moves past its end and lifts there; the back key at 2.8
    // s closes the settings before the key press at 3.0 s.
    return std::string(kTrainingRows) + at("2.6", "began", from) + at("2.65", "moved", to) +
           at("2.7", "ended", to) + "{\"t\": 2.8, \"key\": \"back\"}\n";
  };
  const std::string press = "{\"t\": 3.0, \"key\": \"space\"}\n";
  TempDir full_dir;
  const Heard full = run(full_dir, press, 3.3);
  ASSERT_EQ(full.onsets.size(), 1U);
  const Level plain = first_click(full);
  // The levels below are compared with this one, so it must come from a real, loud click.
  ASSERT_GT(plain.peak, 0.5f);

  // One decibel below full scale, about 0.891.
  const float ceiling = std::pow(10.0f, -1.0f / 20);
  struct Case {
    const char* name;
    int from;
    int to;
    int stored;
  };
  // The drags start at 100 and 440, inside the slider, and end at 0 and 540, beyond its ends at 52
  // and 488.
  for (const Case& c : {Case{"softest", 100, 0, -30}, Case{"loud", 440, 540, 1}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const Heard r = run(dir, slide_to(c.from, c.to) + press, 3.3);
    ASSERT_EQ(r.status, 0) << read_file(dir / "stdout.txt");
    EXPECT_EQ(r.dump["prefs"].value("click_volume", 0), c.stored);
    ASSERT_EQ(r.onsets.size(), 1U);
    const Level level = first_click(r);
    if (c.stored < 0) {
      // Softening is plain scaling: -30 dB is a factor of about 0.0316 on the peak.
      EXPECT_NEAR(level.peak / plain.peak, std::pow(10.0f, -30.0f / 20), 0.002f);
    } else {
      EXPECT_LE(level.peak, ceiling);
      // Peak and RMS together show limiting: the click carries over a fifth more RMS level while
      // its peak stays under the ceiling. Scaling alone would raise both by the same factor.
      EXPECT_GT(level.rms, plain.rms * 1.2);
    }
    // Stored: the next start plays the same processed click.
    const Heard next = run(dir, press, 3.3);
    ASSERT_EQ(next.onsets.size(), 1U);
    EXPECT_NEAR(first_click(next).peak, level.peak, 1e-4f);
  }
}

} // namespace
} // namespace zc::test
