#ifndef NUMFILTER_FRAME_EXPORTS_H
#define NUMFILTER_FRAME_EXPORTS_H

// The module's exported functions. These are the only symbols it shows;
// everything else is hidden. A host drives the module through them alone.

#include <cstdint>

#include "filter/frame/filter_proc.h"
#include "filter/host/host_file.h"
#include "filter/host/user_word.h"

#if defined(_WIN32)
#define NUMFILTER_EXPORT  // named in the module-definition file
#else
#define NUMFILTER_EXPORT __attribute__((visibility("default")))
#endif

typedef void (*EntryPoint)();

struct EntryTable {
  EntryPoint entries[36];  // entry n of the protocol is entries[n - 1]
};

extern "C" {

NUMFILTER_EXPORT void VwGetRtns(EntryTable* table, uint16_t version);
NUMFILTER_EXPORT FilterProc* VwAllocProc();
NUMFILTER_EXPORT void VwFreeProc(FilterProc* proc);
NUMFILTER_EXPORT uint32_t VwGetInfo(void* output, uint16_t code);
NUMFILTER_EXPORT void VwGetData(void* buffer, FilterProc* proc);
NUMFILTER_EXPORT void VwSetData(const void* buffer, FilterProc* proc);
NUMFILTER_EXPORT void VwLocalUp(UserWord handle, UserWord* result, FilterProc* proc);
NUMFILTER_EXPORT void VwLocalDown(UserWord handle, UserWord* result);
NUMFILTER_EXPORT void VwSetSoRtn(int16_t id, SORoutine routine, FilterProc* proc);
NUMFILTER_EXPORT void VwSetUser(UserWord word1, UserWord word2, FilterProc* proc);

// 0 when the document is open, 9 when it cannot be opened. `openInfo`, when
// given, receives two words: 1 and 0x14B00000.
NUMFILTER_EXPORT int16_t VwStreamOpen(HostFile* file, int32_t unused1, int32_t unused2, uint32_t* openInfo,
                                      FilterProc* proc);
NUMFILTER_EXPORT void VwStreamClose(int32_t unused, FilterProc* proc);
// 10 when the first call finds no table, 0 otherwise.
NUMFILTER_EXPORT int16_t VwStreamSection(int32_t unused, FilterProc* proc);
// Always 0.
NUMFILTER_EXPORT int16_t VwStreamRead(int32_t unused, FilterProc* proc);

// The null-operation routine (returns 0), under three names.
NUMFILTER_EXPORT int16_t VwStreamTell();
NUMFILTER_EXPORT int16_t VwStreamSeek();
NUMFILTER_EXPORT int16_t VwDoSpecial();

// The no-op routine, under four names.
NUMFILTER_EXPORT void SODummy();
NUMFILTER_EXPORT void VwStreamReadRecord();
NUMFILTER_EXPORT void VwGetSectionDataFunc();
NUMFILTER_EXPORT void VwSetSectionDataFunc();

}  // extern "C"

// Decimal UTF-16 text of `count` units to a signed 32-bit integer; 0 at the
// first unit that is not a digit (after an optional leading minus).
NUMFILTER_EXPORT int XL12WToI(const unsigned short* const text, unsigned int count);

#endif
