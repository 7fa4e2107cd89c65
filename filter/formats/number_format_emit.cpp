#include <cstddef>
#include <cstdint>

#include "filter/formats/cell_style.h"
#include "filter/formats/format_codes.h"
#include "filter/formats/format_emit.h"
#include "filter/host/output_routines.h"
#include "module/formats/number_pattern.h"

namespace {

// The document's condition operator (equal, below, above, at most, at
// least) as the host's comparison code.
int32_t ComparisonFor(uint32_t op) {
  static const int32_t kCodes[] = {kCompareEqual, kCompareBelow, kCompareAbove, kCompareAtMost, kCompareAtLeast};
  return op < 5 ? kCodes[op] : kCompareNone;
}

}  // namespace

// A format without ID has no block.
void EmitNumberFormat(FilterProc* proc, const NumberFormat& format, int32_t formatType) {
  if (format.ref == kNoNumberFormat) return;
  EmitNumberPattern(proc, format, formatType == kFormatTypeFloat);
}

// The selector block under `ref` (one entry per condition, then the
// default entry), then the blocks of the formats it selects.
void EmitConditionalFormat(FilterProc* proc, const ConditionalFormat& format, StyleRef ref) {
  if (proc->aborted) return;
  int32_t count = format.conditionCount;
  if (count < 0) count = 0;
  if (count > kMaxConditions) count = kMaxConditions;
  const bool hasDefault = format.defaultFormat.ref != kNoNumberFormat;

  OpenFormatBlock(proc, ref);
  for (int32_t k = 0; k < count; ++k)
    EmitConditionEntry(proc, ComparisonFor(format.conditionOperator[k]), format.conditionFormat[k].ref,
                       kValueKindNumber, format.conditionValue[k]);
  if (hasDefault) SOSetAttr(proc, kAttrCondition, kCompareDefault, 0, format.defaultFormat.ref);
  CloseFormatBlock(proc);

  for (int32_t k = 0; k < count; ++k) EmitNumberFormat(proc, format.conditionFormat[k], -1);
  if (hasDefault) EmitNumberFormat(proc, format.defaultFormat, -1);
}
