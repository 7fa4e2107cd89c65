#include "iwa/archive/chunk_stream.h"

#include "iwa/snappy/snappy_block.h"
#include "iwa/status.h"

int16_t DecodeChunks(const uint8_t* data, size_t size, std::vector<uint8_t>& out) {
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
