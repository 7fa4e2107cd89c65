#ifndef NUMFILTER_FRAME_EXPORT_CALL_H
#define NUMFILTER_FRAME_EXPORT_CALL_H

// The one way a stream export runs its body. Each export call starts with
// its output open again (an SOAbort of an earlier call that returned to us
// silenced only that call), and running out of memory inside the body
// (WString and the standard strings throw) becomes SOAbort(13) instead of
// an exception crossing into the host.

#include <new>

#include "filter/frame/filter_proc.h"
#include "filter/host/output_routines.h"

// Runs body() for `proc` and returns its result, or `onNoMemory` after
// SOAbort(13) when it threw std::bad_alloc.
template <typename Result, typename Body>
inline Result ExportCall(FilterProc* proc, Result onNoMemory, Body&& body) noexcept {
  proc->aborted = 0;
  try {
    return body();
  } catch (const std::bad_alloc&) {
    SOAbort(proc, kAbortNoMemory);
    return onNoMemory;
  }
}

// The same for a body without a result.
template <typename Body>
inline void ExportCall(FilterProc* proc, Body&& body) noexcept {
  proc->aborted = 0;
  try {
    body();
  } catch (const std::bad_alloc&) {
    SOAbort(proc, kAbortNoMemory);
  }
}

#endif
