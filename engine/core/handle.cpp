#include "engine/core/handle.hpp"

#include <mutex>
#include <new>
#include <vector>

namespace zc::detail {

#if defined(ZC_ADDRESS_SANITIZER)

// The sanitizer sees every anchor as an allocation of its own.
void* take_anchor_block(std::size_t size) { return ::operator new(size); }
void give_anchor_block(void* block, std::size_t /*size*/) noexcept { ::operator delete(block); }

#else

namespace {

constexpr std::size_t kBlock = 32; // an anchor's control block: vtable, counts, target
constexpr std::size_t kBlocksPerChunk = 16384;

struct FreeBlock {
  FreeBlock* next;
};

// Chunks stay until the process ends: a block may be on any thread's free list.
struct Chunks {
  std::mutex mutex;
  std::vector<void*> all;
  void* add() {
    void* chunk = ::operator new(kBlock* kBlocksPerChunk);
    const std::lock_guard lock(mutex);
    all.push_back(chunk);
    return chunk;
  }
};

Chunks& chunks() {
  static auto* kept = new Chunks; // never destroyed: anchors are freed until the very end
  return *kept;
}

thread_local FreeBlock* free_blocks = nullptr;

} // namespace

void* take_anchor_block(std::size_t size) {
  if (size > kBlock) return ::operator new(size);
  if (!free_blocks) {
    auto* chunk = static_cast<unsigned char*>(chunks().add());
    for (std::size_t i = kBlocksPerChunk; i-- > 0;) {
      auto* block = reinterpret_cast<FreeBlock*>(chunk + i * kBlock);
      block->next = free_blocks;
      free_blocks = block;
    }
  }
  FreeBlock* block = free_blocks;
  free_blocks = block->next;
  return block;
}

void give_anchor_block(void* block, std::size_t size) noexcept {
  if (size > kBlock) {
    ::operator delete(block);
    return;
  }
  auto* freed = static_cast<FreeBlock*>(block);
  freed->next = free_blocks;
  free_blocks = freed;
}

#endif

} // namespace zc::detail
