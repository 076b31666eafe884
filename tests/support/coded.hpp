#pragma once
// Bodies in the content codings a web client decodes, for servers in tests.
#include <string>

namespace zc::test {

// `data` given `times` over, deflated without ever being held whole: with gzip's wrapper
// (`window_bits` 16 + 15), zlib's (15) or none (-15).
std::string deflated(const std::string& data, int window_bits, int times = 1);
// 64 MiB of zeros in 64 KB of gzip, made once.
const std::string& gzip_bomb();

} // namespace zc::test
