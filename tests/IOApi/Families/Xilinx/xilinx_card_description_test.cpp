// The Xilinx I/O models' card descriptions, compared byte for byte with records typed out here: the
// header, the channel entries with their mode lists, the source lists and the fixed words.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "IOApi/Families/Xilinx/XilinxCardDescriptions.h"

namespace xilinxcardtest {
namespace {

using Bytes = std::array<uint8_t, 668>;

// The order of the ids matters as much as which ids are present, since the record holds them in
// sequence and is compared byte for byte.
const std::vector<uint8_t> kS17 = {0, 1, 31, 32, 33, 30, 36, 37, 34, 35, 10, 11, 12, 13, 14, 16, 15};
const std::vector<uint8_t> kS12 = {0, 1, 31, 32, 33, 30, 36, 37, 34, 35, 14, 15};
// The first 18 ids, 0 through 15 in this order, are the part a count of 18 covers; the 20 from 100
// on lie behind it.
const std::vector<uint8_t> kE38 = {0,   1,   2,   31,  32,  33,  30,  36,  37,  34,  35,  10,  11,
                                   12,  13,  14,  16,  15,  100, 101, 102, 109, 104, 103, 105, 106,
                                   108, 110, 114, 116, 107, 112, 111, 115, 44,  43,  42,  120};
// The ids of kE38 plus id 3, in an order of their own, so neither list can be derived from the
// other by cutting it short.
const std::vector<uint8_t> kR39 = {44, 43,  42,  34,  35,  30,  36,  37,  32,  33,  31,  15,  16,
                                   14, 12,  13,  11,  10,  2,   3,   1,   0,   115, 111, 112, 107,
                                   116, 114, 110, 108, 106, 105, 103, 104, 109, 102, 101, 100, 120};
const std::vector<uint8_t> kAny = {};

// A record written by hand.
class Record {
 public:
  // The entry count is stored as given and not checked against the entry() calls that follow, so a
  // case must keep the two in step.
  Record(uint32_t type, uint32_t entries) {
    b_.fill(0);
    word(4, type);
    word(8, entries);
    // This is the count word of the fifth list: a record that never calls list5() keeps all ones
    // here, while list5(3, ...) overwrites it with 3. The word at 656 lies past that list and
    // stays as set.
    word(644, 0xFFFFFFFF);
    word(656, 0xFFFFFFFF);
  }
  void word(uint32_t at, uint32_t v) { std::memcpy(b_.data() + at, &v, 4); }
  // Entry n: kind, second word, direction, hardware channel, then the list (empty: any, 255).
  Record& entry(uint32_t n, uint32_t kind, uint32_t second, uint32_t direction, uint32_t hw,
                const std::vector<uint8_t>& modes, int count = -1) {
    // Entries are 72 bytes apart from byte 20 on, so entry 1 starts at 92 and entry 3 at 236. The
    // area ends at 596, where the sync list begins, which leaves room for eight.
    const uint32_t at = 20 + 72 * n;
    b_[at] = static_cast<uint8_t>(n);
    word(at + 4, kind);
    word(at + 8, second);
    word(at + 12, direction);
    word(at + 16, hw);
    // A negative count means the list's own size. A given one changes only this byte: kE38 with 18
    // stores 18 here, yet the copy below still writes all 38 ids.
    b_[at + 21] = modes.empty() ? 255 : static_cast<uint8_t>(count < 0 ? modes.size() : count);
    if (!modes.empty()) std::memcpy(b_.data() + at + 22, modes.data(), modes.size());
    return *this;
  }
  Record& in(uint32_t n, uint32_t hw) { return entry(n, 1, 5, 0xFFFFFFFF, hw, kAny); }
  Record& out(uint32_t n, uint32_t hw, const std::vector<uint8_t>& modes, int count = -1) {
    return entry(n, 0, 0, 1, hw, modes, count);
  }
  // The count is passed apart from the ids because the two may differ: sync(0, {128, 32}) expects
  // a count of 0 with both ids still in place. The lists start 12 bytes apart, so each has a count
  // word and at most 8 ids before it would run into the next.
  Record& list(uint32_t at, uint32_t count, std::initializer_list<uint8_t> ids) {
    word(at, count);
    uint32_t i = 0;
    for (uint8_t id : ids) b_[at + 4 + i++] = id;
    return *this;
  }
  Record& sync(uint32_t count, std::initializer_list<uint8_t> ids) { return list(596, count, ids); }
  Record& video(uint32_t count, std::initializer_list<uint8_t> ids) { return list(608, count, ids); }
  Record& audio(uint32_t count, std::initializer_list<uint8_t> ids) { return list(620, count, ids); }
  Record& list4(uint32_t count, std::initializer_list<uint8_t> ids) { return list(632, count, ids); }
  Record& list5(uint32_t count, std::initializer_list<uint8_t> ids) { return list(644, count, ids); }
  const Bytes& bytes() const { return b_; }

 private:
  Bytes b_;
};

// Inputs are entries 0 and 2, outputs 1 and 3, paired on hardware channels 0 and 1. Only the first
// output's list varies; the second takes kS17 even where the first has kE38.
Record FourChannels(uint32_t type, const std::vector<uint8_t>& first, int firstCount = -1) {
  Record r(type, 4);
  r.in(0, 0).out(1, 0, first, firstCount).in(2, 1).out(3, 1, kS17);
  return r;
}

Bytes Filled(uint32_t model, uint32_t type, uint32_t extended) {
  Bytes b;
  // Zeroed like a Record, so a byte the fill leaves alone compares equal to one the expected
  // record never sets.
  b.fill(0);
  EXPECT_EQ(iosdk::FillXilinxCardDescription(model, type, extended, reinterpret_cast<iosdk::CardDescription*>(b.data())),
            1u);
  return b;
}

void ExpectSame(const Bytes& got, const Bytes& want) {
  // The assertion leaves only this helper, so a mismatch reports its first differing byte and the
  // caller goes on to its next case. The casts make the bytes print as numbers instead of
  // characters.
  for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(int(got[i]), int(want[i])) << "byte " << i;
}

TEST(XilinxCardDescriptionTest, EveryModelWritesItsRecordByteForByte) {
  struct Case {
    uint32_t type;
    uint32_t extended;
    Record want;
  };
  const Case cases[] = {
      {0x6000, 0, FourChannels(0x6000, kS17).sync(2, {128, 32}).video(4, {0, 2, 1, 4}).audio(2, {0, 1}).list4(1, {11})},
      {0x6050, 0,
       Record(0x6050, 1).entry(0, 4, 2, 1, 1, kS17).sync(2, {128, 32}).video(4, {0, 2, 1, 4}).list4(1, {11})},
      {0x6100, 1,
       FourChannels(0x6100, kE38).sync(2, {128, 32}).video(5, {0, 2, 1, 32, 4}).audio(3, {0, 1, 32}).list4(1, {11})
           .list5(3, {0, 3, 4})},
      {0x6110, 0,
       FourChannels(0x6110, kE38, 18).sync(2, {128, 32}).video(5, {0, 2, 1, 32, 4}).audio(3, {0, 1, 32})
           .list4(1, {11}).list5(3, {0, 3, 4})},
      {0x6200, 0, Record(0x6200, 2).in(0, 1).out(1, 1, kS12).sync(1, {128})},
      {0x6300, 1, Record(0x6300, 2).in(0, 0).out(1, 0, kR39).sync(0, {128, 32}).video(2, {4, 32}).audio(2, {1, 32})},
      {0x6400, 0, FourChannels(0x6400, kS17).sync(2, {128, 32}).video(1, {4}).audio(1, {1}).list4(1, {11})},
      {0x6500, 0, FourChannels(0x6500, kS17).sync(2, {128, 32}).video(1, {4}).audio(1, {1}).list4(1, {11})},
      {0x6600, 0,
       FourChannels(0x6600, kE38, 18).sync(1, {128}).video(4, {0, 2, 1, 32}).audio(2, {0, 32}).list4(2, {10, 0})
           .list5(3, {0, 3, 4})},
      {0x6650, 0,
       Record(0x6650, 1).entry(0, 4, 2, 1, 1, kS17).sync(1, {128}).video(4, {0, 2, 1, 32}).audio(2, {0, 32})
           .list4(2, {10, 0})},
  };
  for (const Case& c : cases) {
    // Names the model in hex on a failure, as a byte offset alone would not tell which case it
    // came from.
    SCOPED_TRACE(testing::Message() << std::hex << c.type);
    ExpectSame(Filled(c.type, c.type, c.extended), c.want.bytes());
  }
}

TEST(XilinxCardDescriptionTest, TheModeCountOfTheExtendedListFollowsTheFlagAndBytesStayWritten) {
  // The flag from the FPGA version.
  EXPECT_EQ(iosdk::XilinxExtendedModes(0x60100), 0u);
  // 0x60101 is the lowest version tested that sets the flag, one above 0x60100, which pins the
  // boundary from both sides.
  EXPECT_EQ(iosdk::XilinxExtendedModes(0x60101), 1u);
  EXPECT_EQ(iosdk::XilinxExtendedModes(0x70000), 1u);
  const Bytes shortList = Filled(0x6100, 0x6100, 0);
  const Bytes longList = Filled(0x6100, 0x6100, 1);
  const uint32_t entry1 = 20 + 72;
  EXPECT_EQ(shortList[entry1 + 21], 18);
  EXPECT_EQ(longList[entry1 + 21], 38);
  // All 38 ids are written either way: ids 19-38 are there behind a count of 18.
  EXPECT_EQ(0, std::memcmp(shortList.data() + entry1 + 22, kE38.data(), 38));
  // Index 18 is the first id past the short count, and index 37 the last of the list. With entry 1
  // at byte 92 and its ids from 114 on, these are bytes 132 and 151.
  EXPECT_EQ(shortList[entry1 + 22 + 18], 100);
  EXPECT_EQ(shortList[entry1 + 22 + 37], 120);
  // Other models ignore the flag.
  ExpectSame(Filled(0x6000, 0x6000, 1), Filled(0x6000, 0x6000, 0));
  ExpectSame(Filled(0x6300, 0x6300, 0), Filled(0x6300, 0x6300, 1));
}

TEST(XilinxCardDescriptionTest, ThePx6400AndPx6500DifferOnlyInTheirType) {
  const Bytes a = Filled(0x6400, 0x6400, 0);
  const Bytes b = Filled(0x6500, 0x6500, 0);
  // Bytes 4 to 7 hold the type word, the one place where the two records may differ.
  for (size_t i = 0; i < a.size(); ++i)
    if (i < 4 || i >= 8) EXPECT_EQ(a[i], b[i]) << i;
  EXPECT_NE(0, std::memcmp(a.data() + 4, b.data() + 4, 4));
  // The type written is the caller's.
  const Bytes c = Filled(0x6400, 0x1234, 0);
  uint32_t type = 0;
  std::memcpy(&type, c.data() + 4, 4);
  EXPECT_EQ(type, 0x1234u);
}

TEST(XilinxCardDescriptionTest, BytesNoFillWritesKeepWhatTheyHeld) {
  Bytes b;
  // Filled() would hide what this test looks for, because its zeroes cannot be told from written
  // zeroes; a non-zero pattern shows every byte left alone.
  b.fill(0xA5);
  iosdk::FillXilinxCardDescription(0x6050, 0x6050, 0, reinterpret_cast<iosdk::CardDescription*>(b.data()));
  // Entries 1 to 3 of a CG card, the word at +0 and +12..+19 stay.
  for (uint32_t at = 20 + 72; at < 20 + 4 * 72; ++at) ASSERT_EQ(b[at], 0xA5) << at;
  // The last two lie inside entry 0, which is written: 22 falls between the index byte and the
  // kind word at 24, and 40 sits just before the mode count at 41.
  for (uint32_t at : {0u, 12u, 16u, 20u + 2, 20u + 20}) EXPECT_EQ(b[at], 0xA5) << at;
  // Nothing for a null record or an unknown model.
  EXPECT_EQ(iosdk::FillXilinxCardDescription(0x6000, 0x6000, 0, nullptr), 1u);
  Bytes untouched;
  untouched.fill(0x11);
  iosdk::FillXilinxCardDescription(0x7080, 0x7080, 0, reinterpret_cast<iosdk::CardDescription*>(untouched.data()));
  for (uint8_t v : untouched) ASSERT_EQ(v, 0x11);
}

}  // namespace
}  // namespace xilinxcardtest
