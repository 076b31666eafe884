#pragma once
// The renderer of headless runs: no GPU. The 2-D passes still run every frame, into a Draw2D that
// discards what it gets, so layout code behaves as in a windowed run.
#include "engine/render/renderer.hpp"

#include <vector>

namespace zc {

class NullRenderer : public Renderer {
public:
  explicit NullRenderer(Vec2 size) : size_(size) {}

  Vec2 screen_size() const override {
    const ScreenRect area = portrait_area(size_);
    return {area.width, area.height};
  }
  Vec2 drawable_size() const override { return size_; }
  void set_screen_size(Vec2 size) { size_ = size; }
  void add_2d_pass(std::function<void(Draw2D&)> pass) override {
    passes_.push_back(std::move(pass));
  }
  bool is_null() const override { return true; }
  void on_render(Runtime&) override;

private:
  Vec2 size_;
  std::vector<std::function<void(Draw2D&)>> passes_;
};

} // namespace zc
