#include "engine/app/main_loop.hpp"

namespace zc {

int run_main_loop(std::unique_ptr<FrameLoop> loop) {
  while (loop->frame()) loop->wait_for_next_frame();
  return loop->finish();
}

} // namespace zc
