#include "engine/core/node_memory.hpp"

#include <new>

namespace zc::detail {

struct SharedNodeBlock {
  // Nodes still alive in the block, plus kOpen while the block is open: nodes freed before it
  // closes cannot bring the count to zero.
  std::atomic<std::size_t> residents{0};
  std::size_t carved = 0;
};

namespace {

// The top bit but one: far above any count of nodes, on 32-bit size_t (wasm32) too.
constexpr std::size_t kOpen = std::size_t{1} << (sizeof(std::size_t) * 8 - 2);
constexpr std::size_t kAlign = alignof(std::max_align_t);

struct alignas(kAlign) Header {
  SharedNodeBlock* block;
};

constexpr std::size_t round_up(std::size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }

struct OpenBlock {
  SharedNodeBlock* block = nullptr;
  std::byte* next = nullptr;
  std::byte* end = nullptr;
};
thread_local OpenBlock open_block;
std::atomic<std::size_t> blocks_alive{0};

void release(SharedNodeBlock* block, std::size_t count) noexcept {
  if (block->residents.fetch_sub(count, std::memory_order_acq_rel) == count) {
    block->~SharedNodeBlock();
    ::operator delete(block);
    blocks_alive.fetch_sub(1, std::memory_order_relaxed);
  }
}

} // namespace

std::size_t node_footprint(std::size_t size) { return sizeof(Header) + round_up(size); }

std::size_t live_node_blocks() { return blocks_alive.load(std::memory_order_relaxed); }

void* new_node(std::size_t size) {
  OpenBlock& open = open_block;
  const std::size_t need = node_footprint(size);
  if (open.block && static_cast<std::size_t>(open.end - open.next) >= need) {
    auto* header = new (open.next) Header{open.block};
    open.next += need;
    ++open.block->carved;
    return header + 1;
  }
  auto* header = new (::operator new(sizeof(Header) + size)) Header{nullptr};
  return header + 1;
}

void delete_node(void* node) noexcept {
  if (!node) return;
  Header* header = static_cast<Header*>(node) - 1;
  if (SharedNodeBlock* block = header->block) {
    release(block, 1);
  } else {
    ::operator delete(header);
  }
}

NodeBlock::NodeBlock(std::size_t bytes)
    : outer_(open_block.block), outer_next_(open_block.next), outer_end_(open_block.end) {
#if defined(ZC_ADDRESS_SANITIZER)
  // The sanitizer sees every node as an allocation of its own.
  open_block = {};
  (void)bytes;
#else
  constexpr std::size_t kHead = round_up(sizeof(SharedNodeBlock));
  auto* memory = static_cast<std::byte*>(::operator new(kHead + bytes));
  block_ = new (memory) SharedNodeBlock;
  block_->residents.store(kOpen, std::memory_order_relaxed);
  blocks_alive.fetch_add(1, std::memory_order_relaxed);
  open_block = {block_, memory + kHead, memory + kHead + bytes};
#endif
}

NodeBlock::~NodeBlock() {
  open_block = {outer_, outer_next_, outer_end_};
  // The nodes carved from it become its residents; a block nothing was carved from goes now.
  if (block_) release(block_, kOpen - block_->carved);
}

} // namespace zc::detail
