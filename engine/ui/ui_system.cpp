#include "engine/ui/ui_system.hpp"

#include "engine/ui/canvas_draw.hpp"
#include "engine/ui/hit_test.hpp"

#include <cmath>
#include <optional>

namespace zc {

UiSystem::UiSystem(Runtime& runtime, Renderer* renderer) : runtime_(runtime), renderer_(renderer) {
  if (renderer_) register_passes(*renderer_);
  if (Input* input = runtime_.service<Input>()) install_tap_resolver(*input);
}

UiSystem::~UiSystem() {
  if (!resolver_installed_) return;
  if (Input* input = runtime_.service<Input>()) {
    input->set_target_resolver(nullptr);
    input->set_text_sink(nullptr);
  }
}

void UiSystem::install_tap_resolver(Input& input) {
  // Scripted taps press an interface object at its centre.
  input.set_target_resolver([this](const std::string& name, int index) -> std::optional<Vec2> {
    RectTransform* rt = find_element(name, index);
    if (!rt) return std::nullopt;
    const ScreenRect r = rt->screen_rect();
    return Vec2{r.x + r.width / 2, r.y + r.height / 2};
  });
  // Scripted text takes the keyboard's way in.
  input.set_text_sink([this](std::string_view utf8) {
    if (!focus_.field()) return false;
    focus_.insert_text(utf8);
    return true;
  });
  resolver_installed_ = true;
}

void UiSystem::register_passes(Renderer& renderer) {
  renderer.add_2d_pass([this](Draw2D& d) { draw_canvases(d); });
  renderer.add_2d_pass([this](Draw2D& d) { draw_overlay(d); });
  passes_registered_ = true;
}

Vec2 UiSystem::screen_size() const { return renderer_ ? renderer_->screen_size() : screen_size_; }

void UiSystem::ensure_layout() { layout_.ensure(runtime_, screen_size()); }

SceneObject* UiSystem::hit_test(Vec2 screen_point) {
  ensure_layout();
  return raycast_target_at(layout_.canvases(), screen_point);
}

bool UiSystem::is_pointer_over_ui(int finger) {
  const Input* input = runtime_.service<Input>();
  if (!input) return false;
  for (const Touch& t : input->touches()) {
    if (t.finger_id == finger) return is_pointer_over_ui(t.position);
  }
  return false;
}

RectTransform* UiSystem::find_element(const std::string& name_or_path, int index) {
  ensure_layout();
  return find_laid_out(layout_.canvases(), name_or_path, index);
}

void UiSystem::draw_canvases(Draw2D& draw) {
  ensure_layout();
  const bool caret_on = std::fmod(runtime_.time().unscaled_time(), 1.0) < 0.5;
  zc::draw_canvases(draw, layout_.canvases(), focus_.field(), caret_on);
  const ScreenRect area = portrait_area(renderer_ ? renderer_->drawable_size() : screen_size());
  focus_.publish_focus_areas(layout_.canvases(), {area.x, area.y});
}

void UiSystem::on_frame_begin(Runtime& runtime) {
  if (!passes_registered_) {
    if (Renderer* r = runtime.service<Renderer>()) {
      renderer_ = r;
      register_passes(*r);
    }
  }
  Input* input = runtime.service<Input>();
  if (input && !resolver_installed_) install_tap_resolver(*input);
  if (input) touches_.route(*input, *this);
}

} // namespace zc
