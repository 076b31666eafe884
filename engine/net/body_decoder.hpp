#pragma once
// A response body's content coding (gzip or deflate) undone a bounded piece at a time. The web
// client keeps the coded bytes as they arrive and asks for at most so many decoded bytes per poll,
// so a body that inflates a thousandfold costs each frame only that much, and the size limit is
// checked against decoded bytes before they are made.
#include "engine/core/result.hpp"

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace zc::net {

class BodyDecoder {
public:
  // The decoder for a Content-Encoding value; null for no coding ("" or "identity"); an error for
  // a coding it cannot undo (any but gzip, x-gzip and deflate, or more than one).
  static Result<std::unique_ptr<BodyDecoder>> for_coding(std::string_view coding);

  ~BodyDecoder();
  BodyDecoder(const BodyDecoder&) = delete;
  BodyDecoder& operator=(const BodyDecoder&) = delete;

  // Coded bytes as they arrive.
  void add(std::string_view coded);
  // Coded bytes not decoded yet.
  std::size_t pending() const;
  bool started() const { return started_; }
  // The coded stream ended; bytes after its end are ignored.
  bool ended() const { return ended_; }

  // Appends at most `max` decoded bytes to `out`; how many, or why the body is not of its coding.
  Result<std::size_t> decode(std::string& out, std::size_t max);

private:
  struct Stream;
  enum class Kind { gzip, deflate };
  explicit BodyDecoder(Kind kind);
  bool open(int window_bits);

  Kind kind_;
  std::unique_ptr<Stream> stream_;
  std::string input_;
  std::size_t consumed_ = 0; // of input_
  bool started_ = false;
  bool ended_ = false;
  bool output_ = false; // decoded anything yet
  bool raw_ = false;    // a deflate body without the zlib wrapper, as some servers send it
};

} // namespace zc::net
