// Card memory: sparse storage and snapshots that keep a range as it stood while writes go on.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CardSim/Bus/CardMemory.h"

namespace {

using cardsim::CardMemory;
constexpr uint64_t kPage = CardMemory::kPage;

std::vector<uint8_t> Bytes(const CardMemory::Snapshot& s) {
  std::vector<uint8_t> out;
  s.ForEach([&](uint64_t offset, const uint8_t* data, uint64_t n) {
    EXPECT_EQ(offset, out.size());
    out.insert(out.end(), data, data + n);
  });
  return out;
}

std::vector<uint8_t> Read(const CardMemory& m, uint64_t address, uint64_t length) {
  std::vector<uint8_t> out(length, 0xEE);
  EXPECT_TRUE(m.Read(address, out.data(), length));
  return out;
}

// Each case writes a pattern over a range, takes a snapshot of another range, then writes or
// fills over a third: the snapshot keeps what stood before, the memory reads what came after.
TEST(CardMemorySnapshot, KeepsTheRangeAsItStoodWhileTheMemoryMovesOn) {
  struct Case {
    const char* name;
    uint64_t pattern_at, pattern_length;  // written before the snapshot (bytes i * 7 + 1)
    uint64_t at, length;                  // the snapshot
    uint64_t later_at, later_length;      // written with 0xA5 after it
    bool fill;                            // the later write is a fill
  } cases[] = {
      {"inside one page", 0, kPage, 100, 200, 150, 10, false},
      {"across three pages", 0, 3 * kPage, kPage - 5, kPage + 10, kPage, 3, true},
      {"over pages never written", 2 * kPage, 16, kPage + 8, 2 * kPage, kPage + 100, 4, false},
      {"the later write outside it", 0, 2 * kPage, 0, kPage, kPage + 1, kPage - 1, true},
      {"a page only the later write backs", 0, 4, kPage, 32, kPage + 4, 8, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CardMemory m(8 * kPage);
    std::vector<uint8_t> pattern(c.pattern_length);
    for (size_t i = 0; i < pattern.size(); i++) pattern[i] = uint8_t(i * 7 + 1);
    ASSERT_TRUE(m.Write(c.pattern_at, pattern.data(), pattern.size()));
    const std::vector<uint8_t> before = Read(m, c.at, c.length);
    const CardMemory::Snapshot s = m.Take(c.at, c.length);
    ASSERT_TRUE(s.Valid());
    EXPECT_EQ(s.Length(), c.length);
    const std::vector<uint8_t> later(c.later_length, 0xA5);
    if (c.fill)
      ASSERT_TRUE(m.Fill(c.later_at, 0xA5, c.later_length));
    else
      ASSERT_TRUE(m.Write(c.later_at, later.data(), later.size()));
    EXPECT_EQ(Bytes(s), before);
    EXPECT_EQ(Read(m, c.later_at, c.later_length), later);
  }
}

// Where a snapshot's first piece lies.
const uint8_t* FirstPiece(const CardMemory::Snapshot& s) {
  const uint8_t* first = nullptr;
  s.ForEach([&](uint64_t offset, const uint8_t* data, uint64_t) {
    if (offset == 0) first = data;
  });
  return first;
}

// Taking a snapshot copies nothing: it shares the memory's pages. A write copies a page only while
// a snapshot holds it; once dropped, writes land in the memory's page in place again.
TEST(CardMemorySnapshot, SharesStorageUntilAWriteAndLetsGoWhenDropped) {
  CardMemory m(4 * kPage);
  ASSERT_TRUE(m.Touch(0, 2 * kPage));
  const uint64_t backed = m.BackedBytes();
  const uint8_t* page = FirstPiece(m.Take(0, 1));
  {
    CardMemory::Snapshot s = m.Take(0, 2 * kPage);
    EXPECT_EQ(FirstPiece(s), page);
    const uint8_t one = 1;
    ASSERT_TRUE(m.Write(10, &one, 1));
    EXPECT_EQ(FirstPiece(s), page);
    EXPECT_EQ(Bytes(s)[10], 0);
    EXPECT_NE(FirstPiece(m.Take(0, 1)), page);
    EXPECT_EQ(Read(m, 10, 1)[0], 1);
    page = FirstPiece(m.Take(0, 1));
  }
  const uint8_t two = 2;
  ASSERT_TRUE(m.Write(3, &two, 1));
  EXPECT_EQ(FirstPiece(m.Take(0, 1)), page);
  EXPECT_EQ(Bytes(m.Take(0, 4))[3], 2);
  EXPECT_EQ(m.BackedBytes(), backed);
}

TEST(CardMemorySnapshot, ARangePastTheEndGivesAnInvalidSnapshotAndAnEmptyRangeAValidOne) {
  CardMemory m(2 * kPage);
  struct Case {
    uint64_t at, length;
    bool valid;
  } cases[] = {{0, 2 * kPage, true},   {2 * kPage, 0, true},      {1, 2 * kPage, false},
               {2 * kPage + 1, 0, false}, {kPage, UINT64_MAX, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.at << "+" << c.length);
    const CardMemory::Snapshot s = m.Take(c.at, c.length);
    EXPECT_EQ(s.Valid(), c.valid);
    EXPECT_EQ(Bytes(s).size(), c.valid ? c.length : 0u);
  }
}

}  // namespace
