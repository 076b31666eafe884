#include "engine/ui/ui_system.hpp"

#include "engine/tween/tween_animation.hpp"

#include "engine/assets/asset_database.hpp"
#include "engine/core/log.hpp"

#include <algorithm>
#include <cmath>

namespace zc {
namespace {

// Movement before a touch on a scroll view becomes a drag and stops being a press.
constexpr float kDragThreshold = 10;
constexpr ScreenRect kNoClip{-1e9f, -1e9f, 2e9f, 2e9f};

bool inside(const ScreenRect& r, Vec2 p) {
  return p.x >= r.x && p.y >= r.y && p.x <= r.x + r.width && p.y <= r.y + r.height;
}

ScreenRect intersect(const ScreenRect& a, const ScreenRect& b) {
  const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  const float x1 = std::min(a.x + a.width, b.x + b.width);
  const float y1 = std::min(a.y + a.height, b.y + b.height);
  return {x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

Color operator*(Color a, Color b) { return {a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a}; }

template <class T> T* nearest(SceneObject* o) {
  for (; o; o = o->parent()) {
    if (T* t = o->get_component<T>(); t && t->enabled()) return t;
  }
  return nullptr;
}

// Collects quads into as few triangle lists as the texture changes allow.
class Batcher {
public:
  explicit Batcher(Draw2D& draw) : draw_(draw) {}
  ~Batcher() { flush(); }
  Batcher(const Batcher&) = delete;
  Batcher& operator=(const Batcher&) = delete;

  void quad(const Texture* texture, float x0, float y0, float x1, float y1, Vec2 uv0, Vec2 uv1,
            Color c) {
    if (x1 <= x0 || y1 <= y0 || c.a <= 0) return;
    if (texture != texture_) flush();
    texture_ = texture;
    const auto base = static_cast<std::uint32_t>(vertices_.size());
    vertices_.push_back({{x0, y0}, {uv0.x, uv0.y}, c});
    vertices_.push_back({{x1, y0}, {uv1.x, uv0.y}, c});
    vertices_.push_back({{x1, y1}, {uv1.x, uv1.y}, c});
    vertices_.push_back({{x0, y1}, {uv0.x, uv1.y}, c});
    for (std::uint32_t k : {0u, 1u, 2u, 0u, 2u, 3u}) indices_.push_back(base + k);
  }
  void uses(Font& f) {
    if (std::find(fonts_.begin(), fonts_.end(), &f) == fonts_.end()) fonts_.push_back(&f);
  }
  void push_clip(const ScreenRect& r) {
    flush();
    draw_.push_clip(r);
  }
  void pop_clip() {
    flush();
    draw_.pop_clip();
  }
  void flush() {
    if (vertices_.empty()) return;
    for (Font* f : fonts_) f->sync_atlas();
    draw_.triangles(texture_, vertices_, indices_);
    vertices_.clear();
    indices_.clear();
  }

private:
  Draw2D& draw_;
  const Texture* texture_ = nullptr;
  std::vector<Vertex2D> vertices_;
  std::vector<std::uint32_t> indices_;
  std::vector<Font*> fonts_;
};

void draw_image(Batcher& b, const Image& image, const ScreenRect& r, float scale, float alpha) {
  Color c = image.color * image.tint;
  c.a *= alpha;
  const Sprite* sprite = image.sprite.get();
  const Texture* tex = sprite ? sprite->texture.get() : nullptr;
  if (!tex) {
    b.quad(nullptr, r.x, r.y, r.x + r.width, r.y + r.height, {0, 0}, {1, 1}, c);
    return;
  }
  const float tw = static_cast<float>(tex->width()), th = static_cast<float>(tex->height());
  const float sw = sprite->width(), sh = sprite->height();
  const Vec2 origin{sprite->rect.x, sprite->rect.y};
  const auto uv = [&](float sx, float sy) {
    return Vec2{(origin.x + sx) / tw, (origin.y + sy) / th};
  };
  if (image.type == ImageType::sliced && sprite->border != Vec4{0, 0, 0, 0}) {
    // Borders keep their size: one sprite pixel per canvas unit at 100 pixels per unit.
    const float unit = 100.0f / sprite->pixels_per_unit * scale;
    float l = sprite->border.x * unit, bo = sprite->border.y * unit;
    float rr = sprite->border.z * unit, t = sprite->border.w * unit;
    if (l + rr > r.width && l + rr > 0) {
      const float k = r.width / (l + rr);
      l *= k;
      rr *= k;
    }
    if (t + bo > r.height && t + bo > 0) {
      const float k = r.height / (t + bo);
      t *= k;
      bo *= k;
    }
    const float xs[4] = {r.x, r.x + l, r.x + r.width - rr, r.x + r.width};
    const float ys[4] = {r.y, r.y + t, r.y + r.height - bo, r.y + r.height};
    const float us[4] = {0, sprite->border.x, sw - sprite->border.z, sw};
    const float vs[4] = {0, sprite->border.w, sh - sprite->border.y, sh};
    for (int row = 0; row < 3; ++row) {
      for (int col = 0; col < 3; ++col) {
        b.quad(tex, xs[col], ys[row], xs[col + 1], ys[row + 1], uv(us[col], vs[row]),
               uv(us[col + 1], vs[row + 1]), c);
      }
    }
    return;
  }
  ScreenRect at = r;
  if (image.preserveAspect && sw > 0 && sh > 0 && r.width > 0 && r.height > 0) {
    const Vec2 pivot = image.get_component<RectTransform>()->pivot();
    const float aspect = sw / sh;
    if (r.width / r.height > aspect) {
      at.width = r.height * aspect;
      at.x += (r.width - at.width) * pivot.x;
    } else {
      at.height = r.width / aspect;
      at.y += (r.height - at.height) * (1 - pivot.y);
    }
  }
  b.quad(tex, at.x, at.y, at.x + at.width, at.y + at.height, uv(0, 0), uv(sw, sh), c);
}

// Glyph quads of a laid-out text whose block sits in `r` by `align`; returns the top-left of the
// first line and how many lines show.
void draw_glyphs(Batcher& b, Font& font, const TextLayout& layout, int pixel_size,
                 const ScreenRect& r, Vec2 align, bool truncate, Color c, Vec2* origin_out,
                 std::size_t* shown_out) {
  std::size_t shown = layout.lines.size();
  if (truncate && layout.line_height > 0) {
    shown = std::min(shown, static_cast<std::size_t>((r.height + 0.5f) / layout.line_height));
  }
  const float block = layout.line_height * static_cast<float>(shown);
  const float top = std::round(r.y + (r.height - block) * align.y);
  if (origin_out) *origin_out = {r.x, top};
  if (shown_out) *shown_out = shown;
  b.uses(font);
  const Texture* atlas = font.atlas().get();
  for (const TextLayout::Placed& p : layout.glyphs) {
    if (static_cast<std::size_t>(p.line) >= shown) break;
    if (p.advance <= 0 || p.code_point == U' ') continue;
    const TextLayout::Line& line = layout.lines[static_cast<std::size_t>(p.line)];
    const float left = r.x + (r.width - line.width) * align.x;
    const float baseline =
        std::round(top + layout.line_height * static_cast<float>(p.line) + layout.ascender);
    const Glyph& g = font.glyph(p.code_point, pixel_size);
    const float x0 = std::round(left + p.x) + static_cast<float>(g.bearing_x);
    const float y0 = baseline - static_cast<float>(g.bearing_y);
    b.quad(atlas, x0, y0, x0 + static_cast<float>(g.width), y0 + static_cast<float>(g.height),
           g.uv0, g.uv1, c);
  }
}

} // namespace

UiSystem::UiSystem(Runtime& runtime, Renderer* renderer) : runtime_(runtime), renderer_(renderer) {
  if (renderer_) register_passes(*renderer_);
  if (Input* input = runtime_.service<Input>()) install_tap_resolver(*input);
}

void UiSystem::install_tap_resolver(Input& input) {
  // Scripted taps press an interface object at its centre.
  input.set_target_resolver([this](const std::string& name) -> std::optional<Vec2> {
    RectTransform* rt = find_element(name);
    if (!rt) return std::nullopt;
    const ScreenRect r = rt->screen_rect();
    return Vec2{r.x + r.width / 2, r.y + r.height / 2};
  });
  resolver_installed_ = true;
}

UiSystem::~UiSystem() {
  if (!resolver_installed_) return;
  if (Input* input = runtime_.service<Input>()) input->set_target_resolver(nullptr);
}

Vec2 UiSystem::screen_size() const { return renderer_ ? renderer_->screen_size() : screen_size_; }

void UiSystem::register_passes(Renderer& renderer) {
  renderer.add_2d_pass([this](Draw2D& d) { draw_canvases(d); });
  renderer.add_2d_pass([this](Draw2D& d) { draw_overlay(d); });
  passes_registered_ = true;
}

// ---- layout ----

void UiSystem::ensure_layout() {
  const Vec2 screen = screen_size();
  const std::uint64_t frame = runtime_.time().frame_count();
  const std::uint64_t epoch = ui_detail::layout_epoch();
  if (epoch == laid_out_epoch_ && frame == laid_out_frame_ && screen == laid_out_screen_) return;
  laid_out_epoch_ = epoch;
  laid_out_frame_ = frame;
  laid_out_screen_ = screen;
  layout_screen_height_ = screen.y;
  canvases_.clear();
  viewports_.clear();

  std::vector<Canvas*> found;
  const auto collect = [&](auto& self, SceneObject& o) -> void {
    if (!o.active_in_hierarchy()) return;
    if (auto* c = o.get_component<Canvas>(); c && c->enabled()) {
      found.push_back(c);
      return;
    }
    for (const auto& child : o.children()) self(self, *child);
  };
  for (const Scene* scene : runtime_.scenes()) {
    for (const auto& root : scene->roots()) collect(collect, *root);
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const Canvas* a, const Canvas* b) { return a->sortOrder < b->sortOrder; });

  for (Canvas* canvas : found) {
    CanvasNodes& cn = canvases_.emplace_back();
    cn.canvas = canvas;
    cn.scale = canvas->scale_for(screen);
    const Rect whole{0, 0, screen.x / cn.scale, screen.y / cn.scale};
    if (auto* rt = canvas->get_component<RectTransform>()) {
      lay_out_node(canvas->object(), *rt, whole, kNoClip, cn);
    } else {
      lay_out_children(canvas->object(), whole, kNoClip, cn);
    }
  }
  // Layout itself marks nothing dirty, but what it calls may; this result stands.
  laid_out_epoch_ = ui_detail::layout_epoch();
}

void UiSystem::lay_out_children(SceneObject& parent, const Rect& parent_rect,
                                const ScreenRect& clip, CanvasNodes& out) {
  std::vector<RectTransform*> driven;
  std::vector<Rect> driven_rects;
  if (auto* group = parent.get_component<LayoutGroup>(); group && group->enabled()) {
    driven = layout_children(parent);
    group->arrange(parent_rect, driven, driven_rects, out.scale);
  }
  for (const auto& child : parent.children()) {
    if (!child->active_in_hierarchy()) continue;
    auto* rt = child->get_component<RectTransform>();
    if (!rt) continue;
    Rect r;
    if (auto it = std::find(driven.begin(), driven.end(), rt); it != driven.end()) {
      r = driven_rects[static_cast<std::size_t>(it - driven.begin())];
    } else {
      const Vec2 pmin = parent_rect.min(), psize = parent_rect.size();
      const Vec2 amin = pmin + rt->anchor_min_ * psize;
      const Vec2 amax = pmin + rt->anchor_max_ * psize;
      Vec2 size = (amax - amin) + rt->size_delta_;
      if (auto* fit = child->get_component<ContentSizeFitter>(); fit && fit->enabled()) {
        if (fit->horizontalFit == FitMode::preferred_size) {
          size.x = preferred_size(*child, 0, size.x, out.scale);
        }
        if (fit->verticalFit == FitMode::preferred_size) {
          size.y = preferred_size(*child, 1, size.x, out.scale);
        }
      }
      const Vec2 at = amin + (amax - amin) * rt->pivot_ + rt->anchored_position_;
      const Vec2 min = at - size * rt->pivot_;
      r = {min.x, min.y, size.x, size.y};
    }
    lay_out_node(*child, *rt, r, clip, out);
  }
}

void UiSystem::lay_out_node(SceneObject& object, RectTransform& rt, const Rect& r,
                            const ScreenRect& clip, CanvasNodes& out) {
  rt.rect_ = r;
  rt.scale_ = out.scale;
  rt.screen_height_ = layout_screen_height_;
  rt.canvas_ = out.canvas;
  const std::size_t index = out.nodes.size();
  Node& node = out.nodes.emplace_back();
  node.rect = &rt;
  node.graphic = object.get_component<Graphic>();
  node.group = object.get_component<OpacityGroup>();
  node.screen = {r.x * out.scale, layout_screen_height_ - (r.y + r.height) * out.scale,
                 r.width * out.scale, r.height * out.scale};
  node.clip = clip;
  bool clips = object.get_component<RectMask>() != nullptr;
  if (auto* scroll = object.get_component<ScrollRect>()) {
    if (const RectTransform* view = scroll->viewport_rect()) viewports_.push_back(view);
  }
  clips = clips || std::find(viewports_.begin(), viewports_.end(), &rt) != viewports_.end();
  node.clips_children = clips;
  const ScreenRect inner = clips ? intersect(clip, node.screen) : clip;
  lay_out_children(object, r, inner, out);
  out.nodes[index].end = out.nodes.size();
}

// ---- hit tests ----

SceneObject* UiSystem::hit_test(Vec2 p) {
  ensure_layout();
  for (auto cn = canvases_.rbegin(); cn != canvases_.rend(); ++cn) {
    for (auto n = cn->nodes.rbegin(); n != cn->nodes.rend(); ++n) {
      const Graphic* g = n->graphic;
      if (!g || !g->enabled() || !g->raycastTarget) continue;
      if (!inside(n->screen, p) || !inside(n->clip, p)) continue;
      SceneObject& o = n->rect->object();
      bool blocked = false;
      for (const SceneObject* a = &o; a && !blocked; a = a->parent()) {
        const auto* group = a->get_component<OpacityGroup>();
        blocked = group && group->enabled() && (!group->blocksRaycasts || group->alpha <= 0);
      }
      if (!blocked) return &o;
    }
  }
  return nullptr;
}

bool UiSystem::is_pointer_over_ui(int finger) {
  const Input* input = runtime_.service<Input>();
  if (!input) return false;
  for (const Touch& t : input->touches()) {
    if (t.finger_id == finger) return is_pointer_over_ui(t.position);
  }
  return false;
}

RectTransform* UiSystem::find_element(const std::string& name_or_path) {
  ensure_layout();
  std::string_view key = name_or_path;
  const bool by_path = key.find('/') != std::string_view::npos;
  if (!key.empty() && key.front() == '/') key.remove_prefix(1);
  for (const CanvasNodes& cn : canvases_) {
    for (const Node& n : cn.nodes) {
      const SceneObject& o = n.rect->object();
      if (by_path ? o.path() == key : o.name() == key) return n.rect;
    }
  }
  return nullptr;
}

// ---- touches ----

void UiSystem::on_frame_begin(Runtime& runtime) {
  if (!passes_registered_) {
    if (Renderer* r = runtime.service<Renderer>()) {
      renderer_ = r;
      register_passes(*r);
    }
  }
  Input* input = runtime.service<Input>();
  if (input && !resolver_installed_) install_tap_resolver(*input);
  if (input) process_touches(*input);
}

void UiSystem::process_touches(const Input& input) {
  for (const Touch& t : input.touches()) {
    auto it = pointers_.find(t.finger_id);
    switch (t.phase) {
    case TouchPhase::began:
      if (it != pointers_.end()) release(it->second);
      touch_began(t);
      break;
    case TouchPhase::moved:
      if (it != pointers_.end()) touch_moved(t, it->second);
      break;
    case TouchPhase::stationary:
      break;
    case TouchPhase::ended:
      if (it != pointers_.end()) {
        touch_ended(t, it->second);
        pointers_.erase(it);
      }
      break;
    case TouchPhase::canceled:
      if (it != pointers_.end()) {
        release(it->second);
        pointers_.erase(it);
      }
      break;
    }
  }
  // Fingers that vanished without an end.
  for (auto it = pointers_.begin(); it != pointers_.end();) {
    const int finger = it->first;
    if (std::none_of(input.touches().begin(), input.touches().end(),
                     [&](const Touch& t) { return t.finger_id == finger; })) {
      release(it->second);
      it = pointers_.erase(it);
    } else {
      ++it;
    }
  }
}

namespace {
Vec2 to_canvas(const RectTransform& rt, Vec2 screen_point, float screen_height) {
  const float s = rt.scale();
  return {screen_point.x / s, (screen_height - screen_point.y) / s};
}
} // namespace

void UiSystem::touch_began(const Touch& t) {
  Pointer p;
  p.start = t.position;
  SceneObject* target = hit_test(t.position);
  p.target = target;
  if (Button* b = nearest<Button>(target); b && b->usable()) {
    p.button = b;
    b->set_pressed(true);
  }
  // The nearer of a slider and a scroll view takes the drag.
  for (SceneObject* o = target; o && !p.drag; o = o->parent()) {
    if (auto* s = o->get_component<Slider>(); s && s->enabled()) {
      if (s->usable()) {
        p.drag = static_cast<Component*>(s);
        p.dragging = true;
        s->point_at(to_canvas(*s->get_component<RectTransform>(), t.position, screen_size().y));
      }
      break;
    }
    if (auto* s = o->get_component<ScrollRect>(); s && s->enabled())
      p.drag = static_cast<Component*>(s);
  }
  InputField* field = nearest<InputField>(target);
  focus(field && field->usable() ? field : nullptr);
  pointers_[t.finger_id] = std::move(p);
}

void UiSystem::touch_moved(const Touch& t, Pointer& p) {
  Component* drag = p.drag.get();
  if (auto* slider = dynamic_cast<Slider*>(drag)) {
    if (slider->usable()) {
      slider->point_at(
          to_canvas(*slider->get_component<RectTransform>(), t.position, screen_size().y));
    }
    return;
  }
  auto* scroll = dynamic_cast<ScrollRect*>(drag);
  if (!scroll) return;
  Vec2 moved = t.delta;
  if (!p.dragging) {
    if (glm::length(t.position - p.start) < kDragThreshold) return;
    p.dragging = true;
    scroll->begin_drag();
    if (Button* b = p.button.get()) b->set_pressed(false);
    p.button = nullptr;
    moved = t.position - p.start;
  }
  const float s = scroll->get_component<RectTransform>()->scale();
  scroll->drag(Vec2{moved.x, -moved.y} / s);
}

void UiSystem::touch_ended(const Touch& t, Pointer& p) {
  Button* pressed = p.button.get();
  release(p);
  if (pressed && nearest<Button>(hit_test(t.position)) == pressed && pressed->usable()) {
    pressed->onClick.invoke();
  }
}

void UiSystem::release(Pointer& p) {
  if (Button* b = p.button.get()) b->set_pressed(false);
  if (auto* scroll = dynamic_cast<ScrollRect*>(p.drag.get()); scroll && p.dragging) {
    scroll->end_drag();
  }
  p.button = nullptr;
  p.drag = nullptr;
}

// ---- text input ----

void UiSystem::focus(InputField* field) {
  InputField* old = focused_.get();
  if (old == field) return;
  focused_ = field;
  if (old) {
    old->focused_ = false;
    old->composition_.clear();
    old->refresh();
    old->onEndEdit.invoke();
  }
  if (field) {
    field->focused_ = true;
    field->caret_byte_ = field->text_.size();
    field->refresh();
  }
  if (text_host_ && !old && field) text_host_->start_text_input();
  if (text_host_ && old && !field) text_host_->stop_text_input();
}

void UiSystem::insert_text(std::string_view utf8) {
  if (InputField* f = focused_.get()) f->insert_text(utf8);
}
void UiSystem::set_composition(std::string_view utf8, int cursor) {
  if (InputField* f = focused_.get()) f->set_composition(utf8, cursor);
}
void UiSystem::key(EditKey k) {
  if (InputField* f = focused_.get()) f->key(k);
}

// ---- drawing ----

void UiSystem::draw_canvases(Draw2D& draw) {
  ensure_layout();
  Batcher batch(draw);
  const bool caret_on = std::fmod(runtime_.time().unscaled_time(), 1.0) < 0.5;
  for (const CanvasNodes& cn : canvases_) {
    std::vector<std::pair<std::size_t, float>> alphas; // subtree end, alpha outside it
    std::vector<std::size_t> clips;                    // subtree ends
    float alpha = 1;
    for (std::size_t i = 0; i < cn.nodes.size(); ++i) {
      while (!alphas.empty() && i >= alphas.back().first) {
        alpha = alphas.back().second;
        alphas.pop_back();
      }
      while (!clips.empty() && i >= clips.back()) {
        batch.pop_clip();
        clips.pop_back();
      }
      const Node& n = cn.nodes[i];
      if (n.group && n.group->enabled()) {
        if (alpha * n.group->alpha <= 0) {
          i = n.end - 1; // nothing below shows
          continue;
        }
        alphas.emplace_back(n.end, alpha);
        alpha *= n.group->alpha;
      }
      if (n.graphic && n.graphic->enabled()) {
        if (const auto* image = dynamic_cast<const Image*>(n.graphic)) {
          draw_image(batch, *image, n.screen, cn.scale, alpha);
        } else if (auto* text = dynamic_cast<Text*>(n.graphic)) {
          Color c = text->color * text->tint;
          c.a *= alpha;
          Font& font = text->resolved_font();
          const TextLayout& layout = text->layout_for(n.rect->rect_.width, cn.scale);
          Vec2 origin;
          std::size_t shown = 0;
          draw_glyphs(batch, font, layout, text->pixel_size(cn.scale), n.screen,
                      anchor_fraction(text->alignment),
                      text->verticalOverflow == VerticalOverflow::truncate, c, &origin, &shown);
          InputField* field = focused_.get();
          if (caret_on && field && field->textComponent.get() == text) {
            // The caret sits before the glyph at its byte, or after the last one.
            const std::size_t at = field->display_caret_byte();
            float x = 0;
            int line = 0;
            for (const auto& g : layout.glyphs) {
              if (g.byte >= at) break;
              x = g.x + g.advance;
              line = g.line;
              if (g.code_point == U'\n') {
                x = 0;
                line = g.line + 1;
              }
            }
            const auto& l = layout.lines[std::min(layout.lines.size() - 1, std::size_t(line))];
            const float left =
                n.screen.x + (n.screen.width - l.width) * anchor_fraction(text->alignment).x;
            const float y = origin.y + layout.line_height * static_cast<float>(line);
            const float w = std::max(1.0f, std::round(2 * cn.scale));
            batch.quad(nullptr, std::round(left + x), y, std::round(left + x) + w,
                       y + layout.line_height, {0, 0}, {1, 1}, c);
          }
        }
      }
      if (n.clips_children) {
        batch.push_clip(n.screen);
        clips.push_back(n.end);
      }
    }
    while (!clips.empty()) {
      batch.pop_clip();
      clips.pop_back();
    }
  }
}

void UiSystem::overlay_label(const ScreenRect& rect, std::string text, float fontSize, Color color,
                             int depth) {
  labels_next_.push_back({rect, std::move(text), fontSize, color, depth});
}

void UiSystem::draw_overlay(Draw2D& draw) {
  const std::shared_ptr<Font>& font = Font::default_font();
  if (!font || labels_shown_.empty()) return;
  std::stable_sort(labels_shown_.begin(), labels_shown_.end(),
                   [](const Label& a, const Label& b) { return a.depth > b.depth; });
  Batcher batch(draw);
  for (const Label& l : labels_shown_) {
    const int px = std::max(1, static_cast<int>(std::lround(l.size)));
    const TextLayout layout = layout_text(*font, l.text, px, l.rect.width, 1);
    draw_glyphs(batch, *font, layout, px, l.rect, {0, 0}, false, l.color, nullptr, nullptr);
  }
}

void UiSystem::on_frame_end(Runtime&) {
  labels_shown_ = std::move(labels_next_);
  labels_next_.clear();
}

// ---- registration ----

void register_ui_components() {
  // Scene animations of interface objects: slide a panel, fade a group.
  TweenProperties::add(
      "anchoredPosition",
      [](SceneObject& o) {
        auto* rect = o.get_component<RectTransform>();
        return rect ? rect->anchored_position() : Vec2(0, 0);
      },
      [](SceneObject& o, Vec2 at) {
        if (auto* rect = o.get_component<RectTransform>()) rect->set_anchored_position(at);
      });
  TweenProperties::add(
      "alpha",
      [](SceneObject& o) {
        auto* group = o.get_component<OpacityGroup>();
        return group ? group->alpha : 1.0f;
      },
      [](SceneObject& o, float alpha) {
        if (auto* group = o.get_component<OpacityGroup>()) group->alpha = alpha;
      });
  register_component<RectTransform>("RectTransform");
  register_component<Canvas>("Canvas");
  register_component<RectMask>("RectMask");
  register_component<OpacityGroup>("OpacityGroup");
  register_component<Image>("Image");
  register_component<Text>("Text");
  register_component<Button>("Button");
  register_component<ScrollRect>("ScrollRect");
  register_component<Slider>("Slider");
  register_component<InputField>("InputField");
  register_component<VerticalLayoutGroup>("VerticalLayoutGroup");
  register_component<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  register_component<GridLayoutGroup>("GridLayoutGroup");
  register_component<ContentSizeFitter>("ContentSizeFitter");
}

void register_ui_assets(AssetDatabase& db) { register_font_loader(db); }

} // namespace zc
