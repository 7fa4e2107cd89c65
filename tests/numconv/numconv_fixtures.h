/*
 * Builds what the tests feed to the program: scratch folders that clean up after themselves, plain
 * files, zips, gzip data and index.xml text. A document is put together from the inside out: the
 * cell helpers return fragments, a TableLayout carries them along with its grid size, and
 * DocumentXml wraps the sheets and the fixed styles around them. Cell fragments and metadata go in
 * exactly as passed, so they must already be well-formed XML. Errors are reported through gtest
 * checks, so the writing helpers belong inside a running test.
 */
#ifndef TESTS_NUMCONV_NUMCONV_FIXTURES_H
#define TESTS_NUMCONV_NUMCONV_FIXTURES_H

// Documents and packages the numconv tests make for themselves: a temporary
// folder, zip files written with libzip, gzip data, and small documents of
// the application's shape built from sheets, tables and cell elements.

#include <gtest/gtest.h>
#include <zip.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace numconv_fixtures {

// A folder of its own under the test's temporary directory, removed with
// everything in it at the end.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp overwrites the six X characters in place, so the pattern is copied into a writable
    // buffer with its own terminator.
    std::string pattern = (std::filesystem::path(::testing::TempDir()) / "numconv-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // On failure path_ stays empty, which the check below reports and the destructor takes as
    // nothing to remove.
    if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
    EXPECT_FALSE(path_.empty()) << "cannot make a temporary folder";
  }
  ~TempFolder() {
    // The error_code overload keeps a failed removal from throwing out of the destructor; the
    // error itself is ignored.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, possibly while the other object still uses
  // it.
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline void WriteFile(const std::string& path, const std::string& bytes) {
  // An ofstream does not make missing folders, so the parents come first and nested names work.
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  EXPECT_TRUE(out.good()) << "cannot write " << path;
}

// A file that cannot be opened gives an empty string and no failed check, just like an empty file.
inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A zip file holding `members` (name -> bytes), deflated.
inline void WriteZip(const std::string& path, const std::map<std::string, std::string>& members) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  ASSERT_NE(archive, nullptr) << "cannot make " << path;
  for (const auto& [name, bytes] : members) {
    // libzip does not copy these bytes and reads them only in zip_close, so the map has to stay
    // unchanged until then.
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    ASSERT_NE(source, nullptr);
    ASSERT_GE(zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE), 0);
  }
  // The file is written here, not by the calls above. A failed ASSERT leaves only this helper, and
  // the calling test carries on.
  ASSERT_EQ(zip_close(archive), 0) << "cannot write " << path;
}

// `bytes` as one gzip member.
inline std::string Gzip(const std::string& bytes) {
  z_stream z{};
  // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own
  // wrapper.
  EXPECT_EQ(deflateInit2(&z, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
  // The single deflate call below must finish the stream, so the output has to hold the worst case
  // from the start. deflateBound needs an initialised stream, hence the order.
  std::string out(deflateBound(&z, bytes.size()) + 64, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  z.avail_in = static_cast<uInt>(bytes.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  EXPECT_EQ(deflate(&z, Z_FINISH), Z_STREAM_END);
  // Cuts the unused tail off; the count is read before deflateEnd releases the stream.
  out.resize(z.total_out);
  deflateEnd(&z);
  return out;
}

// One table for DocumentXml. The row count is written as given and not compared with the cells.
struct TableLayout {
  std::string name;
  int columns;
  int rows;
  std::string cells;  // the elements of its sf:datasource
};

// One workspace; its tables are written in vector order.
struct SheetLayout {
  std::string name;
  std::vector<TableLayout> tables;
};

// Three cell styles: SFTCellStyle-1 a number format with two decimals,
// SFTCellStyle-2 a date format, SFTCellStyle-3 a duration format.
inline const char* kFixtureStyles = R"(
    <sf:styles>
      <sf:cell-style sfa:ID="SFTCellStyle-1" sf:ident="tabular-number-cell-style-id">
        <sf:property-map>
          <sf:SFTCellStylePropertyNumberFormat>
            <sf:number-format sfa:ID="SFUNumberFormat-1" sf:format-type="0" sf:format-string="#,##0.00" sf:format-decimal-places="2" sf:format-currency-code="USD" sf:format-negative-style="0" sf:format-show-thousands-separator="true" sf:format-fraction-accuracy="-1" sf:format-use-accounting-style="false"/>
          </sf:SFTCellStylePropertyNumberFormat>
        </sf:property-map>
      </sf:cell-style>
      <sf:cell-style sfa:ID="SFTCellStyle-2">
        <sf:property-map>
          <sf:SFTCellStylePropertyDateTimeFormat>
            <sf:date-format sfa:ID="SFUDateFormat-1" sf:fmt="d MMM yyyy"/>
          </sf:SFTCellStylePropertyDateTimeFormat>
        </sf:property-map>
      </sf:cell-style>
      <sf:cell-style sfa:ID="SFTCellStyle-3">
        <sf:property-map>
          <sf:SFTCellStylePropertyDurationFormat>
            <sf:duration-format sfa:ID="SFUDurationFormat-1" sf:fmt="h:mm:ss"/>
          </sf:SFTCellStylePropertyDurationFormat>
        </sf:property-map>
      </sf:cell-style>
    </sf:styles>)";

// Makes text fit for a double-quoted attribute. Each input character is looked at once, so the
// ampersand of a replacement is not escaped again. Apostrophes and closing angle brackets pass
// through, as they are legal there.
inline std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// A whole index.xml: the styles, the sheets with their tables (columns 72
// points wide), then the metadata, as the application orders them.
inline std::string DocumentXml(const std::vector<SheetLayout>& sheets, const std::string& metadata = "") {
  std::string x =
      "<?xml version=\"1.0\"?>\n<ls:document xmlns:sfa=\"http://developer.apple.com/namespaces/sfa\" "
      "xmlns:sf=\"http://developer.apple.com/namespaces/sf\" xmlns:ls=\"http://developer.apple.com/namespaces/ls\">\n"
      "  <ls:stylesheet sfa:ID=\"SFSStylesheet-0\">";
  x += kFixtureStyles;
  x += "\n  </ls:stylesheet>\n  <ls:workspace-array>\n";
  // Counts across all sheets, so IDs stay unique in the document: two tables on the first sheet
  // get 0 and 1, and the next sheet starts at 2.
  int tableId = 0;
  for (const SheetLayout& sheet : sheets) {
    x += "    <ls:workspace ls:workspace-name=\"" + Escape(sheet.name) + "\"><ls:page-info><sf:layers><sf:layer>"
         "<sf:drawables>\n";
    for (const TableLayout& t : sheet.tables) {
      std::string id = std::to_string(tableId++);
      x += "      <sf:tabular-info sfa:ID=\"SFTTableInfo-" + id + "\"><sf:tabular-model sf:name=\"" + Escape(t.name) +
           "\"><sf:grid sf:numcols=\"" + std::to_string(t.columns) + "\" sf:numrows=\"" + std::to_string(t.rows) +
           "\"><sf:columns>";
      for (int c = 0; c < t.columns; ++c) x += "<sf:grid-column sf:width=\"72\"/>";
      x += "</sf:columns>\n        <sf:datasource>" + t.cells + "</sf:datasource></sf:grid></sf:tabular-model>"
           "</sf:tabular-info>\n";
    }
    x += "    </sf:drawables></sf:layer></sf:layers></ls:page-info></ls:workspace>\n";
  }
  x += "  </ls:workspace-array>\n";
  // Empty metadata leaves the element out altogether instead of writing an empty one.
  if (!metadata.empty()) x += "  <sf:metadata>" + metadata + "</sf:metadata>\n";
  x += "</ls:document>\n";
  return x;
}

// One sheet with one table.
inline std::string OneTableXml(const std::string& sheet, const std::string& table, int columns, int rows,
                               const std::string& cells) {
  return DocumentXml({SheetLayout{sheet, {TableLayout{table, columns, rows, cells}}}});
}

// Cell elements: text at the next position, or `ct` positions on.
inline std::string TextCell(const std::string& text, int ct = 1) {
  // Two things are spelt sf:ct here: the attribute on sf:t is the step, left out when it is 1, and
  // the child element holds the text.
  return "<sf:t" + (ct == 1 ? std::string() : " sf:ct=\"" + std::to_string(ct) + "\"") + "><sf:ct sfa:s=\"" +
         Escape(text) + "\"/></sf:t>";
}
// The value is not escaped. The style ID refers to the number style in kFixtureStyles, so the cell
// belongs in a document that carries those styles.
inline std::string NumberCell(const std::string& value, int ct = 1) {
  return "<sf:n sf:s=\"SFTCellStyle-1\" sf:v=\"" + value + "\"" +
         (ct == 1 ? std::string() : " sf:ct=\"" + std::to_string(ct) + "\"") + "/>";
}

}  // namespace numconv_fixtures

#endif
