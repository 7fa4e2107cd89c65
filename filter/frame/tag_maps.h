#ifndef NUMFILTER_FRAME_TAG_MAPS_H
#define NUMFILTER_FRAME_TAG_MAPS_H

// The format's element vocabulary as registered with the XML reader: one
// table per namespace, names in ascending order of their bytes, TagIds
// consecutive from the table's first (see tag_ids.h).

#include <cstdint>

#include "platform/quarto/quarto.h"

struct TagMap {
  const char* namespaceUri;
  uint32_t namespaceNumber;
  const TagMapEntry* entries;
  uint32_t count;
};

enum : uint32_t { kTagMapCount = 3 };

// sf, ls and sfa, in the order they are registered.
extern const TagMap kTagMaps[kTagMapCount];

#endif
