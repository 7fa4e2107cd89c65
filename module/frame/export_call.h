#ifndef NUMFILTER_MODULE_FRAME_EXPORT_CALL_H
#define NUMFILTER_MODULE_FRAME_EXPORT_CALL_H

// The one way a stream export runs its body, in every module. Each export
// call starts with its output open again (an SOAbort of an earlier call
// that returned to us silenced only that call), and running out of memory
// inside the body (the strings throw) becomes SOAbort(13) instead of an
// exception crossing into the host.

#include <new>

#include "module/host/output_calls.h"

// Runs body() for `proc` and returns its result, or `onNoMemory` after
// SOAbort(13) when it threw std::bad_alloc.
template <typename Result, typename Proc, typename Body>
inline Result ExportCall(Proc* proc, Result onNoMemory, Body&& body) noexcept {
  proc->aborted = 0;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SOAbort(proc, kAbortNoMemory);
    return onNoMemory;
  }
}

// The same for a body without a result.
template <typename Proc, typename Body>
inline void ExportCall(Proc* proc, Body&& body) noexcept {
  proc->aborted = 0;
  try {
    body();
  } catch (const std::bad_alloc&) {
    SOAbort(proc, kAbortNoMemory);
  }
}

#endif
