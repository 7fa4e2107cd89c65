#include "filter/formats/format_codes.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/formats/number_format.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

// Emitters need only the recording host; the document is never read.
const char kDocument[] = "<?xml version=\"1.0\"?>\n<document/>";

// The four fixed blocks and the currency symbols, each under "== name".
TEST(FormatCodes, DefaultFormatsAndCurrencySymbols) {
  Harness h(kDocument);
  std::string all = "== default formats\n";
  EmitDefaultFormats(h.proc());
  all += h.Trace();

  const struct {
    const char* name;
    int32_t currency;
  } currencies[] = {
      {"currency 0 (USD): the host's currency element", kCurrencyUsd},
      {"currency 1 (EUR)", kCurrencyEur},
      {"currency 2 (GBP)", kCurrencyGbp},
      {"currency 3 (JPY)", kCurrencyJpy},
      {"currency -1 (none): nothing", kCurrencyNone},
      {"currency 4: nothing", 4},
  };
  for (const auto& c : currencies) {
    h.ClearTrace();
    EmitCurrencySymbol(h.proc(), c.currency);
    all += std::string("== ") + c.name + "\n" + h.Trace();
  }
  ExpectGolden("filter/formats/golden/format_codes.txt", all);
}

// Comparison codes go out as given, -1 included, with the value the entry
// was handed and its kind.
TEST(FormatCodes, ConditionEntryIsAttributeThenValue) {
  Harness h(kDocument);
  EmitConditionEntry(h.proc(), kCompareNone, 0x20000003, kValueKindNumber, -2.5);
  EmitConditionEntry(h.proc(), kCompareAtLeast, 0x22000003, kValueKindZero, 0.0);
  EXPECT_EQ(h.Trace(),
            "SOSetAttr 128 -1 0 0x20000003\n"
            "SOCellValue 4 0 -2.5\n"
            "SOSetAttr 128 5 0 0x22000003\n"
            "SOCellValue 0 0 0\n");
}

}  // namespace
