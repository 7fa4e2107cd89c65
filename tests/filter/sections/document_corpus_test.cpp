#include <gtest/gtest.h>
#include <fstream>
#include "tests/filter/sections/document_driver.h"

TEST(Scratch, Dump) {
  for (const char* name : {"testNumbers.numbers", "tableNames.numbers", "testPages.pages"}) {
    std::string xml;
    ASSERT_TRUE(ReadZipMember(CorpusPath(name), "index.xml", &xml));
    std::ofstream(std::string("/tmp/h7/scratch/") + name + ".trace") << document_driver::Convert(xml);
  }
}
