// Runs the real binary headless and looks at its exit status, log file and scene dump.
#include "tests/support/child_process.hpp"
#include "tests/support/ports.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sndfile.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <netinet/in.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>

namespace zc::test {
namespace {

struct BinaryRun {
  // Stays -1 when the command did not end with an exit status of its own.
  int status = -1;
  std::string log;
  // Null when the run left no dump, for instance because it stopped at a bad option.
  nlohmann::json dump;
};

// Runs the binary through a shell and waits for it, so args is shell text and must carry its own
// quotes. Runs with the same dir share the data folder and with it the stored preferences, which
// is how a test plays a second start; a fresh dir gives a first start.
BinaryRun run_binary(const TempDir& dir, const std::string& args) {
  const std::string log = (dir / "run.log").string();
  const std::string dump = (dir / "dump.json").string();
  const std::string command = std::string(ZC_BINARY) + " --headless --data-dir " +
                              (dir / "data").string() + " --log " + log + " --dump-scene " + dump +
                              " " + args + " > " + (dir / "stdout.txt").string() + " 2>&1";
  BinaryRun run;
  const int raw = std::system(command.c_str());
  // std::system gives a wait status, not the exit code: on Linux an exit with 2 arrives as 512 and
  // has to be unpacked.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.log = read_file(log);
  const std::string dumped = read_file(dump);
  // Parsing empty text would throw, so a run without a dump leaves the field null.
  if (!dumped.empty()) run.dump = nlohmann::json::parse(dumped);
  return run;
}

std::vector<float> read_left_channel(const std::filesystem::path& path, int& rate);

// Gives the first object whose full path matches, or null. The pointer goes into dump, so the run
// that holds it must outlive the pointer. The objects list must be there: operator[] on a const
// json does not add a missing key.
const nlohmann::json* find_object(const nlohmann::json& dump, const std::string& path) {
  for (const auto& o : dump["objects"]) {
    if (o["path"] == path) return &o;
  }
  return nullptr;
}

// Gives the first component of that type, or null. The pointer goes into the dump, as with
// find_object, and the type has to be known to exist before the result is dereferenced.
const nlohmann::json* component(const nlohmann::json& object, const std::string& type) {
  for (const auto& c : object["components"]) {
    if (c["type"] == type) return &c;
  }
  return nullptr;
}

TEST(Binary, TheBackKeyWalksFromTheMenuToTheExitQuestionAndBack) {
  struct Stop {
    const char* seconds;
    const char* state;
    bool exit_shown;
  };
  // Both runs play the same back presses, at 1.5 s and 2.0 s. Stopping at 1.8 s shows the state
  // after the first, the exit question; stopping at 2.5 s shows it after the second, back at the
  // menu.
  for (const Stop& stop : {Stop{"1.8", "EXIT", true}, Stop{"2.5", "MENU", false}}) {
    TempDir dir;
    write_file(dir / "input.jsonl",
               "{\"t\": 1.5, \"key\": \"back\"}\n{\"t\": 2.0, \"key\": \"back\"}\n");
    const BinaryRun run = run_binary(dir, std::string("--fixed-dt 0.02 --seconds ") + stop.seconds +
                                              " --script " + (dir / "input.jsonl").string());
    ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
    EXPECT_NE(run.log.find("[warning] STARTING\n"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[warning] CURRENT STATE: MENU\n"), std::string::npos);
    EXPECT_EQ(run.log.find("[error]"), std::string::npos) << run.log;
    const auto* manager = find_object(run.dump, "ZorbelManager");
    ASSERT_NE(manager, nullptr) << "it survives the change to the main scene";
    EXPECT_EQ((*component(*manager, "ZorbelManager"))["fields"]["State"], stop.state)
        << stop.seconds;
    const auto* exit = find_object(run.dump, "ZorbelManager/ExitPopUp");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ((*exit)["active"], stop.exit_shown);
    const auto* loading = find_object(run.dump, "ZorbelManager/LoadingCanvas");
    ASSERT_NE(loading, nullptr);
    EXPECT_EQ((*loading)["active"], false) << "handed over after one second";
    EXPECT_NE(find_object(run.dump, "Clicker"), nullptr) << "the main scene replaced the first";
    EXPECT_EQ(run.dump["prefs"]["DARK"], 0);
  }
}

TEST(Binary, HoweverTheStartPromptForARatingClosesTheNextBackPressAsksToExit) {
  // The fifth start offers the rating over the main screen, a second after the loading screen.
  TempDir seeded;
  // Starts are counted in the stored preferences, so four very short runs in one folder leave
  // start_count at 4.
  for (int start = 1; start <= 4; ++start) {
    ASSERT_EQ(run_binary(seeded, "--fixed-dt 0.02 --seconds 0.1").status, 0);
  }
  struct Case {
    const char* name;
    const char* steps;
  };
  // Four ways to close the prompt, with the last step at 3.4 s at the latest. Star4 leads to the
  // store and Star2 to the feedback form.
  for (const Case& c : {Case{"not now", R"({"t": 3.0, "tap": "RateClose"})"},
                        Case{"back", R"({"t": 3.0, "key": "back"})"},
                        Case{"to the store", R"({"t": 3.0, "tap": "Star4"}
{"t": 3.2, "tap": "RateAccept"})"},
                        Case{"feedback sent", R"({"t": 3.0, "tap": "Star2"}
{"t": 3.2, "tap": "RateAccept"}
{"t": 3.4, "tap": "FeedbackSend"})"}}) {
    TempDir dir;
    // Each case works on its own copy of the seeded data, so its run is the fifth start. With a
    // shared folder the second case would be the sixth.
    std::filesystem::copy(seeded / "data", dir / "data", std::filesystem::copy_options::recursive);
    write_file(dir / "input.jsonl", std::string(c.steps) + "\n{\"t\": 4.0, \"key\": \"back\"}\n");
    const BinaryRun run =
        run_binary(dir, "--fixed-dt 0.02 --seconds 4.3 --script " + (dir / "input.jsonl").string());
    ASSERT_EQ(run.status, 0) << c.name << read_file(dir / "stdout.txt");
    EXPECT_EQ(run.dump["prefs"]["start_count"], 5);
    EXPECT_NE(run.log.find("[warning] CURRENT STATE: MENU\n"), std::string::npos)
        << c.name << ": the prompt's close returned to the main screen\n"
        << run.log;
    const auto* shell = find_object(run.dump, "ZorbelManager");
    ASSERT_NE(shell, nullptr);
    // The state and both panels are checked, since State alone could say EXIT while the rating
    // still covered the question.
    EXPECT_EQ((*component(*shell, "ZorbelManager"))["fields"]["State"], "EXIT") << c.name;
    const auto* exit = find_object(run.dump, "ZorbelManager/ExitPopUp");
    ASSERT_NE(exit, nullptr);
    EXPECT_EQ((*exit)["active"], true) << c.name;
    const auto* rating = find_object(run.dump, "ZorbelManager/RateUsPanel");
    ASSERT_NE(rating, nullptr);
    EXPECT_EQ((*rating)["active"], false) << c.name;
  }
}

TEST(Binary, TheSoundSwitchMutesWithAToastAndYesLeavesTheApp) {
  TempDir dir;
  // The steps mute the sound at 2.3 s, leave the settings at 2.6 s, raise the exit question at 2.8
  // s and answer yes at 3.0 s. The 10 s on the command line is an upper limit that the answer
  // should cut short.
  write_file(dir / "input.jsonl", R"({"t": 1.5, "tap": "SettingsButton"}
{"t": 2.3, "tap": "SoundButton"}
{"t": 2.6, "key": "back"}
{"t": 2.8, "key": "back"}
{"t": 3.0, "tap": "ExitYes"}
)");
  const BinaryRun run =
      run_binary(dir, "--fixed-dt 0.02 --seconds 10 --script " + (dir / "input.jsonl").string());
  ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
  EXPECT_NE(run.log.find("[warning] CURRENT STATE: SETTINGS\n"), std::string::npos) << run.log;
  EXPECT_NE(run.log.find("[warning] CURRENT STATE: MENU\n"), std::string::npos);
  const auto* audio = find_object(run.dump, "AudioManager");
  ASSERT_NE(audio, nullptr);
  const auto& fields = (*component(*audio, "AudioManager"))["fields"];
  EXPECT_EQ(fields["mute"], true);
  const auto* toasts = find_object(run.dump, "ToastCanvas/PopMessage");
  ASSERT_NE(toasts, nullptr);
  // The toast went up with the switch at 2.3 s, so it is about 0.7 s old at the exit.
  EXPECT_EQ((*toasts)["children"], 1) << "the toast is still up when the app quits";
  const auto* manager = find_object(run.dump, "ZorbelManager");
  EXPECT_EQ((*component(*manager, "ZorbelManager"))["fields"]["State"], "EXIT");
  EXPECT_LT(std::count(run.log.begin(), run.log.end(), '\n'), 200)
      << "it quit at once, not after 10 s";
}

TEST(Binary, ATapOnTheClickerSoundsTheClickOneFrameLater) {
  TempDir dir;
  // A tap in the middle of the screen, on the model; the frame at t = 2.0 sees it begin.
  write_file(dir / "input.jsonl", R"({"t": 2.0, "touch": "began", "x": 270, "y": 480}
{"t": 2.1, "touch": "ended", "x": 270, "y": 480}
)");
  const auto capture = dir / "mix.wav";
  const BinaryRun run =
      run_binary(dir, "--fixed-dt 0.02 --seconds 2.5 --script " + (dir / "input.jsonl").string() +
                          " --audio-capture " + capture.string());
  ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
  int rate = 0;
  const std::vector<float> left = read_left_channel(capture, rate);
  ASSERT_EQ(rate, 48000);
  std::size_t first = 0;
  while (first < left.size() && std::abs(left[first]) < 1e-4f) ++first;
  ASSERT_LT(first, left.size()) << "the click was heard";
  // At 48 kHz the tap at 2.0 s falls on sample 96000 and a 20 ms frame is 960 samples, so the
  // click is due at 96960. Two samples of slack leave room for a start of the clip below the
  // threshold.
  const std::size_t tap_frame = std::size_t{2} * 48000;
  const std::size_t one_frame = 960;
  EXPECT_GE(first, tap_frame + one_frame);
  EXPECT_LE(first, tap_frame + one_frame + 2) << "the click starts on the frame after the tap";
}

// How alike `mix` from `at` on is to `clip`: normalised correlation over the clip's length.
double likeness(const std::vector<float>& mix, std::size_t at, const std::vector<float>& clip) {
  double dot = 0, a = 0, b = 0;
  // A clip that would run past the end of the mix is compared by the part that overlaps.
  for (std::size_t i = 0; i < clip.size() && at + i < mix.size(); ++i) {
    dot += mix[at + i] * clip[i];
    a += mix[at + i] * mix[at + i];
    b += clip[i] * clip[i];
  }
  // Dividing by both sizes takes loudness out: a clip played at 0.3 of its level gives 0.3b /
  // sqrt(0.09b * b) = 1. Silence on either side gives 0 instead of a division by zero.
  return a > 0 && b > 0 ? dot / std::sqrt(a * b) : 0;
}

TEST(Binary, AChosenClickSoundIsHeardStoredAndAppliedAgainAtTheNextStart) {
  TempDir dir;
  // The sound is chosen at 2.0 s and the clicker pressed at 2.5 s, so the press should play the
  // new sound. The skin follows at 3.5 s and gives the next start a second stored choice to apply.
  write_file(dir / "input.jsonl", R"({"t": 1.5, "tap": "SoundsButton"}
{"t": 2.0, "tap": "Tick"}
{"t": 2.5, "touch": "began", "x": 270, "y": 480}
{"t": 2.6, "touch": "ended", "x": 270, "y": 480}
{"t": 3.0, "tap": "SkinsButton"}
{"t": 3.5, "tap": "Graphite"}
)");
  const auto capture = dir / "mix.wav";
  const BinaryRun run =
      run_binary(dir, "--fixed-dt 0.02 --seconds 4 --script " + (dir / "input.jsonl").string() +
                          " --audio-capture " + capture.string());
  ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
  EXPECT_EQ(run.dump["prefs"]["lastS1"], 3) << "Tick is the third click sound";
  EXPECT_EQ(run.dump["prefs"]["gallery_active"], 0) << "choosing closed the gallery";
  int rate = 0;
  const std::vector<float> left = read_left_channel(capture, rate);
  // The search starts at the tap, so a sound from earlier in the run is not taken for the click.
  std::size_t onset = static_cast<std::size_t>(2.5 * 48000);
  while (onset < left.size() && std::abs(left[onset]) < 1e-4f) ++onset;
  ASSERT_LT(onset, left.size()) << "the tap on the clicker was heard";
  EXPECT_LE(onset, static_cast<std::size_t>(2.52 * 48000) + 2);
  int clip_rate = 0;
  const auto tick = read_left_channel(
      std::filesystem::path(ZC_GENERATED_CONTENT_DIR) / "sounds/3.wav", clip_rate);
  const auto metal = read_left_channel(
      std::filesystem::path(ZC_GENERATED_CONTENT_DIR) / "sounds/1.wav", clip_rate);
  // The mix is the clip scaled by its volume and the centre pan; align within a few samples.
  double best_tick = 0;
  double best_metal = 0;
  // onset is the first audible sample, which can lie a little after the clip's true start, so up
  // to 40 samples to either side are tried and the best match counts. onset is at least 120000
  // here, so the unsigned subtraction cannot wrap.
  for (std::size_t at = onset - 40; at < onset + 40; ++at) {
    best_tick = std::max(best_tick, likeness(left, at, tick));
    best_metal = std::max(best_metal, likeness(left, at, metal));
  }
  EXPECT_GT(best_tick, 0.95) << "the mix holds sound 3";
  // Two short clicks can resemble each other to some degree, so the default sound has to fall
  // behind by a clear margin rather than score zero.
  EXPECT_LT(best_metal, best_tick - 0.2) << "not the default click";
  EXPECT_EQ(run.dump["prefs"]["lastS0"], 4);

  // The next start with the same data folder applies both choices again, with no taps: the
  // background, the click sound, then the skin.
  const BinaryRun again = run_binary(dir, "--fixed-dt 0.02 --seconds 1.5");
  ASSERT_EQ(again.status, 0);
  const auto* controller = find_object(again.dump, "APPManager");
  ASSERT_NE(controller, nullptr);
  const auto& fields = (*component(*controller, "APPManager"))["fields"];
  EXPECT_EQ(fields["click_audio"], "3");
  EXPECT_EQ(fields["button"], 4) << "the skin is applied last";

  // Applying them leaves the loading screen's state: a back press at 0.3 s does nothing, as on a
  // first start.
  write_file(dir / "back.jsonl", "{\"t\": 0.3, \"key\": \"back\"}\n");
  // The run ends at 0.5 s, before the loading screen hands over after one second, so SPLASH is
  // still the right state at the end.
  const BinaryRun early =
      run_binary(dir, "--fixed-dt 0.02 --seconds 0.5 --script " + (dir / "back.jsonl").string());
  ASSERT_EQ(early.status, 0);
  EXPECT_NE(early.log.find("[warning] CURRENT STATE: SPLASH\n"), std::string::npos) << early.log;
  const auto* shell = find_object(early.dump, "ZorbelManager");
  ASSERT_NE(shell, nullptr);
  EXPECT_EQ((*component(*shell, "ZorbelManager"))["fields"]["State"], "SPLASH");
  const auto* exit = find_object(early.dump, "ZorbelManager/ExitPopUp");
  ASSERT_NE(exit, nullptr);
  EXPECT_EQ((*exit)["active"], false) << "no exit question over the loading screen";
}

TEST(Binary, BadContentExitsNonZeroWithOneMessage) {
  TempDir dir;
  write_file(dir / "content/scenes.json", R"({"scenes": ["s.json"]})");
  // The colour has two numbers where four are needed. It sits on a child object, so the message
  // has to give the path A/B besides the file, the component and the field.
  write_file(dir / "content/s.json",
             R"({"objects": [{"name": "A", "children": [{"name": "B",
                 "components": [{"type": "Light", "color": [1, 2]}]}]}]})");
  const BinaryRun run = run_binary(dir, "--frames 5 --content " + (dir / "content").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.log.find("[error] s.json: A/B: field 'Light.color': expected a colour [r, g, b, a] "
                         "or \"#RRGGBB\", got an array"),
            std::string::npos)
      << run.log;
}

TEST(Binary, AMalformedScriptNamesTheLine) {
  TempDir dir;
  // The first line is valid and the second lacks its coordinates, so the reported number shows
  // that lines count from 1.
  write_file(dir / "input.jsonl",
             "{\"t\": 0, \"key\": \"back\"}\n{\"t\": 1, \"touch\": \"began\"}\n");
  const BinaryRun run = run_binary(dir, "--frames 5 --script " + (dir / "input.jsonl").string());
  EXPECT_NE(run.status, 0);
  EXPECT_NE(run.log.find("line 2: a touch needs numbers \"x\" and \"y\""), std::string::npos)
      << run.log;
}

// Before, the line break in the name wrote a log line of its own, "[error] forged line".
TEST(Binary, TextFromOutsideStaysOnItsOwnLogLine) {
  TempDir dir;
  // The single quotes let the shell pass a real line break inside the value.
  const BinaryRun run = run_binary(dir, "--frames 2 --language 'German\n[error] forged line'");
  ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
  EXPECT_NE(run.log.find(", language German\\n[error] forged line\n"), std::string::npos)
      << run.log;
  // An [error] at the start of a line would mean the name had opened a line of its own.
  EXPECT_EQ(run.log.find("\n[error]"), std::string::npos) << run.log;
}

// Scripted touches are window pixels, as a pointer's are, and the dump gives every shown
// interface object's rect in them (tests/engine/app has the table of every tile). Before, a wide
// window's touches were taken from the corner of its 9:16 area: at 700 x 900 a touch on the drawn
// Wood tile chose Marble.
TEST(Binary, ATouchAtTheCentreOfTheDrawnWoodTileChoosesWoodInEveryWindowShape) {
  const std::string open_skins = "{\"t\": 1.5, \"tap\": \"SkinsButton\"}\n";
  // One window shape a thread: each needs two runs, the second after the first.
  const auto check = [&](const std::string& size) {
    // gtest keeps traces per thread, so failures from the parallel checks carry their own window
    // size.
    SCOPED_TRACE(size);
    // The first run opens the gallery and dumps where the tile was drawn. The second, in a fresh
    // folder, opens it again and touches that spot, so the tile's place comes from the app and is
    // not worked out here.
    TempDir shown_dir;
    write_file(shown_dir / "input.jsonl", open_skins);
    const BinaryRun shown =
        run_binary(shown_dir, "--fixed-dt 0.02 --seconds 2 --size " + size + " --script " +
                                  (shown_dir / "input.jsonl").string());
    // ASSERT returns from this lambda alone, so a failed size does not stop the others.
    ASSERT_EQ(shown.status, 0) << read_file(shown_dir / "stdout.txt");
    EXPECT_FALSE(find_object(shown.dump, "Clicker")->contains("rect")) << "not on a canvas";
    EXPECT_FALSE(find_object(shown.dump, "ZorbelManager/ExitPopUp")->contains("rect")) << "hidden";
    const auto* wood =
        find_object(shown.dump, "MainCanvas/shop0/Scroll/Viewport/Content/Section/Wood");
    ASSERT_NE(wood, nullptr);
    ASSERT_TRUE(wood->contains("rect")) << "shown on a canvas";
    // The rect is x, y, width and height: a tile at 100, 200 of 80 by 60 is touched at 140, 230.
    const auto [x, y, w, h] = (*wood)["rect"].get<std::array<float, 4>>();

    TempDir dir;
    const std::string at =
        ", \"x\": " + std::to_string(x + w / 2) + ", \"y\": " + std::to_string(y + h / 2) + "}\n";
    write_file(dir / "input.jsonl", open_skins + "{\"t\": 2.0, \"touch\": \"began\"" + at +
                                        "{\"t\": 2.1, \"touch\": \"ended\"" + at);
    const BinaryRun touched = run_binary(dir, "--fixed-dt 0.02 --seconds 2.5 --size " + size +
                                                  " --script " + (dir / "input.jsonl").string());
    ASSERT_EQ(touched.status, 0) << read_file(dir / "stdout.txt");
    // Without a stored choice value() gives -1, so a touch that missed shows as a failed
    // comparison and not as an exception.
    EXPECT_EQ(touched.dump["prefs"].value("lastS0", -1),
              (*component(*wood, "Item"))["fields"]["ID"].get<int>());
  };
  // The futures are kept because the destructor of one from std::async waits for its task: dropped
  // in the loop, they would run the sizes one after another.
  std::vector<std::future<void>> shapes;
  for (const char* size : {"540x960", "700x900", "960x540"}) {
    shapes.push_back(std::async(std::launch::async, check, size));
  }
  // get() waits for the thread and rethrows what it threw. The lambda holds open_skins by
  // reference, so the threads have to be done before this test returns.
  for (auto& shape : shapes) shape.get();
}

// Reads the whole file as floats and keeps the first channel. For a file that cannot be opened it
// gives an empty list and leaves rate as it was, so callers set rate beforehand.
std::vector<float> read_left_channel(const std::filesystem::path& path, int& rate) {
  // libsndfile wants the format field to be zero when it opens a file for reading, so the struct
  // is cleared.
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file) return {};
  std::vector<float> interleaved(static_cast<std::size_t>(info.frames * info.channels));
  sf_readf_float(file, interleaved.data(), info.frames);
  sf_close(file);
  rate = info.samplerate;
  std::vector<float> left;
  // The samples of one frame lie side by side: in stereo the order is L0 R0 L1 R1, so steps of 2
  // from index 0 pick L0 and L1.
  for (std::size_t i = 0; i < interleaved.size(); i += static_cast<std::size_t>(info.channels)) {
    left.push_back(interleaved[i]);
  }
  return left;
}

TEST(Binary, AudioCaptureHoldsTheMixOfTheRun) {
  TempDir dir;
  // A 10 ms tone that starts when the scene wakes, at game time 0.
  std::vector<float> tone(480);
  // 480 samples at 48 kHz last 10 ms. The phase offset makes the first sample 0.5 * sin(0.5),
  // about 0.24, where a plain sine would start at 0 and fail the check on sample 0 below.
  for (std::size_t i = 0; i < tone.size(); ++i) {
    tone[i] =
        0.5f * static_cast<float>(std::sin(2 * M_PI * 1000 * static_cast<double>(i) / 48000 + 0.5));
  }
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
  const auto clip_path = dir / "content/tone.wav";
  // sf_open does not create folders, so this empty write comes first to put the file and its
  // folder in place.
  write_file(clip_path, "");
  SNDFILE* clip = sf_open(clip_path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(clip, nullptr);
  sf_writef_float(clip, tone.data(), static_cast<sf_count_t>(tone.size()));
  sf_close(clip);
  write_file(dir / "content/scenes.json", R"({"scenes": ["s.json"]})");
  write_file(dir / "content/s.json", R"({"objects": [{"name": "Speaker", "components": [
      {"type": "AudioSource", "clip": "tone.wav", "playOnAwake": true}]}]})");
  const auto capture = dir / "mix.wav";
  const BinaryRun run =
      run_binary(dir, "--fixed-dt 0.02 --frames 10 --content " + (dir / "content").string() +
                          " --audio-capture " + capture.string());
  ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
  int rate = 0;
  const std::vector<float> left = read_left_channel(capture, rate);
  EXPECT_EQ(rate, 48000);
  // Ten frames of 20 ms are mixed up to the start of the last one.
  EXPECT_EQ(left.size(), 9u * 960u);
  // Guards the fixed indexes below, 0 and 600.
  ASSERT_GT(left.size(), 1000u);
  EXPECT_GT(std::abs(left[0]), 0.05f) << "the tone starts at sample 0";
  // Sample 600 is at 12.5 ms, past the 480 samples of the tone, so the mix must hold exact silence
  // there.
  EXPECT_EQ(left[600], 0.0f) << "and is over after 10 ms";
}

TEST(Binary, ABadSettingsFileStopsTheStartNamingTheKey) {
  TempDir dir;
  write_file(dir / "settings.json", R"({"mail": {"port": 0}})");
  const BinaryRun run =
      run_binary(dir, "--frames 1 --settings " + (dir / "settings.json").string());
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.log.find("key 'mail.port'"), std::string::npos) << run.log;
}

TEST(Binary, ABadCommandLineExitsWithUsage) {
  TempDir dir;
  const BinaryRun run = run_binary(dir, "--frames many");
  // A bad option exits with 2, while bad content or settings exit with 1. The message is looked
  // for in the captured output and not in the log.
  EXPECT_EQ(run.status, 2);
  EXPECT_NE(read_file(dir / "stdout.txt").find("--frames: expects a whole number"),
            std::string::npos);
}

TEST(Binary, NonFiniteNumbersFoldersAndBrokenTemplatesAreCleanErrors) {
  TempDir dir;
  // The real content is copied and one template overwritten, so the rest still loads and the
  // source folder stays untouched.
  std::filesystem::copy(std::filesystem::path(ZC_SOURCE_DIR) / "content", dir / "content",
                        std::filesystem::copy_options::recursive);
  // This button has no children, where the gallery needs six.
  write_file(dir / "content/templates/gallery/button_prefab.json",
             R"({"name": "B", "components": [{"type": "RectTransform"}, {"type": "Image"},
                 {"type": "Button"}, {"type": "Item"}]})");
  // A fixed frame length completes the main scene's load on the next frame, whatever the build.
  const std::string broken_content =
      "--fixed-dt 0.02 --frames 10 --content " + (dir / "content").string();
  struct Case {
    std::string args;
    int status;
    const char* said;
  };
  // Status 2 marks values the command line refuses; 1 marks options that read well but name
  // something the run cannot load. 1e-300 is finite and positive, and fails on the range alone.
  const Case cases[] = {
      {"--seconds nan", 2, "--seconds: expects a number of seconds from 0 to"},
      {"--seconds inf", 2, "--seconds: expects a number of seconds from 0 to"},
      {"--fixed-dt nan", 2, "--fixed-dt: expects a frame length in seconds from 0.0001 to 1"},
      {"--fixed-dt 1e-300", 2, "--fixed-dt: expects a frame length in seconds from 0.0001 to 1"},
      {"--size 100000x100000", 2, "--size: expects WxH"},
      {"--frames 5 --script " + dir.path().string(), 1, "is a folder, not a file"},
      {broken_content, 1,
       "Gallery: field 'Gallery.button_prefab': 'templates/gallery/button_prefab.json' needs 6 "
       "children: the face, the ID label and four overlays"},
  };
  for (const Case& c : cases) {
    const BinaryRun run = run_binary(dir, c.args);
    EXPECT_EQ(run.status, c.status) << c.args;
    // A message may be in the output or in the log, depending on how far the start got, so both
    // are searched.
    const std::string said = read_file(dir / "stdout.txt") + run.log;
    EXPECT_NE(said.find(c.said), std::string::npos) << c.args << ": " << said;
  }
}

// Runs the binary headless with `args`; its exit status, peak memory and wall-clock time.
Usage measure_binary(const TempDir& dir, const std::vector<std::string>& args) {
  // Each argument is a string of its own here, where run_binary takes one piece of shell text. No
  // log or dump is asked for, as callers use the figures alone.
  std::vector<std::string> all = {ZC_BINARY, "--headless", "--data-dir", (dir / "data").string()};
  all.insert(all.end(), args.begin(), args.end());
  return usage_of(start_measured(std::move(all)));
}

TEST(Binary, AHeadlessRunOnTheRealClockKeepsTheFrameRateInsteadOfSpinning) {
#ifdef ZC_ADDRESS_SANITIZER
  // Its frames take a good part of the frame time there, so CPU time says little about pacing.
  GTEST_SKIP() << "a measurement of the release binary";
#endif
  TempDir dir;
  // Without --fixed-dt the run follows the real clock, which is what makes CPU time against
  // elapsed time a measure of pacing.
  const Usage usage = measure_binary(dir, {"--seconds", "3"});
  ASSERT_EQ(usage.status, 0);
  // Spinning would use a whole core for the run; paced, the start is most of it.
  EXPECT_LT(usage.cpu_seconds, usage.seconds / 2)
      << usage.cpu_seconds << " s of CPU in " << usage.seconds << " s";
}

TEST(Binary, AMinuteOfAThousandTapsASecondOnTheSwitchesAndTheClickerKeepsMemoryFlat) {
#ifdef ZC_ADDRESS_SANITIZER
  // ASan keeps freed memory in quarantine and runs many times slower: neither figure would be
  // the program's.
  GTEST_SKIP() << "a measurement of the release binary";
#endif
  TempDir dir;
  // Half a minute on the sound and vibration switches of the settings menu, then half a minute
  // on the clicker, one tap every millisecond.
  std::string script = "{\"t\": 1.5, \"tap\": \"SettingsButton\"}\n";
  // t runs from 2.0 to 31.999. Even taps go to the sound switch with fingers 0 and 2, odd ones to
  // the vibration switch with fingers 1 and 3, so both are hit 15,000 times.
  for (int i = 0; i < 30000; ++i) {
    script += "{\"t\": ";
    script += std::to_string(2.0 + i / 1000.0);
    script += ", \"tap\": \"";
    script += i % 2 ? "VibrationButton" : "SoundButton";
    script += "\", \"finger\": ";
    script += std::to_string(i % 4);
    script += "}\n";
  }
  // Closes the settings menu after the last switch tap at 31.999 s and before the clicker taps
  // begin at 32.5 s.
  script += "{\"t\": 32.2, \"key\": \"back\"}\n";
  for (int i = 0; i < 30000; ++i) {
    const std::string t = std::to_string(32.5 + i / 1000.0);
    const std::string finger = std::to_string(i % 4);
    // Both halves of a tap carry the same time, so the press has to be written before the release.
    for (const char* phase : {"began", "ended"}) {
      script += "{\"t\": ";
      script += t;
      script += R"(, "touch": ")";
      script += phase;
      script += R"(", "x": 270, "y": 480, "finger": )";
      script += finger;
      script += "}\n";
    }
  }
  write_file(dir / "flood.jsonl", script);
  // The last tap is at 62.499 s, so 63 s takes in the whole script. The quiet run has the same
  // timing, which leaves the script as the difference between the two.
  const std::vector<std::string> timing = {"--fixed-dt", "0.016666", "--seconds", "63"};
  std::vector<std::string> flooded = timing;
  flooded.insert(flooded.end(), {"--script", (dir / "flood.jsonl").string()});
  const Usage quiet = measure_binary(dir, timing);
  const Usage flood = measure_binary(dir, flooded);
  ASSERT_EQ(quiet.status, 0);
  ASSERT_EQ(flood.status, 0);
  // The script itself (120,001 events) is held whole; beyond that, nothing may grow.
  EXPECT_LT(flood.max_rss_kb, quiet.max_rss_kb + 24L * 1024)
      << "quiet " << quiet.max_rss_kb << " kB, flooded " << flood.max_rss_kb << " kB";
  // 3,780 frames; at the 300 fps target each may take 3.3 ms.
  EXPECT_LT(flood.seconds / 3780, 1.0 / 300) << flood.seconds << " s";
  // The figures go into gtest's report, so they can be followed from run to run even while the
  // limits hold.
  RecordProperty("quiet_max_rss_kb", std::to_string(quiet.max_rss_kb));
  RecordProperty("flood_max_rss_kb", std::to_string(flood.max_rss_kb));
  RecordProperty("flood_seconds", std::to_string(flood.seconds));
}

TEST(Binary, WithTheTimeEndpointDownItSaysInternetOffAndLogsZeroEveryTenSeconds) {
  TempDir dir;
  // The port is on this machine and closed, so the request fails without any outside network.
  const int port = closed_loopback_port();
  ASSERT_GT(port, 0);
  write_file(dir / "settings.json",
             R"({"serverTimeUrl": "http://127.0.0.1:)" + std::to_string(port) + R"(/time"})");
  const BinaryRun run = run_binary(dir, "--fixed-dt 0.02 --seconds 35 --settings " +
                                            (dir / "settings.json").string());
  ASSERT_EQ(run.status, 0) << read_file(dir / "stdout.txt");
  // Attempts at about 0, 10, 20 and 30 s; each one's date number is logged when the next starts.
  std::vector<std::string> lines;
  std::istringstream log(run.log);
  for (std::string line; std::getline(log, line);) {
    // Whole lines are compared, so a longer line that contains these words is not counted.
    if (line == "[info] INTERNET OFF" || line == "[info] 0") lines.push_back(line);
  }
  // Four attempts give four INTERNET OFF lines but three zeros: the zero of the attempt at 30 s
  // would be logged at about 40 s, and the run ends at 35 s.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "[info] INTERNET OFF", "[info] 0", "[info] INTERNET OFF", "[info] 0",
                       "[info] INTERNET OFF", "[info] 0", "[info] INTERNET OFF"}))
      << run.log;
}

} // namespace
} // namespace zc::test
