/*
 * Runs the 2-D passes in the order they were added, all into one sink whose overrides do nothing
 * with what they get.
 */
#include "engine/render/null_renderer.hpp"

namespace zc {
namespace {

class DiscardDraw2D : public Draw2D {
public:
  void triangles(const Texture*, std::span<const Vertex2D>,
                 std::span<const std::uint32_t>) override {}
  void push_clip(const ScreenRect&) override {}
  void pop_clip() override {}
};

} // namespace

void NullRenderer::on_render(Runtime&) {
  DiscardDraw2D discard;
  for (const auto& pass : passes_) pass(discard);
}

} // namespace zc
