#include "iwa/cells/cell_record.h"

#include <cstring>

#include "iwa/cells/decimal_value.h"
#include "iwa/status.h"

namespace {

constexpr size_t kFieldsStart = 12;

uint32_t U32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24); }

double F64(const uint8_t* p) {
  double d;
  std::memcpy(&d, p, sizeof d);  // little-endian on every target the module builds for
  return d;
}

// Walks the fields after the header in storage order.
struct FieldWalk {
  const uint8_t* data;
  size_t size;
  size_t at = kFieldsStart;
  bool ok = true;

  // The next `bytes` bytes when `present`; null when absent or past the end.
  const uint8_t* Take(bool present, size_t bytes) {
    if (!present || !ok) return nullptr;
    if (size - at < bytes) {
      ok = false;
      return nullptr;
    }
    const uint8_t* p = data + at;
    at += bytes;
    return p;
  }
  bool Key(bool present, uint32_t* key) {
    const uint8_t* p = Take(present, 4);
    if (p != nullptr) *key = U32(p);
    return p != nullptr;
  }
};

// Versions 2 to 4: flags at 4, the extension word at 8.
int16_t DecodeOld(const uint8_t* data, size_t size, CellRecord* c) {
  c->type = c->version == 4 ? data[1] : data[2];
  const uint32_t flags = U32(data + 4);
  const uint32_t extension = U32(data + 8) >> 16;
  FieldWalk w{data, size};
  uint32_t unused = 0;
  w.Key(flags & 0x2, &unused);    // cell style
  w.Key(flags & 0x80, &unused);   // text style
  w.Key(flags & 0x400, &unused);  // conditional style
  w.Key(flags & 0x800, &unused);  // conditional rule
  c->hasFormat = w.Key(flags & 0x4, &c->formatKey);
  c->hasFormula = w.Key(flags & 0x8, &unused);
  w.Key(flags & 0x100, &unused);  // error
  c->hasRichText = w.Key(flags & 0x200, &c->richTextKey);
  w.Key(flags & 0x1000, &unused);  // comment
  w.Key(flags & 0x2000, &unused);  // import warning
  c->hasString = w.Key(flags & 0x10, &c->stringKey);
  if (const uint8_t* p = w.Take(flags & 0x20, 8)) {
    c->hasValue = true;
    c->value = F64(p);
  }
  if (const uint8_t* p = w.Take(flags & 0x40, 8)) {
    c->hasValue = true;
    c->value = F64(p);
  }
  // One format key per kind the cell has been shown as; each repeats the
  // 0x4 key.
  for (uint32_t bit = 1; bit <= 0x80; bit <<= 1) w.Key(extension & bit, &unused);
  return w.ok ? kIwaOk : kIwaBadCell;
}

// Version 5: flags at 8.
int16_t DecodeNew(const uint8_t* data, size_t size, CellRecord* c) {
  c->type = data[1];
  const uint32_t flags = U32(data + 8);
  FieldWalk w{data, size};
  if (const uint8_t* p = w.Take(flags & 0x1, 16)) {
    c->hasValue = true;
    c->value = Decimal128ToDouble(p);
  }
  if (const uint8_t* p = w.Take(flags & 0x2, 8)) {
    c->hasValue = true;
    c->value = F64(p);
  }
  if (const uint8_t* p = w.Take(flags & 0x4, 8)) {
    c->hasValue = true;
    c->value = F64(p);
  }
  c->hasString = w.Key(flags & 0x8, &c->stringKey);
  c->hasRichText = w.Key(flags & 0x10, &c->richTextKey);
  uint32_t unused = 0;
  for (uint32_t bit = 0x20; bit <= 0x100; bit <<= 1) w.Key(flags & bit, &unused);  // styles, rule
  c->hasFormula = w.Key(flags & 0x200, &unused);
  w.Key(flags & 0x400, &unused);   // control cell
  w.Key(flags & 0x800, &unused);   // error
  w.Key(flags & 0x1000, &unused);  // suggested format kind
  // Number, currency, date, duration, text and bool formats: the key of
  // the cell's own kind is the one that applies.
  uint32_t keys[6] = {};
  bool present[6] = {};
  for (int i = 0; i < 6; ++i) present[i] = w.Key(flags & (0x2000u << i), &keys[i]);
  w.Key(flags & 0x80000, &unused);   // comment
  w.Key(flags & 0x100000, &unused);  // import warning
  int own = 0;
  if (c->type == kCellCurrency) own = 1;
  if (c->type == kCellDate) own = 2;
  if (c->type == kCellDuration) own = 3;
  if (c->type == kCellText) own = 4;
  if (c->type == kCellBoolean) own = 5;
  c->hasFormat = present[own];
  c->formatKey = keys[own];
  return w.ok ? kIwaOk : kIwaBadCell;
}

}  // namespace

int16_t DecodeCell(const uint8_t* data, size_t size, CellRecord* cell) {
  *cell = CellRecord{};
  if (size < kFieldsStart) return kIwaBadCell;
  cell->version = data[0];
  if (cell->version >= 2 && cell->version <= 4) return DecodeOld(data, size, cell);
  if (cell->version == 5) return DecodeNew(data, size, cell);
  return kIwaBadCell;
}
