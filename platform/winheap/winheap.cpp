#include "platform/winheap/winheap.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

// Every block carries its size in front, so that HeapReAlloc can zero what
// it adds and LiveBlocks stays exact. The header keeps the block aligned as
// malloc would.
struct alignas(std::max_align_t) BlockHeader {
  size_t bytes;
};

std::atomic<uint64_t> allocationCount{0};
std::atomic<uint64_t> failAt{0};  // allocation number that fails; 0 none
std::atomic<int64_t> liveBlocks{0};

// The heap handle: any fixed non-null address will do.
char processHeap;

// Counts an allocation and tells whether it is the one made to fail.
bool CountAndCheckFailure() {
  uint64_t number = ++allocationCount;
  uint64_t target = failAt.load();
  if (target != 0 && number == target) {
    failAt.compare_exchange_strong(target, 0);
    return true;
  }
  return false;
}

BlockHeader* HeaderOf(void* block) { return static_cast<BlockHeader*>(block) - 1; }

}  // namespace

HANDLE GetProcessHeap() { return &processHeap; }

// A block of at least `bytes` bytes (a zero-byte block is a valid block);
// null when the fault injection says so or malloc fails.
void* HeapAlloc(HANDLE, DWORD flags, size_t bytes) {
  if (CountAndCheckFailure()) return nullptr;
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  void* raw = (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, sizeof(BlockHeader) + bytes)
                                         : std::malloc(sizeof(BlockHeader) + bytes);
  if (raw == nullptr) return nullptr;
  BlockHeader* header = static_cast<BlockHeader*>(raw);
  header->bytes = bytes;
  ++liveBlocks;
  return header + 1;
}

// As on Windows: a null block fails; on failure the old block stays valid
// and unchanged.
void* HeapReAlloc(HANDLE, DWORD flags, void* block, size_t bytes) {
  if (block == nullptr) return nullptr;
  if (CountAndCheckFailure()) return nullptr;
  if (bytes > SIZE_MAX - sizeof(BlockHeader)) return nullptr;
  BlockHeader* old = HeaderOf(block);
  size_t oldBytes = old->bytes;
  void* raw = std::realloc(old, sizeof(BlockHeader) + bytes);
  if (raw == nullptr) return nullptr;
  BlockHeader* header = static_cast<BlockHeader*>(raw);
  header->bytes = bytes;
  if ((flags & HEAP_ZERO_MEMORY) && bytes > oldBytes) {
    std::memset(reinterpret_cast<char*>(header + 1) + oldBytes, 0, bytes - oldBytes);
  }
  return header + 1;
}

// Freeing null does nothing and succeeds.
BOOL HeapFree(HANDLE, DWORD, void* block) {
  if (block == nullptr) return 1;
  std::free(HeaderOf(block));
  --liveBlocks;
  return 1;
}

namespace winheap {

void FailAllocation(uint64_t n) { failAt = n == 0 ? 0 : allocationCount.load() + n; }

uint64_t AllocationCount() { return allocationCount.load(); }

int64_t LiveBlocks() { return liveBlocks.load(); }

}  // namespace winheap
