// The DMA slot records: release when read, claims from the cursor, completion and the AIO reaping,
// and the card audio unpacking.
#include <gtest/gtest.h>

#include <vector>

#include "AVStreamDriver/CardAccess/capture_dma.h"
#include "AVStreamDriver/CardAccess/frame_sizes.h"
#include "tests/support/kernel_fixture.h"

namespace {

class SlotTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    build_dma_slot_ring(slots, 2, 0, kVideoSlotBytes, nullptr, &readers);
  }
  // A record programmed on DMA channel `dma` for `owner` with `time`.
  void program(uint32_t i, uint32_t dma, uint32_t owner, int64_t time) {
    DmaSlotRecord* cursor = &slots[i];
    ASSERT_EQ(get_dma_frame_write_index(&cursor, 1, &readers), i);
    slots[i].dma_channel = dma;
    slots[i].channel_index = owner;
    slots[i].time_code = time;
  }
  volatile LONG readers = 1;
  DmaSlotRecord slots[2];
};

TEST_F(SlotTest, ClaimsFromTheCursorAndReleasesWhenEveryReaderRead) {
  DmaSlotRecord* cursor = &slots[0];
  EXPECT_EQ(get_dma_frame_write_index(&cursor, 2, &readers), 0u);
  EXPECT_EQ(cursor, &slots[1]);
  EXPECT_EQ(get_dma_frame_write_index(&cursor, 2, &readers), 1u);
  EXPECT_EQ(get_dma_frame_write_index(&cursor, 2, &readers), kNoSlot) << "both programmed";
  mark_slot_complete(&slots[0]);
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotComplete);
  readers = 2;  // capture and preview pin
  slot_reader_done(&slots[0]);
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotComplete) << "one of two readers";
  slot_reader_done(&slots[0]);
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotFree);
  EXPECT_EQ(slots[0].channel_index, 0xFFFFFFFFu);
  // Only a programmed record completes.
  mark_slot_complete(&slots[0]);
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotFree);
}

// A record a reader is busy with stays its own when the reader count falls under it (its pin
// stopping, or the other pin of two): no claim rewrites its time code and length until the reader
// is done; then it frees.
TEST_F(SlotTest, ARecordBeingReadIsNotClaimedWhenTheReaderCountFalls) {
  for (const LONG others : {0, 1}) {
    SCOPED_TRACE(others ? "the other of two pins stops" : "the reading pin stops");
    build_dma_slot_ring(slots, 2, 0, kVideoSlotBytes, nullptr, &readers);
    readers = 1 + others;
    program(0, 0, 0, 1000);
    slots[0].length = 4096;
    mark_slot_complete(&slots[0]);
    if (others) {  // the other pin read it before
      slots[0].reading++;
      slot_reader_done(&slots[0]);
      ASSERT_EQ(slots[0].status, (uint32_t)kSlotComplete);
    }
    slots[0].reading++;  // a reader takes it
    readers = others;    // that pin, or the other one, stops
    DmaSlotRecord* cursor = &slots[0];
    EXPECT_EQ(get_dma_frame_write_index(&cursor, 1, &readers), kNoSlot) << "the only record is being read";
    EXPECT_EQ(slots[0].status, (uint32_t)kSlotComplete);
    EXPECT_EQ(slots[0].time_code, 1000);
    EXPECT_EQ(slots[0].length, 4096u);
    slot_reader_done(&slots[0]);
    EXPECT_EQ(slots[0].status, (uint32_t)kSlotFree) << "the reader done, the record frees";
    cursor = &slots[0];
    EXPECT_EQ(get_dma_frame_write_index(&cursor, 1, &readers), 0u);
  }
}

TEST_F(SlotTest, ReapingCompletesTheOldestFinishedTransferOnePerCall) {
  program(0, 1, 0, 2000);
  program(1, 0, 0, 1000);
  uint32_t done = 9;
  // Channel 0's busy byte is byte 0: the older transfer is still running.
  EXPECT_FALSE(reap_and_check(slots, 2, 0, 2, 0x000000FF, &done));
  EXPECT_EQ(done, 0u);
  EXPECT_TRUE(slots[1].status == kSlotProgrammed && slots[0].status == kSlotProgrammed);
  EXPECT_FALSE(reap_and_check(slots, 2, 0, 2, 0, &done));
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(slots[1].status, (uint32_t)kSlotComplete) << "the smaller time code first";
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotProgrammed);
  reap_and_check(slots, 2, 0, 2, 0, &done);
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotComplete);
  // Both held and unread: no slot for another transfer; reading one frees it.
  EXPECT_FALSE(reap_and_check(slots, 2, 0, 2, 0, &done));
  slot_reader_done(&slots[1]);
  EXPECT_TRUE(reap_and_check(slots, 2, 0, 2, 0, &done));
  EXPECT_EQ(free_dma_channel(0x00FF00FF, 0, 2), 1u);
  EXPECT_EQ(free_dma_channel(0x00FFFFFF, 0, 2), kNoSlot);
}

TEST(CardAudioTest, UnpacksBigEndianCardFramesToLittleEndianStereo) {
  std::vector<uint8_t> card(32, 0xEE);
  card[0] = 0x12, card[1] = 0x34, card[4] = 0xAB, card[5] = 0xCD;
  card[16] = 0x00, card[17] = 0x01, card[20] = 0xFF, card[21] = 0xFE;
  std::vector<uint8_t> out(8, 0);
  ASSERT_TRUE(unpack_card_audio(out.data(), card.data(), 8));
  EXPECT_EQ(out, (std::vector<uint8_t>{0x34, 0x12, 0xCD, 0xAB, 0x01, 0x00, 0xFE, 0xFF}));
  EXPECT_FALSE(unpack_card_audio(out.data(), card.data(), 6));
  EXPECT_FALSE(unpack_card_audio(nullptr, card.data(), 8));
}

}  // namespace

// The owner's oldest transfer, still busy once the bound has passed since it started, is given up:
// its record freed, so the younger one completes; a busy engine no record waits on is to be
// stopped, one a record waits on is not.
TEST_F(SlotTest, AnOverdueTransferIsGivenUpAndItsEngineLeftToStop) {
  program(0, 0, 0, 1000);
  program(1, 1, 0, 2000);
  const int64_t started = slots[0].start_time, bound = 1000000;
  uint32_t given_up = 9, done = 9;
  EXPECT_EQ(give_up_lost_transfer(slots, 2, 0, 0x00000101, 0, 2, started + bound - 1, bound, &given_up), 0u);
  EXPECT_EQ(given_up, 0u) << "not overdue yet";
  EXPECT_EQ(give_up_lost_transfer(slots, 2, 1, 0x00000101, 0, 2, started + bound, bound, &given_up), 0u);
  EXPECT_EQ(given_up, 0u) << "another owner's transfer";
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotProgrammed);
  // Engine 1 done, engine 0 not: the oldest goes, and engine 0 then carries nothing.
  EXPECT_EQ(give_up_lost_transfer(slots, 2, 0, 0x00000001, 0, 2, started + bound, bound, &given_up), 1u);
  EXPECT_EQ(given_up, 1u);
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotFree);
  EXPECT_EQ(slots[0].dma_channel, 0xFFFFFFFFu);
  reap_and_check(slots, 2, 0, 2, 0x00000001, &done);
  EXPECT_EQ(done, 1u);
  EXPECT_EQ(slots[1].status, (uint32_t)kSlotComplete) << "the younger transfer completes";
  // An engine that finished is never given up, however late it is looked at.
  program(0, 2, 0, 3000);
  EXPECT_EQ(give_up_lost_transfer(slots, 2, 0, 0, 0, 2, started + 10 * bound, bound, &given_up), 0u);
  EXPECT_EQ(given_up, 0u);
}

// A card that read all ones while transfers were in flight may have dropped their starts: once it
// answers again with their engines idle, they are given up one per look, never completed with
// whatever their records held; a transfer programmed after it answered completes as before.
TEST_F(SlotTest, ATransferInFlightWhileTheCardReadAllOnesIsGivenUpNotCompleted) {
  program(0, 0, 0, 1000);
  program(1, 1, 0, 2000);
  note_unanswered(slots, 2, 1);
  EXPECT_EQ(slots[0].unanswered, 0) << "another owner's reads";
  note_unanswered(slots, 2, 0);
  const int64_t now = slots[0].start_time;
  uint32_t given_up = 9, done = 9;
  EXPECT_FALSE(reap_and_check(slots, 2, 0, 2, 0, &done));
  EXPECT_EQ(done, 0u) << "an engine idle after the card read all ones carried nothing";
  EXPECT_EQ(give_up_lost_transfer(slots, 2, 0, 0x00000001, 0, 2, now, 1000000, &given_up), 0u);
  EXPECT_EQ(given_up, 0u) << "engine 0 of the oldest still busy: not yet";
  EXPECT_EQ(give_up_lost_transfer(slots, 2, 0, 0, 0, 2, now, 1000000, &given_up), 0u);
  EXPECT_EQ(given_up, 1u);
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotFree);
  reap_and_check(slots, 2, 0, 2, 0, &done);
  EXPECT_EQ(done, 0u) << "the younger one was in flight too";
  give_up_lost_transfer(slots, 2, 0, 0, 0, 2, now, 1000000, &given_up);
  EXPECT_EQ(given_up, 1u);
  EXPECT_EQ(slots[1].status, (uint32_t)kSlotFree);
  program(0, 2, 0, 3000);
  reap_and_check(slots, 2, 0, 2, 0, &done);
  EXPECT_EQ(done, 1u) << "programmed while the card answers";
  EXPECT_EQ(slots[0].status, (uint32_t)kSlotComplete);
}
