// Date-time and duration patterns (sf:fmt) as host format blocks.

#include "filter/formats/format_emit.h"
#include "filter/host/output_routines.h"
#include "module/formats/time_patterns.h"

void EmitDateTimeFormat(FilterProc* proc, StyleRef ref, const tern::WString& pattern) {
  EmitDateTimePattern(proc, ref, pattern.data(), pattern.length());
}

void EmitDurationFormat(FilterProc* proc, StyleRef ref, const tern::WString& pattern) {
  EmitDurationPattern(proc, ref, pattern.data(), pattern.length());
}
