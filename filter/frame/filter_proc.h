#ifndef NUMFILTER_FRAME_FILTER_PROC_H
#define NUMFILTER_FRAME_FILTER_PROC_H

// The per-instance record. Its first 576 bytes are the SectionSave that the
// host copies out and back in; the layout of that part is the same on every
// target, so a saved block means the same everywhere.

#include <cstddef>
#include <cstdint>

#include "filter/formats/style_table.h"
#include "module/host/output_calls.h"
#include "numfilter/numfilter.h"
#include "platform/quarto/quarto.h"

struct StreamState {
  // SectionSave
  XmlPosition readerPosition;
  uint8_t metadataSeen;
  uint8_t stylesheetEnded;
  int32_t gridColumns;
  int32_t gridRows;
  uint16_t sheetName[256];
  uint8_t unused[4];
  // Not saved
  HostFile* hostFile;
  HostFile* packageFile;
  HostFile* memberFile;
  uint32_t columnIndex;
  XmlReader* reader;
  StyleTable styleTable;
  StyleRef defaultDurationRef;
};


static_assert(offsetof(StreamState, readerPosition) == 0);
static_assert(offsetof(StreamState, metadataSeen) == 48);
static_assert(offsetof(StreamState, stylesheetEnded) == 49);
static_assert(offsetof(StreamState, gridColumns) == 52);
static_assert(offsetof(StreamState, gridRows) == 56);
static_assert(offsetof(StreamState, sheetName) == 60);
static_assert(offsetof(StreamState, unused) == 572);
static_assert(offsetof(StreamState, hostFile) == kSectionSaveSize);
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(offsetof(StreamState, packageFile) == 580);
static_assert(offsetof(StreamState, memberFile) == 584);
static_assert(offsetof(StreamState, columnIndex) == 588);
static_assert(offsetof(StreamState, reader) == 592);
static_assert(offsetof(StreamState, styleTable) == 596);
static_assert(offsetof(StreamState, defaultDurationRef) == 612);
static_assert(sizeof(StreamState) == kStreamStateSize);
#endif

struct FilterProc {
  StreamState state;
  SORoutine routines[kRoutineCount];
  UserWord userWord1;
  UserWord userWord2;
  FilterProc* self;
  // Set when SOAbort returned to us: the current export call emits nothing
  // more and unwinds. Cleared at the start of every export call.
  uint8_t aborted;
};

static_assert(offsetof(FilterProc, state) == 0);
#if UINTPTR_MAX == 0xFFFFFFFF
static_assert(offsetof(FilterProc, routines) == kStreamStateSize);
static_assert(offsetof(FilterProc, userWord1) == kStreamStateSize + 4 * kRoutineCount);
static_assert(offsetof(FilterProc, userWord2) == kStreamStateSize + 4 * kRoutineCount + 4);
static_assert(offsetof(FilterProc, self) == kStreamStateSize + 4 * kRoutineCount + 8);
#endif

#endif
