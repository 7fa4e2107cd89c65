/*
 * Joins fixed opening and closing text around the body without escaping it, so markup in the body
 * becomes the root's children.
 */
#include "tests/support/document_xml.h"

namespace testing_support {

std::string InDocument(const std::string& body) {
  return "<?xml version=\"1.0\"?>"
         "<ls:document xmlns:sfa=\"http://developer.apple.com/namespaces/sfa\""
         " xmlns:sf=\"http://developer.apple.com/namespaces/sf\""
         " xmlns:ls=\"http://developer.apple.com/namespaces/ls\">" +
         body + "</ls:document>";
}

}  // namespace testing_support
