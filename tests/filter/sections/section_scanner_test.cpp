#include "filter/sections/section_scanner.h"

#include <gtest/gtest.h>

#include <string>

#include "filter/formats/style_table.h"
#include "numfilter/numfilter.h"
#include "filter/frame/filter_proc.h"
#include "tests/support/document_xml.h"
#include "tests/support/harness.h"

namespace {

// A cell style with sf:ident when `ident` is set, and its own duration
// format SFUDurationFormat-<duration> when that is not 0.
std::string Style(int id, bool ident, int duration) {
  std::string s = "<sf:cell-style sfa:ID=\"SFTCellStyle-" + std::to_string(id) + "\"" +
                  (ident ? " sf:ident=\"style-" + std::to_string(id) + "\"" : "") + "><sf:property-map>";
  if (duration != 0)
    s += "<sf:SFTCellStylePropertyDurationFormat><sf:duration-format sfa:ID=\"SFUDurationFormat-" +
         std::to_string(duration) + "\" sf:fmt=\"hh\"/></sf:SFTCellStylePropertyDurationFormat>";
  return s + "</sf:property-map></sf:cell-style>";
}

std::string Stylesheet(const std::string& styles) { return "<ls:stylesheet>" + styles + "</ls:stylesheet>"; }

std::string Sheet(const std::string& name, const std::string& tables) {
  return "<ls:workspace-array><ls:workspace ls:workspace-name=\"" + name + "\"><ls:page-info><sf:layers><sf:layer>"
         "<sf:drawables>" + tables + "</sf:drawables></sf:layer></sf:layers></ls:page-info></ls:workspace>"
         "</ls:workspace-array>";
}

std::string Table(const std::string& name) {
  return "<sf:tabular-info><sf:tabular-model sf:name=\"" + name +
         "\"><sf:grid sf:numcols=\"1\" sf:numrows=\"1\"><sf:datasource><sf:n sf:ct=\"0\" sf:s=\"SFTCellStyle-1\""
         " sf:v=\"1\"/></sf:datasource></sf:grid></sf:tabular-model></sf:tabular-info>";
}

const std::string kMetadata = "<sf:metadata><sf:title><sf:string sfa:string=\"T\"/></sf:title></sf:metadata>";

struct FirstCallCase {
  const char* what;
  std::string document;
  int16_t result;
  uint8_t metadataSeen;
  uint8_t stylesheetEnded;
  StyleRef defaultDurationRef;
  bool properties;  // the title went out in this call
};

// What the first call reads ahead, and the flags and the default duration
// format it leaves for the calls after it.
TEST(VwStreamSection, FirstCallReadsStylesAndMetadataAhead) {
  const FirstCallCase cases[] = {
      {"metadata after the sheets, as the application writes it",
       InDocument(Stylesheet(Style(1, true, 3)) + Sheet("S", Table("T")) + kMetadata), 0, 1, 1, 0x04000003, true},
      {"no metadata anywhere", InDocument(Stylesheet(Style(1, true, 3)) + Sheet("S", Table("T"))), 0, 0, 1,
       0x04000003, false},
      {"metadata before the end of the stylesheet ends the look-ahead",
       InDocument("<ls:stylesheet>" + kMetadata + Style(1, true, 3) + "</ls:stylesheet>" + Sheet("S", Table("T"))), 0,
       1, 0, 0x84000000, true},
      {"metadata inside another element is not looked for",
       InDocument(Stylesheet(Style(1, true, 3)) + Sheet("S", Table("T")) + "<sf:calc-engine>" + kMetadata +
                "</sf:calc-engine>"),
       0, 0, 1, 0x04000003, false},
      {"neither stylesheet end nor metadata", InDocument("<ls:printingss>" + Style(1, true, 3) + "</ls:printingss>"),
       10, 0, 0, 0x04000003, false},
      {"the first style with sf:ident has no duration format: the next one is taken",
       InDocument(Stylesheet(Style(1, true, 0) + Style(2, false, 4) + Style(3, true, 5) + Style(4, true, 6))), 10, 0,
       1, 0x04000005, false},
      {"no style carries sf:ident", InDocument(Stylesheet(Style(1, false, 4))), 10, 0, 1, 0x84000000, false},
  };
  for (const FirstCallCase& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(c.document);
    ASSERT_EQ(h.openStatus(), 0);
    EXPECT_EQ(VwStreamSection(0, h.proc()), c.result);
    const StreamState& st = h.proc()->state;
    EXPECT_EQ(st.metadataSeen, c.metadataSeen);
    EXPECT_EQ(st.stylesheetEnded, c.stylesheetEnded);
    EXPECT_EQ(st.defaultDurationRef, c.defaultDurationRef);
    EXPECT_EQ(h.Trace().find("SOEmitText \"T\"") != std::string::npos, c.properties);
  }
}

// With one flag set the look-ahead handles the one tag after the saved
// position: a cell style standing right there is read (and starts the
// section, without the default formats), one further on is not.
TEST(VwStreamSection, LaterCallsLookAtOneTag) {
  std::string first = Table("A");
  first.insert(first.find("</sf:grid>"), Style(7, false, 8) + "<sf:x/>" + Style(9, false, 10));
  Harness h(InDocument(Stylesheet(Style(1, false, 0)) + Sheet("S", first + Table("B"))));
  ASSERT_EQ(h.openStatus(), 0);
  ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
  ASSERT_EQ(h.proc()->state.stylesheetEnded, 1);
  ASSERT_EQ(h.proc()->state.metadataSeen, 0);
  ASSERT_EQ(VwStreamRead(0, h.proc()), 0);
  h.ClearTrace();
  ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
  const std::string trace = h.Trace();
  EXPECT_EQ(trace.rfind("SOSectionKind 1 0 0\nSOSetAttr 84 2451911 0 0\nSOOpenBlock 0xA0100000 0x04000008 null\n", 0),
            0u);
  EXPECT_EQ(trace.find("0x0400000A"), std::string::npos);
  EXPECT_EQ(trace.find("0xA0000000"), std::string::npos);
  EXPECT_NE(trace.find("SOAddString \"S:B\""), std::string::npos);
  EXPECT_EQ(trace.find("SOSectionKind"), trace.rfind("SOSectionKind"));
}

// Only ls:document, ls:workspace-array, ls:workspace, ls:page-info,
// sf:layers, sf:layer and sf:drawables are walked into: a table anywhere
// else is passed over with the element that holds it.
TEST(VwStreamSection, FindsTablesOnlyInsideTheSheetContainers) {
  Harness h(InDocument(Stylesheet(Style(1, false, 0) + Table("in the stylesheet")) + "<ls:tabular-prototypes>" +
                     Table("a template") + "</ls:tabular-prototypes>" + Sheet("S", "<sf:group>" + Table("grouped") +
                     "</sf:group>" + Table("real"))));
  ASSERT_EQ(h.openStatus(), 0);
  ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
  EXPECT_NE(h.Trace().find("SOAddString \"S:real\""), std::string::npos);
  EXPECT_EQ(h.Trace().find("SOAddString \"S:in"), std::string::npos);
  EXPECT_EQ(h.Trace().find("SOAddString \"S:a"), std::string::npos);
  EXPECT_EQ(h.Trace().find("SOAddString \"S:g"), std::string::npos);
  ASSERT_EQ(VwStreamRead(0, h.proc()), 0);
  h.ClearTrace();
  EXPECT_EQ(VwStreamSection(0, h.proc()), 0);
  EXPECT_EQ(h.Trace(), "SOEmitBreak 2 0\n");
}

// A first call that read the stylesheet whole as the document's first
// element goes on from its end; anything else before or inside it sends the
// section pass back over it, so the same table is found either way.
TEST(VwStreamSection, GoesOnAfterAStylesheetReadWhole) {
  struct Case {
    const char* what;
    std::string document;
    const char* sectionName;
  };
  const std::string styles = Stylesheet(Style(1, false, 0) + Table("in the stylesheet"));
  const Case cases[] = {
      {"the stylesheet first", InDocument(styles + Sheet("S", Table("real"))), "S:real"},
      {"a table before the stylesheet", InDocument(Sheet("S", Table("before")) + styles), "S:before"},
      {"another element before the stylesheet",
       InDocument("<ls:printingss/>" + styles + Sheet("S", Table("real"))), "S:real"},
      {"a stylesheet inside the stylesheet ends the look-ahead early",
       InDocument("<ls:stylesheet><sf:x><ls:stylesheet/></sf:x>" + Table("inner") + "</ls:stylesheet>" +
                  Sheet("S", Table("real"))),
       "S:real"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Harness h(c.document);
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
    EXPECT_EQ(h.proc()->state.stylesheetEnded, 1);
    EXPECT_NE(h.Trace().find(std::string("SOAddString \"") + c.sectionName + "\""), std::string::npos) << h.Trace();
    EXPECT_EQ(h.Trace().find("SOSectionName"), h.Trace().rfind("SOSectionName"));
  }
}

// A fault in the stylesheet ends the look-ahead before its end, and the
// section pass reports it as passing over the stylesheet meets it.
TEST(VwStreamSection, AFaultInTheStylesheetIsReportedByTheSectionPass) {
  Harness h(InDocument("<ls:stylesheet>" + Style(1, false, 0) + "<sf:x></sf:y></ls:stylesheet>" +
                       Sheet("S", Table("real"))));
  ASSERT_EQ(h.openStatus(), 0);
  EXPECT_EQ(VwStreamSection(0, h.proc()), 0);
  EXPECT_EQ(h.proc()->state.stylesheetEnded, 0);
  EXPECT_TRUE(h.proc()->aborted);
  EXPECT_EQ(h.Trace().find("SOSectionName"), std::string::npos);
}

// The sheet name is the workspace name with its terminator, at most 256
// units of it: a longer one is cut there with none, and the section name
// takes 255 of them and the colon.
TEST(VwStreamSection, CopiesAtMost256UnitsOfTheSheetName) {
  for (size_t length : {3u, 255u, 256u, 300u}) {
    SCOPED_TRACE(length);
    std::string name;
    for (size_t i = 0; i < length; ++i) name += static_cast<char>('a' + i % 26);
    Harness h(InDocument(Sheet(name, Table("T"))));
    ASSERT_EQ(h.openStatus(), 0);
    ASSERT_EQ(VwStreamSection(0, h.proc()), 0);
    const uint16_t* sheet = h.proc()->state.sheetName;
    const size_t copied = length < 256 ? length : 256;
    for (size_t i = 0; i < copied; ++i) {
      ASSERT_EQ(sheet[i], static_cast<uint16_t>(name[i])) << i;
    }
    if (length < 256) {
      EXPECT_EQ(sheet[length], 0);
    }
    const std::string sectionName = length < 255 ? name + ":T" : name.substr(0, 255) + ":";
    EXPECT_NE(h.Trace().find("SOAddString \"" + sectionName + "\" 0x14B00000 " +
                             std::to_string(sectionName.size()) + " "),
              std::string::npos);
  }
}

TEST(StartSection, AnnouncesASectionWithItsDateBase) {
  Harness h(InDocument(""));
  ASSERT_EQ(h.openStatus(), 0);
  h.proc()->state.columnIndex = 7;
  StartSection(h.proc());
  EXPECT_EQ(h.Trace(), "SOSectionKind 1 0 0\nSOSetAttr 84 2451911 0 0\n");
  EXPECT_EQ(h.proc()->state.columnIndex, 0u);
}

}  // namespace
