// The workbook writer driven as the collector drives it: what it cannot
// hold is noted and the workbook still completes; an unfinished workbook
// leaves nothing. Cell contents are read back by xlsx_check.py.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "numconv/host/xlsx_writer.h"
#include "numconv_fixtures.h"

namespace numconv {
namespace {

using numconv_fixtures::TempFolder;

SectionInfo Section(const std::string& sheet, const std::string& table) {
  SectionInfo s;
  s.name = sheet + ":" + table;
  s.sheet = sheet;
  s.table = table;
  s.named = true;
  s.columns = {Column{"A", 1440}};
  return s;
}

TEST(XlsxWriter, FormatsBeyondTheWorkbooksLimitInGeneral) {
  TempFolder tmp;
  const std::string path = tmp / "many.xlsx";
  XlsxWriter writer(path);
  SectionInfo section = Section("S", "T");
  writer.BeginTable(section);
  Row row;
  row.cells.push_back(Cell{0, CellKind::kNumber, 0, 1.5, 0, 0});
  // One format more than the 200 the workbook takes. The digits after the point run from 1 to 201,
  // so no two codes are the same and none can share an entry.
  for (uint32_t i = 0; i < 201; ++i) {
    // "0" followed by i zeros after the point: every code is new.
    FormatDefinition format;
    format.ref = 0x20000100 + i;
    FormatElement digit;
    digit.code = 256;
    format.elements.push_back(digit);
    FormatElement point = digit;
    point.code = 259;
    format.elements.push_back(point);
    for (uint32_t k = 0; k <= i; ++k) format.elements.push_back(digit);
    format.kind = ClassifyFormat(format.elements);
    // The definition goes in before the row whose cell refers to it by ref.
    writer.FormatDefined(format, true);
    row.index = i;
    row.cells[0].format = format.ref;
    writer.RowDone(section, row);
  }
  writer.EndTable(section);
  writer.EndDocument(Outcome{});
  EXPECT_EQ(writer.error(), "");
  // Passing the limit is a note and not an error: error() stays empty and the file is finished
  // under its real name, with no ".part" file left beside it.
  ASSERT_EQ(writer.notes().size(), 1u);
  EXPECT_NE(writer.notes()[0].find("more than 200 number formats"), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
}

TEST(XlsxWriter, UnfinishedWorkbookLeavesNothing) {
  TempFolder tmp;
  const std::string path = tmp / "cut.xlsx";
  {
    // The inner scope destroys the writer without EndDocument, so its cleanup has run before the
    // folder is checked.
    XlsxWriter writer(path);
    SectionInfo section = Section("S", "T");
    writer.BeginTable(section);
  }
  EXPECT_TRUE(std::filesystem::is_empty(tmp.path()));
}

TEST(XlsxWriter, WorksheetNamesFromSheetAndTable) {
  TempFolder tmp;
  XlsxWriter writer(tmp / "names.xlsx");
  // "Contents" is already the name of the first sheet, so the last section becomes "Contents (2)".
  // Slash and colon both turn into underscores, which makes the first two names differ in case
  // alone; that counts as a clash, and the second gets "(2)".
  for (const SectionInfo& s : {Section("Budget", "2009/10"), Section("budget", "2009:10"), Section("Contents", "")}) {
    writer.BeginTable(s);
    writer.EndTable(s);
  }
  writer.EndDocument(Outcome{});
  EXPECT_EQ(writer.sheetNames(),
            (std::vector<std::string>{"Contents", "Budget - 2009_10", "budget - 2009_10 (2)", "Contents (2)"}));
}

}  // namespace
}  // namespace numconv
