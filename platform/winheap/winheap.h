#ifndef PLATFORM_WINHEAP_WINHEAP_H
#define PLATFORM_WINHEAP_WINHEAP_H

// The process heap of Windows, for builds that are not Windows: the four
// calls the module makes, over malloc, with a fault-injection switch so that
// tests can make any allocation fail.

#include <cstddef>
#include <cstdint>

typedef void* HANDLE;
typedef uint32_t DWORD;
typedef int BOOL;

// The one flag honoured: the block (or the part HeapReAlloc adds) is zeroed.
#define HEAP_ZERO_MEMORY 0x00000008

// A fixed non-null handle; the calls below accept any handle.
HANDLE GetProcessHeap();
// Null when the allocation is made to fail or memory is exhausted. A block
// of zero bytes is a valid block.
void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
// As on Windows: a null block fails, and on failure the old block stays
// valid and unchanged. A call with a block counts as an allocation.
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, size_t bytes);
// Freeing null does nothing. Always succeeds (non-zero).
BOOL HeapFree(HANDLE heap, DWORD flags, void* block);

namespace winheap {

// Makes the n-th allocation from now (HeapAlloc or HeapReAlloc, counting
// from 1) fail, and every one after it succeed again. 0 turns failing off.
void FailAllocation(uint64_t n);
// Allocations (HeapAlloc and HeapReAlloc) made since the process started.
uint64_t AllocationCount();
// Blocks obtained and not yet freed.
int64_t LiveBlocks();

}  // namespace winheap

#endif
