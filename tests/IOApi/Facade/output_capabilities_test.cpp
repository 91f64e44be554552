// Watchdog, CG, loop-back, video-output and capability operations over every card type.
#include <gmock/gmock.h>

#include <set>

#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using OutputCapabilitiesTest = SettingsFacadeTest;
using Codes = std::set<uint32_t>;

const Codes kA7 = {0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050, 0x7060, 0x7070, 0x7080,
                   0x7090, 0x70A0, 0x70B0, 0x7110, 0x7120, 0x7130, 0x7170, 0x7220, 0x7230};
bool In(const Codes& c, uint32_t t) { return c.count(t) != 0; }

std::vector<uint32_t> AllCodes() {
  std::vector<uint32_t> types = RegisteredTypes();
  types.push_back(0x0010);
  types.push_back(0xFFFF);
  return types;
}

TEST_F(OutputCapabilitiesTest, WatchdogOverEveryCardType) {
  for (uint32_t type : AllCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    CIoAPI* api = new CIoAPI(type, 0);
    const bool served = type == 0x5510 || type == 0x5610;
    const uint32_t expected = served ? IOAPI_OK : type == 0x5100 ? IOAPI_ERROR_NOT_SUPPORTED : IOAPI_ERROR_CARD_TYPE;
    Calls().clear();
    lines_.clear();
    uint32_t time = 99;
    EXPECT_EQ(api->Io_GetCardWatchDogDuration(&time), expected);
    EXPECT_EQ(time, served ? 30u : 0u);
    EXPECT_EQ(api->Io_SetCardWatchDogDuration(40), expected);
    EXPECT_EQ(api->Io_CardWatchDogEnable(1), expected);
    if (served)
      EXPECT_THAT(Calls(),
                  ElementsAre("GetCardWatchDogDuration", "SetCardWatchDogDuration(40)", "CardWatchDogEnable(1)"));
    else
      EXPECT_TRUE(Calls().empty());
    ASSERT_EQ(lines_.size(), 6u);  // Entry and Exit of each
    EXPECT_EQ(lines_[1], " Exit CIoAPI::Io_GetCardWatchDogDuration m_uiCardNum=0 uiTime=" + Arg(served ? 30 : 0) +
                             " bResult =" + Arg(expected));
    delete api;
  }
  // An empty slot: 8 and 0; a failing command facade: 4.
  Factory().failCreate = true;
  CIoAPI* empty = new CIoAPI(0x5510, 1);
  uint32_t time = 99;
  EXPECT_EQ(empty->Io_GetCardWatchDogDuration(&time), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(time, 0u);
  delete empty;
  Factory().failCreate = false;
  CIoAPI* api = new CIoAPI(0x5610, 1);
  AsFake(api->GetCardObject())->commands.result = 0;
  EXPECT_EQ(api->Io_CardWatchDogEnable(0), IOAPI_ERROR_FAILED);
  delete api;
}

TEST_F(OutputCapabilitiesTest, CgOperationsOverEveryCardType) {
  for (uint32_t type : AllCodes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    CIoAPI* api = new CIoAPI(type, 0);
    if (BaseCard* card = api->GetCardObject()) {
      AsFake(card)->board.value = 3;
      AsFake(card)->commands.value = 4;
    }
    const bool cg = type == 0x6050 || type == 0x6650;
    const uint32_t expected = (cg || type == 0x7170) ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE;
    Calls().clear();
    uint32_t state = 99;
    uint8_t frame[4] = {};
    EXPECT_EQ(api->Io_PulseCgControl(), expected);
    EXPECT_EQ(api->Io_GetCgControlState(&state), expected);
    EXPECT_EQ(api->Io_ReadCardFrame(frame), expected);
    if (cg) {
      EXPECT_THAT(Calls(), ElementsAre("CmdPulseCgControl", "CmdGetCgControlState", "CmdReadCardFrame"));
      EXPECT_EQ(state, 4u);
    } else if (type == 0x7170) {
      EXPECT_THAT(Calls(), ElementsAre("BoardPulseCgControl", "BoardGetCgControlState", "CmdReadCardFrame"));
      EXPECT_EQ(state, 3u);
    } else {
      EXPECT_TRUE(Calls().empty());
      EXPECT_EQ(state, 99u);
    }
    EXPECT_EQ(frame[0], expected == IOAPI_OK ? 0x5A : 0);
    delete api;
  }
  Factory().failCreate = true;
  CIoAPI* a7 = new CIoAPI(0x7170, 0);
  CIoAPI* xilinx = new CIoAPI(0x6650, 0);
  uint32_t state = 99;
  EXPECT_EQ(a7->Io_ReadCardFrame(nullptr), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(xilinx->Io_ReadCardFrame(nullptr), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(a7->Io_GetCgControlState(&state), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(state, 99u);
  delete a7;
  delete xilinx;
}

TEST_F(OutputCapabilitiesTest, LoopBackOnTheOutputLoopCards) {
  CIoAPI* api = new CIoAPI(0x7120, 0);
  EXPECT_EQ(api->Io_SetLoopBackMode(1), IOAPI_OK);
  EXPECT_EQ(api->Io_SetLoopBackMode(0), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("EnableVideoLoopback(0)", "SetOutputSyncType(1,0)", "SetOutputLoopMode(0,1)",
                                   "DisableVideoLoopback(0)", "SetOutputSyncType(0,0)", "SetOutputLoopMode(0,0)"));
  // The loop mode's answer is the result as it comes.
  AsFake(api->GetCardObject())->board.loopModeResult = 9;
  EXPECT_EQ(api->Io_SetLoopBackMode(1), 9u);
  delete api;

  // The stored flag of channel 0 (settings byte 237) reads 1 only when it is exactly 1.
  api = new CIoAPI(0x7130, 0);
  for (uint8_t stored : {2, 1, 0}) {
    eeprom_.Poke(237, stored);
    uint8_t enable = 7;
    lines_.clear();
    EXPECT_EQ(api->Io_GetLoopBackMode(&enable), IOAPI_OK);
    EXPECT_EQ(enable, stored == 1 ? 1 : 0);
    EXPECT_THAT(lines_,
                ElementsAre(" Entry CIoAPI::Io_GetLoopBackMode m_uiCardNum=0 bEnable=7  m_uiCardType=7130",
                            " Exit CIoAPI::Io_GetLoopBackMode m_uiCardNum=0 bEnable =" + Arg(enable) + " bResult =0"));
  }
  delete api;
}

TEST_F(OutputCapabilitiesTest, LoopBackElsewhere) {
  // The FPGA's loop-back bit.
  CIoAPI* api = new CIoAPI(0x6400, 0);
  AsFake(api->GetCardObject())->board.value = 1;
  uint8_t enable = 0;
  EXPECT_EQ(api->Io_SetLoopBackMode(3), IOAPI_OK);
  EXPECT_EQ(api->Io_GetLoopBackMode(&enable), IOAPI_OK);
  EXPECT_EQ(enable, 1);
  EXPECT_THAT(Calls(), ElementsAre("SetLoopBackMode(3)", "GetLoopBackMode"));
  AsFake(api->GetCardObject())->board.result = 0;
  EXPECT_EQ(api->Io_SetLoopBackMode(1), IOAPI_ERROR_FAILED);
  delete api;
  // No board support: 2 after the Entry line, no Exit line.
  api = new CIoAPI(0x0010, 0);
  lines_.clear();
  EXPECT_EQ(api->Io_SetLoopBackMode(1), IOAPI_ERROR_CARD_TYPE);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_SetLoopBackMode m_uiCardNum=0 bEnable=1  m_uiCardType=10"));
  delete api;
}

TEST_F(OutputCapabilitiesTest, VideoOutputOperations) {
  CIoAPI* none = new CIoAPI(0x0010, 0);
  uint32_t status = 9;
  EXPECT_EQ(none->Io_IsVideoOutputChanged(), 0);
  EXPECT_EQ(none->Io_ResetVideoOutput(), 0);
  EXPECT_EQ(none->Io_CheckVideoOutput(), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(none->Io_GetVideoOutputStatus(&status), IOAPI_ERROR_CARD_TYPE);
  delete none;

  CIoAPI* api = new CIoAPI(0x7110, 0);
  FakeBoardSupport& board = AsFake(api->GetCardObject())->board;
  EXPECT_EQ(api->Io_GetVideoOutputStatus(&status), IOAPI_OK);  // the root status: 0
  EXPECT_EQ(status, 0u);
  board.result = 5;
  EXPECT_EQ(api->Io_IsVideoOutputChanged(), 1);
  EXPECT_EQ(api->Io_ResetVideoOutput(), 1);
  EXPECT_EQ(api->Io_CheckVideoOutput(), IOAPI_OK);
  board.result = 0;
  EXPECT_EQ(api->Io_IsVideoOutputChanged(), 0);
  EXPECT_EQ(api->Io_ResetVideoOutput(), 0);
  EXPECT_EQ(api->Io_CheckVideoOutput(), IOAPI_ERROR_FAILED);
  delete api;
}

struct CapabilityRow {
  uint32_t type;
  uint32_t fpga;
  uint32_t result1, flag1;
  uint32_t result2, flag2;
};

TEST_F(OutputCapabilitiesTest, CapabilitiesOverEveryCardType) {
  std::vector<CapabilityRow> rows = {
      {0x6000, 0x60200, 0, 0, 0, 0}, {0x6050, 0x60200, 2, 0, 0, 0}, {0x6100, 0x60100, 0, 0, 0, 0},
      {0x6100, 0x60101, 0, 1, 0, 0}, {0x6100, 0x60002, 0, 0, 0, 1}, {0x6100, 0x60003, 0, 0, 0, 0},
      {0x6110, 0x60101, 0, 1, 0, 0}, {0x6200, 0x60200, 0, 0, 2, 1}, {0x6300, 0x60003, 0, 1, 0, 1},
      {0x6300, 0x60004, 0, 0, 0, 1}, {0x6300, 0x60101, 0, 1, 0, 1}, {0x6300, 0x60102, 0, 1, 0, 0},
      {0x6400, 0x60200, 0, 0, 0, 0}, {0x6500, 0x60200, 0, 0, 0, 0}, {0x6600, 0x60100, 0, 0, 0, 1},
      {0x6600, 0x60101, 0, 1, 0, 1}, {0x6600, 0x60102, 0, 1, 0, 0}, {0x6650, 0x60200, 2, 0, 0, 0},
      {0x0010, 0, 2, 0, 2, 1},       {0xFFFF, 0, 2, 0, 2, 1},
  };
  for (uint32_t type : RegisteredTypes()) {
    if (In(kA7, type)) rows.push_back({type, 0, 0, 1, 0, 0});
    if (type == 0x2000 || (type >= 0x5000 && type < 0x6000)) rows.push_back({type, 0, 2, 0, 2, 1});
  }
  for (const CapabilityRow& row : rows) {
    SCOPED_TRACE(::testing::Message() << std::hex << row.type << " fpga " << row.fpga);
    CIoAPI* api = new CIoAPI(row.type, 0);
    if (BaseCard* card = api->GetCardObject()) AsFake(card)->board.m_uiFpgaVersion = row.fpga;
    Calls().clear();
    uint32_t flag1 = 7;
    uint32_t flag2 = 7;
    EXPECT_EQ(api->Io_IfSupportCapability1(&flag1), row.result1);
    EXPECT_EQ(flag1, row.flag1);
    EXPECT_EQ(api->Io_IfSupportCapability2(&flag2), row.result2);
    EXPECT_EQ(flag2, row.flag2);
    EXPECT_TRUE(Calls().empty());  // the stored version, no register read
    delete api;
  }
}

TEST_F(OutputCapabilitiesTest, CapabilityWithAnEmptySlotAndTheTypesOwnSlot) {
  Factory().failCreate = true;
  CIoAPI* empty = new CIoAPI(0x6300, 2);
  uint32_t flag1 = 7;
  uint32_t flag2 = 7;
  EXPECT_EQ(empty->Io_IfSupportCapability1(&flag1), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(flag1, 7u);
  EXPECT_EQ(empty->Io_IfSupportCapability2(&flag2), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(flag2, 1u);
  delete empty;
  Factory().failCreate = false;

  CIoAPI* studio = new CIoAPI(0x6100, 1);
  CIoAPI* qmd = new CIoAPI(0x6110, 1);
  AsFake(studio->GetCardObject())->board.m_uiFpgaVersion = 0x60200;
  AsFake(qmd->GetCardObject())->board.m_uiFpgaVersion = 0x60001;
  EXPECT_EQ(qmd->Io_IfSupportCapability1(&flag1), IOAPI_OK);
  EXPECT_EQ(flag1, 0u);
  EXPECT_EQ(studio->Io_IfSupportCapability1(&flag1), IOAPI_OK);
  EXPECT_EQ(flag1, 1u);
  delete studio;
  delete qmd;
}

}  // namespace
}  // namespace facadetest
