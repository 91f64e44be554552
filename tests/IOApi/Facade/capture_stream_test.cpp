// The operation frame on the capture-stream operations: argument checks, routing by card-type
// group, hardware channels, outputs and log lines.
#include <gmock/gmock.h>

#include "IOApi/Facade/CVirtualCard.h"
#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

using CaptureStreamTest = FacadeTest;

// Names the nine capture operations so that one loop can run them all against each card type.
enum Op { kVideoStart, kVideoStop, kAudioStart, kAudioStop, kFrameType, kAudioStatus, kVideoStatus, kReadAudio, kReadVideo };

// Calls the chosen operation with fixed values for the arguments that do not matter to routing.
// The status pointer is used only by the two status queries, and they must be given one.
uint32_t RunOp(CIoAPI* api, Op op, uint32_t channel, uint32_t* status = nullptr) {
  uint64_t stamp = 0;
  // Room for a frame of the virtual card.
  static std::vector<uint8_t> frame(1920 * 1080 * 2);
  // The buffer is static, so its 1920 x 1080 x 2 = 4147200 bytes are allocated once and shared by
  // all calls.
  uint8_t* buffer = frame.data();
  switch (op) {
    case kVideoStart: return api->Io_VideoCaptureStart(channel);
    case kVideoStop: return api->Io_VideoCaptureStop(channel);
    case kAudioStart: return api->Io_AudioCaptureStart(channel);
    case kAudioStop: return api->Io_AudioCaptureStop(channel);
    case kFrameType: return api->Io_SetVideoCaptureFrameType(channel, 2);
    case kAudioStatus: return api->Io_GetAudioCaptureBufferStatus(channel, status);
    case kVideoStatus: return api->Io_GetVideoCaptureBufferStatus(channel, status);
    case kReadAudio: return api->Io_ReadOneAudioFrame(channel, &stamp, buffer);
    case kReadVideo: return api->Io_ReadOneVideoFrame(channel, &stamp, buffer);
  }
  // Expected gives only 0, 2 or 6, so an operation without a case above cannot pass by accident.
  return 0xFFFF;
}

// Expected answer of an operation for a card type whose card object answers every call with 1.
uint32_t Expected(Op op, uint32_t type) {
  // These two types come first because they answer differently from the rest: the operations are
  // known but not supported, so the result is 6 and not 2.
  if (type == 0x5510 || type == 0x5610) return IOAPI_ERROR_NOT_SUPPORTED;
  if (IsAioCardType(type)) return type == 0x7020 ? IOAPI_ERROR_CARD_TYPE : IOAPI_OK;
  static const uint32_t capture[] = {0x2000, 0x5000, 0x5100, 0x5500, 0x6000, 0x6100,
                                     0x6110, 0x6300, 0x6400, 0x6500, 0x6600};
  // Types outside this list fall through to the card type error at the end.
  bool served = std::find(std::begin(capture), std::end(capture), type) != std::end(capture);
  // Setting the frame type has its own routing: the virtual card accepts it, while 0x6300 and
  // 0x6600 refuse it although they serve the other capture operations.
  if (op == kFrameType) {
    if (type == 0x0010) return IOAPI_OK;
    served = served && type != 0x6300 && type != 0x6600;
  }
  // The virtual card answers status queries and frame reads. Its start and stop operations fall
  // through to the card type error.
  if (type == 0x0010 && (op == kAudioStatus || op == kVideoStatus || op == kReadAudio || op == kReadVideo))
    return IOAPI_OK;
  return served ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE;
}

TEST_F(CaptureStreamTest, RouteTableOverEveryCardType) {
  std::vector<uint32_t> types = RegisteredTypes();
  types.push_back(0x0010);
  types.push_back(0xFFFF);
  for (uint32_t type : types) {
    CIoAPI* api = new CIoAPI(type, 0);
    // A type may have no card object, so the doubles are prepared only if there is one.
    if (BaseCard* card = api->GetCardObject()) {
      GiveAioChannels(AsFake(card), 2);
      AsFake(card)->commands.lockedCode = FakeCommands::kEveryCode;
    }
    // The signal status query reports the lock that frame reads outside the A7 route wait for; the
    // types it does not serve (the virtual card included) and 0x7020, whose status query takes the A7
    // route, report none, so their frame reads answer 4.
    uint32_t locked = 0;
    // Has to run before the loop, because the facade remembers the lock from this query and the
    // video read checks it.
    api->Io_GetVideoInputStatus(32, &locked);
    const bool neverLocked = type == 0x0010 || type == 0x5510 || type == 0x5610 || type == 0x6200 ||
                             type == 0x7020 || type == 0xFFFF;
    for (Op op : {kVideoStart, kVideoStop, kAudioStart, kAudioStop, kFrameType, kAudioStatus, kVideoStatus,
                  kReadAudio, kReadVideo}) {
      uint32_t status = 7;
      // The lock is checked before the card type. Type 0x5510 therefore answers 4 for a video read
      // but 6 for the other operations, and 0x6200 answers 4 instead of 2.
      const uint32_t expected = (op == kReadVideo && neverLocked) ? IOAPI_ERROR_FAILED : Expected(op, type);
      EXPECT_EQ(RunOp(api, op, 1, &status), expected) << std::hex << type << " op " << op;
    }
    delete api;
  }
}

TEST_F(CaptureStreamTest, A7ChannelsOfOnePairReachOneHardwareChannel) {
  CIoAPI* api = new CIoAPI(0x7050, 0);
  GiveAioChannels(AsFake(api->GetCardObject()), 4);
  for (uint32_t n = 0; n < 4; ++n) {
    Calls().clear();
    // Facade channels 2n and 2n + 1 share hardware channel n: 7 and 6 both arrive as 3. Video uses
    // the odd and audio the even one, so both halves of each pair are covered.
    EXPECT_EQ(api->Io_VideoCaptureStart(2 * n + 1), IOAPI_OK);
    EXPECT_EQ(api->Io_AudioCaptureStart(2 * n), IOAPI_OK);
    EXPECT_THAT(Calls(), ElementsAre("VideoCaptureStart(" + Arg(n) + ")", "AudioCaptureStart(" + Arg(n) + ")"));
  }
  delete api;
}

TEST_F(CaptureStreamTest, A7ChannelOutsideTheDescriptionIsRefusedWithoutExitLine) {
  CIoAPI* api = new CIoAPI(0x7000, 1);
  GiveAioChannels(AsFake(api->GetCardObject()), 2, 5);  // four records
  uint32_t status = 7;
  // A channel beyond the records is refused before the output is touched, so the 7 survives. Other
  // errors of the status queries overwrite it with 0.
  EXPECT_EQ(api->Io_GetVideoCaptureBufferStatus(5, &status), IOAPI_ERROR_PARAM);
  EXPECT_EQ(status, 7u);
  lines_.clear();
  Calls().clear();
  // Four records make 3 the last valid channel, so 4 is the first one refused. Only the entry line
  // is logged, unlike the general channel check, which adds an error line.
  EXPECT_EQ(api->Io_VideoCaptureStop(4), IOAPI_ERROR_PARAM);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_VideoCaptureStop m_uiCardNum=1 uiChannel =4"));
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(api->Io_GetVideoCaptureBufferStatus(3, &status), IOAPI_OK);
  EXPECT_EQ(status, 2u);
  // The records start at hardware channel 5 and two facade channels share one: 5 + 3 / 2 = 6.
  EXPECT_THAT(Calls(), ElementsAre("GetVideoCaptureBufferStatus(6)"));
  delete api;
}

TEST_F(CaptureStreamTest, ChannelNineIsAParameterError) {
  CIoAPI* api = new CIoAPI(0x0010, 2);
  uint32_t status = 7;
  lines_.clear();
  // This check comes before routing, so channel 9 gives a parameter error even on the virtual
  // card, which would refuse a start by its type.
  EXPECT_EQ(api->Io_AudioCaptureStart(9), IOAPI_ERROR_PARAM);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], " Entry CIoAPI::Io_AudioCaptureStart m_uiCardNum=2 uiChannel =9");
  // The pattern demands exactly sixteen asterisks but leaves the logged number open.
  EXPECT_THAT(lines_[1], MatchesRegex(" Exit \\*{16}  CIoAPI::Io_AudioCaptureStart m_uiCardNum=2 Line =[0-9]+ error param"));
  lines_.clear();
  EXPECT_EQ(api->Io_GetAudioCaptureBufferStatus(9, &status), IOAPI_ERROR_PARAM);
  EXPECT_EQ(status, 7u);
  ASSERT_EQ(lines_.size(), 1u);  // status queries log only the error line
  EXPECT_THAT(lines_[0],
              MatchesRegex(" Exit \\*{16}  CIoAPI::Io_GetAudioCaptureBufferStatus m_uiCardNum=2 Line =[0-9]+ error param"));
  // Channel 8 passes the check on the virtual card.
  EXPECT_EQ(api->Io_GetAudioCaptureBufferStatus(8, &status), IOAPI_OK);
  delete api;
}

TEST_F(CaptureStreamTest, OlderTypesTakeTheHardwareChannelFromTheFacadeDescription) {
  CIoAPI* api = new CIoAPI(0x6400, 0);
  CardDescription* d = api->m_pCardDescription;
  d->channelCount = 4;
  // Gives channels 0 to 3 the hardware numbers 10, 10, 11 and 11, so channel 3 must arrive as 11.
  for (uint8_t i = 0; i < 4; ++i) d->channels[i].channelNumber = static_cast<uint8_t>(10 + i / 2);
  Calls().clear();
  EXPECT_EQ(api->Io_VideoCaptureStart(3), IOAPI_OK);
  // The count of 4 is not the limit on this route; the eight records are. Channel 6 is accepted
  // and uses its unfilled record.
  EXPECT_EQ(api->Io_VideoCaptureStart(6), IOAPI_OK);  // a zero record: hardware channel 0
  EXPECT_THAT(Calls(), ElementsAre("VideoCaptureStart(11)", "VideoCaptureStart(0)"));
  // The description holds eight records; channel 8 has none.
  uint32_t status = 7;
  EXPECT_EQ(api->Io_GetVideoCaptureBufferStatus(8, &status), IOAPI_ERROR_PARAM);
  EXPECT_EQ(status, 7u);
  delete api;
}

TEST_F(CaptureStreamTest, OutputsOfStatusQueries) {
  // Refused type: 2 and 0 in the status.
  CIoAPI* cg = new CIoAPI(0x6050, 0);
  uint32_t status = 7;
  // A refused type clears the status, so a caller that ignores the result does not read a stale
  // value.
  EXPECT_EQ(cg->Io_GetVideoCaptureBufferStatus(0, &status), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(status, 0u);
  delete cg;
  // Failing facade call: 4 and what the call left (0 unless written).
  CIoAPI* api = new CIoAPI(0x6000, 0);
  FakeCard* card = AsFake(api->GetCardObject());
  // A result of 0 means failure at the command facade, the reverse of the IOAPI codes, where 0 is
  // success.
  card->commands.result = 0;
  card->commands.status = 0;
  status = 7;
  EXPECT_EQ(api->Io_GetVideoCaptureBufferStatus(0, &status), IOAPI_ERROR_FAILED);
  EXPECT_EQ(status, 0u);
  // Any nonzero answer is success.
  card->commands.result = 5;
  card->commands.status = 1;
  EXPECT_EQ(api->Io_GetAudioCaptureBufferStatus(0, &status), IOAPI_OK);
  EXPECT_EQ(status, 1u);
  // No command facade: 2.
  card->hasCommands = false;
  EXPECT_EQ(api->Io_GetAudioCaptureBufferStatus(0, &status), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(status, 0u);
  delete api;
  // Empty slot: 8.
  Factory().failCreate = true;
  // Creation fails, so the facade exists without a card. The type itself is served, which is why
  // the answer is 8 and not 2.
  CIoAPI* empty = new CIoAPI(0x6000, 0);
  status = 7;
  EXPECT_EQ(empty->Io_GetAudioCaptureBufferStatus(0, &status), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(status, 0u);
  delete empty;
}

TEST_F(CaptureStreamTest, StartStopAndFrameTypeLogLines) {
  CIoAPI* api = new CIoAPI(0x6000, 3);
  lines_.clear();
  EXPECT_EQ(api->Io_VideoCaptureStart(1), IOAPI_OK);
  EXPECT_EQ(api->Io_SetVideoCaptureFrameType(1, 2), IOAPI_OK);
  // Entry and exit lines come in pairs. The frame type operation names the type in both of them,
  // and the type stands before the channel.
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_VideoCaptureStart m_uiCardNum=3 uiChannel =1",
                                  " Exit CIoAPI::Io_VideoCaptureStart m_uiCardNum=3 bResult =0",
                                  " Entry CIoAPI::Io_SetVideoCaptureFrameType m_uiCardNum=3 uiType=2 uiChannel =1",
                                  " Exit CIoAPI::Io_SetVideoCaptureFrameType m_uiCardNum=3 uiType=2 bResult =0"));
  lines_.clear();
  uint32_t status = 0;
  // A successful status query logs nothing, so frequent polling does not flood the log.
  api->Io_GetVideoCaptureBufferStatus(1, &status);
  EXPECT_TRUE(lines_.empty());
  delete api;
}

TEST_F(CaptureStreamTest, FrameTypeOnTheVirtualCardNeedsNoCardObject) {
  CIoAPI* first = new CIoAPI(0x0010, 0);
  // Both facades use slot 0, so deleting the first takes the card away from the second.
  CIoAPI* second = new CIoAPI(0x0010, 0);
  delete first;  // empties the slot
  // The virtual card accepts the frame type without asking its card object. The status query does
  // need the object and reports the empty slot with a cleared status.
  EXPECT_EQ(second->Io_SetVideoCaptureFrameType(0, 0), IOAPI_OK);
  uint32_t status = 7;
  EXPECT_EQ(second->Io_GetVideoCaptureBufferStatus(0, &status), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(status, 0u);
  delete second;
}

TEST_F(CaptureStreamTest, ReadOneVideoFrameNeedsALockedInputOutsideTheA7Route) {
  CIoAPI* api = new CIoAPI(0x6000, 0);
  uint64_t stamp = 0;
  uint8_t buffer[4];
  Calls().clear();
  // No input status has been queried yet, so no lock is known. The read fails before it reaches
  // the card, as the empty call list shows.
  EXPECT_EQ(api->Io_ReadOneVideoFrame(0, &stamp, buffer), IOAPI_ERROR_FAILED);
  EXPECT_TRUE(Calls().empty());
  FakeCommands& commands = AsFake(api->GetCardObject())->commands;
  commands.lockedCode = 35;
  uint32_t status = 0;
  // The query stores its lock result in the facade, and this stored result opens the way for the
  // read that follows.
  ASSERT_EQ(api->Io_GetVideoInputStatus(4, &status), IOAPI_OK);  // SDI: code 35, locked
  EXPECT_EQ(api->Io_ReadOneVideoFrame(0, &stamp, buffer), IOAPI_OK);
  EXPECT_EQ(stamp, 1234u);
  // The latest query replaces the earlier lock, even though it asks about another source. Reads
  // fail again although the SDI input has not changed.
  ASSERT_EQ(api->Io_GetVideoInputStatus(0, &status), IOAPI_OK);  // CVBS: not locked
  EXPECT_EQ(api->Io_ReadOneVideoFrame(0, &stamp, buffer), IOAPI_ERROR_FAILED);
  delete api;

  CIoAPI* unknown = new CIoAPI(0xFFFF, 0);
  // An unknown type also stops at the missing lock, so the answer is 4 and not the card type
  // error.
  EXPECT_EQ(unknown->Io_ReadOneVideoFrame(0, &stamp, buffer), IOAPI_ERROR_FAILED);
  delete unknown;

  CIoAPI* a7 = new CIoAPI(0x7000, 0);
  GiveAioChannels(AsFake(a7->GetCardObject()), 1);
  // The A7 route reads without any earlier status query.
  EXPECT_EQ(a7->Io_ReadOneVideoFrame(1, &stamp, buffer), IOAPI_OK);  // status not looked at
  delete a7;
}

}  // namespace
}  // namespace facadetest
