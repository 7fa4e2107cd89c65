#ifndef NUMFILTER_IWA_CELLS_DECIMAL_VALUE_H
#define NUMFILTER_IWA_CELLS_DECIMAL_VALUE_H

// Decimal128 cell values (a binary integer coefficient of 113 bits and a
// power of ten, 16 bytes little-endian) as doubles.

#include <cstdint>

// The double nearest to the value (ties to even); beyond the doubles'
// range an infinity, below it a zero, of the value's sign. Every platform
// gives the same bits: what one IEEE division cannot round exactly is
// worked out in integers.
double Decimal128ToDouble(const uint8_t* bytes);

#endif
