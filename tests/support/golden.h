#ifndef TESTS_SUPPORT_GOLDEN_H
#define TESTS_SUPPORT_GOLDEN_H

// Golden files: expected text kept under tests/. With the environment
// variable NUMFILTER_UPDATE_GOLDEN=1 the actual text is written instead of
// compared (review the diff before keeping it).

#include <string>

namespace testing_support {

// Compares `actual` with the file at `relativePathUnderTests` (e.g.
// "numconv/golden/all_routines.txt"). A mismatch is a non-fatal failure
// that shows the first differing line with some lines around it; a missing
// file is a failure that says how to create it.
void ExpectGolden(const std::string& relativePathUnderTests, const std::string& actual);

// The text of the first difference of two texts, line by line, with up to
// `context` lines before it; empty when they are equal.
std::string DescribeFirstDifference(const std::string& expected, const std::string& actual, int context = 3);

}  // namespace testing_support

using testing_support::ExpectGolden;

#endif
