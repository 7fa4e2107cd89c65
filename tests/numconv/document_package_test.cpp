// The HostFile numconv gives the filter, through requests 39 and 40 as the
// filter makes them: folder packages and their member names, gzip members
// inflated as they are read, zip packages behind it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "numconv/host/document_package.h"
#include "numconv_fixtures.h"

namespace numconv {
namespace {

using numconv_fixtures::Gzip;
using numconv_fixtures::TempFolder;
using numconv_fixtures::WriteFile;
using numconv_fixtures::WriteZip;

struct NamedRequest {
  HostFile* package;
  char name[64];
};

// Request 39 on the document; the package object, or null.
HostFile* OpenPackage(DocumentPackage& doc) {
  HostFile* slot = doc.document();
  return slot->request(&slot, kRequestOpenPackage, nullptr, 0) == 0 ? slot : nullptr;
}

// Request 40 on the package; the member object, or null.
HostFile* OpenMember(HostFile* package, const std::string& name) {
  NamedRequest request{};
  request.package = package;
  std::strncpy(request.name, name.c_str(), sizeof request.name - 1);
  HostFile* member = nullptr;
  return package->request(&member, kRequestOpenMember, &request, 0) == 0 ? member : nullptr;
}

// The whole member, read in pieces of `piece` bytes; false on a failed read.
bool ReadMember(HostFile* member, size_t piece, std::string* bytes) {
  bytes->clear();
  std::string buffer(piece, '\0');
  for (;;) {
    uint32_t got = 0;
    if (member->read(member, buffer.data(), static_cast<uint32_t>(piece), &got) != 0) return false;
    if (got == 0) return true;
    bytes->append(buffer.data(), got);
  }
}

TEST(DocumentPackage, FolderMembersArePlainFileNamesInsideIt) {
  TempFolder tmp;
  WriteFile(tmp / "secret.xml", "<outside/>");
  WriteFile(tmp / "X.numbers/index.xml", "<inside/>");
  WriteFile(tmp / "X.numbers/sub/index.xml", "<deeper/>");
  ASSERT_EQ(symlink("../secret.xml", (tmp / "X.numbers/link.xml").c_str()), 0);
  ASSERT_EQ(mkfifo((tmp / "X.numbers/pipe.xml").c_str(), 0600), 0);

  DocumentPackage doc(tmp / "X.numbers");
  HostFile* package = OpenPackage(doc);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(doc.container(), DocumentPackage::Container::kFolder);
  const std::string absolute = tmp / "secret.xml";
  const struct {
    std::string name;
    bool opens;
  } cases[] = {
      {"index.xml", true},       {"../secret.xml", false}, {"sub/index.xml", false},
      {"link.xml", false},       {"pipe.xml", false},      {"sub", false},
      {".", false},              {"..", false},            {"", false},
      {absolute, false},
  };
  for (const auto& c : cases) {
    HostFile* member = OpenMember(package, c.name);
    EXPECT_EQ(member != nullptr, c.opens) << c.name;
    if (member == nullptr) continue;
    std::string bytes;
    EXPECT_TRUE(ReadMember(member, 3, &bytes));
    EXPECT_EQ(bytes, "<inside/>");
    uint32_t size = 0;
    EXPECT_EQ(member->size(member, &size), 0);
    EXPECT_EQ(size, 9u);
    member->close(member);
  }
  package->close(package);
  package->close(package);  // a second close does nothing
}

TEST(DocumentPackage, GzipMemberInflatesWhenThePlainOneIsMissing) {
  TempFolder tmp;
  std::string xml = "<?xml version=\"1.0\"?>\n<doc>";
  for (int i = 0; i < 20000; ++i) xml += "<row n=\"" + std::to_string(i) + "\"/>";
  xml += "</doc>\n";
  // Two gzip members one after the other inflate as one text.
  WriteFile(tmp / "B.numbers/index.xml.gz", Gzip(xml.substr(0, 1000)) + Gzip(xml.substr(1000)));

  DocumentPackage doc(tmp / "B.numbers");
  HostFile* package = OpenPackage(doc);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(OpenMember(package, "index.apxl"), nullptr);
  HostFile* member = OpenMember(package, "index.xml");
  ASSERT_NE(member, nullptr);
  EXPECT_EQ(doc.member(), "index.xml.gz");
  uint32_t size = 0;
  EXPECT_NE(member->size(member, &size), 0) << "the inflated size is not known in advance";
  std::string bytes;
  ASSERT_TRUE(ReadMember(member, 7000, &bytes));
  EXPECT_EQ(bytes, xml);
  // Back to an earlier place: inflated again from the start.
  ASSERT_EQ(member->seek(member, 5), 0);
  uint32_t offset = 0;
  EXPECT_EQ(member->tell(member, &offset), 0);
  EXPECT_EQ(offset, 5u);
  ASSERT_TRUE(ReadMember(member, 65536, &bytes));
  EXPECT_EQ(bytes, xml.substr(5));
  EXPECT_TRUE(doc.MemberStartsLikeXml());
  member->close(member);
  package->close(package);
}

TEST(DocumentPackage, DamagedGzipFailsTheReadAndSaysSo) {
  TempFolder tmp;
  std::string data = Gzip(std::string(100000, 'x'));
  std::string damaged = data.substr(0, data.size() / 2);
  for (size_t i = 20; i < 60; ++i) damaged[i] = static_cast<char>(damaged[i] ^ 0x5A);
  WriteFile(tmp / "D.numbers/index.xml.gz", damaged);
  WriteFile(tmp / "T.numbers/index.xml.gz", data.substr(0, data.size() / 2));  // cut short

  for (const char* name : {"D.numbers", "T.numbers"}) {
    DocumentPackage doc(tmp / name);
    HostFile* package = OpenPackage(doc);
    ASSERT_NE(package, nullptr);
    HostFile* member = OpenMember(package, "index.xml");
    ASSERT_NE(member, nullptr);
    std::string bytes;
    EXPECT_FALSE(ReadMember(member, 4096, &bytes)) << name;
    EXPECT_NE(doc.memberError().find("gzip data"), std::string::npos) << doc.memberError();
    // Left open on purpose: the package closes what the filter did not.
  }
}

TEST(DocumentPackage, ZipMembersAndTheirGzipForms) {
  TempFolder tmp;
  WriteZip(tmp / "z.numbers", {{"index.apxl.gz", Gzip("<apxl/>")}, {"index.xml", "<xml/>"}});
  DocumentPackage doc(tmp / "z.numbers");
  HostFile* package = OpenPackage(doc);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(doc.container(), DocumentPackage::Container::kZip);
  HostFile* apxl = OpenMember(package, "index.apxl");
  ASSERT_NE(apxl, nullptr);
  std::string bytes;
  ASSERT_TRUE(ReadMember(apxl, 100, &bytes));
  EXPECT_EQ(bytes, "<apxl/>");
  EXPECT_EQ(doc.member(), "index.apxl.gz");
  apxl->close(apxl);
  HostFile* xml = OpenMember(package, "index.xml");
  ASSERT_NE(xml, nullptr);
  ASSERT_TRUE(ReadMember(xml, 100, &bytes));
  EXPECT_EQ(bytes, "<xml/>");
  EXPECT_EQ(doc.member(), "index.xml");
  package->close(package);  // before its member, as a host may
  xml->close(xml);
}

}  // namespace
}  // namespace numconv
