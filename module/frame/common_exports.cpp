// The exports that are the same in every module: the entry table, the
// information codes (with the module's own identity), the routines that do
// nothing, XL12WToI, and on Windows the module's load entry.

#include <cstring>

#include "module/frame/module_identity.h"
#include "numfilter/numfilter.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

template <typename Fn>
EntryPoint Entry(Fn fn) {
  return reinterpret_cast<EntryPoint>(fn);
}

template <typename T>
void Put(void* output, T value) {
  std::memcpy(output, &value, sizeof value);
}

}  // namespace

extern "C" {

// Fills as much of the host's table as `version` reaches; entries beyond
// it keep what the host put there. 35 and 36 are written for every version.
void VwGetRtns(EntryTable* table, uint16_t version) {
  auto set = [table](int n, EntryPoint entry) { table->entries[n - 1] = entry; };
  set(35, nullptr);
  set(36, nullptr);
  if (version == 0) return;
  set(1, Entry(&VwStreamOpen));
  set(2, Entry(&VwStreamSection));
  set(3, Entry(&VwStreamRead));
  set(4, Entry(&VwStreamTell));
  set(5, Entry(&VwStreamSeek));
  set(6, Entry(&VwGetInfo));
  set(7, Entry(&VwGetData));
  set(8, Entry(&VwSetData));
  set(9, Entry(&VwLocalUp));
  set(10, Entry(&VwLocalDown));
  set(11, Entry(&VwAllocProc));
  set(12, Entry(&VwFreeProc));
  set(13, Entry(&VwSetUser));
  set(14, Entry(&VwSetSoRtn));
  set(15, Entry(&VwStreamClose));
  set(16, nullptr);
  set(17, nullptr);
  set(18, Entry(&SODummy));
  if (version >= 19) set(19, Entry(&VwDoSpecial));
  if (version >= 23)
    for (int n = 20; n <= 23; ++n) set(n, nullptr);
  if (version >= 30)
    for (int n = 24; n <= 34; ++n) set(n, nullptr);
}

// 1 and the value written for a known code; 0 and the output untouched
// for any other.
uint32_t VwGetInfo(void* output, uint16_t code) {
  switch (code) {
    case 1: Put<uint16_t>(output, kSectionSaveSize); break;
    case 2: Put<uint16_t>(output, kModuleIdentity.stateSize); break;
    case 3: Put<uint16_t>(output, 544); break;
    case 4: Put<uint16_t>(output, 400); break;
    case 5: Put<uint16_t>(output, 440); break;
    case 6: Put<uint16_t>(output, 1); break;
    // The file-type number of the module's format record; the record's
    // other fields are not handed out.
    case 7: Put<uint16_t>(output, kModuleIdentity.fileType); break;
    // "Mmm dd yyyy" and "hh:mm:ss", each with its zero byte.
    case 8: std::memcpy(output, __DATE__, sizeof __DATE__); break;
    case 9: std::memcpy(output, __TIME__, sizeof __TIME__); break;
    case 10: Put<uint16_t>(output, 0); break;
    case 11: Put<uint16_t>(output, 0); break;
    case 12: Put<uint32_t>(output, 0x12345678); break;
    case 13: Put<uint32_t>(output, 0); break;
    default: return 0;
  }
  return 1;
}

void VwLocalDown(UserWord handle, UserWord* result) {
  if (result != nullptr) *result = handle;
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

#ifdef _WIN32
// Every attach and detach is accepted; the module keeps no global state.
BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID) { return TRUE; }
#endif

}  // extern "C"

static_assert(sizeof __DATE__ == 12 && sizeof __TIME__ == 9);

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
