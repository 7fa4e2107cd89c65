/*
 * Checks the host calls that EmitNumberFormat and EmitConditionalFormat make for records built in
 * memory, with no XML read into them. A case describes a format as a Format, Fill turns that into
 * a NumberFormat, and the emitter writes to the recording host of the Harness. The trace becomes
 * one named block of a text that is compared with a golden file after the loop. The cases of a
 * test share one Harness, so the trace has to be cleared before each emit, or a block would also
 * hold the calls of earlier cases. The last test compares its traces with strings built in the
 * code.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "filter/formats/cell_style.h"
#include "filter/formats/format_emit.h"
#include "filter/formats/number_format.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

// Emitters need only the recording host; the document is never read.
const char kDocument[] = "<?xml version=\"1.0\"?>\n<document/>";

// The ID a Format carries unless its case sets another; it appears as the second value of
// SOOpenBlock in the traces.
const StyleRef kRef = 0x20000005;

// The position is passed on as given. Against the string 0.00, the cases expect texts at 1, 2 and
// 4 to appear and those at 0 and 5 to be left out.
struct Insert {
  std::u16string text;
  uint32_t position;
};

// One number format built by hand; fields not named keep the reader's
// initial values.
struct Format {
  std::u16string string = u"";
  // -1 means that no decimal places were given, which differs from 0: for 0.00 and the integer
  // type, -1 keeps the point without digits, while 0 drops the point as well.
  int32_t decimals = -1;
  int32_t minWidth = 0;
  int32_t negativeStyle = 0;
  int32_t fraction = 0;
  bool separators = false;
  bool accounting = false;
  int32_t currency = kCurrencyNone;
  std::vector<Insert> inserts = {};
  // A case sets kNoNumberFormat here to get a format without ID, for which nothing is emitted even
  // if it has a string and decimals.
  StyleRef ref = kRef;
};

// Expects a freshly constructed record, since the inserts are appended to whatever list it already
// has. The nodes allocated here pass to the record; nothing in this function or its callers
// deletes them.
void Fill(const Format& in, NumberFormat* out) {
  out->ref = in.ref;
  // char16_t and uint16_t are distinct types of the same width, hence the cast. The length is
  // handed over too, so no terminator is relied on.
  out->formatString.assign(reinterpret_cast<const uint16_t*>(in.string.data()), in.string.size());
  out->decimalPlaces = in.decimals;
  out->minIntegerWidth = in.minWidth;
  out->negativeStyle = in.negativeStyle;
  out->fractionAccuracy = in.fraction;
  out->showThousandsSeparator = in.separators;
  out->accountingStyle = in.accounting;
  out->currency = in.currency;
  // Keeps the order of the case, because texts at the same position are expected in list order.
  // Nothing here sets a node's next, so the end of the list depends on a new node starting with a
  // null one.
  for (const Insert& insert : in.inserts) {
    InterstitialString* node = new InterstitialString;
    node->text.assign(reinterpret_cast<const uint16_t*>(insert.text.data()), insert.text.size());
    node->position = insert.position;
    (out->interstitialTail ? out->interstitialTail->next : out->interstitialHead) = node;
    // Moved only after the new node is linked, as the link goes through the old tail. With inserts
    // a and b, the first pass makes a both head and tail; the second sets a's next to b and then
    // the tail to b.
    out->interstitialTail = node;
  }
}

struct NumberCase {
  const char* name;
  Format format;
  // Passed to the emitter beside the record. In these cases the float type serves to show that the
  // point stays at 0 decimals.
  int32_t formatType = kFormatTypeInteger;
};

// The golden file holds each case under a line "== name"; the expected
// codes were worked out by hand from the translation rules.
TEST(EmitNumberFormat, TranslatesFormatStringsAndAttributes) {
  // Names and row order are part of the golden text, so renaming, moving or adding a row means
  // changing that file too. Fields a row leaves out take the defaults of Format, so the plain 0%
  // row runs with decimals -1. Designated fields have to follow the declaration order in Format.
  const NumberCase cases[] = {
      {"#,##0.00, 2 decimals, separators, width 1",
       {.string = u"#,##0.00", .decimals = 2, .minWidth = 1, .separators = true}},
      {"#,##0.00, separators off: the comma emits nothing", {.string = u"#,##0.00", .decimals = 2, .minWidth = 1}},
      {"#,##0.00;(#,##0.00), negative style 2: selector block, then both sections",
       {.string = u"#,##0.00;(#,##0.00)", .decimals = 2, .minWidth = 1, .negativeStyle = 2, .separators = true}},
      {"#,##0.00;(#,##0.00), negative style 0: everything from ; on is dropped",
       {.string = u"#,##0.00;(#,##0.00)", .decimals = 2, .minWidth = 1, .separators = true}},
      {"\u00A4#,##0.00;(\u00A4#,##0.00), accounting EUR, negative style 3: symbol opens each section",
       {.string = u"\u00A4#,##0.00;(\u00A4#,##0.00)",
        .decimals = 2,
        .negativeStyle = 3,
        .separators = true,
        .accounting = true,
        .currency = kCurrencyEur}},
      {"0%, 0 decimals", {.string = u"0%", .decimals = 0}},
      {"0%, 2 decimals", {.string = u"0%", .decimals = 2}},
      {"0%, 0 decimals, float type: the point stays", {.string = u"0%", .decimals = 0}, kFormatTypeFloat},
      {"0%, no decimals given: the point, no digits", {.string = u"0%"}},
      {"0.0%, 3 decimals: missing decimals go before %", {.string = u"0.0%", .decimals = 3}},
      {"0.00E+00, 2 decimals", {.string = u"0.00E+00", .decimals = 2}},
      {"0.0E-0, 1 decimal: the sign after E is passed over", {.string = u"0.0E-0", .decimals = 1}},
      {"0E00, width 4: exponent digits count as integer digits", {.string = u"0E00", .minWidth = 4}},
      {"0, 2 decimals: no point, no decimals", {.string = u"0", .decimals = 2}},
      {"0.0, 3 decimals: missing decimals at the end", {.string = u"0.0", .decimals = 3}},
      {"0.000, 1 decimal: surplus placeholders dropped", {.string = u"0.000", .decimals = 1}},
      {"0.##, 2 decimals: # after the point always shows", {.string = u"0.##", .decimals = 2}},
      {"0.00, width 3: integer digits added at the point", {.string = u"0.00", .decimals = 2, .minWidth = 3}},
      {"0.00, no decimals given: the point, no digits", {.string = u"0.00"}},
      {"0.00, 0 decimals: no point", {.string = u"0.00", .decimals = 0}},
      {"0.00, 0 decimals, float type: the point stays", {.string = u"0.00", .decimals = 0}, kFormatTypeFloat},
      {"0.0;0.0, 2 decimals, negative style 2: missing decimals go before ;",
       {.string = u"0.0;0.0", .decimals = 2, .negativeStyle = 2}},
      {"0;0, width 3, negative style 2: integer digits carry into the negative section",
       {.string = u"0;0", .minWidth = 3, .negativeStyle = 2}},
      {"0.0 x, 2 decimals: missing decimals go before a literal that ends the string",
       {.string = u"0.0 x", .decimals = 2}},
      {"\u00A4#,##0.00, accounting USD: symbol first, the sign in the string emits nothing",
       {.string = u"\u00A4#,##0.00", .decimals = 2, .separators = true, .accounting = true, .currency = kCurrencyUsd}},
      {"\u00A40, JPY: the sign in the string gives the symbol", {.string = u"\u00A40", .currency = kCurrencyJpy}},
      {"\u00A40, no currency: no symbol", {.string = u"\u00A40"}},
      {"0, accounting, no currency: no symbol", {.string = u"0", .accounting = true}},
      {"$0: a dollar sign is a literal", {.string = u"$0"}},
      {"empty string, width 2", {.string = u"", .minWidth = 2}},
      {"empty string, width 2, accounting GBP",
       {.string = u"", .minWidth = 2, .accounting = true, .currency = kCurrencyGbp}},
      {"'0a': apostrophes dropped, what stands between them still counts", {.string = u"'0a'"}},
      {"fraction accuracy 4: fraction block first", {.string = u"0", .fraction = 4}},
      {"fraction accuracy -1", {.fraction = -1}},
      {"fraction accuracy -2", {.fraction = -2}},
      {"fraction accuracy -3", {.fraction = -3}},
      {"fraction accuracy 2", {.fraction = 2}},
      {"fraction accuracy 8", {.fraction = 8}},
      {"fraction accuracy 16: sixteenths come before tenths", {.fraction = 16}},
      {"fraction accuracy 10", {.fraction = 10}},
      {"fraction accuracy 100", {.fraction = 100}},
      {"fraction accuracy 3: no such kind, the block stays empty", {.fraction = 3}},
      {"0.00 with texts at 4, 1, twice at 2 (list order), and at 0 and 5 (never)",
       {.string = u"0.00",
        .decimals = 2,
        .inserts = {{u"a", 1}, {u"b", 4}, {u"c", 2}, {u"d", 2}, {u"e", 0}, {u"f", 5}}}},
      {"0;x, negative style 0: a text in the dropped section does not appear",
       {.string = u"0;x", .inserts = {{u"t", 1}}}},
      {"0E+0: a text at the passed-over sign is lost, a later one is not",
       {.string = u"0E+0", .inserts = {{u"s", 2}, {u"t", 1}}}},
      {"no ID: nothing at all", {.string = u"0.00", .decimals = 2, .ref = kNoNumberFormat}},
  };
  Harness h(kDocument);
  std::string all;
  for (const NumberCase& c : cases) {
    // A new record for each case keeps the inserts of one case out of the next.
    NumberFormat format;
    Fill(c.format, &format);
    h.ClearTrace();
    EmitNumberFormat(h.proc(), format, c.formatType);
    all += std::string("== ") + c.name + "\n" + h.Trace();
  }
  ExpectGolden("filter/formats/golden/number_format_emit.txt", all);
}

// The operator is numbered as in the record, not as in the host's entries: the first case expects
// entries 4 and 3 for operators 2 and 0.
struct Condition {
  uint32_t op;
  double value;
  Format format;
};

struct ConditionalCase {
  const char* name;
  std::vector<Condition> conditions;
  // Format's own default is kRef, so the missing ID must be spelled out here; otherwise a case
  // that names no default format would still get one.
  Format defaultFormat = {.ref = kNoNumberFormat};
};

TEST(EmitConditionalFormat, EmitsEntriesThenTheFormatsBlocks) {
  const StyleRef kStyle = 0x40000007;
  // A row may hold at most three conditions, the number of slots in the record, so operators 0 to
  // 5 take two rows.
  const ConditionalCase cases[] = {
      {"operators 2 and 0 with a default: entries 4 and 3, entry 8, then three blocks",
       {{2, 100, {.string = u"0", .ref = 0x20000010}}, {0, -5.5, {.string = u"0.0", .decimals = 1, .ref = 0x20000011}}},
       {.string = u"0%", .decimals = 0, .ref = 0x20000012}},
      {"operators 0, 1, 2 with formats without ID: entries name the default number format",
       {{0, 1, {.ref = kNoNumberFormat}}, {1, 2, {.ref = kNoNumberFormat}}, {2, 3, {.ref = kNoNumberFormat}}}},
      {"operators 3, 4, 5",
       {{3, 1, {.ref = kNoNumberFormat}}, {4, 2, {.ref = kNoNumberFormat}}, {5, 3, {.ref = kNoNumberFormat}}}},
      {"operator 4294967295", {{0xFFFFFFFF, 0, {.ref = kNoNumberFormat}}}},
      {"no conditions, a default only", {}, {.string = u"0", .ref = 0x20000012}},
  };
  Harness h(kDocument);
  std::string all;
  for (const ConditionalCase& c : cases) {
    ConditionalFormat format;
    // Stays 0 for the last row, where the loop does nothing and only the default format is filled.
    format.conditionCount = static_cast<int32_t>(c.conditions.size());
    for (size_t k = 0; k < c.conditions.size(); ++k) {
      format.conditionOperator[k] = c.conditions[k].op;
      format.conditionValue[k] = c.conditions[k].value;
      Fill(c.conditions[k].format, &format.conditionFormat[k]);
    }
    Fill(c.defaultFormat, &format.defaultFormat);
    h.ClearTrace();
    EmitConditionalFormat(h.proc(), format, kStyle);
    all += std::string("== ") + c.name + "\n" + h.Trace();
  }
  ExpectGolden("filter/formats/golden/conditional_format_emit.txt", all);
}

// Hand-built records get the same bounds as those the reader fills: a
// hostile count makes a short block, not billions of host calls.
TEST(EmitNumberFormat, BoundsRunawayCounts) {
  Harness h(kDocument);
  NumberFormat decimals;
  Fill({.string = u"0.00", .decimals = 2000000000}, &decimals);
  // Too many decimal places count as none given, not as the highest count allowed. The trace is
  // therefore the one of 0.00 with decimals -1: one integer digit, then the point, then no digits.
  EmitNumberFormat(h.proc(), decimals, kFormatTypeInteger);
  EXPECT_EQ(h.Trace(),
            "SOOpenBlock 0xA0100000 0x20000005 null\n"
            "SOEmitCode 256\n"
            "SOEmitCode 259\n"
            "SOCloseBlock 0xA0100000 -1\n");

  h.ClearTrace();
  NumberFormat width;
  // The width is cut to the limit instead of being ignored. The empty string brings no digits of
  // its own, so the block holds exactly kMaxFormatCount digit codes.
  Fill({.string = u"", .minWidth = 2000000000}, &width);
  EmitNumberFormat(h.proc(), width, kFormatTypeInteger);
  std::string expected = "SOOpenBlock 0xA0100000 0x20000005 null\n";
  for (int i = 0; i < kMaxFormatCount; ++i) expected += "SOEmitCode 256\n";
  expected += "SOCloseBlock 0xA0100000 -1\n";
  EXPECT_EQ(h.Trace(), expected);
}

}  // namespace
