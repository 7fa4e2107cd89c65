// numconv on packages of the 2013+ format in each container it opens: a
// zip, a package folder, a folder or a zip holding Index.zip; and the
// refusal of a password-protected one.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/iwa/iwa_driver.h"
#include "tests/numconv/numconv_fixtures.h"
#include "tests/support/iwa_encoder.h"

namespace {

using namespace iwa_encoder;
using numconv_fixtures::TempFolder;
using numconv_fixtures::WriteFile;
using numconv_fixtures::WriteZip;

// Standard output and error together, and the exit status.
std::string Numconv(const std::string& arguments, int* status) {
  std::string out;
  FILE* pipe = popen((std::string(NUMCONV_PATH) + " " + arguments + " 2>&1").c_str(), "r");
  // A failed launch returns without touching *status, so each caller starts it at a value that its
  // own check rejects.
  if (pipe == nullptr) return out;
  char buffer[4096];
  // Reads until the program closes its output; only then does pclose wait for it and give the exit
  // status.
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int raw = pclose(pipe);
  *status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return out;
}

// One row of two columns, with string 7 in column 1 and nothing in column 0. The empty first
// column is why the CSV text begins with a comma.
std::string Archive() {
  Plan plan;
  plan.rows = 1;
  plan.columns = 2;
  plan.strings = {{7, "seven"}};
  plan.tiles = {Tile{0, {Row{0, {{1, OldCell(4, 3, 0x10, U32(7))}}}}}};
  return Chunks(Stream(plan));
}

TEST(IwaPackages, EveryContainerGivesTheSameTable) {
  TempFolder tmp;
  const std::string archive = Archive();
  WriteZip(tmp / "zip.numbers", {{"Index/Document.iwa", archive}, {"Metadata/Properties.plist", "x"}});
  WriteFile(tmp / "folder.numbers/Index/Tables/Document.iwa", archive);
  WriteZip(tmp / "nested.numbers/Index.zip", {{"Index/Document.iwa", archive}});
  // Needs nested.numbers to be written already: its Index.zip is read back and packed, as it is,
  // into the outer zip.
  WriteZip(tmp / "export.numbers", {{"Index.zip", numconv_fixtures::ReadAll(tmp / "nested.numbers/Index.zip")}});
  for (const char* name : {"zip.numbers", "folder.numbers", "nested.numbers", "export.numbers"}) {
    int status = -1;
    const std::string out = Numconv("info " + (tmp / name), &status);
    EXPECT_EQ(status, 0) << name << "\n" << out;
    EXPECT_NE(out.find("Numbers format of 2013 and later"), std::string::npos) << name << "\n" << out;
    // The size reads columns by rows, and the count takes in filled cells only: column 0 is empty,
    // so two positions give one cell.
    EXPECT_NE(out.find("table T  2 x 1  1 cell (1 text)"), std::string::npos) << name << "\n" << out;
    const std::string csv = Numconv("-t csv " + (tmp / name), &status);
    EXPECT_EQ(csv, ",seven\r\n") << name;
  }
}

// Up to 1000 columns: rows wider than the XML module's 256 positions
// reach the host whole.
TEST(IwaPackages, WideTablesKeepEveryColumn) {
  Plan plan;
  plan.rows = 2;
  plan.columns = 1000;
  plan.strings = {{7, "seven"}};
  // The first row fills both ends of the range and the second only column 300, so a cut at 256
  // would lose a value from each.
  plan.tiles = {Tile{0, {Row{0, {{0, OldCell(4, 3, 0x10, U32(7))}, {999, OldCell(4, 2, 0x20, F64(2))}}},
                         Row{1, {{300, OldCell(4, 2, 0x20, F64(3))}}}}}};
  TempFolder tmp;
  WriteZip(tmp / "wide.numbers", {{"Index/Document.iwa", Chunks(Stream(plan))}});
  iwa_driver::Keep("1000 columns", Package(plan));
  int status = -1;
  const std::string csv = Numconv("-t csv " + (tmp / "wide.numbers"), &status);
  EXPECT_EQ(status, 0) << csv;
  // Each row of 1000 columns has 999 separators. In the second, 300 come before the 3 and 999 -
  // 300 = 699 after it, since trailing empty columns are written too.
  EXPECT_EQ(csv, "seven" + std::string(999, ',') + "2\r\n" + std::string(300, ',') + "3" + std::string(699, ',') +
                     "\r\n");
}

TEST(IwaPackages, PasswordProtectedDocumentsAreRefusedInTheirOwnWords) {
  TempFolder tmp;
  // The document is the archive that the container test converts, so the refusal can come only
  // from the extra .iwpv2 member.
  WriteZip(tmp / "locked.numbers", {{"Index/Document.iwa", Archive()}, {".iwpv2", "encrypted"}});
  // Starts as success, so that a program that never ran fails the check below.
  int status = 0;
  const std::string out = Numconv("info " + (tmp / "locked.numbers"), &status);
  EXPECT_NE(status, 0);
  EXPECT_NE(out.find("password-protected"), std::string::npos) << out;
}

}  // namespace
