#ifndef NUMFILTER_MODULE_FRAME_MODULE_IDENTITY_H
#define NUMFILTER_MODULE_FRAME_MODULE_IDENTITY_H

// What sets one module apart in the information codes: each module defines
// kModuleIdentity once, and the shared VwGetInfo reports it.

#include <cstdint>

struct ModuleIdentity {
  uint16_t stateSize;  // VwGetInfo code 2
  uint16_t fileType;   // VwGetInfo code 7
};

extern const ModuleIdentity kModuleIdentity;

#endif
