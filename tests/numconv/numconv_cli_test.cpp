// numconv run as a user runs it: each output format checked for content
// (JSON parsed back, CSV records and fields, the HTML page parsed), error
// messages and exit statuses, package kinds, file names from hostile table
// names, batches in parallel against one by one, the progress bar.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "numconv/host/utf8.h"
#include "numfilter/numfilter.h"
#include "numconv_fixtures.h"
#include "numconv_run.h"
#include "tests/support/fixture.h"

namespace {

namespace fs = std::filesystem;
using numconv_fixtures::DocumentXml;
using numconv_fixtures::Gzip;
using numconv_fixtures::NumberCell;
using numconv_fixtures::OneTableXml;
using numconv_fixtures::ReadAll;
using numconv_fixtures::SheetLayout;
using numconv_fixtures::TableLayout;
using numconv_fixtures::TempFolder;
using numconv_fixtures::TextCell;
using numconv_fixtures::WriteFile;
using numconv_fixtures::WriteZip;

// ---- Running the program ----

using numconv_fixtures::Invocation;

// Runs numconv with `args`; the module is found as a user's numconv finds it.
Invocation Numconv(const std::vector<std::string>& args) { return numconv_fixtures::RunNumconv({.args = args}); }

std::string Example() { return TestsPath("../examples/example.numbers"); }

// ---- Reading the outputs back ----

// A JSON value, parsed strictly.
struct Json {
  // Null is the starting type, so a parsed `null` needs no assignment and the shared `none` below
  // counts as null as well.
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject } type = kNull;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<Json> items;
  // A vector and not a map: members keep the document's order, and a repeated key stays visible as
  // two entries.
  std::vector<std::pair<std::string, Json>> members;

  // A missing key gives a shared null value, so a chain such as doc["status"]["error"] can be read
  // without checks and fails in the comparison instead. If a key is repeated, the first one is
  // returned.
  const Json& operator[](const std::string& key) const {
    static const Json none;
    for (const auto& [k, v] : members)
      if (k == key) return v;
    return none;
  }
  // An index past the end gives null in the same way, so a short row reads as if it went on with
  // empty cells.
  const Json& operator[](size_t i) const {
    static const Json none;
    return i < items.size() ? items[i] : none;
  }
  // Counts members for an object and items for the rest; a string, number or null therefore has
  // size 0.
  size_t size() const { return type == kObject ? members.size() : items.size(); }
  // Tells a missing key from one whose value is null, which operator[] cannot do.
  bool has(const std::string& key) const {
    for (const auto& m : members)
      if (m.first == key) return true;
    return false;
  }
};

// A recursive descent parser: Value looks at the first character and calls itself for nested
// values. `i_` only moves forward, and the first false is passed straight up, leaving *out partly
// filled. The text is viewed and not copied, so it must outlive the parser.
class JsonParser {
 public:
  explicit JsonParser(std::string_view text) : t_(text) {}
  bool Parse(Json* out) {
    if (!Value(out)) return false;
    Space();
    // Only white space may follow the value; anything else after it makes the text invalid.
    return i_ == t_.size();
  }

 private:
  void Space() {
    while (i_ < t_.size() && std::strchr(" \t\r\n", t_[i_]) != nullptr) ++i_;
  }
  // Moves on only when the whole word matches, so Value can try true, false and null in turn from
  // the same place. Near the end substr is shorter than the word and simply differs.
  bool Literal(const char* word) {
    size_t n = std::strlen(word);
    if (t_.substr(i_, n) != word) return false;
    i_ += n;
    return true;
  }
  bool Hex4(uint32_t* v) {
    // The length is checked once for all four digits, so the loop can read without further checks.
    if (i_ + 4 > t_.size()) return false;
    *v = 0;
    for (int k = 0; k < 4; ++k) {
      char c = t_[i_++];
      // -1 marks a character that is no hex digit. For "20ac" the digits are 2, 0, 10 and 12,
      // which add up to 0x20AC.
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return false;
      *v = *v * 16 + static_cast<uint32_t>(d);
    }
    return true;
  }
  // Starts on the opening quote and ends just after the closing one. Bytes from 0x80 up are copied
  // unchanged, without a check that they are valid UTF-8.
  bool String(std::string* out) {
    if (i_ >= t_.size() || t_[i_] != '"') return false;
    ++i_;
    while (i_ < t_.size()) {
      // Unsigned, since a signed char of 0x80 or more would be negative and be taken for a control
      // character two lines down.
      unsigned char c = static_cast<unsigned char>(t_[i_++]);
      if (c == '"') return true;
      // JSON does not allow bare control characters in a string, so a line feed the writer forgot
      // to escape is caught here.
      if (c < 0x20) return false;
      if (c != '\\') {
        *out += static_cast<char>(c);
        continue;
      }
      if (i_ >= t_.size()) return false;
      char e = t_[i_++];
      switch (e) {
        case '"': *out += '"'; break;
        case '\\': *out += '\\'; break;
        case '/': *out += '/'; break;
        case 'b': *out += '\b'; break;
        case 'f': *out += '\f'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'u': {
          uint32_t v;
          if (!Hex4(&v)) return false;
          // A code point above 0xFFFF comes as two escapes, and the second must follow at once.
          // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          if (v >= 0xD800 && v <= 0xDBFF) {
            uint32_t low;
            if (!Literal("\\u") || !Hex4(&low) || low < 0xDC00 || low > 0xDFFF) return false;
            v = 0x10000 + ((v - 0xD800) << 10) + (low - 0xDC00);
          }
          numconv::AppendCodePoint(*out, v);
          break;
        }
        default: return false;
      }
    }
    // The text ended before a closing quote.
    return false;
  }
  // Walks the number by the JSON grammar first and hands only that slice to strtod, which alone
  // would also take forms such as "inf" or "0x10". The slice is copied because a string_view has
  // no terminating zero.
  bool Number(double* out) {
    size_t start = i_;
    if (i_ < t_.size() && t_[i_] == '-') ++i_;
    if (i_ >= t_.size() || !std::isdigit(static_cast<unsigned char>(t_[i_]))) return false;
    // A leading zero stands alone. In "012" the number ends after the 0, and the caller then
    // rejects the 1 where it expects a comma, a bracket or the end.
    if (t_[i_] == '0') {
      ++i_;
    } else {
      while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    if (i_ < t_.size() && t_[i_] == '.') {
      ++i_;
      // At least one digit must follow the point, so "1." is refused.
      if (i_ >= t_.size() || !std::isdigit(static_cast<unsigned char>(t_[i_]))) return false;
      while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    if (i_ < t_.size() && (t_[i_] == 'e' || t_[i_] == 'E')) {
      ++i_;
      if (i_ < t_.size() && (t_[i_] == '+' || t_[i_] == '-')) ++i_;
      // The same holds for the exponent: "1e" and "1e+" are refused.
      if (i_ >= t_.size() || !std::isdigit(static_cast<unsigned char>(t_[i_]))) return false;
      while (i_ < t_.size() && std::isdigit(static_cast<unsigned char>(t_[i_]))) ++i_;
    }
    *out = std::strtod(std::string(t_.substr(start, i_ - start)).c_str(), nullptr);
    return true;
  }
  bool Value(Json* out) {
    Space();
    if (i_ >= t_.size()) return false;
    char c = t_[i_];
    if (c == '{') {
      out->type = Json::kObject;
      ++i_;
      Space();
      // The empty object is settled before the loop. After a comma the loop insists on another
      // key, so a trailing comma as in {"a":1,} is an error.
      if (i_ < t_.size() && t_[i_] == '}') return ++i_, true;
      for (;;) {
        Space();
        std::string key;
        if (!String(&key)) return false;
        Space();
        // The position moves on even when the character is wrong, which does no harm because a
        // false result ends the parse.
        if (i_ >= t_.size() || t_[i_++] != ':') return false;
        Json v;
        if (!Value(&v)) return false;
        out->members.emplace_back(std::move(key), std::move(v));
        Space();
        if (i_ < t_.size() && t_[i_] == ',') {
          ++i_;
          continue;
        }
        // No comma came, so the object must close here.
        return i_ < t_.size() && t_[i_++] == '}';
      }
    }
    if (c == '[') {
      out->type = Json::kArray;
      ++i_;
      Space();
      // As for objects: [] is accepted here, while [1,] fails because Value meets the bracket
      // where a value is due.
      if (i_ < t_.size() && t_[i_] == ']') return ++i_, true;
      for (;;) {
        Json v;
        if (!Value(&v)) return false;
        out->items.push_back(std::move(v));
        Space();
        if (i_ < t_.size() && t_[i_] == ',') {
          ++i_;
          continue;
        }
        return i_ < t_.size() && t_[i_++] == ']';
      }
    }
    if (c == '"') {
      out->type = Json::kString;
      return String(&out->string);
    }
    // The comma operator sets the type and the flag and then returns the last operand, true.
    if (Literal("true")) return out->type = Json::kBool, out->boolean = true, true;
    if (Literal("false")) return out->type = Json::kBool, true;
    if (Literal("null")) return true;
    // Whatever is left has to be a number; Number refuses any other character, so an unknown word
    // such as `nan` fails there.
    out->type = Json::kNumber;
    return Number(&out->number);
  }

  std::string_view t_;
  size_t i_ = 0;
};

// A text that does not parse is reported, and what was read up to then is still returned; later
// lookups then meet null values instead of crashing. The message is cut at 2000 bytes.
Json ParseJson(const std::string& text) {
  Json json;
  EXPECT_TRUE(JsonParser(text).Parse(&json)) << "not valid JSON:\n" << text.substr(0, 2000);
  return json;
}

// RFC 4180 records: every record must end with CRLF.
std::vector<std::vector<std::string>> ParseCsv(const std::string& text) {
  std::vector<std::vector<std::string>> records;
  std::vector<std::string> record;
  std::string field;
  size_t i = 0;
  while (i < text.size()) {
    // A quoted part runs to its closing quote and then falls through to the checks below, which
    // expect a comma or CRLF. Commas and line ends inside it are thus plain data.
    if (text[i] == '"') {
      for (++i; i < text.size(); ++i) {
        if (text[i] == '"') {
          // Two quotes in a row stand for one: "pass ""monthly""" is read as pass "monthly".
          if (i + 1 < text.size() && text[i + 1] == '"') {
            field += '"';
            ++i;
          } else {
            ++i;
            break;
          }
        } else {
          field += text[i];
        }
      }
    }
    // The text ended right after a quoted part; the record left open is reported after the loop.
    if (i >= text.size()) break;
    if (text[i] == ',') {
      record.push_back(field);
      field.clear();
      ++i;
    } else if (text.compare(i, 2, "\r\n") == 0) {
      // The last field has no comma behind it, so the end of the record has to add it.
      record.push_back(field);
      records.push_back(record);
      record.clear();
      field.clear();
      i += 2;
    } else {
      // A line feed outside quotes and without its CR is reported but kept as data, so the
      // comparison that follows shows where it was.
      EXPECT_NE(text[i], '\n') << "a bare line feed ends a record at byte " << i;
      field += text[i++];
    }
  }
  // Both are emptied at each CRLF, so anything still in them belongs to a record that was not
  // ended.
  EXPECT_TRUE(record.empty() && field.empty()) << "the last record has no CRLF";
  return records;
}

// The HTML page parsed, and XPath questions about it.
class HtmlPage {
 public:
  explicit HtmlPage(const std::string& html) {
    // The encoding is given from outside, so the text reads correctly whatever the page declares.
    // NONET keeps the parser off the network, and the two other options silence its own messages.
    doc_ = htmlReadMemory(html.data(), static_cast<int>(html.size()), "page.html", "utf-8",
                          HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    EXPECT_NE(doc_, nullptr) << "the page does not parse";
    if (doc_ != nullptr) context_ = xmlXPathNewContext(doc_);
  }
  ~HtmlPage() {
    // The context refers to the document, so it is freed first.
    if (context_ != nullptr) xmlXPathFreeContext(context_);
    if (doc_ != nullptr) xmlFreeDoc(doc_);
  }
  // The text of every node the expression selects.
  std::vector<std::string> Texts(const std::string& xpath) const {
    std::vector<std::string> texts;
    if (context_ == nullptr) return texts;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), context_);
    // An expression that is invalid gives no result, and one that selects nothing may have no node
    // set; both end as an empty list.
    if (result != nullptr && result->nodesetval != nullptr) {
      for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
        // For an element this is the text of all its descendants, for an attribute its value.
        // libxml2 returns a new string each time, which has to be freed here.
        xmlChar* content = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
        texts.push_back(content != nullptr ? reinterpret_cast<const char*>(content) : "");
        xmlFree(content);
      }
    }
    xmlXPathFreeObject(result);
    return texts;
  }

 private:
  htmlDocPtr doc_ = nullptr;
  xmlXPathContextPtr context_ = nullptr;
};

// Counts matches that do not overlap. `what` must not be empty, since the search moves on by its
// length. Callers put a line feed in front to count only at the start of a line, which leaves out
// the very first line.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Value cells and text cells of a JSON document.
void CountCells(const Json& doc, size_t* values, size_t* texts) {
  *values = *texts = 0;
  // A run of empty rows is an object without items, so the inner loop passes over it.
  for (const Json& section : doc["sections"].items)
    for (const Json& row : section["rows"].items)
      for (const Json& cell : row.items) {
        // Null holds the place of an empty cell before a later one in its row and is no cell of
        // the document.
        if (cell.type == Json::kNull) continue;
        // Numbers, dates and durations all count as values; only the kind "text" goes to the other
        // counter.
        ++*(cell["kind"].string == "text" ? texts : values);
      }
}

// ---- The real documents ----

TEST(NumconvCorpus, JsonHoldsTheTablesCellsAndProperties) {
  REQUIRE_CORPUS(path, "testNumbers.numbers");
  // No -t and no -o: the default is JSON on standard output.
  Invocation run = Numconv({path});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  Json doc = ParseJson(run.out);
  EXPECT_EQ(doc["member"].string, "index.xml");
  const Json& sections = doc["sections"];
  ASSERT_EQ(sections.size(), 3u);
  const struct {
    const char* name;
    const char* sheet;
    const char* table;
    size_t columns;
    size_t rows;
  } tables[] = {{"Checking:Account Categories", "Checking", "Account Categories", 2, 7},
                {"Checking:Transactions", "Checking", "Transactions", 6, 14},
                {"Second sheet:Table 1", "Second sheet", "Table 1", 5, 10}};
  for (size_t i = 0; i < 3; ++i) {
    const Json& s = sections[i];
    EXPECT_EQ(s["name"].string, tables[i].name);
    EXPECT_EQ(s["sheet"].string, tables[i].sheet);
    EXPECT_EQ(s["table"].string, tables[i].table);
    EXPECT_EQ(s["columns"].size(), tables[i].columns);
    EXPECT_EQ(s["rowCount"].number, static_cast<double>(tables[i].rows));
    // Rows end at their last cell; runs of empty rows are counted.
    size_t rows = 0;
    for (const Json& row : s["rows"].items) {
      if (row.has("emptyRows")) {
        // One entry stands for several rows, so its count is added instead of one.
        rows += static_cast<size_t>(row["emptyRows"].number);
        continue;
      }
      ++rows;
      EXPECT_LE(row.size(), tables[i].columns) << tables[i].name;
      // ASSERT and not EXPECT, because the next line computes size() - 1, which would wrap around
      // for an empty row.
      ASSERT_GT(row.size(), 0u) << tables[i].name;
      EXPECT_NE(row[row.size() - 1].type, Json::kNull) << tables[i].name;
    }
    EXPECT_LE(rows, tables[i].rows) << tables[i].name;
  }
  // Column widths in twips: 109.59 points is 2191 twips, cut to whole ones.
  EXPECT_EQ(sections[0]["columns"][0]["label"].string, "A");
  // 2180 is 109 × 20: the fraction of a point is dropped before the 20 twips a point are applied,
  // so the result is not 2191.
  EXPECT_EQ(sections[0]["columns"][0]["width"].number, 2180);
  const Json& categories = sections[0]["rows"];
  EXPECT_EQ(categories[0][0]["value"].string, "Category");
  EXPECT_EQ(categories[1][1]["kind"].string, "number");
  // Exact comparison of doubles works here, since strtod and the compiler turn the same decimal
  // digits into the same value.
  EXPECT_EQ(categories[1][1]["value"].number, -872.4);
  EXPECT_EQ(categories[6][1]["value"].number, -2575.9);
  const Json& transactions = sections[1]["rows"];
  EXPECT_EQ(transactions[2][1]["kind"].string, "date");
  EXPECT_EQ(transactions[2][1]["value"].string, "2009-10-01");
  // Days since 1 January 2001: eight years with two leap days make 2922, and 273 more lead to 1
  // October 2009, 3195 in all.
  EXPECT_EQ(transactions[2][1]["days"].number, 3195);
  EXPECT_EQ(transactions[2][4]["value"].number, -775);
  EXPECT_EQ(transactions[0][0].type, Json::kNull);
  // Every value cell names a format reference in hex.
  EXPECT_EQ(transactions[2][4]["format"].string.size(), 10u);

  std::map<std::string, std::string> properties;
  // A name that occurs twice keeps only its last value in this map, which is enough for this
  // document; the example's two keywords are collected in a list instead.
  for (const Json& p : doc["properties"].items) properties[p["name"].string] = p["value"].string;
  EXPECT_EQ(properties["title"], "Account checking");
  EXPECT_EQ(properties["keywords"], "key word");
  EXPECT_EQ(properties["comment"], "a comment");
  EXPECT_EQ(properties["copyright"], "(c)");
  EXPECT_TRUE(doc["status"]["converted"].boolean);

  // The formats: the four defaults come first, decoded into elements.
  const Json& formats = sections[0]["formats"];
  ASSERT_GE(formats.size(), 4u);
  EXPECT_EQ(formats[0]["ref"].string, "0xA0000000");
  EXPECT_EQ(formats[0]["kind"].string, "conditional");
  // A conditional format holds no pattern of its own: its element pairs a condition with a value,
  // 1e11, and refers to another format by its reference.
  EXPECT_EQ(formats[0]["elements"][0]["condition"].number, 5);
  EXPECT_EQ(formats[0]["elements"][0]["value"].number, 1e11);
  EXPECT_EQ(formats[0]["elements"][0]["format"].string, "0xA0000001");
  EXPECT_EQ(formats[2]["pattern"].string, "#,##0");
  EXPECT_EQ(formats[3]["ref"].string, "0x90000000");
  EXPECT_EQ(formats[3]["kind"].string, "date");
  EXPECT_EQ(formats[3]["pattern"].string, "M/d/yy h:mm a");
}

TEST(NumconvCorpus, TraceHasOneLinePerCallAndAgreesWithTheJson) {
  REQUIRE_CORPUS(path, "testNumbers.numbers");
  Invocation trace = Numconv({"-t", "trace", path});
  ASSERT_EQ(trace.status, 0) << trace.err;
  ASSERT_FALSE(trace.out.empty());
  EXPECT_EQ(trace.out.substr(0, trace.out.find('\n')), "SOSectionKind 1 0 0");
  // The search starts two from the end to step over the final line feed, so it finds the one
  // before the last line.
  EXPECT_EQ(trace.out.substr(trace.out.rfind('\n', trace.out.size() - 2) + 1), "SOEmitBreak 2 0\n");
  // Three breaks of this kind, as many as the document has tables.
  EXPECT_EQ(Count(trace.out, "\nSOEmitBreak 3 0\n"), 3u);
  // 21 is the length of the string: 8 for "Checking", 1 for the colon and 12 for "Transactions".
  EXPECT_NE(trace.out.find("SOAddString \"Checking:Transactions\" 0x14B00000 21 -> h"), std::string::npos);

  size_t values, texts;
  // The counts come from a separate JSON run, so two independent writers have to agree on the
  // number of cells.
  CountCells(ParseJson(Numconv({path}).out), &values, &texts);
  EXPECT_EQ(Count(trace.out, "\nSOValueCell "), values);
  EXPECT_EQ(Count(trace.out, "\nSOTextCell "), texts);
}

TEST(NumconvCorpus, CsvOfOneTableAndTheChoiceItNeeds) {
  REQUIRE_CORPUS(path, "testNumbers.numbers");
  Invocation run = Numconv({"-t", "csv", "--table", "Transactions", path});
  ASSERT_EQ(run.status, 0) << run.err;
  auto records = ParseCsv(run.out);
  ASSERT_EQ(records.size(), 14u);
  // Each record is padded to the six columns, also where the row ends earlier in the document.
  for (const auto& r : records) EXPECT_EQ(r.size(), 6u);
  EXPECT_EQ(records[0], (std::vector<std::string>{"", "", "", "", "Beginning Balance", "4650"}));
  EXPECT_EQ(records[2], (std::vector<std::string>{"101", "2009-10-01", "Rent", "Home", "-775", "3875"}));

  // The same table by its whole name gives the same records.
  EXPECT_EQ(Numconv({"-t", "csv", "--table", "Checking:Transactions", path}).out, run.out);

  // Standard output can take one table as CSV, so three without a choice are refused with the list
  // of names, and nothing is written.
  Invocation several = Numconv({"-t", "csv", path});
  EXPECT_EQ(several.status, 1);
  EXPECT_EQ(several.out, "");
  EXPECT_NE(several.err.find("holds 3 tables"), std::string::npos) << several.err;
  EXPECT_NE(several.err.find("Second sheet:Table 1"), std::string::npos) << several.err;

  Invocation missing = Numconv({"-t", "csv", "--table", "Nope", path});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no table Nope among the tables"), std::string::npos) << missing.err;
}

// Column `column` of every record from `first` on.
std::vector<std::string> CsvColumn(const std::vector<std::vector<std::string>>& records, size_t column,
                                   size_t first = 0) {
  std::vector<std::string> fields;
  // A record too short for the column gives an empty field instead of being left out, so the index
  // in the result still tells the row.
  for (size_t r = first; r < records.size(); ++r) fields.push_back(column < records[r].size() ? records[r][column] : "");
  return fields;
}

TEST(NumconvCorpus, CsvDisplayTextIsWhatTheDocumentShowed) {
  REQUIRE_CORPUS(path, "testNumbers.numbers");
  Invocation categories = Numconv({"-t", "csv", "--display", "--table", "Account Categories", path});
  ASSERT_EQ(categories.status, 0) << categories.err;
  // The raw values are -872.4 and so on; sign, euro sign, thousands commas and the two decimals
  // come from each cell's format.
  EXPECT_EQ(CsvColumn(ParseCsv(categories.out), 1),
            (std::vector<std::string>{"Amount", "-€872.40", "-€226.00", "-€137.50", "-€1,095.00", "-€245.00",
                                      "-€2,575.90"}));
  Invocation transactions = Numconv({"-t", "csv", "--display", "--table", "Transactions", path});
  ASSERT_EQ(transactions.status, 0) << transactions.err;
  auto records = ParseCsv(transactions.out);
  // The dates start in the third record; the two before it are skipped by `first`, which leaves 12
  // of the 14.
  EXPECT_EQ(CsvColumn(records, 1, 2),
            (std::vector<std::string>{"10/1/09", "10/15/09", "10/16/09", "10/22/09", "10/24/09", "10/25/09",
                                      "10/29/09", "10/30/09", "10/31/09", "11/1/09", "11/1/09", "11/2/09"}));
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records[2], (std::vector<std::string>{"101", "10/1/09", "Rent", "Home", "-€775.00", "€3,875.00"}));
  // ###0.0
  Invocation second = Numconv({"-t", "csv", "--display", "--table", "Second sheet:Table 1", path});
  ASSERT_EQ(second.status, 0) << second.err;
  auto cells = ParseCsv(second.out);
  ASSERT_GE(cells.size(), 4u);
  // The fifth column holds nothing: it is left out.
  EXPECT_EQ(cells[2], (std::vector<std::string>{"", "", "0.5", "0.1"}));
  EXPECT_EQ(cells[3], (std::vector<std::string>{"", "", "", "0.6"}));
  // Raw stays the default.
  EXPECT_EQ(CsvColumn(ParseCsv(Numconv({"-t", "csv", "--table", "Account Categories", path}).out), 1)[1], "-872.4");
  // JSON gives both.
  const std::string json = Numconv({"--", path}).out;
  // Matched as text and not parsed, so the order of the keys and the spacing are held fixed too.
  EXPECT_NE(json.find("{\"kind\": \"number\", \"value\": -872.4, \"display\": \"-€872.40\", \"format\": "),
            std::string::npos);
  EXPECT_NE(json.find("\"value\": \"2009-10-01\", \"days\": 3195, \"display\": \"10/1/09\""), std::string::npos);
}

TEST(NumconvCorpus, HtmlPageShowsEveryTable) {
  REQUIRE_CORPUS(path, "testNumbers.numbers");
  Invocation run = Numconv({"-t", "html", path});
  ASSERT_EQ(run.status, 0) << run.err;
  HtmlPage page(run.out);
  EXPECT_EQ(page.Texts("//title"), std::vector<std::string>{"Account checking"});
  auto headings = page.Texts("//section/h2");
  ASSERT_EQ(headings.size(), 3u);
  EXPECT_NE(headings[1].find("Transactions"), std::string::npos);
  // One column of row numbers, then the table's own, as wide as it has them.
  EXPECT_EQ(page.Texts("//section[2]//col").size(), 7u);
  EXPECT_EQ(page.Texts("//section[2]//thead/tr/th").size(), 7u);
  EXPECT_EQ(page.Texts("//section[2]//tbody/tr").size(), 14u);
  // Values as the document showed them, the raw value in the title.
  EXPECT_EQ(page.Texts("//section[1]//tbody/tr[2]/td[@class='number']"), std::vector<std::string>{"-€872.40"});
  // XPath counts from 1, so tr[2] here is rows[1] in the JSON test.
  EXPECT_EQ(page.Texts("//section[1]//tbody/tr[2]/td[@class='number']/@title"), std::vector<std::string>{"-872.4"});
  // The second td is the table's second column, the date, so the row number in front cannot be a
  // td.
  EXPECT_EQ(page.Texts("//section[2]//tbody/tr[3]/td[2]"), std::vector<std::string>{"10/1/09"});
  EXPECT_EQ(page.Texts("//section[2]//tbody/tr[3]/td[2]/@title"), std::vector<std::string>{"2009-10-01"});
  // The page's style must not shorten long cell text with an ellipsis.
  EXPECT_EQ(run.out.find("ellipsis"), std::string::npos) << "long text is cut off";
  EXPECT_EQ(page.Texts("//table[@class='properties']//th").size(), 5u);
  // Self-contained: numbers aligned right by its own style, nothing fetched.
  EXPECT_NE(run.out.find("td.number,table.grid td.date,table.grid td.duration{text-align:right"), std::string::npos);
  // A union of the things that could make a browser fetch or run something; the page must contain
  // none of them.
  EXPECT_TRUE(page.Texts("//script | //link | //img | //*[@src]").empty());
}

TEST(NumconvCorpus, InfoSumsUpEveryDocument) {
  REQUIRE_CORPUS(numbers, "testNumbers.numbers");
  REQUIRE_CORPUS(names, "tableNames.numbers");
  Invocation run = Numconv({"info", numbers, names});
  ASSERT_EQ(run.status, 0) << run.err;
  // Sizes read columns by rows: 2 x 7 is the same table that the JSON test finds with 2 columns
  // and 7 rows, and all 14 cells are filled.
  EXPECT_NE(run.out.find("testNumbers.numbers: zip package, member index.xml\n  sheet Checking\n"
                         "    table Account Categories  2 x 7  14 cells"),
            std::string::npos)
      << run.out;
  EXPECT_NE(run.out.find("  sheet Second sheet\n    table Table 1"), std::string::npos);
  EXPECT_NE(run.out.find("  3 tables, "), std::string::npos);
  EXPECT_NE(run.out.find("format definitions ("), std::string::npos);
  EXPECT_NE(run.out.find("    title      Account checking\n"), std::string::npos);
  EXPECT_NE(run.out.find("tableNames.numbers: zip package, member index.xml\n  sheet Sheet 1\n"
                         "    table This is the main table  13 x 45"),
            std::string::npos)
      << run.out;
}

// ---- The example document ----

TEST(NumconvExample, CsvFilesOneTableEach) {
  TempFolder tmp;
  Invocation run = Numconv({"-t", "csv", "-o", tmp / "out", Example()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> files;
  for (const auto& entry : fs::directory_iterator(tmp / "out")) files.push_back(entry.path().filename().string());
  // A directory iterator gives no fixed order, so the names are sorted before they are compared.
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"Budget-Expenses.csv", "Budget-Summary.csv", "Training log-Runs.csv"}));

  auto expenses = ParseCsv(ReadAll(tmp / "out/Budget-Expenses.csv"));
  ASSERT_EQ(expenses.size(), 7u);
  EXPECT_EQ(expenses[0], (std::vector<std::string>{"Date", "Item", "Category", "Amount", "Paid"}));
  // The comma in the item forces the writer to quote that field; read back correctly, it is still
  // one field of five.
  EXPECT_EQ(expenses[4], (std::vector<std::string>{"2009-01-20", "Cinema, 2 tickets", "Leisure & travel", "19", "Yes"}));
  EXPECT_EQ(expenses[5][1], "Train pass \"monthly\"");
  EXPECT_EQ(expenses[5][4], "No");
  // Empty cells between the filled ones keep their places, so the total stays under Amount.
  EXPECT_EQ(expenses[6], (std::vector<std::string>{"Total", "", "", "1143.55", ""}));
  auto runs = ParseCsv(ReadAll(tmp / "out/Training log-Runs.csv"));
  ASSERT_EQ(runs.size(), 5u);
  // The time is added after a T because this cell has one; the dates of the expenses table show
  // the day alone. The duration is written as h:mm:ss.
  EXPECT_EQ(runs[1], (std::vector<std::string>{"2009-03-01T07:30:00", "River loop", "8.4", "0:47:00"}));
  EXPECT_EQ(runs[3][1], "Long run \xE2\x80\x94 canal path");
  EXPECT_EQ(runs[4][3], "3:31:19");
}

TEST(NumconvExample, CsvDisplayTextOfEveryKindOfFormat) {
  Invocation summary = Numconv({"-t", "csv", "--display", "--table", "Summary", Example()});
  ASSERT_EQ(summary.status, 0) << summary.err;
  auto shares = ParseCsv(summary.out);
  ASSERT_EQ(shares.size(), 4u);
  // The literal is split because a hex escape takes as many hex digits as follow: without the gap,
  // \xAC would swallow the 911. The share is 911.20 of 1143.55, or 79.7%.
  EXPECT_EQ(shares[1], (std::vector<std::string>{"Home", "\xE2\x82\xAC" "911.20", "79.7%"}));
  Invocation runs = Numconv({"-t", "csv", "--display", "--table", "Runs", Example()});
  ASSERT_EQ(runs.status, 0) << runs.err;
  auto records = ParseCsv(runs.out);
  ASSERT_EQ(records.size(), 5u);
  // EEEE d MMMM yyyy hh:mm; ###0. with automatic decimals; h:mm:ss.
  EXPECT_EQ(records[1], (std::vector<std::string>{"Sunday 1 March 2009 07:30", "River loop", "8.4", "0:47:00"}));
  EXPECT_EQ(records[2][0], "Wednesday 4 March 2009 18:15");
  // With automatic decimals the format shows as many places as the value needs, here one.
  EXPECT_EQ(records[4], (std::vector<std::string>{"Total", "", "35.7", "3:31:19"}));
  Invocation expenses = Numconv({"-t", "csv", "--display", "--table", "Expenses", Example()});
  ASSERT_EQ(expenses.status, 0) << expenses.err;
  auto amounts = ParseCsv(expenses.out);
  ASSERT_EQ(amounts.size(), 7u);
  EXPECT_EQ(amounts[1], (std::vector<std::string>{"5 Jan 2009", "Rent", "Home", "\xE2\x82\xAC" "850.00", "Yes"}));
  EXPECT_EQ(amounts[6][3], "\xE2\x82\xAC" "1,143.55");  // the split format's section for values >= 0
}

TEST(NumconvExample, JsonDecodesDatesDurationsAndFormats) {
  Invocation run = Numconv({"-t", "json", Example()});
  ASSERT_EQ(run.status, 0) << run.err;
  Json doc = ParseJson(run.out);
  ASSERT_EQ(doc["sections"].size(), 3u);
  const Json& runs = doc["sections"][2];
  EXPECT_EQ(runs["sheet"].string, "Training log");
  const Json& time = runs["rows"][1][3];
  EXPECT_EQ(time["kind"].string, "duration");
  // Durations are given in seconds: 47 minutes are 47 × 60 = 2820.
  EXPECT_EQ(time["value"].number, 2820);
  EXPECT_EQ(time["text"].string, "0:47:00");
  EXPECT_EQ(runs["rows"][1][0]["value"].string, "2009-03-01T07:30:00");
  // 2922 days to the start of 2009 and 59 to 1 March make 2981; half past seven is 7.5 / 24 =
  // 0.3125 of a day.
  EXPECT_EQ(runs["rows"][1][0]["days"].number, 2981.3125);
  // The stylesheet's formats, with the currency symbol and the split for
  // negative values.
  std::map<std::string, std::string> patterns;
  for (const Json& f : doc["sections"][0]["formats"].items) patterns[f["ref"].string] = f["pattern"].string;
  EXPECT_EQ(patterns["0x20000001"], "\xE2\x82\xAC#,##0.00");
  EXPECT_EQ(patterns["0x10000001"], "d MMM yyyy");
  EXPECT_EQ(patterns["0x04000001"], "h:mm:ss");
  // A split format names two others by reference, one for values from 0 up and one for those
  // below. The second is looked up in the next check, where parentheses show the negative sign.
  EXPECT_EQ(patterns["0x20000004"], "[>=0]0x22000004;[<0]0x21000004");
  EXPECT_EQ(patterns["0x21000004"], "(\xE2\x82\xAC#,##0.00)");
  std::vector<std::string> keywords;
  for (const Json& p : doc["properties"].items)
    if (p["name"].string == "keywords") keywords.push_back(p["value"].string);
  // Each keyword is a property of its own with the same name, in the document's order, hence a
  // list and not a map.
  EXPECT_EQ(keywords, (std::vector<std::string>{"budget", "running"}));
}

// ---- Packages ----

TEST(NumconvPackages, FoldersAndGzipMembersReadLikeZips) {
  TempFolder tmp;
  const std::string xml =
      OneTableXml("S", "T", 2, 2, TextCell("a", 0) + NumberCell("1.5") + TextCell("b", 255) + NumberCell("-2"));
  WriteZip(tmp / "plain.numbers", {{"index.xml", xml}});
  WriteFile(tmp / "Folder.numbers/index.xml", xml);
  WriteFile(tmp / "Gzipped.numbers/index.xml.gz", Gzip(xml));
  // A member can be gzip data inside the zip, so it is unpacked twice. The second file beside it
  // must not disturb the search for the document.
  WriteZip(tmp / "apxl.numbers", {{"index.apxl.gz", Gzip(xml)}, {"buildVersionHistory.plist", "<plist/>"}});
  // All four packages hold the same XML, so one expected text serves for them; the cell given 255
  // comes out first in the second row.
  const std::string expected = "a,1.5\r\nb,-2\r\n";
  for (const char* name : {"plain.numbers", "Folder.numbers", "Gzipped.numbers", "apxl.numbers"}) {
    Invocation run = Numconv({"-t", "csv", tmp / name});
    EXPECT_EQ(run.status, 0) << name << ": " << run.err;
    EXPECT_EQ(run.out, expected) << name;
  }
  Invocation info = Numconv({"info", tmp / "Gzipped.numbers"});
  EXPECT_NE(info.out.find("Gzipped.numbers: package folder, member index.xml.gz"), std::string::npos) << info.out;
}

TEST(NumconvPackages, FailuresInPlainWordsWithTheirExitStatus) {
  TempFolder tmp;
  const std::string xml = OneTableXml("S", "T", 1, 1, NumberCell("1", 0));
  WriteZip(tmp / "good.numbers", {{"index.xml", xml + std::string(4000, ' ')}});
  const std::string zip = ReadAll(tmp / "good.numbers");
  // A zip keeps its directory at the end, so the first half starts like a zip but cannot be opened
  // as one.
  WriteFile(tmp / "truncated.numbers", zip.substr(0, zip.size() / 2));
  WriteFile(tmp / "notes.numbers", "just some text\n");
  WriteZip(tmp / "nomember.numbers", {{"Data/picture.jpg", "\xFF\xD8\xFF"}});
  WriteZip(tmp / "newer.numbers", {{"Index/Document.iwa", "x"}, {"Metadata/Properties.plist", "y"}});
  // The member is found and read without trouble, but its content starts like a zip itself; the
  // complaint has to be about the content.
  WriteZip(tmp / "notxml.numbers", {{"index.xml", "PK\x03\x04 binary, not a document"}});
  std::filesystem::create_directories(tmp / "Empty.numbers");
  // Status 1 means that a document failed, 2 that the command line or the module did. Where the
  // options are at fault the document named is a good one, so it cannot be the cause.
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{tmp / "missing.numbers"}, 1, "missing.numbers: no such file or folder"},
      {{tmp / "notes.numbers"}, 1, "not a Numbers document: it is neither a zip package nor a package folder"},
      {{tmp / "truncated.numbers"}, 1, "it is neither a zip package nor a package folder"},
      {{tmp / "nomember.numbers"}, 1, "holds no XML member: neither index.apxl nor index.xml"},
      {{tmp / "Empty.numbers"}, 1, "holds no XML member"},
      {{tmp / "newer.numbers"}, 1, "newer Numbers format (2013 and later)"},
      {{tmp / "notxml.numbers"}, 1, "the member index.xml does not hold XML"},
      {{}, 2, "no document given"},
      {{"-t", "pdf", Example()}, 2, "unknown format 'pdf'"},
      {{"--bogus", Example()}, 2, "unknown option --bogus"},
      {{"-j", "0", Example()}, 2, "-j needs a number of jobs"},
      {{"-t", "trace", "--table", "T", Example()}, 2, "--table does not go with -t trace"},
      {{"-", "-"}, 2, "standard input (-) can be read only once"},
      {{"--max-member-size", "5G", Example()}, 2, "--max-member-size needs a size from 1 to 4095M"},
      {{"-t", "html", "--display", Example()}, 2, "--display goes with -t csv"},
      {{Example(), tmp / "good.numbers"}, 2, "2 documents to convert: give a folder for them with -o DIR"},
      {{"--module", tmp / "nothing.so", Example()}, 2, "cannot load the filter module"},
      {{"--module", tmp / "notes.numbers", Example()}, 2, "cannot load the filter module"},
  };
  for (const auto& c : cases) {
    Invocation run = Numconv(c.args);
    // back() on an empty vector is undefined, and one case has no arguments at all.
    std::string label = c.args.empty() ? std::string("(none)") : c.args.back();
    EXPECT_EQ(run.status, c.status) << label << ": " << run.err;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << label << ": " << run.err;
    // A sanitizer's report would also end the run with an error, so its text is ruled out
    // separately.
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
    // One line is required for a failed document only; a usage error may say more.
    if (c.status == 1) {
      EXPECT_EQ(Count(run.err, "\n"), 1u) << "one line: " << run.err;
    }
  }
  // The counterpart of the failures: the archive from which the truncated one was cut converts
  // without complaint.
  EXPECT_EQ(Numconv({"-t", "csv", tmp / "good.numbers"}).status, 0);
}

TEST(NumconvPackages, WhatWasReadBeforeTheDamageIsWritten) {
  TempFolder tmp;
  // The metadata in the stylesheet, so that nothing reads past the first
  // table before its cells are read; the member ends in the second one.
  std::string xml = DocumentXml({SheetLayout{"S", {TableLayout{"One", 2, 2, TextCell("a", 0) + NumberCell("1") +
                                                               TextCell("b", 255) + NumberCell("2")},
                                                     TableLayout{"Two", 2, 2, TextCell("c", 0) + NumberCell("3") +
                                                               TextCell("d", 255) + NumberCell("4")}}}});
  // Replacing zero characters inserts the metadata just before the closing tag of the stylesheet,
  // ahead of the tables.
  xml.replace(xml.find("\n  </ls:stylesheet>"), 0,
              "<sf:metadata><sf:title><sf:string sfa:string=\"Cut short\"/></sf:title></sf:metadata>");
  // The cut falls right before the cell "d", so table Two keeps its first row, c and 3, and loses
  // the second, together with all closing tags.
  xml.resize(xml.find("<sf:t sf:ct=\"255\"><sf:ct sfa:s=\"d\""));
  WriteFile(tmp / "Cut.numbers/index.xml", xml);

  Invocation run = Numconv({"-o", tmp / "out", tmp / "Cut.numbers"});
  // The run counts as failed although a file is written; a script can tell from the status that it
  // is not whole.
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("Cut.numbers: the document is damaged: the filter stopped reading in table 2 (S:Two) after row 1"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("what was read before that is written to " + (tmp / "out/Cut.json")), std::string::npos);
  Json doc = ParseJson(ReadAll(tmp / "out/Cut.json"));
  ASSERT_EQ(doc["sections"].size(), 2u);
  EXPECT_EQ(doc["sections"][0]["rows"][1][1]["value"].number, 2);
  // The last cell before the cut is still there.
  EXPECT_EQ(doc["sections"][1]["rows"][0][1]["value"].number, 3);
  EXPECT_FALSE(doc["status"]["converted"].boolean);
  EXPECT_EQ(doc["status"]["error"].string, "unreadable");
  // Counted from 0, so 1 is what the message calls table 2.
  EXPECT_EQ(doc["status"]["stoppedAt"]["table"].number, 1);
  EXPECT_EQ(doc["properties"][0]["value"].string, "Cut short");
}

TEST(NumconvPackages, TableNamesCannotPutFilesOutsideTheFolder) {
  TempFolder tmp;
  const std::string cells = NumberCell("1", 0);
  std::string xml =
      DocumentXml({SheetLayout{"../../up", {TableLayout{"a/b/../c", 1, 1, cells}, TableLayout{"..", 1, 1, cells}}},
                   SheetLayout{"", {TableLayout{"/etc/passwd", 1, 1, cells}, TableLayout{"CONTROLS", 1, 1, cells}}}});
  // Written as character references because a parser turns a bare line feed or tab in an attribute
  // into a space. The placeholder gives way to them after the document is built.
  xml.replace(xml.find("CONTROLS"), 8, "&#10;&#9;");  // a line feed and a tab
  WriteFile(tmp / "Names.numbers/index.xml", xml);
  Invocation run = Numconv({"-t", "csv", "-o", tmp / "out", tmp / "Names.numbers"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> files;
  // The walk starts at the temporary folder and not at `out`, so a file that landed beside `out`
  // would show up as an extra entry.
  for (const auto& entry : fs::recursive_directory_iterator(tmp.path()))
    files.push_back(fs::relative(entry.path(), tmp.path()).string());
  std::sort(files.begin(), files.end());
  // Slashes become underscores and a leading dot gets one in front, so ../../up turns into
  // _.._.._up. The table named ".." leaves nothing after the dash, the empty sheet name leaves out
  // the dash as well, and the line feed and tab give two underscores.
  std::vector<std::string> expected = {"Names.numbers", "Names.numbers/index.xml", "out",
                                       "out/_.._.._up-a_b_.._c.csv", "out/_.._.._up-.csv", "out/_etc_passwd.csv",
                                       "out/__.csv"};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(files, expected);
  for (const std::string& f : files) {
    // rfind from position 0 is a test for a prefix; the inputs listed beside the outputs are
    // passed over.
    if (f.rfind("out/", 0) == 0) {
      EXPECT_EQ(ParseCsv(ReadAll(tmp / f)), (std::vector<std::vector<std::string>>{{"1"}})) << f;
    }
  }
}

// ---- Batches ----

// Every file under `root` with its bytes.
std::map<std::string, std::string> Tree(const std::string& root) {
  // Paths are relative to the root and the map is sorted, so the trees of two runs can be compared
  // directly. Folders without files leave no trace in it.
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root))
    if (entry.is_regular_file()) tree[fs::relative(entry.path(), root).string()] = ReadAll(entry.path().string());
  return tree;
}

// A workbook appears under its final name only when it is complete: no
// temporary file stays, and a document that cannot be opened leaves none.
// What is in the workbook is read back by the xlsx check (xlsx_check.py).
TEST(NumconvXlsx, WorkbooksOnlyWhenComplete) {
  TempFolder tmp;
  WriteZip(tmp / "good.numbers", {{"index.xml", OneTableXml("S", "T", 1, 1, NumberCell("1", 0))}});
  WriteFile(tmp / "notes.numbers", "just some text\n");
  // One document of the two is broken: the batch goes on and writes the other, but the status is
  // 1.
  Invocation run = Numconv({"-q", "-t", "xlsx", "-o", tmp / "out", tmp / "good.numbers", tmp / "notes.numbers"});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("notes.numbers: not a Numbers document"), std::string::npos) << run.err;
  EXPECT_EQ(Tree(tmp / "out").size(), 1u);
  // An xlsx workbook is a zip package, so it starts with the signature of a local header.
  EXPECT_EQ(ReadAll(tmp / "out/good.xlsx").substr(0, 4), std::string("PK\x03\x04"));

  // A link under the temporary name is replaced, not written through.
  WriteFile(tmp / "kept", "kept");
  fs::create_symlink(tmp / "kept", tmp / "out/good.xlsx.part");
  EXPECT_EQ(Numconv({"-q", "-t", "xlsx", "-o", tmp / "out", tmp / "good.numbers"}).status, 0);
  // Had the program opened the existing name for writing, the bytes would have gone through the
  // link into this file.
  EXPECT_EQ(ReadAll(tmp / "kept"), "kept");
  EXPECT_FALSE(fs::exists(tmp / "out/good.xlsx.part"));

  Invocation bare = Numconv({"-t", "xlsx", tmp / "good.numbers"});
  // A missing folder is a fault of the command line, hence 2, although the document is good.
  EXPECT_EQ(bare.status, 2);
  EXPECT_NE(bare.err.find("-t xlsx writes a workbook file: give its folder with -o DIR"), std::string::npos) << bare.err;
}

TEST(NumconvBatch, ParallelJobsWriteWhatOneByOneWrites) {
  TempFolder tmp;
  // A folder to search: packages as zips and folders, nested, beside files
  // that are not documents; one of them broken.
  for (int i = 0; i < 6; ++i) {
    std::string cells = TextCell("doc " + std::to_string(i), 0);
    // Each document has 40 more numbers than the one before, so parallel jobs take different
    // times. The 254 at each third number starts a new row: the text and two numbers fill the
    // first, and k = 2 opens the second.
    for (int k = 0; k < 40 * (i + 1); ++k) cells += NumberCell(std::to_string(k * 0.25), k % 3 == 2 ? 254 : 1);
    // Table B has no cells at all and must still give a CSV file, which the count of files further
    // down relies on.
    std::string xml = DocumentXml({SheetLayout{"Sheet", {TableLayout{"A", 3, 200, cells}, TableLayout{"B", 1, 1, ""}}}});
    if (i % 2 == 0) {
      // Documents 0, 2 and 4 are zips in sub0, sub2 and sub1, so the search has to go down a
      // level.
      WriteZip(tmp / ("in/sub" + std::to_string(i % 3) + "/doc" + std::to_string(i) + ".numbers"), {{"index.xml", xml}});
    } else {
      // The odd ones are package folders: the search must take such a folder as one document and
      // not look for more inside it.
      WriteFile(tmp / ("in/doc" + std::to_string(i) + ".numbers/index.xml"), xml);
    }
  }
  WriteFile(tmp / "in/readme.txt", "not a document");
  WriteFile(tmp / "in/broken.numbers", "not a zip");
  std::vector<std::string> inputs = {tmp / "in", Example()};
  const std::string corpus = testing_support::CorpusPath("testNumbers.numbers");
  if (!corpus.empty()) inputs.push_back(corpus);
  // Six made here, the broken one, the example and, where the corpus is present, one more.
  // readme.txt is not counted, as its name is no document's.
  const size_t documents = 6 + 1 + 1 + (corpus.empty() ? 0 : 1);

  for (const char* format : {"json", "csv", "trace", "html"}) {
    // Each run gets its own output folder, so a file missing from one cannot be hidden by the
    // other.
    std::vector<std::string> serial = {"-t", format, "-j", "1", "-o", tmp / (std::string("serial-") + format)};
    std::vector<std::string> parallel = {"-t", format, "-j", "4", "-o", tmp / (std::string("parallel-") + format)};
    serial.insert(serial.end(), inputs.begin(), inputs.end());
    parallel.insert(parallel.end(), inputs.begin(), inputs.end());
    Invocation one = Numconv(serial), four = Numconv(parallel);
    EXPECT_EQ(one.status, 1) << "broken.numbers fails";
    EXPECT_EQ(four.status, 1);
    const std::string summary = "numconv: " + std::to_string(documents) + " documents, " +
                                std::to_string(documents - 1) + " converted, 1 failed, ";
    // The broken document is in the total and is the one failure; the text stops before the rest
    // of the line, which the test does not fix.
    EXPECT_NE(four.err.find(summary), std::string::npos) << four.err;
    EXPECT_NE(four.err.find("broken.numbers: not a Numbers document"), std::string::npos) << four.err;
    EXPECT_EQ(four.err.find('\r'), std::string::npos) << "no progress bar when standard error is a file";
    auto a = Tree(tmp / (std::string("serial-") + format)), b = Tree(tmp / (std::string("parallel-") + format));
    // Names and bytes must be equal, so the order in which jobs finish may not show in any file.
    EXPECT_EQ(a, b) << format;
    // No file for the document that could not be opened; csv: one per table.
    const size_t csvFiles = 6 * 2 + 3 + (corpus.empty() ? 0 : 3);
    EXPECT_EQ(a.size(), std::string(format) == "csv" ? csvFiles : documents - 1) << format;
  }
  // csv: a folder per document, a file per table.
  auto csv = Tree(tmp / "serial-csv");
  // 81 cells in 3 columns fill 27 of the grid's 200 rows; the rest are left out.
  EXPECT_EQ(ParseCsv(csv["doc1/Sheet-A.csv"]).size(), 27u);
  EXPECT_EQ(ParseCsv(csv["doc1/Sheet-A.csv"])[0][0], "doc 1");
  EXPECT_TRUE(csv.count("example/Budget-Expenses.csv"));
}

TEST(NumconvBatch, ProgressBarOnlyOnATerminal) {
  TempFolder tmp;
  for (int i = 0; i < 3; ++i)
    WriteFile(tmp / ("in/d" + std::to_string(i) + ".numbers/index.xml"), OneTableXml("S", "T", 1, 1, NumberCell("1", 0)));
  // Standard error a terminal: the bar is drawn and cleared, then the summary.
  int master = -1;
  // forkpty gives the child a pseudo-terminal as its standard input, output and error, while the
  // parent reads what is drawn through `master`.
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    int devnull = open("/dev/null", O_WRONLY);
    // Standard output is taken off the terminal again, so that whatever arrives there came from
    // standard error.
    dup2(devnull, 1);
    std::string out = tmp / "out";
    // The argument list is variadic, so its end needs a null of pointer type; a plain 0 would be
    // passed as an int.
    execl(NUMCONV_PATH, NUMCONV_PATH, "-j", "2", "-o", out.c_str(), (tmp / "in").c_str(), static_cast<char*>(nullptr));
    // Reached only if execl fails. _exit leaves out the exit handlers and buffered output the
    // child inherited from the test program.
    _exit(127);
  }
  std::string terminal;
  char buffer[4096];
  for (;;) {
    pollfd p{master, POLLIN, 0};
    // Twenty seconds without any output end the loop, so a stuck child cannot keep the test
    // reading for ever.
    if (poll(&p, 1, 20000) <= 0) break;
    ssize_t n = read(master, buffer, sizeof buffer);
    // On Linux, reading the master fails with EIO once the child has closed its side, so an error
    // here is the normal end and not a fault.
    if (n <= 0) break;
    terminal.append(buffer, static_cast<size_t>(n));
  }
  int wstatus = 0;
  // Waiting comes after the reading, because a child with more to write than the terminal buffers
  // would block and never exit.
  waitpid(pid, &wstatus, 0);
  close(master);
  EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0) << terminal;
  EXPECT_NE(terminal.find("] 3/3 "), std::string::npos) << terminal;
  // A carriage return and the sequence that erases to the end of the line: the bar is wiped before
  // the summary takes its place.
  EXPECT_NE(terminal.find("\r\033[K"), std::string::npos) << terminal;
  EXPECT_NE(terminal.find("numconv: 3 documents, 3 converted, 0 failed"), std::string::npos) << terminal;

  Invocation piped = Numconv({"-o", tmp / "out2", tmp / "in"});
  EXPECT_EQ(piped.status, 0);
  // The bar redraws itself with carriage returns, so not one of them may reach a standard error
  // that is no terminal.
  EXPECT_EQ(piped.err.find('\r'), std::string::npos) << piped.err;
  EXPECT_EQ(Count(piped.err, "\n"), 1u) << "the summary line alone: " << piped.err;
  Invocation quiet = Numconv({"-q", "-o", tmp / "out3", tmp / "in"});
  // With -q even the summary line is left out.
  EXPECT_EQ(quiet.err, "");
}

TEST(NumconvHelp, ExplainsTheCommandLine) {
  Invocation run = Numconv({"--help"});
  EXPECT_EQ(run.status, 0);
  for (const char* text : {"Usage: numconv [OPTIONS] DOCUMENT...", "-t, --to FORMAT", "-o, --output DIR", "--table TABLE",
                           "--keep-empty", "--max-member-size SIZE", "jobs x SIZE",
                           "-j, --jobs N", "--module PATH", "numconv info", "Exit status:"})
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
}

TEST(NumconvHelp, VersionNamesNumconvAndTheModuleItLoads) {
  Invocation run = Numconv({"--version"});
  EXPECT_EQ(run.status, 0) << run.err;
  // rfind from position 0 asks whether the output starts with this line, version and line feed
  // included.
  EXPECT_EQ(run.out.rfind(std::string("numconv ") + NUMFILTER_VERSION + "\n", 0), 0u) << run.out;
  EXPECT_NE(run.out.find("libnumfilter.so.1"), std::string::npos) << run.out;
  // The file type and the build note are reported along with the module's name; the date after
  // "built" is left open, as it changes with the build.
  EXPECT_NE(run.out.find("file type 1201, built "), std::string::npos) << run.out;
  Invocation missing = Numconv({"--version", "--module", "/nonexistent/libnumfilter.so.1"});
  // --version loads the module to describe it, so one that is not there is an error even though
  // nothing is converted.
  EXPECT_EQ(missing.status, 2);
  EXPECT_NE(missing.err.find("cannot load the filter module"), std::string::npos) << missing.err;
}

}  // namespace
