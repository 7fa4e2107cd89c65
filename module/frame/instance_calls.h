#ifndef NUMFILTER_MODULE_FRAME_INSTANCE_CALLS_H
#define NUMFILTER_MODULE_FRAME_INSTANCE_CALLS_H

// What the exports that look after the instance record do, the same in
// every module; each module's exports call these with its own FilterProc
// (a record whose first kSectionSaveSize bytes are the SectionSave, with
// `routines`, `userWord1`, `userWord2` and `self`).

#include <cstring>

#include "module/host/output_calls.h"
#include "module/host/process_heap.h"

// A zero-filled record from the process heap, or null when there is no
// room. Its routine entries stay empty until VwLocalUp.
template <typename Proc>
Proc* AllocProc() {
  auto* proc = static_cast<Proc*>(HeapAlloc(GetProcessHeap(), 0, sizeof(Proc)));
  if (proc == nullptr) return nullptr;
  std::memset(proc, 0, sizeof(Proc));
  proc->self = proc;
  return proc;
}

// Releases the record only; a document still open in it stays as it is.
template <typename Proc>
void FreeProc(Proc* proc) {
  if (proc == nullptr || proc->self == nullptr) return;
  HeapFree(GetProcessHeap(), 0, proc->self);
}

template <typename Proc>
void CopySaveOut(void* buffer, const Proc* proc) {
  static_assert(sizeof(proc->state) >= kSectionSaveSize);
  std::memcpy(buffer, &proc->state, kSectionSaveSize);
}

template <typename Proc>
void CopySaveIn(const void* buffer, Proc* proc) {
  std::memcpy(&proc->state, buffer, kSectionSaveSize);
}

// A handle and the address it stands for are one value here. Every routine
// entry becomes the no-op routine, so VwSetSoRtn must come after this.
template <typename Proc>
void ResetRoutines(UserWord handle, UserWord* result, Proc* proc) {
  if (result != nullptr) *result = handle;
  for (SORoutine& entry : proc->routines) entry = &SODummy;
}

// IDs without an entry (outside 1-141, and 119, 120) are ignored. 121 also
// takes the place of 4.
template <typename Proc>
void RegisterRoutine(int16_t id, SORoutine routine, Proc* proc) {
  if (routine == nullptr) routine = &SODummy;
  int slot = RoutineSlot(id);
  if (slot < 0) return;
  proc->routines[slot] = routine;
  if (id == 121) proc->routines[RoutineSlot(4)] = routine;
}

template <typename Proc>
void SetUserWords(UserWord word1, UserWord word2, Proc* proc) {
  proc->userWord1 = word1;
  proc->userWord2 = word2;
}

#endif
