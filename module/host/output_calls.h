#ifndef NUMFILTER_MODULE_HOST_OUTPUT_CALLS_H
#define NUMFILTER_MODULE_HOST_OUTPUT_CALLS_H

// The calls a module makes through its FilterProc's routine table, for any
// module's FilterProc (a record with `routines`, `userWord1`, `userWord2`
// and `aborted`); the IDs and prototypes are the published ones. Every
// routine takes its own arguments and then the two user words.
//
// A call made after SOAbort returned in the same export call is dropped, so
// a host whose SOAbort returns sees nothing more. An entry that holds the
// no-op routine, or nothing, is not called at all.

#include <cstddef>
#include <cstdint>

#include "numfilter/numfilter.h"

// One routine entry per ID but 119 and 120.
enum : size_t { kRoutineCount = kSOIdMax - 2 };

// Index of a routine ID in FilterProc::routines; -1 when the ID has none.
inline int RoutineSlot(int id) {
  if (id < 1 || id > kSOIdMax || id == 119 || id == 120) return -1;
  return id < 119 ? id - 1 : id - 3;
}

namespace output {

template <typename Fn, typename Proc>
inline Fn Routine(const Proc* proc, int id) {
  if (proc->aborted) return nullptr;
  SORoutine r = proc->routines[RoutineSlot(id)];
  if (r == nullptr || r == &SODummy) return nullptr;
  return reinterpret_cast<Fn>(r);
}

}  // namespace output

template <typename Proc>
inline void SOEmitChar(Proc* p, uint16_t unit) {
  if (auto f = output::Routine<SOEmitCharFn>(p, kSOEmitChar)) f(unit, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOEmitCode(Proc* p, uint16_t code) {
  if (auto f = output::Routine<SOEmitCodeFn>(p, kSOEmitCode)) f(code, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOEmitBreak(Proc* p, int32_t kind) {
  if (auto f = output::Routine<SOEmitBreakFn>(p, kSOEmitBreak)) f(kind, 0, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOBeginColumns(Proc* p) {
  if (auto f = output::Routine<SOBeginColumnsFn>(p, kSOBeginColumns)) f(p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOEndColumns(Proc* p) {
  if (auto f = output::Routine<SOEndColumnsFn>(p, kSOEndColumns)) f(p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOSectionKind(Proc* p, int32_t kind, int32_t a, int32_t b) {
  if (auto f = output::Routine<SOSectionKindFn>(p, kSOSectionKind)) f(kind, a, b, p->userWord1, p->userWord2);
}
// Marks the call as aborted before the host sees it: whatever the host's
// SOAbort does, nothing more goes out in this export call.
template <typename Proc>
inline void SOAbort(Proc* p, int32_t code) {
  auto f = output::Routine<SOAbortFn>(p, kSOAbort);
  p->aborted = 1;
  if (f) f(code, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOOpenBlock(Proc* p, uint32_t tag, uint32_t number, uint32_t* word) {
  if (auto f = output::Routine<SOOpenBlockFn>(p, kSOOpenBlock)) f(tag, number, word, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOCloseBlock(Proc* p, uint32_t tag) {
  if (auto f = output::Routine<SOCloseBlockFn>(p, kSOCloseBlock)) f(tag, -1, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOAddString(Proc* p, const uint16_t* text, uint32_t charSet, uint32_t count, uint32_t* handle) {
  if (auto f = output::Routine<SOAddStringFn>(p, kSOAddString))
    f(text, charSet, count, handle, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOColumnEntry(Proc* p, uint32_t width, uint32_t nameHandle) {
  if (auto f = output::Routine<SOColumnEntryFn>(p, kSOColumnEntry)) f(width, nameHandle, 2, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOSkipCells(Proc* p, int32_t count) {
  if (auto f = output::Routine<SOSkipCellsFn>(p, kSOSkipCells)) f(count, 0, 0, 0, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOTextCell(Proc* p) {
  if (auto f = output::Routine<SOTextCellFn>(p, kSOTextCell)) f(0, 0, 0, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOValueCell(Proc* p, uint32_t format) {
  if (auto f = output::Routine<SOValueCellFn>(p, kSOValueCell)) f(2, 0, format, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOCellValue(Proc* p, int32_t kind, const double* value) {
  if (auto f = output::Routine<SOCellValueFn>(p, kSOCellValue)) f(kind, 0, value, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOSetCharSet(Proc* p, uint32_t charSet) {
  if (auto f = output::Routine<SOSetCharSetFn>(p, kSOSetCharSet)) f(charSet, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOSetAttr(Proc* p, int32_t attribute, uint32_t a, uint32_t b, uint32_t c) {
  if (auto f = output::Routine<SOSetAttrFn>(p, kSOSetAttr)) f(attribute, a, b, c, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOSectionName(Proc* p, uint32_t nameHandle) {
  if (auto f = output::Routine<SOSectionNameFn>(p, kSOSectionName)) f(nameHandle, 1, p->userWord1, p->userWord2);
}
template <typename Proc>
inline void SOEmitText(Proc* p, const uint16_t* text, uint32_t count, uint32_t charSet) {
  if (auto f = output::Routine<SOEmitTextFn>(p, kSOEmitText)) f(text, count, charSet, p->userWord1, p->userWord2);
}

#endif
