// The operation frame on the playback-stream operations: routes by card-type group (the six A7
// codes that play, the older codes, the virtual card), hardware channels, outputs and log lines.
#include <gmock/gmock.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <vector>

#include "IOApi/Facade/CVirtualCard.h"
#include "tests/IOApi/Facade/facade_doubles.h"
#include "tests/IOApi/Facade/operation_rows.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using PlaybackStreamTest = FacadeTest;

enum Op { kFrameType, kAudioStatus, kVideoStatus, kWriteAudio, kWriteVideo, kFlushAudio, kFlushVideo, kVideoCount,
          kAudioCount };
constexpr Op kOps[] = {kFrameType, kAudioStatus, kVideoStatus, kWriteAudio, kWriteVideo,
                       kFlushAudio, kFlushVideo, kVideoCount, kAudioCount};

uint32_t RunOp(CIoAPI* api, Op op, uint32_t channel, uint32_t* out) {
  static std::vector<uint8_t> frame(1920 * 1080 * 2);
  switch (op) {
    case kFrameType: return api->Io_SetVideoPlaybackFrameType(channel, 3);
    case kAudioStatus: return api->Io_GetAudioPlaybackBufferStatus(channel, out);
    case kVideoStatus: return api->Io_GetVideoPlaybackBufferStatus(channel, out);
    case kWriteAudio: return api->Io_WriteOneAudioFrame(channel, 77, frame.data());
    case kWriteVideo: return api->Io_WriteOneVideoFrame(channel, 77, frame.data());
    case kFlushAudio: return api->Io_FlushAudioPlaybackBuffer(channel);
    case kFlushVideo: return api->Io_FlushVideoPlaybackBuffer(channel);
    case kVideoCount: return api->Io_GetVideoPlaybackBufferfullNumber(out, channel);
    case kAudioCount: return api->Io_GetAudioPlaybackBufferfullNumber(out, channel);
  }
  return 0xFFFF;
}

// The call each operation makes on hardware channel 5 (the card's doubles record it).
std::string CallOf(Op op) {
  switch (op) {
    case kFrameType: return "SetVideoPlaybackFrameType(5,3)";
    case kAudioStatus: return "GetAudioPlaybackBufferStatus(5)";
    case kVideoStatus: return "GetVideoPlaybackBufferStatus(5)";
    case kWriteAudio: return "WriteOneAudioFrame(5,77)";
    case kWriteVideo: return "WriteOneVideoFrame(5,77)";
    case kFlushAudio: return "FlushAudioPlaybackBuffer(5)";
    case kFlushVideo: return "FlushVideoPlaybackBuffer(5)";
    case kVideoCount: return "GetVideoPlaybackBufferfullNumber(5)";
    case kAudioCount: return "GetAudioPlaybackBufferfullNumber(5)";
  }
  return "";
}

bool IsCount(Op op) { return op == kVideoCount || op == kAudioCount; }

// Each row: a card type, what the channel operations and the counts answer.
struct StreamRow {
  uint32_t type;
  uint32_t stream;  // the seven channel operations
  uint32_t count;   // the two fill counts
};

// The six A7 codes that play, each taken by its own test; every other A7 code answers 2.
constexpr uint32_t kPlayingA7[] = {0x7020, 0x7080, 0x7110, 0x7120, 0x7130, 0x7170};

TEST_F(PlaybackStreamTest, RouteTable) {
  std::vector<StreamRow> rows;
  for (uint32_t type : kA7Types) {
    const bool plays = std::find(std::begin(kPlayingA7), std::end(kPlayingA7), type) != std::end(kPlayingA7);
    const uint32_t result = plays ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE;
    rows.push_back({type, result, result});
  }
  rows.insert(rows.end(), {
      {0x6000, IOAPI_OK, IOAPI_OK},
      {0x6300, IOAPI_ERROR_CARD_TYPE, IOAPI_ERROR_CARD_TYPE},
      {0x5000, IOAPI_OK, IOAPI_ERROR_NOT_SUPPORTED},
      {0x2000, IOAPI_OK, IOAPI_ERROR_NOT_SUPPORTED},
      {0x5510, IOAPI_ERROR_NOT_SUPPORTED, IOAPI_ERROR_NOT_SUPPORTED},
      {0xFFFF, IOAPI_ERROR_CARD_TYPE, IOAPI_ERROR_CARD_TYPE},
  });
  for (const StreamRow& row : rows) {
    CIoAPI* api = new CIoAPI(row.type, 0);
    // Channel 3 is the second pair's video record on A7 cards, record 3 of the older description.
    if (FakeCard* card = AsFake(api->GetCardObject())) {
      card->board.value = 6;
      GiveAioChannels(card, 2, 4);
    }
    CardDescription* d = api->m_pCardDescription;
    d->channelCount = 4;
    d->channels[3].channelNumber = 5;
    for (Op op : kOps) {
      SCOPED_TRACE(testing::Message() << std::hex << row.type << " op " << op);
      Calls().clear();
      uint32_t out = 9;
      const uint32_t expected = IsCount(op) ? row.count : row.stream;
      EXPECT_EQ(RunOp(api, op, 3, &out), expected);
      if (expected == IOAPI_OK)
        EXPECT_THAT(Calls(), ElementsAre(CallOf(op)));
      else
        EXPECT_THAT(Calls(), IsEmpty());
      // Outputs go through a local 0 on every path past the checks.
      if (op == kAudioStatus || op == kVideoStatus) EXPECT_EQ(out, expected == IOAPI_OK ? 2u : 0u);
      if (IsCount(op)) EXPECT_EQ(out, expected == IOAPI_OK ? 6u : 0u);
    }
    delete api;
  }
}

TEST_F(PlaybackStreamTest, TheVirtualCardServesAllButTheFrameType) {
  CIoAPI* api = new CIoAPI(0x0010, 0);
  uint32_t out = 9;
  EXPECT_EQ(RunOp(api, kFrameType, 0, &out), IOAPI_ERROR_CARD_TYPE);
  // The virtual card's queues keep nothing: every write is taken, the buffers stay empty.
  uint8_t frame[16] = {};
  for (int i = 0; i < 9; i++) EXPECT_EQ(api->Io_WriteOneVideoFrame(0, INT64_MAX / 2, frame), IOAPI_OK) << i;
  EXPECT_EQ(RunOp(api, kVideoStatus, 0, &out), IOAPI_OK);
  EXPECT_EQ(out, 1u);
  out = 9;
  EXPECT_EQ(RunOp(api, kVideoCount, 0, &out), IOAPI_OK);
  EXPECT_EQ(out, 0u);
  for (Op op : {kFlushVideo, kAudioStatus, kWriteAudio, kFlushAudio, kAudioCount})
    EXPECT_EQ(RunOp(api, op, 0, &out), IOAPI_OK) << op;
  delete api;
}

TEST_F(PlaybackStreamTest, ChecksAndLogLines) {
  CIoAPI* api = new CIoAPI(0x7130, 2);
  GiveAioChannels(AsFake(api->GetCardObject()), 1);
  uint32_t out = 9;
  // Channel 9 fails the argument check: the error line, the output untouched.
  lines_.clear();
  EXPECT_EQ(api->Io_GetAudioPlaybackBufferStatus(9, &out), IOAPI_ERROR_PARAM);
  EXPECT_EQ(out, 9u);
  ASSERT_EQ(lines_.size(), 1u);
  // A channel beyond the description: 1 at once, no Exit line, output untouched.
  lines_.clear();
  Calls().clear();
  EXPECT_EQ(api->Io_FlushAudioPlaybackBuffer(2), IOAPI_ERROR_PARAM);
  EXPECT_EQ(api->Io_GetVideoPlaybackBufferfullNumber(&out, 2), IOAPI_ERROR_PARAM);
  EXPECT_EQ(out, 9u);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_FlushAudioPlaybackBuffer m_uiCardNum=2 uiChannel =2"));
  EXPECT_THAT(Calls(), IsEmpty());
  // Only the frame type and the audio flush log their Entry and Exit.
  lines_.clear();
  EXPECT_EQ(api->Io_SetVideoPlaybackFrameType(1, 3), IOAPI_OK);
  EXPECT_EQ(api->Io_FlushAudioPlaybackBuffer(0), IOAPI_OK);
  EXPECT_EQ(api->Io_FlushVideoPlaybackBuffer(0), IOAPI_OK);
  EXPECT_EQ(api->Io_WriteOneVideoFrame(1, 5, nullptr), IOAPI_OK);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_SetVideoPlaybackFrameType m_uiCardNum=2 uiType=3 uiChannel =1",
                                  " Exit CIoAPI::Io_SetVideoPlaybackFrameType m_uiCardNum=2 uiType=3 bResult =0",
                                  " Entry CIoAPI::Io_FlushAudioPlaybackBuffer m_uiCardNum=2 uiChannel =0",
                                  " Exit CIoAPI::Io_FlushAudioPlaybackBuffer m_uiCardNum=2 bResult =0"));
  // A refusing target answers 4; a missing one 2.
  FakeCard* card = AsFake(api->GetCardObject());
  card->commands.result = 0;
  EXPECT_EQ(api->Io_WriteOneVideoFrame(1, 5, nullptr), IOAPI_ERROR_FAILED);
  card->board.result = 0;
  EXPECT_EQ(api->Io_GetAudioPlaybackBufferfullNumber(&out, 1), IOAPI_ERROR_FAILED);
  card->hasBoard = false;
  EXPECT_EQ(api->Io_GetAudioPlaybackBufferfullNumber(&out, 1), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(out, 0u);
  delete api;
}

TEST_F(PlaybackStreamTest, DualChannelOperationsServeOnly0x5000) {
  struct Case {
    uint32_t type;
    uint32_t query, toggle;
  };
  // 0x5000's class here is a double, not the Px5000io's: its facade cannot drive the channel.
  const Case cases[] = {
      {0x5000, IOAPI_ERROR_FAILED, IOAPI_ERROR_FAILED},
      {0x6000, IOAPI_ERROR_NOT_SUPPORTED, IOAPI_ERROR_CARD_TYPE},
      {0x6200, IOAPI_ERROR_NOT_SUPPORTED, IOAPI_ERROR_NOT_SUPPORTED},
      {0x7130, IOAPI_ERROR_CARD_TYPE, IOAPI_ERROR_CARD_TYPE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type);
    CIoAPI* api = new CIoAPI(c.type, 1);
    lines_.clear();
    EXPECT_EQ(api->Io_IfSupportVideoDualChannelOutput(), c.query);
    EXPECT_EQ(api->Io_EnableVideoDualChannelOutput(), c.toggle);
    EXPECT_EQ(api->Io_DisableVideoDualChannelOutput(), c.toggle);
    EXPECT_THAT(lines_, ElementsAre("CIoAPI::Io_IfSupportVideoDualChannelOutput",
                                    "CIoAPI::Io_EnableVideoDualChannelOutput",
                                    "CIoAPI::Io_DisableVideoDualChannelOutput"));
    delete api;
  }
  // An empty 0x5000 slot: 8.
  Factory().failCreate = true;
  CIoAPI* empty = new CIoAPI(0x5000, 2);
  EXPECT_EQ(empty->Io_EnableVideoDualChannelOutput(), IOAPI_ERROR_NO_CARD);
  delete empty;
}

}  // namespace
}  // namespace facadetest
