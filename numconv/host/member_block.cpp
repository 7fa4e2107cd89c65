#include "numconv/host/member_block.h"

#include <cstdint>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace numconv {

#ifdef __linux__
namespace {

constexpr size_t kHugePage = size_t(2) << 20;

// The mapping, or an empty block when it cannot be made.
MemberBlock MapHugePages(size_t size) {
  if (size < kHugePage || size > SIZE_MAX - 2 * kHugePage) return MemberBlock{};
  const size_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
  // One huge page more than needed, so that an aligned run fits; the
  // unaligned ends go back at once.
  void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (raw == MAP_FAILED) return MemberBlock{};
  const uintptr_t first = reinterpret_cast<uintptr_t>(raw);
  const uintptr_t start = (first + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
  const size_t head = start - first;
  if (head != 0) munmap(raw, head);
  if (kHugePage - head != 0) munmap(reinterpret_cast<void*>(start + length), kHugePage - head);
  // A refusal (a kernel without huge pages) leaves ordinary pages.
  madvise(reinterpret_cast<void*>(start), length, MADV_HUGEPAGE);
  return MemberBlock{reinterpret_cast<unsigned char*>(start), length};
}

}  // namespace
#endif

MemberBlock AllocateMemberBlock(size_t size) {
#ifdef __linux__
  MemberBlock mapped = MapHugePages(size);
  if (mapped.bytes != nullptr) return mapped;
#endif
  // Not zeroed: the member is written over it, and untouched pages stay
  // unmapped.
  return MemberBlock{new (std::nothrow) unsigned char[size], 0};
}

void FreeMemberBlock(MemberBlock* block) {
#ifdef __linux__
  if (block->mapped != 0) {
    munmap(block->bytes, block->mapped);
    *block = MemberBlock{};
    return;
  }
#endif
  delete[] block->bytes;
  *block = MemberBlock{};
}

}  // namespace numconv
