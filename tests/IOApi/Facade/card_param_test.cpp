// The card-parameter block: its layout, the dispatcher's checks and rows, the settings-byte
// accessors and the stored-parameter interface over a simulated EEPROM, and the user table.
#include <gmock/gmock.h>

#include <cstring>

#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using CardParamTest = SettingsFacadeTest;

// Builds a request for the dispatcher. The constructor zeroes the first three words and leaves the
// rest indeterminate, so the loop starts at 3 and a test never sends stray memory. The default
// size of 272 is the full block; a test passes a smaller or larger one to reach the size checks.
IOAPI_CardParam Block(uint32_t cmd, uint32_t size = 272) {
  IOAPI_CardParam p;
  for (uint32_t i = 3; i < IOAPI_CardParam::kWords; ++i) p.W[i] = 0;
  p.Header.ulCmd = cmd;
  p.Header.ulSize = size;
  return p;
}

// The same two hardware channels, 3 and 4, go into the card object's records and into the facade's
// own description, because types below 0x7000 look channels up in the facade and the others in the
// card object. With both filled, one helper serves both groups. The caller deletes the facade.
CIoAPI* MakeWithChannels(uint32_t type, uint32_t number = 0) {
  CIoAPI* api = new CIoAPI(type, number);
  // A type without a registered card class yields no card object, and its description may be null
  // as well, so each half is filled only when it exists.
  if (BaseCard* card = api->GetCardObject()) {
    FakeCard* fake = AsFake(card);
    fake->aio.channelCount = 2;
    fake->aio.channels[0] = {};
    fake->aio.channels[0].channelNumber = 3;
    fake->aio.channels[1] = {};
    fake->aio.channels[1].channelNumber = 4;
    fake->aio.channels[1].direction = kChannelPlayback;
  }
  if (api->m_pCardDescription) {
    api->m_pCardDescription->channelCount = 2;
    api->m_pCardDescription->channels[0].channelNumber = 3;
    api->m_pCardDescription->channels[1].channelNumber = 4;
    api->m_pCardDescription->channels[1].direction = kChannelPlayback;
  }
  // Clearing comes last, so a test's expected call list starts with its own first request and not
  // with calls made during construction.
  Calls().clear();
  return api;
}

TEST(CardParamBlockTest, ConstructorFillsTheHeaderAndThreeWords) {
  // W3 on are the sender's to fill: indeterminate after construction, so not read here.
  alignas(IOAPI_CardParam) unsigned char storage[sizeof(IOAPI_CardParam)];
  // The 0xEE fill makes the zero checks meaningful: a field the constructor skipped would read
  // back as 0xEE bytes and not happen to be 0.
  memset(storage, 0xEE, sizeof(storage));
  IOAPI_CardParam* p = new (storage) IOAPI_CardParam;
  EXPECT_EQ(p->Header.ulSize, 272u);
  EXPECT_EQ(p->Header.ulCmd, 0u);
  for (uint8_t b : p->Header.reserved) EXPECT_EQ(b, 0);
  EXPECT_EQ(p->ulChannel, 0u);
  EXPECT_EQ(p->ulParam, 0u);
  EXPECT_EQ(p->ulValue, 0u);
  uint8_t buffer[2];
  // The pointer has to survive the round trip through the block unchanged; the commands that move
  // bytes depend on it.
  p->SetBuffer(buffer);
  EXPECT_EQ(p->Buffer(), buffer);
}

TEST_F(CardParamTest, CommonRowsOverEveryCardType) {
  std::vector<uint32_t> types = RegisteredTypes();
  // Two codes without a card class join the registered ones, to cover the answer that comes before
  // any command is looked at.
  types.push_back(0x0010);
  types.push_back(0xFFFF);
  for (uint32_t type : types) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    CIoAPI* api = MakeWithChannels(type);
    const bool board = HasRegisteredCardClass(type);
    // 0xFFFF also satisfies this test, so each expectation below asks about the board first and
    // reaches the type range only afterwards.
    const bool from7000 = type >= 0x7000;
    const bool syncType = type == 0x7120 || type == 0x7130 || type == 0x7170;
    // Commands 99 and 126 stand for unknown ones and give a parameter error. For 116 and 112 a
    // type outside the command's group gets a size error even though the block has its full 272
    // bytes, so that code does not always mean a short block.
    struct Case {
      uint32_t cmd;
      uint32_t expected;
    } cases[] = {
        {104, board ? IOAPI_OK : IOAPI_ERROR_CARD_TYPE},
        {99, board ? IOAPI_ERROR_PARAM : IOAPI_ERROR_CARD_TYPE},
        {126, board ? IOAPI_ERROR_PARAM : IOAPI_ERROR_CARD_TYPE},
        {116, !board     ? IOAPI_ERROR_CARD_TYPE
              : from7000 ? IOAPI_OK
                         : IOAPI_ERROR_SIZE},
        {112, !board     ? IOAPI_ERROR_CARD_TYPE
              : syncType ? IOAPI_OK
                         : IOAPI_ERROR_SIZE},
        {102, !board                         ? IOAPI_ERROR_CARD_TYPE
              : (syncType || type == 0x6500) ? IOAPI_OK
                                             : IOAPI_ERROR_NOT_SUPPORTED},
    };
    for (const Case& c : cases) {
      IOAPI_CardParam p = Block(c.cmd);
      // The preset 0xAB tells two outcomes of command 102 apart: success overwrites W[2] with 1,
      // while a refusal must leave 0xAB in place.
      p.W[2] = 0xAB;
      EXPECT_EQ(api->DispatchCardParam(&p), c.expected) << c.cmd;
      if (c.cmd == 102) EXPECT_EQ(p.W[2], c.expected == IOAPI_OK ? 1u : 0xABu);
    }
    delete api;
  }
}

// The minimum size belongs to the command. 104 is refused at 15 bytes and accepted at 16, while
// 105 is refused at 16.
TEST_F(CardParamTest, SizeChecks) {
  CIoAPI* api = MakeWithChannels(0x7000);
  IOAPI_CardParam p = Block(104, 15);
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_SIZE);
  // The empty log shows that the short block was turned away before anything reached the card.
  EXPECT_TRUE(Calls().empty());
  p = Block(104, 16);
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("FlushSettingsCache"));
  p = Block(105, 16);
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_SIZE);
  p = Block(107, 16);
  // With the reset made to fail, 107 at 16 bytes answers "failed" and not "size", which shows that
  // 16 bytes are enough to get past its size check.
  AsFake(api->GetCardObject())->board.resetResult = 0;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_FAILED);

  // An oversized block is reported once and read as a full one.
  eeprom_.Poke(0x105, 0x42);
  uint8_t byte = 0;
  // 300 exceeds the 272-byte block. The request reads settings bytes: W[0] is the offset, W[4] the
  // count, and the result goes to the caller's buffer.
  p = Block(106, 300);
  p.W[0] = 0x105;
  p.SetBuffer(&byte);
  p.W[4] = 1;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  EXPECT_EQ(byte, 0x42);
  const auto asserted = kernelsim::assertions();
  // ASSERT stops the test here if nothing was recorded, since the lines below index the first
  // entry. A count of one also shows that the short blocks above raised no assertion.
  ASSERT_EQ(asserted.size(), 1u);
  EXPECT_EQ(asserted[0].assertion, "pCardParam->Header.ulSize <= sizeof(IOAPI_CardParam)");
  EXPECT_EQ(asserted[0].file, "IoAPI");
  EXPECT_EQ(asserted[0].line, 18276u);
  delete api;
}

// W[0] is an index into the channel records and not a hardware channel number. Index 0 reaches
// hardware channel 3, index 1 reaches channel 4, and 2, equal to the count, is the first index
// refused.
TEST_F(CardParamTest, ChannelRows) {
  CIoAPI* api = MakeWithChannels(0x6400);
  IOAPI_CardParam p = Block(100);
  p.W[0] = 2;  // the channel count
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_PARAM);
  p = Block(115);
  p.W[0] = 2;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_PARAM);
  EXPECT_TRUE(Calls().empty());
  // Capture record 0 on hardware channel 3, playback record 1 on 4.
  p = Block(100);
  p.W[2] = 9;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  p = Block(100);
  p.W[0] = 1;
  p.W[2] = 8;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  // W[0] is still 0 in a fresh block, so this reads the capture record; the register value comes
  // back in W[2].
  p = Block(101);
  AsFake(api->GetCardObject())->board.value = 0x77;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  EXPECT_EQ(p.W[2], 0x77u);
  p = Block(109);
  p.W[1] = 1;
  p.W[2] = 1;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  // The block is reused, so W[2] remains 1 while W[1] drops to 0. The second logged call still
  // ends in 1, which shows that the enable value is taken from W[2].
  p.W[0] = 1;
  p.W[1] = 0;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  EXPECT_THAT(Calls(),
              ElementsAre("SetCaptureModeRegister(3,9)", "SetPlaybackModeRegister(4,8)", "GetCaptureModeRegister(3)",
                          "SetInputChannelEnable(3,1)", "SetOutputChannelEnable(4,1)"));
  // Channel enable reports its call's failure.
  AsFake(api->GetCardObject())->board.result = 0;
  // This is the playback request that has just succeeded, so the board's result of 0 is what turns
  // it into a failure.
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_FAILED);
  delete api;
}

TEST_F(CardParamTest, TypeChecks) {
  CIoAPI* xilinx = MakeWithChannels(0x6400);
  IOAPI_CardParam p = Block(116);
  EXPECT_EQ(xilinx->DispatchCardParam(&p), IOAPI_ERROR_SIZE);
  p = Block(116, 20);  // the type check comes first
  EXPECT_EQ(xilinx->DispatchCardParam(&p), IOAPI_ERROR_SIZE);
  delete xilinx;
  CIoAPI* a7 = MakeWithChannels(0x7000);
  p = Block(112);
  EXPECT_EQ(a7->DispatchCardParam(&p), IOAPI_ERROR_SIZE);
  // 0x7000 accepts 116 with a full block, so here the 20-byte length itself causes the size error,
  // unlike on 0x6400 above.
  p = Block(116, 20);
  EXPECT_EQ(a7->DispatchCardParam(&p), IOAPI_ERROR_SIZE);
  EXPECT_TRUE(Calls().empty());
  delete a7;
  CIoAPI* cg = MakeWithChannels(0x7170);
  AsFake(cg->GetCardObject())->board.code = 3;
  p = Block(113);
  EXPECT_EQ(cg->DispatchCardParam(&p), IOAPI_OK);
  EXPECT_EQ(p.W[2], 3u);
  EXPECT_EQ(p.W[1], 4u);
  delete cg;
}

// The window value read from the board is lowered by 2 below 11 and by 10 from 11 on: 5 gives 3,
// 20 gives 10, and the boundary value 11 gives 1. The divider is set before the window is read and
// written back.
TEST_F(CardParamTest, WindowAdjustment) {
  CIoAPI* api = MakeWithChannels(0x7230);
  FakeBoardSupport& board = AsFake(api->GetCardObject())->board;
  for (uint32_t read : {5u, 20u, 11u}) {
    // The log and all four window values are set again in each round, so no round depends on what
    // the one before it left.
    Calls().clear();
    board.window[0] = 0;
    board.window[1] = 1;
    board.window[2] = read;
    board.window[3] = 7;
    IOAPI_CardParam p = Block(121);
    p.W[0] = 2;
    p.W[1] = 6;
    EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
    const uint32_t written = read < 11 ? read - 2 : read - 10;
    EXPECT_THAT(Calls(), ElementsAre("SetPllDivider(2,6)", "GetChannelWindow(2)",
                                     "SetChannelWindow(2,1,1," + Arg(written) + ",2)"));
  }
  board.result = 0;
  IOAPI_CardParam p = Block(121);
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_FAILED);
  delete api;
}

// The raw reading 3200 comes back as 25.0, which is 3200 / 128.
TEST_F(CardParamTest, TemperatureSensor) {
  CIoAPI* api = MakeWithChannels(0x7000);
  FakeBoardSupport& board = AsFake(api->GetCardObject())->board;
  board.chipResult = 3200;
  IOAPI_CardParam p = Block(103);
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_OK);
  float celsius = 0;
  // W[0] carries the bit pattern of a float. Copying the bytes recovers it; a cast would convert
  // the integer value and give a different number.
  memcpy(&celsius, &p.W[0], sizeof(celsius));
  EXPECT_EQ(celsius, 25.0f);
  EXPECT_THAT(Calls(), ElementsAre("BoardChipRegisterAccess(128,146,5)"));
  // A failed read reports no temperature.
  board.result = 0;
  p = Block(103);
  // The preset 0x1234 has to survive, so a caller must look at the return code before taking W[0]
  // as a temperature.
  p.W[0] = 0x1234;
  EXPECT_EQ(api->DispatchCardParam(&p), IOAPI_ERROR_FAILED);
  EXPECT_EQ(p.W[0], 0x1234u);
  delete api;
}

// Both cards share serial 12 and differ in pair position. The secondary's own lock is 0 and the
// primary's is 1, so the 1 returned through the secondary can only have come from the primary.
TEST_F(CardParamTest, SyncLockOfThePairsPrimaryCard) {
  CIoAPI* primary = MakeWithChannels(0x6500, 0);
  CIoAPI* secondary = MakeWithChannels(0x6500, 1);
  AsFake(primary->GetCardObject())->serial = 12;
  AsFake(secondary->GetCardObject())->serial = 12;
  AsFake(secondary->GetCardObject())->pairPosition = 1;
  AsFake(primary->GetCardObject())->board.syncLock = 1;
  AsFake(secondary->GetCardObject())->board.syncLock = 0;
  IOAPI_CardParam p = Block(102);
  EXPECT_EQ(secondary->DispatchCardParam(&p), IOAPI_OK);
  EXPECT_EQ(p.W[2], 1u);
  delete secondary;
  delete primary;
}

// Values are stored low byte first and cut to the given length: 0x1234 with length 1 stores 0x34
// and leaves the 0x99 beside it alone, and 0x11223344 at 0x300 ends with 0x11 at 0x303.
TEST_F(CardParamTest, SettingsBytesThroughTheStore) {
  CIoAPI* api = MakeWithChannels(0x7000);
  eeprom_.Poke(0x211, 0x99);
  EXPECT_TRUE(SetCardParam(api, 0x1234, 0x210, 1));
  EXPECT_EQ(eeprom_.Peek(0x210), 0x34);
  EXPECT_EQ(eeprom_.Peek(0x211), 0x99);
  EXPECT_TRUE(SetCardParam(api, 0x11223344, 0x300, 4));
  EXPECT_EQ(eeprom_.Peek(0x300), 0x44);
  EXPECT_EQ(eeprom_.Peek(0x303), 0x11);
  uint8_t value[4] = {};
  EXPECT_TRUE(GetCardParam(api, value, 0x301, 2));
  EXPECT_EQ(value[0], 0x33);
  EXPECT_EQ(value[1], 0x22);
  EXPECT_EQ(value[2], 0);

  // Lengths outside 1 to 4 are refused before any block goes out.
  Calls().clear();
  // Both logs are emptied, so the checks below cover the calls to the card as well as the traffic
  // to the driver.
  a7_.driver.log.clear();
  EXPECT_FALSE(SetCardParam(api, 1, 0x10, 0));
  EXPECT_FALSE(SetCardParam(api, 1, 0x10, 5));
  EXPECT_FALSE(GetCardParam(api, value, 0x10, 8));
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(a7_.driver.log.empty());

  // A run the store cannot hold fails; so does a card without board support.
  EXPECT_FALSE(SetCardParam(api, 0xFFFF, 0x2FF, 2));
  EXPECT_FALSE(SetCardParam(api, 1, 2048, 1));
  EXPECT_FALSE(GetCardParam(nullptr, value, 0, 1));
  delete api;
  CIoAPI* none = new CIoAPI(0x0010, 0);
  EXPECT_FALSE(SetCardParam(none, 1, 0x10, 1));
  delete none;
}

// A request code selects the table entry code - 65535, so 65534 lies just below the first entry:
// it fails and leaves the output untouched.
TEST_F(CardParamTest, StoredUserTable) {
  CIoAPI* api = MakeWithChannels(0x7000);
  CBoardSupport* board = api->GetBoardSupportObject();
  uint32_t out = 99;
  EXPECT_EQ(api->ReadStoredExtension(board, 65534, &out), IOAPI_ERROR_FAILED);
  EXPECT_EQ(out, 99u);
  // A foreign marker: 0 with value 0.
  for (uint32_t i = 0; i < 4; ++i) eeprom_.Poke(136 + i, static_cast<uint8_t>(0x10 + i));
  // A nonzero first entry sits behind the wrong marker, so an answer of 0 shows that the marker
  // was checked before the table was read.
  eeprom_.Poke(140, 0x66);
  EXPECT_EQ(api->ReadStoredExtension(board, 65535, &out), IOAPI_OK);
  EXPECT_EQ(out, 0u);
  // The marker: the byte at 140 + index; past the table 0.
  for (uint32_t i = 0; i < 4; ++i) eeprom_.Poke(136 + i, static_cast<uint8_t>(kUserTableMarker >> (8 * i)));
  // Entry 3 is the byte at 143. It differs from the 0x66 in entry 0, so a lookup that ignored the
  // index would be noticed.
  eeprom_.Poke(140 + 3, 0xC3);
  EXPECT_EQ(api->ReadStoredExtension(board, 65535, &out), IOAPI_OK);
  EXPECT_EQ(out, 0x66u);
  EXPECT_EQ(api->ReadStoredExtension(board, 65535 + 3, &out), IOAPI_OK);
  EXPECT_EQ(out, 0xC3u);
  // The preset 99 shows that 0 is really written. Past the table and without a board the call
  // still reports success, so the return code alone does not tell a stored 0 from a missing entry.
  out = 99;
  EXPECT_EQ(api->ReadStoredExtension(board, 65535 + 40, &out), IOAPI_OK);
  EXPECT_EQ(out, 0u);
  out = 99;
  EXPECT_EQ(api->ReadStoredExtension(nullptr, 65535, &out), IOAPI_OK);
  EXPECT_EQ(out, 0u);
  delete api;
}

TEST_F(CardParamTest, StoredParameterInterface) {
  CIoAPI* api = MakeWithChannels(0x6000);
  CardParamInterface* params = api;
  // Unattached: false and no traffic.
  uint8_t value = 7;
  EXPECT_FALSE(params->SetFlip(2, 1));
  EXPECT_FALSE(params->GetPreviewPinFrameRate(&value, 0));
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(Calls().empty());
  EXPECT_TRUE(a7_.driver.log.empty());

  // Until this call the interface has no store behind it: the setters and getters above returned
  // false and left the output at 7.
  api->AttachParamInterface();
  EXPECT_TRUE(params->SetFlip(2, 1));
  // The address is the channel times 256 plus the setting's code: channel 1 and code 0x62 give
  // 0x162, logged in decimal as 354.
  EXPECT_EQ(eeprom_.Peek(0x162), 2);
  eeprom_.Poke(0xE6, 4);
  EXPECT_TRUE(params->GetPreviewPinFrameRate(&value, 0));
  EXPECT_EQ(value, 4);
  EXPECT_THAT(Calls(), ElementsAre("WriteSettingByte(354,1)", "ReadSettingByte(230,1)"));

  // Two-byte settings keep both bytes: 300 over a stored 0x0B2C stays 300.
  eeprom_.Poke(0xAC, 0x2C);
  eeprom_.Poke(0xAD, 0x0B);
  // 300 is 0x012C and shares its low byte with the stored 0x0B2C. A write of one byte would leave
  // 0x0B2C, so the high byte decides this check.
  EXPECT_TRUE(params->SetAudioDelay(300, 0));
  EXPECT_EQ(eeprom_.Peek(0xAC) | (eeprom_.Peek(0xAD) << 8), 300);
  // The getter hands back one byte, so a delay of 300 reads as 0x2C.
  EXPECT_TRUE(params->GetAudioDelay(&value, 0));
  EXPECT_EQ(value, 0x2C);
  EXPECT_TRUE(params->SetVideoCutBottomY(0x1FF, 2));
  EXPECT_EQ(eeprom_.Peek(0x24D), 0xFF);
  EXPECT_EQ(eeprom_.Peek(0x24E), 0x01);

  // Every setting at its code in the channel's block.
  struct Setting {
    bool (CardParamInterface::*set)(uint32_t, uint32_t);
    uint32_t code;
  } settings[] = {
      {&CardParamInterface::SetDeinterlace, 0x61},          {&CardParamInterface::SetFlip, 0x62},
      {&CardParamInterface::SetVideoCutTopX, 0x47},         {&CardParamInterface::SetVideoCutBottomX, 0x49},
      {&CardParamInterface::SetVideoCutTopY, 0x4B},         {&CardParamInterface::SetVideoCutBottomY, 0x4D},
      {&CardParamInterface::SetAudioDelay, 0xAC},           {&CardParamInterface::SetCapturePinColorSpace, 0xE0},
      {&CardParamInterface::SetPreviewPinColorSpace, 0xE4}, {&CardParamInterface::SetCapturePinResolution, 0xE1},
      {&CardParamInterface::SetPreviewPinResolution, 0xE5}, {&CardParamInterface::SetCapturePinFrameRate, 0xE2},
      {&CardParamInterface::SetPreviewPinFrameRate, 0xE6},
  };
  // Each setter gets its own value, 1 to 13, so one that wrote to a neighbour's code would leave
  // the wrong number at the address checked. For channel 3, code 0x61 is found at 0x361.
  uint8_t n = 1;
  for (const Setting& s : settings) {
    EXPECT_TRUE((params->*s.set)(n, 3));
    EXPECT_EQ(eeprom_.Peek(0x300 | s.code), n) << std::hex << s.code;
    ++n;
  }
  delete api;
}

}  // namespace
}  // namespace facadetest
