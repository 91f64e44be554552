// The virtual card: video modes, frame and audio-block pacing on the millisecond tick, the fill
// pattern, playback queues, and its description; directly and through the facade.
#include <gmock/gmock.h>

#include <vector>

#include "IOApi/Facade/CVirtualCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

// Drives a virtual card on the simulated kernel clock and checks which frame or block a read hands
// out at a given moment. Most tests move the clock to a known place in a 40 ms period, read, and
// compare the stamp with multiples of that period; the fill byte in the shared frame buffer then
// tells which frame was written. A read that finds nothing new leaves stamp and buffer alone, so
// tests put marker values there first. Pacing is state inside the card, which makes the order of
// reads, clock steps and mode queries matter. The last test repeats the sequence through CIoAPI,
// which has its own card.
class VirtualCardTest : public FacadeTest {
 protected:
  void SetUp() override {
    FacadeTest::SetUp();
    card_ = new CVirtualCard(0);
    // Room for the largest mode in the table, 1920 x 1080 at two bytes a pixel, plus 16 spare
    // bytes. The 0xEE fill makes it visible which bytes a read has written.
    frame_.assign(1920 * 1080 * 2 + 16, 0xEE);
  }
  void TearDown() override {
    delete card_;
    FacadeTest::TearDown();
  }
  int64_t Now() {
    uint64_t t = 0;
    card_->GetTime(0, &t);
    return static_cast<int64_t>(t);
  }
  // Moves the clock to `offset` (100-ns units) into the next period of length `period`.
  void ToPeriodOffset(int64_t period, int64_t offset) {
    const int64_t now = Now();
    // Rounds down to the current period, then goes one further. With a period of 400000 and an
    // offset of 10000, a clock at 1000000 moves to 1210000. A clock already on a boundary still
    // moves a full period, so the step is never zero for offsets of zero or more.
    const int64_t target = (now / period + 1) * period + offset;
    kernelsim::advance(target - now);
    // The card's clock must land exactly on the target, so offsets have to be whole milliseconds,
    // multiples of 10000. A failure here leaves this helper but does not stop the calling test.
    ASSERT_EQ(Now(), target);
  }
  // Integer division drops the part already elapsed: 1210000 with a period of 400000 gives
  // 1200000.
  int64_t PeriodStart(int64_t period) { return Now() / period * period; }

  CVirtualCard* card_ = nullptr;
  std::vector<uint8_t> frame_;
};

TEST_F(VirtualCardTest, StartsAtPalTiming) {
  uint32_t mode = 0;
  EXPECT_EQ(card_->GetVideoMode(&mode), 1u);
  EXPECT_EQ(mode, 1u);
  // 400000 units of 100 ns are 40 ms. The pacing tests below that set no mode rely on this
  // starting value.
  EXPECT_EQ(card_->m_llFramePeriod, 400000);
  EXPECT_EQ(card_->m_uiWidth, 720u);
  EXPECT_EQ(card_->m_uiHeight, 576u);
  uint32_t sync = 0;
  EXPECT_EQ(card_->GetSyncSource(&sync), 1u);
  EXPECT_EQ(sync, 128u);
}

TEST_F(VirtualCardTest, ModeTimingTable) {
  struct Case {
    uint32_t mode;
    int64_t period;
    uint32_t width, height;
  };
  const Case cases[] = {{0, 333666, 720, 480},    {1, 400000, 720, 576},    {11, 400000, 1280, 720},
                        {12, 333666, 1280, 720},  {13, 333666, 1280, 720},  {14, 200000, 1280, 720},
                        {15, 166833, 1280, 720},  {16, 166833, 1280, 720},  {30, 400000, 1920, 1080},
                        {31, 400000, 1920, 1080}, {32, 333666, 1920, 1080}, {35, 333666, 1920, 1080}};
  for (const Case& c : cases) {
    EXPECT_EQ(card_->SetVideoMode(c.mode), 1u);
    EXPECT_EQ(card_->m_llFramePeriod, c.period) << c.mode;
    EXPECT_EQ(card_->m_uiWidth, c.width) << c.mode;
    EXPECT_EQ(card_->m_uiHeight, c.height) << c.mode;
  }
  // A mode without a row is stored but keeps the timing.
  card_->SetVideoMode(14);
  // Mode 14 comes first because its timing differs from the starting one. Had mode 2 fallen back
  // to the initial 400000 and 720, the checks below would fail.
  card_->SetVideoMode(2);
  uint32_t mode = 0;
  card_->GetVideoMode(&mode);
  EXPECT_EQ(mode, 2u);
  EXPECT_EQ(card_->m_llFramePeriod, 200000);
  EXPECT_EQ(card_->m_uiWidth, 1280u);
}

// Follows a stream from its first read. That read hands out the frame stamped k + 400000 with fill
// 17, and since the stamp is one period ahead, the next period has nothing new. From i = 2 on,
// stamp and clock agree: the stamp is k + 2 * 400000 and the fill 18, and so on.
TEST_F(VirtualCardTest, OneFramePerPeriodWithItsFillValue) {
  const int64_t period = 400000;
  ToPeriodOffset(period, 10000);
  const int64_t k = PeriodStart(period);
  uint64_t stamp = 0;
  ASSERT_EQ(card_->ReadOneVideoFrame(0, &stamp, frame_.data()), 1u);
  EXPECT_EQ(static_cast<int64_t>(stamp), k + period);  // the first frame lies one period ahead
  const size_t size = 720 * 576 * 2;
  EXPECT_EQ(frame_[0], 17);
  EXPECT_EQ(frame_[size - 1], 17);
  EXPECT_EQ(frame_[size], 0xEE);  // nothing past the picture

  // Nothing more in this period, nor in the next one.
  uint32_t status = 9;
  card_->GetVideoCaptureBufferStatus(0, &status);
  EXPECT_EQ(status, 0u);  // the stamp lies ahead of this period's start
  // Both markers are reset so that a read which wrongly delivered a frame would show in the stamp
  // or in the picture.
  frame_[0] = 0xEE;
  stamp = 0;
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(frame_[0], 0xEE);
  kernelsim::advance(period);
  card_->GetVideoCaptureBufferStatus(0, &status);
  EXPECT_EQ(status, 1u);  // this period's frame was handed out
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  EXPECT_EQ(stamp, 0u);

  // From the period after the next: one frame per period with the period's own start.
  for (int i = 2; i < 6; ++i) {
    kernelsim::advance(period);
    card_->GetVideoCaptureBufferStatus(0, &status);
    EXPECT_EQ(status, 0u);
    card_->ReadOneVideoFrame(0, &stamp, frame_.data());
    EXPECT_EQ(static_cast<int64_t>(stamp), k + i * period);
    EXPECT_EQ(frame_[0], 16 + i);
    card_->GetVideoCaptureBufferStatus(0, &status);
    EXPECT_EQ(status, 1u);
  }
}

TEST_F(VirtualCardTest, FallsAtMostEightFramesBehind) {
  const int64_t period = 400000;
  uint64_t stamp = 0;
  ToPeriodOffset(period, 0);
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  // With T as the period start of the first read, that read leaves the stamp at T + 1 period. The
  // clock is now at T + 20, yet the next stamp is T + 12 rather than T + 2: older frames are
  // skipped. The following read gives T + 13 without the clock moving.
  kernelsim::advance(20 * period);
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  EXPECT_EQ(static_cast<int64_t>(stamp), PeriodStart(period) - 8 * period);
  // The backlog then drains one frame per read.
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  EXPECT_EQ(static_cast<int64_t>(stamp), PeriodStart(period) - 7 * period);
}

// The fill runs through the 221 values 16 to 236 and then starts again at 16. From index 2 on the
// expected byte is 16 + i until the wrap, so index 220 gives 236, 221 gives 16 and 222 gives 17.
TEST_F(VirtualCardTest, FillValueWrapsFrom236To16) {
  card_->SetVideoMode(14);  // 20 ms: a whole number of ticks
  std::vector<int> seen;
  uint64_t stamp = 0;
  for (int i = 0; i < 225; ++i) {
    kernelsim::advance(card_->m_llFramePeriod);
    card_->ReadOneVideoFrame(0, &stamp, frame_.data());
    // Recorded whether or not the read delivered a frame. seen[1] is therefore the byte left over
    // from the first read.
    seen.push_back(frame_[0]);
  }
  // The first frame lies one period ahead, so the second read finds nothing new.
  EXPECT_EQ(seen[0], 17);
  EXPECT_EQ(seen[1], 17);
  EXPECT_EQ(seen[2], 18);
  EXPECT_EQ(seen[219], 235);
  EXPECT_EQ(seen[220], 236);
  EXPECT_EQ(seen[221], 16);
  EXPECT_EQ(seen[222], 17);
}

// GetVideoMode has a side effect: it forgets which frame was last handed out, so a read in the
// same period delivers again. A mode query in the middle of a stream would upset the stamps that
// the other pacing tests expect.
TEST_F(VirtualCardTest, ModeQueryClearsThePacing) {
  uint64_t stamp = 0;
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  stamp = 0;
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  EXPECT_EQ(stamp, 0u);
  uint32_t mode = 0;
  card_->GetVideoMode(&mode);
  card_->ReadOneVideoFrame(0, &stamp, frame_.data());
  EXPECT_NE(stamp, 0u);
}

// Audio follows the same pattern as video: the first block is stamped one period ahead, then comes
// one block per 40 ms, with a backlog of at most eight.
TEST_F(VirtualCardTest, AudioBlocksEveryFortyMilliseconds) {
  const int64_t period = 400000;
  ToPeriodOffset(period, 50000);
  const int64_t k = PeriodStart(period);
  uint8_t buffer[8] = {0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB};
  uint64_t stamp = 0;
  card_->ReadOneAudioFrame(0, &stamp, buffer);
  EXPECT_EQ(static_cast<int64_t>(stamp), k + period);
  EXPECT_EQ(buffer[0], 0xAB);  // the buffer is not written
  uint32_t status = 9;
  kernelsim::advance_ms(40);
  card_->GetAudioCaptureBufferStatus(0, &status);
  EXPECT_EQ(status, 1u);
  for (int i = 2; i < 5; ++i) {
    kernelsim::advance_ms(40);
    card_->GetAudioCaptureBufferStatus(0, &status);
    EXPECT_EQ(status, 0u);
    card_->ReadOneAudioFrame(0, &stamp, buffer);
    EXPECT_EQ(static_cast<int64_t>(stamp), k + i * period);
  }
  // The clock stood in period k + 4 after the loop, so 30 more blocks bring it to k + 34. The read
  // then skips ahead to k + 26 instead of continuing at k + 5.
  kernelsim::advance_ms(40 * 30);
  card_->ReadOneAudioFrame(0, &stamp, buffer);
  EXPECT_EQ(static_cast<int64_t>(stamp), PeriodStart(period) - 8 * period);
}

TEST_F(VirtualCardTest, PlaybackQueuesStayEmpty) {
  // The queue container stores nothing, so every write is accepted, the ninth included.
  for (int i = 0; i < 9; ++i) {
    // The stamp lies 10000000 units, one second, in the future.
    EXPECT_EQ(card_->WriteOneVideoFrame(0, Now() + 10000000, frame_.data()), 1u) << i;
    EXPECT_EQ(card_->WriteOneAudioFrame(0, Now() + 10000000, frame_.data()), 1u) << i;
  }
  uint32_t status = 9, count = 9;
  EXPECT_EQ(card_->GetVideoPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(card_->GetAudioPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(card_->GetVideoPlaybackBufferfullNumber(&count, 0), 1u);
  EXPECT_EQ(count, 0u);
  count = 9;
  EXPECT_EQ(card_->GetAudioPlaybackBufferfullNumber(&count, 0), 1u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(card_->FlushVideoPlaybackBuffer(0), 1u);
}

// The pacing tests above read frames without calling Open, so capture on the card itself does not
// depend on this flag.
TEST_F(VirtualCardTest, OpenCloseOnlySwitchTheRunningFlag) {
  uint32_t open = 9;
  card_->IsOpen(&open);
  EXPECT_EQ(open, 0u);
  EXPECT_EQ(card_->Open(0), 1u);
  card_->IsOpen(&open);
  EXPECT_EQ(open, 1u);
  EXPECT_EQ(card_->Close(0), 1u);
  card_->IsOpen(&open);
  EXPECT_EQ(open, 0u);
}

TEST_F(VirtualCardTest, DefaultDescriptionInsideTheDriver) {
  CardDescription d;
  // A field that still holds 0xCC afterwards was not written by the call.
  memset(&d, 0xCC, sizeof(d));
  EXPECT_EQ(GetVirtualCardDescription(card_, 0x0010, &d), 1u);
  EXPECT_EQ(d.cardType, 0x0010u);
  EXPECT_EQ(d.channelCount, 4u);
  // One row per channel, with the columns kind, attributeA, attributeB and direction.
  const int32_t words[4][4] = {{1, 5, -1, 0}, {0, 0, 0, 0}, {1, 5, -1, 1}, {0, 0, 0, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(d.channels[i].channelId, i);
    EXPECT_EQ(d.channels[i].channelNumber, 0);
    EXPECT_EQ(d.channels[i].kind, words[i][0]);
    EXPECT_EQ(d.channels[i].attributeA, words[i][1]);
    EXPECT_EQ(d.channels[i].attributeB, words[i][2]);
    EXPECT_EQ(static_cast<int32_t>(d.channels[i].direction), words[i][3]);
    EXPECT_EQ(d.channels[i].modeCount, 0xCC);  // not written
  }
  EXPECT_EQ(static_cast<uint32_t>(d.videoSources.count), 0xCCCCCCCCu);  // not written
}

TEST_F(VirtualCardTest, EmulatedLayouts) {
  CardDescription d;
  // The record starts from zeros here, so a count of 0 can mean untouched, while -1 must have been
  // put there by the layout.
  memset(&d, 0, sizeof(d));
  FillVirtualCardLayout(0x6050, 0x0010, &d);
  EXPECT_EQ(d.cardType, 0x6050u);
  EXPECT_EQ(d.channelCount, 1u);
  EXPECT_EQ(d.channels[0].kind, 4);
  EXPECT_EQ(d.channels[0].modeCount, 17);
  EXPECT_EQ(d.channels[0].modes[16], 15);
  EXPECT_EQ(d.syncSources.count, 2);
  EXPECT_EQ(d.syncSources.ids[1], 32);
  EXPECT_EQ(d.videoSources.count, 4);
  EXPECT_EQ(d.extraSources[0].count, 1);
  EXPECT_EQ(d.extraSources[0].ids[0], 11);
  EXPECT_EQ(d.extraSources[1].count, -1);
  EXPECT_EQ(d.extraSources[2].count, -1);

  memset(&d, 0, sizeof(d));
  FillVirtualCardLayout(0x5510, 0x0010, &d);
  EXPECT_EQ(d.channelCount, 3u);
  EXPECT_EQ(d.channels[2].channelNumber, 1);
  EXPECT_EQ(d.channels[1].direction, 1u);
  EXPECT_EQ(d.syncSources.count, -1);
  EXPECT_EQ(d.audioSources.count, -1);
  EXPECT_EQ(d.videoSources.ids[1], 18);

  memset(&d, 0, sizeof(d));
  FillVirtualCardLayout(0x5500, 0x0010, &d);
  EXPECT_EQ(d.channelCount, 6u);
  EXPECT_EQ(d.channels[5].channelNumber, 1);
  EXPECT_EQ(d.channels[5].modeCount, 2);
  EXPECT_EQ(d.extraSources[1].count, 0);  // not written after the fourth list

  memset(&d, 0, sizeof(d));
  FillVirtualCardLayout(0x6500, 0x0010, &d);
  EXPECT_EQ(d.cardType, 0x6500u);
  EXPECT_EQ(d.channelCount, 4u);
}

// Through the facade: open without hardware, one frame per period with the fill pattern, and
// audio blocks by the tick.
TEST_F(VirtualCardTest, ThroughTheFacade) {
  CIoAPI* api = new CIoAPI(0x0010, 0);
  ASSERT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  api->m_uiLastInputStatus = 1;  // the signal status query reported lock
  CVirtualCard* card = api->GetVirtualCardObject();
  uint64_t t = 0;
  card->GetTime(0, &t);
  const int64_t period = 400000;
  // ToPeriodOffset reads the fixture's card, so the same step is worked out here from the facade's
  // card. A time of 1000000 gives 400000 - 200000 + 10000 = 210000, which ends 1 ms into the next
  // period.
  kernelsim::advance(period - static_cast<int64_t>(t) % period + 10000);

  uint64_t stamp = 0, audio = 0;
  uint32_t status = 9;
  std::vector<int64_t> frames, blocks;
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(api->Io_GetVideoCaptureBufferStatus(1, &status), IOAPI_OK);
    // The status before the first read is left unchecked. At i = 1 the first frame still covers
    // the period, hence 1; later periods begin with a frame waiting, hence 0.
    if (i > 0) EXPECT_EQ(status, i == 1 ? 1u : 0u) << i;
    EXPECT_EQ(api->Io_ReadOneVideoFrame(1, &stamp, frame_.data()), IOAPI_OK);
    // A null buffer will do, because the card does not write audio data.
    EXPECT_EQ(api->Io_ReadOneAudioFrame(0, &audio, nullptr), IOAPI_OK);
    frames.push_back(static_cast<int64_t>(stamp));
    blocks.push_back(static_cast<int64_t>(audio));
    kernelsim::advance(period);
  }
  // The second read falls in the period the first frame already covers.
  EXPECT_EQ(frames[1], frames[0]);
  // Starts at 2 because the reads at i = 1 delivered nothing and repeated the earlier stamps.
  for (int i = 2; i < 6; ++i) {
    EXPECT_EQ(frames[i] - frames[i - 1], period);
    EXPECT_EQ(blocks[i] - blocks[i - 1], period);
  }
  EXPECT_EQ(frame_[0], 16 + 5);
  EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
  delete api;
}

}  // namespace
}  // namespace facadetest
