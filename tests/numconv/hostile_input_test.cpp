// numconv against documents made to hurt and users who slip: one exact
// reason for each way a member cannot be read, limits on members and on
// what a huge grid makes, outputs that are complete or absent, names that
// cannot break a line or the UTF-8 of JSON and HTML, and memory that runs
// out at any allocation. Every fixture is made here, at test time.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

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

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// GCC defines __SANITIZE_ADDRESS__ while Clang answers through __has_feature. The inner #if stands
// alone because a preprocessor that lacks __has_feature could not parse the call inside the same
// condition. Only the memory-limit test reads the constant.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

using numconv_fixtures::Call;
using numconv_fixtures::Invocation;
using Result = Invocation;

// Every run names the module this build made.
Result Numconv(Call run) {
  // `run` is a copy, so naming the module here leaves the caller's Call as it was; a module
  // already set in it is overwritten.
  run.module = NUMFILTER_MODULE_PATH;
  return numconv_fixtures::RunNumconv(run);
}

// Shorthand for runs that need arguments alone: the fields of Call not named in the braces keep
// their defaults.
Result Numconv(std::vector<std::string> args) { return Numconv(Call{.args = std::move(args)}); }

// A 2 by 2 grid with only its first row filled, so its CSV is the single record "1,two", which the
// standard input test compares with.
std::string SmallXml() { return OneTableXml("S", "T", 2, 2, NumberCell("1", 0) + TextCell("two")); }

// The bytes of a zip holding one member stored as it is, with a change
// made to its headers by `patch(bytes, localHeader, centralHeader)`.
template <typename Patch>
std::string PatchedZip(const TempFolder& tmp, const std::string& member, const std::string& bytes, Patch patch) {
  // Each call uses the same file name; ZIP_TRUNCATE drops what an earlier call left there, so the
  // archive holds exactly one member.
  const std::string path = tmp / "stored.zip";
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  // The final 0 tells libzip not to free the buffer. It borrows `bytes` and reads them in
  // zip_close, so they must stay alive until then.
  zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
  zip_int64_t index = zip_file_add(archive, member.c_str(), source, 0);
  // Stored bytes stand in the file just as given. A reader that overlooked the patched field would
  // find good XML, so a refusal can only come from that field.
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_STORE, 0);
  EXPECT_EQ(zip_close(archive), 0);
  std::string zip = ReadAll(path);
  // Signature of a central directory entry. The first match is the right one as long as the
  // member's own bytes do not contain it, which holds for the XML used here.
  size_t central = zip.find(std::string("PK\x01\x02", 4));
  EXPECT_NE(central, std::string::npos);
  // With one member and nothing before it, the local header starts at offset 0.
  patch(zip, size_t{0}, central);
  return zip;
}

// Zip headers are little-endian, so the low byte goes first: 6 becomes 06 00. Both bytes must
// already exist in `s`, as nothing is appended.
void Put16(std::string& s, size_t at, uint16_t v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>(v >> 8);
}
// Same byte order over four bytes: 0xFFFFFF00 is written as 00 FF FF FF.
void Put32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Every way a member can fail to open or read, each with its own words.
TEST(HostileInput, OneReasonForEachCause) {
  TempFolder tmp;
  const std::string xml = SmallXml();
  // Flag bit 0 of the general-purpose flags: encrypted.
  WriteFile(tmp / "encrypted.numbers", PatchedZip(tmp, "index.xml", xml, [](std::string& z, size_t local, size_t central) {
              // The flags sit at offset 6 of the local header and at 8 of the central one, which
              // has an additional two-byte version field in front. Both copies change, so the
              // answer does not depend on which header is read.
              Put16(z, local + 6, 1);
              Put16(z, central + 8, 1);
            }));
  // Method 6 (implode), which nothing reads any more.
  WriteFile(tmp / "imploded.numbers", PatchedZip(tmp, "index.xml", xml, [](std::string& z, size_t local, size_t central) {
              // The method follows the flags: offset 8 in the local header, 10 in the central one.
              Put16(z, local + 8, 6);
              Put16(z, central + 10, 6);
            }));
  // A member that declares nearly 4 GiB: refused before any is read.
  WriteFile(tmp / "declared.numbers", PatchedZip(tmp, "index.xml", xml, [](std::string& z, size_t local, size_t central) {
              // Only the uncompressed size is changed, at 22 and 24; the stored size stays true.
              // The value keeps below 0xFFFFFFFF, which in a zip would send the reader to a zip64
              // field instead.
              Put32(z, local + 22, 0xFFFFFF00u);
              Put32(z, central + 24, 0xFFFFFF00u);
            }));
  // Deflated data with its middle overwritten.
  WriteZip(tmp / "damaged.numbers", {{"index.xml", xml + std::string(20000, ' ') + xml}});
  // The archive is written well-formed first and then spoiled in place, so its directory stays
  // intact and the member is still found; the failure has to come from inflating it.
  std::string damaged = ReadAll(tmp / "damaged.numbers");
  // A local header takes 30 bytes and the name index.xml 9, so without extra fields the data
  // begins at 39 and bytes 60 to 89 fall inside the deflated stream.
  for (size_t i = 60; i < 90; ++i) damaged[i] = static_cast<char>(0xFF);
  WriteFile(tmp / "damaged.numbers", damaged);
  // The 4000 spaces alone take the member past the 1024 bytes that "1K" allows.
  WriteZip(tmp / "big.numbers", {{"index.xml", xml + std::string(4000, ' ')}});
  // A mebibyte of spaces deflates to a tiny file, so the size on disk passes the 64K limit and
  // only a count of the inflated bytes can catch it.
  WriteFile(tmp / "Bomb.numbers/index.xml.gz", Gzip(xml + std::string(1 << 20, ' ')));
  fs::create_directories(tmp / "Fifo.numbers");
  // Opening a FIFO for reading blocks until a writer comes, and none does here. A program that
  // opened the member before checking its type would hang instead of failing.
  ASSERT_EQ(mkfifo((tmp / "Fifo.numbers/index.xml").c_str(), 0644), 0);
  WriteFile(tmp / "elsewhere.xml", xml);
  fs::create_directories(tmp / "Link.numbers");
  // The link leads to perfectly good XML, so the refusal is about the link itself and not about
  // what it points to.
  fs::create_symlink(tmp / "elsewhere.xml", tmp / "Link.numbers/index.xml");
  WriteZip(tmp / "nomember.numbers", {{"Data/picture.jpg", "\xFF\xD8\xFF"}});

  // Options come before the path in each entry, so args.back() is the document and serves as the
  // label of a failed check.
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{tmp / "nomember.numbers"}, "holds no XML member: neither index.apxl nor index.xml"},
      {{tmp / "encrypted.numbers"}, "member index.xml is encrypted"},
      {{tmp / "imploded.numbers"}, "member index.xml is compressed by a method numconv cannot read"},
      {{tmp / "declared.numbers"}, "member index.xml is larger than the limit of 1 GiB"},
      {{"--max-member-size", "1K", tmp / "big.numbers"}, "member index.xml is larger than the limit of 1 KiB"},
      {{"--max-member-size", "64K", tmp / "Bomb.numbers"},
       "member index.xml.gz is larger than the limit of 64 KiB once inflated"},
      {{tmp / "Fifo.numbers"}, "member index.xml is not a regular file"},
      {{tmp / "Link.numbers"}, "member index.xml is not a regular file"},
      {{tmp / "damaged.numbers"}, "the member index.xml is damaged: "},
  };
  for (const auto& c : cases) {
    // The reason must not depend on the output asked for, so each cause runs through three
    // writers.
    for (const char* format : {"json", "csv", "html"}) {
      std::vector<std::string> args = {"-t", format};
      args.insert(args.end(), c.args.begin(), c.args.end());
      Result run = Numconv(args);
      EXPECT_EQ(run.status, 1) << c.args.back() << " " << format << ": " << run.err;
      // A substring match: the program puts the document's name in front, and for damaged data
      // more text follows the colon.
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.args.back() << ": " << run.err;
      EXPECT_EQ(run.out, "") << "nothing on standard output for a document not read: " << c.args.back();
      // Exactly one line feed: one cause gives one message, with no second complaint from a later
      // stage.
      EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
  }
}

TEST(HostileInput, PermissionDeniedWithTheSystemsWords) {
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not hold for root";
  TempFolder tmp;
  WriteFile(tmp / "Locked.numbers/index.xml", SmallXml());
  // Only the member loses its permissions. The folder can still be searched, so the member is
  // found and it is the opening that fails.
  chmod((tmp / "Locked.numbers/index.xml").c_str(), 0);
  Result run = Numconv({tmp / "Locked.numbers"});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("member index.xml cannot be opened: Permission denied"), std::string::npos) << run.err;
}

// The reader finds no memory for a member well within the size limit.
TEST(HostileInput, OutOfMemoryInTheReader) {
  if (kSanitized) GTEST_SKIP() << "the sanitizers reserve more address space than the limit";
  TempFolder tmp;
  // 400 MiB of spaces, kept small on disk by gzip; the memory is needed only once the member is
  // inflated.
  WriteFile(tmp / "Large.numbers/index.xml.gz", Gzip(SmallXml() + std::string(size_t{400} << 20, ' ')));
  // The limit of 1G lets 400 MiB through, while 256 MiB of address space cannot hold it. The run
  // thus fails for want of memory and not on the size check.
  Result run = Numconv(Call{.args = {"--max-member-size", "1G", tmp / "Large.numbers"}, .addressSpace = rlim_t{256} << 20});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_NE(run.err.find("out of memory"), std::string::npos) << run.err;
}

TEST(HostileInput, CannotWriteSaysWhyAndLeavesNothing) {
  TempFolder tmp;
  std::string cells;
  // The fixed part of each text is 45 bytes, so 3000 of them give at least 135,000 bytes in any
  // format, twice the 65,536 allowed below. They fill the grid of 4 by 750 exactly.
  for (int i = 0; i < 3000; ++i) cells += TextCell("a text long enough to pass the limit quickly " + std::to_string(i));
  WriteZip(tmp / "wide.numbers", {{"index.xml", OneTableXml("S", "T", 4, 750, cells)}});

  // On Linux, writes to /dev/full fail with ENOSPC, which gives the system's words checked below.
  Result full = Numconv(Call{.args = {"-t", "csv", "--table", "1", tmp / "wide.numbers"}, .output = "/dev/full"});
  EXPECT_EQ(full.status, 1);
  EXPECT_NE(full.err.find("cannot write standard output: No space left on device"), std::string::npos) << full.err;

  for (const char* format : {"json", "csv", "html"}) {
    const std::string folder = tmp / (std::string("out-") + format);
    // A file size limit of 64 KiB makes a write fail midway with EFBIG, when part of the output is
    // already on disk and has to be removed again.
    Result run = Numconv(Call{.args = {"-t", format, "-o", folder, tmp / "wide.numbers"}, .fileSize = 64 * 1024});
    EXPECT_EQ(run.status, 1) << format;
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << format << ": " << run.err;
    // A failed write must not also be reported as a document without tables.
    EXPECT_EQ(run.err.find("holds no table"), std::string::npos) << run.err;
    // is_empty throws when the path does not exist, so this also requires that the folder itself
    // was made and stays.
    EXPECT_TRUE(fs::is_empty(folder)) << format << ": no file, whole or temporary, stays";
  }

  // An output folder that cannot be written says so, and only that.
  fs::create_directories(tmp / "ro");
  // A file of the output's own name is already there, so the run meets an existing target in a
  // folder it cannot change.
  WriteFile(tmp / "ro/wide.json", "");
  chmod((tmp / "ro").c_str(), 0555);
  // Root may write to the folder whatever its mode, so this part is left out for root while the
  // rest of the test still counts.
  if (geteuid() != 0) {
    Result run = Numconv({"-o", tmp / "ro", tmp / "wide.numbers"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("cannot write"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("holds no table"), std::string::npos) << run.err;
  }
  // Without write permission on the folder, wide.json could not be deleted from it when the test
  // cleans up.
  chmod((tmp / "ro").c_str(), 0755);
}

// Output files are regular files replaced whole: a FIFO or a folder in the
// way is refused at once, never opened.
TEST(HostileInput, NonRegularFilesInTheOutputFolderAreRefused) {
  TempFolder tmp;
  WriteZip(tmp / "doc.numbers", {{"index.xml", SmallXml()}});
  fs::create_directories(tmp / "out");
  // Opening a FIFO for writing waits for a reader, so a run that simply opened its target would
  // hang here.
  ASSERT_EQ(mkfifo((tmp / "out/doc.json").c_str(), 0644), 0);
  fs::create_directories(tmp / "out/doc.html");
  ASSERT_EQ(mkfifo((tmp / "out/doc.xlsx").c_str(), 0644), 0);
  fs::create_directories(tmp / "csv");
  // The CSV name is made of sheet and table, S and T, so the obstacle has to carry that name and
  // not the document's.
  ASSERT_EQ(mkfifo((tmp / "csv/S-T.csv").c_str(), 0644), 0);
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"-o", tmp / "out", tmp / "doc.numbers"}, "doc.json: it is not a regular file"},
      {{"-t", "html", "-o", tmp / "out", tmp / "doc.numbers"}, "doc.html: it is a folder"},
      {{"-t", "csv", "-o", tmp / "csv", tmp / "doc.numbers"}, "S-T.csv: it is not a regular file"},
      {{"-t", "xlsx", "-o", tmp / "out", tmp / "doc.numbers"}, "doc.xlsx: it is not a regular file"},
  };
  for (const auto& c : cases) {
    Result run = Numconv(c.args);
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  // The refusal must leave the obstacle alone: the FIFO is still there, neither replaced nor
  // removed.
  EXPECT_EQ(fs::status(tmp / "out/doc.json").type(), fs::file_type::fifo);
  // A regular file is replaced.
  WriteFile(tmp / "out/doc.trace", "old");
  EXPECT_EQ(Numconv({"-t", "trace", "-o", tmp / "out", tmp / "doc.numbers"}).status, 0);
  EXPECT_NE(ReadAll(tmp / "out/doc.trace"), "old");
}

// A grid declared huge around a few cells: the outputs follow the cells.
TEST(HostileInput, GiantGridOutputFollowsTheContent) {
  TempFolder tmp;
  // 256 by 8,388,607 is 2,147,483,392 positions, so even one comma for each would make gigabytes.
  // The second argument of a cell is its step from the cell before: 0 and then 300 put x at
  // zero-based position 300, which is 256 + 44.
  std::string xml = OneTableXml("S", "T", 256, 8388607, NumberCell("1", 0) + TextCell("x", 300) + NumberCell("2"));
  WriteZip(tmp / "giant.numbers", {{"index.xml", xml}});
  Result csv = Numconv({"-t", "csv", tmp / "giant.numbers"});
  ASSERT_EQ(csv.status, 0) << csv.err;
  // Row 1: 1 at A; row 2: x at column 45 (position 301) and 2 after it.
  std::string row1 = "1" + std::string(45, ',') + "\r\n";
  std::string row2 = std::string(44, ',') + "x,2\r\n";
  // The last used column is the 46th, where 2 stands, and both records are that wide: 45 commas
  // after the 1, and 44 before x with one after it.
  EXPECT_EQ(csv.out, row1 + row2);

  // The whole grid when asked for, on a grid of a size to write.
  WriteZip(tmp / "tall.numbers", {{"index.xml", OneTableXml("S", "T", 256, 1000, NumberCell("1", 0))}});
  Result kept = Numconv({"-t", "csv", "--keep-empty", "--table", "T", tmp / "tall.numbers"});
  ASSERT_EQ(kept.status, 0) << kept.err;
  // 255 commas part 256 empty fields, and CRLF makes the record 257 bytes long.
  const std::string emptyRow = std::string(255, ',') + "\r\n";
  // 1000 rows of 257 bytes plus the one digit: 257,001 bytes.
  EXPECT_EQ(kept.out.size(), 1 + 1000 * emptyRow.size());
  EXPECT_EQ(kept.out.substr(0, 258), "1" + emptyRow);

  Result json = Numconv({"-o", tmp / "json", tmp / "giant.numbers"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::string text = ReadAll(tmp / "json/giant.json");
  EXPECT_LT(text.size(), 20000u);
  // Two rows hold cells, so 8,388,607 - 2 = 8,388,605 empty ones are told in a single entry.
  EXPECT_NE(text.find("{\"emptyRows\": 8388605}"), std::string::npos) << text;

  Result html = Numconv({"-t", "html", tmp / "giant.numbers"});
  ASSERT_EQ(html.status, 0) << html.err;
  EXPECT_LT(html.out.size(), 20000u);
}

// Names with control characters and file names that are not UTF-8.
TEST(HostileInput, NamesAreMadeSafeWhereTheyAreShown) {
  TempFolder tmp;
  std::string xml = DocumentXml({SheetLayout{"Sheet\n1", {TableLayout{"Two\nlines", 1, 1, NumberCell("1", 0)}}}});
  // A line feed stays one only as a character reference.
  for (size_t at; (at = xml.find('\n', xml.find("Sheet"))) < xml.find("lines") + 5;) xml.replace(at, 1, "&#10;");
  // 0xFF occurs nowhere in valid UTF-8, and ESC [2J clears a terminal's screen, so the name tests
  // both the encoding and the escaping.
  const std::string odd = tmp / "odd\xFF\x1B[2J.numbers";
  WriteZip(odd, {{"index.xml", xml}});

  Result info = Numconv({"info", odd});
  ASSERT_EQ(info.status, 0) << info.err;
  EXPECT_NE(info.out.find("table Two\\nlines"), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("odd\xEF\xBF\xBD\\u001B[2J.numbers"), std::string::npos) << info.out;
  EXPECT_EQ(info.out.find('\x1B'), std::string::npos);

  // Here the line feed comes from the command line and not from the document; it has to be escaped
  // in the message all the same.
  Result missing = Numconv({"-t", "csv", "--table", "No\nsuch", odd});
  EXPECT_EQ(missing.status, 1);
  EXPECT_NE(missing.err.find("no table No\\nsuch"), std::string::npos) << missing.err;
  EXPECT_NE(missing.err.find("1  Sheet\\n1:Two\\nlines"), std::string::npos) << missing.err;
  EXPECT_EQ(missing.err.find('\x1B'), std::string::npos) << missing.err;

  // JSON that Python reads, and HTML of valid UTF-8.
  Result json = Numconv({"-o", tmp / "out", odd});
  ASSERT_EQ(json.status, 0) << json.err;
  std::string file;
  // The name is taken from the folder instead of being built from the odd bytes; the run writes
  // one file, so the last entry seen is that one.
  for (const auto& entry : fs::directory_iterator(tmp / "out")) file = entry.path().string();
  // Python decodes strictly as UTF-8, and a failed parse or assert gives a non-zero exit status.
  // The path stands in single quotes for the shell, which works because it contains none.
  EXPECT_EQ(std::system(("/usr/bin/python3 -c 'import json,sys; d=json.load(open(sys.argv[1], encoding=\"utf-8\")); "
                         "assert d[\"source\"].startswith(\"odd\\ufffd\")' '" + file + "'").c_str()),
            0);
  Result html = Numconv({"-t", "html", odd});
  EXPECT_EQ(html.out.find('\xFF'), std::string::npos);
  EXPECT_NE(html.out.find("odd\xEF\xBF\xBD"), std::string::npos);
}

// Three tables of one name: picked by position in every output type.
TEST(HostileInput, TablesPickedByPosition) {
  TempFolder tmp;
  // The names are equal but the values are 1, 2 and 3, so the value in an output tells which table
  // was picked.
  std::string xml = DocumentXml({SheetLayout{"First", {TableLayout{"Prices", 1, 1, NumberCell("1", 0)},
                                                     TableLayout{"Prices", 1, 1, NumberCell("2", 0)},
                                                     TableLayout{"Prices", 1, 1, NumberCell("3", 0)}}}});
  WriteZip(tmp / "same.numbers", {{"index.xml", xml}});
  Result named = Numconv({"-t", "csv", "--table", "First:Prices", tmp / "same.numbers"});
  EXPECT_EQ(named.status, 1);
  EXPECT_EQ(named.out, "");
  EXPECT_NE(named.err.find("3 tables are named First:Prices"), std::string::npos) << named.err;
  // The refusal lists the tables with the positions that --table accepts, so the user can go on
  // from the message.
  EXPECT_NE(named.err.find("\n  2  First:Prices"), std::string::npos) << named.err;

  EXPECT_EQ(Numconv({"-t", "csv", "--table", "2", tmp / "same.numbers"}).out, "2\r\n");
  Result json = Numconv({"--table", "3", tmp / "same.numbers"});
  // Positions on the command line count from 1 while the JSON index counts from 0, so table 3 has
  // index 2.
  EXPECT_NE(json.out.find("\"index\": 2"), std::string::npos) << json.out;
  EXPECT_EQ(json.out.find("\"index\": 0"), std::string::npos) << json.out;
  Result html = Numconv({"-t", "html", "--table", "1", tmp / "same.numbers"});
  EXPECT_EQ(std::count(html.out.begin(), html.out.end(), '\n') > 0, true);
  // The title attribute of a cell carries its raw value, so the values tell which table is on the
  // page.
  EXPECT_EQ(html.out.find("title=\"2\""), std::string::npos) << html.out;
  EXPECT_NE(html.out.find("title=\"1\""), std::string::npos) << html.out;
  Result book = Numconv({"-t", "xlsx", "--table", "2", "-o", tmp / "xlsx", tmp / "same.numbers"});
  EXPECT_EQ(book.status, 0) << book.err;
  EXPECT_TRUE(fs::is_regular_file(tmp / "xlsx/same.xlsx"));
  Result csvFolder = Numconv({"-t", "csv", "--table", "2", "-o", tmp / "csv", tmp / "same.numbers"});
  EXPECT_EQ(csvFolder.status, 0) << csvFolder.err;
  EXPECT_EQ(ReadAll(tmp / "csv/First-Prices.csv"), "2\r\n");

  Result beyond = Numconv({"--table", "4", tmp / "same.numbers"});
  EXPECT_EQ(beyond.status, 1);
  EXPECT_EQ(beyond.out, "");
  EXPECT_NE(beyond.err.find("no table 4 among the tables"), std::string::npos) << beyond.err;
}

TEST(HostileInput, OtherApplicationsDocumentsAndMissingOnesWriteNothing) {
  TempFolder tmp;
  // The comment before the root element makes the program look past it to find which application
  // wrote the document.
  const std::string pages =
      "<?xml version=\"1.0\"?>\n<!-- a comment -->\n<sl:document xmlns:sl=\"http://developer.apple.com/namespaces/sl\" "
      "xmlns:sf=\"http://developer.apple.com/namespaces/sf\"><sf:text-storage/></sl:document>\n";
  WriteZip(tmp / "letter.pages", {{"index.xml", pages}});
  WriteFile(tmp / "Talk.key/index.apxl.gz",
            Gzip("<?xml version=\"1.0\"?><key:presentation xmlns:key=\"http://developer.apple.com/namespaces/keynote2\"/>"));
  for (const char* format : {"json", "csv", "html", "trace"}) {
    Result letter = Numconv({"-t", format, tmp / "letter.pages"});
    EXPECT_EQ(letter.status, 1) << format;
    EXPECT_EQ(letter.out, "") << format;
    EXPECT_NE(letter.err.find("this is a Pages document, not a Numbers spreadsheet"), std::string::npos) << letter.err;
    Result talk = Numconv({"-t", format, tmp / "Talk.key"});
    EXPECT_EQ(talk.status, 1) << format;
    EXPECT_NE(talk.err.find("this is a Keynote document, not a Numbers spreadsheet"), std::string::npos) << talk.err;
    Result missing = Numconv({"-t", format, tmp / "missing.numbers"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "") << format;
  }
  Result info = Numconv({"info", tmp / "letter.pages"});
  EXPECT_EQ(info.status, 1);
  EXPECT_EQ(info.out, "");
  // Both documents fail, and the folder is made none the less; is_empty would throw if it were
  // missing.
  Result book = Numconv({"-t", "xlsx", "-o", tmp / "books", tmp / "letter.pages", tmp / "missing.numbers"});
  EXPECT_EQ(book.status, 1);
  EXPECT_TRUE(fs::is_empty(tmp / "books")) << "no workbook for a document never read";
}

TEST(HostileInput, StandardInputTakesAZipPackage) {
  TempFolder tmp;
  WriteZip(tmp / "doc.numbers", {{"index.xml", SmallXml()}});
  Result run = Numconv(Call{.args = {"-t", "csv", "-"}, .input = tmp / "doc.numbers"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "1,two\r\n");
  Result info = Numconv(Call{.args = {"info", "-"}, .input = tmp / "doc.numbers"});
  // `info` names standard input as "-", the way it was given, while the error message further down
  // spells it out.
  EXPECT_NE(info.out.find("-: zip package, member index.xml"), std::string::npos) << info.out;
  WriteFile(tmp / "text", "not a zip");
  Result text = Numconv(Call{.args = {"-"}, .input = tmp / "text"});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(text.out, "");
  EXPECT_NE(text.err.find("numconv: standard input: not a Numbers document"), std::string::npos) << text.err;
}

// Each allocation of a small conversion fails in turn, in each output type:
// every run ends with status 1 and "out of memory", until the allocation to
// fail is past the last one made and the run converts.
TEST(HostileInput, EveryAllocationOfTheHostMayFail) {
  TempFolder tmp;
  WriteZip(tmp / "doc.numbers", {{"index.xml", SmallXml()}});
  for (const char* format : {"json", "csv", "html", "trace"}) {
    bool finished = false;
    // `n` is the number of the allocation that is to fail, counted from 1. The bound of 5000 only
    // keeps the loop finite should no run ever succeed.
    for (int n = 1; n < 5000 && !finished; ++n) {
      Result result = Numconv(Call{.args = {"-t", format, "-o", tmp / ("out-" + std::to_string(n)), tmp / "doc.numbers"},
                                   .failAllocation = std::to_string(n),
                                   .program = NUMCONV_FAILING_ALLOC_PATH});
      // Success needs an empty standard error too: status 0 with a message goes on to the
      // assertion below and fails there.
      if (result.status == 0 && result.err.empty()) {
        finished = true;
        break;
      }
      // ASSERT ends the whole test at the first wrong allocation, which names the one to look at
      // instead of repeating the failure for those after it.
      ASSERT_EQ(result.status, 1) << format << ", allocation " << n << ": " << result.err;
      ASSERT_NE(result.err.find("out of memory"), std::string::npos) << format << ", allocation " << n << ": "
                                                                    << result.err;
      // A run that fails early may not have made its folder. With an error code the iterator is
      // then simply at its end, where the other constructor would throw.
      std::error_code ec;
      for (const auto& entry : fs::recursive_directory_iterator(tmp / ("out-" + std::to_string(n)), ec))
        EXPECT_NE(entry.path().filename().string()[0], '.') << "a temporary file stays: " << entry.path();
    }
    // Shows that the loop ended in a converted document and did not just run into its bound.
    EXPECT_TRUE(finished) << format;
  }
}

}  // namespace
