// The real documents of the corpus, converted from open to close. Their
// traces are long (the stylesheets alone give over a thousand lines of
// formats), so the repo keeps for each a readable summary: the sections
// with their columns and every cell at its row and column, the properties,
// how the document ended, and a digest of the whole trace, which catches
// any change the summary does not show.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/filter/sections/document_driver.h"
#include "tests/support/fixture.h"
#include "tests/support/golden.h"

namespace {

// 64-bit FNV-1a, written as 16 hex digits.
std::string Digest(const std::string& text) {
  uint64_t h = 0xCBF29CE484222325ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  char out[17];
  std::snprintf(out, sizeof out, "%016llx", static_cast<unsigned long long>(h));
  return out;
}

// The words of a trace line after its routine name; quoted texts are kept
// whole with their quotes.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ') {
      ++i;
      continue;
    }
    size_t start = i;
    if (line[i] == '"') {
      for (++i; i < line.size() && line[i] != '"'; ++i)
        if (line[i] == '\\') ++i;
      ++i;
    } else {
      while (i < line.size() && line[i] != ' ') ++i;
    }
    words.push_back(line.substr(start, i - start));
  }
  return words;
}

std::string ColumnLetters(int column) {
  std::string s;
  for (int n = column + 1; n > 0; n = (n - 1) / 26) s.insert(s.begin(), static_cast<char>('A' + (n - 1) % 26));
  return s;
}

struct Cell {
  int row;
  int column;
  std::string kind;  // text, number, date, duration
  std::string shown;
};

struct Section {
  std::string name;
  std::vector<std::string> columns;  // "A 2180"
  std::vector<Cell> cells;
  int rows = 0;
};

// What a host makes of a trace: sections, their columns, their cells at
// row and column, the properties and the end. Rows are counted by the
// row-end attribute; one that comes before any position of its row has gone
// out starts the grid and is not a row of its own.
struct Summary {
  std::vector<Section> sections;
  std::vector<std::string> properties;
  int formatBlocks = 0;
  std::string end;

  explicit Summary(const std::string& trace) {
    std::istringstream in(trace);
    std::string line;
    std::map<std::string, std::string> handles;
    int row = 0;
    int column = 0;
    int blockDepth = 0;  // format and property blocks open
    std::string property;
    std::string cellKind;
    std::string cellShown;
    while (std::getline(in, line)) {
      std::vector<std::string> w = Words(line);
      if (w.empty()) continue;
      const std::string& r = w[0];
      if (r == "SOSectionKind") {
        sections.emplace_back();
        row = column = 0;
      } else if (r == "SOAddString" && w.size() >= 6) {
        handles[w[5]] = w[1];
      } else if (r == "SOSectionName" && !sections.empty()) {
        sections.back().name = handles[w[1]];
      } else if (r == "SOColumnEntry" && !sections.empty()) {
        std::string letters = handles[w[2]];
        sections.back().columns.push_back(letters.substr(1, letters.size() - 2) + " " + w[1]);
      } else if (r == "SOOpenBlock") {
        ++blockDepth;
        if (w[1] == "0xA0100000") ++formatBlocks;
        if (w[1] == "0xA0010004") property = w[2];
      } else if (r == "SOCloseBlock") {
        --blockDepth;
        if (w[1] == "0xA0010004") properties.push_back(property);
      } else if (r == "SOEmitText" && blockDepth > 0) {
        property += " " + w[1];
      } else if (r == "SOSkipCells") {
        column += std::stoi(w[1]);
      } else if (r == "SOSetAttr" && w[1] == "145" && !sections.empty()) {
        if (column > 0) {
          ++row;
          sections.back().rows = row;
        }
        column = 0;
      } else if (r == "SOTextCell") {
        cellKind = "text";
        cellShown.clear();
      } else if (r == "SOEmitText") {
        cellShown += w[1];
      } else if (r == "SOValueCell") {
        uint32_t format = static_cast<uint32_t>(std::stoul(w[3], nullptr, 16));
        cellKind = (format & 0x10000000) ? "date" : (format & 0x04000000) ? "duration" : "number";
        cellShown = w[3];
      } else if (r == "SOCellValue" && blockDepth == 0) {
        cellShown = w[3] + " " + cellShown;
      } else if (r == "SOEmitBreak" && w[1] == "4" && !sections.empty()) {
        sections.back().cells.push_back({row, column, cellKind, cellShown});
        ++column;
      } else if (r == "SOEmitBreak" && w[1] == "2") {
        end = "end of document";
      } else if (r == "SOAbort") {
        end = "abort " + w[1];
      }
    }
  }

  std::string Text() const {
    std::string out;
    for (size_t i = 0; i < sections.size(); ++i) {
      const Section& s = sections[i];
      std::map<std::string, int> kinds;
      for (const Cell& c : s.cells) ++kinds[c.kind];
      out += "== section " + std::to_string(i + 1) + " " + s.name + ": " + std::to_string(s.columns.size()) +
             " columns x " + std::to_string(s.rows) + " rows, " + std::to_string(s.cells.size()) + " cells";
      for (const auto& [kind, n] : kinds) out += ", " + std::to_string(n) + " " + kind;
      out += "\ncolumns:";
      for (const std::string& c : s.columns) out += " " + c;
      out += "\n";
      for (const Cell& c : s.cells)
        out += ColumnLetters(c.column) + std::to_string(c.row + 1) + " " + c.kind + " " + c.shown + "\n";
    }
    out += "== properties\n";
    for (const std::string& p : properties) out += p + "\n";
    out += "== " + std::to_string(formatBlocks) + " format blocks; " + (end.empty() ? "no end" : end) + "\n";
    return out;
  }

  // The shown value of the cell at row and column (both from 0); "" when
  // that position is empty.
  std::string At(const Section& s, int row, int column) const {
    for (const Cell& c : s.cells)
      if (c.row == row && c.column == column) return c.shown;
    return "";
  }
};

std::string CorpusTrace(const std::string& name) {
  std::string xml;
  const std::string path = CorpusPath(name);
  if (path.empty()) return "";
  EXPECT_TRUE(ReadZipMember(path, "index.xml", &xml)) << name;
  return document_driver::Convert(xml);
}

}  // namespace

// Checked by hand against index.xml, cell element by cell element, moving
// the position as sf:ct says (a first element with sf:ct="0" stands at A1,
// sf:ct="251" after column F goes on to column A of the next row):
// - Account Categories, 2 x 7: the header texts Category and Amount; the
//   categories Home, Food, Gas, Credit Card, Entertainment and Total in A2
//   to A7 (sf:t with sfa:s); their sums in B2 to B7 from the sf:rn of each
//   sf:f (-872.4, -226, -137.5, -1095, -245, -2575.9), with the number
//   format SFUNumberFormat-129 of style SFTCellStyle-136 (0x20000081),
//   except B7, whose result carries a cf with SFUNumberFormat-197
//   (0x200000C5), whose block goes out just before it.
// - Transactions, 6 x 14: row 1 holds only E1 "Beginning Balance" and F1
//   4650 (an sf:g spanning A1:B1 with its sf:s, then sf:g sf:ct="2" over
//   C1:D1); row 2 the six headers; rows 3 to 14 one transaction each: the
//   type or number (text), the date (sf:cell-date / 86400: 276048000 is
//   3195, SFUDateFormat-1 = 0x10000001), the description, the category,
//   the amount (SFUNumberFormat-125 for E3, SFUNumberFormat-127 below) and
//   the balance formula's sf:rn. The category is an sf:pm whose
//   sf:proxied-cell-ref names one of its six sf:menu-choices; in document
//   order SFTTextCell-1, -7, -15, -20, -26, -35, -36, -42, -51, -58, -60
//   and -71, whose texts are Home, Home, Gas, Food, Food, Entertainment,
//   Deposit, Deposit, Gas, Credit Card, Deposit and Entertainment: 12
//   popups, 80 cells in all.
// - The properties are those of the sf:metadata that follows the sheets:
//   title, copyright (named), authors, keywords, comment; the projects
//   value is empty and gives no block.
TEST(CorpusDocument, TestNumbersConvertsSectionBySection) {
  REQUIRE_CORPUS(path, "testNumbers.numbers");
  const std::string trace = CorpusTrace("testNumbers.numbers");
  const Summary s(trace);
  ExpectGolden("filter/sections/golden/document_corpus_testNumbers.txt",
               s.Text() + "digest " + Digest(trace) + "\n");
  ASSERT_EQ(s.sections.size(), 3u);
  EXPECT_EQ(s.sections[0].name, "\"Checking:Account Categories\"");
  EXPECT_EQ(s.sections[1].name, "\"Checking:Transactions\"");
  EXPECT_EQ(s.sections[2].name, "\"Second sheet:Table 1\"");
  const size_t columns[] = {2, 6, 5};
  const int rows[] = {7, 14, 10};
  const size_t cells[] = {14, 80, 4};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(s.sections[i].columns.size(), columns[i]) << i;
    EXPECT_EQ(s.sections[i].rows, rows[i]) << i;
    EXPECT_EQ(s.sections[i].cells.size(), cells[i]) << i;
  }
  const char* const categories[] = {"Home", "Home",    "Gas",     "Food",        "Food",    "Entertainment",
                                    "Deposit", "Deposit", "Gas", "Credit Card", "Deposit", "Entertainment"};
  for (int row = 2; row < 14; ++row)
    EXPECT_EQ(s.At(s.sections[1], row, 3), "\"" + std::string(categories[row - 2]) + "\"") << "row " << row + 1;
  ASSERT_EQ(s.properties.size(), 5u);
  EXPECT_EQ(s.properties[0], "6 \"Account checking\"");
  EXPECT_EQ(s.end, "end of document");
  // The properties go out inside the first section, before its name.
  EXPECT_LT(trace.find("SOOpenBlock 0xA0010004 6"), trace.find("SOSectionName"));
}

TEST(CorpusDocument, TableNamesGivesOneSection) {
  REQUIRE_CORPUS(path, "tableNames.numbers");
  const std::string trace = CorpusTrace("tableNames.numbers");
  const Summary s(trace);
  ExpectGolden("filter/sections/golden/document_corpus_tableNames.txt",
               s.Text() + "digest " + Digest(trace) + "\n");
  ASSERT_EQ(s.sections.size(), 1u);
  EXPECT_EQ(s.sections[0].name, "\"Sheet 1:This is the main table\"");
  EXPECT_EQ(s.sections[0].columns.size(), 13u);
  // Its datasource holds sf:g elements only: 45 rows of 13 empty cells.
  EXPECT_EQ(s.sections[0].rows, 45);
  EXPECT_EQ(s.end, "end of document");
}

// A word-processing document: its properties go out inside the one
// section the look-ahead starts for them, and the first call finds no table.
TEST(CorpusDocument, TestPagesHasNoTable) {
  REQUIRE_CORPUS(path, "testPages.pages");
  const std::string trace = CorpusTrace("testPages.pages");
  ExpectGolden("filter/sections/golden/document_corpus_testPages.txt", trace);
  EXPECT_NE(trace.find("SOEmitBreak 2 0\n-- section 10\nclose\n"), std::string::npos);
  EXPECT_EQ(trace.find("SOSectionName"), std::string::npos);
}
