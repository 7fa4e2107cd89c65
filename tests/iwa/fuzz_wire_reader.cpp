// libFuzzer target: the wire reader over any bytes, every length-delimited
// field read again as a nested message, as the module's readers do.

#include <cstddef>
#include <cstdint>

#include "iwa/wire/wire_reader.h"

namespace {

void Walk(const uint8_t* data, size_t size, int depth) {
  if (depth > 8) return;
  ForEachField(data, size, [&](const WireField& f) -> int16_t {
    if (IsBytes(f)) Walk(f.data, f.length, depth + 1);
    uint64_t id = 0;
    ReadReference(f, &id);
    FieldDouble(f);
    FieldFloat(f);
    return 0;
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Walk(data, size, 0);
  return 0;
}
