// Format records of the 2013+ format against the equivalent formats of an
// '09 document: for each case a one-column table is written in both
// formats at test time, converted by both modules through numconv's
// collector, and every cell must name a format whose blocks hold the same
// elements (conditions followed to the blocks they pick) and show the same
// display text.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "numconv/host/conversion.h"
#include "numconv/host/document_package.h"
#include "numconv/host/filter_module.h"
#include "numconv/host/format_render.h"
#include "tests/iwa/iwa_driver.h"
#include "tests/support/document_xml.h"
#include "tests/support/iwa_encoder.h"

namespace {

using namespace iwa_encoder;

// Each test lists cases that pair a format record with its '09 property, and ExpectSameAsXml takes
// a case through both modules. Document09 and PlanIwa build the two packages from the same values,
// TempFolder puts them on disk, and Run converts each into a Shown, which collects one shape and
// one text per cell. The two results are compared with each other, and the newer texts also with
// the strings spelled out in the case, so an error common to both modules still fails. Kind picks
// the cell element on one side and the cell type and value flag on the other.
enum class Kind { kNumber, kDate, kDuration };

// Filled by position in the tables below. values and shown need the same length, because the texts
// of all rows are compared with shown as one vector.
struct Case {
  const char* what;
  Kind kind;
  Message record;        // the IWA format record
  std::string property;  // the '09 cell style's property element
  std::vector<double> values;    // seconds for dates and durations
  std::vector<const char*> shown;  // what each value shows
};

// The '09 number format with everything the XML module reads.
std::string NumberFormat09(const std::string& type, const std::string& format, int decimals, int negative,
                           bool thousands, const std::string& currency = "", bool accounting = false,
                           int fraction = 0) {
  std::string out = "<sf:SFTCellStylePropertyNumberFormat><sf:number-format sfa:ID=\"SFUNumberFormat-1\""
                    " sf:format-type=\"" + type + "\" sf:format-string=\"" + format + "\"";
  // A negative count leaves the attribute out, as the fraction cases do by passing -1.
  if (decimals >= 0) out += " sf:format-decimal-places=\"" + std::to_string(decimals) + "\"";
  if (!currency.empty()) out += " sf:format-currency-code=\"" + currency + "\"";
  out += " sf:format-negative-style=\"" + std::to_string(negative) + "\"";
  out += std::string(" sf:format-show-thousands-separator=\"") + (thousands ? "true" : "false") + "\"";
  // Tested against 0 rather than for being positive, since -1 and -3 are real accuracies here: up
  // to one and up to three digits.
  if (fraction != 0) out += " sf:format-fraction-accuracy=\"" + std::to_string(fraction) + "\"";
  out += std::string(" sf:format-use-accounting-style=\"") + (accounting ? "true" : "false") + "\"/>";
  return out + "</sf:SFTCellStylePropertyNumberFormat>";
}

// The pattern goes into a double-quoted attribute as it stands, so it may hold single quotes, as
// in h 'o''clock' a, but must not hold a double quote, an ampersand or a less-than sign.
std::string DateFormat09(const std::string& pattern) {
  return "<sf:SFTCellStylePropertyDateTimeFormat><sf:date-format sfa:ID=\"SFUDateFormat-1\" sf:fmt=\"" + pattern +
         "\"/></sf:SFTCellStylePropertyDateTimeFormat>";
}

std::string DurationFormat09(const std::string& pattern) {
  return "<sf:SFTCellStylePropertyDurationFormat><sf:duration-format sfa:ID=\"SFUDurationFormat-1\" sf:fmt=\"" +
         pattern + "\"/></sf:SFTCellStylePropertyDurationFormat>";
}

// A signed 32-bit field as the application writes it.
uint64_t Signed(int32_t value) { return static_cast<uint32_t>(value); }

// In each use below, type repeats the type in field 1 of the record it wraps.
Message Custom(uint32_t type, const Message& record) { return Message().Bytes(1, "Custom").Varint(2, type).Sub(3, record); }

// The same pair is the key in a case's document list: Uuid(7, 8) in a record refers to the entry
// under {7, 8}.
Message Uuid(uint64_t high, uint64_t low) { return Message().Varint(1, high).Varint(2, low); }

std::string CellElement09(Kind kind, double value) {
  char text[40];
  // Seventeen significant digits bring any double back exactly, so the XML side starts from the
  // same value that the IWA side stores in binary.
  std::snprintf(text, sizeof text, "%.17g", value);
  switch (kind) {
    case Kind::kDate: return std::string("<sf:d sf:s=\"SFTCellStyle-1\" sf:cell-date=\"") + text + "\"/>";
    case Kind::kDuration: return std::string("<sf:du sf:s=\"SFTCellStyle-1\" sf:du=\"") + text + "\"/>";
    case Kind::kNumber: break;
  }
  return std::string("<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"") + text + "\"/>";
}

// All cells name the single style SFTCellStyle-1, which holds the case's property. With one
// column, the cells fill the rows in the order of values. An empty property gives a style with an
// empty property map, which the default-format cases rely on.
std::string Document09(const Case& c) {
  std::string cells;
  for (double v : c.values) cells += CellElement09(c.kind, v);
  return InDocument(
      "<ls:stylesheet sfa:ID=\"SFSStylesheet-0\"><sf:styles><sf:cell-style sfa:ID=\"SFTCellStyle-1\">"
      "<sf:property-map>" + c.property + "</sf:property-map></sf:cell-style></sf:styles></ls:stylesheet>"
      "<ls:workspace-array sfa:ID=\"NSMutableArray-0\"><ls:workspace sfa:ID=\"LSWorkspace-0\" ls:workspace-name=\"S\">"
      "<ls:page-info sfa:ID=\"LSPageInfo-0\"><sf:layers sfa:ID=\"NSMutableArray-1\"><sf:layer sfa:ID=\"SFDLayerInfo-0\">"
      "<sf:drawables sfa:ID=\"NSMutableArray-2\"><sf:tabular-info sfa:ID=\"SFTTableInfo-0\">"
      "<sf:tabular-model sfa:ID=\"SFTTableModel-0\" sf:name=\"T\" sf:num-header-rows=\"0\">"
      "<sf:grid sfa:ID=\"SFTTableGrid-0\" sf:numcols=\"1\" sf:numrows=\"" + std::to_string(c.values.size()) + "\">"
      "<sf:columns sf:count=\"1\"><sf:grid-column sf:width=\"100\" sf:preferred-width=\"100\"/></sf:columns>"
      "<sf:datasource sfa:ID=\"SFTConcreteTableDataSource-0\">" + cells + "</sf:datasource></sf:grid>"
      "</sf:tabular-model></sf:tabular-info></sf:drawables></sf:layer></sf:layers></ls:page-info></ls:workspace>"
      "</ls:workspace-array>");
}

// One cell per row, all naming format key 1 (or the table's custom list
// under that key).
Plan PlanIwa(const Case& c) {
  Plan plan;
  plan.rows = static_cast<uint32_t>(c.values.size());
  plan.columns = 1;
  // Durations have a cell type of their own, 7, but share the value flag 0x20 with numbers; only
  // dates use 0x40.
  const uint8_t type = c.kind == Kind::kDate ? 5 : c.kind == Kind::kDuration ? 7 : 2;
  const uint32_t valueFlag = c.kind == Kind::kDate ? 0x40 : 0x20;
  Tile tile{0, {}};
  // The cell's payload is the format key 1 as 32 bits, then the value as a double. Keep the flags,
  // the payload and their order in step when changing one of them.
  for (uint32_t r = 0; r < plan.rows; ++r)
    tile.rows.push_back(Row{r, {{0, OldCell(4, type, 0x4 | valueFlag, U32(1) + F64(c.values[r]))}}});
  plan.tiles = {tile};
  // The key has to equal the U32(1) written into each cell above, or the cells would name a format
  // that is not in the list.
  plan.formats = {{1, c.record}};
  return plan;
}

// A folder of its own under the test's temporary directory, removed at
// the end.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "iwa-formats-XXXXXX").string();
    // mkdtemp replaces the X's in the buffer it is given, hence the mutable string. path_ stays
    // empty on failure, which the check below and the destructor both look at.
    if (mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    EXPECT_FALSE(path_.empty());
  }
  ~TempFolder() {
    std::error_code ec;
    // The overload with an error code reports failure without throwing, which matters in a
    // destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  std::string Write(const std::string& package, const std::map<std::string, std::string>& members) const {
    const std::filesystem::path root = std::filesystem::path(path_) / package;
    for (const auto& [name, bytes] : members) {
      std::filesystem::create_directories((root / name).parent_path());
      // The stream is a temporary, closed at the end of the statement, so the bytes are written
      // out before a module opens the package.
      std::ofstream(root / name, std::ios::binary) << bytes;
    }
    return root.string();
  }

 private:
  std::string path_;
};

// Each value cell of the table: the elements of the blocks it names and
// the text it shows.
struct Shown : numconv::DocumentSink {
  numconv::FormatTable table;
  std::map<uint32_t, numconv::FormatDefinition> blocks;
  std::vector<std::string> shapes;
  std::vector<std::string> texts;

  // Definitions are kept twice: in table for AppendDisplay to make the text, and in blocks for
  // Shape to look up by reference. RowDone reads both, so a format has to be defined before the
  // row that uses it is done.
  void FormatDefined(const numconv::FormatDefinition& f, bool) override {
    numconv::AddFormat(table, f);
    blocks[f.ref] = f;
  }
  // Adds one entry to shapes and one to texts per cell, so the same index in both means the same
  // cell. For a format without the fraction flag, the two halves of the shape are equal.
  void RowDone(const numconv::SectionInfo& s, const numconv::Row& row) override {
    for (const numconv::Cell& c : row.cells) {
      // Text cells get a fixed shape, so a value that only one module turns into text differs in
      // shape even if it reads the same.
      if (c.kind == numconv::CellKind::kText) {
        shapes.push_back("text");
        texts.emplace_back(row.Text(c));
        continue;
      }
      // A fraction names its variant; the block it was made from comes too.
      shapes.push_back(Shape(c.format, 0) + " / " + Shape(c.format & ~kFlagFractionVariant, 0));
      std::string text;
      numconv::AppendDisplay(text, table, c.format, c.kind, c.value, s.dateBase);
      texts.push_back(text);
    }
  }
  // The block's elements; a condition shows the block it picks, so that
  // references, which differ between the modules, do not count.
  std::string Shape(uint32_t ref, int depth) const {
    auto it = blocks.find(ref);
    // The depth limit ends conditions that lead back to themselves: blocks at depth 0 to 4 are
    // spelled out, and the next one gives "none". A reference undefined in both modules also
    // compares equal here, which leaves the texts to tell them apart.
    if (it == blocks.end() || depth > 4) return "none";
    std::string out;
    for (const numconv::FormatElement& e : it->second.elements) {
      switch (e.type) {
        case numconv::FormatElement::Type::kCode: out += std::to_string(e.code); break;
        case numconv::FormatElement::Type::kChar:
        // Single characters and text are written alike, but the split between elements still
        // counts: 'a' 'b' is not 'ab'.
        case numconv::FormatElement::Type::kText: out.append("'").append(e.text).append("'"); break;
        case numconv::FormatElement::Type::kCondition:
          out.append("[").append(std::to_string(e.comparison)).append(" ").append(std::to_string(e.valueKind));
          out.append(" ").append(std::to_string(e.value)).append(" ").append(Shape(e.target, depth + 1)).append("]");
          break;
      }
      // Without the separator, codes 1 and 12 would read the same as 11 and 2.
      out += ' ';
    }
    return out;
  }
};

// The module is loaded on the first call and kept for the whole process. The result is checked on
// each call, so every test that needs the module reports a failed load, not just the first.
const numconv::FilterModule& XmlModule() {
  static numconv::FilterModule module;
  static const bool loaded = module.Load(NUMFILTER_MODULE_PATH);
  EXPECT_TRUE(loaded) << module.error();
  return module;
}

// A failed conversion is recorded but does not stop the test; whatever was collected up to then is
// still returned and compared.
Shown Run(const numconv::FilterModule& module, const std::string& path) {
  numconv::DocumentPackage package(path);
  Shown shown;
  const numconv::ConversionResult result = numconv::Convert(module, package, shown);
  EXPECT_EQ(result.status, numconv::ConversionStatus::kConverted) << path << ": " << result.message;
  return shown;
}

// The plan comes separately from the case because custom formats are added to it after PlanIwa.
// The folder has to outlive both conversions and goes away on return.
void ExpectSameAsXml(const Case& c, const Plan& plan) {
  TempFolder folder;
  const Shown older = Run(XmlModule(), folder.Write("older.numbers", {{"index.xml", Document09(c)}}));
  const Shown newer = Run(iwa_driver::Module(), folder.Write("newer.numbers", Package(plan)));
  EXPECT_EQ(newer.shapes, older.shapes) << c.what;
  EXPECT_EQ(newer.texts, older.texts) << c.what;
  EXPECT_EQ(newer.texts, std::vector<std::string>(c.shown.begin(), c.shown.end())) << c.what;
}

// The record's fields line up with the arguments of NumberFormat09: 2 is the decimals, 3 the
// currency, 4 the negative style, 5 the thousands separator, 6 accounting and 11 the fraction
// accuracy. A field left out stands for false or 0.
TEST(IwaFormatParity, FractionsAndNegativeStylesShowAsTheirXmlEquivalents) {
  // Fixed denominators are not reduced, so 0.5 shows 8/16, while 0.99 * 16 = 15.84 rounds to 16/16
  // and becomes 1. The sign picks the section before rounding, so -0.004 shows (0.00). Some
  // literals are split on purpose: two question marks before a slash could be read as a trigraph,
  // and a hex escape would swallow a digit that follows it.
  const Case cases[] = {
      {"sixteenths", Kind::kNumber, Message().Varint(1, 262).Varint(11, 16),
       NumberFormat09("4", "# ?" "?/16", -1, 0, false, "", false, 16), {0.5, 1.0625, -2.75, 0.99},
       {"8/16", "1 1/16", "-2 12/16", "1"}},
      {"up to one digit", Kind::kNumber, Message().Varint(1, 262).Varint(11, Signed(-1)),
       NumberFormat09("4", "# ?/?", -1, 0, false, "", false, -1), {0.3333333333333333, 2.0, 0},
       {"1/3", "2", "0"}},
      {"up to three digits", Kind::kNumber, Message().Varint(1, 262).Varint(11, Signed(-3)),
       NumberFormat09("4", "# ??" "?/??" "?", -1, 0, false, "", false, -3), {3.14159265}, {"3 16/113"}},
      {"quarters", Kind::kNumber, Message().Varint(1, 262).Varint(11, 4),
       NumberFormat09("4", "# ?/4", -1, 0, false, "", false, 4), {1.25, 0.1}, {"1 1/4", "0"}},
      {"parentheses", Kind::kNumber, Message().Varint(1, 256).Varint(2, 2).Varint(4, 2).Varint(5, 1),
       NumberFormat09("0", "#,##0.00;(#,##0.00)", 2, 2, true), {1234.5, -1234.5, -0.004, 0},
       {"1,234.50", "(1,234.50)", "(0.00)", "0.00"}},
      {"red parentheses", Kind::kNumber, Message().Varint(1, 256).Varint(2, 0).Varint(4, 3).Varint(5, 1),
       NumberFormat09("0", "#,##0;(#,##0)", 0, 3, true), {-7, 7}, {"(7)", "7"}},
      {"red keeps the minus", Kind::kNumber, Message().Varint(1, 256).Varint(2, 2).Varint(4, 1),
       NumberFormat09("0", "#,##0.00", 2, 1, false), {-3.5}, {"-3.50"}},
      {"dollars, accounting, parentheses", Kind::kNumber,
       Message().Varint(1, 257).Varint(2, 2).Bytes(3, "USD").Varint(4, 2).Varint(5, 1).Varint(6, 1),
       NumberFormat09("0", "\xC2\xA4#,##0.00;(\xC2\xA4#,##0.00)", 2, 2, true, "USD", true), {12.5, -12.5},
       {"$12.50", "$(12.50)"}},
      {"euros in parentheses", Kind::kNumber,
       Message().Varint(1, 257).Varint(2, 2).Bytes(3, "EUR").Varint(4, 2).Varint(5, 1),
       NumberFormat09("0", "\xC2\xA4#,##0.00;(\xC2\xA4#,##0.00)", 2, 2, true, "EUR"), {-2575.9},
       {"(\xE2\x82\xAC" "2,575.90)"}},
      {"percent in parentheses", Kind::kNumber, Message().Varint(1, 258).Varint(2, 1).Varint(4, 2),
       NumberFormat09("0", "#,##0.0%;(#,##0.0%)", 1, 2, false), {-0.125, 0.5}, {"(12.5%)", "50.0%"}},
  };
  for (const Case& c : cases) ExpectSameAsXml(c, PlanIwa(c));
}

// Field 7 is the style (0 compact, 1 short, 2 long); 15 and 16 are the largest and smallest unit,
// as bits from 1 for weeks to 32 for milliseconds; 40 asks for automatic units.
TEST(IwaFormatParity, DurationStylesAndUnitsShowAsTheirXmlEquivalents) {
  // Units above hours fold into hours: 90061 s is 25h 01m 01s. Units below the smallest one shown
  // are cut, not rounded: 100000 s is 27 h 46 min 40 s and shows 27:46. A fraction of a second
  // does round, so 59.6 s shows 0h 01m 00s.
  const Case cases[] = {
      {"short, hours to seconds", Kind::kDuration, Message().Varint(1, 268).Varint(7, 1).Varint(15, 4).Varint(16, 16),
       DurationFormat09("hhh mmm sss"), {788400, 59.6, -3725}, {"219h 00m 00s", "0h 01m 00s", "-1h 02m 05s"}},
      {"long, days folded into hours", Kind::kDuration,
       Message().Varint(1, 268).Varint(7, 2).Varint(15, 2).Varint(16, 16), DurationFormat09("hhh mmm sss"),
       {90061}, {"25h 01m 01s"}},
      {"compact, weeks to minutes", Kind::kDuration,
       Message().Varint(1, 268).Varint(7, 0).Varint(15, 1).Varint(16, 8), DurationFormat09("h:mm"), {100000},
       {"27:46"}},
      {"compact, minutes to milliseconds", Kind::kDuration,
       Message().Varint(1, 268).Varint(7, 0).Varint(15, 8).Varint(16, 32), DurationFormat09("m:ss"), {3725},
       {"62:05"}},
      {"automatic units", Kind::kDuration, Message().Varint(1, 268).Varint(7, 1).Varint(40, 1),
       DurationFormat09("hhh mmm sss"), {5400}, {"1h 30m 00s"}},
      {"short, minutes only", Kind::kDuration, Message().Varint(1, 268).Varint(7, 1).Varint(15, 8).Varint(16, 8),
       DurationFormat09("mmm"), {3725}, {"62m"}},
      {"date with quoted text", Kind::kDate, Message().Varint(1, 261).Bytes(14, "h 'o''clock' a"),
       DateFormat09("h 'o''clock' a"), {276048000 + 3 * 3600}, {"3 oclock AM"}},
  };
  for (const Case& c : cases) ExpectSameAsXml(c, PlanIwa(c));
}

// A custom format string can come from three places: the record's own field 18, the document's
// list through the identifier in field 41, or the table's list under the cell's format key.
TEST(IwaFormatParity, CustomFormatsShowTheirStringsOrTheDefault) {
  const Message kilograms = Message().Varint(1, 270).Bytes(18, "#,##0.000 'kg'");
  const Message pounds = Message().Varint(1, 274).Bytes(3, "GBP").Bytes(18, "\xC2\xA4#,##0");
  const Message stamp = Message().Varint(1, 272).Bytes(18, "d MMM yyyy 'at' HH:mm");
  struct CustomCase {
    Case c;
    std::map<std::pair<uint64_t, uint64_t>, Message> document;
    std::map<uint32_t, Message> table;
  };
  const std::string general;  // a style with no number format
  // The identifier cases hold two entries, so picking the wrong one would show. Halves round away
  // from zero: -2.25 gives (2.3), and 1234.5 in the default format gives 1,235. The date is 1
  // October 2009 in seconds since 1 January 2001, plus 13.5 hours.
  const CustomCase cases[] = {
      {{"number by uuid", Kind::kNumber, Message().Varint(1, 270).Sub(41, Uuid(7, 8)),
        NumberFormat09("0", "#,##0.000 'kg'", 3, 0, true), {1234.5}, {"1,234.500 kg"}},
       {{{7, 8}, Custom(270, kilograms)}, {{1, 2}, Custom(272, stamp)}},
       {}},
      {{"date by uuid", Kind::kDate, Message().Varint(1, 272).Sub(41, Uuid(1, 2)),
        DateFormat09("d MMM yyyy 'at' HH:mm"), {276048000 + 13.5 * 3600}, {"1 Oct 2009 at 13:30"}},
       {{{7, 8}, Custom(270, kilograms)}, {{1, 2}, Custom(272, stamp)}},
       {}},
      {{"own string with a negative section", Kind::kNumber, Message().Varint(1, 270).Bytes(18, "0.0;(0.0)"),
        NumberFormat09("0", "0.0;(0.0)", 1, 2, false), {-2.25, 2}, {"(2.3)", "2.0"}},
       {},
       {}},
      {{"currency in the table's list", Kind::kNumber, Message().Varint(1, 274),
        NumberFormat09("0", "\xC2\xA4#,##0", 0, 0, true, "GBP"), {99.5, 1234}, {"\xC2\xA3" "100", "\xC2\xA3" "1,234"}},
       {},
       {{1, Custom(274, pounds)}}},
      // What the host's elements cannot spell, or what is not there, shows
      // in the kind's default format.
      {{"a letter E that is no exponent", Kind::kNumber, Message().Varint(1, 270).Bytes(18, "0 EUR"), general,
        {1234.5}, {"1,235"}},
       {},
       {}},
      {{"a point inside quotes", Kind::kNumber, Message().Varint(1, 270).Bytes(18, "'No.' 0"), general, {7},
        {"7"}},
       {},
       {}},
      {{"an identifier the list does not hold", Kind::kNumber, Message().Varint(1, 270).Sub(41, Uuid(9, 9)), general,
        {0.5}, {"1"}},
       {{{7, 8}, Custom(270, kilograms)}},
       {}},
      {{"a custom text format", Kind::kNumber, Message().Varint(1, 271).Bytes(18, "@ units"), general, {12},
        {"12"}},
       {},
       {}},
  };
  for (const CustomCase& k : cases) {
    Plan plan = PlanIwa(k.c);
    // Only the IWA side gets these lists; the '09 document carries the resolved format string in
    // its style.
    plan.documentCustomFormats = k.document;
    plan.customFormats = k.table;
    ExpectSameAsXml(k.c, plan);
  }
}

}  // namespace
