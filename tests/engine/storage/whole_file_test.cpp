#include "engine/storage/whole_file.hpp"
#include "tests/support/temp_dir.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <string>
#include <vector>

namespace zc::test {
namespace {

namespace fs = std::filesystem;

// Processes released at one moment each write their own text, as instances starting together on
// one data folder each make an install id: all of them end up with one text, the one in the file,
// and no temporary file is left. A file that `keep` refuses is replaced; one it accepts stays.
TEST(WholeFile, ProcessesWritingOneFileAtOnceAllEndUpWithTheFirstText) {
  struct Case {
    const char* name;
    const char* there; // nullptr: no file yet
    bool kept;
  };
  const Case cases[] = {
      {"no file yet", nullptr, false},
      {"a file to replace", "half an i", false},
      {"a file to keep", "text of an earlier run\n", true},
  };
  const auto keep = [](const std::string& text) { return text.rfind("text", 0) == 0; };
  for (const Case& c : cases) {
    TempDir dir;
    const auto file = dir / "install_id";
    if (c.there) write_file(file, c.there);
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    std::vector<pid_t> writers;
    for (int i = 0; i < 8; ++i) {
      const pid_t pid = fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        char byte = 0;
        if (::read(go[0], &byte, 1) != 1) _exit(3);
        const auto kept = write_whole_file(file, "text " + std::to_string(i) + "\n", keep);
        write_file(dir / ("got-" + std::to_string(i)), kept ? *kept : "error: " + kept.error());
        _exit(0);
      }
      writers.push_back(pid);
    }
    ASSERT_EQ(::write(go[1], "++++++++", 8), 8);
    for (const pid_t pid : writers) waitpid(pid, nullptr, 0);
    ::close(go[0]);
    ::close(go[1]);
    const std::string in_file = read_file(file);
    std::set<std::string> got;
    for (int i = 0; i < 8; ++i) got.insert(read_file(dir / ("got-" + std::to_string(i))));
    EXPECT_EQ(got, std::set<std::string>{in_file}) << c.name;
    EXPECT_TRUE(keep(in_file)) << c.name << ": " << in_file;
    EXPECT_EQ(c.there && in_file == c.there, c.kept) << c.name;
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << c.name;
    }
  }
}

} // namespace
} // namespace zc::test
