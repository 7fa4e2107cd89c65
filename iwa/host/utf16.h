#ifndef NUMFILTER_IWA_HOST_UTF16_H
#define NUMFILTER_IWA_HOST_UTF16_H

// The archives' UTF-8 texts as the UTF-16 units the host takes.

#include <cstdint>
#include <string_view>
#include <vector>

// Writes `text` at `to` and returns the end of what it wrote; a malformed
// sequence becomes U+FFFD. No sequence gives more units than it has bytes,
// so room for text.size() units is enough.
uint16_t* WriteUtf16(std::string_view text, uint16_t* to);

// Appends `text` to `out`.
void AppendUtf16(std::vector<uint16_t>& out, std::string_view text);

#endif
