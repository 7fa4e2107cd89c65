#ifndef NUMFILTER_CELLS_CELL_NUMBER_H
#define NUMFILTER_CELLS_CELL_NUMBER_H

#include <cstdint>

// The number in the `count` units of an attribute value (zero-terminated
// after them), exactly as tern::WString::stringToDouble reads it: 0.0 for
// an empty value or one without digits.
double CellNumber(const uint16_t* text, uint32_t count);

#endif
