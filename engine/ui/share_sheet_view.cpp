#include "engine/ui/share_sheet_view.hpp"

#include "engine/platform/platform.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"

namespace zc {
namespace {

// Colours of the light theme's surface and accent.
constexpr Color kDim{0, 0, 0, 0.55f};
constexpr Color kSurface{1, 1, 1, 1};
constexpr Color kText{0.114f, 0.114f, 0.122f, 1};
constexpr Color kSecondaryText{0.431f, 0.431f, 0.451f, 1};
constexpr Color kAccent{1, 0.420f, 0.239f, 1};

RectTransform& place(SceneObject& o, Vec2 anchor_min, Vec2 anchor_max, Vec2 position, Vec2 size) {
  auto& rect = o.add_component<RectTransform>();
  rect.set_anchors(anchor_min, anchor_max);
  rect.set_anchored_position(position);
  rect.set_size_delta(size);
  return rect;
}

Text& label(SceneObject& parent, const std::string& name, const std::string& text, float size,
            Color color, Vec2 position, Vec2 box, TextAnchor alignment) {
  SceneObject& o = parent.create_child(name);
  place(o, {0.5f, 0.5f}, {0.5f, 0.5f}, position, box);
  auto& t = o.add_component<Text>();
  t.set_text(text);
  t.fontSize = size;
  t.color = color;
  t.alignment = alignment;
  return t;
}

Button& button(SceneObject& parent, const std::string& name, const std::string& caption,
               Vec2 position, Color fill, Color text_color, std::function<void()> action) {
  SceneObject& o = parent.create_child(name);
  place(o, {0.5f, 0.5f}, {0.5f, 0.5f}, position, {360, 140});
  auto& image = o.add_component<Image>();
  image.color = fill;
  auto& b = o.add_component<Button>();
  b.targetGraphic = &image;
  b.onClick.add_listener(std::move(action));
  label(o, name + "Caption", caption, 44, text_color, {0, 0}, {360, 140}, TextAnchor::middle_center)
      .raycastTarget = false;
  return b;
}

} // namespace

void ShareSheetView::on_frame_begin(Runtime& runtime) {
  auto* platform = runtime.service<Platform>();
  if (!platform) return;
  ShareSheet& sheet = platform->share_sheet();
  if (sheet.is_open() && !panel_) build(runtime, sheet.subject(), sheet.text());
  if (!sheet.is_open() && panel_) {
    panel_->destroy();
    panel_ = nullptr;
  }
}

void ShareSheetView::build(Runtime& runtime, const std::string& subject, const std::string& text) {
  SceneObject& root = runtime.create_object("ShareSheet");
  runtime.mark_persistent(root);
  auto& canvas = root.add_component<Canvas>();
  canvas.sortOrder = 1000;
  place(root, {0, 0}, {1, 1}, {0, 0}, {0, 0});

  SceneObject& dim = root.create_child("ShareDim");
  place(dim, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  dim.add_component<Image>().color = kDim;

  SceneObject& card = root.create_child("ShareCard");
  place(card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, 1000});
  card.add_component<Image>().color = kSurface;
  label(card, "ShareTitle", "Share", 64, kText, {0, 400}, {800, 90}, TextAnchor::middle_center);
  label(card, "ShareSubject", subject, 44, kText, {0, 290}, {800, 80}, TextAnchor::middle_center);
  label(card, "ShareText", text, 40, kSecondaryText, {0, 60}, {800, 360}, TextAnchor::upper_center);

  Platform* platform = runtime.service<Platform>();
  button(card, "ShareCopy", "Copy", {-200, -260}, kAccent, kSurface,
         [platform] { platform->share_sheet().copy(); });
  button(card, "ShareMail", "Mail", {200, -260}, kAccent, kSurface,
         [platform] { platform->share_sheet().mail(); });
  button(card, "ShareClose", "Close", {0, -410}, kSurface, kSecondaryText,
         [platform] { platform->share_sheet().close(); });
  panel_ = &root;
}

} // namespace zc
