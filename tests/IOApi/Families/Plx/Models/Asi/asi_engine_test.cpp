// The ASI engines and command facades. The two-channel engines run over a board support whose
// packet-length setting differs per channel (the cards store one bit for both, so only a double
// can show each channel's own length); the 0x5100 engine and the facades on the simulated cards.
#include <gtest/gtest.h>

#include "tests/IOApi/Families/Plx/Models/Asi/asi_fixture.h"

using namespace iosdk;

namespace {

// A board support whose channels have their own stored length; every ring operation passes.
class LengthBoard : public CPlxBoardSupport {
 public:
  LengthBoard() : CPlxBoardSupport(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
  uint32_t TsGetAsiPacketLength(uint32_t* mode, uint32_t ch) override {
    *mode = setting[ch & 1];
    return 1;
  }
  uint32_t setting[2] = {0, 0};
};

uint32_t CaptureBytes(CAsiTwinMainFunc& m, uint32_t ch) { return m.m_apCapture[ch]->m_uiPacketSize; }

using AsiEngineTest = AsiCardTest;

TEST_F(AsiEngineTest, TwinEnginesTakeEachChannelsLengthAndDmaChannel) {
  struct Case {
    const AsiTwinEngine& engine;
    uint32_t settings[2];
    uint32_t capture[2];
    uint32_t playback[2];  // 0: no playback channel
    uint32_t captureDma[2];
    uint32_t playbackDma[2];
  } cases[] = {
      // One playback channel, with the length read last (channel 1's).
      {kPx5500asiioEngine, {0, 1}, {188, 204}, {204, 0}, {0, 1}, {0, 0}},
      {kPx5500asiioEngine, {1, 0}, {204, 188}, {188, 0}, {0, 1}, {0, 0}},
      // Each channel its own; the capture channels keep DMA channel 0.
      {kPx5600asiioEngine, {1, 0}, {204, 188}, {204, 188}, {0, 0}, {0, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.engine.playbackChannels << " " << c.settings[0] << c.settings[1]);
    LengthBoard board;
    board.setting[0] = c.settings[0];
    board.setting[1] = c.settings[1];
    CAsiTwinMainFunc engine(c.engine, 0, &board, nullptr);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    for (uint32_t ch = 0; ch < 2; ch++) {
      EXPECT_EQ(CaptureBytes(engine, ch), c.capture[ch]);
      EXPECT_EQ(engine.m_apCapture[ch]->m_pPort->m_uiDmaChannel, c.captureDma[ch]);
      if (!c.playback[ch]) {
        EXPECT_EQ(engine.m_apPlayback[ch], nullptr);
        continue;
      }
      ASSERT_NE(engine.m_apPlayback[ch], nullptr);
      EXPECT_EQ(engine.m_apPlayback[ch]->m_uiPacketSize, c.playback[ch]);
      EXPECT_EQ(engine.m_apPlayback[ch]->m_pPort->m_uiDmaChannel, c.playbackDma[ch]);
    }
    EXPECT_EQ(engine.Close(1, 1), 1u);
  }
}

// Channels 2 and above reach no table entry; playback channel 8 is refused; the Px5600asiio's
// second close answers at once and a new open tears down again.
TEST_F(AsiEngineTest, TwinEnginesRefuseChannelsOutsideTheirTables) {
  for (const AsiTwinEngine* e : {&kPx5500asiioEngine, &kPx5600asiioEngine}) {
    LengthBoard board;
    CAsiTwinMainFunc engine(*e, 0, &board, nullptr);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    uint32_t count = 77;
    EXPECT_EQ(engine.TsCaptureGetFillBufferNum(&count, 2), 0u);
    EXPECT_EQ(count, 0u);
    count = 77;
    EXPECT_EQ(engine.TsCaptureGetFillBufferNum(&count, 0xFFFFFFFF), 0u);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(engine.TsCaptureEnable(2), 0u);
    EXPECT_EQ(engine.TsPlaybackEnable(8), 0u);
    EXPECT_EQ(engine.TsPlaybackDisable(8), 0u);
    uint8_t packet[204] = {0x47};
    EXPECT_EQ(engine.TsCaptureReadPacketsFromBuffer(packet, 1, 5), 0u);
    // Channel 5 reaches the Px5500asiio's one playback channel, no Px5600asiio entry.
    count = 77;
    EXPECT_EQ(engine.TsPlaybackGetEmptyBufferNum(&count, 5), e->playbackChannels == 1 ? 1u : 0u);
    EXPECT_EQ(engine.Close(1, 1), 1u);
  }
  LengthBoard board;
  CPx5600asiioMainFunc engine(0, &board, nullptr);
  EXPECT_EQ(engine.Close(1, 1), 1u) << "closed before the first open";
  ASSERT_EQ(engine.Open(1, 1), 1u);
  ASSERT_NE(engine.m_apCapture[1], nullptr);
  EXPECT_EQ(engine.Close(1, 1), 1u);
  EXPECT_EQ(engine.m_apCapture[1], nullptr);
  EXPECT_EQ(engine.Close(1, 1), 1u);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  EXPECT_NE(engine.m_apPlayback[1], nullptr);
  EXPECT_EQ(engine.Close(1, 1), 1u);
  EXPECT_EQ(engine.m_apPlayback[1], nullptr);
}

// Without hardware the engines open though no capture port takes a DMA channel; enable and
// disable pass without the channels.
TEST_F(AsiEngineTest, WithoutHardwareEnginesOpenAndEnablesPass) {
  for (const AsiTwinEngine* e : {&kPx5500asiioEngine, &kPx5600asiioEngine}) {
    LengthBoard board;
    CAsiTwinMainFunc engine(*e, 0, &board, nullptr);
    engine.m_uiNoHardware = 1;
    EXPECT_EQ(engine.TsCaptureEnable(0), 1u) << "before the open";
    ASSERT_EQ(engine.Open(1, 1), 1u);
    EXPECT_EQ(engine.m_apCapture[0]->m_pPort, nullptr);
    EXPECT_EQ(engine.TsCaptureEnable(1), 1u);
    EXPECT_EQ(engine.TsPlaybackDisable(0), 1u);
    EXPECT_EQ(engine.Close(1, 1), 1u);
  }
}

// Card 3 of a 0x5100 set: the TS channels and the four channel-0 objects on DMA channel 1.
TEST_F(AsiEngineTest, Px5000asiioCardNumberParityPicksTheDmaChannel) {
  for (int i = 0; i < 4; i++) Add("px5000asiio");
  CIoAPI* api = Open(0x5100, 3);
  ASSERT_NE(api, nullptr);
  auto* card = static_cast<CPx5000asiioCard*>(api->GetCardObject());
  CPx5000asiioMainFunc& m = *card->m_pMainFunc;
  ASSERT_NE(m.m_pCapture, nullptr);
  EXPECT_EQ(m.m_pCapture->m_pPort->m_uiDmaChannel, 1u);
  EXPECT_EQ(m.m_pPlayback->m_pPort->m_uiDmaChannel, 1u);
  EXPECT_EQ(m.m_pCapture->m_uiPacketSize, 188u);
  ASSERT_NE(m.m_apAudioCapture[0], nullptr);
  EXPECT_EQ(m.m_apAudioCapture[0]->m_uiDmaChannel, 1u);
  EXPECT_EQ(m.m_apAudioPlayback[0]->m_uiDmaChannel, 1u);
  EXPECT_EQ(m.m_apVideoCapture[0]->m_uiDmaChannel, 1u);
  EXPECT_EQ(m.m_apVideoPlayback[0]->m_uiDmaChannel, 1u);
  uint32_t value = 5;
  EXPECT_EQ(card->m_pCommands->TsStub71(&value), 0u);
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(card->m_pCommands->TsStub72(), 0u);
  EXPECT_EQ(card->m_pCommands->TsPlaybackEnable(8), 0u);
}

// Code-rate tracking through the facades: the engine gets the normalised mode, the board support
// the caller's, whose result comes back (mode 2 clears the tracking bit).
TEST_F(AsiEngineTest, TrackingModeIsNormalisedForTheEngineOnly) {
  Add("px5000asiio");
  Add("px5500asiio");
  CIoAPI* one = Open(0x5100, 0);
  CIoAPI* twin = Open(0x5510, 0);
  ASSERT_NE(one, nullptr);
  ASSERT_NE(twin, nullptr);
  auto* oneCard = static_cast<CPx5000asiioCard*>(one->GetCardObject());
  auto* twinCard = static_cast<CPx5500asiioCard*>(twin->GetCardObject());
  Fpga(0).Poke(0x170, 1u << 6);
  Fpga(1).Poke(0x170, 1u << 0);
  EXPECT_EQ(oneCard->m_pCommands->TsSetAsiCodeRateTrackStart(2), 1u);
  EXPECT_EQ(oneCard->m_pMainFunc->m_pPlayback->m_uiCodeRateTracking, 0u);
  EXPECT_EQ(Bit(0x170, 6, 0), 0u);
  EXPECT_EQ(twinCard->m_pCommands->TsSetAsiCodeRateTrackStart(2, 0), 1u);
  EXPECT_EQ(twinCard->m_pMainFunc->m_apPlayback[0]->m_uiCodeRateTracking, 1u);
  EXPECT_EQ(Bit(0x170, 0, 1), 0u);
  // Mode 1 sets the bit on both.
  EXPECT_EQ(oneCard->m_pCommands->TsSetAsiCodeRateTrackStart(1), 1u);
  EXPECT_EQ(Bit(0x170, 6, 0), 1u);
  EXPECT_EQ(oneCard->m_pMainFunc->m_pPlayback->m_uiCodeRateTracking, 1u);
  // The output mode: the 0x5100 reports 0, the twins leave the caller's value.
  uint32_t mode = 9;
  EXPECT_EQ(oneCard->m_pCommands->TsGetAsiOutputMode(&mode), 1u);
  EXPECT_EQ(mode, 0u);
  mode = 9;
  EXPECT_EQ(twinCard->m_pCommands->TsGetAsiOutputMode(&mode, 1), 1u);
  EXPECT_EQ(mode, 9u);
  uint32_t out = 7;
  EXPECT_EQ(twinCard->m_pCommands->TsReservedQuery(&out), 1u);
  EXPECT_EQ(out, 7u);
}

}  // namespace
