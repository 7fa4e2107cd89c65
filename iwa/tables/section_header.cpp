/*
 * Sends a table's section name and column list to the host. EmitSectionHeader registers a string
 * before the call that uses its handle, and puts the column entries between SOBeginColumns and
 * SOEndColumns; ColumnLabel and ColumnTwips supply the letters and width of an entry.
 */
#include "iwa/tables/section_header.h"

#include <vector>

#include "iwa/frame/filter_proc.h"
#include "module/host/output_calls.h"
#include "iwa/host/utf16.h"

namespace {

constexpr uint32_t kSectionNameUnits = 256;
constexpr uint32_t kTwipsPerPoint = 20;
constexpr uint32_t kDefaultTwips = 1440;
constexpr float kMaxPoints = 100000.0f;

}  // namespace

uint32_t ColumnLabel(uint32_t index, uint16_t out[4]) {
  uint32_t n = 0;
  uint16_t reversed[4];
  // Letters come out last first, in a base 26 without a zero, hence v - 1. Index 27 starts with v
  // = 28, giving B, then v = 1, giving A: "AB". Stopping at three letters leaves room for the
  // closing 0 in out.
  for (uint32_t v = index + 1; v > 0 && n < 3; v = (v - 1) / 26) reversed[n++] = static_cast<uint16_t>('A' + (v - 1) % 26);
  for (uint32_t i = 0; i < n; ++i) out[i] = reversed[n - 1 - i];
  out[n] = 0;
  return n;
}

uint32_t ColumnTwips(float points) {
  if (!(points >= 1.0f)) return kDefaultTwips;  // 0, negative or NaN: none stored
  if (points > kMaxPoints) points = kMaxPoints;
  // The cast drops the fraction before multiplying: 98.9 points give 98 * 20 = 1960 twips.
  return static_cast<uint32_t>(points) * kTwipsPerPoint;
}

// The sheet part is cut at 255 units so the colon always fits; the table
// part fills the rest.
void EmitSectionHeader(FilterProc* proc, const std::string& sheetName, const TableModel& model) {
  std::vector<uint16_t> name;
  AppendUtf16(name, sheetName);
  if (name.size() > kSectionNameUnits - 1) name.resize(kSectionNameUnits - 1);
  name.push_back(':');
  AppendUtf16(name, model.name);
  if (name.size() > kSectionNameUnits) name.resize(kSectionNameUnits);
  uint32_t handle = 0;
  SOAddString(proc, name.data(), kCharSetUtf16, static_cast<uint32_t>(name.size()), &handle);
  SOSectionName(proc, handle);

  SOSetAttr(proc, kAttrColumnsBegin, kColumnsBeginValue, 0, 0);
  SOBeginColumns(proc);
  for (uint32_t column = 0; column < model.columns; ++column) {
    uint16_t label[4];
    const uint32_t letters = ColumnLabel(column, label);
    uint32_t letterHandle = 0;
    SOAddString(proc, label, kCharSetLetters, letters, &letterHandle);
    // The index relies on ReadTableModel having sized columnWidths to model.columns.
    SOColumnEntry(proc, ColumnTwips(model.columnWidths[column]), letterHandle);
    SOSetAttr(proc, kAttrColumnEnd, 1, 0, 0);
  }
  SOEndColumns(proc);
}
