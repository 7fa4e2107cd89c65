// The Snappy block decoder against Debian's libsnappy, and both low-level
// readers on damaged input.

#include <gtest/gtest.h>
#include <snappy.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "iwa/archive/chunk_stream.h"
#include "iwa/snappy/snappy_block.h"
#include "iwa/status.h"
#include "iwa/wire/wire_reader.h"

namespace {

// Copies by iterators, so zero bytes inside a block are kept.
std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

int16_t Decode(const std::string& block, std::string* out) {
  ByteBuffer bytes;
  const auto in = Bytes(block);
  const int16_t status = SnappyDecodeBlock(in.data(), in.size(), bytes);
  // Copied out whatever the status, so the caller must check the result before it relies on the
  // text.
  out->assign(bytes.begin(), bytes.end());
  return status;
}

// Repetitive text (long and overlapping copies, 1- and 2-byte offsets),
// noise (long literals) and a mix.
std::vector<std::string> Samples() {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(7);
  std::string noise(200000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  std::string text;
  while (text.size() < 300000) text += "Transactions " + std::to_string(text.size() % 977) + " aaaaaaaa ";
  // The sizes run from nothing to over 300000 bytes. The large ones pass the 64 KiB that libsnappy
  // compresses at a time, so their blocks hold several such stretches. The last sample goes from
  // repetitive text to noise within one block.
  return {"", "a", std::string(100000, 'x'), noise, text, text.substr(0, 70000) + noise.substr(0, 90000)};
}

TEST(SnappyBlock, DecodesWhatLibsnappyCompresses) {
  for (const std::string& sample : Samples()) {
    std::string block;
    snappy::Compress(sample.data(), sample.size(), &block);
    std::string out;
    ASSERT_EQ(Decode(block, &out), kIwaOk) << sample.size();
    EXPECT_EQ(out, sample);
  }
}

TEST(SnappyBlock, AppendsToWhatTheOutputHolds) {
  std::string block;
  snappy::Compress("abcabcabc", 9, &block);
  // The block declares 9 bytes, which leaves out the 'x' already there: the decoder has to count
  // from where its own output starts, and the buffer ends at 10.
  ByteBuffer out = {'x'};
  const auto in = Bytes(block);
  ASSERT_EQ(SnappyDecodeBlock(in.data(), in.size(), out), kIwaOk);
  EXPECT_EQ(std::string(out.begin(), out.end()), "xabcabcabc");
}

TEST(SnappyBlock, RefusesDamagedBlocksAndKeepsTheOutput) {
  struct Case {
    const char* what;
    std::string block;
    int16_t status;
  };
  // Each block opens with its declared length. After it, 0x04 is the tag of a two-byte literal, (2
  // - 1) << 2, and 0x0C that of a four-byte one. 0x01 copies 4 bytes with a one-byte offset, and
  // 0x02 takes a two-byte offset. The literals are split before "ab" because a and b are hex
  // digits and would join the escape. The explicit sizes keep the zero bytes.
  const Case cases[] = {
      {"no length", "", kIwaTruncated},
      {"length varint too long", std::string("\xFF\xFF\xFF\xFF\xFF\x01", 6), kIwaTruncated},
      {"declared longer than written", std::string("\x05\x04" "ab", 4), kIwaBadSnappy},
      {"declared shorter than written", std::string("\x01\x04" "ab", 4), kIwaBadSnappy},
      {"literal past the input", std::string("\x04\x0C" "ab", 4), kIwaTruncated},
      {"copy with offset 0", std::string("\x06\x04" "ab" "\x01\x00", 6), kIwaBadSnappy},
      {"copy before the output", std::string("\x06\x04" "ab" "\x01\x03", 6), kIwaBadSnappy},
      {"copy past the declared end", std::string("\x03\x04" "ab" "\x01\x01", 6), kIwaBadSnappy},
      {"copy offset cut off", std::string("\x06\x04" "ab" "\x02\x01", 6), kIwaTruncated},
      {"absurd declared length", std::string("\xFF\xFF\xFF\xFF\x0F\x00", 6), kIwaTooLarge},
  };
  for (const Case& c : cases) {
    // The 'k' stands for earlier output. Several cases write "ab" before they fail, so the decoder
    // must take that back to leave a size of 1. It also guards the copy from 3 back: with two
    // bytes of its own written, that copy would land on the 'k', which belongs to no block.
    ByteBuffer out = {'k'};
    const auto in = Bytes(c.block);
    EXPECT_EQ(SnappyDecodeBlock(in.data(), in.size(), out), c.status) << c.what;
    EXPECT_EQ(out.size(), 1u) << c.what;
  }
}

TEST(SnappyBlock, OverlappingCopyRepeatsItsOwnOutput) {
  // "ab", then a copy of 6 from 2 back: "abababab".
  std::string out;
  // Tag 0x09 is the one-byte-offset form: its low bits are 01 and the next three hold 2, for a
  // length of 4 + 2 = 6. Tag 0x17 below has low bits 11 and 5 above them, for 5 + 1 = 6, with the
  // offset in four little-endian bytes.
  ASSERT_EQ(Decode(std::string("\x08\x04" "ab" "\x09\x02", 6), &out), kIwaOk);
  EXPECT_EQ(out, "abababab");
  // The same with the 4-byte offset form.
  ASSERT_EQ(Decode(std::string("\x08\x04" "ab" "\x17\x02\x00\x00\x00", 9), &out), kIwaOk);
  EXPECT_EQ(out, "abababab");
}

// Every back-copy of 1 to 64 bytes from 1 to 40 bytes back, and short
// literals, both with room after them in the block (the wide moves) and
// as the block's last elements (the exact ones): the same bytes as
// libsnappy gives, and as copying byte by byte gives.
TEST(SnappyBlock, EveryShortCopyAndLiteralNearAndFarFromTheEnd) {
  // Forty different characters, so a copy from the wrong distance gives wrong text. The longest
  // offset tried is also 40, so no copy reaches before the output.
  std::string prefix;
  for (int i = 0; i < 40; ++i) prefix.push_back(static_cast<char>('A' + i));
  // The length fits in the tag only up to 60 bytes; longer literals need extra length bytes. The
  // prefix has 40 and the tail pieces at most 16. An empty string must not be passed, as its size
  // minus one would wrap.
  auto literal = [](const std::string& bytes) {
    return std::string(1, static_cast<char>((bytes.size() - 1) << 2)) + bytes;
  };
  // With 0 the copy is the block's last element. With 33, literals of 16, 16 and 1 follow it.
  for (size_t tail : {0, 33}) {
    std::string after;
    for (size_t i = 0; i < tail; ++i) after.push_back(static_cast<char>('a' + i % 26));
    for (size_t offset = 1; offset <= 40; ++offset) {
      for (size_t len = 1; len <= 64; ++len) {
        std::string expected = prefix;
        // Reads the string while it grows, so an offset shorter than the length repeats bytes just
        // added: offset 1 repeats the last character.
        for (size_t i = 0; i < len; ++i) expected.push_back(expected[expected.size() - offset]);
        // The whole is now 41 to 137 bytes. 137 is written as 0x89 0x01; 41 becomes 0xA9 0x00,
        // which is longer than it need be but still a valid varint.
        expected += after;
        // The length (under 16384: two varint bytes), the prefix, the copy
        // with a 2-byte offset, the tail in literals of at most 16 bytes.
        std::string block{static_cast<char>((expected.size() & 0x7F) | 0x80), static_cast<char>(expected.size() >> 7)};
        block += literal(prefix);
        // A length of 64 gives (63 << 2) | 2 = 254, the largest tag of this form. The offset's
        // high byte is 0 because offsets stop at 40.
        block += {static_cast<char>(((len - 1) << 2) | 2), static_cast<char>(offset), '\0'};
        for (size_t at = 0; at < after.size(); at += 16) block += literal(after.substr(at, 16));
        // Bytes the decoder reads before it writes them show up as '#'.
        ByteBuffer out(1024, '#');
        out.clear();
        const auto in = Bytes(block);
        ASSERT_EQ(SnappyDecodeBlock(in.data(), in.size(), out), kIwaOk) << offset << " " << len << " " << tail;
        std::string theirs;
        // Checks the hand-made block first: if libsnappy disagrees with the expected text, the
        // fault is in this encoding and not in the decoder.
        ASSERT_TRUE(snappy::Uncompress(block.data(), block.size(), &theirs));
        ASSERT_EQ(theirs, expected) << offset << " " << len << " " << tail;
        ASSERT_EQ(std::string(out.begin(), out.end()), expected) << offset << " " << len << " " << tail;
      }
    }
  }
}

// Bytes in memory as a member's source.
struct MemorySource {
  std::string bytes;
  size_t at = 0;

  // Reports the end of the data as a count of 0 with kIwaOk, not as an error; whether that end is
  // too early is left to the reader.
  static int16_t Read(void* context, uint8_t* to, size_t n, size_t* got) {
    auto* m = static_cast<MemorySource*>(context);
    *got = std::min(n, m->bytes.size() - m->at);
    std::memcpy(to, m->bytes.data() + m->at, *got);
    m->at += *got;
    return kIwaOk;
  }
  // Holds a pointer to this object, which must outlive it. The position lives here too, so a
  // source made anew for each call goes on where the last one stopped.
  ByteSource Source() { return ByteSource{this, &Read}; }
};

TEST(ChunkStream, ReadsChunkAfterChunkAndRefusesBrokenFraming) {
  std::string a, b;
  snappy::Compress("hello ", 6, &a);
  snappy::Compress("world", 5, &b);
  // A header of four bytes, the type and a three-byte little-endian length, then the block. Only
  // the low length byte is filled in, so blocks must stay under 256 bytes.
  auto chunk = [](const std::string& block, char type = 0) {
    return std::string(1, type) + static_cast<char>(block.size()) + std::string(2, '\0') + block;
  };
  MemorySource member{chunk(a) + chunk(b)};
  ByteBuffer block;
  // Starts true, so the first check shows that ReadChunk clears it.
  bool end = true;
  for (const std::string& expected : {a, b}) {
    ASSERT_EQ(ReadChunk(member.Source(), block, &end), kIwaOk);
    EXPECT_FALSE(end);
    // Chunks come back still compressed, and the second replaces the first in the buffer.
    EXPECT_EQ(std::string(block.begin(), block.end()), expected);
  }
  // Running out exactly between chunks is a normal end: kIwaOk with the flag set. Running out
  // inside a header or a payload is kIwaTruncated, as the cases below show.
  ASSERT_EQ(ReadChunk(member.Source(), block, &end), kIwaOk);
  EXPECT_TRUE(end);

  const std::string whole = chunk(a);
  const struct {
    const char* what;
    std::string bytes;
    int16_t status;
  } cases[] = {
      {"header cut", whole.substr(0, 3), kIwaTruncated},
      {"payload cut", whole.substr(0, whole.size() - 1), kIwaTruncated},
      {"chunk type not 0", chunk(a, 1), kIwaBadSnappy},
  };
  for (const auto& c : cases) {
    MemorySource bad{c.bytes};
    EXPECT_EQ(ReadChunk(bad.Source(), block, &end), c.status) << c.what;
  }
}

TEST(WireReader, ReadsEachWireTypeAndRefusesDamage) {
  // f1 varint 150, f2 bytes "hi", f3 fixed64 1.5, f4 fixed32 2.5f.
  const std::string good("\x08\x96\x01\x12\x02hi\x19\x00\x00\x00\x00\x00\x00\xF8\x3F\x25\x00\x00\x20\x40", 21);
  // Each tag is the field number times 8 plus the wire type, so 0x25 is field 4 of type 5. The
  // varint 0x96 0x01 is 22 + (1 << 7) = 150.
  const auto bytes = Bytes(good);
  WireReader r = MakeWireReader(bytes.data(), bytes.size());
  WireField f;
  ASSERT_EQ(NextField(&r, &f), kIwaOk);
  EXPECT_EQ(f.number, 1u);
  EXPECT_EQ(f.value, 150u);
  ASSERT_EQ(NextField(&r, &f), kIwaOk);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.data), f.length), "hi");
  ASSERT_EQ(NextField(&r, &f), kIwaOk);
  EXPECT_EQ(FieldDouble(f), 1.5);
  ASSERT_EQ(NextField(&r, &f), kIwaOk);
  EXPECT_EQ(FieldFloat(f), 2.5f);
  // The end is no error either: it is kIwaOk with field number 0. That is why a 0 in the input has
  // to be refused, or it would pass for the end.
  ASSERT_EQ(NextField(&r, &f), kIwaOk);
  EXPECT_EQ(f.number, 0u);

  // Nine varint bytes carry 63 bits, so the tenth may add just one: 0x02 there would overflow 64
  // bits. 0x0B is field 1 with wire type 3, the start of a group.
  const struct {
    const char* what;
    std::string bytes;
    int16_t status;
  } cases[] = {
      {"varint of 11 bytes", std::string("\x08") + std::string(10, '\x80') + std::string(1, '\x01'), kIwaBadWire},
      {"tenth varint byte too large", std::string("\x08") + std::string(9, '\xFF') + std::string(1, '\x02'),
       kIwaBadWire},
      {"varint cut", std::string("\x08\x80", 2), kIwaTruncated},
      {"length past the end", std::string("\x12\x05hi", 4), kIwaTruncated},
      {"fixed64 cut", std::string("\x19\x00\x00", 3), kIwaTruncated},
      {"group", std::string("\x0B", 1), kIwaBadWire},
      {"field number 0", std::string("\x00\x01", 2), kIwaBadWire},
  };
  for (const auto& c : cases) {
    const auto in = Bytes(c.bytes);
    WireReader bad = MakeWireReader(in.data(), in.size());
    EXPECT_EQ(NextField(&bad, &f), c.status) << c.what;
  }
}

}  // namespace
