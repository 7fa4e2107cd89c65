// The instance record and the exports that set it up, called as linked
// functions: registration, user words, the section save, information codes
// and the integer conversion.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "numfilter/numfilter.h"
#include "filter/host/output_routines.h"

namespace {

// Pairs VwAllocProc with VwFreeProc, so that a record is released on each way out of a test.
// unique_ptr doesn't call the deleter for a null pointer.
struct ProcDeleter {
  void operator()(FilterProc* proc) const { VwFreeProc(proc); }
};
using ProcPtr = std::unique_ptr<FilterProc, ProcDeleter>;

// ASSERT can't be used in a function that returns a value, so a failed allocation is only noted
// here. Callers have to check the result themselves before using it.
ProcPtr NewProc() {
  ProcPtr proc(VwAllocProc());
  EXPECT_NE(proc, nullptr);
  return proc;
}

// These two serve as distinct addresses to register and compare; the tests don't call them.
void MarkerA() {}
void MarkerB() {}

TEST(InstanceTest, NewRecordIsEmptyUntilRegistration) {
  ProcPtr proc = NewProc();
  ASSERT_NE(proc, nullptr);
  EXPECT_EQ(proc->self, proc.get());
  for (SORoutine entry : proc->routines) EXPECT_EQ(entry, nullptr);
  EXPECT_EQ(proc->userWord1, 0u);
  EXPECT_EQ(proc->userWord2, 0u);
  // Compares raw bytes, padding included, so the state has to be cleared as one block; setting its
  // members one by one could leave padding bytes that fail here.
  const auto* bytes = reinterpret_cast<const unsigned char*>(&proc->state);
  EXPECT_TRUE(std::all_of(bytes, bytes + sizeof(StreamState), [](unsigned char b) { return b == 0; }));
}

TEST(InstanceTest, LocalUpPassesHandleAndResetsEveryEntry) {
  ProcPtr proc = NewProc();
  ASSERT_NE(proc, nullptr);
  // Filled beforehand so that the check proves VwLocalUp replaces existing registrations and not
  // just null entries.
  for (SORoutine& entry : proc->routines) entry = &MarkerA;
  // A handle as wide as an address on this target.
  const UserWord handle = reinterpret_cast<UserWord>(&proc);
  UserWord result = 0;
  VwLocalUp(handle, &result, proc.get());
  EXPECT_EQ(result, handle);
  for (SORoutine entry : proc->routines) EXPECT_EQ(entry, &SODummy);

  // Cleared so that the value left by VwLocalUp can't pass for the one VwLocalDown should write.
  result = 0;
  VwLocalDown(handle, &result);
  EXPECT_EQ(result, handle);
}

// Entries (by routine ID) that hold the routine after the registrations,
// every other entry holding the no-op routine.
struct RegistrationCase {
  // Becomes part of the test's name, so it has to be unique among the cases and made of letters
  // and digits.
  const char* name;
  std::vector<std::pair<int16_t, SORoutine>> registrations;
  std::vector<std::pair<int, SORoutine>> expected;
};

class RegistrationTest : public testing::TestWithParam<RegistrationCase> {};

TEST_P(RegistrationTest, StoresOnlyWhereTheIdHasAnEntry) {
  const RegistrationCase& c = GetParam();
  ProcPtr proc = NewProc();
  ASSERT_NE(proc, nullptr);
  UserWord unused = 0;
  // Needed first: it turns the null entries of a new record into SODummy, which the expected table
  // below starts from.
  VwLocalUp(0, &unused, proc.get());
  for (const auto& [id, routine] : c.registrations) VwSetSoRtn(id, routine, proc.get());

  // Built by slot from the no-op routine plus the expected entries, then compared over the whole
  // table, so a routine stored in a wrong place is found as well.
  std::vector<SORoutine> expected(kRoutineCount, &SODummy);
  for (const auto& [id, routine] : c.expected) expected[RoutineSlot(id)] = routine;
  for (size_t slot = 0; slot < kRoutineCount; ++slot)
    EXPECT_EQ(proc->routines[slot], expected[slot]) << "slot " << slot;
}

// Registering 121 also overwrites the entry of 4, but registering 4 leaves 121 alone. Entry 4
// therefore holds whichever came last: MarkerB after 4 then 121, MarkerA after 121 then 4. The IDs
// without an entry include both sides of the range, the gap at 119 and 120, and the int16_t
// limits.
INSTANTIATE_TEST_SUITE_P(
    Ids, RegistrationTest,
    testing::Values(
        RegistrationCase{"Lowest", {{1, &MarkerA}}, {{1, &MarkerA}}},
        RegistrationCase{"Highest", {{141, &MarkerA}}, {{141, &MarkerA}}},
        RegistrationCase{"BelowTheGap", {{118, &MarkerA}}, {{118, &MarkerA}}},
        RegistrationCase{"AboveTheGap", {{122, &MarkerA}}, {{122, &MarkerA}}},
        RegistrationCase{"NoEntries",
                         {{0, &MarkerA}, {-1, &MarkerA}, {142, &MarkerA}, {119, &MarkerA}, {120, &MarkerA},
                          {INT16_MIN, &MarkerA}, {INT16_MAX, &MarkerA}},
                         {}},
        RegistrationCase{"NullIsTheNoOpRoutine", {{20, &MarkerA}, {20, nullptr}}, {}},
        RegistrationCase{"Id121AlsoTakesId4", {{4, &MarkerA}, {121, &MarkerB}}, {{4, &MarkerB}, {121, &MarkerB}}},
        RegistrationCase{"Id4AfterId121", {{121, &MarkerB}, {4, &MarkerA}}, {{4, &MarkerA}, {121, &MarkerB}}}),
    [](const testing::TestParamInfo<RegistrationCase>& info) { return info.param.name; });

// The last entries of the table are those of 121 and 141, past the gap.
TEST(InstanceTest, RoutineTableHasNoPlaceForTheGap) {
  // ID 118 sits at 118 - 1 = 117 and 121 follows directly at 121 - 3 = 118. Indexing the table
  // with ID - 1 would be wrong from 121 on, so go through RoutineSlot.
  EXPECT_EQ(RoutineSlot(118), 117);
  EXPECT_EQ(RoutineSlot(121), 118);
  EXPECT_EQ(RoutineSlot(141), static_cast<int>(kRoutineCount) - 1);
}

// What a host's routine received, checked through the host's own context.
struct HostContext {
  int calls = 0;
  int32_t kind = 0;
  UserWord second = 0;
};

// Its parameters must match what SOEmitBreak passes: the kind, a second number unused here, then
// the two user words. The first word carries the address of the HostContext, so a shortened word
// would not lead back to it.
void RecordBreak(int32_t kind, int32_t, UserWord word1, UserWord word2) {
  auto* context = reinterpret_cast<HostContext*>(word1);
  ++context->calls;
  context->kind = kind;
  context->second = word2;
}

TEST(InstanceTest, UserWordsFollowEveryOutputCallAtFullWidth) {
  ProcPtr proc = NewProc();
  ASSERT_NE(proc, nullptr);
  UserWord unused = 0;
  VwLocalUp(0, &unused, proc.get());
  // The cast only fits the routine into the table. Calling it is valid because SOEmitBreak goes
  // back to the real parameter list.
  VwSetSoRtn(kSOEmitBreak, reinterpret_cast<SORoutine>(&RecordBreak), proc.get());
  HostContext context;
  // All bits set but the lowest. With a 64-bit UserWord, a value cut to 32 bits and widened with
  // zeros would arrive as 0xFFFFFFFE and fail the comparison.
  const UserWord second = ~static_cast<UserWord>(0) - 1;
  VwSetUser(reinterpret_cast<UserWord>(&context), second, proc.get());
  SOEmitBreak(proc.get(), kBreakCell);
  EXPECT_EQ(context.calls, 1);
  EXPECT_EQ(context.kind, kBreakCell);
  EXPECT_EQ(context.second, second);
}

TEST(InstanceTest, SectionSaveRoundTripsThroughTheHostBuffer) {
  ProcPtr from = NewProc();
  ProcPtr to = NewProc();
  ASSERT_TRUE(from && to);
  auto* source = reinterpret_cast<unsigned char*>(&from->state);
  // Neighbouring bytes differ and the pattern repeats only after 256 bytes (1, 8, 15, ..., 253,
  // then 4), so a copy shifted by a few bytes is noticed.
  for (size_t i = 0; i < sizeof(StreamState); ++i) source[i] = static_cast<unsigned char>(i * 7 + 1);

  // The 8 bytes past the save area stay 0xEE if VwGetData writes exactly kSectionSaveSize bytes;
  // the host's buffer need not be larger than that.
  unsigned char buffer[kSectionSaveSize + 8];
  std::memset(buffer, 0xEE, sizeof buffer);
  VwGetData(buffer, from.get());
  EXPECT_EQ(std::memcmp(buffer, source, kSectionSaveSize), 0);
  for (size_t i = kSectionSaveSize; i < sizeof buffer; ++i) EXPECT_EQ(buffer[i], 0xEE) << i;

  // Only the save area moves; what follows it stays the target's own.
  to->state.columnIndex = 77;
  to->state.defaultDurationRef = kNoDurationFormat;
  VwSetData(buffer, to.get());
  EXPECT_EQ(std::memcmp(&to->state, source, kSectionSaveSize), 0);
  EXPECT_EQ(to->state.columnIndex, 77u);
  EXPECT_EQ(to->state.defaultDurationRef, kNoDurationFormat);
  // Not set by this test, so it still has the null from the new record. The source holds pattern
  // bytes in that place, and a copy that ran too far would bring them over.
  EXPECT_EQ(to->state.hostFile, nullptr);
}

// The length of `written` is the width of the value: code 1 writes the two bytes 0x40 0x02, that
// is 0x0240 or 576, and code 12 writes four, 0x12345678.
struct InfoCase {
  uint16_t code;
  std::vector<unsigned char> written;  // little-endian bytes
};

class InfoTest : public testing::TestWithParam<InfoCase> {};

TEST_P(InfoTest, WritesExactlyTheValue) {
  const InfoCase& c = GetParam();
  unsigned char out[16];
  // The fill marks untouched bytes: past the end of the value each of them must still be 0xAB.
  std::memset(out, 0xAB, sizeof out);
  EXPECT_EQ(VwGetInfo(out, c.code), 1u);
  for (size_t i = 0; i < sizeof out; ++i) {
    if (i < c.written.size())
      EXPECT_EQ(out[i], c.written[i]) << "byte " << i;
    else
      EXPECT_EQ(out[i], 0xAB) << "byte " << i << " written beyond the value";
  }
}

// Codes 8 and 9 give text that changes with the build, so they are checked by shape in a test of
// their own.
INSTANTIATE_TEST_SUITE_P(Codes, InfoTest,
                         testing::Values(InfoCase{1, {0x40, 0x02}}, InfoCase{2, {0x68, 0x02}},
                                         InfoCase{3, {0x20, 0x02}}, InfoCase{4, {0x90, 0x01}},
                                         InfoCase{5, {0xB8, 0x01}}, InfoCase{6, {1, 0}},
                                         InfoCase{7, {0xB1, 0x04}}, InfoCase{10, {0, 0}}, InfoCase{11, {0, 0}},
                                         InfoCase{12, {0x78, 0x56, 0x34, 0x12}}, InfoCase{13, {0, 0, 0, 0}}));

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Month, day right-aligned in two places, year: "Dec 22 2026", "Jan  5 2027".
bool IsBuildDate(const std::string& d) {
  // The names are packed without separators, so a match counts only at a multiple of 3: "Feb" is
  // found at 3, while "anF" is found at 1 and rejected. The length is tested before the single
  // characters are read.
  static const std::string kMonths = "JanFebMarAprMayJunJulAugSepOctNovDec";
  const size_t month = kMonths.find(d.substr(0, 3));
  return d.size() == 11 && month != std::string::npos && month % 3 == 0 && d[3] == ' ' &&
         (d[4] == ' ' || IsDigit(d[4])) && IsDigit(d[5]) && d[6] == ' ' && IsDigit(d[7]) && IsDigit(d[8]) &&
         IsDigit(d[9]) && IsDigit(d[10]);
}

// "HH:MM:SS".
bool IsBuildTime(const std::string& t) {
  // Checks the shape and not the range, so "99:99:99" would pass too. The length comes first and
  // keeps the indexes valid.
  return t.size() == 8 && IsDigit(t[0]) && IsDigit(t[1]) && t[2] == ':' && IsDigit(t[3]) && IsDigit(t[4]) &&
         t[5] == ':' && IsDigit(t[6]) && IsDigit(t[7]);
}

TEST(InfoTest, BuildDateAndTimeAsTheCompilerWritesThem) {
  // Room for more than the text, so that the byte after the terminating null can be checked: 11
  // characters and the null take bytes 0 to 11, and byte 12 must still be 'x'.
  char date[16];
  char time[16];
  std::memset(date, 'x', sizeof date);
  std::memset(time, 'x', sizeof time);
  ASSERT_EQ(VwGetInfo(date, 8), 1u);
  ASSERT_EQ(VwGetInfo(time, 9), 1u);
  EXPECT_TRUE(IsBuildDate(std::string(date, 11))) << std::string(date, 11);
  EXPECT_EQ(date[11], '\0');
  EXPECT_EQ(date[12], 'x');
  EXPECT_TRUE(IsBuildTime(std::string(time, 8))) << std::string(time, 8);
  EXPECT_EQ(time[8], '\0');
  EXPECT_EQ(time[9], 'x');
}

TEST(InfoTest, UnknownCodesWriteNothing) {
  // 0 and 14 lie just outside the known codes. 0x8001 has the known code 1 in its low bits, so the
  // code has to be compared at full width.
  for (uint16_t code : {0, 14, 0x8001, 0xFFFF}) {
    unsigned char out[16];
    std::memset(out, 0xAB, sizeof out);
    EXPECT_EQ(VwGetInfo(out, code), 0u) << code;
    EXPECT_TRUE(std::all_of(out, out + sizeof out, [](unsigned char b) { return b == 0xAB; })) << code;
  }
}

// The count is given apart from the text and may be shorter: "123" with a count of 2 gives 12, and
// a count of 0 gives 0.
struct IntegerCase {
  std::u16string text;
  unsigned int count;
  int expected;
};

class IntegerTextTest : public testing::TestWithParam<IntegerCase> {};

TEST_P(IntegerTextTest, Converts) {
  const IntegerCase& c = GetParam();
  // Units past the count are there but must not be read as digits.
  std::u16string text = c.text + u"9";
  EXPECT_EQ(XL12WToI(reinterpret_cast<const unsigned short*>(text.data()), c.count), c.expected);
}

// One leading minus is the only sign taken. Any other unit that isn't an ASCII digit makes the
// whole result 0, so "12a" gives 0 and not 12; ParseStyleRef, by contrast, accepts a plus, blanks
// and trailing text. Too large values wrap at 32 bits instead of being clamped: 4294967296 is 2^32
// and gives 0, and 2147483648 gives INT32_MIN.
INSTANTIATE_TEST_SUITE_P(
    Cases, IntegerTextTest,
    testing::Values(IntegerCase{u"123", 3, 123}, IntegerCase{u"123", 2, 12}, IntegerCase{u"-45", 3, -45},
                    IntegerCase{u"007", 3, 7}, IntegerCase{u"-", 1, 0}, IntegerCase{u"5", 0, 0},
                    IntegerCase{u"12a", 3, 0}, IntegerCase{u"+5", 2, 0}, IntegerCase{u" 5", 2, 0},
                    IntegerCase{u"5 ", 2, 0}, IntegerCase{u"--1", 3, 0}, IntegerCase{u"1-", 2, 0},
                    IntegerCase{u"4294967296", 10, 0}, IntegerCase{u"2147483647", 10, INT32_MAX},
                    IntegerCase{u"2147483648", 10, INT32_MIN}, IntegerCase{u"-2147483648", 11, INT32_MIN},
                    IntegerCase{u"\uFF11", 1, 0}));

}  // namespace
