#pragma once
// The interface toolkit's service: layout, touch routing, text focus, drawing and overlay labels.
//
// Add it after Input (it reads the touches Input produced this frame, at frame begin):
//   auto& ui = runtime.add_service(std::make_unique<UiSystem>(runtime, &renderer));
// Components find it with runtime().service<UiSystem>().
//
// Layout runs at most once a frame, when first needed, and again on demand (a hit test, a rect
// query) after something changed in between. Touches: a touch that begins goes to the topmost
// raycast target under it (canvases by sort_order, later siblings over earlier ones); the nearest
// Button at or above it clicks when the touch ends over that same button; the nearest scroll view
// or slider takes the drag; a text field at or above it takes focus.
#include "engine/core/runtime.hpp"
#include "engine/input/input.hpp"
#include "engine/render/renderer.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/layout.hpp"
#include "engine/ui/overlay_labels.hpp"
#include "engine/ui/rect_transform.hpp"
#include "engine/ui/screen_layout.hpp"
#include "engine/ui/text_focus.hpp"
#include "engine/ui/touch_router.hpp"

#include <string>

namespace zc {

class AssetDatabase;

class UiSystem : public RuntimeService {
public:
  // With a renderer, registers its 2-D passes (canvases, then overlay labels) right away; without
  // one, the runtime's Renderer service is used if there is one at the first frame.
  explicit UiSystem(Runtime& runtime, Renderer* renderer = nullptr);
  ~UiSystem() override;

  // Used when there is no renderer; 1080x1920 by default.
  void set_screen_size(Vec2 size) { screen_size_ = size; }
  Vec2 screen_size() const;

  void set_text_input_host(TextInputHost* host) { focus_.set_host(host); }

  // Brings layout up to date if anything changed since it last ran.
  void ensure_layout();
  // Every laid-out object in drawing order, brought up to date: the rectangles drawn, for tests
  // and tools that measure the screen.
  const std::vector<UiCanvas>& laid_out() {
    ensure_layout();
    return layout_.canvases();
  }
  void mark_layout_dirty() { ui_detail::mark_layout_dirty(); }

  // The topmost raycast target under a point in screen pixels: active, visible (no opacity group
  // at alpha 0 above it), not cut away by a clipping parent, no group above it with
  // blocks_raycasts off. Null when there is none.
  SceneObject* hit_test(Vec2 screen_point);
  bool is_pointer_over_ui(Vec2 screen_point) { return hit_test(screen_point) != nullptr; }
  // For a finger that is on the screen this frame; false for one that is not.
  bool is_pointer_over_ui(int finger);

  // Active interface object number `index` (from 0, in hierarchy order) of those named
  // `name_or_path` (an object path as in the scene dump when it contains '/'), as the scripted
  // tap looks it up.
  RectTransform* find_element(const std::string& name_or_path, int index = 0);

  // Text input from the platform, to the focused field.
  InputField* focused_field() const { return focus_.field(); }
  void focus(InputField* field) { focus_.focus(field); }
  void insert_text(std::string_view utf8) { focus_.insert_text(utf8); }
  void replace(std::size_t from, std::size_t to, std::string_view utf8) {
    focus_.replace(from, to, utf8);
  }
  void set_caret(std::size_t code_point) { focus_.set_caret(code_point); }
  void set_composition(std::string_view utf8, int cursor) { focus_.set_composition(utf8, cursor); }
  void key(EditKey k) { focus_.key(k); }

  // Immediate-mode text over everything else, for one frame: call it from on_gui every frame it
  // should show. Lower depth draws on top. The renderer draws before on_gui runs, so a label
  // shows in the frame after the call. font_size is in screen pixels; text wraps in the rect.
  void overlay_label(const ScreenRect& rect, std::string text, float font_size, Color color,
                     int depth = 0, Color backing = {0, 0, 0, 0}) {
    labels_.add(rect, std::move(text), font_size, color, depth, backing);
  }

  // The passes, public so that tests and tools can draw into their own Draw2D.
  void draw_canvases(Draw2D& draw);
  void draw_overlay(Draw2D& draw) { labels_.draw(draw); }

  void on_frame_begin(Runtime& runtime) override;
  void on_frame_end(Runtime&) override { labels_.next_frame(); }

private:
  void register_passes(Renderer& renderer);
  void install_tap_resolver(Input& input);

  Runtime& runtime_;
  Renderer* renderer_ = nullptr;
  bool passes_registered_ = false;
  bool resolver_installed_ = false;
  Vec2 screen_size_{1080, 1920};

  ScreenLayout layout_;
  TouchRouter touches_;
  TextFocus focus_;
  OverlayLabels labels_;
};

// Every interface component type, by name.
void register_ui_components();
// Loaders for interface assets (fonts: .ttf / .otf).
void register_ui_assets(AssetDatabase& db);

} // namespace zc
