#ifndef NUMFILTER_FORMATS_STYLE_REF_H
#define NUMFILTER_FORMATS_STYLE_REF_H

#include <cstddef>
#include <cstdint>

#include "filter/formats/style_table.h"

// An ID or IDREF (UTF-16, `length` units) to its StyleRef.
StyleRef ParseStyleRef(const uint16_t* id, size_t length);

StyleRef LookupNumberFormat(const StyleTable& table, StyleRef style);
StyleRef LookupDateFormat(const StyleTable& table, StyleRef style);
StyleRef LookupDurationFormat(const StyleTable& table, StyleRef style);

#endif
