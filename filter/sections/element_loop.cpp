#include "filter/sections/element_loop.h"

#include "filter/frame/filter_proc.h"

// The tag record and the extra word live here, one pair per loop, so a
// handler never owns reader state of its own.
int16_t RunElementLoop(ElementHandler handler, FilterProc* proc) {
  uint8_t stop = 0;
  TagRecord tag = {};
  uint32_t extra = 0;
  for (;;) {
    int16_t status = UTXMLReadNextTag(proc->state.reader, &tag, &extra);
    if (status != 0) return status;
    status = handler(&tag, &extra, &stop, proc);
    if (status != 0) return status;
    if (stop) return 0;
  }
}
