// The instance record: creating and releasing it, the section save, the
// registration of the host's routines, and the routines that do nothing.

#include <cstdlib>
#include <cstring>

#include "numfilter/numfilter.h"
#include "iwa/host/output_routines.h"

extern "C" {

// A zero-filled FilterProc, or null when there is no
// room. Its routine entries stay empty until VwLocalUp.
FilterProc* VwAllocProc() {
  auto* proc = static_cast<FilterProc*>(std::calloc(1, sizeof(FilterProc)));
  if (proc == nullptr) return nullptr;
  std::memset(proc, 0, sizeof(FilterProc));
  proc->self = proc;
  return proc;
}

// Releases the record only; a document still open in it stays as it is.
void VwFreeProc(FilterProc* proc) {
  if (proc == nullptr || proc->self == nullptr) return;
  std::free(proc->self);
}

void VwGetData(void* buffer, FilterProc* proc) { std::memcpy(buffer, &proc->state, kSectionSaveSize); }

void VwSetData(const void* buffer, FilterProc* proc) { std::memcpy(&proc->state, buffer, kSectionSaveSize); }

// A handle and the address it stands for are one value here. Every routine
// entry becomes the no-op routine, so VwSetSoRtn must come after this.
void VwLocalUp(UserWord handle, UserWord* result, FilterProc* proc) {
  if (result != nullptr) *result = handle;
  for (SORoutine& entry : proc->routines) entry = &SODummy;
}

void VwLocalDown(UserWord handle, UserWord* result) {
  if (result != nullptr) *result = handle;
}

// IDs without an entry (outside 1-141, and 119, 120) are ignored. 121 also
// takes the place of 4.
void VwSetSoRtn(int16_t id, SORoutine routine, FilterProc* proc) {
  if (routine == nullptr) routine = &SODummy;
  int slot = RoutineSlot(id);
  if (slot < 0) return;
  proc->routines[slot] = routine;
  if (id == 121) proc->routines[RoutineSlot(4)] = routine;
}

void VwSetUser(UserWord word1, UserWord word2, FilterProc* proc) {
  proc->userWord1 = word1;
  proc->userWord2 = word2;
}

// The null-operation routine: no stream positioning, no special requests.
int16_t VwStreamTell() { return 0; }
int16_t VwStreamSeek() { return 0; }
int16_t VwDoSpecial() { return 0; }

// The no-op routine. Only SODummy is what VwLocalUp installs; the other
// names are entry points a host may look up.
void SODummy() {}
void VwStreamReadRecord() {}
void VwGetSectionDataFunc() {}
void VwSetSectionDataFunc() {}

}  // extern "C"

// Wraps on overflow: the value is built in unsigned 32-bit arithmetic.
int XL12WToI(const unsigned short* const text, unsigned int count) {
  if (count == 0) return 0;
  const bool negative = text[0] == u'-';
  uint32_t value = 0;
  for (unsigned int i = negative ? 1 : 0; i < count; ++i) {
    const unsigned digit = text[i] - u'0';
    if (digit > 9) return 0;
    value = value * 10 + digit;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}
