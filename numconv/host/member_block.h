#ifndef NUMCONV_HOST_MEMBER_BLOCK_H
#define NUMCONV_HOST_MEMBER_BLOCK_H

// Fresh memory for a whole member. On Linux a block of at least one huge
// page is mapped on a 2 MiB boundary, its length rounded up to whole huge
// pages, and marked for transparent huge pages: writing the member over it
// then faults once per 2 MiB instead of once per 4 KB page. Where the
// system has no huge pages it stays plain mapped memory; smaller blocks,
// blocks whose mapping fails and other systems use the heap.

#include <cstddef>

namespace numconv {

struct MemberBlock {
  unsigned char* bytes = nullptr;
  size_t mapped = 0;  // the length of the mapping; 0 for heap memory
};

// Null bytes when memory ran out.
MemberBlock AllocateMemberBlock(size_t size);
void FreeMemberBlock(MemberBlock* block);

}  // namespace numconv

#endif
