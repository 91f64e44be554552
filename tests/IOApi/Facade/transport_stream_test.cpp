// The transport-stream operations over the ASI types, the virtual card and a type without them.
#include <gmock/gmock.h>

#include <functional>

#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

using TransportStreamTest = FacadeTest;

// Records of the facade's description: 0 capture on hw 3, 1 playback on hw 4, 2 playback on hw 5,
// 3 capture on hw 5.
void GiveTsChannels(CIoAPI* api) {
  CardDescription* d = api->m_pCardDescription;
  d->channelCount = 4;
  const uint32_t dir[] = {kChannelCapture, kChannelPlayback, kChannelPlayback, kChannelCapture};
  const uint8_t hw[] = {3, 4, 5, 5};
  for (int i = 0; i < 4; ++i) {
    d->channels[i].direction = dir[i];
    d->channels[i].channelNumber = hw[i];
  }
}

uint8_t g_packets[188];

struct TsOp {
  const char* name;
  uint32_t channel;  // the record the row uses
  std::function<uint32_t(CIoAPI*, uint32_t, uint32_t*)> call;
  const char* one;  // the one-channel card's call
  const char* two;  // the two-channel cards' call (hw appended), or null: not served
  bool output;
  uint32_t virtualResult;
  uint32_t virtualOutput;
};

const TsOp kOps[] = {
    {"SetAsiOutputMode", 1, [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsSetAsiOutputMode(1, ch); },
     "TsSetAsiOutputMode(1,0)", "TsSetAsiOutputMode(1,", false, 2, 0},
    {"GetAsiOutputMode", 1, [](CIoAPI* a, uint32_t ch, uint32_t* o) { return a->Io_TsGetAsiOutputMode(o, ch); },
     "TsGetAsiOutputMode(0)", "TsGetAsiOutputMode(", true, 2, 0},
    {"SetAsiPacketLength", 1, [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsSetAsiPacketLength(1, ch); },
     "TsSetAsiPacketLength(1,0)", "TsSetAsiPacketLength(1,", false, 2, 0},
    {"GetAsiPacketLength", 1, [](CIoAPI* a, uint32_t ch, uint32_t* o) { return a->Io_TsGetAsiPacketLength(o, ch); },
     "TsGetAsiPacketLength(0)", "TsGetAsiPacketLength(", true, 2, 0},
    {"GetAsiStatus", 1, [](CIoAPI* a, uint32_t ch, uint32_t* o) { return a->Io_TsGetAsiStatus(o, ch); },
     "TsGetAsiStatus(0)", "TsGetAsiStatus(", true, 2, 0},
    {"CaptureEnable", 0, [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsCaptureEnable(ch); },
     "TsCaptureEnable(0)", "TsCaptureEnable(", false, 2, 0},
    {"CaptureDisable", 0, [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsCaptureDisable(ch); },
     "TsCaptureDisable(0)", "TsCaptureDisable(", false, 2, 0},
    {"CaptureGetFillBufferNum", 0,
     [](CIoAPI* a, uint32_t ch, uint32_t* o) { return a->Io_TsCaptureGetFillBufferNum(o, ch); },
     "TsCaptureGetFillBufferNum(0)", "TsCaptureGetFillBufferNum(", true, 2, 0},
    {"CaptureReadPacketsFromBuffer", 0,
     [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsCaptureReadPacketsFromBuffer(g_packets, 1, ch); },
     "TsCaptureReadPacketsFromBuffer(1,0)", "TsCaptureReadPacketsFromBuffer(1,", false, 2, 0},
    {"PlaybackEnable", 1, [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsPlaybackEnable(ch); },
     "TsPlaybackEnable(0)", "TsPlaybackEnable(", false, 2, 0},
    {"PlaybackDisable", 1, [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsPlaybackDisable(ch); },
     "TsPlaybackDisable(4)", "TsPlaybackDisable(", false, 2, 0},
    {"PlaybackSetBitRate", 1,
     [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsPlaybackSetBitRate(9000, ch); },
     "TsPlaybackSetBitRate(9000,0)", "TsPlaybackSetBitRate(9000,", false, 2, 0},
    {"PlaybackGetEmptyBufferNum", 1,
     [](CIoAPI* a, uint32_t ch, uint32_t* o) { return a->Io_TsPlaybackGetEmptyBufferNum(o, ch); },
     "TsPlaybackGetEmptyBufferNum(0)", "TsPlaybackGetEmptyBufferNum(", true, 0, 10000},
    {"PlaybackGetActualEmptyBufferNum", 1,
     [](CIoAPI* a, uint32_t ch, uint32_t* o) { return a->Io_TsPlaybackGetActualEmptyBufferNum(o, ch); },
     "TsPlaybackGetActualEmptyBufferNum(0)", nullptr, true, 2, 0},
    {"PlaybackWritePacketsToBuffer", 1,
     [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsPlaybackWritePacketsToBuffer(g_packets, 1, ch); },
     "TsPlaybackWritePacketsToBuffer(1,0)", "TsPlaybackWritePacketsToBuffer(1,", false, 0, 0},
    {"SetAsiCodeRateTrackStart", 1,
     [](CIoAPI* a, uint32_t ch, uint32_t*) { return a->Io_TsSetAsiCodeRateTrackStart(1, ch); },
     "TsSetAsiCodeRateTrackStart(1,0)", "TsSetAsiCodeRateTrackStart(1,", false, 2, 0},
};

TEST_F(TransportStreamTest, EveryOperationOverTheServedTypes) {
  for (uint32_t type : {0x5100u, 0x5510u, 0x5610u, 0x0010u, 0x6000u}) {
    CIoAPI* api = new CIoAPI(type, 0);
    GiveTsChannels(api);
    for (const TsOp& op : kOps) {
      SCOPED_TRACE(::testing::Message() << std::hex << type << " " << op.name);
      Calls().clear();
      uint32_t out = 99;
      const uint32_t result = op.call(api, op.channel, &out);
      const uint32_t hw = op.channel == 0 ? 3 : 4;
      if (type == 0x5100) {
        EXPECT_EQ(result, IOAPI_OK);
        EXPECT_THAT(Calls(), ElementsAre(op.one));
      } else if (type == 0x5510 || type == 0x5610) {
        EXPECT_EQ(result, op.two ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE);
        if (op.two)
          EXPECT_THAT(Calls(), ElementsAre(std::string(op.two) + Arg(hw) + ")"));
        else
          EXPECT_TRUE(Calls().empty());
      } else if (type == 0x0010) {
        EXPECT_EQ(result, op.virtualResult);
        EXPECT_TRUE(Calls().empty());
      } else {
        EXPECT_EQ(result, IOAPI_ERROR_CARD_TYPE) << "never 6";
        EXPECT_TRUE(Calls().empty());
      }
      if (op.output) {
        const bool called = !Calls().empty();
        EXPECT_EQ(out, called ? 7u : type == 0x0010 ? op.virtualOutput : 0u) << "the local, always copied";
      }
    }
    delete api;
  }
}

TEST_F(TransportStreamTest, ChecksComeBeforeTheCardType) {
  for (uint32_t type : {0x5100u, 0x6000u}) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    CIoAPI* api = new CIoAPI(type, 2);
    GiveTsChannels(api);
    Calls().clear();
    lines_.clear();
    // A capture check on a playback channel: 2, the error line, no Exit line.
    EXPECT_EQ(api->Io_TsCaptureDisable(1), IOAPI_ERROR_CARD_TYPE);
    ASSERT_EQ(lines_.size(), 2u);
    EXPECT_EQ(lines_[0], " Entry CIoAPI::Io_TsCaptureDisable uiChannel=1");
    EXPECT_THAT(lines_[1], MatchesRegex(" Exit \\*{16}  CIoAPI::Io_TsCaptureDisable m_uiCardNum=2 Line =[0-9]+ error param"));
    uint32_t count = 99;
    EXPECT_EQ(api->Io_TsCaptureGetFillBufferNum(&count, 1), IOAPI_ERROR_CARD_TYPE);
    EXPECT_EQ(api->Io_TsPlaybackGetEmptyBufferNum(&count, 0), IOAPI_ERROR_CARD_TYPE);
    EXPECT_EQ(count, 99u) << "untouched";
    // Hardware channel 5: 1 where the table checks it.
    EXPECT_EQ(api->Io_TsSetAsiCodeRateTrackStart(1, 2), IOAPI_ERROR_PARAM);
    EXPECT_EQ(api->Io_TsPlaybackGetEmptyBufferNum(&count, 2), IOAPI_ERROR_PARAM);
    EXPECT_EQ(api->Io_TsCaptureDisable(3), IOAPI_ERROR_PARAM);
    EXPECT_EQ(count, 99u);
    EXPECT_TRUE(Calls().empty());
    // No check on these.
    const uint32_t served = type == 0x5100 ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE;
    EXPECT_EQ(api->Io_TsCaptureEnable(1), served);
    EXPECT_EQ(api->Io_TsSetAsiOutputMode(0, 2), served);
    // uiChannel 9, and 8 (no record), answer 1 for every operation.
    for (const TsOp& op : kOps) {
      uint32_t out = 99;
      EXPECT_EQ(op.call(api, 9, &out), IOAPI_ERROR_PARAM) << op.name;
      EXPECT_EQ(op.call(api, 8, &out), IOAPI_ERROR_PARAM) << op.name;
      EXPECT_EQ(out, 99u) << op.name;
    }
    delete api;
  }
}

TEST_F(TransportStreamTest, FailuresEmptySlotsAndLogLines) {
  CIoAPI* api = new CIoAPI(0x5610, 1);
  GiveTsChannels(api);
  AsFake(api->GetCardObject())->commands.result = 0;
  uint32_t out = 0;
  EXPECT_EQ(api->Io_TsCaptureReadPacketsFromBuffer(g_packets, 1, 0), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->Io_TsPlaybackWritePacketsToBuffer(g_packets, 1, 1), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->Io_TsGetAsiStatus(&out, 1), IOAPI_ERROR_FAILED);
  EXPECT_EQ(out, 7u) << "what the call left in the local";
  lines_.clear();
  EXPECT_EQ(api->Io_TsPlaybackSetBitRate(5000, 1), IOAPI_ERROR_FAILED);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_TsPlaybackSetBitRate m_uiCardNum=1 uiTsMuxRate=5000 uiChannel =1",
                                  " Exit CIoAPI::Io_TsPlaybackSetBitRate m_uiCardNum=1 uiTsMuxRate=5000 bResult =4"));
  delete api;

  Factory().failCreate = true;
  CIoAPI* empty = new CIoAPI(0x5100, 3);
  GiveTsChannels(empty);
  out = 99;
  EXPECT_EQ(empty->Io_TsGetAsiPacketLength(&out, 1), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(out, 0u);
  delete empty;
  Factory().failCreate = false;

  // The Entry and Exit texts of the logged operations.
  CIoAPI* one = new CIoAPI(0x5100, 0);
  GiveTsChannels(one);
  lines_.clear();
  one->Io_TsSetAsiOutputMode(1, 1);
  one->Io_TsGetAsiOutputMode(&out, 1);
  one->Io_TsSetAsiPacketLength(1, 1);
  one->Io_TsGetAsiPacketLength(&out, 1);
  one->Io_TsPlaybackEnable(1);
  one->Io_TsSetAsiCodeRateTrackStart(2, 1);
  one->Io_TsGetAsiStatus(&out, 1);
  one->Io_TsCaptureGetFillBufferNum(&out, 0);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_TsSetAsiOutputMode  uiMode=1 uiChannel=1",
                                  " Exit CIoAPI::Io_TsSetAsiOutputMode  uiMode=1 uiChannel=1 bResult =0",
                                  " Entry CIoAPI::Io_TsGetAsiOutputMode  uiChannel=1 ",
                                  " Exit CIoAPI::Io_TsGetAsiOutputMode  uiMode=7 uiChannel=1 bResult =0",
                                  " Entry CIoAPI::Io_TsSetAsiPacketLength m_uiCardNum=0 uiLen =1 uiChannel =1",
                                  " Exit CIoAPI::Io_TsSetAsiPacketLength m_uiCardNum=0 uiLen =1 bResult =0",
                                  " Entry CIoAPI::Io_TsGetAsiPacketLength m_uiCardNum=0  uiChannel =1",
                                  " Exit CIoAPI::Io_TsGetAsiPacketLength m_uiCardNum=0 uiLenMode =7 bResult =0",
                                  " Entry CIoAPI::Io_TsPlaybackEnable uiChannel=1",
                                  " Exit CIoAPI::Io_TsPlaybackEnable uiChannel=1 bResult =0",
                                  " Entry CIoAPI::Io_TsSetAsiCodeRateTrackStart  uiMode =2 uiChannel=1",
                                  " Exit CIoAPI::Io_TsSetAsiCodeRateTrackStart  uiMode =2 uiChannel=1 bResult =0"));
  delete one;
}

}  // namespace
}  // namespace facadetest
