// libFuzzer target: the Snappy block decoder against libsnappy. What this
// decoder accepts libsnappy accepts too, with the same bytes; it may refuse
// more (a literal whose 32-bit length wraps, a declared length beyond what
// the block could expand to). And whatever libsnappy makes of the input,
// compressed again by libsnappy, this decoder gives back exactly.

#include <snappy.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "iwa/snappy/snappy_block.h"
#include "iwa/status.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteBuffer mine;
  const int16_t status = SnappyDecodeBlock(data, size, mine);
  // libsnappy would allocate such a length before it looks any further.
  if (status == kIwaTooLarge) return 0;
  std::string theirs;
  const bool ok = snappy::Uncompress(reinterpret_cast<const char*>(data), size, &theirs);
  if (status == kIwaOk) Check(ok && std::string(mine.begin(), mine.end()) == theirs);
  const std::string& raw = ok ? theirs : std::string(reinterpret_cast<const char*>(data), size);
  std::string block;
  snappy::Compress(raw.data(), raw.size(), &block);
  ByteBuffer again;
  Check(SnappyDecodeBlock(reinterpret_cast<const uint8_t*>(block.data()), block.size(), again) == kIwaOk);
  Check(std::string(again.begin(), again.end()) == raw);
  return 0;
}
