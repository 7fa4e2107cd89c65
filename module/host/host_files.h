#ifndef NUMFILTER_MODULE_HOST_HOST_FILES_H
#define NUMFILTER_MODULE_HOST_HOST_FILES_H

// What every module's open and close do with the host's file objects.

#include <cstdint>

#include "numfilter/numfilter.h"

// Closes the object in `slot`, if any, and empties the slot first, so a
// second close finds nothing to release.
inline void CloseHostFile(HostFile*& slot) {
  HostFile* file = slot;
  slot = nullptr;
  if (file != nullptr) file->close(file);
}

// The open-information record, written whether or not the open succeeds.
inline void WriteOpenInfo(uint32_t* openInfo) {
  if (openInfo == nullptr) return;
  openInfo[0] = 1;
  openInfo[1] = kCharSetUtf16;
}

#endif
