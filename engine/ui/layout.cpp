#include "engine/ui/layout.hpp"

#include "engine/core/describer_impl.hpp"
#include "engine/ui/controls.hpp"

#include <algorithm>
#include <cmath>

namespace zc {

void Padding::describe(Describer<Padding>& d) {
  d.field("left", &Padding::left, kCoordinateRange)
      .field("right", &Padding::right, kCoordinateRange)
      .field("top", &Padding::top, kCoordinateRange)
      .field("bottom", &Padding::bottom, kCoordinateRange);
}

void VerticalLayoutGroup::describe(Describer<VerticalLayoutGroup>& d) { describe_linear(d); }

void HorizontalLayoutGroup::describe(Describer<HorizontalLayoutGroup>& d) { describe_linear(d); }

void GridLayoutGroup::describe(Describer<GridLayoutGroup>& d) {
  d.template field<Padding>("padding", &GridLayoutGroup::padding)
      .field("cellSize", &GridLayoutGroup::cell_size)
      .field("spacing", &GridLayoutGroup::spacing)
      .template field<TextAnchor>("childAlignment", &GridLayoutGroup::child_alignment)
      .field("constraint", &GridLayoutGroup::constraint)
      .field("constraintCount", &GridLayoutGroup::constraint_count);
}

void ContentSizeFitter::describe(Describer<ContentSizeFitter>& d) {
  d.field("horizontalFit", &ContentSizeFitter::horizontal_fit)
      .field("verticalFit", &ContentSizeFitter::vertical_fit)
      .field("limitToParent", &ContentSizeFitter::limit_to_parent)
      .field("parentMargin", &ContentSizeFitter::parent_margin);
}

std::vector<RectTransform*> layout_children(const SceneObject& object) {
  std::vector<RectTransform*> out;
  for (const auto& child : object.children()) {
    if (!child->active_self()) continue;
    if (auto* rt = child->get_component<RectTransform>()) out.push_back(rt);
  }
  return out;
}

namespace {

// The scroll view on `object` that scrolls along `axis`, with its content.
const ScrollRect* scrolling(const SceneObject& object, int axis) {
  const auto* scroll = object.get_component<ScrollRect>();
  if (!scroll || !scroll->enabled() || !scroll->content) return nullptr;
  return (axis == 0 ? scroll->horizontal : scroll->vertical) ? scroll : nullptr;
}

} // namespace

float preferred_size(const SceneObject& object, int axis, float width, float scale) {
  if (auto* group = object.get_component<LayoutGroup>(); group && group->enabled()) {
    return group->preferred(axis, width, scale);
  }
  if (const ScrollRect* scroll = scrolling(object, axis)) {
    return preferred_size(scroll->content->object(), axis, width, scale);
  }
  if (auto* text = object.get_component<Text>()) {
    return axis == 0 ? text->preferred_width(scale) : text->preferred_height(width, scale);
  }
  const auto* rt = object.get_component<RectTransform>();
  return rt ? rt->size_delta()[axis] : 0;
}

namespace {

float inner(const Padding& p, int axis, float size) {
  return size - (axis == 0 ? p.left + p.right : p.top + p.bottom);
}

} // namespace

float LinearLayoutGroup::preferred(int axis, float width, float scale) const {
  const auto children = layout_children(object());
  const float pad = axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
  const float child_width = inner(padding, 0, width);
  float total = 0;
  for (RectTransform* c : children) {
    const float w = axis == 1 && main_ == 1 && control_child_width && child_force_expand_width
                        ? child_width
                        : c->size_delta().x;
    const float s = preferred_size(c->object(), axis, w, scale);
    total = axis == main_ ? total + s : std::max(total, s);
  }
  if (axis == main_ && !children.empty()) {
    total += spacing * static_cast<float>(children.size() - 1);
  }
  return total + pad;
}

void LinearLayoutGroup::arrange(const Rect& own, const std::vector<RectTransform*>& children,
                                std::vector<Rect>& out, float scale) const {
  const int cross = 1 - main_;
  const bool control[2] = {control_child_width, control_child_height};
  const bool expand[2] = {child_force_expand_width, child_force_expand_height};
  const Vec2 room{inner(padding, 0, own.width), inner(padding, 1, own.height)};
  const Vec2 align = anchor_fraction(child_alignment);

  // Cross sizes first: a column's children's heights can depend on their widths.
  std::vector<Vec2> sizes(children.size());
  for (std::size_t i = 0; i < children.size(); ++i) {
    const SceneObject& o = children[i]->object();
    Vec2& s = sizes[i];
    s = children[i]->size_delta();
    if (control[cross]) {
      s[cross] = expand[cross] ? room[cross] : preferred_size(o, cross, s.x, scale);
    }
    if (control[main_]) s[main_] = preferred_size(o, main_, s.x, scale);
  }
  float total = 0;
  for (const Vec2& s : sizes) total += s[main_];
  if (!children.empty()) total += spacing * static_cast<float>(children.size() - 1);
  if (control[main_] && expand[main_] && !children.empty() && total < room[main_]) {
    const float extra = (room[main_] - total) / static_cast<float>(children.size());
    for (Vec2& s : sizes) s[main_] += extra;
    total = room[main_];
  }
  // Too little room: the scroll views give way, the last first, since they can scroll the rest.
  for (std::size_t i = children.size(); control[main_] && total > room[main_] && i-- > 0;) {
    if (!scrolling(children[i]->object(), main_)) continue;
    const float take = std::min(total - room[main_], sizes[i][main_]);
    sizes[i][main_] -= take;
    total -= take;
  }

  // Offsets from the top-left of the padded area, x right and y down, then into canvas units.
  const float left = own.x + padding.left;
  const float top = own.y + own.height - padding.top;
  float along = (room[main_] - total) * align[main_];
  out.clear();
  for (const Vec2& s : sizes) {
    Vec2 offset;
    offset[main_] = along;
    offset[cross] = (room[cross] - s[cross]) * align[cross];
    out.push_back({left + offset.x, top - offset.y - s.y, s.x, s.y});
    along += s[main_] + spacing;
  }
}

std::pair<int, int> GridLayoutGroup::grid_shape(std::size_t count, float width) const {
  const int n = static_cast<int>(count);
  // Counts beyond the children (a huge constraint, cells of no width) are cut to them before any
  // sum, so none overflows.
  const auto at_most_n = [n](int k) { return std::clamp(k, 1, std::max(n, 1)); };
  int cols = 1;
  if (constraint == GridConstraint::fixed_column_count) {
    cols = at_most_n(constraint_count);
  } else if (constraint == GridConstraint::fixed_row_count) {
    const int rows = at_most_n(constraint_count);
    cols = at_most_n((n + rows - 1) / rows);
  } else {
    const float room = inner(padding, 0, width) + spacing.x;
    cols = at_most_n(clamped_cast<int>(std::floor(room / (cell_size.x + spacing.x) + 0.001f)));
  }
  const int rows = n == 0 ? 0 : (n + cols - 1) / cols;
  return {cols, rows};
}

float GridLayoutGroup::preferred(int axis, float width, float) const {
  const auto [cols, rows] = grid_shape(layout_children(object()).size(), width);
  const int n = axis == 0 ? cols : rows;
  const float pad = axis == 0 ? padding.left + padding.right : padding.top + padding.bottom;
  return pad + static_cast<float>(n) * cell_size[axis] +
         static_cast<float>(std::max(n - 1, 0)) * spacing[axis];
}

void GridLayoutGroup::arrange(const Rect& own, const std::vector<RectTransform*>& children,
                              std::vector<Rect>& out, float) const {
  const auto [cols, rows] = grid_shape(children.size(), own.width);
  const Vec2 block{static_cast<float>(cols) * cell_size.x +
                       static_cast<float>(std::max(cols - 1, 0)) * spacing.x,
                   static_cast<float>(rows) * cell_size.y +
                       static_cast<float>(std::max(rows - 1, 0)) * spacing.y};
  const Vec2 room{inner(padding, 0, own.width), inner(padding, 1, own.height)};
  const Vec2 align = anchor_fraction(child_alignment);
  const float left = own.x + padding.left + (room.x - block.x) * align.x;
  const float top = own.y + own.height - padding.top - (room.y - block.y) * align.y;
  out.clear();
  for (std::size_t i = 0; i < children.size(); ++i) {
    const int col = static_cast<int>(i) % cols;
    const int row = static_cast<int>(i) / cols;
    out.push_back({left + static_cast<float>(col) * (cell_size.x + spacing.x),
                   top - static_cast<float>(row) * (cell_size.y + spacing.y) - cell_size.y,
                   cell_size.x, cell_size.y});
  }
}

} // namespace zc
