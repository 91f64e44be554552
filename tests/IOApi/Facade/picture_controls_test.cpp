// Picture controls and black level: routes over every card type, decoder rules, the source gate,
// sub ids, outputs and log lines.
#include <gmock/gmock.h>

#include <set>

#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;
using ::testing::MatchesRegex;

using PictureControlsTest = FacadeTest;
using Codes = std::set<uint32_t>;

enum Op {
  kGetContrast,
  kSetContrast,
  kGetBrightness,
  kSetBrightness,
  kGetHue,
  kSetHue,
  kGetSat,
  kSetSat,
  kGetSatSub,
  kSetSatSub,
  kGetBlack,
  kSetBlack,
};
constexpr Op kOps[] = {kGetContrast, kSetContrast, kGetBrightness, kSetBrightness, kGetHue,   kSetHue,
                       kGetSat,      kSetSat,      kGetSatSub,     kSetSatSub,     kGetBlack, kSetBlack};
const char* const kNames[] = {"Io_GetVideoInputContrast",   "Io_SetVideoInputContrast",   "Io_GetVideoInputBrightness",
                              "Io_SetVideoInputBrightness", "Io_GetVideoInputHue",        "Io_SetVideoInputHue",
                              "Io_GetVideoInputSaturation", "Io_SetVideoInputSaturation", "Io_GetVideoInputSaturation",
                              "Io_SetVideoInputSaturation", "Io_GetVideoBlackLevel",      "Io_SetVideoBlackLevel"};

constexpr uint32_t kValue = 77;

uint32_t RunOp(CIoAPI* api, Op op, uint32_t source, uint32_t channel, uint32_t sub, uint32_t* out) {
  switch (op) {
    case kGetContrast:
      return api->Io_GetVideoInputContrast(source, out, channel);
    case kSetContrast:
      return api->Io_SetVideoInputContrast(source, kValue, channel);
    case kGetBrightness:
      return api->Io_GetVideoInputBrightness(source, out, channel);
    case kSetBrightness:
      return api->Io_SetVideoInputBrightness(source, kValue, channel);
    case kGetHue:
      return api->Io_GetVideoInputHue(source, out, channel);
    case kSetHue:
      return api->Io_SetVideoInputHue(source, kValue, channel);
    case kGetSat:
      return api->Io_GetVideoInputSaturation(source, out);
    case kSetSat:
      return api->Io_SetVideoInputSaturation(source, kValue);
    case kGetSatSub:
      return api->Io_GetVideoInputSaturation(source, out, sub, channel);
    case kSetSatSub:
      return api->Io_SetVideoInputSaturation(source, kValue, sub, channel);
    case kGetBlack:
      return api->Io_GetVideoBlackLevel(2, out);
    case kSetBlack:
      return api->Io_SetVideoBlackLevel(2, kValue);
  }
  return 0xFFFF;
}

bool IsGet(Op op) {
  return op == kGetContrast || op == kGetBrightness || op == kGetHue || op == kGetSat || op == kGetSatSub ||
         op == kGetBlack;
}

const Codes kA7 = {0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050, 0x7060, 0x7070, 0x7080,
                   0x7090, 0x70A0, 0x70B0, 0x7110, 0x7120, 0x7130, 0x7170, 0x7220, 0x7230};
const Codes kOlderPicture = {0x2000, 0x5000, 0x5050, 0x5100, 0x6000, 0x6050, 0x6100, 0x6110, 0x6600, 0x6650};
const Codes kPlainSaturation = {0x2000, 0x5000, 0x5050, 0x5100};
const Codes kOlderSubId = {0x5000, 0x5050, 0x5100, 0x6000, 0x6050, 0x6100, 0x6110, 0x6600, 0x6650};
const Codes kSubIdNotSupported = {0x2000, 0x5500, 0x5510, 0x5610, 0x6200};
const Codes kOlderBlack = {0x2000, 0x5000, 0x5050, 0x5100, 0x5500, 0x6000, 0x6050, 0x6100, 0x6110, 0x6650};
bool In(const Codes& c, uint32_t t) { return c.count(t) != 0; }

struct Row {
  uint32_t result;
  std::vector<std::string> calls;
  bool reportsCallee;  // a get reports the value the callee wrote (55), else 0
};

// Expected answer with source CVBS, facade channel 1 (hardware channel 5 on A7 cards), sub id 1.
Row Expected(Op op, uint32_t type) {
  const bool a7 = In(kA7, type) && type != 0x7020;
  const std::string v = Arg(kValue);
  if (op == kGetBlack || op == kSetBlack) {
    // The command facades keep the root black level: success, no value.
    if (type == 0x7170 || In(kOlderBlack, type) || type == 0x0010) return {IOAPI_OK, {}, false};
    if (type == 0x5510 || type == 0x5610) return {IOAPI_ERROR_NOT_SUPPORTED, {}, false};
    return {IOAPI_ERROR_CARD_TYPE, {}, false};
  }
  if (op == kGetSatSub || op == kSetSatSub) {
    if (a7)
      return {IOAPI_OK,
              {op == kGetSatSub ? "GetVideoInputSaturationEx(1,1,5)" : "SetVideoInputSaturationEx(1,1," + v + ",5,0)"},
              true};
    if (In(kOlderSubId, type))
      return {IOAPI_OK,
              {op == kGetSatSub ? "CmdGetVideoInputSaturationEx(0,1)" : "CmdSetVideoInputSaturationEx(0,1," + v + ")"},
              true};
    if (In(kSubIdNotSupported, type)) return {IOAPI_ERROR_NOT_SUPPORTED, {}, false};
    return {IOAPI_ERROR_CARD_TYPE, {}, false};
  }
  if (type == 0x0010) return {IOAPI_OK, {}, false};
  if (type == 0x5500 || type == 0x5510 || type == 0x5610) return {IOAPI_ERROR_NOT_SUPPORTED, {}, false};
  if (a7) {
    switch (op) {
      case kGetContrast:
        return {IOAPI_OK, {"GetVideoInputContrast(1,5)"}, true};
      case kSetContrast:
        return {IOAPI_OK, {"SetVideoInputContrast(1," + v + ",5,0)"}, true};
      case kGetBrightness:
        return {IOAPI_OK, {"GetVideoInputBrightness(1,5)"}, true};
      case kSetBrightness:
        return {IOAPI_OK, {"SetVideoInputBrightness(1," + v + ",5,0)"}, true};
      case kGetHue:
        return {IOAPI_OK, {"GetVideoInputHue(1,5)"}, true};
      case kSetHue:
        return {IOAPI_OK, {"SetVideoInputHue(1," + v + ",5,0)"}, true};
      case kGetSat:
        return {IOAPI_OK, {"GetVideoInputSaturation(1)"}, true};
      case kSetSat:
        return {IOAPI_OK, {"SetVideoInputSaturation(1," + v + ",0)"}, true};
      default:
        break;
    }
  }
  if (In(kOlderPicture, type)) {
    switch (op) {
      case kGetContrast:
        return {IOAPI_OK, {"CmdGetVideoInputContrast(0)"}, true};
      case kSetContrast:
        return {IOAPI_OK, {"CmdSetVideoInputContrast(0," + v + ")"}, true};
      case kGetBrightness:
        return {IOAPI_OK, {"CmdGetVideoInputBrightness(0)"}, true};
      case kSetBrightness:
        return {IOAPI_OK, {"CmdSetVideoInputBrightness(0," + v + ")"}, true};
      case kGetHue:
        return {IOAPI_OK, {"CmdGetVideoInputHue(0)"}, true};
      case kSetHue:
        return {IOAPI_OK, {"CmdSetVideoInputHue(0," + v + ")"}, true};
      case kGetSat:
        return {IOAPI_OK,
                {In(kPlainSaturation, type) ? "CmdGetVideoInputSaturation(0)" : "CmdGetVideoInputSaturationEx(0,0)"},
                true};
      case kSetSat:
        return {IOAPI_OK,
                {In(kPlainSaturation, type) ? "CmdSetVideoInputSaturation(0," + v + ")"
                                            : "CmdSetVideoInputSaturationEx(0,0," + v + ")"},
                true};
      default:
        break;
    }
  }
  return {IOAPI_ERROR_CARD_TYPE, {}, false};
}

CIoAPI* Make(uint32_t type, uint32_t number = 0) {
  CIoAPI* api = new CIoAPI(type, number);
  if (BaseCard* card = api->GetCardObject()) {
    // One channel pair on hardware channel 5.
    AsFake(card)->aio.channelCount = 2;
    AsFake(card)->aio.channels[0].channelNumber = 5;
    AsFake(card)->aio.channels[1].channelNumber = 5;
    AsFake(card)->board.value = 55;
    AsFake(card)->commands.value = 55;
  }
  return api;
}

TEST_F(PictureControlsTest, RouteTableOverEveryCardType) {
  std::vector<uint32_t> types = RegisteredTypes();
  types.push_back(0x0010);
  types.push_back(0xFFFF);
  for (uint32_t type : types) {
    CIoAPI* api = Make(type);
    for (Op op : kOps) {
      SCOPED_TRACE(::testing::Message() << std::hex << type << " " << kNames[op]);
      Calls().clear();
      lines_.clear();
      uint32_t out = 99;
      const Row row = Expected(op, type);
      EXPECT_EQ(RunOp(api, op, 0, 1, 1, &out), row.result);
      EXPECT_EQ(Calls(), row.calls);
      if (IsGet(op)) EXPECT_EQ(out, row.reportsCallee ? 55u : 0u);
      ASSERT_EQ(lines_.size(), 2u);
      EXPECT_EQ(lines_[0].rfind(std::string(" Entry CIoAPI::") + kNames[op], 0), 0u) << lines_[0];
      EXPECT_EQ(lines_[1].rfind(std::string(" Exit CIoAPI::") + kNames[op], 0), 0u) << lines_[1];
    }
    delete api;
  }
}

TEST_F(PictureControlsTest, A7DecoderAndHdmiFlagFollowTheSource) {
  CIoAPI* api = Make(0x7080);
  struct Case {
    uint32_t source;
    const char* call;
  } cases[] = {{32, "SetVideoInputContrast(0,9,5,1)"}, {0, "SetVideoInputContrast(1,9,5,0)"},
               {1, "SetVideoInputContrast(1,9,5,0)"},  {2, "SetVideoInputContrast(0,9,5,0)"},
               {4, "SetVideoInputContrast(2,9,5,0)"},  {16, "SetVideoInputContrast(0,9,5,0)"}};
  for (const Case& c : cases) {
    Calls().clear();
    EXPECT_EQ(api->Io_SetVideoInputContrast(c.source, 9, 1), IOAPI_OK);
    EXPECT_THAT(Calls(), ElementsAre(c.call));
  }
  delete api;
}

TEST_F(PictureControlsTest, SourceGateAnswersFourWithoutExitLineOrValue) {
  CIoAPI* api = Make(0x6600);
  uint32_t out = 99;
  lines_.clear();
  EXPECT_EQ(api->Io_GetVideoInputContrast(4, &out, 0), IOAPI_ERROR_FAILED);
  EXPECT_EQ(out, 99u);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_GetVideoInputContrast m_uiCardNum=0 uiVideoSource=4"));
  EXPECT_TRUE(Calls().empty());
  // Brightness is not gated on this card: decoder 0.
  EXPECT_EQ(api->Io_GetVideoInputBrightness(4, &out, 0), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("CmdGetVideoInputBrightness(0)"));
  EXPECT_EQ(out, 55u);
  delete api;
  // Both gated on the CG cards.
  api = Make(0x6650);
  Calls().clear();
  EXPECT_EQ(api->Io_SetVideoInputBrightness(32, 1, 0), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->Io_SetVideoInputHue(2, 1, 0), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("CmdSetVideoInputHue(0,1)"));
  delete api;
}

TEST_F(PictureControlsTest, OlderDecoderRules) {
  CIoAPI* api = Make(0x2000);
  uint32_t out = 0;
  for (uint32_t source : {16u, 0u, 4u}) api->Io_GetVideoInputContrast(source, &out, 7);
  api->Io_SetVideoInputSaturation(16, 3);
  EXPECT_THAT(Calls(), ElementsAre("CmdGetVideoInputContrast(1)", "CmdGetVideoInputContrast(0)",
                                   "CmdGetVideoInputContrast(0)", "CmdSetVideoInputSaturation(1,3)"));
  delete api;

  // Saturation without sub id on the Xilinx I/O cards: the set takes the SDI rule, the get (0, 0).
  api = Make(0x6000);
  Calls().clear();
  EXPECT_EQ(api->Io_SetVideoInputSaturation(4, 3), IOAPI_OK);
  EXPECT_EQ(api->Io_GetVideoInputSaturation(4, &out), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("CmdSetVideoInputSaturationEx(1,0,3)", "CmdGetVideoInputSaturationEx(0,0)"));
  delete api;
  api = Make(0x6650);
  Calls().clear();
  EXPECT_EQ(api->Io_SetVideoInputSaturation(4, 3), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("CmdSetVideoInputSaturationEx(0,0,3)"));
  delete api;
}

TEST_F(PictureControlsTest, SubIdTwo) {
  uint32_t out = 99;
  // 0x5000: the error line and 1, for the get and the set.
  CIoAPI* api = Make(0x5000, 3);
  lines_.clear();
  EXPECT_EQ(api->Io_GetVideoInputSaturation(0, &out, 2, 0), IOAPI_ERROR_PARAM);
  EXPECT_EQ(out, 99u);
  ASSERT_EQ(lines_.size(), 2u);
  EXPECT_EQ(lines_[0], " Entry CIoAPI::Io_GetVideoInputSaturation m_uiCardNum=3 uiVideoSource=0  uiSubId=2 ");
  EXPECT_THAT(lines_[1],
              MatchesRegex(" Exit \\*{16}  CIoAPI::Io_GetVideoInputSaturation m_uiCardNum=3 Line =[0-9]+ error param"));
  delete api;

  // 0x6000: the get asks sub id 0 of decoder 0 (the type's rule: the source 4 is no decoder
  // number), the set answers 1.
  api = Make(0x6000);
  Calls().clear();
  EXPECT_EQ(api->Io_GetVideoInputSaturation(4, &out, 2, 0), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("CmdGetVideoInputSaturationEx(0,0)"));
  EXPECT_EQ(api->Io_SetVideoInputSaturation(4, 5, 2, 0), IOAPI_ERROR_PARAM);
  delete api;

  // 0x6600: 6 without an Exit line, the value untouched.
  api = Make(0x6600);
  out = 99;
  lines_.clear();
  EXPECT_EQ(api->Io_GetVideoInputSaturation(0, &out, 2, 0), IOAPI_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(out, 99u);
  EXPECT_EQ(lines_.size(), 1u);
  EXPECT_EQ(api->Io_SetVideoInputSaturation(0, 5, 2, 0), IOAPI_ERROR_NOT_SUPPORTED);
  delete api;

  // A7: sub id 0.
  api = Make(0x7000);
  Calls().clear();
  EXPECT_EQ(api->Io_GetVideoInputSaturation(32, &out, 2, 1), IOAPI_OK);
  EXPECT_EQ(api->Io_SetVideoInputSaturation(32, 5, 2, 1), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoInputSaturationEx(0,0,5)", "SetVideoInputSaturationEx(0,0,5,5,1)"));
  delete api;
}

TEST_F(PictureControlsTest, BlackLevel) {
  uint32_t level = 99;
  CIoAPI* api = Make(0x6000);
  lines_.clear();
  EXPECT_EQ(api->Io_GetVideoBlackLevel(1, &level), IOAPI_OK);
  EXPECT_EQ(level, 0u);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_GetVideoBlackLevel uiEncoderNumber=1 m_uiCardNum=0",
                                  " Exit CIoAPI::Io_GetVideoBlackLevel uiEncoderNumber=1 uiBlackLevel=0 m_uiCardNum=0 "
                                  "bResult =0"));
  delete api;
  api = Make(0x6600);
  EXPECT_EQ(api->Io_GetVideoBlackLevel(1, &level), IOAPI_ERROR_CARD_TYPE);
  delete api;
  // 0x5500: no picture controls, but the black level.
  api = Make(0x5500);
  EXPECT_EQ(api->Io_GetVideoInputHue(0, &level, 0), IOAPI_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(api->Io_SetVideoBlackLevel(0, 16), IOAPI_OK);
  delete api;
  // 0x7170 without a command facade.
  api = Make(0x7170);
  AsFake(api->GetCardObject())->hasCommands = false;
  EXPECT_EQ(api->Io_SetVideoBlackLevel(0, 16), IOAPI_ERROR_CARD_TYPE);
  delete api;
}

TEST_F(PictureControlsTest, MissingObjectsAndFailedCalls) {
  uint32_t out = 99;
  // A7 board support that fails, then none.
  CIoAPI* api = Make(0x7230);
  AsFake(api->GetCardObject())->board.result = 0;
  EXPECT_EQ(api->Io_SetVideoInputSaturation(0, 1, 0, 1), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->Io_GetVideoInputHue(0, &out, 1), IOAPI_ERROR_FAILED);
  EXPECT_EQ(out, 55u);
  AsFake(api->GetCardObject())->hasBoard = false;
  EXPECT_EQ(api->Io_GetVideoInputHue(0, &out, 1), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(out, 0u);
  delete api;
  // Older type: empty slot 8, no command facade 2.
  Factory().failCreate = true;
  api = Make(0x6100);
  out = 99;
  EXPECT_EQ(api->Io_GetVideoInputContrast(0, &out, 0), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(out, 0u);
  delete api;
  Factory().failCreate = false;
  api = Make(0x6100);
  AsFake(api->GetCardObject())->hasCommands = false;
  EXPECT_EQ(api->Io_GetVideoInputContrast(0, &out, 0), IOAPI_ERROR_CARD_TYPE);
  delete api;
}

// The channel's record of the A7 description must exist: a channel at or above the channel count
// is refused like the capture operations refuse it.
TEST_F(PictureControlsTest, A7ChannelOutsideTheDescriptionIsRefused) {
  CIoAPI* api = Make(0x7000);  // two records
  uint32_t out = 99;
  lines_.clear();
  EXPECT_EQ(api->Io_GetVideoInputContrast(0, &out, 2), IOAPI_ERROR_PARAM);
  EXPECT_EQ(api->Io_SetVideoInputSaturation(0, 1, 0, 39), IOAPI_ERROR_PARAM);
  EXPECT_EQ(out, 99u);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(lines_.size(), 2u);  // the two Entry lines only
  delete api;
}

}  // namespace
}  // namespace facadetest
