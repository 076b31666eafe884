#pragma once
// Layout groups place their active children (with a RectTransform) inside their own rect, minus
// padding; a content size fitter sizes its object to the preferred size of what it holds.
// A child's preferred size is the preferred size of its own layout group or text, that of its
// content along the axes a scroll view scrolls, else its current size. Children of a group
// ignore their own anchors; a row or column that controls its children's size and is too short
// for them takes the difference from its scroll views, which can show the rest by scrolling.
#include "engine/core/reflect.hpp"
#include "engine/ui/graphics.hpp"

namespace zc {

struct Padding {
  float left = 0, right = 0, top = 0, bottom = 0;
  static void describe(Describer<Padding>& d);
};

class LayoutGroup : public Component {
public:
  Padding padding;
  TextAnchor child_alignment = TextAnchor::upper_left;

  // Preferred size along an axis (0 x, 1 y), canvas units; height may depend on the width.
  virtual float preferred(int axis, float width, float scale) const = 0;
  // Rects for the children, in the order of `children`, inside `own` (canvas units).
  virtual void arrange(const Rect& own, const std::vector<RectTransform*>& children,
                       std::vector<Rect>& out, float scale) const = 0;

protected:
  void on_enable() override { ui_detail::mark_layout_dirty(); }
  void on_disable() override { ui_detail::mark_layout_dirty(); }
};

// A row (horizontal) or column (vertical) of children. With control child size on an axis the
// group sets the children's size on it to their preferred size, or to all the room there is with
// force expand.
class LinearLayoutGroup : public LayoutGroup {
public:
  float spacing = 0;
  bool control_child_width = false;
  bool control_child_height = false;
  bool child_force_expand_width = false;
  bool child_force_expand_height = false;

  float preferred(int axis, float width, float scale) const override;
  void arrange(const Rect& own, const std::vector<RectTransform*>& children, std::vector<Rect>& out,
               float scale) const override;

protected:
  explicit LinearLayoutGroup(int main_axis) : main_(main_axis) {}
  template <class T> static void describe_linear(Describer<T>& d) {
    d.template field<Padding>("padding", &T::padding)
        .template field<float>("spacing", &T::spacing, kCoordinateRange)
        .template field<TextAnchor>("childAlignment", &T::child_alignment)
        .template field<bool>("controlChildWidth", &T::control_child_width)
        .template field<bool>("controlChildHeight", &T::control_child_height)
        .template field<bool>("childForceExpandWidth", &T::child_force_expand_width)
        .template field<bool>("childForceExpandHeight", &T::child_force_expand_height);
  }

private:
  int main_;
};

class VerticalLayoutGroup : public LinearLayoutGroup {
public:
  VerticalLayoutGroup() : LinearLayoutGroup(1) {}
  static void describe(Describer<VerticalLayoutGroup>& d);
};

class HorizontalLayoutGroup : public LinearLayoutGroup {
public:
  HorizontalLayoutGroup() : LinearLayoutGroup(0) {}
  static void describe(Describer<HorizontalLayoutGroup>& d);
};

enum class GridConstraint { flexible, fixed_column_count, fixed_row_count };
constexpr auto enum_names(GridConstraint) {
  return std::array{std::pair{"Flexible", GridConstraint::flexible},
                    std::pair{"FixedColumnCount", GridConstraint::fixed_column_count},
                    std::pair{"FixedRowCount", GridConstraint::fixed_row_count}};
}

// Fixed-size cells, filled row by row from the top-left.
class GridLayoutGroup : public LayoutGroup {
public:
  Vec2 cell_size{100, 100};
  Vec2 spacing{0, 0};
  GridConstraint constraint = GridConstraint::flexible;
  int constraint_count = 2;

  static void describe(Describer<GridLayoutGroup>& d);

  float preferred(int axis, float width, float scale) const override;
  void arrange(const Rect& own, const std::vector<RectTransform*>& children, std::vector<Rect>& out,
               float scale) const override;

private:
  // Columns and rows for `count` children in `width`.
  std::pair<int, int> grid_shape(std::size_t count, float width) const;
};

enum class FitMode { unconstrained, preferred_size };
constexpr auto enum_names(FitMode) {
  return std::array{std::pair{"Unconstrained", FitMode::unconstrained},
                    std::pair{"PreferredSize", FitMode::preferred_size}};
}

class ContentSizeFitter : public Component {
public:
  FitMode horizontal_fit = FitMode::unconstrained;
  FitMode vertical_fit = FitMode::unconstrained;
  // With limit_to_parent a fitted size stays within the parent's, less parent_margin: a sheet
  // grows with what it holds up to the room the screen has.
  bool limit_to_parent = false;
  Vec2 parent_margin{0, 0};

  static void describe(Describer<ContentSizeFitter>& d);

protected:
  void on_enable() override { ui_detail::mark_layout_dirty(); }
  void on_disable() override { ui_detail::mark_layout_dirty(); }
};

// The children a layout group places.
std::vector<RectTransform*> layout_children(const SceneObject& object);
// Preferred size of an object along an axis in canvas units (see the top of this file).
float preferred_size(const SceneObject& object, int axis, float width, float scale);

} // namespace zc
