#include "iwa/snappy/snappy_block.h"

#include <cstring>

#include "iwa/status.h"

namespace {

// No element expands more than 64 bytes from 2 bytes of input, so a
// declared length beyond this bound cannot be honest; refusing it keeps a
// few hostile bytes from asking for gigabytes.
constexpr uint64_t kMaxExpansion = 32;
constexpr uint64_t kMaxBlockBytes = uint64_t{1} << 31;

uint32_t LittleEndian(const uint8_t* p, unsigned bytes) {
  uint32_t v = 0;
  for (unsigned i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(p[i]) << (8 * i);
  return v;
}

// The length prefix: at most 5 bytes, holding a 32-bit value.
bool ReadLength(const uint8_t* in, size_t size, size_t* pos, uint64_t* length) {
  uint64_t v = 0;
  for (unsigned shift = 0; shift < 35; shift += 7) {
    if (*pos >= size) return false;
    const uint8_t b = in[(*pos)++];
    v |= static_cast<uint64_t>(b & 0x7F) << shift;
    if ((b & 0x80) == 0) {
      *length = v;
      return v <= UINT32_MAX;
    }
  }
  return false;
}

int16_t Decode(const uint8_t* in, size_t size, uint8_t* out, size_t length) {
  size_t pos = 0;
  size_t w = 0;
  uint64_t declared = 0;
  ReadLength(in, size, &pos, &declared);
  while (pos < size) {
    const uint8_t tag = in[pos++];
    uint64_t len;
    uint64_t offset;
    if ((tag & 3) == 0) {
      len = tag >> 2;
      if (len >= 60) {
        const unsigned extra = static_cast<unsigned>(len - 59);
        if (size - pos < extra) return kIwaTruncated;
        len = LittleEndian(in + pos, extra);
        pos += extra;
      }
      len += 1;
      if (len > size - pos) return kIwaTruncated;
      if (len > length - w) return kIwaBadSnappy;
      std::memcpy(out + w, in + pos, len);
      pos += len;
      w += len;
      continue;
    }
    if ((tag & 3) == 1) {
      if (size - pos < 1) return kIwaTruncated;
      len = ((tag >> 2) & 7) + 4;
      offset = (static_cast<uint32_t>(tag >> 5) << 8) | in[pos];
      pos += 1;
    } else {
      const unsigned bytes = (tag & 3) == 2 ? 2 : 4;
      if (size - pos < bytes) return kIwaTruncated;
      len = (tag >> 2) + 1;
      offset = LittleEndian(in + pos, bytes);
      pos += bytes;
    }
    if (offset == 0 || offset > w || len > length - w) return kIwaBadSnappy;
    const uint8_t* from = out + w - offset;
    if (offset >= len) {
      std::memcpy(out + w, from, len);
    } else {
      // Overlapping: each byte may be one this copy has just written.
      for (uint64_t i = 0; i < len; ++i) out[w + i] = from[i];
    }
    w += len;
  }
  return w == length ? kIwaOk : kIwaBadSnappy;
}

}  // namespace

int16_t SnappyDecodeBlock(const uint8_t* in, size_t size, ByteBuffer& out) {
  size_t pos = 0;
  uint64_t length = 0;
  if (!ReadLength(in, size, &pos, &length)) return kIwaTruncated;
  if (length > kMaxBlockBytes || length > kMaxExpansion * size + 16) return kIwaTooLarge;
  const size_t base = out.size();
  out.resize(base + length);
  const int16_t status = Decode(in, size, out.data() + base, length);
  if (status != kIwaOk) out.resize(base);
  return status;
}
