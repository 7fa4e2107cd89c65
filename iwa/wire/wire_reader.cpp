/*
 * Decodes wire data one field at a time, checking what is left before it consumes bytes. NextField
 * reads a key through ReadVarint, then fills value or data by wire type; FieldDouble and
 * FieldFloat reinterpret the fixed bits, and ReadReference runs the same loop over a nested
 * message. A field's data points into the caller's buffer. After an error the reader may stand in
 * the middle of a field.
 */
#include "iwa/wire/wire_reader.h"

#include <cstring>

#include "iwa/status.h"

int16_t ReadVarint(WireReader* r, uint64_t* value) {
  uint64_t v = 0;
  for (unsigned i = 0; i < 10; ++i) {
    if (r->at >= r->end) return kIwaTruncated;
    const uint8_t b = *r->at++;
    // Nine bytes carry 63 bits, so the tenth may add just bit 63.
    if (i == 9 && b > 1) return kIwaBadWire;
    // Low groups come first: AC 02 gives 44 + (2 << 7) = 300.
    v |= static_cast<uint64_t>(b & 0x7F) << (7 * i);
    if ((b & 0x80) == 0) {
      *value = v;
      return kIwaOk;
    }
  }
  return kIwaBadWire;
}

int16_t NextField(WireReader* r, WireField* field) {
  // 0 marks both the end and an unfinished field; the real number is stored last, once the payload
  // has been read.
  field->number = 0;
  if (r->at >= r->end) return kIwaOk;
  uint64_t key = 0;
  int16_t status = ReadVarint(r, &key);
  if (status != kIwaOk) return status;
  // Key 0x1A, for instance, is field 3 of wire type 2.
  const uint64_t number = key >> 3;
  if (number == 0 || number > 0x1FFFFFFF) return kIwaBadWire;
  field->type = static_cast<uint8_t>(key & 7);
  field->value = 0;
  field->data = nullptr;
  field->length = 0;
  const size_t left = static_cast<size_t>(r->end - r->at);
  switch (field->type) {
    case kWireVarint:
      status = ReadVarint(r, &field->value);
      if (status != kIwaOk) return status;
      break;
    case kWireFixed64:
    case kWireFixed32: {
      const size_t bytes = field->type == kWireFixed64 ? 8 : 4;
      if (left < bytes) return kIwaTruncated;
      uint8_t raw[8] = {};
      std::memcpy(raw, r->at, bytes);
      // Assembled low byte first, so the result does not depend on the host's byte order.
      for (size_t i = 0; i < bytes; ++i) field->value |= static_cast<uint64_t>(raw[i]) << (8 * i);
      r->at += bytes;
      break;
    }
    case kWireBytes: {
      uint64_t length = 0;
      status = ReadVarint(r, &length);
      if (status != kIwaOk) return status;
      // Compared with the bytes left rather than added to the pointer, which a huge length could
      // overflow.
      if (length > static_cast<uint64_t>(r->end - r->at)) return kIwaTruncated;
      field->data = r->at;
      field->length = static_cast<size_t>(length);
      r->at += length;
      break;
    }
    default:
      return kIwaBadWire;
  }
  field->number = static_cast<uint32_t>(number);
  return kIwaOk;
}

double FieldDouble(const WireField& field) {
  if (field.type != kWireFixed64) return 0.0;
  double d;
  std::memcpy(&d, &field.value, sizeof d);
  return d;
}

float FieldFloat(const WireField& field) {
  if (field.type != kWireFixed32) return 0.0f;
  const uint32_t bits = static_cast<uint32_t>(field.value);
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}

int16_t ReadReference(const WireField& field, uint64_t* identifier) {
  *identifier = 0;
  if (field.type != kWireBytes) return kIwaBadWire;
  WireReader r = MakeWireReader(field.data, field.length);
  WireField f;
  for (;;) {
    const int16_t status = NextField(&r, &f);
    if (status != kIwaOk) return status;
    if (f.number == 0) return kIwaOk;
    // Other fields are passed over, and if field 1 repeats the last one stands.
    if (f.number == 1 && f.type == kWireVarint) *identifier = f.value;
  }
}
