// Helpers and getters of the facade: byte swap, audio source of a video source, per-channel and
// board pass-throughs, paired cards, and the automatic input selection on the virtual clock.
#include <gmock/gmock.h>

#include <map>

#include "IOApi/Facade/AutoSource.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

TEST(FacadeHelpers, SwapBytes32) {
  EXPECT_EQ(SwapBytes32(0x11223344u), 0x44332211u);
  EXPECT_EQ(SwapBytes32(0x000000FFu), 0xFF000000u);
  EXPECT_EQ(SwapBytes32(SwapBytes32(0xDEADBEEFu)), 0xDEADBEEFu);
}

TEST(FacadeHelpers, AudioSourceOfVideoSource) {
  const uint32_t pairs[][2] = {{0, 0}, {1, 0}, {2, 0}, {4, 1}, {17, 18}, {32, 32}, {33, 0}, {5, 1}, {200, 1}};
  for (const auto& p : pairs) EXPECT_EQ(AudioSourceForVideoSource(&p[0]), p[1]) << p[0];
}

using HelpersTest = FacadeTest;

TEST_F(HelpersTest, PerChannelPassThroughs) {
  CIoAPI* a7 = new CIoAPI(0x7040, 0);
  FakeCard* card = AsFake(a7->GetCardObject());
  GiveAioChannels(card, 2, 3);  // channels 0 to 3 on hardware channels 3 and 4
  card->board.passResult = 0;
  card->board.value = 8;
  uint32_t value = 0;
  Calls().clear();
  EXPECT_EQ(a7->Io_GetPixelFormat(3, &value), 0u);
  EXPECT_EQ(value, 8u);
  EXPECT_EQ(a7->Io_SetPixelFormat(2, 7), 0u);
  EXPECT_EQ(a7->Io_StepAutoSource(1, 32), 0u);
  EXPECT_EQ(a7->Io_ResetAutoSource(1), 0u);
  EXPECT_EQ(a7->Io_SetAutoSourceFlag(0, 1), 0u);
  card->board.passResult = 1;  // these two answer 1 for success: passed on unchanged
  EXPECT_EQ(a7->Io_IsVideoCaptureReady(3, &value), 1u);
  EXPECT_THAT(Calls(), ElementsAre("GetHwColorSpace(4,5,1)", "SetHwColorSpace(4,7)", "StepAutoSource(3,32)",
                                   "ResetAutoSource(3)", "SetAutoSourceFlag(3,1)", "IsVideoCaptureReady(4)"));
  // Channel not below the count (or 40): 1; no board support: 4.
  EXPECT_EQ(a7->Io_StepAutoSource(4, 0), IOAPI_ERROR_PARAM);
  EXPECT_EQ(a7->Io_StepAutoSource(40, 0), IOAPI_ERROR_PARAM);
  card->hasBoard = false;
  EXPECT_EQ(a7->Io_StepAutoSource(1, 0), IOAPI_ERROR_FAILED);
  delete a7;

  // The A7-only operations give 4 below 0x7000; the others use the facade's description there.
  CIoAPI* xilinx = new CIoAPI(0x6100, 0);
  xilinx->m_pCardDescription->channelCount = 2;
  xilinx->m_pCardDescription->channels[1].channelNumber = 1;
  EXPECT_EQ(xilinx->Io_StepAutoSource(0, 0), IOAPI_ERROR_FAILED);
  EXPECT_EQ(xilinx->Io_UpdateVideoGamut(0, &value), IOAPI_ERROR_FAILED);
  Calls().clear();
  EXPECT_EQ(xilinx->Io_SetPixelFormat(1, 0), 0u);
  EXPECT_EQ(xilinx->Io_SetPixelFormat(2, 0), IOAPI_ERROR_PARAM);
  EXPECT_THAT(Calls(), ElementsAre("SetHwColorSpace(1,0)"));
  delete xilinx;
}

TEST_F(HelpersTest, SupportedPixelFormats) {
  CIoAPI* api = new CIoAPI(0x7060, 0);
  uint32_t list[8] = {}, count = 0;
  Calls().clear();
  EXPECT_EQ(api->Io_GetSupportedPixelFormats(list, 0, &count), IOAPI_ERROR_FAILED);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(api->Io_GetSupportedPixelFormats(list, 8, &count), 0u);
  EXPECT_EQ(list[0], 8u);
  EXPECT_EQ(count, 1u);
  delete api;
}

TEST_F(HelpersTest, MappedAndTruthValuedBoardCalls) {
  CIoAPI* api = new CIoAPI(0x6000, 0);
  FakeBoardSupport& board = AsFake(api->GetCardObject())->board;
  uint32_t count = 0;
  board.passResult = 0;
  EXPECT_EQ(api->Io_GetVideoCaptureFilledCount(9, &count), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->Io_IsGlobalControlBit19Set(), 0);
  uint32_t first = 0, second = 0;
  EXPECT_EQ(api->Io_GetOutputSyncFlags(&first, &second), 0);
  board.passResult = 3;
  board.value = 6;
  Calls().clear();
  EXPECT_EQ(api->Io_GetVideoCaptureFilledCount(9, &count), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoCaptureFilledCount(9)"));  // channel passed unchanged
  EXPECT_EQ(count, 6u);
  EXPECT_EQ(api->Io_IsGlobalControlBit19Set(), 1);
  EXPECT_EQ(api->Io_GetOutputSyncFlags(&first, &second), 1);
  EXPECT_EQ(api->Io_DoResetOutPutSynType(), 1);  // the root board support's answer
  EXPECT_EQ(api->Io_SetAutoSourceState(2), IOAPI_OK);
  // The base board support has no filled counts.
  EXPECT_EQ(api->Io_GetAudioPlaybackFilledCount(0, &count), IOAPI_ERROR_FAILED);
  delete api;

  CIoAPI* virt = new CIoAPI(0x0010, 0);
  EXPECT_EQ(virt->Io_GetVideoCaptureFilledCount(0, &count), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(virt->Io_SetAutoSourceState(0), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(virt->Io_DoResetOutPutSynType(), 0);
  EXPECT_EQ(virt->Io_CleanSdram(), IOAPI_ERROR_FAILED);
  delete virt;
}

TEST_F(HelpersTest, CleanSdramAndChannelRecords) {
  CIoAPI* api = new CIoAPI(0x70B0, 0);
  Calls().clear();
  EXPECT_EQ(api->Io_CleanSdram(), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("CardCleanSdram"));
  ChannelDescriptor entry;
  EXPECT_EQ(api->GetChannelRecord(39, &entry), IOAPI_OK);
  EXPECT_EQ(GetChannelSources(entry).count, 3u);
  EXPECT_EQ(api->GetChannelRecord(40, &entry), IOAPI_ERROR_FAILED);
  delete api;
  CIoAPI* other = new CIoAPI(0x7000, 0);
  EXPECT_EQ(other->GetChannelRecord(0, &entry), IOAPI_ERROR_FAILED);
  AioCardDescription description;
  EXPECT_EQ(other->GetCardDescription(0x7000, &description), IOAPI_OK);
  EXPECT_EQ(other->GetCardDescription(0x7010, &description), IOAPI_ERROR_FAILED);  // no such card object
  delete other;
}

TEST_F(HelpersTest, PairedCards) {
  CIoAPI* single = new CIoAPI(0x6500, 2);
  BaseCard* card = single->GetCardObject();
  EXPECT_EQ(single->FindPairedCard(card), card);
  // A secondary card finds the primary of the same serial number.
  CIoAPI* primary = new CIoAPI(0x6500, 5);
  CIoAPI* other = new CIoAPI(0x6500, 0);
  AsFake(card)->serial = 77;
  AsFake(card)->pairPosition = 1;
  AsFake(primary->GetCardObject())->serial = 77;
  AsFake(other->GetCardObject())->serial = 12;
  EXPECT_EQ(single->FindPairedCard(card), primary->GetCardObject());
  delete other;
  delete primary;
  delete single;
}

// ---------------------------------------------------------------- automatic input selection

// A facade for the automatic selection: the signal and source operations (which the signal-status
// and source operations of the facade provide) come from a signal model on the virtual clock; the
// rest goes to a real facade.
struct SourceHost {
  explicit SourceHost(CIoAPI* facade) : api(facade), m_uiCardType(facade->m_uiCardType) {}

  // A source reports lock while the clock is inside [from, until).
  struct Lock {
    int64_t from;
    int64_t until;
  };
  bool Locked(uint32_t source) {
    auto it = locks.find(source);
    const int64_t now = kernelsim::now();
    return it != locks.end() && now >= it->second.from && now < it->second.until;
  }

  ChannelTable GetChannelTable() { return api->GetChannelTable(); }
  uint32_t Io_GetVideoSource(uint32_t channel, uint32_t* source) {
    Record("GetVideoSource(" + Arg(channel) + ")");
    *source = current;
    return 0;
  }
  uint32_t Io_GetChannelInputStatus(uint32_t source, uint32_t channel, uint32_t* status) {
    (void)channel;
    ++statusQueries;
    if (source == failingSource) return 4;
    if (source == flakySource && flakyLeft > 0) {
      --flakyLeft;
      *status = 1;
      return 0;
    }
    *status = Locked(source) ? 1 : 0;
    return 0;
  }
  uint32_t Io_GetChannelAutoChangeSource(uint32_t hw, uint8_t* enabled) {
    Record("GetChannelAutoChangeSource(" + Arg(hw) + ")");
    *enabled = autoFlag;
    return 0;
  }
  uint32_t Io_SetVideoSource(uint32_t channel, uint32_t source, uint32_t manual) {
    Record("SetVideoSource(" + Arg(channel) + "," + Arg(source) + "," + Arg(manual) + ")");
    current = source;
    return 0;
  }
  uint32_t Io_SetAudioSource(uint32_t channel, uint32_t source) {
    Record("SetAudioSource(" + Arg(channel) + "," + Arg(source) + ")");
    audio = source;
    return 0;
  }
  uint32_t Io_ResetAutoSource(uint32_t channel) { return api->Io_ResetAutoSource(channel); }
  uint32_t Io_SetAutoSourceState(uint32_t hw) { return api->Io_SetAutoSourceState(hw); }
  uint32_t Io_StepAutoSource(uint32_t channel, uint32_t source) { return api->Io_StepAutoSource(channel, source); }
  uint32_t GetChannelRecord(uint32_t channel, ChannelDescriptor* out) { return api->GetChannelRecord(channel, out); }

  CIoAPI* api;
  uint32_t m_uiCardType;
  uint32_t current = 0;
  uint32_t audio = 0xFF;
  uint8_t autoFlag = 1;
  uint32_t failingSource = 0xFFFF;
  int statusQueries = 0;
  std::map<uint32_t, Lock> locks;
  // Reports lock for its next `flakyLeft` queries only.
  uint32_t flakySource = 0xFFFF;
  int flakyLeft = 0;
};

constexpr int64_t kMs = 10000;
constexpr int64_t kForever = INT64_MAX;

class AutoSourceTest : public FacadeTest {
 protected:
  // An A7 card with two capture channel pairs on hardware channels 0 and 1 and the sources
  // CVBS, SDI, HDMI.
  void Build(uint32_t type) {
    api_ = new CIoAPI(type, 0);
    card_ = AsFake(api_->GetCardObject());
    GiveAioChannels(card_, 2);
    card_->aio.videoSources.count = 3;
    card_->aio.videoSources.ids[0] = 0;
    card_->aio.videoSources.ids[1] = 4;
    card_->aio.videoSources.ids[2] = 32;
    host_ = new SourceHost(api_);
    Calls().clear();
  }
  void TearDown() override {
    delete host_;
    delete api_;
    FacadeTest::TearDown();
  }
  CIoAPI* api_ = nullptr;
  FakeCard* card_ = nullptr;
  SourceHost* host_ = nullptr;
};

TEST_F(AutoSourceTest, LockedCurrentSourceIsKept) {
  Build(0x7060);
  host_->current = 32;
  host_->locks[32] = {0, kForever};
  const int64_t start = kernelsim::now();
  EXPECT_EQ(AutoChangeSourceV2(*host_, 1), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoSource(3)", "GetChannelAutoChangeSource(1)", "SetVideoSource(3,32,0)",
                                   "SetAudioSource(2,32)", "ResetAutoSource(1)"));
  EXPECT_EQ(kernelsim::now(), start);  // locked on the first poll
}

TEST_F(AutoSourceTest, AutomaticSelectionOffGivesUpAfterMarkingTheSearch) {
  Build(0x7060);
  host_->autoFlag = 0;
  EXPECT_EQ(AutoChangeSourceV2(*host_, 0), IOAPI_ERROR_FAILED);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoSource(1)", "GetChannelAutoChangeSource(0)", "SetAutoSourceState(0)"));
}

TEST_F(AutoSourceTest, Type7000DoesNotMarkTheSearchWhenOff) {
  Build(0x7000);
  host_->autoFlag = 0;
  EXPECT_EQ(AutoChangeSourceV2(*host_, 0), IOAPI_ERROR_FAILED);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoSource(1)", "GetChannelAutoChangeSource(0)"));
}

TEST_F(AutoSourceTest, SearchesFromTheLastSourceAndEndsOnTheOneThatLocks) {
  Build(0x7060);
  host_->current = 4;
  host_->locks[0] = {0, kForever};  // only CVBS has a signal
  EXPECT_EQ(AutoChangeSourceV2(*host_, 1), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoSource(3)", "GetChannelAutoChangeSource(1)", "SetAutoSourceState(1)",
                                   "StepAutoSource(1,32)", "StepAutoSource(1,4)", "SetVideoSource(3,0,0)",
                                   "SetAudioSource(2,0)", "ResetAutoSource(1)"));
  EXPECT_EQ(host_->current, 0u);
  EXPECT_EQ(host_->audio, 0u);  // RCA
}

TEST_F(AutoSourceTest, CurrentSourceThatLosesLockCostsOneWaitThenTheSearchGoesOn) {
  Build(0x7060);
  const int64_t start = kernelsim::now();
  host_->current = 32;
  host_->flakySource = 32;  // locked at the first query only
  host_->flakyLeft = 1;
  host_->locks[4] = {0, kForever};
  EXPECT_EQ(AutoChangeSourceV2(*host_, 1), IOAPI_OK);
  EXPECT_EQ(host_->current, 4u);
  EXPECT_EQ(host_->audio, 1u);  // SDI
  const int64_t waited = kernelsim::now() - start;
  EXPECT_GT(waited, 3000 * kMs);
  EXPECT_LE(waited, 3020 * kMs);
}

TEST_F(AutoSourceTest, NothingLocks) {
  Build(0x7060);
  EXPECT_EQ(AutoChangeSourceV2(*host_, 0), IOAPI_ERROR_FAILED);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoSource(1)", "GetChannelAutoChangeSource(0)", "SetAutoSourceState(0)",
                                   "StepAutoSource(0,32)", "StepAutoSource(0,4)", "StepAutoSource(0,0)"));
}

TEST_F(AutoSourceTest, FailuresAndEmptySourceList) {
  Build(0x7060);
  host_->failingSource = 0;  // the current source's status query fails
  EXPECT_EQ(AutoChangeSourceV2(*host_, 0), IOAPI_ERROR_FAILED);
  card_->aio.videoSources.count = 0;
  host_->failingSource = 0xFFFF;
  Calls().clear();
  EXPECT_EQ(AutoChangeSourceV2(*host_, 0), IOAPI_ERROR_FAILED);
  EXPECT_TRUE(Calls().empty());
  // A count beyond the list's room tries only the ids the list holds.
  card_->aio.videoSources.count = 1000;
  EXPECT_EQ(AutoChangeSourceV2(*host_, 0), IOAPI_ERROR_FAILED);
}

TEST_F(AutoSourceTest, CardsWithChannelSourceListsUseThem) {
  Build(0x7230);
  card_->aio.videoSources.count = 1;  // the card's list would offer CVBS only
  host_->locks[32] = {0, kForever};
  EXPECT_EQ(AutoChangeSourceV2(*host_, 1), IOAPI_OK);
  EXPECT_EQ(host_->current, 32u);
}

TEST_F(AutoSourceTest, WaitSignalLockOnTheVirtualClock) {
  Build(0x7060);
  // Locks 1.2 s from now: found at the first poll after that.
  int64_t start = kernelsim::now();
  host_->locks[4] = {start + 1200 * kMs, kForever};
  EXPECT_TRUE(WaitSignalLock(*host_, 4, 3));
  int64_t waited = kernelsim::now() - start;
  EXPECT_GE(waited, 1200 * kMs);
  EXPECT_LE(waited, 1210 * kMs);

  // Never locks: false after a little more than 3 s, polling about every 10 ms.
  start = kernelsim::now();
  host_->statusQueries = 0;
  EXPECT_FALSE(WaitSignalLock(*host_, 32, 3));
  waited = kernelsim::now() - start;
  EXPECT_GT(waited, 3000 * kMs);
  EXPECT_LE(waited, 3020 * kMs);
  EXPECT_GE(host_->statusQueries, 295);
  EXPECT_LE(host_->statusQueries, 303);

  // A failing query ends the wait at once.
  host_->failingSource = 5;
  start = kernelsim::now();
  EXPECT_FALSE(WaitSignalLock(*host_, 5, 3));
  EXPECT_EQ(kernelsim::now(), start);
}

}  // namespace
}  // namespace facadetest
