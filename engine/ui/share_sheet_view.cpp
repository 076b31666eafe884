#include "engine/ui/share_sheet_view.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/core/log.hpp"
#include "engine/platform/platform.hpp"
#include "engine/ui/controls.hpp"
#include "engine/ui/graphics.hpp"
#include "engine/ui/rect_transform.hpp"

namespace zc {
namespace {

struct Look {
  Color dim;
  Color surface;
  Color text;
  Color secondary_text;
  Color accent;
};

// The app's palette: surface, text and accent of each theme.
constexpr Look kLight{{0, 0, 0, 0.55f},
                      {1, 1, 1, 1},
                      {0.114f, 0.114f, 0.122f, 1},
                      {0.431f, 0.431f, 0.451f, 1},
                      {1, 0.420f, 0.239f, 1}};
constexpr Look kDark{{0, 0, 0, 0.7f},
                     {0.110f, 0.110f, 0.118f, 1},
                     {0.961f, 0.961f, 0.969f, 1},
                     {0.631f, 0.631f, 0.651f, 1},
                     {1, 0.541f, 0.361f, 1}};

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
  t.font_size = size;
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
  b.target_graphic = &image;
  b.on_click.add_listener(std::move(action));
  label(o, name + "Caption", caption, 44, text_color, {0, 0}, {360, 140}, TextAnchor::middle_center)
      .raycast_target = false;
  return b;
}

SceneObject* descendant(SceneObject& root, std::string_view name) {
  for (const auto& child : root.children()) {
    if (child->name() == name) return child.get();
    if (SceneObject* found = descendant(*child, name)) return found;
  }
  return nullptr;
}

} // namespace

void ShareCardTemplate::describe(Describer<ShareCardTemplate>& d) {
  d.field("card", &ShareCardTemplate::card);
}

void ShareCardTemplate::awake() {
  if (auto* view = runtime().service<ShareSheetView>()) view->set_card_template(card);
}

void ShareCardTemplate::on_destroy() {
  if (auto* view = runtime().service<ShareSheetView>()) view->set_card_template({});
}

void ShareSheetView::on_frame_begin(Runtime& runtime) {
  auto* platform = runtime.service<Platform>();
  if (!platform) return;
  ShareSheet& sheet = platform->share_sheet();
  // A new request replaces the card shown, as a second system sheet would.
  if (panel_ && (!sheet.is_open() || sheet.requests() != shown_request_)) {
    panel_->destroy();
    panel_ = nullptr;
  }
  if (sheet.is_open() && !panel_) {
    if (template_) {
      build_from_template(runtime, sheet.subject(), sheet.text());
    } else {
      build(runtime, sheet.subject(), sheet.text(), platform->dark_appearance());
    }
    shown_request_ = sheet.requests();
  }
}

void ShareSheetView::build_from_template(Runtime& runtime, const std::string& subject,
                                         const std::string& text) {
  SceneObject& root = instantiate(runtime, template_, nullptr);
  runtime.mark_persistent(root);
  for (const auto& [name, value] : {std::pair{"ShareSubject", &subject}, {"ShareText", &text}}) {
    Text* label = nullptr;
    if (SceneObject* o = descendant(root, name)) label = o->get_component<Text>();
    if (label) {
      label->set_text(*value);
    } else {
      log::error("share card '{}' has no text named {}", template_.path.str(), name);
    }
  }
  Platform* platform = runtime.service<Platform>();
  const std::pair<const char*, std::function<void()>> actions[] = {
      {"ShareCopy", [platform] { platform->share_sheet().copy(); }},
      {"ShareMail", [platform] { platform->share_sheet().mail(); }},
      {"ShareClose", [platform] { platform->share_sheet().close(); }}};
  for (const auto& [name, action] : actions) {
    Button* button = nullptr;
    if (SceneObject* o = descendant(root, name)) button = o->get_component<Button>();
    if (!button) {
      log::error("share card '{}' has no button named {}", template_.path.str(), name);
      continue;
    }
    button->on_click.add_listener(action);
  }
  panel_ = &root;
}

void ShareSheetView::build(Runtime& runtime, const std::string& subject, const std::string& text,
                           bool dark) {
  const Look& look = dark ? kDark : kLight;
  SceneObject& root = runtime.create_object("ShareSheet");
  runtime.mark_persistent(root);
  auto& canvas = root.add_component<Canvas>();
  canvas.sort_order = 1000;
  place(root, {0, 0}, {1, 1}, {0, 0}, {0, 0});

  SceneObject& dim = root.create_child("ShareDim");
  place(dim, {0, 0}, {1, 1}, {0, 0}, {0, 0});
  dim.add_component<Image>().color = look.dim;

  SceneObject& card = root.create_child("ShareCard");
  place(card, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {920, 1000});
  card.add_component<Image>().color = look.surface;
  label(card, "ShareTitle", "Share", 64, look.text, {0, 400}, {800, 90}, TextAnchor::middle_center);
  label(card, "ShareSubject", subject, 44, look.text, {0, 290}, {800, 80},
        TextAnchor::middle_center);
  label(card, "ShareText", text, 40, look.secondary_text, {0, 60}, {800, 360},
        TextAnchor::upper_center);

  Platform* platform = runtime.service<Platform>();
  button(card, "ShareCopy", "Copy", {-200, -260}, look.accent, look.surface,
         [platform] { platform->share_sheet().copy(); });
  button(card, "ShareMail", "Mail", {200, -260}, look.accent, look.surface,
         [platform] { platform->share_sheet().mail(); });
  button(card, "ShareClose", "Close", {0, -410}, look.surface, look.secondary_text,
         [platform] { platform->share_sheet().close(); });
  panel_ = &root;
}

} // namespace zc
