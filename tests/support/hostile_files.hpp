#pragma once
// Small files that claim more than they hold, and names that lead to no regular file, for the
// tests of every reader of files.
#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <future>
#include <string>

namespace zc::test {

// A PNG of 45 bytes, its signature, header chunk and end chunk, claiming width x height.
std::string png_claiming(std::uint32_t width, std::uint32_t height);

// A baseline JPEG of `bytes` bytes whose frame header claims width x height: the tables and the
// scan header a decoder needs to start, then noise.
std::string jpeg_claiming(std::uint16_t width, std::uint16_t height, std::size_t bytes = 4096);

// One triangle: three float positions in a data URI buffer, one node, one mesh. Tests change the
// JSON to make it claim more than it holds.
nlohmann::json gltf_triangle();

// `depth` arrays, each inside the one before: "[[[...]]]", built as text (dumping such a value
// would itself recurse that deep).
std::string nested_arrays(int depth);

// A FIFO at `path`: opening it for reading waits for a writer, reading it waits for data.
void make_fifo(const std::filesystem::path& path);

// Lets a reader blocked on the FIFO go on: a writer opens it and closes it again.
void release_fifo(const std::filesystem::path& fifo);

// Runs `work` and returns what it gives. While it takes longer than a second (blocked on the FIFO
// `fifo`: the fault under test) the test fails and the FIFO is released now and then, so that the
// test ends instead of hanging.
template <class Work> auto unblocked(const std::filesystem::path& fifo, Work work) {
  auto pending = std::async(std::launch::async, std::move(work));
  if (pending.wait_for(std::chrono::seconds(1)) != std::future_status::ready) {
    ADD_FAILURE() << "blocked on " << fifo;
    do {
      release_fifo(fifo);
    } while (pending.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  }
  return pending.get();
}

// A file of `size` bytes that starts with `head` and takes no room on the disk beyond it.
void make_sparse(const std::filesystem::path& path, std::uintmax_t size,
                 const std::string& head = "");

} // namespace zc::test
