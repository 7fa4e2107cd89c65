/*
 * Calls the SO routines on a FilterProc whose routine slots the recorder has filled, then compares
 * the lines it wrote. The fixture attaches the recorder before each test body runs, so calls reach
 * it through the proc as they would from a filter. Lines can be cleared or streamed to a file, but
 * handle numbers carry on for the recorder's life. After an abort, calls leave no line until the
 * proc's aborted flag is reset.
 */
#include "numconv/host/trace_recorder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <sstream>
#include <string>

#include "filter/host/output_routines.h"
#include "tests/support/fixture.h"

namespace {

using numconv::TraceRecorder;

// Registration as a module's exports do it, so the recorder is tried
// without the filter.
void StoreRoutine(int16_t id, SORoutine routine, FilterProc* proc) { proc->routines[RoutineSlot(id)] = routine; }
// Attach passes the recorder's own address as the first word, which the last test reads back from
// the proc.
void StoreUser(UserWord word1, UserWord word2, FilterProc* proc) {
  proc->userWord1 = word1;
  proc->userWord2 = word2;
}

class TraceRecorderTest : public ::testing::Test {
 protected:
  // Members are initialised in declaration order, so owned must stay declared before proc, which
  // takes its pointer. Attach waits for the body, when the recorder exists too.
  TraceRecorderTest() : owned(new FilterProc{}), proc(owned.get()) { recorder.Attach(proc, &StoreRoutine, &StoreUser); }

  std::unique_ptr<FilterProc> owned;
  FilterProc* proc;
  TraceRecorder recorder;
};

const uint16_t* U(const char16_t* text) { return reinterpret_cast<const uint16_t*>(text); }

// The example lines of docs/trace.md, without their trailing remarks.
std::string DocumentedLines() {
  std::string doc = ReadFile(std::string(NUMFILTER_SOURCE_DIR) + "/docs/trace.md");
  // The search starts at the heading, so fences earlier in the document are passed over. The
  // opening fence is four characters with its newline, hence the + 4 here and below.
  size_t start = doc.find("```\n", doc.find("Lines by routine"));
  size_t end = doc.find("```", start + 4);
  std::istringstream block(doc.substr(start + 4, end - start - 4));
  // Two spaces set off a remark, so an example line cannot hold two adjacent spaces of its own. A
  // line without a remark is kept whole, as find then returns npos.
  std::string out, line;
  while (std::getline(block, line)) out += line.substr(0, line.find("  ")) + "\n";
  return out;
}

TEST_F(TraceRecorderTest, WritesEveryRoutineAsTheTraceFormatDocumentsIt) {
  const double value = 3.5;
  uint32_t word = 6;
  uint32_t sectionName = 0, columnName = 0;
  SOEmitChar(proc, '(');
  SOEmitCode(proc, 256);
  SOEmitBreak(proc, kBreakCell);
  SOBeginColumns(proc);
  SOEndColumns(proc);
  SOSectionKind(proc, 1, 0, 0);
  SOAbort(proc, kAbortUnreadable);
  proc->aborted = 0;  // the recorder returns; let the rest through
  SOOpenBlock(proc, 0xA0100000, 0xA0000000, nullptr);
  SOOpenBlock(proc, 0xA0010004, 6, &word);
  SOCloseBlock(proc, 0xA0100000);
  // The handle comes back through the last argument and is passed on to SOColumnEntry and
  // SOSectionName below, so the strings must be added before those calls.
  SOAddString(proc, U(u"Sheet 1:Table 1"), kCharSetUtf16, 15, &sectionName);
  SOAddString(proc, U(u"A"), kCharSetLetters, 1, &columnName);
  SOColumnEntry(proc, 1440, columnName);
  SOSkipCells(proc, 3);
  SOTextCell(proc);
  SOValueCell(proc, 0x40000007);
  SOCellValue(proc, 4, &value);
  SOSetCharSet(proc, kCharSetUtf16);
  SOSetAttr(proc, 84, 2451911, 0, 0);
  SOSetAttr(proc, 128, 5, 0, 0xA0000001);
  SOSetAttr(proc, 165, 0x2000000, 0, 0);
  SOSectionName(proc, sectionName);
  SOEmitText(proc, U(u"Hello"), 5, kCharSetUtf16);

  EXPECT_EQ(sectionName, 1u);
  EXPECT_EQ(columnName, 2u);
  // The documented examples and the recorder must not drift apart; every
  // handle an example line shows is one an earlier line handed out.
  EXPECT_EQ(recorder.text(), DocumentedLines());
}

TEST_F(TraceRecorderTest, QuotesTextsAsEscapedUtf8) {
  const struct {
    std::u16string units;
    const char* written;
  } cases[] = {
      {u"say \"hi\"\\", R"("say \"hi\"\\")"},
      {u"a\nb\rc\td", R"("a\nb\rc\td")"},
      {std::u16string(u"\x01\x1F\x7F", 3), R"("\u0001\u001F\u007F")"},
      {std::u16string(1, u'\0'), R"("\u0000")"},
      {u"\u00e9\u4e2d", "\"\xC3\xA9\xE4\xB8\xAD\""},
      {u"\U0001F600", "\"\xF0\x9F\x98\x80\""},
      {std::u16string(1, char16_t(0xD83D)), R"("\uD83D")"},           // high surrogate at the end
      {std::u16string(1, char16_t(0xDE00)) + u"x", R"("\uDE00x")"},   // low surrogate alone
      {std::u16string(1, char16_t(0xD83D)) + u"x", R"("\uD83Dx")"},   // high surrogate, no low
      {std::u16string(), R"("")"},
  };
  for (const auto& c : cases) {
    recorder.clear();
    SOEmitText(proc, U(c.units.c_str()), static_cast<uint32_t>(c.units.size()), kCharSetUtf16);
    // The count is in UTF-16 units, not characters or bytes: the single character U+1F600 gives 2.
    std::string expected = "SOEmitText " + std::string(c.written) + " " + std::to_string(c.units.size()) +
                           " 0x14B00000\n";
    EXPECT_EQ(recorder.text(), expected);
  }
  // Exactly `count` units, whatever follows them; a null text is "null".
  EXPECT_EQ(numconv::trace::Quoted(U(u"Hello"), 2), "\"He\"");
  EXPECT_EQ(numconv::trace::Quoted(nullptr, 3), "null");
  // A pair cut by the count is a lone surrogate.
  EXPECT_EQ(numconv::trace::Quoted(U(u"\U0001F600"), 1), R"("\uD83D")");
}

TEST_F(TraceRecorderTest, WritesDoublesInShortestRoundTripForm) {
  // Shortest means the fewest digits that still read back to the same double: 89.935211181640625
  // is written with one digit less.
  const struct {
    double value;
    const char* written;
  } cases[] = {
      {3.5, "3.5"},
      {1e11, "1e+11"},
      {-36891, "-36891"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {89.935211181640625, "89.93521118164062"},
      {5e-324, "5e-324"},
      {-0.0, "-0"},
      {std::numeric_limits<double>::infinity(), "inf"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(numconv::trace::Double(c.value), c.written);
    if (std::isfinite(c.value)) {
      // This comparison treats -0 and 0 as equal, so the sign of zero is held by the text check
      // above.
      EXPECT_EQ(std::strtod(numconv::trace::Double(c.value).c_str(), nullptr), c.value);
    }
  }
  SOCellValue(proc, 0, nullptr);
  EXPECT_EQ(recorder.text(), "SOCellValue 0 0 null\n");
}

TEST_F(TraceRecorderTest, NumbersHandlesInOrderOfIssueAcrossClears) {
  uint32_t first = 0, second = 0;
  SOAddString(proc, U(u"x"), kCharSetUtf16, 1, &first);
  recorder.clear();
  SOAddString(proc, U(u"y"), kCharSetUtf16, 1, &second);
  // Clearing dropped the line that issued h1 but not the handle, so it is still known here. Values
  // that were not issued, 7 and 0 below, are written as h? and the raw number.
  SOSectionName(proc, first);
  SOColumnEntry(proc, 720, 7);  // never handed out
  SOSectionName(proc, 0);
  EXPECT_EQ(first, 1u);
  EXPECT_EQ(second, 2u);
  EXPECT_EQ(recorder.text(),
            "SOAddString \"y\" 0x14B00000 1 -> h2\n"
            "SOSectionName h1 1\n"
            "SOColumnEntry 720 h?7 2\n"
            "SOSectionName h?0 1\n");
}

TEST_F(TraceRecorderTest, OpenBlockHookSeesAndMayChangeTheWord) {
  uint32_t word = 500;
  recorder.onOpenBlock = [](uint32_t tag, uint32_t number, uint32_t* w) {
    if (tag == 0xA0010004 && number == 500 && w != nullptr) *w = 77;
  };
  SOOpenBlock(proc, 0xA0010004, 500, &word);
  // The hook left 77 in word, so both the number and the pointed-to value are 77 now. This tag
  // does not match the hook's test, and the word stays 77.
  SOOpenBlock(proc, 0x201C0000, word, &word);
  EXPECT_EQ(word, 77u);
  // Each line shows the word as it was on entry.
  EXPECT_EQ(recorder.text(),
            "SOOpenBlock 0xA0010004 500 &500\n"
            "SOOpenBlock 0x201C0000 77 &77\n");
}

TEST_F(TraceRecorderTest, AbortIsRecordedAndLaterCallsAreDropped) {
  SOEmitCode(proc, 13);
  // The abort gets its own line before recording stops. The two 13s in the expected text are
  // unrelated: one is the emitted code, the other the value of kAbortNoMemory.
  SOAbort(proc, kAbortNoMemory);
  SOEmitCode(proc, 13);
  SOEmitBreak(proc, kBreakDocument);
  EXPECT_EQ(recorder.text(), "SOEmitCode 13\nSOAbort 13\n");
}

TEST_F(TraceRecorderTest, SignedValuesAndHexFieldsAsDocumented) {
  // The parameter is unsigned, so -3 travels as 0xFFFFFFFD and the recorder turns it back into a
  // signed number.
  SOSetAttr(proc, 128, static_cast<uint32_t>(-3), 0, 0x90000001);
  SOSetAttr(proc, 145, 3, 256, 0);
  SOSkipCells(proc, -1);
  SOOpenBlock(proc, 0xA0010004, static_cast<uint32_t>(-1), nullptr);
  SOCloseBlock(proc, 0x201C0000);
  EXPECT_EQ(recorder.text(),
            "SOSetAttr 128 -3 0 0x90000001\n"
            "SOSetAttr 145 3 256 0\n"
            "SOSkipCells -1 0 0 0\n"
            "SOOpenBlock 0xA0010004 -1 null\n"
            "SOCloseBlock 0x201C0000 -1\n");
}

TEST_F(TraceRecorderTest, StreamsLinesToAFileInsteadOfKeepingThem) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  recorder.streamTo(file);
  SOEmitCode(proc, 256);
  SOEndColumns(proc);
  // Null switches back to keeping lines in memory. Doing it before fclose also means the recorder
  // no longer writes to a closed file.
  recorder.streamTo(nullptr);
  SOBeginColumns(proc);
  EXPECT_EQ(recorder.text(), "SOBeginColumns\n");
  // A stream open for update must be repositioned between writing and reading.
  std::rewind(file);
  char buffer[64] = {};
  size_t got = std::fread(buffer, 1, sizeof(buffer) - 1, file);
  std::fclose(file);
  EXPECT_EQ(std::string(buffer, got), "SOEmitCode 256\nSOEndColumns\n");
}

TEST_F(TraceRecorderTest, RegistersEveryOutputRoutineAndItsAddressAsUserWord) {
  // The ids have gaps, so each is looked up through RoutineSlot, the mapping StoreRoutine used to
  // store it.
  for (int id : {1, 2, 5, 12, 16, 18, 20, 49, 50, 51, 54, 59, 60, 61, 62, 90, 99, 102, 129}) {
    EXPECT_NE(proc->routines[RoutineSlot(id)], nullptr) << "routine " << id;
  }
  EXPECT_EQ(proc->userWord1, reinterpret_cast<UserWord>(&recorder));
}

}  // namespace
