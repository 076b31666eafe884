// The server-time response: any body gives a date number (0 when malformed) and never throws.
#include "app/online/time_manager.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zc::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  zc::app::TimeManager time;
  time.take_response(zc::fuzz::text_of(data, size));
  (void)time.getCurrentDateNow();
  return 0;
}
