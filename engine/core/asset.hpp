#pragma once
// A shared reference to a loaded asset (configuration record, template, texture, clip...): the
// asset database loads each path once and hands out the same object.
#include "engine/core/shared_string.hpp"

#include <memory>

namespace zc {

template <class T> struct Asset {
  std::shared_ptr<T> ptr;
  // Relative to content/; empty for an asset given inline.
  SharedString path;
  // The asset's own name: its file name without extension, or the "$name" of an inline record.
  SharedString name;

  T* get() const { return ptr.get(); }
  T* operator->() const { return ptr.get(); }
  T& operator*() const { return *ptr; }
  explicit operator bool() const { return ptr != nullptr; }
  friend bool operator==(const Asset& a, const Asset& b) { return a.ptr == b.ptr; }
};

} // namespace zc
