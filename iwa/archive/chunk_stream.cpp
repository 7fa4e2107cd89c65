#include "iwa/archive/chunk_stream.h"

#include "iwa/status.h"

namespace {

constexpr size_t kReadPiece = 64 * 1024;

}  // namespace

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
  // The payload grows as its bytes arrive, so a header that promises more
  // than the member holds costs no more memory than the member.
  while (block.size() < length) {
    const size_t at = block.size();
    const size_t piece = length - at < kReadPiece ? length - at : kReadPiece;
    block.resize(at + piece);
    status = source.read(source.context, block.data() + at, piece, &got);
    if (status != kIwaOk) return status;
    if (got < piece) return kIwaTruncated;
  }
  return kIwaOk;
}
