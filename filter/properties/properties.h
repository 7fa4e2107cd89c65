/*
 * Turns the children of sf:metadata into host property blocks: the handler picks a property by its
 * tag, the property loop reads its strings, and each non-empty string goes out in a block of its
 * own.
 */
#ifndef NUMFILTER_PROPERTIES_PROPERTIES_H
#define NUMFILTER_PROPERTIES_PROPERTIES_H

// sf:metadata as property blocks.

#include <cstdint>

#include "platform/loam/wstring.h"
#include "platform/quarto/quarto.h"

struct FilterProc;

// ElementHandler over the content of sf:metadata.
int16_t HandleMetadataElement(const TagRecord* tag, uint32_t* extra, uint8_t* stop, FilterProc* proc);
int16_t RunPropertyLoop(uint32_t propertyTag, const char* name, int32_t number, FilterProc* proc);
int16_t HandlePropertyChild(const TagRecord* tag, uint32_t* extra, uint8_t* stop, uint32_t propertyTag,
                            const char* name, int32_t number, FilterProc* proc);
// An empty `name` selects the numbered form; otherwise `number` is ignored.
void EmitProperty(const tern::WString& name, int32_t number, const tern::WString& value, FilterProc* proc);
void EmitNumberedProperty(const tern::WString& value, int32_t number, FilterProc* proc);
void EmitNamedProperty(const tern::WString& name, const tern::WString& value, FilterProc* proc);
// An empty text still makes one SOEmitText call, with count 0.
void EmitPropertyText(const tern::WString& text, FilterProc* proc);

#endif
