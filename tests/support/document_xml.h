#ifndef TESTS_SUPPORT_DOCUMENT_XML_H
#define TESTS_SUPPORT_DOCUMENT_XML_H

// Small documents written by the tests themselves.

#include <string>

namespace testing_support {

// The XML declaration and an ls:document root, with the sfa, sf and ls
// namespaces declared, holding `body` as it stands.
std::string InDocument(const std::string& body);

}  // namespace testing_support

using testing_support::InDocument;

#endif
