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

HANDLE GetProcessHeap();
void* HeapAlloc(HANDLE heap, DWORD flags, size_t bytes);
void* HeapReAlloc(HANDLE heap, DWORD flags, void* block, size_t bytes);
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
