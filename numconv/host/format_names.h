#ifndef NUMCONV_HOST_FORMAT_NAMES_H
#define NUMCONV_HOST_FORMAT_NAMES_H

// The FormatCodes of a format definition, named for people: a word for
// JSON and a pattern token for a one-line rendering of the whole format.

#include <cstdint>
#include <string>

#include "numconv/host/document_model.h"

namespace numconv {

// "digit", "optional-digit", "month-name", ...; "code-N" for codes the
// protocol does not name.
std::string FormatCodeName(uint32_t code);

// The format as a pattern in the usual spreadsheet notation: "#,##0.00",
// "M/d/yy h:mm a", "h:mm:ss" (the two markers of a duration block show
// nothing). Literal characters that
// would read as a placeholder are quoted. Conditional formats render as
// their conditions: "[>=1e+11]0xA0000001;[<1e+11]0xA0000002".
std::string FormatPattern(const FormatDefinition& format);

// "0xA0000001": a format reference as JSON and the trace write it.
std::string FormatRefText(uint32_t ref);

}  // namespace numconv

#endif
