// The bridge engine's channel objects on a simulated Px5000 with a PAL source on channel 0: the
// capture handshake, conversions, the playback writes and their time checks, the audio phases and
// the linear resampler.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxCaptureChannel.h"
#include "IOApi/Families/Plx/CPlxPlaybackChannel.h"
#include "Runtime/runtime.h"
#include "tests/IOApi/Families/Plx/plx_engine_fixture.h"
#include "tests/support/signal_check.h"

using namespace iosdk;

namespace {

constexpr uint32_t kFrameBytes = 829440;
constexpr uint32_t kBgraBytes = 720 * 576 * 4;

}  // namespace

class PlxChannelTest : public PlxEngineTest {};

// ---- video capture

TEST_F(PlxChannelTest, VideoCaptureReadsTheSourcesFrameWithItsStampUnderTheBufferRequest) {
  CPlxVideoCaptureChannel channel(board_);
  std::vector<uint8_t> frame(kFrameBytes);
  uint64_t stamp = 0;
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u) << "nothing captured yet";
  ASSERT_EQ(channel.Start(), 1u);
  Sleep(100);
  uint32_t status = 9;
  channel.GetStatus(&status);
  EXPECT_EQ(status, 0u);
  Fpga().ClearLog();
  const uint64_t expected = StampPair(0x9C, 0x118);
  ASSERT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u);
  EXPECT_EQ(stamp, expected);
  EXPECT_NE(stamp, 0u);
  EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 720, 576)), 1);
  // Bit 5 (the request) is set first and cleared last; bit 2 (the advance) pulses in between.
  const std::vector<int> request = BitHistory(5), advance = BitHistory(2);
  ASSERT_GE(request.size(), 5u);
  EXPECT_EQ(request.front(), 1);
  EXPECT_EQ(request.back(), 0);
  EXPECT_EQ(std::vector<int>(advance.begin() + 1, advance.end() - 1), (std::vector<int>{0, 1, 0}));
  // The next read takes the next buffer.
  ASSERT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u);
  EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 720, 576)), 2);
  EXPECT_EQ(stamp, StampPair(0xA0, 0x11C));
  // By number: the buffer's 32-bit stamp register.
  Sleep(40);
  const uint32_t raw = Fpga().Peek(0xA4);
  uint32_t number = 0;
  ASSERT_EQ(channel.ReadOneVideoFrameByNumber(&number, frame.data()), 1u);
  EXPECT_EQ(number, raw);
  EXPECT_EQ(channel.Stop(), 1u);
}

TEST_F(PlxChannelTest, VideoCaptureFailuresReleaseTheRequestAndKeepTheBuffer) {
  CPlxVideoCaptureChannel channel(board_);
  std::vector<uint8_t> frame(kFrameBytes, 0xEE);
  uint64_t stamp = 0;
  ASSERT_EQ(channel.Start(), 1u);
  Sleep(100);
  uint32_t before = 0, after = 0;
  board_->GetVideoCaptureBufferReadNo(&before, 0);
  Chip(0)->FailTransfer(Transfers() + 1);
  Fpga().ClearLog();
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u);
  board_->GetVideoCaptureBufferReadNo(&after, 0);
  EXPECT_EQ(after, before) << "no advance after a failed transfer";
  EXPECT_EQ(BitHistory(5).back(), 0);
  for (int b : BitHistory(2)) EXPECT_EQ(b, 0);

  // A ready flag that never rises: the read gives up after its polls.
  Fpga().SetAckDelay(0x94, cardsim::PlxFpgaModel::kNever);
  Fpga().ClearLog();
  const uint32_t transfers = Transfers();
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 0u);
  EXPECT_EQ(Transfers(), transfers);
  EXPECT_EQ(BitHistory(5).back(), 0);
  EXPECT_GE(Fpga().LogOf(0x94).size(), size_t(kFlagPolls));
  Fpga().SetAckDelay(0x94, 100);
  EXPECT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u);
  EXPECT_EQ(signalcheck::frame_number(signalcheck::yuy2(frame.data(), 720, 576)), 1);
}

TEST_F(PlxChannelTest, VideoCaptureConvertsToBgraForTypesTwoAndZero) {
  CPlxVideoCaptureChannel channel(board_);
  ASSERT_EQ(channel.Start(), 1u);
  Sleep(100);
  for (uint32_t type : {2u, 0u}) {
    ASSERT_EQ(channel.SetFrameType(type), 1u);
    ASSERT_NE(channel.m_pConvertBuffer1, nullptr);
    EXPECT_EQ(channel.m_pConvertBuffer2 != nullptr, type == 0);
    std::vector<uint8_t> frame(kBgraBytes, 0);
    uint64_t stamp = 0;
    ASSERT_EQ(channel.ReadOneVideoFrame(&stamp, frame.data()), 1u) << type;
    EXPECT_EQ(signalcheck::frame_number(signalcheck::bgr(frame.data(), 720, 576, 4, false)), type == 2 ? 1 : 2);
    // Lines of 2880 bytes, alpha 255; the grey background near 128.
    EXPECT_EQ(frame[3], 255);
    EXPECT_EQ(frame[kBgraBytes - 1], 255);
    EXPECT_NEAR(frame[2880 * 10 + 1], 130, 2);
  }
  channel.SetFrameType(1);
  EXPECT_EQ(channel.m_pConvertBuffer1, nullptr);
}

TEST_F(PlxChannelTest, ConvertingTypesWithoutTheirBuffersMoveNothing) {
  shimsim::enable(false);  // aligned allocations fail, as inside the driver
  CPlxVideoCaptureChannel capture(board_);
  CPlxVideoPlaybackChannel playback(board_);
  ASSERT_EQ(capture.Start(), 1u);
  Sleep(100);
  std::vector<uint8_t> frame(kBgraBytes, 0);
  uint64_t stamp = 0;
  for (uint32_t type : {2u, 0u}) {
    capture.SetFrameType(type);
    playback.SetFrameType(type);
    const uint32_t transfers = Transfers();
    EXPECT_EQ(capture.ReadOneVideoFrame(&stamp, frame.data()), 0u) << type;
    EXPECT_EQ(playback.WriteOneVideoFrame(1000000, frame.data()), 0u) << type;
    EXPECT_EQ(Transfers(), transfers);
  }
  shimsim::enable(true);
}

// ---- video playback

TEST_F(PlxChannelTest, VideoPlaybackChecksTheTimeStepAndWritesIntoTheRing) {
  CPlxVideoPlaybackChannel channel(board_);
  std::vector<uint8_t> frame(kFrameBytes);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = uint8_t(i * 7);
  const int64_t s = 10000000;
  struct Step {
    int64_t stamp;
    uint32_t result;
    bool written, text;
  };
  const Step steps[] = {
      {s, 1, true, true},                          // first frame: a step from 0
      {s, 1, false, false},                        // not newer: skipped (its own text)
      {s + 333600, 1, true, false},                // a 30-Hz step: no text
      {s + 333600 + 500000, 1, true, true},        // too long a step: noted, written
      {s + 833600 + 333599, 1, true, true},        // too short a step: noted, written
  };
  uint32_t w = 0;
  for (const Step& c : steps) {
    channel.m_szMessage[0] = 0;
    const uint32_t transfers = Transfers();
    board_->GetVideoPlaybackBufferWriteNo(&w, 0);
    EXPECT_EQ(channel.WriteOneVideoFrame(c.stamp, frame.data()), c.result) << c.stamp;
    EXPECT_EQ(Transfers() - transfers, c.written ? 1u : 0u) << c.stamp;
    if (c.written) {
      EXPECT_EQ(StampPair(0xBC, 0x110), uint64_t(c.stamp) / 100 * 100) << c.stamp;  // in 10-us units
      std::vector<uint8_t> back(kFrameBytes);
      cards_[0]->Memory().Read(8294400 + uint64_t(w) * kFrameBytes, back.data(), back.size());
      EXPECT_EQ(back, frame) << c.stamp;
      EXPECT_EQ(channel.m_rtLastFrameTimeStamp, c.stamp);
    }
    const bool stepText = channel.m_szMessage[0] == u'u';
    EXPECT_EQ(stepText, c.text && c.written) << c.stamp;
  }
  // A failed transfer is noted and keeps the last time.
  Chip(0)->FailTransfer(Transfers() + 1);
  EXPECT_EQ(channel.WriteOneVideoFrame(s + 2000000, frame.data()), 0u);
  EXPECT_EQ(channel.m_szMessage[0], u'W');
  EXPECT_EQ(channel.m_rtLastFrameTimeStamp, s + 833600 + 333599);
}

TEST_F(PlxChannelTest, VideoPlaybackRefusesAFullRing) {
  CPlxVideoPlaybackChannel channel(board_);
  std::vector<uint8_t> frame(kFrameBytes, 0x10);
  uint32_t accepted = 0, result = 1;
  int64_t stamp = 400000;
  while (result == 1 && accepted < 20) {
    const uint32_t transfers = Transfers();
    result = channel.WriteOneVideoFrame(stamp, frame.data());
    if (result) {
      accepted++;
      stamp += 400000;
    } else {
      EXPECT_EQ(Transfers(), transfers);
    }
  }
  EXPECT_EQ(result, 0u);
  EXPECT_GE(accepted, 8u);
  uint32_t status = 0;
  channel.GetStatus(&status);
  EXPECT_EQ(status, 2u);
  // The card shows one frame a period, and a flush empties the ring.
  Sleep(100);
  EXPECT_EQ(channel.WriteOneVideoFrame(stamp, frame.data()), 1u);
  EXPECT_EQ(channel.Flush(), 1u);
  channel.GetStatus(&status);
  EXPECT_EQ(status, 1u);
}

TEST_F(PlxChannelTest, VideoPlaybackByNumberKeepsTheLastGoodNumber) {
  CPlxVideoPlaybackChannel channel(board_);
  std::vector<uint8_t> frame(kFrameBytes, 0x10);
  EXPECT_EQ(channel.WriteOneVideoFrameByNumber(5, frame.data()), 1u);
  EXPECT_EQ(Fpga().Peek(0xBC), 5u);
  const uint32_t transfers = Transfers();
  EXPECT_EQ(channel.WriteOneVideoFrameByNumber(5, frame.data()), 1u);
  EXPECT_EQ(Transfers(), transfers);
  Chip(0)->FailTransfer(Transfers() + 1);
  EXPECT_EQ(channel.WriteOneVideoFrameByNumber(6, frame.data()), 0u);
  EXPECT_EQ(channel.m_uiLastFrameNumber, 5u);
}

// ---- audio

namespace {

// The 48-kHz frame `g` as linear interpolation of the card's samples one card frame back.
double reference(uint32_t channel, uint64_t g) {
  const double p = double(g) * (52734.375 / 48000.0) - 1.0;
  const double i = std::floor(p);
  const double f = p - i;
  const auto s = [&](double k) {
    return double(cardsim::SignalSource::AudioSampleAt(channel, uint64_t(k), 52734.375));
  };
  return s(i) * (1.0 - f) + s(i + 1) * f;
}

}  // namespace

TEST_F(PlxChannelTest, AudioCaptureResamplesEightBlocksOfTheCardsPhases) {
  CPlxAudioCaptureChannel channel(board_);
  ASSERT_EQ(channel.Start(), 1u);
  Sleep(8 * 40 + 10);
  std::vector<int16_t> block(2 * 1920);
  // A ninth block starts from the last frame of the eighth (2110 frames in buffers 2, 5 and 7).
  for (uint32_t b = 0; b < 9; b++) {
    if (b == 8) Sleep(40);
    uint64_t stamp = 0;
    const uint64_t expected = StampPair(0xC8 + 4 * (b % 8), 0x138 + 4 * (b % 8));
    ASSERT_EQ(channel.ReadOneAudioFrame(&stamp, block.data(), 1), 1u) << b;
    EXPECT_EQ(stamp, expected);
    int worst = 0;
    for (uint32_t j = b == 0 ? 1 : 0; j < 1920; j++)
      for (uint32_t c = 0; c < 2; c++) {
        const int d = std::abs(block[2 * j + c] - int(std::lround(reference(c, 1920ull * b + j))));
        worst = std::max(worst, d);
      }
    EXPECT_LE(worst, 2) << "block " << b;
  }
  EXPECT_EQ(channel.Stop(), 1u);
}

TEST_F(PlxChannelTest, AudioCaptureHandsOverOnlyAGoodBlock) {
  CPlxAudioCaptureChannel channel(board_);
  ASSERT_EQ(channel.Start(), 1u);
  Sleep(100);
  std::vector<uint32_t> block(1920, 0xABCDABCD);
  uint64_t stamp = 0;
  Chip(0)->FailTransfer(Transfers() + 1);
  EXPECT_EQ(channel.ReadOneAudioFrame(&stamp, block.data(), 0), 0u);
  EXPECT_EQ(block[0], 0xABCDABCDu);
  EXPECT_EQ(block[1919], 0xABCDABCDu);
  // Unresampled: the card's words as they are, left in the low half.
  ASSERT_EQ(channel.ReadOneAudioFrame(&stamp, block.data(), 0), 1u);
  EXPECT_EQ(int16_t(block[5] & 0xFFFF), cardsim::SignalSource::AudioSampleAt(0, 5, 52734.375));
  EXPECT_EQ(int16_t(block[5] >> 16), cardsim::SignalSource::AudioSampleAt(1, 5, 52734.375));
  // A flag that never rises.
  Fpga().SetAckDelay(0xC0, cardsim::PlxFpgaModel::kNever);
  Fpga().ClearLog();
  EXPECT_EQ(channel.ReadOneAudioFrame(&stamp, block.data(), 0), 0u);
  EXPECT_EQ(BitHistory(9).back(), 0);
}

TEST_F(PlxChannelTest, AudioPlaybackSetsThePhaseAndTheCardTimeAFieldAhead) {
  const int64_t s = 1000000000;  // t / 10 / 1000 / 20 / 2 = 2500 (PAL)
  struct Case {
    uint32_t pal;
    int64_t offset;
    uint32_t phase;
  } cases[] = {{1, 200000, 2500 % 8}, {0, 166833, 2500 % 8}};
  std::vector<int16_t> block(2 * 1920, 1000);
  for (const Case& c : cases) {
    CPlxAudioPlaybackChannel channel(board_);
    board_->m_uiPalFlag = c.pal;
    ASSERT_EQ(channel.WriteOneAudioFrame(s, block.data(), 1), 1u);
    EXPECT_EQ(Fpga().Peek(0xEC), c.phase);
    EXPECT_EQ(channel.m_llLastTimeStamp, s + c.offset);
    EXPECT_EQ(StampPair(0xE8, 0x114), uint64_t(s + c.offset) / 100 * 100);
    const uint32_t transfers = Transfers();
    EXPECT_EQ(channel.WriteOneAudioFrame(s + c.offset, block.data(), 1), 1u) << "not newer: skipped";
    EXPECT_EQ(Transfers(), transfers);
    EXPECT_EQ(channel.WriteOneAudioFrame(s + 2 * c.offset, block.data(), 1), 1u);
    EXPECT_EQ(Transfers(), transfers + 1);
    channel.Flush();
  }
  board_->m_uiPalFlag = 1;
}

TEST_F(PlxChannelTest, AudioPlaybackWideWordsAndPlainCopies) {
  CPlxAudioPlaybackChannel channel(board_);
  channel.m_uiWide = 1;
  channel.m_uiBase = 0x39F400;
  channel.m_uiBufferSize = 8192;
  std::vector<uint32_t> block(1920);
  for (uint32_t i = 0; i < 1920; i++) block[i] = 0x12340000u + i;
  ASSERT_EQ(channel.WriteOneAudioFrame(400000, block.data(), 1), 1u);
  uint32_t words[4] = {};
  cards_[0]->Memory().Read(0x39F400ull * 4 + 8 * 3, words, sizeof words);
  EXPECT_EQ(words[0], 3u << 16);
  EXPECT_EQ(words[1], 0x12340002u);
  EXPECT_EQ(words[2], 4u << 16);

  CPlxAudioPlaybackChannel plain(board_);
  uint32_t w = 0;
  board_->GetAudioPlaybackBufferWriteNo(&w, 0);
  ASSERT_EQ(plain.WriteOneAudioFrameByNumber(3, block.data(), 0), 1u);
  EXPECT_EQ(Fpga().Peek(0xE8), 3u);
  cards_[0]->Memory().Read((0x397400ull + 4096 * w) * 4 + 4 * 7, words, 4);
  EXPECT_EQ(words[0], block[7]);
  EXPECT_EQ(plain.WriteOneAudioFrameByNumber(3, block.data(), 0), 1u);
}

// ---- the resampler

TEST(PlxResampler, BlocksOfTheCardsPhasesGiveWholeBlocks) {
  std::vector<int16_t> in(2 * 2110, 100), out(2 * 2200);
  const struct {
    uint32_t frames;
    float start, end;
  } cases[] = {{2109, 0.0f, 0.375f}, {2110, 0.625f, 1.0f}};
  for (const auto& c : cases) {
    float position = c.start;
    int32_t left = 0, right = 0;
    uint32_t produced = 0;
    ASSERT_EQ(CPlxAudioCaptureChannel::ResampleLinear(in.data(), 52734.375, c.frames, out.data(), 48000.0, &produced,
                                                      &position, &left, &right),
              1u);
    EXPECT_EQ(produced, 1920u) << c.frames;
    EXPECT_FLOAT_EQ(position, c.end) << c.frames;
  }
}

TEST(PlxResampler, EqualRatesLagOneFrameAndRoundTowardPlusHalf) {
  const int16_t in[] = {3, 4, -3, -1, -1, 5, 8, 9};
  int16_t out[8] = {};
  float position = 0.0f;
  int32_t left = 7, right = -7;
  uint32_t produced = 0;
  ASSERT_EQ(CPlxAudioCaptureChannel::ResampleLinear(in, 48000.0, 4, out, 48000.0, &produced, &position, &left, &right),
            1u);
  EXPECT_EQ(produced, 4u);
  EXPECT_EQ(std::vector<int16_t>(out, out + 8), (std::vector<int16_t>{7, -6, 3, 4, -2, 0, 0, 5}));
  EXPECT_EQ(position, 0.0f);
  EXPECT_EQ(left, 8);
  EXPECT_EQ(right, 9);

  // -1.7 becomes -1.
  const int16_t one[] = {-2, -2};
  position = 0.7f;
  left = right = -1;
  ASSERT_EQ(CPlxAudioCaptureChannel::ResampleLinear(one, 48000.0, 1, out, 48000.0, &produced, &position, &left, &right),
            1u);
  EXPECT_EQ(out[0], -1);

  // No input, or a rate of 0: nothing written, the state kept.
  position = 0.25f;
  left = 11;
  out[0] = 99;
  EXPECT_EQ(CPlxAudioCaptureChannel::ResampleLinear(in, 48000.0, 0, out, 48000.0, &produced, &position, &left, &right),
            0u);
  EXPECT_EQ(CPlxAudioCaptureChannel::ResampleLinear(in, 0.0, 4, out, 48000.0, &produced, &position, &left, &right),
            0u);
  EXPECT_EQ(position, 0.25f);
  EXPECT_EQ(left, 11);
  EXPECT_EQ(out[0], 99);
}
