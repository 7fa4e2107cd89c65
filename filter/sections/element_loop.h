#ifndef NUMFILTER_SECTIONS_ELEMENT_LOOP_H
#define NUMFILTER_SECTIONS_ELEMENT_LOOP_H

// Pulls tags and hands each to a handler until the handler sets the stop
// flag or a status other than 0 comes up.

#include <cstdint>

#include "platform/quarto/quarto.h"

struct FilterProc;

// Handles one tag; ends the loop by setting *stop (status 0) or by
// returning a status other than 0. `extra` is the reader's extra word.
typedef int16_t (*ElementHandler)(const TagRecord* tag, uint32_t* extra, uint8_t* stop, FilterProc* proc);

// 0 when the handler set the stop flag, else the first non-zero status of
// the reader or the handler.
int16_t RunElementLoop(ElementHandler handler, FilterProc* proc);

enum : int16_t {
  // A start tag where only an end tag may stand.
  kStatusUnexpectedStart = -105,
  // The filter's own failure code.
  kStatusFailure = 9,
};

#endif
