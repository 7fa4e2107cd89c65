#ifndef TESTS_NUMCONV_FORMAT_BLOCKS_H
#define TESTS_NUMCONV_FORMAT_BLOCKS_H

// Format definitions as the collector files them, written out by hand for
// the tests of what is made of them.

#include <cstdint>
#include <utility>
#include <vector>

#include "numconv/host/document_model.h"

namespace numconv::test_blocks {

inline FormatElement Code(uint32_t code) {
  FormatElement e;
  e.code = code;
  return e;
}

inline FormatElement Lit(const char* text) {
  FormatElement e;
  e.type = FormatElement::Type::kChar;
  e.text = text;
  return e;
}

inline FormatElement When(int32_t comparison, double value, uint32_t target) {
  FormatElement e;
  e.type = FormatElement::Type::kCondition;
  e.comparison = comparison;
  e.target = target;
  e.hasValue = comparison != 8;
  e.valueKind = 4;
  e.value = value;
  return e;
}

inline FormatDefinition Block(uint32_t ref, std::vector<FormatElement> elements) {
  FormatDefinition d;
  d.ref = ref;
  d.elements = std::move(elements);
  d.kind = ClassifyFormat(d.elements);
  return d;
}

}  // namespace numconv::test_blocks

#endif
