#pragma once
// Memory of scene objects and components. Template copies make them by the thousand, so the
// objects and components of one copy share one allocation: while a NodeBlock is open on a thread,
// scene objects and components made on that thread are carved from it until it is full, and the
// block is freed with the last of them. Each carries a small header naming its block (or none).
#include <atomic>
#include <cstddef>

namespace zc::detail {

struct SharedNodeBlock;

void* new_node(std::size_t size);
void delete_node(void* node) noexcept;
// What one node of `size` bytes takes in a block.
std::size_t node_footprint(std::size_t size);
// Blocks not yet freed, on all threads; always 0 where nodes never share blocks (sanitizer builds).
std::size_t live_node_blocks();

// For the lists of an object's children and components, which a copy sets aside room for too.
template <class T> struct NodeAllocator {
  using value_type = T;
  NodeAllocator() = default;
  template <class U> NodeAllocator(const NodeAllocator<U>& /*other*/) noexcept {} // NOLINT
  T* allocate(std::size_t n) { return static_cast<T*>(new_node(n * sizeof(T))); }
  void deallocate(T* p, std::size_t /*n*/) noexcept { delete_node(p); }
  template <class U> bool operator==(const NodeAllocator<U>& /*other*/) const noexcept {
    return true;
  }
};

class NodeBlock {
public:
  explicit NodeBlock(std::size_t bytes);
  ~NodeBlock();
  NodeBlock(const NodeBlock&) = delete;
  NodeBlock& operator=(const NodeBlock&) = delete;

private:
  SharedNodeBlock* block_ = nullptr;
  // The block open before this one on this thread, reopened when this one closes.
  SharedNodeBlock* outer_;
  std::byte* outer_next_;
  std::byte* outer_end_;
};

} // namespace zc::detail
