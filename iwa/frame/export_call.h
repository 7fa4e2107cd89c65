#ifndef NUMFILTER_IWA_FRAME_EXPORT_CALL_H
#define NUMFILTER_IWA_FRAME_EXPORT_CALL_H

// The one way a stream export runs its body: its output open again, and
// running out of memory inside it becomes SOAbort(13) instead of an
// exception crossing into the host.

#include <new>

#include "iwa/frame/filter_proc.h"
#include "iwa/host/output_routines.h"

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

#endif
