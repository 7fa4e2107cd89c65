#include "filter/formats/cell_style.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "filter/formats/style_ref.h"
#include "filter/frame/tag_ids.h"
#include "tests/support/golden.h"
#include "tests/support/harness.h"

namespace {

// `body` inside a document root that declares the format's namespaces,
// followed by an sf:title that marks the end.
std::string Document(const std::string& body) {
  return "<?xml version=\"1.0\"?>\n"
         "<ls:document xmlns:ls=\"http://developer.apple.com/namespaces/ls\""
         " xmlns:sf=\"http://developer.apple.com/namespaces/sf\""
         " xmlns:sfa=\"http://developer.apple.com/namespaces/sfa\">\n" +
         body + "\n<sf:title/></ls:document>";
}

std::string Hex(uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", value);
  return text;
}

// The TagId of the next tag when it is a start tag; 0 otherwise.
uint32_t NextStartTag(Harness& h) {
  TagRecord tag{};
  uint32_t extra = 0;
  const int16_t status = UTXMLReadNextTag(h.reader(), &tag, &extra);
  return status == 0 && (tag.tagFlags & kTagFlagEnd) == 0 ? tag.tagId : 0;
}

// Four styles that between them use every way a style names its formats,
// and one without an ID.
const char kStylesheet[] = R"(<ls:stylesheet><sf:styles>
<sf:cell-style sfa:ID="SFTCellStyle-1" sf:ident="own-formats">
  <sf:property-map>
    <sf:SFTCellStylePropertyNumberFormat>
      <sf:number-format sfa:ID="SFUNumberFormat-4" sf:format-type="4" sf:format-fraction-accuracy="4"
          sf:format-string="0"/>
    </sf:SFTCellStylePropertyNumberFormat>
    <sf:SFTCellStylePropertyFormatType><sf:number sfa:number="1" sfa:type="f"/></sf:SFTCellStylePropertyFormatType>
    <sf:SFTCellStylePropertyDateTimeFormat>
      <sf:date-format sfa:ID="SFUDateFormat-2" sf:fmt="d/M/yyyy"/>
    </sf:SFTCellStylePropertyDateTimeFormat>
    <sf:SFTCellStylePropertyDurationFormat>
      <sf:duration-format sfa:ID="SFUDurationFormat-3" sf:fmt="hh:mm"/>
    </sf:SFTCellStylePropertyDurationFormat>
  </sf:property-map>
</sf:cell-style>
<sf:cell-style sfa:ID="SFTCellStyle-2">
  <sf:property-map>
    <sf:SFTCellStylePropertyNumberFormat>
      <sf:number-format-ref sfa:IDREF="SFUNumberFormat-4"/>
    </sf:SFTCellStylePropertyNumberFormat>
    <sf:SFTCellStylePropertyFormatType><sf:number sfa:number="2" sfa:type="c"/></sf:SFTCellStylePropertyFormatType>
    <sf:SFTCellStylePropertyDateTimeFormat>
      <sf:date-format-ref sfa:IDREF="SFUDateFormat-2"/>
    </sf:SFTCellStylePropertyDateTimeFormat>
    <sf:SFTCellStylePropertyDurationFormat>
      <sf:duration-format-ref sfa:IDREF="SFUDurationFormat-3"/>
    </sf:SFTCellStylePropertyDurationFormat>
  </sf:property-map>
</sf:cell-style>
<sf:cell-style sfa:ID="SFTCellStyle-3">
  <sf:property-map>
    <sf:SFTCellStylePropertyFormatType><sf:number sfa:number="0" sfa:type="ii"/></sf:SFTCellStylePropertyFormatType>
    <sf:SFTCellStylePropertyNumberFormat>
      <sf:number-format-ref sfa:IDREF="SFUNumberFormat-9"/>
      <sf:number-format sfa:ID="SFUNumberFormat-10" sf:format-type="4" sf:format-fraction-accuracy="2"
          sf:format-string="0"/>
    </sf:SFTCellStylePropertyNumberFormat>
  </sf:property-map>
</sf:cell-style>
<sf:cell-style sfa:ID="SFTCellStyle-4">
  <sf:property-map>
    <sf:SFTCellStylePropertyFormatType><sf:number sfa:number="0" sfa:type="i"/></sf:SFTCellStylePropertyFormatType>
    <sf:SFTCellStylePropertyNumberFormat>
      <sf:conditional-number-format>
        <sf:conditions>
          <sf:pair><sf:pair-first sfa:number="2"/><sf:pair-second sfa:number="100"/></sf:pair>
        </sf:conditions>
        <sf:number-format sfa:ID="SFUNumberFormat-11" sf:format-string="0.0%" sf:format-decimal-places="1"/>
        <sf:default-format sfa:ID="SFUNumberFormat-12" sf:format-string="0"/>
      </sf:conditional-number-format>
    </sf:SFTCellStylePropertyNumberFormat>
  </sf:property-map>
</sf:cell-style>
<sf:cell-style sf:ident="no-id">
  <sf:SFTCellStylePropertyNumberFormat>
    <sf:number-format sfa:ID="SFUNumberFormat-13" sf:format-string="0"/>
  </sf:SFTCellStylePropertyNumberFormat>
</sf:cell-style>
</sf:styles></ls:stylesheet>)";

// Each style read, appended and emitted in turn. The golden file holds the
// formats each style emitted, under "== style", worked out by hand.
TEST(ParseCellStyle, ReadsEveryWayAStyleNamesItsFormats) {
  const struct {
    int16_t status;
    StyleRef styleRef;
    int32_t formatType;
    StyleRef number, date, duration;
    uint32_t nextTag;  // what follows the parse
  } cases[] = {
      // Own formats; the fraction flag marks the style's own fraction format.
      {0, 0x40000001, kFormatTypeFloat, 0x28000004, 0x10000002, 0x04000003, kSfCellStyle},
      // The same formats by reference: no fraction flag, nothing emitted.
      {0, 0x40000002, kFormatTypeCurrency, 0x20000004, 0x10000002, 0x04000003, kSfCellStyle},
      // A reference beside an own fraction format: the reference with the
      // flag; a type of two letters changes nothing.
      {0, 0x40000003, kFormatTypeNone, 0x28000009, kNoDateFormat, kNoDurationFormat, kSfCellStyle},
      // A conditional number format is named after the style itself.
      {0, 0x40000004, kFormatTypeConditional, 0x40000004, kNoDateFormat, kNoDurationFormat, kSfCellStyle},
      // No sfa:ID: the reader's status, the content left unread.
      {-1, kStyleRefNoId, kFormatTypeNone, kNoNumberFormat, kNoDateFormat, kNoDurationFormat,
       kSfSFTCellStylePropertyNumberFormat},
  };
  Harness h(Document(kStylesheet));
  ASSERT_EQ(h.openStatus(), 0);
  ASSERT_EQ(h.SeekToStartTag(kSfCellStyle), 0);
  StyleTable& table = h.proc()->state.styleTable;
  std::string all;
  for (const auto& c : cases) {
    SCOPED_TRACE(Hex(c.styleRef));
    CellStyle style(kStyleRefNoId, kFormatTypeNone);
    EXPECT_EQ(ParseCellStyle(h.reader(), &style), c.status);
    EXPECT_EQ(style.styleRef, c.styleRef);
    EXPECT_EQ(style.formatType, c.formatType);
    h.ClearTrace();
    ASSERT_TRUE(StyleTableAppend(h.proc(), &table, style));
    EmitStyleFormats(h.proc(), style);
    all += "== " + Hex(c.styleRef) + "\n" + h.Trace();
    EXPECT_EQ(LookupNumberFormat(table, c.styleRef), c.number);
    EXPECT_EQ(LookupDateFormat(table, c.styleRef), c.date);
    EXPECT_EQ(LookupDurationFormat(table, c.styleRef), c.duration);
    EXPECT_EQ(NextStartTag(h), c.nextTag);
  }
  ExpectGolden("filter/formats/golden/cell_style_formats.txt", all);
}

// An end tag of a property element, or of conditional-number-format,
// reads on as its start tag does.
TEST(ParseCellStyle, EndTagsOfPropertyElementsReadOn) {
  const struct {
    const char* name;
    const char* content;  // of cell-style SFTCellStyle-7
    int16_t status;
    int32_t formatType;
    StyleRef number, date;
  } cases[] = {
      // The inner property's end tag reads the date-format after it.
      {"property end tag",
       "<sf:SFTCellStylePropertyDateTimeFormat><sf:SFTCellStylePropertyDateTimeFormat/>"
       "<sf:date-format sfa:ID=\"SFUDateFormat-5\" sf:fmt=\"d\"/></sf:SFTCellStylePropertyDateTimeFormat>",
       0, kFormatTypeNone, kNoNumberFormat, 0x10000005},
      // The conditional read fails at the pair-first without sfa:number;
      // the number-format after it is the style's own, and the end tag of
      // conditional-number-format starts the conditional read again (here
      // up to the end of the data) and names the style's number format
      // after the style once more.
      {"conditional-number-format end tag after a failed read",
       "<sf:SFTCellStylePropertyNumberFormat><sf:conditional-number-format><sf:conditions><sf:pair><sf:pair-first/>"
       "<sf:pair-second sfa:number=\"5\"/></sf:pair></sf:conditions>"
       "<sf:number-format sfa:ID=\"SFUNumberFormat-11\" sf:format-string=\"0\"/>"
       "</sf:conditional-number-format></sf:SFTCellStylePropertyNumberFormat>",
       kXmlEndOfInput, kFormatTypeConditional, 0x40000007, kNoDateFormat},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(Document(std::string("<sf:cell-style sfa:ID=\"SFTCellStyle-7\">") + c.content + "</sf:cell-style>"));
    ASSERT_EQ(h.SeekToStartTag(kSfCellStyle), 0);
    CellStyle style(kStyleRefNoId, kFormatTypeNone);
    EXPECT_EQ(ParseCellStyle(h.reader(), &style), c.status);
    EXPECT_EQ(style.formatType, c.formatType);
    ASSERT_TRUE(StyleTableAppend(h.proc(), &h.proc()->state.styleTable, style));
    EXPECT_EQ(LookupNumberFormat(h.proc()->state.styleTable, 0x40000007), c.number);
    EXPECT_EQ(LookupDateFormat(h.proc()->state.styleTable, 0x40000007), c.date);
  }
}

TEST(ParseCellStyle, ReturnsTheReadersFailure) {
  Harness h(Document("<sf:cell-style sfa:ID=\"SFTCellStyle-1\"><sf:SFTCellStylePropertyDateTimeFormat>"
                     "<sf:date-format sfa:ID=\"SFUDateFormat-1\" sf:fmt=\"d\"></sf:SFTCellStylePropertyDateTimeFormat>"
                     "</sf:cell-style>"));
  ASSERT_EQ(h.SeekToStartTag(kSfCellStyle), 0);
  CellStyle style(kStyleRefNoId, kFormatTypeNone);
  EXPECT_LT(ParseCellStyle(h.reader(), &style), 0);
  EXPECT_EQ(style.styleRef, 0x40000001u);
  EXPECT_EQ(h.Trace(), "");
}

// Cells of a datasource, each followed by an sf:g that shows where the
// reading of the cell stopped.
const char kCells[] = R"(<sf:datasource>
<sf:n sf:v="1">
  <sf:cf sfa:ID="SFTComputedFormatSpec-5" sf:implicit-format-type="256">
    <sf:number-format sfa:ID="SFUNumberFormat-7" sf:format-string="0.0" sf:format-decimal-places="1"/>
    <sf:date-format sfa:ID="SFUDateFormat-8" sf:fmt="h:mm"/>
    <sf:duration-format sfa:ID="SFUDurationFormat-9" sf:fmt="mm:ss"/>
  </sf:cf>
</sf:n><sf:g/>
<sf:n sf:v="2">
  <sf:cf sfa:ID="SFTComputedFormatSpec-6"><sf:number-format sfa:ID="SFUNumberFormat-10" sf:format-string="0"/></sf:cf>
  <sf:cf-ref sfa:IDREF="SFTComputedFormatSpec-5"/>
</sf:n><sf:g/>
<sf:n sf:v="3">
  <sf:cf-ref sfa:IDREF="SFTComputedFormatSpec-5"/>
  <sf:cf sfa:ID="SFTComputedFormatSpec-11"><sf:date-format sfa:ID="SFUDateFormat-12"/></sf:cf>
</sf:n><sf:g/>
<sf:n sf:v="4"/><sf:g/>
<sf:n sf:v="5"><sf:o><sf:p/></sf:o></sf:n><sf:g/>
<sf:n sf:v="6">
  <sf:cf sfa:ID="SFTComputedFormatSpec-13">
    <sf:number-format sfa:ID="SFUNumberFormat-14" sf:format-string="0">
      <sf:interstitial-indexes><sf:number sfa:number="1"/></sf:interstitial-indexes>
    </sf:number-format>
  </sf:cf>
</sf:n><sf:g/>
</sf:datasource>)";

// The result is the cf or cf-ref that comes last; every cf is entered in
// the table and emits its formats, even when a later cf-ref wins. A number
// format that stops early (an index with no string) still leaves the
// reading at the cell's end. The golden file holds what each cell emitted,
// under "== cell N".
TEST(ParseConditionalStyle, LastConditionalStyleWins) {
  const StyleRef expected[] = {0x00800005, 0x00800005, 0x0080000B, kStyleRefNone, kStyleRefNone, 0x0080000D};
  Harness h(Document(kCells));
  ASSERT_EQ(h.openStatus(), 0);
  std::string all;
  int cell = 1;
  for (StyleRef want : expected) {
    SCOPED_TRACE(cell);
    ASSERT_EQ(h.SeekToStartTag(kSfN), 0);
    h.ClearTrace();
    EXPECT_EQ(ParseConditionalStyle(h.proc(), h.reader()), want);
    EXPECT_FALSE(h.proc()->aborted);
    EXPECT_EQ(NextStartTag(h), kSfG);
    all += "== cell " + std::to_string(cell++) + "\n" + h.Trace();
  }
  ExpectGolden("filter/formats/golden/cell_style_conditional.txt", all);

  const StyleTable& table = h.proc()->state.styleTable;
  ASSERT_EQ(table.next - table.first, 4);
  const struct {
    StyleRef style, number, date, duration;
  } entries[] = {
      {0x00800005, 0x20000007, 0x10000008, 0x04000009},
      {0x00800006, 0x2000000A, kNoDateFormat, kNoDurationFormat},
      // A date-format without sf:fmt still defines a format.
      {0x0080000B, kNoNumberFormat, 0x1000000C, kNoDurationFormat},
      {0x0080000D, 0x2000000E, kNoDateFormat, kNoDurationFormat},
  };
  for (const auto& e : entries) {
    EXPECT_EQ(LookupNumberFormat(table, e.style), e.number);
    EXPECT_EQ(LookupDateFormat(table, e.style), e.date);
    EXPECT_EQ(LookupDurationFormat(table, e.style), e.duration);
  }
}

// A cf without sfa:ID, a cf-ref without sfa:IDREF, or a failing reader:
// SOAbort(9), nothing else goes out, nothing is entered in the table, and
// the reading stops right there.
TEST(ParseConditionalStyle, AbortsAndStopsOnBrokenInput) {
  const struct {
    const char* name;
    std::string document;
    uint32_t nextTag;  // 0: the reader has failed
  } cases[] = {
      {"cf without ID",
       Document("<sf:n><sf:cf><sf:number-format sfa:ID=\"SFUNumberFormat-1\"/></sf:cf><sf:cf-ref "
                "sfa:IDREF=\"SFTComputedFormatSpec-1\"/></sf:n>"),
       kSfNumberFormat},
      {"cf-ref without IDREF",
       Document("<sf:n><sf:cf-ref><sf:p/></sf:cf-ref><sf:cf sfa:ID=\"SFTComputedFormatSpec-2\"/></sf:n>"), kSfP},
      {"reader fails in the cell", Document("<sf:n><sf:o></sf:n>"), 0},
      {"reader fails in the cf",
       Document("<sf:n><sf:cf sfa:ID=\"SFTComputedFormatSpec-3\"><sf:date-format></sf:cf></sf:n>"), 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Harness h(c.document);
    ASSERT_EQ(h.SeekToStartTag(kSfN), 0);
    EXPECT_EQ(ParseConditionalStyle(h.proc(), h.reader()), kStyleRefNone);
    EXPECT_TRUE(h.proc()->aborted);
    EXPECT_EQ(h.Trace(), "SOAbort 9\n");
    EXPECT_EQ(h.proc()->state.styleTable.next, h.proc()->state.styleTable.first);
    if (c.nextTag != 0) {
      EXPECT_EQ(NextStartTag(h), c.nextTag);
    }
  }
}

}  // namespace
