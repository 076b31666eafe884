#pragma once
// Field and operation descriptions. A component or record type describes itself once:
//
//   static void describe(zc::Describer<Toast>& d);             // toast.hpp
//
//   void Toast::describe(zc::Describer<Toast>& d) {            // toast.cpp
//     d.field("duration", &Toast::duration).field("label", &Toast::label);
//     d.operation("Show", &Toast::Show);
//   }
//
// and that description drives loading from content files, instantiate (copy with reference
// remapping) and the JSON dump of the live scene. A describe body binds each field to the codec
// of its type, so the file that defines it includes engine/core/describer_impl.hpp; a header that
// only declares it needs no more than this one.
#include "engine/core/asset.hpp"
#include "engine/core/content_error.hpp"
#include "engine/core/enum_names.hpp"
#include "engine/core/event.hpp"
#include "engine/core/handle.hpp"
#include "engine/core/math.hpp"
#include "engine/core/scene_object.hpp"

#include <concepts>
#include <memory>
#include <string>
#include <type_traits>

namespace zc {

struct RecordType;
struct ComponentType;

// A setting comes from content; run-time state is kept by the component itself: dumped and copied
// like a setting, but a content file that sets it is a content error.
enum class FieldRole { setting, state };

// The numbers a field accepts, each number of a vector field: content outside is an error.
struct NumberRange {
  double min = 0;
  double max = 0;
};
// Content coordinates: positions, sizes, scales, anchors and rotations. Every number of a Vec2,
// Vec3 or Vec4 in content keeps to it, and a scalar geometry field takes it in its describe. It
// is far beyond any screen or scene and keeps every pixel a layout gives from it finite and
// within an int.
inline constexpr NumberRange kCoordinateRange{-1e6, 1e6};

namespace detail {
// What the calls below add to the type's description; engine/core/describer_impl.hpp.
template <class T> struct DescriberImpl;
} // namespace detail

template <class T> class Describer {
public:
  explicit Describer(RecordType& record, ComponentType* component = nullptr)
      : record_(record), component_(component) {}

  // A setting: content files may set it.
  template <class F> Describer& field(const std::string& name, F T::*member) {
    Impl::add_field(*this, name, member, FieldRole::setting);
    return *this;
  }
  // A setting whose numbers (each of a vector's) content must keep within `range`.
  template <class F> Describer& field(const std::string& name, F T::*member, NumberRange range) {
    Impl::add_ranged(*this, name, member, range);
    return *this;
  }
  // A setting that content must give: a null reference or asset (or one that `problem` refuses,
  // when given) is a content error when the file that holds it has loaded.
  template <class F>
  Describer& required(const std::string& name, F T::*member,
                      std::string (*problem)(const F&) = nullptr) {
    Impl::add_required(*this, name, member, problem);
    return *this;
  }
  // Run-time state: dumped and copied, refused in content files.
  template <class F> Describer& state(const std::string& name, F T::*member) {
    Impl::add_field(*this, name, member, FieldRole::state);
    return *this;
  }
  // A setting that is never shown (a password): loaded and copied like any other, dumped as
  // "***" when set, so that no scene dump carries it.
  Describer& secret(const std::string& name, std::string T::*member) {
    Impl::add_secret(*this, name, member);
    return *this;
  }
  // A setting that scene animations (TweenAnimation) may drive by its name. They write it through
  // `set` when one is given, for a component that has to notice the change.
  template <class F>
  Describer& animated(const std::string& name, F T::*member, void (T::*set)(F) = nullptr) {
    static_assert(std::same_as<F, float> || std::same_as<F, Vec2> || std::same_as<F, Vec3>,
                  "an animated field is a float, Vec2 or Vec3");
    Impl::add_animated(*this, name, member, set);
    return *this;
  }

  // An operation content can bind an event to; arguments are ints, floats, bools, strings or
  // named enumerations (a name or a number, checked when the binding loads).
  template <class... Args> Describer& operation(std::string name, void (T::*fn)(Args...)) {
    static_assert(std::is_base_of_v<Component, T>, "only components declare operations");
    Impl::add_operation(*this, std::move(name), fn);
    return *this;
  }

  // The static field that holds the type's live instance; events may target it by type name.
  Describer& instance(Handle<T>* live) {
    Impl::set_instance(*this, live);
    return *this;
  }

private:
  using Impl = detail::DescriberImpl<T>;
  friend Impl;

  RecordType& record_;
  ComponentType* component_;
  // A T to measure where fields lie, made when first needed.
  std::unique_ptr<T> probe_;
};

// A type with a description.
template <class T>
concept Described = requires(Describer<T>& d) {
  T::describe(d);
};

} // namespace zc
