#ifndef NUMFILTER_MODULE_HOST_PROCESS_HEAP_H
#define NUMFILTER_MODULE_HOST_PROCESS_HEAP_H

// GetProcessHeap, HeapAlloc, HeapReAlloc and HeapFree: the system's on
// Windows, the stand-in elsewhere.
#ifdef _WIN32
#include <windows.h>
#else
#include "platform/winheap/winheap.h"
#endif

#endif
