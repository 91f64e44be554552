// Playback through the card access layer on the PlivexSDIII card model (0x7130), a studio board
// with an output: frames and audio blocks to the card's playback rings through DMA engine 0x1800,
// the times the playout writes with them, and the card's output as its log records it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/frame_sizes.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "Platform/Ks/ksmedia.h"
#include "Runtime/byte_order.h"
#include "Runtime/lock_guards.h"
#include "tests/support/open_output.h"
#include "tests/support/sim_card.h"

namespace {

constexpr uint32_t kMode1080i50 = 31;
constexpr LONGLONG kPeriod = 400000;
constexpr uint32_t kFrameBytes = 1920 * 1080 * 2;
// One capture channel, so the playback rings follow its eight frames and blocks.
constexpr uint32_t kVideoPlaybackBase = 41717760;
constexpr uint32_t kFrameStride = 5184000;
constexpr uint32_t kA7Dma = 0x1800;

KS_VIDEOINFOHEADER header(int32_t width, int32_t height, LONGLONG period) {
  KS_VIDEOINFOHEADER h{};
  h.AvgTimePerFrame = period;
  h.bmiHeader.biSize = 40;
  h.bmiHeader.biWidth = width;
  h.bmiHeader.biHeight = height;
  h.bmiHeader.biBitCount = 16;
  h.bmiHeader.biCompression = FOURCC_YUY2;
  h.bmiHeader.biSizeImage = uint32_t(width) * uint32_t(height) * 2;
  return h;
}

// A frame whose every byte tells its number and place.
std::vector<uint8_t> frame(uint32_t number, uint32_t bytes = kFrameBytes) {
  std::vector<uint8_t> f(bytes);
  for (uint32_t i = 0; i < bytes; i++) f[i] = uint8_t(number * 7 + i / 4096);
  return f;
}

// One 40-ms block of a continuous ramp: sample k of the stream is k (left) and -k (right).
std::vector<uint8_t> block(uint32_t number) {
  std::vector<uint8_t> b(7680);
  for (uint32_t s = 0; s < 1920; s++) {
    const int16_t v = int16_t(number * 1920 + s);
    const int16_t w = int16_t(-v);
    std::memcpy(&b[4 * s], &v, 2);
    std::memcpy(&b[4 * s + 2], &w, 2);
  }
  return b;
}

class PlaybackDmaTest : public simcard::CardTest {
 protected:
  void SetUp() override {
    simcard::CardTest::SetUp();
    cardsim::Card& card = make_card("sdiii", {}, false);
    card_ = &card;
    // The output plays at the frame rate of the channel's timing.
    ASSERT_TRUE(card.A7()->SetMode(0, kMode1080i50));
    d_ = add_and_start(card);
    ASSERT_NE(d_, nullptr);
    t_ = tolvane(d_);
  }
  void start_video(uint32_t mode = kMode1080i50) {
    KMutexGuard api(t_->m_api_mutex);
    t_->TolvaneStartDmaReadVideo(mode);
  }
  void start_audio() {
    KMutexGuard api(t_->m_api_mutex);
    t_->TolvaneStartDmaReadAudio();
  }
  uint32_t reg(uint32_t offset) { return card_->Registers().Peek(offset); }
  LONGLONG card_time() { return card_->CardTime(); }

  cardsim::Card* card_ = nullptr;
  PKSDEVICE d_ = nullptr;
  CTolvaneAPI* t_ = nullptr;
};

// The card's audio layout: 16-byte frames, left in bytes 0-1 and right in 4-5, big-endian; the
// other bytes of each frame stay as they were.
TEST(PackCardAudio, LaysStereoFramesIntoSixteenByteCardFrames) {
  const uint8_t pcm[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  std::vector<uint8_t> card(32, 0xEE);
  ASSERT_TRUE(pack_card_audio(card.data(), pcm, 8));
  const std::vector<uint8_t> expected = {0x02, 0x01, 0xEE, 0xEE, 0x04, 0x03, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE,
                                         0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0x06, 0x05, 0xEE, 0xEE, 0x08, 0x07,
                                         0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(card, expected);
  std::vector<uint8_t> back(8);
  ASSERT_TRUE(unpack_card_audio(back.data(), card.data(), 8));
  EXPECT_EQ(0, std::memcmp(back.data(), pcm, 8));
  EXPECT_FALSE(pack_card_audio(card.data(), pcm, 6));
  EXPECT_FALSE(pack_card_audio(nullptr, pcm, 8));
  EXPECT_FALSE(pack_card_audio(card.data(), nullptr, 8));
}

// The timing values: a stored 0 gives the default.
TEST(PlaybackTiming, DefaultsAndStoredValues) {
  CConfig c;
  EXPECT_EQ(c.video_lead(400000), 800000);
  EXPECT_EQ(c.audio_lead(400000), 1400000);
  EXPECT_EQ(c.video_window(), 2000000);
  EXPECT_EQ(c.audio_window(), 2000000);
  c.playback_video_lead = 5;
  c.playback_audio_lead = 6;
  c.playback_video_window = 7;
  c.playback_audio_window = 8;
  EXPECT_EQ(c.video_lead(400000), 5);
  EXPECT_EQ(c.audio_lead(400000), 6);
  EXPECT_EQ(c.video_window(), 7);
  EXPECT_EQ(c.audio_window(), 8);
}

// Without the playback switch the card access layer has no playback buffer and sends nothing.
TEST_F(PlaybackDmaTest, WithoutTheSwitchNothingIsSent) {
  if (render_enabled()) GTEST_SKIP() << "the playback switch is on in this build";
  EXPECT_EQ(ext(d_)->playback_buffer, nullptr);
  const std::vector<uint8_t> f = frame(1);
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  EXPECT_EQ(t_->dma_video_to_card(f.data(), kFrameBytes, 0, &h), 0u);
  EXPECT_EQ(t_->dma_audio_to_card(block(0).data(), 7680, 0), 0u);
}

class PlaybackOnTest : public PlaybackDmaTest {
 protected:
  void SetUp() override {
    if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
    PlaybackDmaTest::SetUp();
  }
};

// At open the output gets one black frame, in the video ring's first buffer at the mode's size,
// and behind it one silent block: the open's last transfer.
// Once the output runs, the black frame shows first, and the silent block goes with the next
// transfer.
TEST_F(PlaybackOnTest, OpenLeavesOneBlackFrameAndOneSilentBlock) {
  const uint32_t ch = t_->playback_hw_channel();
  const uint32_t audio_at = reg(kA7Dma);
  EXPECT_EQ(reg(kA7Dma + 8), 30720u);
  std::vector<uint8_t> card_block(30720, 0xEE);
  ASSERT_TRUE(card_->Memory().Read(audio_at, card_block.data(), 30720));
  EXPECT_TRUE(simcard::silent_card_block(card_block));
  std::vector<uint8_t> picture(kFrameBytes + 4096);
  ASSERT_TRUE(card_->Memory().Read(kVideoPlaybackBase, picture.data(), picture.size()));
  std::vector<uint8_t> black(kFrameBytes);
  for (uint32_t i = 0; i < kFrameBytes; i++) black[i] = i % 2 ? 0x80 : 0x10;
  EXPECT_EQ(std::mismatch(black.begin(), black.end(), picture.begin()).first - black.begin(), kFrameBytes)
      << "black 4:2:2 over the whole frame";
  EXPECT_EQ(picture[kFrameBytes], 0) << "nothing past the mode's size";
  uint32_t written = 9;
  ASSERT_TRUE(t_->io_api->GetFpgaProxy()->GetVideoPlaybackBufferWriteNo(&written, ch));
  EXPECT_EQ(written, 1u) << "the black frame handed over";

  card_->Rings()->KeepOutputBytes(16);
  start_video();
  start_audio();
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  ASSERT_EQ(t_->write_video_to_card(frame(1).data(), kFrameBytes, 0, &h), 0u);
  ASSERT_EQ(t_->write_audio_to_card(block(1).data(), 7680, 0), 0u);
  kernelsim::advance(20 * kPeriod);
  const std::vector<cardsim::RingModel::OutputEntry> video = card_->Rings()->OutputLog(ch, true);
  ASSERT_GE(video.size(), 1u);
  EXPECT_TRUE(std::equal(video[0].bytes.begin(), video[0].bytes.end(), black.begin())) << "black shows first";
  const std::vector<cardsim::RingModel::OutputEntry> audio = card_->Rings()->OutputLog(ch, false);
  ASSERT_GE(audio.size(), 1u);
  EXPECT_TRUE(simcard::silent_card_block(audio[0].bytes)) << "silence plays first";
}

// Frames go through engine 0x1800 into the playback ring's buffers one by one; each is shown by
// the card's output, in order, at the time written with it.
TEST_F(PlaybackOnTest, FramesReachThePlaybackRingThroughTheA7EngineAndShowInOrder) {
  card_->Rings()->KeepOutputBytes(64);
  start_video();
  kernelsim::advance(10 * kPeriod);  // the output has shown the open's black frame
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  const uint32_t ch = t_->playback_hw_channel();
  std::vector<LONGLONG> written;
  constexpr uint32_t kFrames = 12;
  for (uint32_t i = 0; i < kFrames; i++) {
    const std::vector<uint8_t> f = frame(i);
    uint32_t result = 1;
    result = t_->write_video_to_card(f.data(), kFrameBytes, i * kPeriod, &h);
    ASSERT_EQ(result, 0u) << i;
    // Buffer 0 holds the open's black frame.
    EXPECT_EQ(reg(kA7Dma), kVideoPlaybackBase + ((i + 1) % 8) * kFrameStride) << i;
    EXPECT_EQ(reg(kA7Dma + 8), kFrameBytes);
    const uint64_t stamp = uint64_t(reg(0x3014 + 0x200 * ch)) << 32 | reg(0x3010 + 0x200 * ch);
    written.push_back(LONGLONG(stamp * 100));
    kernelsim::advance(kPeriod);  // frames arrive at their rate
  }
  // Written times: presentation time minus the first, plus the card time at the first frame,
  // plus the lead of two frame periods.
  for (uint32_t i = 1; i < kFrames; i++) EXPECT_NEAR(written[i] - written[0], LONGLONG(i) * kPeriod, 100) << i;
  kernelsim::advance(20 * kPeriod);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card_->Rings()->OutputLog(ch, true), true);
  // The last frame waits for a later transfer to hand it over.
  ASSERT_EQ(log.size(), kFrames - 1);
  for (uint32_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(log[i].written_time / 100, written[i] / 100);
    EXPECT_GE(log[i].card_time / 100, written[i] / 100);
    EXPECT_LT(log[i].card_time - written[i], kPeriod);
    ASSERT_EQ(log[i].bytes.size(), 64u);
    EXPECT_EQ(log[i].bytes[0], uint8_t(i * 7));
    if (i) EXPECT_EQ(log[i].card_time - log[i - 1].card_time, kPeriod);
  }
  EXPECT_EQ(t_->video_stats.out, kFrames);
  EXPECT_EQ(t_->video_stats.skip, 0u);
}

// The card plays at most the mode's size: a frame with more bytes than that is cut to it, a
// picture larger than the bytes it came with is refused, and one of another size is scaled.
TEST_F(PlaybackOnTest, FrameSizesAgainstTheMode) {
  start_video();
  uint8_t* data = static_cast<uint8_t*>(ext(d_)->playback_buffer) + 4096;
  const KS_VIDEOINFOHEADER exact = header(1920, 1080, kPeriod);
  std::vector<uint8_t> big = frame(3, kFrameBytes + 8192);
  std::memset(data + kFrameBytes, 0x5A, 8192);
  ASSERT_EQ(t_->dma_video_to_card(big.data(), uint32_t(big.size()), 0, &exact), 1u);
  EXPECT_EQ(reg(kA7Dma + 8), kFrameBytes);
  EXPECT_EQ(data[kFrameBytes], 0x5A) << "nothing copied past the mode's size";
  kernelsim::advance_ms(20);

  const KS_VIDEOINFOHEADER lying = header(1280, 720, kPeriod);
  const std::vector<uint8_t> small = frame(4, 1000);
  EXPECT_EQ(t_->dma_video_to_card(small.data(), uint32_t(small.size()), 0, &lying), 0u) << "a picture past its bytes";
  // The same bytes described as the picture they hold is scaled up to the mode.
  const KS_VIDEOINFOHEADER narrow = header(1918, 1080, kPeriod);
  const std::vector<uint8_t> n = frame(5, 1918 * 1080 * 2);
  EXPECT_EQ(t_->dma_video_to_card(n.data(), uint32_t(n.size()), 0, &narrow), 1u);
  EXPECT_EQ(reg(kA7Dma + 8), kFrameBytes);
}

// A frame whose target has already passed plays at the card's current time and counts a skip;
// the next frame re-synchronises.
TEST_F(PlaybackOnTest, APastTargetPlaysNowWithOneSkip) {
  start_video();
  t_->playback_video_lead = 1;  // due at once: the target is past by the time it is compared
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  const std::vector<uint8_t> f = frame(0);
  ASSERT_EQ(t_->write_video_to_card(f.data(), kFrameBytes, 0, &h), 0u);
  kernelsim::advance(kPeriod);
  ASSERT_EQ(t_->write_video_to_card(f.data(), kFrameBytes, kPeriod / 2, &h), 0u);
  EXPECT_EQ(t_->video_stats.skip, 1u);
  EXPECT_TRUE(t_->video_playout.late);
  const uint32_t resyncs = t_->video_stats.resync;
  kernelsim::advance(kPeriod);
  ASSERT_EQ(t_->write_video_to_card(f.data(), kFrameBytes, kPeriod, &h), 0u);
  EXPECT_EQ(t_->video_stats.resync, resyncs + 1);
}

// Audio timing rules, each on its own sequence of block times.
TEST_F(PlaybackOnTest, AudioTimingTable) {
  struct Case {
    const char* name;
    std::vector<LONGLONG> times;
    uint32_t input_discontinuities, resyncs;
  };
  const Case cases[] = {
      {"blocks 400,000 apart", {0, 400000, 800000, 1200000}, 0, 1},
      {"one block 400,001 after", {0, 400000, 800001}, 1, 1},
      {"a 640-ms gap re-synchronises", {0, 400000, 400000 + 6400001}, 1, 2},
      {"an earlier time re-synchronises", {0, 400000, 0}, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    start_audio();
    t_->audio_stats = {};
    for (LONGLONG time : c.times) {
      const std::vector<uint8_t> b = block(0);
      EXPECT_NE(t_->write_audio_to_card_imp(b.data(), 7680, time), 1);
      kernelsim::advance(kPeriod);  // blocks arrive at their rate
    }
    EXPECT_EQ(t_->audio_stats.input_discontinuities, c.input_discontinuities);
    EXPECT_EQ(t_->audio_stats.resync, c.resyncs);
    kernelsim::advance(10 * kPeriod);
  }
}

// Audio blocks go to the audio playback ring 40 ms apart at their targets, packed into the card's
// layout, with no discontinuity; the card plays them as one continuous stream.
TEST_F(PlaybackOnTest, AudioBlocksPlayContinuously) {
  start_audio();
  const uint32_t ch = t_->playback_hw_channel();
  constexpr uint32_t kBlocks = 20;
  for (uint32_t i = 0; i < kBlocks; i++) {
    const std::vector<uint8_t> b = block(i);
    ASSERT_EQ(t_->write_audio_to_card(b.data(), 7680, LONGLONG(i) * kPeriod), 0u) << i;
    kernelsim::advance(kPeriod);
  }
  EXPECT_EQ(t_->audio_stats.target_discontinuities, 0u);
  EXPECT_EQ(t_->audio_stats.input_discontinuities, 0u);
  EXPECT_EQ(t_->audio_stats.late, 0u);
  kernelsim::advance(10 * kPeriod);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card_->Rings()->OutputLog(ch, false), false);
  ASSERT_GE(log.size(), 15u);
  int16_t expected = 0;
  for (size_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    if (i) EXPECT_EQ(log[i].written_time - log[i - 1].written_time, kPeriod);
    ASSERT_EQ(log[i].bytes.size(), 30720u);
    for (uint32_t s = 0; s < 1920; s++) {
      const int16_t left = int16_t(log[i].bytes[16 * s] << 8 | log[i].bytes[16 * s + 1]);
      const int16_t right = int16_t(log[i].bytes[16 * s + 4] << 8 | log[i].bytes[16 * s + 5]);
      ASSERT_EQ(left, expected) << s;
      ASSERT_EQ(right, int16_t(-expected)) << s;
      expected++;
    }
  }
}

// A late audio block (due sooner than 80 ms from now) is dropped and re-synchronises the next.
TEST_F(PlaybackOnTest, ALateAudioBlockIsDropped) {
  start_audio();
  t_->playback_audio_lead = 400000;
  const std::vector<uint8_t> b = block(0);
  EXPECT_EQ(t_->write_audio_to_card_imp(b.data(), 7680, 0), -1);
  EXPECT_EQ(t_->audio_stats.late, 1u);
  t_->playback_audio_lead = 0;
  EXPECT_EQ(t_->write_audio_to_card_imp(b.data(), 7680, 400000), 0);
  EXPECT_EQ(t_->audio_stats.resync, 2u);
}

// The ring full (the output not started, so nothing plays out of it): the A7 audio path refuses,
// and gives the block up from the tenth refusal on so the writer does not stall.
TEST_F(PlaybackOnTest, TheTenthRefusedAudioBlockIsGivenUp) {
  const std::vector<uint8_t> b = block(0);
  uint32_t sent = 0;
  for (; sent < 16; sent++) {
    if (!t_->dma_audio_to_card(b.data(), 7680, 0)) break;
    kernelsim::advance_ms(1);  // the block's transfer ends
  }
  ASSERT_GE(sent, 7u);
  ASSERT_LT(sent, 16u) << "the ring never filled";
  t_->audio_refusals = 0;
  for (uint32_t i = 1; i <= 12; i++)
    EXPECT_EQ(t_->dma_audio_to_card(b.data(), 7680, 0), i >= 10 ? CConfig::kAudioGivenUp : 0u) << i;
}

// A frame's transfer still running when an audio block comes: the block waits for the engine (its
// refusals do not count towards the ten) and is sent once the frame is in; the card plays it.
TEST_F(PlaybackOnTest, AnAudioBlockBehindAFrameTransferIsSentOnceTheEngineIsIdle) {
  start_video();
  start_audio();
  const uint32_t ch = t_->playback_hw_channel();
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  const std::vector<uint8_t> f = frame(0);
  constexpr uint32_t kBlocks = 6;
  const int64_t start = kernelsim::now();
  for (uint32_t i = 0; i < kBlocks; i++) {
    ASSERT_EQ(t_->write_video_to_card(f.data(), kFrameBytes, LONGLONG(i) * kPeriod, &h), 0u) << i;
    ASSERT_NE(reg(0x1B80), 0u) << "the frame is still on its way";
    const std::vector<uint8_t> b = block(i);
    ASSERT_EQ(t_->write_audio_to_card(b.data(), 7680, LONGLONG(i) * kPeriod), 0u) << i;
    EXPECT_EQ(t_->audio_stats.out, i + 1);
    kernelsim::advance(start + (i + 1) * kPeriod - kernelsim::now());  // the writes' waits count
  }
  kernelsim::advance(10 * kPeriod);
  const std::vector<cardsim::RingModel::OutputEntry> log =
      simcard::after_open(card_->Rings()->OutputLog(ch, false), false);
  ASSERT_EQ(log.size(), kBlocks - 1) << "the last block waits for a later transfer to hand it over";
  // The stream ends: the last block is handed over without one.
  t_->finish_playback_transfers();
  EXPECT_FALSE(t_->audio_advance_pending || t_->video_advance_pending);
  kernelsim::advance(10 * kPeriod);
  const std::vector<cardsim::RingModel::OutputEntry> all =
      simcard::after_open(card_->Rings()->OutputLog(ch, false), false);
  ASSERT_EQ(all.size(), kBlocks);
  for (size_t i = 0; i < all.size(); i++) {
    ASSERT_EQ(all[i].bytes.size(), 30720u);
    const int16_t first = int16_t(all[i].bytes[0] << 8 | all[i].bytes[1]);
    EXPECT_EQ(first, int16_t(i * 1920)) << i;
  }
}

// The engine never finishing: a frame transfer gives up after a bounded wait instead of hanging.
// The SDK's playback queries answer from the card's rings: an idle ring is empty (0), eight
// frames due in 10 s fill it (2, eight buffers).
TEST_F(PlaybackOnTest, TheSdksBufferQueriesReadTheRings) {
  start_video();
  kernelsim::advance(10 * kPeriod);  // the output has shown the open's black frame
  iosdk::CIoAPI* io = t_->io_api;
  const uint32_t channel = t_->get_playback_channel();
  uint32_t status = 9, count = 9;
  ASSERT_EQ(io->Io_GetVideoPlaybackBufferStatus(channel, &status), iosdk::IOAPI_OK);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(io->Io_GetVideoPlaybackBufferfullNumber(&count, channel), iosdk::IOAPI_OK);
  EXPECT_EQ(count, 0u);
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  const LONGLONG later = card_time() + 100000000;
  for (uint32_t i = 0; i < 8; i++) ASSERT_EQ(t_->dma_video_to_card(frame(i).data(), kFrameBytes, later, &h), 1u) << i;
  // An audio block moves the ring past the last frame once the engine is idle.
  for (uint32_t tries = 0; t_->dma_audio_to_card(block(0).data(), 7680, later) == 0 && tries < 100; tries++)
    kernelsim::advance_ms(1);
  ASSERT_EQ(io->Io_GetVideoPlaybackBufferStatus(channel, &status), iosdk::IOAPI_OK);
  EXPECT_EQ(status, 2u);
  ASSERT_EQ(io->Io_GetVideoPlaybackBufferfullNumber(&count, channel), iosdk::IOAPI_OK);
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(t_->dma_video_to_card(frame(8).data(), kFrameBytes, later, &h), 0u) << "a full ring refuses";
}

TEST_F(PlaybackOnTest, AVideoTransferGivesUpWhenTheEngineNeverFinishes) {
  start_video();
  card_->SetFault("dma-never", "", nullptr);
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  const std::vector<uint8_t> f = frame(0);
  ASSERT_EQ(t_->dma_video_to_card(f.data(), kFrameBytes, 0, &h), 1u);
  const int64_t before = kernelsim::now();
  EXPECT_EQ(t_->dma_video_to_card(f.data(), kFrameBytes, 0, &h), 0u);
  EXPECT_LE(kernelsim::now() - before, 11000000);
}

}  // namespace

namespace {

// The boards that play: frames go to the playback area (after the capture rings where the board
// has a capture channel, else from 0), and the output shows them in order, one per 1080i50 frame.
struct PlayingBoard {
  const char* key;
  uint32_t video_base;
};

class PlayingBoardTest : public simcard::CardTest, public ::testing::WithParamInterface<PlayingBoard> {};

TEST_P(PlayingBoardTest, FramesGoToThePlaybackAreaAndShowInOrderAtTheModesRate) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  cardsim::Card& card = make_card(GetParam().key, {}, false);
  card.Rings()->KeepOutputBytes(64);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = tolvane(d);
  {
    KMutexGuard api(t->m_api_mutex);
    t->TolvaneStartDmaReadVideo(kMode1080i50);
  }
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  const uint32_t ch = t->playback_hw_channel();
  constexpr uint32_t kFrames = 10;
  const int64_t start = kernelsim::now();
  for (uint32_t i = 0; i < kFrames; i++) {
    const std::vector<uint8_t> f = frame(i);
    ASSERT_EQ(t->write_video_to_card(f.data(), kFrameBytes, LONGLONG(i) * kPeriod, &h), 0u) << i;
    // Buffer 0 holds the open's black frame.
    EXPECT_EQ(card.Registers().Peek(kA7Dma), GetParam().video_base + ((i + 1) % 8) * kFrameStride) << i;
    kernelsim::advance(start + (i + 1) * kPeriod - kernelsim::now());
  }
  kernelsim::advance(10 * kPeriod);
  const std::vector<cardsim::RingModel::OutputEntry> log = simcard::after_open(card.Rings()->OutputLog(ch, true), true);
  ASSERT_EQ(log.size(), kFrames - 1);
  for (uint32_t i = 0; i < log.size(); i++) {
    SCOPED_TRACE(i);
    ASSERT_EQ(log[i].bytes.size(), 64u);
    EXPECT_EQ(log[i].bytes[0], uint8_t(i * 7));
    if (i) EXPECT_EQ(log[i].card_time - log[i - 1].card_time, kPeriod);
  }
}

INSTANTIATE_TEST_SUITE_P(Boards, PlayingBoardTest,
                         ::testing::Values(PlayingBoard{"sdiii", kVideoPlaybackBase},
                                           PlayingBoard{"devadero", kVideoPlaybackBase}, PlayingBoard{"rt200", 0},
                                           PlayingBoard{"dedazuruv", 0}),
                         [](const ::testing::TestParamInfo<PlayingBoard>& info) {
                           return std::string(info.param.key);
                         });

}  // namespace

namespace {

// The open's black frame and silent block on a card whose transfers never finish: the open goes on
// after bounded waits (1 s for room on the A7 engine; on the first generation a transfer not
// completed within 250 ms is given up: the frame's once, the block's tried again for 1 s).
class OpenOnAStuckEngineTest : public simcard::CardTest,
                               public ::testing::WithParamInterface<std::pair<const char*, LONGLONG>> {};

TEST_P(OpenOnAStuckEngineTest, TheOpenGoesOnAfterBoundedWaits) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  const auto [key, bound] = GetParam();
  cardsim::Card& plain = make_card(key, {}, false);
  int64_t before = kernelsim::now();
  ASSERT_NE(add_and_start(plain), nullptr);
  const int64_t usual = kernelsim::now() - before;
  cardsim::Card& stuck = make_card(key, {}, false);
  ASSERT_TRUE(stuck.SetFault("dma-never", "", nullptr));
  before = kernelsim::now();
  ASSERT_NE(add_and_start(stuck), nullptr);
  const int64_t took = kernelsim::now() - before;
  EXPECT_GE(took - usual, bound - 1000000);
  EXPECT_LE(took - usual, bound + 1000000);
}

INSTANTIATE_TEST_SUITE_P(Cards, OpenOnAStuckEngineTest,
                         ::testing::Values(std::pair<const char*, LONGLONG>{"sdiii", 10000000},
                                           std::pair<const char*, LONGLONG>{"px6000", 12500000}),
                         [](const auto& info) { return std::string(info.param.first); });

}  // namespace

namespace {

// The first generation on the Px6000 model: each frame and block goes to the card by one raw
// transfer (0x1010) into the ring's next buffer, with its target time / 100 in the time
// registers; SD modes lay their lines at a 1,600-byte pitch.
class FirstGenerationPlaybackTest : public simcard::CardTest {
 protected:
  void SetUp() override {
    if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
    simcard::CardTest::SetUp();
    card_ = &make_card("px6000", {}, false);
    d_ = add_and_start(*card_);
    ASSERT_NE(d_, nullptr);
    t_ = tolvane(d_);
  }
  std::vector<uint8_t> card_bytes(uint32_t address, uint32_t length) {
    std::vector<uint8_t> out(length);
    EXPECT_TRUE(card_->Memory().Read(address, out.data(), length));
    return out;
  }
  uint32_t reg(uint32_t offset) { return card_->Registers().Peek(offset); }
  // A ring's write index as the card answers it.
  uint32_t write_index(uint32_t status) {
    auto lock = card_->Lock();
    return card_->Registers().Read(status, 0) & 7;
  }
  cardsim::Card* card_ = nullptr;
  PKSDEVICE d_ = nullptr;
  CTolvaneAPI* t_ = nullptr;
};

TEST_F(FirstGenerationPlaybackTest, FramesGoByRawTransferToTheRingsBuffers) {
  {
    KMutexGuard api(t_->m_api_mutex);
    t_->TolvaneStartDmaReadVideo(kMode1080i50);
  }
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  const uint32_t first = write_index(0x3008);
  for (uint32_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    const std::vector<uint8_t> f = frame(i + 1);
    const LONGLONG target = 123456700 + LONGLONG(i) * kPeriod;
    ASSERT_EQ(t_->dma_video_to_card(f.data(), kFrameBytes, target, &h), 1u);
    EXPECT_EQ(reg(0x300C), uint32_t(target / 100));
    EXPECT_EQ(reg(0x3010), 0u);
    const uint32_t slot = (first + i) % 8;
    EXPECT_EQ(card_bytes(41472000 + slot * 5184000 + 4096 * 100, 4096),
              std::vector<uint8_t>(f.begin() + 4096 * 100, f.begin() + 4096 * 101));
  }
  // Audio: one 30,720-byte card block per 7680 bytes of PCM.
  const std::vector<uint8_t> b = block(3);
  const uint32_t audio_slot = write_index(0x2008);
  ASSERT_EQ(t_->dma_audio_to_card(b.data(), 7680, 5000000), 1u);
  EXPECT_EQ(reg(0x200C), 50000u);
  std::vector<uint8_t> packed(30720);
  std::memcpy(packed.data(), card_bytes(0x4F56000 + audio_slot * 30720, 30720).data(), 30720);
  std::vector<uint8_t> pcm(7680);
  ASSERT_TRUE(unpack_card_audio(pcm.data(), packed.data(), 7680));
  EXPECT_EQ(pcm, b);
}

// At open one raw transfer puts a black frame into the video ring's first buffer and one a silent
// block into the audio ring's first; each ring moves on by one.
TEST_F(FirstGenerationPlaybackTest, OpenLeavesOneBlackFrameAndOneSilentBlock) {
  EXPECT_EQ(write_index(0x3008), 1u);
  EXPECT_EQ(write_index(0x2008), 1u);
  uint32_t width = 0, height = 0;
  const uint32_t bytes = t_->playback_frame_bytes(&width, &height);
  ASSERT_GT(bytes, 0u);
  const std::vector<uint8_t> picture = card_bytes(41472000, bytes);
  for (uint32_t i = 0; i < bytes; i++) ASSERT_EQ(picture[i], i % 2 ? 0x80 : 0x10) << i;
  EXPECT_TRUE(simcard::silent_card_block(card_bytes(0x4F56000, 30720)));
}

// A frame taken from the playback buffer's own data area (as the open's black frame is) lands
// whole at the 1,600-byte pitch: no line overwrites one still to be moved.
TEST_F(FirstGenerationPlaybackTest, AnSdFrameMovedInPlaceKeepsEveryLine) {
  constexpr uint32_t kPal = 1;
  {
    KMutexGuard api(t_->m_api_mutex);
    t_->TolvaneStartDmaReadVideo(kPal);
  }
  const KS_VIDEOINFOHEADER h = header(720, 576, kPeriod);
  uint8_t* data = static_cast<uint8_t*>(ext(d_)->playback_buffer) + 4096;
  for (uint32_t y = 0; y < 576; y++) std::memset(data + y * 1440, int(y & 0xFF), 1440);
  const uint32_t slot = write_index(0x3008);
  ASSERT_EQ(t_->dma_video_to_card(data, 720 * 576 * 2, 0, &h), 1u);
  const uint32_t base = 41472000 + slot * 5184000;
  for (uint32_t y = 0; y < 576; y++)
    ASSERT_EQ(card_bytes(base + y * 1600, 1440), std::vector<uint8_t>(1440, uint8_t(y & 0xFF))) << y;
}

TEST_F(FirstGenerationPlaybackTest, SdFramesLieAtTheSixteenHundredBytePitch) {
  constexpr uint32_t kPal = 1;
  {
    KMutexGuard api(t_->m_api_mutex);
    t_->TolvaneStartDmaReadVideo(kPal);
  }
  const KS_VIDEOINFOHEADER h = header(720, 576, kPeriod);
  std::vector<uint8_t> f(720 * 576 * 2);
  for (uint32_t y = 0; y < 576; y++) std::memset(&f[y * 1440], int(y & 0xFF), 1440);
  const uint32_t slot = write_index(0x3008);
  ASSERT_EQ(t_->dma_video_to_card(f.data(), uint32_t(f.size()), 0, &h), 1u);
  const uint32_t base = 41472000 + slot * 5184000;
  for (uint32_t y : {0u, 1u, 300u, 575u}) {
    SCOPED_TRACE(y);
    EXPECT_EQ(card_bytes(base + y * 1600, 1440), std::vector<uint8_t>(1440, uint8_t(y & 0xFF)));
  }
}

// A frame sent by a playback thread whose transfer the card never completes: the card pulled and
// its removal told, the thread's wait ends then, not after its 6-s bound, and the frame is not sent.
struct PulledTransfer {
  CTolvaneAPI* tolvane;
  const uint8_t* frame;
  KS_VIDEOINFOHEADER header;
  uint32_t sent = 2;
  int64_t ended = 0;
  KEVENT done;
};

VOID send_frame_thread(PVOID context) {
  auto* p = static_cast<PulledTransfer*>(context);
  p->sent = p->tolvane->dma_video_to_card(p->frame, kFrameBytes, 0, &p->header);
  p->ended = kernelsim::now();
  KeSetEvent(&p->done, 0, FALSE);
}

TEST_F(FirstGenerationPlaybackTest, ATransferOfAPulledCardEndsWithTheRemovalNotice) {
  {
    KMutexGuard api(t_->m_api_mutex);
    t_->TolvaneStartDmaReadVideo(kMode1080i50);
  }
  ASSERT_TRUE(card_->SetFault("dma-never", "", nullptr));
  const std::vector<uint8_t> f = frame(1);
  PulledTransfer p{t_, f.data(), header(1920, 1080, kPeriod)};
  KeInitializeEvent(&p.done, NotificationEvent, FALSE);
  HANDLE h = nullptr;
  ASSERT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, send_frame_thread, &p),
            STATUS_SUCCESS);
  ZwClose(h);
  kernelsim::advance_ms(100);
  ASSERT_EQ(p.sent, 2u) << "the transfer waits for the card";
  card_->SurpriseRemove();
  const int64_t pulled = kernelsim::now();
  kssim::surprise_removal(d_);
  LARGE_INTEGER bound;
  bound.QuadPart = -70000000;  // past the transfer's own 6-s bound
  ASSERT_EQ(KeWaitForSingleObject(&p.done, Executive, KernelMode, FALSE, &bound), STATUS_SUCCESS);
  EXPECT_EQ(p.sent, 0u) << "a frame the card never took is not reported sent";
  EXPECT_LE(p.ended - pulled, 10000) << "the wait ended with the removal notice";
  ASSERT_TRUE(kernelsim::settle());
}

}  // namespace

namespace {

// A card that answers nothing for a moment while frames are written to it: an A7 card hung for
// 20 ms (it reads all ones), a first-generation card leaving the write-back reads of one card-time
// reading unanswered (two tries of two reads, three requests each).
struct SilentPlayback {
  const char* name;
  const char* key;
  std::function<void(cardsim::Card&)> falter;
  bool audio_in_time;  // the moment is shorter than the audio's lead leaves: a held block plays in time
};

void PrintTo(const SilentPlayback& row, std::ostream* os) { *os << row.name; }

class SilentPlaybackTest : public simcard::CardTest, public ::testing::WithParamInterface<SilentPlayback> {};

// The card time read while the card answers nothing is not the card's: a frame written meanwhile
// is refused, and an audio block is held, not stamped with that time (nor dropped as late by it).
// Once the card answers, the frames written show in order at their rate, none held behind a time
// the card never had, and the audio plays on without a hole.
TEST_P(SilentPlaybackTest, WhatIsWrittenWhileTheCardAnswersNothingWaitsForItAndPlays) {
  if (!render_enabled()) GTEST_SKIP() << "the playback switch is off in this build";
  cardsim::Card& card = make_card(GetParam().key, {}, false);
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = tolvane(d);
  const uint32_t ch = t->playback_hw_channel();
  card.Rings()->KeepOutputBytes(16);
  // Written at their rate, the card answering nothing as the second is written.
  const auto write_through_silence = [&](const std::function<uint32_t(uint32_t)>& write, uint32_t refused) {
    ASSERT_EQ(write(0), 0u);
    kernelsim::advance(kPeriod);
    GetParam().falter(card);
    EXPECT_EQ(write(1), refused) << "written while the card answers nothing";
    EXPECT_FALSE(t->is_card_gone()) << "a moment's silence";
    for (uint32_t i = 2; i < 12; i++) {
      kernelsim::advance(kPeriod);
      ASSERT_EQ(write(i), 0u) << i;
    }
    kernelsim::advance(20 * kPeriod);
  };

  {
    KMutexGuard api(t->m_api_mutex);
    t->TolvaneStartDmaReadVideo(kMode1080i50);
  }
  kernelsim::advance(10 * kPeriod);  // the open's black frame has shown
  const KS_VIDEOINFOHEADER h = header(1920, 1080, kPeriod);
  ASSERT_NO_FATAL_FAILURE(write_through_silence(
      [&](uint32_t i) { return t->write_video_to_card(frame(i + 1).data(), kFrameBytes, LONGLONG(i) * kPeriod, &h); },
      1));
  std::vector<uint32_t> shown;
  for (const cardsim::RingModel::OutputEntry& e : simcard::after_open(card.Rings()->OutputLog(ch, true), true))
    shown.push_back(e.bytes.at(0) / 7);
  std::vector<uint32_t> expected = {1};
  for (uint32_t n = 3; n <= 11; n++) expected.push_back(n);
  // The last frame waits for a later transfer to hand it over on an A7 card.
  if (shown.size() == expected.size() + 1) expected.push_back(12);
  EXPECT_EQ(shown, expected) << "the frames written while the card answers show in order";
  if (!GetParam().audio_in_time) return;

  {
    KMutexGuard api(t->m_api_mutex);
    t->TolvaneStartDmaReadAudio();
  }
  ASSERT_NO_FATAL_FAILURE(write_through_silence(
      [&](uint32_t i) { return t->write_audio_to_card(block(i).data(), 7680, LONGLONG(i) * kPeriod); }, 0));
  EXPECT_EQ(t->audio_stats.late, 0u);
  std::vector<int16_t> played;
  for (const cardsim::RingModel::OutputEntry& e : simcard::after_open(card.Rings()->OutputLog(ch, false), false))
    played.push_back(int16_t(e.bytes.at(0) << 8 | e.bytes.at(1)));
  ASSERT_GE(played.size(), 10u);
  for (size_t i = 1; i < played.size(); i++)
    ASSERT_EQ(played[i], int16_t(played[i - 1] + 1920)) << "played block " << i << ": the blocks play one after the other";
}

INSTANTIATE_TEST_SUITE_P(
    Cards, SilentPlaybackTest,
    ::testing::Values(SilentPlayback{"sdiii_hung20ms", "sdiii", [](cardsim::Card& c) { c.HangFor(200000); }, true},
                      SilentPlayback{"px6200_oneReadingUnanswered", "px6200",
                                     [](cardsim::Card& c) { c.LeaveReadsUnanswered(12); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
