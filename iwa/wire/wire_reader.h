#ifndef NUMFILTER_IWA_WIRE_WIRE_READER_H
#define NUMFILTER_IWA_WIRE_WIRE_READER_H

// Protocol-buffer wire data, field by field, over bytes the caller keeps.
// No schema: callers pick the fields they know by number and pass over
// the rest.

#include <cstddef>
#include <cstdint>

struct WireReader {
  const uint8_t* at;
  const uint8_t* end;
};

enum : uint8_t {
  kWireVarint = 0,
  kWireFixed64 = 1,
  kWireBytes = 2,
  kWireFixed32 = 5,
};

// One field. `value` holds a varint or the fixed bits; `data` and
// `length` the bytes of a length-delimited field.
struct WireField {
  uint32_t number;  // 0 once the message has ended
  uint8_t type;
  uint64_t value;
  const uint8_t* data;
  size_t length;
};

inline WireReader MakeWireReader(const uint8_t* data, size_t length) { return WireReader{data, data + length}; }

// At most 10 bytes, the tenth holding only the top bit of 64.
int16_t ReadVarint(WireReader* r, uint64_t* value);

// The next field into `*field`; at the end of the data kIwaOk with
// field->number 0. Groups (wire types 3 and 4) and field number 0 are
// refused as bad wire data.
int16_t NextField(WireReader* r, WireField* field);

// The value of a fixed64 field as a double, of a fixed32 field as a float.
double FieldDouble(const WireField& field);
float FieldFloat(const WireField& field);

// Calls visit(field) for every field of the message of `length` bytes at
// `data`, stopping at the first non-zero status (the reader's or visit's).
template <typename Visit>
int16_t ForEachField(const uint8_t* data, size_t length, Visit&& visit) {
  WireReader r = MakeWireReader(data, length);
  WireField f;
  for (;;) {
    int16_t status = NextField(&r, &f);
    if (status != 0 || f.number == 0) return status;
    status = visit(f);
    if (status != 0) return status;
  }
}

// Length-delimited fields hold nested messages and texts.
inline bool IsBytes(const WireField& f) { return f.type == kWireBytes; }
inline bool IsVarint(const WireField& f) { return f.type == kWireVarint; }

// A reference message (its field 1, the identifier); 0 when it has none.
int16_t ReadReference(const WireField& field, uint64_t* identifier);

#endif
