#ifndef NUMFILTER_FORMATS_FORMAT_EMIT_H
#define NUMFILTER_FORMATS_FORMAT_EMIT_H

// Number, conditional, date-time and duration formats as host format blocks.

#include <cstdint>

#include "filter/formats/number_format.h"
#include "filter/formats/style_table.h"
#include "platform/loam/wstring.h"

struct FilterProc;

// `formatType` is the style's FormatType, -1 for formats of a conditional.
void EmitNumberFormat(FilterProc* proc, const NumberFormat& format, int32_t formatType);
void EmitConditionalFormat(FilterProc* proc, const ConditionalFormat& format, StyleRef ref);
void EmitDateTimeFormat(FilterProc* proc, StyleRef ref, const tern::WString& pattern);
void EmitDurationFormat(FilterProc* proc, StyleRef ref, const tern::WString& pattern);

#endif
