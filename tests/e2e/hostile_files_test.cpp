// The real binary given files that claim more than they hold, and names that lead to no regular
// file: each run ends at once (content: exit 1 with one message naming the file; the data folder:
// it goes on and says what it left alone), and its peak memory stays near a plain run's.
#include "tests/support/hostile_files.hpp"
#include "tests/support/temp_dir.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <thread>
#include <vector>

namespace zc::test {
namespace {

using ::testing::HasSubstr;
using Json = nlohmann::json;
using namespace std::chrono_literals;

// What one run leaves behind. hung is kept apart from status because a run killed at its limit
// also reports -1, the same as one ended by a signal of its own. log is the --log file followed by
// stdout and stderr, so a message is found whichever way the binary gave it.
struct BinaryRun {
  int status = -1; // -1: killed, or ended by a signal
  bool hung = false;
  long max_rss_kb = 0;
  std::string log;
};

// The binary, headless, with `args`; killed if it is still running after `limit`.
BinaryRun run_binary(const TempDir& dir, std::vector<std::string> args,
                     std::chrono::seconds limit = 20s) {
  const auto log = dir / "run.log";
  std::vector<std::string> all = {ZC_BINARY, "--headless", "--data-dir", (dir / "data").string(),
                                  "--log",   log.string()};
  all.insert(all.end(), args.begin(), args.end());
  // argv only points into the strings of `all`, so `all` must not grow or change from here until
  // execv has run.
  std::vector<char*> argv;
  argv.reserve(all.size() + 1);
  for (auto& a : all) argv.push_back(a.data());
  // execv finds the end of the list by this null pointer; the reserve above counts it.
  argv.push_back(nullptr);
  const std::string out = (dir / "stdout.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    std::freopen(out.c_str(), "w", stdout);
    std::freopen(out.c_str(), "a", stderr);
    execv(argv[0], argv.data());
    // Reached only when execv fails. _exit leaves out the exit handlers and stream buffers copied
    // from the test process, and 127 is neither the 0 nor the 1 that the tests expect, so a binary
    // that cannot be started fails them.
    _exit(127);
  }
  BinaryRun run;
  int raw = 0;
  rusage used{};
  const auto deadline = std::chrono::steady_clock::now() + limit;
  // With WNOHANG, wait4 returns 0 while the child still runs, so this polls every 10 ms. Its usage
  // is that of this child alone; RUSAGE_CHILDREN would give the largest of all children so far and
  // hide a small run behind an earlier big one.
  while (wait4(pid, &raw, WNOHANG, &used) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      run.hung = true;
      kill(pid, SIGKILL);
      // This wait blocks: it reaps the killed child and fills raw and used, so the peak memory of
      // a hung run is reported too.
      wait4(pid, &raw, 0, &used);
      break;
    }
    std::this_thread::sleep_for(10ms);
  }
  // The exit code means something only after a normal exit, so a killed run must not be read with
  // WEXITSTATUS.
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.max_rss_kb = used.ru_maxrss;
  run.log = read_file(log) + read_file(out);
  return run;
}

// Beyond a plain run of the same scene: a little for the file's own bytes and the log, nothing
// that grows with what the file claims.
constexpr long kMarginKb = 48L * 1024;

// An Ogg Vorbis of half a second, cut after `kept` bytes.
std::string ogg_cut_at(std::size_t kept) {
  TempDir dir;
  const auto file = dir / "x.ogg";
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 1;
  info.format = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
  SNDFILE* out = sf_open(file.c_str(), SFM_WRITE, &info);
  std::vector<float> samples(24000, 0.25f);
  sf_writef_float(out, samples.data(), static_cast<sf_count_t>(samples.size()));
  // The encoder writes its last pages on closing, so the file is read back only after this.
  sf_close(out);
  // substr takes what there is when the file is shorter than `kept`; the cut cuts nothing unless
  // `kept` is below the full length.
  return read_file(file).substr(0, kept);
}

// One row of the table. `file` must be the name that `component` refers to: the test writes to the
// first and the binary follows the second.
struct ContentCase {
  const char* name;
  Json component; // one component of the scene's only object, naming the file
  const char* file;
  // Called with the full path of `file` inside the content folder, which exists by then. It may
  // put further files beside it, as the FIFO case does.
  std::function<void(const std::filesystem::path&)> make;
  const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ContentCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const ContentCase& c, std::ostream* out) { *out << c.name; }

// A content folder whose one scene holds one object with `component`.
std::filesystem::path content_with(const TempDir& dir, const Json& component) {
  auto content = dir / "content";
  // scenes.json leads to s.json, and that to the component's file, which is not written here: the
  // caller adds it before starting the binary.
  write_file(content / "scenes.json", R"({"scenes": ["s.json"]})");
  write_file(content / "s.json",
             Json{{"objects", {{{"name", "A"}, {"components", {component}}}}}}.dump());
  return content;
}

// Applies one edit to the triangle document, so a case differs from the file of the plain run in
// that edit alone, and its error can come from nothing else.
std::string gltf_text(const std::function<void(Json&)>& edit) {
  Json gltf = gltf_triangle();
  edit(gltf);
  return gltf.dump();
}

// Measures the baseline with the same arguments and folder layout as the hostile runs, so that the
// difference in memory comes from the file. It uses EXPECT because the ASSERT macros return
// without a value and cannot stand in a function that returns one.
long plain_run_kb(const Json& component, const char* file,
                  const std::function<void(const std::filesystem::path&)>& make) {
  TempDir dir;
  const auto content = content_with(dir, component);
  make(content / file);
  const BinaryRun run = run_binary(dir, {"--frames", "5", "--content", content.string()});
  EXPECT_EQ(run.status, 0) << run.log;
  return run.max_rss_kb;
}

class HostileContent : public ::testing::TestWithParam<ContentCase> {};

// Runs the binary on one hostile file and compares its peak memory with that of a sound file for
// the same component type. The checks are EXPECTs, so a failing case still reports status, message
// and memory together.
TEST_P(HostileContent, EndsTheRunAtOnceWithOneMessageNamingTheFile) {
  const ContentCase& c = GetParam();
  // The same component given a sound file of its kind.
  static const std::map<std::string, long> plain = [] {
    // Filled once, by the first case that runs in this process, and shared by those after it; each
    // entry costs a whole run of the binary.
    std::map<std::string, long> kb;
    kb["Image"] =
        plain_run_kb({{"type", "Image"}, {"sprite", "p.png"}}, "p.png", [](const auto& f) {
          write_file(f, read_file(ZC_GENERATED_CONTENT_DIR "/ui/app_icon.png"));
        });
    kb["MeshRenderer"] =
        plain_run_kb({{"type", "MeshRenderer"}, {"mesh", "m.gltf"}}, "m.gltf",
                     [](const auto& f) { write_file(f, gltf_text([](Json&) {})); });
    kb["AudioSource"] =
        plain_run_kb({{"type", "AudioSource"}, {"clip", "c.wav"}}, "c.wav", [](const auto& f) {
          write_file(f, read_file(ZC_GENERATED_CONTENT_DIR "/sounds/1.wav"));
        });
    return kb;
  }();
  TempDir dir;
  const auto content = content_with(dir, c.component);
  c.make(content / c.file);
  const BinaryRun run = run_binary(dir, {"--frames", "5", "--content", content.string()});
  EXPECT_FALSE(run.hung) << run.log;
  EXPECT_EQ(run.status, 1) << run.log;
  EXPECT_THAT(run.log, HasSubstr(c.error));
  // The quoted name is that of the file in the component, even where the fault lies in another:
  // the FIFO case has to name both 'm.gltf' and pipe.bin.
  EXPECT_THAT(run.log, HasSubstr("'" + std::string(c.file) + "'"));
  // The baseline goes by component type, so the JPEG is measured against the PNG and the Ogg
  // against the WAV. at() throws for a type without an entry: a new type in the table needs its
  // plain run above.
  const long baseline = plain.at(c.component["type"].get<std::string>());
  EXPECT_LT(run.max_rss_kb, baseline + kMarginKb)
      << "plain " << baseline << " kB, this one " << run.max_rss_kb << " kB";
}

const Json kImage = {{"type", "Image"}, {"sprite", "p.png"}};
const Json kJpegImage = {{"type", "Image"}, {"sprite", "p.jpg"}};
const Json kMesh = {{"type", "MeshRenderer"}, {"mesh", "m.gltf"}};
const Json kClip = {{"type", "AudioSource"}, {"clip", "c.wav"}};
const Json kOggClip = {{"type", "AudioSource"}, {"clip", "c.ogg"}};

INSTANTIATE_TEST_SUITE_P(
    Table, HostileContent,
    ::testing::Values(
        ContentCase{"APngHeaderClaiming20000By20000", kImage, "p.png",
                    [](const auto& f) { write_file(f, png_claiming(20000, 20000)); },
                    "a picture of 20000 x 20000 pixels, larger than 4096 x 4096"},
        ContentCase{"A4KBJpegClaiming60000By60000", kJpegImage, "p.jpg",
                    [](const auto& f) { write_file(f, jpeg_claiming(60000, 60000)); },
                    "a picture of 60000 x 60000 pixels, larger than 4096 x 4096"},
        ContentCase{"AGltfAccessorCountOf2To62And1", kMesh, "m.gltf",
                    [](const auto& f) {
                      write_file(f, gltf_text([](Json& g) {
                                   // The shift is done in 64 bits, as an int would overflow. The
                                   // count is chosen to wrap: times 4 it is 2^64 + 4, which 64
                                   // bits keep as 4, so a size worked out by multiplying first
                                   // would look tiny.
                                   g["accessors"][0]["count"] = (std::uint64_t{1} << 62) + 1;
                                 }));
                    },
                    "accessor 0 has 4611686018427387905 elements"},
        ContentCase{"AGltfAccessorByteOffsetNear2To64", kMesh, "m.gltf",
                    [](const auto& f) {
                      write_file(f, gltf_text([](Json& g) {
                                   // This is 2^64 - 12: adding 12 gives 0 in 64 bits, so an end
                                   // computed as offset plus length would seem to lie inside the
                                   // view.
                                   g["accessors"][0]["byteOffset"] = 18446744073709551604ULL;
                                 }));
                    },
                    "accessor 0 runs past its buffer view"},
        ContentCase{"GltfExtrasNested100000Deep", kMesh, "m.gltf",
                    [](const auto& f) {
                      std::string text = gltf_text([](Json& g) { g["asset"]["extras"] = 0; });
                      // dump() writes no spaces, so the text searched for is there as it stands.
                      // Its first 9 characters are the quoted key and the colon; the one after
                      // them, the 0, gives way to the nested arrays.
                      text.replace(text.find("\"extras\":0") + 9, 1, nested_arrays(100'000));
                      write_file(f, text);
                    },
                    "nested deeper than 200 levels"},
        ContentCase{"AGltfOf100000NodesSharingOneMesh", kMesh, "m.gltf",
                    [](const auto& f) {
                      write_file(f, gltf_text([](Json& g) {
                                   // Adds 99,999 nodes and lists each in the scene by its index.
                                   // Starting at 1 counts on the triangle having one node, 0; with
                                   // more, the indices would no longer match the nodes pushed.
                                   for (int i = 1; i < 100'000; ++i) {
                                     g["nodes"].push_back({{"mesh", 0}});
                                     g["scenes"][0]["nodes"].push_back(i);
                                   }
                                 }));
                    },
                    "more than 65536 values"},
        ContentCase{"AGltfBufferThatIsAFifo", kMesh, "m.gltf",
                    [](const auto& f) {
                      // The FIFO lies beside the glTF because the uri is relative. Nobody writes
                      // to it, so an ordinary blocking open for reading would wait until the run
                      // is killed as hung.
                      make_fifo(f.parent_path() / "pipe.bin");
                      write_file(f,
                                 gltf_text([](Json& g) { g["buffers"][0]["uri"] = "pipe.bin"; }));
                    },
                    "pipe.bin : is not a regular file"},
        ContentCase{"AClickSoundOf2GiB", kClip, "c.wav",
                    [](const auto& f) {
                      // The size field FF FF FF 7F is little-endian for 2147483647, in step with
                      // the file's length of 2147483648. uintmax_t is needed there, since 2 << 30
                      // overflows an int.
                      make_sparse(f, std::uintmax_t{2} << 30,
                                  std::string("RIFF\xFF\xFF\xFF\x7FWAVEfmt ", 16));
                    },
                    "larger than 64 MiB"},
        ContentCase{"AnOggVorbisCutInItsSetupHeader", kOggClip, "c.ogg",
                    [](const auto& f) { write_file(f, ogg_cut_at(1000)); }, "cannot decode"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// Puts each special file in the data folder before the first start, then expects a normal exit, an
// error line with the wording of the table, and memory near that of a run with an empty folder.
TEST(HostileDataFolder, ANameThatLeadsToNoRegularFileIsLeftAloneSaidOnceAndTheRunGoesOn) {
  struct Case {
    const char* name;
    const char* special;
    std::function<void(const std::filesystem::path&)> make;
    const char* said;
  };
  const auto fifo = [](const std::filesystem::path& f) { make_fifo(f); };
  const auto zero = [](const std::filesystem::path& f) {
    // The data folder does not exist before the binary's first run, so the link needs its parent
    // made first.
    std::filesystem::create_directories(f.parent_path());
    // Reading /dev/zero never reaches an end: reading it whole would show up as a hung run or in
    // the peak memory.
    std::filesystem::create_symlink("/dev/zero", f);
  };
  const Case cases[] = {
      {"install_id a FIFO", "install_id", fifo,
       "install_id is not a regular file; the install id lasts for this run only"},
      {"install_id a link to /dev/zero", "install_id", zero,
       "install_id is not a regular file; the install id lasts for this run only"},
      {"prefs.db a FIFO", "prefs.db", fifo,
       "prefs.db is not a regular file; left the file as it is, this run keeps its preferences "
       "in memory"},
      {"outbox.db a FIFO", "outbox.db", fifo,
       "cannot open: outbox.db is not a regular file; events are not kept"},
  };
  const std::vector<std::string> args = {"--fixed-dt", "0.02", "--frames", "30"};
  long plain = 0;
  {
    TempDir dir;
    const BinaryRun run = run_binary(dir, args);
    // An ASSERT, since without a sound baseline the memory limits below would mean nothing.
    ASSERT_EQ(run.status, 0) << run.log;
    plain = run.max_rss_kb;
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    c.make(dir / "data" / c.special);
    const BinaryRun run = run_binary(dir, args);
    EXPECT_FALSE(run.hung) << run.log;
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_THAT(run.log, HasSubstr("[error] "));
    EXPECT_THAT(run.log, HasSubstr(c.said));
    // is_regular_file follows links, so the link counts as the device behind it. It would turn
    // true if the run had put a file of its own in place of the name.
    EXPECT_FALSE(std::filesystem::is_regular_file(dir / "data" / c.special)) << "left alone";
    EXPECT_LT(run.max_rss_kb, plain + kMarginKb)
        << "plain " << plain << " kB, this one " << run.max_rss_kb << " kB";
  }
}

} // namespace
} // namespace zc::test
