#ifndef NUMFILTER_IWA_HOST_UTF16_H
#define NUMFILTER_IWA_HOST_UTF16_H

// The archives' UTF-8 texts as the UTF-16 units the host takes.

#include <cstdint>
#include <string_view>
#include <vector>

// Appends `text` to `out`; a malformed sequence becomes U+FFFD.
void AppendUtf16(std::vector<uint16_t>& out, std::string_view text);

#endif
