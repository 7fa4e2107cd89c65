#ifndef NUMFILTER_HOST_OUTPUT_ROUTINES_H
#define NUMFILTER_HOST_OUTPUT_ROUTINES_H

// The calls the XML module makes through its FilterProc's routine table
// (the shared ones), and the abort that answers a reader's failure.

#include <cstdint>

#include "filter/frame/filter_proc.h"
#include "module/host/output_calls.h"
#include "numfilter/numfilter.h"

// The abort for a reader's failure: a reader that ran out of memory means
// memory is exhausted, any other failure an unreadable document.
inline int32_t AbortCodeFor(int16_t readerStatus) {
  return readerStatus == kXmlErrorMemory ? kAbortNoMemory : kAbortUnreadable;
}

#endif
