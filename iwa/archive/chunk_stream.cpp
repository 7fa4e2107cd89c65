#include "iwa/archive/chunk_stream.h"

#include "iwa/snappy/snappy_block.h"
#include "iwa/status.h"

namespace {

// The declared decompressed size of every chunk, so the stream is
// allocated once; 0 where the framing is broken (the decoding pass then
// says why).
size_t DeclaredTotal(const uint8_t* data, size_t size) {
  size_t total = 0;
  for (size_t pos = 0; size - pos >= 5;) {
    const size_t length = data[pos + 1] | (data[pos + 2] << 8) | (static_cast<size_t>(data[pos + 3]) << 16);
    uint64_t declared = 0;
    for (size_t i = 0, shift = 0; i < 5 && pos + 4 + i < size && i < length; ++i, shift += 7) {
      declared |= static_cast<uint64_t>(data[pos + 4 + i] & 0x7F) << shift;
      if ((data[pos + 4 + i] & 0x80) == 0) break;
    }
    // No block can expand more than 32 times.
    if (declared > 32 * static_cast<uint64_t>(length) + 16) return 0;
    total += static_cast<size_t>(declared);
    if (length > size - pos - 4) return 0;
    pos += 4 + length;
  }
  return total;
}

}  // namespace

int16_t DecodeChunks(const uint8_t* data, size_t size, ByteBuffer& out) {
  out.reserve(out.size() + DeclaredTotal(data, size));
  size_t pos = 0;
  while (pos < size) {
    if (size - pos < 4) return kIwaTruncated;
    if (data[pos] != 0) return kIwaBadSnappy;
    const size_t length = data[pos + 1] | (data[pos + 2] << 8) | (static_cast<size_t>(data[pos + 3]) << 16);
    pos += 4;
    if (length > size - pos) return kIwaTruncated;
    const int16_t status = SnappyDecodeBlock(data + pos, length, out);
    if (status != kIwaOk) return status;
    pos += length;
  }
  return kIwaOk;
}
