#ifndef NUMFILTER_IWA_FRAME_FILTER_PROC_H
#define NUMFILTER_IWA_FRAME_FILTER_PROC_H

// The per-instance record of the IWA module. Its first 576 bytes are the
// SectionSave: which table comes next and which one the next read sends.
// Everything else is worked out at open and never changes, so restoring a
// saved block costs a copy and nothing more.

#include <cstddef>
#include <cstdint>

#include "module/host/output_calls.h"
#include "numfilter/numfilter.h"

struct IwaDocument;

struct SectionSave {
  uint32_t nextTable;     // the table the next VwStreamSection announces
  uint32_t currentTable;  // the table VwStreamRead sends; valid once started
  uint8_t started;        // a section has been announced
  uint8_t unused[kSectionSaveSize - 9];
};
static_assert(sizeof(SectionSave) == kSectionSaveSize);

struct StreamState {
  SectionSave save;
  // Not saved
  HostFile* hostFile;
  HostFile* packageFile;
  IwaDocument* document;
};


struct FilterProc {
  StreamState state;
  SORoutine routines[kRoutineCount];
  UserWord userWord1;
  UserWord userWord2;
  FilterProc* self;
  // Set when SOAbort returned to us: the current export call emits nothing
  // more. Cleared at the start of every export call.
  uint8_t aborted;
};

static_assert(offsetof(FilterProc, state) == 0);

#endif
