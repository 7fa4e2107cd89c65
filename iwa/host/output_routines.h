#ifndef NUMFILTER_IWA_HOST_OUTPUT_ROUTINES_H
#define NUMFILTER_IWA_HOST_OUTPUT_ROUTINES_H

// The calls the filter makes through the FilterProc's routine table; the
// IDs and prototypes are the published ones. Every routine takes its own
// arguments and then the two user words.
//
// A call made after SOAbort returned in the same export call is dropped, so
// a host whose SOAbort returns sees nothing more. An entry that holds the
// no-op routine, or nothing, is not called at all.

#include <cstdint>

#include "iwa/frame/filter_proc.h"
#include "numfilter/numfilter.h"

// Index of a routine ID in FilterProc::routines; -1 when the ID has none.
inline int RoutineSlot(int id) {
  if (id < 1 || id > kSOIdMax || id == 119 || id == 120) return -1;
  return id < 119 ? id - 1 : id - 3;
}

namespace output {

template <typename Fn>
inline Fn Routine(const FilterProc* proc, int id) {
  if (proc->aborted) return nullptr;
  SORoutine r = proc->routines[RoutineSlot(id)];
  if (r == nullptr || r == &SODummy) return nullptr;
  return reinterpret_cast<Fn>(r);
}

}  // namespace output

inline void SOEmitChar(FilterProc* p, uint16_t unit) {
  if (auto f = output::Routine<SOEmitCharFn>(p, kSOEmitChar)) f(unit, p->userWord1, p->userWord2);
}
inline void SOEmitCode(FilterProc* p, uint16_t code) {
  if (auto f = output::Routine<SOEmitCodeFn>(p, kSOEmitCode)) f(code, p->userWord1, p->userWord2);
}
inline void SOEmitBreak(FilterProc* p, int32_t kind) {
  if (auto f = output::Routine<SOEmitBreakFn>(p, kSOEmitBreak)) f(kind, 0, p->userWord1, p->userWord2);
}
inline void SOBeginColumns(FilterProc* p) {
  if (auto f = output::Routine<SOBeginColumnsFn>(p, kSOBeginColumns)) f(p->userWord1, p->userWord2);
}
inline void SOEndColumns(FilterProc* p) {
  if (auto f = output::Routine<SOEndColumnsFn>(p, kSOEndColumns)) f(p->userWord1, p->userWord2);
}
inline void SOSectionKind(FilterProc* p, int32_t kind, int32_t a, int32_t b) {
  if (auto f = output::Routine<SOSectionKindFn>(p, kSOSectionKind)) f(kind, a, b, p->userWord1, p->userWord2);
}
// Marks the call as aborted before the host sees it: whatever the host's
// SOAbort does, nothing more goes out in this export call.
inline void SOAbort(FilterProc* p, int32_t code) {
  auto f = output::Routine<SOAbortFn>(p, kSOAbort);
  p->aborted = 1;
  if (f) f(code, p->userWord1, p->userWord2);
}
inline void SOOpenBlock(FilterProc* p, uint32_t tag, uint32_t number, uint32_t* word) {
  if (auto f = output::Routine<SOOpenBlockFn>(p, kSOOpenBlock)) f(tag, number, word, p->userWord1, p->userWord2);
}
inline void SOCloseBlock(FilterProc* p, uint32_t tag) {
  if (auto f = output::Routine<SOCloseBlockFn>(p, kSOCloseBlock)) f(tag, -1, p->userWord1, p->userWord2);
}
inline void SOAddString(FilterProc* p, const uint16_t* text, uint32_t charSet, uint32_t count, uint32_t* handle) {
  if (auto f = output::Routine<SOAddStringFn>(p, kSOAddString))
    f(text, charSet, count, handle, p->userWord1, p->userWord2);
}
inline void SOColumnEntry(FilterProc* p, uint32_t width, uint32_t nameHandle) {
  if (auto f = output::Routine<SOColumnEntryFn>(p, kSOColumnEntry)) f(width, nameHandle, 2, p->userWord1, p->userWord2);
}
inline void SOSkipCells(FilterProc* p, int32_t count) {
  if (auto f = output::Routine<SOSkipCellsFn>(p, kSOSkipCells)) f(count, 0, 0, 0, p->userWord1, p->userWord2);
}
inline void SOTextCell(FilterProc* p) {
  if (auto f = output::Routine<SOTextCellFn>(p, kSOTextCell)) f(0, 0, 0, p->userWord1, p->userWord2);
}
inline void SOValueCell(FilterProc* p, uint32_t format) {
  if (auto f = output::Routine<SOValueCellFn>(p, kSOValueCell)) f(2, 0, format, p->userWord1, p->userWord2);
}
inline void SOCellValue(FilterProc* p, int32_t kind, const double* value) {
  if (auto f = output::Routine<SOCellValueFn>(p, kSOCellValue)) f(kind, 0, value, p->userWord1, p->userWord2);
}
inline void SOSetCharSet(FilterProc* p, uint32_t charSet) {
  if (auto f = output::Routine<SOSetCharSetFn>(p, kSOSetCharSet)) f(charSet, p->userWord1, p->userWord2);
}
inline void SOSetAttr(FilterProc* p, int32_t attribute, uint32_t a, uint32_t b, uint32_t c) {
  if (auto f = output::Routine<SOSetAttrFn>(p, kSOSetAttr)) f(attribute, a, b, c, p->userWord1, p->userWord2);
}
inline void SOSectionName(FilterProc* p, uint32_t nameHandle) {
  if (auto f = output::Routine<SOSectionNameFn>(p, kSOSectionName)) f(nameHandle, 1, p->userWord1, p->userWord2);
}
inline void SOEmitText(FilterProc* p, const uint16_t* text, uint32_t count, uint32_t charSet) {
  if (auto f = output::Routine<SOEmitTextFn>(p, kSOEmitText)) f(text, count, charSet, p->userWord1, p->userWord2);
}

#endif
