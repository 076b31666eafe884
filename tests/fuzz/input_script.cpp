// Input scripts: any input parses or names its bad line, and the events it gives drive the input
// state without growing it past its bounds.
#include "engine/core/runtime.hpp"
#include "engine/input/script.hpp"
#include "tests/fuzz/fuzz_support.hpp"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  zc::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto events = zc::parse_input_script(zc::fuzz::text_of(data, size));
  if (!events) return 0;
  zc::Runtime runtime;
  runtime.time().set_fixed_delta(0.25);
  auto& input = runtime.add_service(std::make_unique<zc::Input>());
  input.add_source(std::make_unique<zc::ScriptedInput>(std::move(events).value()));
  for (int frame = 0; frame < 8; ++frame) {
    runtime.run_frame(0);
    if (input.touch_count() > zc::kMaxFingers) std::abort();
  }
  return 0;
}
