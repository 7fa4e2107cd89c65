// The instance record's exports for this module's FilterProc, and the
// identity the shared information codes report.

#include "filter/frame/filter_proc.h"
#include "module/frame/instance_calls.h"
#include "module/frame/module_identity.h"
#include "numfilter/numfilter.h"

const ModuleIdentity kModuleIdentity = {kStreamStateSize, kFileTypeNumbersXml};

extern "C" {

FilterProc* VwAllocProc() { return AllocProc<FilterProc>(); }
void VwFreeProc(FilterProc* proc) { FreeProc(proc); }
void VwGetData(void* buffer, FilterProc* proc) { CopySaveOut(buffer, proc); }
void VwSetData(const void* buffer, FilterProc* proc) { CopySaveIn(buffer, proc); }
void VwLocalUp(UserWord handle, UserWord* result, FilterProc* proc) { ResetRoutines(handle, result, proc); }
void VwSetSoRtn(int16_t id, SORoutine routine, FilterProc* proc) { RegisterRoutine(id, routine, proc); }
void VwSetUser(UserWord word1, UserWord word2, FilterProc* proc) { SetUserWords(word1, word2, proc); }

}  // extern "C"
