// Register behaviours of the simulated register file.
#include "CardSim/Fpga/RegisterFile.h"

#include <gtest/gtest.h>

namespace {

using cardsim::RegisterFile;
using cardsim::RegisterKind;

// Exercises the register file alone, without a clock: the caller passes a time with each read or
// write, and the log hands it back. A register's kind decides what a write leaves stored, while
// hooks observe writes and alter what reads return.
TEST(RegisterFile, EachKindAnswersAsTheCardDoes) {
  struct Case {
    const char* name;
    RegisterKind kind;
    // Only the self-clearing row needs a mask: 0x80000001 loses bit 31 and reads 1.
    // Write-one-to-clear gives 0x0F & ~0x05 = 0x0A.
    uint32_t initial, mask, written, read_back;
  } cases[] = {
      {"storage", RegisterKind::Storage, 0, 0, 0x1234, 0x1234},
      {"read-only id", RegisterKind::ReadOnly, 0x70449, 0, 0, 0x70449},
      {"write one to clear", RegisterKind::WriteOneToClear, 0x0F, 0, 0x05, 0x0A},
      {"self-clearing start bit", RegisterKind::SelfClearing, 0, 0x80000000, 0x80000001, 0x00000001},
  };
  for (auto& c : cases) {
    RegisterFile r;
    r.Define(0x100, c.kind, c.initial, c.mask);
    r.Write(0x100, c.written, 1);
    EXPECT_EQ(r.Read(0x100, 2), c.read_back) << c.name;
  }
}

TEST(RegisterFile, HooksSeeTheWriteAndShapeTheRead) {
  RegisterFile r;
  uint32_t edges = 0;
  r.Define(0x6004, RegisterKind::Storage, 1);
  // The hook gets the value from before the write, so 1 to 0 and 0 to 1 count, and 1 to 1 does
  // not.
  r.OnWrite(0x6004, [&](uint32_t, uint32_t before, uint32_t written) { edges += (before ^ written) & 1; });
  r.Write(0x6004, 0, 1);
  r.Write(0x6004, 1, 2);
  r.Write(0x6004, 1, 3);
  EXPECT_EQ(edges, 2u) << "either edge, no edge without a change";
  r.OnRead(0x6008, [](uint32_t, uint32_t stored) { return stored | 0x800; });
  EXPECT_EQ(r.Read(0x6008, 4), 0x800u);
  // Peek bypasses the read hook, whose 0x800 was never stored, and adds no log entry: three writes
  // and one read make four.
  EXPECT_EQ(r.Peek(0x6008), 0u);
  EXPECT_EQ(r.CountWrites(0x6004), 3u);
  EXPECT_EQ(r.CountReads(0x6008), 1u);
  ASSERT_EQ(r.Log().size(), 4u);
  EXPECT_EQ(r.Log()[3].time, 4);
}

// With the log off the registers behave as before and nothing is logged; back on, logging resumes.
TEST(RegisterFile, TheLogOffKeepsTheBehaviourAndLogsNothing) {
  RegisterFile r;
  r.Define(0x100, RegisterKind::WriteOneToClear, 0x0F);
  r.SetLogging(false);
  r.Write(0x100, 0x05, 1);
  EXPECT_EQ(r.Read(0x100, 2), 0x0Au);
  r.Note(false, 0x100, 0, 3);
  EXPECT_TRUE(r.Log().empty());
  r.SetLogging(true);
  EXPECT_EQ(r.Read(0x100, 4), 0x0Au);
  ASSERT_EQ(r.Log().size(), 1u);
  EXPECT_EQ(r.Log()[0].time, 4);
}

}  // namespace
