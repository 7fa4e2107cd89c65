#include "iwa/archive/chunk_stream.h"

#include "iwa/status.h"

int16_t ReadChunk(const ByteSource& source, ByteBuffer& block, bool* end) {
  block.clear();
  uint8_t header[4];
  size_t got = 0;
  int16_t status = source.read(source.context, header, sizeof header, &got);
  if (status != kIwaOk) return status;
  *end = got == 0;
  if (*end) return kIwaOk;
  if (got < sizeof header) return kIwaTruncated;
  if (header[0] != 0) return kIwaBadSnappy;
  const size_t length = header[1] | (header[2] << 8) | (static_cast<size_t>(header[3]) << 16);
  block.resize(length);
  status = source.read(source.context, block.data(), length, &got);
  if (status != kIwaOk) return status;
  return got == length ? kIwaOk : kIwaTruncated;
}
