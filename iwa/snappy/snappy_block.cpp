#include "iwa/snappy/snappy_block.h"

#include <cstring>

#include "iwa/status.h"

namespace {

// No element expands more than 64 bytes from 2 bytes of input, so a
// declared length beyond this bound cannot be honest; refusing it keeps a
// few hostile bytes from asking for gigabytes.
constexpr uint64_t kMaxExpansion = 32;
constexpr uint64_t kMaxBlockBytes = uint64_t{1} << 31;

// The fast paths move 16 bytes at a time and may write up to this many
// bytes past an element's end, so they run only where the block's output
// has that much room left; the last elements take the exact paths.
constexpr size_t kSlack = 16;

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

// A back-copy of `len` bytes from `offset` bytes before `to`, where at
// least len + kSlack bytes may be written at `to`. A short offset repeats
// its pattern: the pattern is doubled until it spans 16 bytes, then the
// copy goes on 16 bytes at a time, each read ending before its write.
void CopyWide(uint8_t* to, size_t offset, size_t len) {
  const uint8_t* from = to - offset;
  uint8_t* const end = to + len;
  while (to - from < 16) {
    std::memcpy(to, from, static_cast<size_t>(to - from));
    to += to - from;
    if (to >= end) return;
  }
  for (; to < end; to += 16, from += 16) std::memcpy(to, from, 16);
}

// The length prefix, refused when no block of `size` bytes can honestly
// expand to it; *pos moves past it.
int16_t CheckedLength(const uint8_t* in, size_t size, size_t* pos, size_t* length) {
  uint64_t declared = 0;
  if (!ReadLength(in, size, pos, &declared)) return kIwaTruncated;
  if (declared > kMaxBlockBytes || declared > kMaxExpansion * size + 16) return kIwaTooLarge;
  *length = static_cast<size_t>(declared);
  return kIwaOk;
}

int16_t Decode(const uint8_t* in, size_t size, size_t pos, uint8_t* out, size_t length) {
  size_t w = 0;
  while (pos < size) {
    const uint8_t tag = in[pos++];
    if ((tag & 3) == 0) {
      size_t len = (tag >> 2) + 1;
      // Short literals, the commonest element: one 16-byte move.
      if (len <= 16 && size - pos >= 16 && length - w >= 16) {
        std::memcpy(out + w, in + pos, 16);
        pos += len;
        w += len;
        continue;
      }
      uint64_t n = len;
      if (len > 60) {
        const unsigned extra = static_cast<unsigned>(len - 60);
        if (size - pos < extra) return kIwaTruncated;
        n = uint64_t{LittleEndian(in + pos, extra)} + 1;
        pos += extra;
      }
      if (n > size - pos) return kIwaTruncated;
      if (n > length - w) return kIwaBadSnappy;
      std::memcpy(out + w, in + pos, static_cast<size_t>(n));
      pos += static_cast<size_t>(n);
      w += static_cast<size_t>(n);
      continue;
    }
    size_t len;
    size_t offset;
    if ((tag & 3) == 1) {
      if (size - pos < 1) return kIwaTruncated;
      len = ((tag >> 2) & 7) + 4;
      offset = (static_cast<size_t>(tag >> 5) << 8) | in[pos];
      pos += 1;
    } else {
      const unsigned bytes = (tag & 3) == 2 ? 2 : 4;
      if (size - pos < bytes) return kIwaTruncated;
      len = (tag >> 2) + 1;
      offset = LittleEndian(in + pos, bytes);
      pos += bytes;
    }
    if (offset == 0 || offset > w || len > length - w) return kIwaBadSnappy;
    if (length - w - len >= kSlack) {
      CopyWide(out + w, offset, len);
    } else if (offset >= len) {
      std::memcpy(out + w, out + w - offset, len);
    } else {
      // Overlapping: each byte may be one this copy has just written.
      const uint8_t* from = out + w - offset;
      for (size_t i = 0; i < len; ++i) out[w + i] = from[i];
    }
    w += len;
  }
  return w == length ? kIwaOk : kIwaBadSnappy;
}

}  // namespace

int16_t SnappyBlockLength(const uint8_t* in, size_t size, size_t* length) {
  size_t pos = 0;
  return CheckedLength(in, size, &pos, length);
}

int16_t SnappyDecodeBlock(const uint8_t* in, size_t size, ByteBuffer& out) {
  size_t pos = 0;
  size_t length = 0;
  const int16_t checked = CheckedLength(in, size, &pos, &length);
  if (checked != kIwaOk) return checked;
  const size_t base = out.size();
  out.resize(base + length);
  const int16_t status = Decode(in, size, pos, out.data() + base, length);
  if (status != kIwaOk) out.resize(base);
  return status;
}
