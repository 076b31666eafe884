/*
 * Undoes gzip or deflate through zlib, turning chunks of coded bytes into decoded ones a bounded
 * amount at a time. for_coding picks the coding and opens the zlib stream, add queues coded bytes
 * in input_, and decode feeds them to inflate from consumed_ onwards. A deflate body is first read
 * with the zlib wrapper and may be restarted as bare deflate, so input_ keeps even its consumed
 * bytes until that restart is ruled out. Once ended_ is set, add drops what it is given and decode
 * returns 0.
 */
#include "engine/net/body_decoder.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

namespace zc::net {

// The flag is set only when inflateInit2 succeeds, so inflateEnd never runs on a stream that was
// not set up. A copy would end the same zlib state twice.
struct BodyDecoder::Stream {
  z_stream z{};
  bool open = false;

  Stream() = default;
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;
  ~Stream() {
    if (open) inflateEnd(&z);
  }
};

namespace {

// Decoded bytes per call into zlib: the output grows by at most this much beyond what it holds.
constexpr std::size_t kStep = std::size_t{64} * 1024;

std::string lower_trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

} // namespace

BodyDecoder::BodyDecoder(Kind kind) : kind_(kind) {}
BodyDecoder::~BodyDecoder() = default;

Result<std::unique_ptr<BodyDecoder>> BodyDecoder::for_coding(std::string_view coding) {
  const std::string name = lower_trimmed(coding);
  if (name.empty() || name == "identity") return std::unique_ptr<BodyDecoder>();
  Kind kind = Kind::gzip;
  if (name == "deflate") {
    kind = Kind::deflate;
  } else if (name != "gzip" && name != "x-gzip") {
    // Not echoed: the server's text.
    return Error{"a body in a content coding that was not asked for"};
  }
  std::unique_ptr<BodyDecoder> decoder(new BodyDecoder(kind));
  // gzip's header only for gzip; the zlib wrapper for deflate.
  if (!decoder->open(kind == Kind::gzip ? 16 + MAX_WBITS : MAX_WBITS)) {
    return Error{"cannot set up content decoding"};
  }
  return decoder;
}

bool BodyDecoder::open(int window_bits) {
  stream_ = std::make_unique<Stream>();
  stream_->open = inflateInit2(&stream_->z, window_bits) == Z_OK;
  return stream_->open;
}

void BodyDecoder::add(std::string_view coded) {
  if (coded.empty() || ended_) return;
  started_ = true;
  input_.append(coded);
}

std::size_t BodyDecoder::pending() const { return ended_ ? 0 : input_.size() - consumed_; }

Result<std::size_t> BodyDecoder::decode(std::string& out, std::size_t max) {
  std::size_t produced = 0;
  while (!ended_ && produced < max && consumed_ < input_.size()) {
    const std::size_t step = std::min(max - produced, kStep);
    const std::size_t at = out.size();
    // Grown before its address is taken, since a resize can move the buffer, and cut back below to
    // what inflate made.
    out.resize(at + step);
    z_stream& z = stream_->z;
    const std::size_t offered =
        std::min<std::size_t>(input_.size() - consumed_, std::numeric_limits<uInt>::max());
    z.next_in = reinterpret_cast<Bytef*>(input_.data() + consumed_);
    z.avail_in = static_cast<uInt>(offered);
    z.next_out = reinterpret_cast<Bytef*>(out.data() + at);
    z.avail_out = static_cast<uInt>(step);
    const int code = inflate(&z, Z_NO_FLUSH);
    const std::size_t used = offered - z.avail_in;
    const std::size_t made = step - z.avail_out;
    out.resize(at + made);
    // raw_ limits this to one retry, and with no output yet there is nothing to take back from
    // `out`. The continue skips the consumed_ update, which would jump over bytes that must be
    // read again.
    if (code == Z_DATA_ERROR && kind_ == Kind::deflate && !raw_ && !output_ && made == 0) {
      // No zlib wrapper: read it again from its start as bare deflate.
      raw_ = true;
      consumed_ = 0;
      if (!open(-MAX_WBITS)) return Error{"cannot set up content decoding"};
      continue;
    }
    consumed_ += used;
    produced += made;
    output_ = output_ || made > 0;
    if (code == Z_STREAM_END) {
      ended_ = true;
    } else if (code == Z_BUF_ERROR || (code == Z_OK && used == 0 && made == 0)) {
      break; // needs more of the body
    } else if (code != Z_OK) {
      return Error{kind_ == Kind::gzip ? "a body that is not valid gzip"
                                       : "a body that is not valid deflate"};
    }
  }
  // Erasing moves the unread rest, so it waits until that rest is the smaller part: of 200,000
  // bytes, 90,000 consumed stay, while 110,000 consumed are erased.
  if (ended_) {
    input_ = {};
    consumed_ = 0;
  } else if ((kind_ == Kind::gzip || raw_ || output_) && consumed_ > kStep &&
             consumed_ > input_.size() / 2) {
    // Only once it can no longer be read again from its start.
    input_.erase(0, consumed_);
    consumed_ = 0;
  }
  return produced;
}

} // namespace zc::net
