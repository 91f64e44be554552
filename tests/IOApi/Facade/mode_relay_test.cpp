// Video modes, user data, serial number, versions, chip registers and relays.
#include <gmock/gmock.h>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "IOApi/Facade/CVirtualCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Facade/operation_rows.h"
#include "tests/support/eeprom_bus_adapter.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using ModeRelayTest = OperationTest;

// 0x7170 is split off because its read is recorded as GetVideoMode(0), where the other A7 types
// record GetCapVideoMode(0).
const std::vector<uint32_t> kA7Not7170 = Except(kA7Types, {0x7170});
// These types read and write the mode through one command facade call that takes a second
// argument. 0x6050 and 0x6650 share that route but add a CgVideoMode call, so they must stay out
// of this list and have rows of their own.
const std::vector<uint32_t> kModeSideTypes = {0x6000, 0x6100, 0x6110, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600};

// Reads channel 1 once per type. The last number in a row is what the output word must hold: 7
// where a lower layer supplied the mode, 1 for the virtual card, which answers without any call,
// and 0 where the request is refused, so the word is cleared even on an error. On 0x6050 and
// 0x6650 the mode just read is also passed on, which is why a read ends in CgVideoMode(7).
TEST_F(ModeRelayTest, GetVideoModeRows) {
  RunRows(
      {
          {kA7Not7170, IOAPI_OK, {"GetCapVideoMode(0)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{0x7170}, IOAPI_OK, {"GetVideoMode(0)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{kVirtualCardType}, IOAPI_OK, {}, kFamilyNoCard, kFamilyNoCard, 1},
          {{0x2000, 0x5000, 0x5050, 0x5100, 0x5500}, IOAPI_OK, {"Cmd.GetVideoStandard"}, kFamilyNoCard,
           kFamilyNoCard, 7},
          {{0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}, kFamilyNoCard, kFamilyNoCard, 0},
          {kModeSideTypes, IOAPI_OK, {"Cmd.GetVideoMode(0)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{0x6050, 0x6650}, IOAPI_OK, {"Cmd.GetVideoMode(0)", "CgVideoMode(7)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}, kFamilyNoCard, kFamilyNoCard, 0},
      },
      [](CIoAPI* api, uint32_t* out) { return api->Io_GetVideoMode(out, 1); });
}

// Writes mode 1 to channel 1. Support for reading does not imply support for writing: 0x5510
// accepts the write here but refuses the read above, while 0x5610 refuses both. 0x5500 has its own
// row because it answers NOT_SUPPORTED when there is no card object. 0x6050 and 0x6650 issue two
// SetVideoMode calls before CgVideoMode(1). Their second arguments are 0 and 0 on 0x6050 but 1 and
// then 0 on 0x6650, and the order is part of the expectation.
TEST_F(ModeRelayTest, SetVideoModeRows) {
  RunRows(
      {
          {kA7Types, IOAPI_OK, {"SetCapVideoMode(1,0,0)"}},
          {{kVirtualCardType}, IOAPI_OK, {}},
          {{0x2000, 0x5000, 0x5050, 0x5100, 0x5510}, IOAPI_OK, {"Cmd.SetVideoStandard(1)"}},
          {{0x5500}, IOAPI_OK, {"Cmd.SetVideoStandard(1)"}, IOAPI_ERROR_NOT_SUPPORTED},
          {{0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {kModeSideTypes, IOAPI_OK, {"Cmd.SetVideoMode(1,0)"}},
          {{0x6050}, IOAPI_OK, {"Cmd.SetVideoMode(1,0)", "Cmd.SetVideoMode(1,0)", "CgVideoMode(1)"}},
          {{0x6650}, IOAPI_OK, {"Cmd.SetVideoMode(1,1)", "Cmd.SetVideoMode(1,0)", "CgVideoMode(1)"}},
          {{0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetVideoMode(1, 1); });
}

// Covers the checks made before anything is routed to a card, and what a refused call leaves in
// the caller's word and in the log.
TEST_F(ModeRelayTest, VideoModeChecks) {
  CIoAPI* older = Make(0x5000);
  lines_.clear();
  Calls().clear();
  // Mode 2 is refused on 0x5000 before any lower call. The Entry line is written ahead of the
  // check, so a refused write leaves two log lines.
  EXPECT_EQ(older->Io_SetVideoMode(2, 1), IOAPI_ERROR_PARAM);
  EXPECT_THAT(lines_,
              ElementsAre(" Entry CIoAPI::Io_SetVideoMode uiMode=2 uiChannel=1",
                          " Exit ****************  CIoAPI::Io_SetVideoMode m_uiCardNum=0 Line =3092 error param"));
  EXPECT_TRUE(Calls().empty());

  // The virtual card knows more than NTSC and PAL.
  CIoAPI* virt = Make(kVirtualCardType);
  EXPECT_EQ(virt->Io_SetVideoMode(2, 1), IOAPI_OK);
  EXPECT_EQ(virt->GetVirtualCardObject()->m_uiVideoMode, 2u);

  // 55 marks a word nobody has written. A refused channel must leave it alone, while the unknown
  // card type at the end of this test must turn it into 0.
  uint32_t mode = 55;
  lines_.clear();
  // Channel 9 fails the facade's own range check. Only the error line appears here, with no Entry
  // line before it, unlike the write above.
  EXPECT_EQ(older->Io_GetVideoMode(&mode, 9), IOAPI_ERROR_PARAM);
  EXPECT_EQ(mode, 55u);
  EXPECT_THAT(lines_,
              ElementsAre(" Exit ****************  CIoAPI::Io_GetVideoMode m_uiCardNum=0 Line =2893 error param"));

  // Channel 8 passes the check; an A7 card of four records refuses it without a line, and the
  // table route does not read past the facade's eight records.
  CIoAPI* a7 = Make(0x7000);
  lines_.clear();
  EXPECT_EQ(a7->Io_GetVideoMode(&mode, 8), IOAPI_ERROR_PARAM);
  EXPECT_EQ(mode, 55u);
  EXPECT_TRUE(lines_.empty());
  CIoAPI* xilinx = Make(0x6000);
  // Dropped after Make so that the emptiness check below covers only the two refused operations.
  Calls().clear();
  EXPECT_EQ(xilinx->Io_GetVideoMode(&mode, 8), IOAPI_ERROR_PARAM);
  EXPECT_EQ(xilinx->Io_SetVideoMode(0, 8), IOAPI_ERROR_PARAM);
  EXPECT_TRUE(Calls().empty());

  // Get writes no log line on any path.
  lines_.clear();
  // Channel 1 passes the range check, so the failure comes from the card type. By then the word
  // has been cleared, hence 0 and not 55.
  EXPECT_EQ(Make(0xFFFF)->Io_GetVideoMode(&mode, 1), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(mode, 0u);
  EXPECT_TRUE(lines_.empty());
}

// A channel record marked as output changes the route of a write but not the target of a read.
TEST_F(ModeRelayTest, OutputRecordSetsThePlaybackModeAndReadsSideZero) {
  CIoAPI* api = Make(0x7170);
  // The record is picked by the facade's channel index, 3, while the call gets the number stored
  // inside it, 2. Writing mode 12 to channel 3 therefore records SetPlayVideoMode(12,2). Reading
  // the same channel records GetVideoMode(0), so neither 3 nor 2 reaches the read.
  ChannelRecord& r = Card(api)->aio.channels[3];
  r.kind = kChannelKindOutput;
  r.direction = kChannelPlayback;
  r.channelNumber = 2;
  Calls().clear();
  EXPECT_EQ(api->Io_SetVideoMode(12, 3), IOAPI_OK);
  uint32_t mode = 0;
  EXPECT_EQ(api->Io_GetVideoMode(&mode, 3), IOAPI_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetPlayVideoMode(12,2)", "GetVideoMode(0)"}));
}

// On 0x6650 a write is made of several calls, and this test pins down which of their results
// decides the answer.
TEST_F(ModeRelayTest, CgSetIgnoresTheCaptureSideResult) {
  CIoAPI* api = Make(0x6650);
  // The fakes signal failure with 0. The operation still answers OK, so this result is dropped.
  Card(api)->commands.side0Result = 0;
  EXPECT_EQ(api->Io_SetVideoMode(1, 5), IOAPI_OK);
  // This is the only change between the two writes, so the failure now reported comes from the
  // CgVideoMode step.
  Card(api)->cgResult = 0;
  EXPECT_EQ(api->Io_SetVideoMode(1, 5), IOAPI_ERROR_FAILED);
}

// Verify and set on an older type record two calls, the command facade's and then the plain one
// with the same arguments, whereas an A7 type records just the plain one. The virtual card accepts
// both operations without recording anything.
TEST_F(ModeRelayTest, UserDataAndSerialNumberRows) {
  const std::vector<uint32_t> older = kOlderTypes;
  uint8_t bytes[4] = {1, 2, 3, 4};
  RunRows(
      {
          {kA7Types, IOAPI_OK, {"VerifyUserData(0,4)"}},
          {older, IOAPI_OK, {"Cmd.VerifyUserData(0,4)", "VerifyUserData(0,4)"}},
          {{kVirtualCardType}, IOAPI_OK, {}},
          {{0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [&](CIoAPI* api, uint32_t*) { return api->Io_VerifyUserData(0, 4, bytes); });
  RunRows(
      {
          {kA7Types, IOAPI_OK, {"SetUserData(3,9)"}},
          {older, IOAPI_OK, {"Cmd.SetUserData(3,9)", "SetUserData(3,9)"}},
          {{kVirtualCardType}, IOAPI_OK, {}},
          {{0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetUserData(3, 9); });
  // The serial number differs from the two operations above: older types stop at the command
  // facade, and the virtual card is refused together with the unknown type.
  RunRows(
      {
          {kA7Types, IOAPI_OK, {"GetSerialNumber"}, kFamilyNoCard, kFamilyNoCard, 7},
          {older, IOAPI_OK, {"Cmd.GetSerialNumber"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t* out) { return api->Io_GetSerialNumber(out); });
}

// The user area of a real settings store over the simulated 24C16.
class UserDataEepromTest : public OperationTest {
 protected:
  // Members are built in the order they are declared, not as written here, so the bus exists
  // before iic takes it. The chip is declared first and so destroyed last, which keeps the pointer
  // given to Attach valid for the whole life of the bus. The chip reads its time from the
  // simulated kernel clock through the lambda, not from real time.
  UserDataEepromTest() : chip([] { return kernelsim::now(); }, 5 * 10000), iic(bus) { bus.Attach(&chip); }
  cardsim::Eeprom24c16 chip;
  cardsim::I2cBus bus;
  sdktest::TestA7Iic iic;
};

// Runs the same sequence on an A7 type and an older type, which must both end up in the one store.
// The second round starts with the first round's bytes still there, but writes offsets 0 to 47
// again before it verifies.
TEST_F(UserDataEepromTest, VerifyUserDataAgainstTheStore) {
  CBoardEeprom store(&iic, 0xA0, 0xA1);
  for (uint32_t type : {0x7000u, 0x6000u}) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    CIoAPI* api = Make(type);
    // The card only borrows this pointer. The store is declared outside the loop so that it stays
    // valid for both rounds.
    Card(api)->board.eeprom = &store;
    uint8_t bytes[48];
    for (uint8_t i = 0; i < 48; ++i) {
      // The values run from 0x30 to 0x5F without repeating, so a byte stored at or read from the
      // wrong offset cannot match by accident.
      bytes[i] = static_cast<uint8_t>(0x30 + i);
      ASSERT_EQ(api->Io_SetUserData(i, bytes[i]), IOAPI_OK);
    }
    // Offset 4 with length 10 covers offsets 4 to 13. The buffer is advanced by the same 4 because
    // its first byte is compared with offset 4, not with offset 0.
    EXPECT_EQ(api->Io_VerifyUserData(4, 10, bytes + 4), IOAPI_OK);
    // Index 9 lies inside the range 4 to 13. Only the local copy changes, so the store still holds
    // the old byte and the comparison has to fail.
    bytes[9] ^= 0xFF;
    EXPECT_EQ(api->Io_VerifyUserData(4, 10, bytes + 4), IOAPI_ERROR_FAILED);
    // The facade lets offset 47 with length 48 through; the store refuses the range.
    EXPECT_EQ(api->Io_VerifyUserData(47, 48, bytes), IOAPI_ERROR_FAILED);
    // Offset 48 is the first one past the area of 48 bytes. The facade refuses it by itself with a
    // parameter error, unlike the range above, which fails only once it reaches the store.
    lines_.clear();
    EXPECT_EQ(api->Io_VerifyUserData(48, 1, bytes), IOAPI_ERROR_PARAM);
    EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_VerifyUserData m_uiCardNum=0",
                                    " Exit ****************  CIoAPI::Io_VerifyUserData m_uiCardNum=0 Line =3303 "
                                    "error param"));
    lines_.clear();
    EXPECT_EQ(api->Io_SetUserData(48, 1), IOAPI_ERROR_PARAM);
    // Index 1 is the error line, which follows the Entry line. Its number differs from the one
    // verify logs, so each operation has an exit of its own.
    EXPECT_THAT(lines_[1], ::testing::HasSubstr("Line =3464"));
  }
}

// Three getters share one table because they differ only in the function called and the names
// recorded. The SDK version needs a separate table, since no type records a call for it.
TEST_F(ModeRelayTest, VersionRows) {
  using Op = uint32_t (CIoAPI::*)(uint32_t*);
  // Pairs a getter with the call expected on A7 types and the one expected on older types.
  struct Version {
    Op op;
    std::string board, commands;
  };
  for (const Version& v : {Version{&CIoAPI::Io_GetBoardVersion, "GetBoardVersion", "Cmd.GetBoardVersion"},
                           Version{&CIoAPI::Io_GetFpgaVersion, "GetFpgaVersion", "Cmd.GetFpgaVersion"},
                           Version{&CIoAPI::Io_GetDriverVersion, "GetDriverVersion", "Cmd.GetDriverVersion"}}) {
    SCOPED_TRACE(v.board);
    RunRows(
        {
            {kA7Types, IOAPI_OK, {v.board}, kFamilyNoCard, kFamilyNoCard, 7},
            {kOlderTypes, IOAPI_OK, {v.commands}, kFamilyNoCard, kFamilyNoCard, 7},
            // The local word is written on every path.
            {{kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}, kFamilyNoCard, kFamilyNoCard, 0},
        },
        [&](CIoAPI* api, uint32_t* out) { return (api->*v.op)(out); });
  }
  // The SDK version comes from the command facade, also on A7 cards.
  RunRows(
      {
          {kA7Types, IOAPI_OK, {}, IOAPI_ERROR_CARD_TYPE, kFamilyNoCard, kSdkVersion},
          {kOlderTypes, IOAPI_OK, {}, IOAPI_ERROR_NO_CARD, kFamilyNoCard, kSdkVersion},
          {{kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}, kFamilyNoCard, kFamilyNoCard, 0xFFFFFFFF},
      },
      [](CIoAPI* api, uint32_t* out) { return api->Io_GetSdkVersion(out); });
  // This getter leaves the caller's word alone when it refuses the type, in contrast to the three
  // above, which store 0. The 5 here and the 0xFFFFFFFF in the last row are both the value from
  // before the call.
  uint32_t word = 5;
  EXPECT_EQ(Make(kVirtualCardType)->Io_GetSdkVersion(&word), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(word, 5u);

  // Card number 3 makes the number visible in both log lines. The Exit line also prints the value
  // read, 7, so it can only be written after the lower call has returned.
  CIoAPI* api = Make(0x6400, 3);
  lines_.clear();
  EXPECT_EQ(api->Io_GetFpgaVersion(&word), IOAPI_OK);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_GetFpgaVersion m_uiCardNum=3",
                                  " Exit CIoAPI::Io_GetFpgaVersion m_uiCardNum=3 FpgaVersion=7 bResult=0"));
}

TEST_F(ModeRelayTest, ChipRegisterAccessRows) {
  // The lambda captures this by reference, so one request serves every row. Of its fields the
  // recorded calls show the first, 160, together with the access argument 5.
  ChipRegisterRequest request = {160, 4, 0, 0, 0};
  RunRows(
      {
          {kA7Types, IOAPI_OK, {"BoardChipRegisterAccess(160,0,5)"}},
          {kOlderTypes, IOAPI_OK, {"Cmd.ChipRegisterAccess(160,5)"}},
          {{kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [&](CIoAPI* api, uint32_t*) { return api->Io_ChipRegisterAccess(&request, 5); });
  // Five different values make it plain which field is checked: uiResult is the fourth and must
  // still be 4. The refused type also leaves the log empty, without even an Entry line.
  ChipRegisterRequest untouched = {1, 2, 3, 4, 5};
  lines_.clear();
  EXPECT_EQ(Make(kVirtualCardType)->Io_ChipRegisterAccess(&untouched, 5), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(untouched.uiResult, 4u);
  EXPECT_TRUE(lines_.empty());
}

TEST_F(ModeRelayTest, VideoRelayRows) {
  // These types map relay 11 to index 1 for writing and for reading. 0x5500 does not: the same
  // relay becomes index 2 when written and index 0 when read, so the two directions cannot share
  // one mapping.
  const std::vector<uint32_t> index1 = {0x6000, 0x6050, 0x6100, 0x6110, 0x6400, 0x6500};
  // Relay 11: unlisted numbers answer 1 with the card object present and 8 without.
  RunRows(
      {
          {{0x2000, 0x5100, 0x5510, 0x5610, 0x6600, 0x6650}, IOAPI_ERROR_PARAM, {}, IOAPI_ERROR_NO_CARD},
          {{0x5000, 0x5050}, IOAPI_OK, {"Cmd.SetVideoRelayMode(1,1)"}},
          {{0x5500}, IOAPI_OK, {"Cmd.SetVideoRelayMode(2,1)"}},
          {index1, IOAPI_OK, {"Cmd.SetVideoRelayMode(1,1)"}},
          {Join({kA7Types, {0x6200, 0x6300, kVirtualCardType, 0xFFFF}}), IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetVideoRelayMode(11, 1); });
  // Reading reaches further than writing. The A7 types, refused above, read relay 11 as
  // GetVideoRelay(1). Where the request is refused the output word must be 0, not the caller's old
  // value.
  RunRows(
      {
          {{0x2000, 0x5100, 0x5510, 0x5610, 0x6600, 0x6650}, IOAPI_ERROR_PARAM, {}, IOAPI_ERROR_NO_CARD,
           kFamilyNoCard, 0},
          {{0x5000, 0x5050}, IOAPI_OK, {"Cmd.GetVideoRelayMode(1)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{0x5500}, IOAPI_OK, {"Cmd.GetVideoRelayMode(0)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {index1, IOAPI_OK, {"Cmd.GetVideoRelayMode(1)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {kA7Types, IOAPI_OK, {"GetVideoRelay(1)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{0x6200, 0x6300, kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}, kFamilyNoCard, kFamilyNoCard, 0},
      },
      [](CIoAPI* api, uint32_t* out) { return api->Io_GetVideoRelayMode(11, out); });
}

// The set of types differs from that of the video relays: 0x5100 has audio relays although it
// refuses video relay 11. 0x7170 is kept apart from the other A7 types because it refuses relay 1
// as a bad parameter, not as a wrong card type.
TEST_F(ModeRelayTest, AudioRelayRows) {
  RunRows(
      {
          {{0x2000, 0x6600, 0x6650}, IOAPI_ERROR_PARAM, {}, IOAPI_ERROR_NO_CARD},
          {{0x5000, 0x5050, 0x5100}, IOAPI_OK, {"Cmd.SetAudioRelayMode(1,1)"}},
          {{0x7170}, IOAPI_ERROR_PARAM, {}, IOAPI_ERROR_NO_CARD},
          {{0x5500, 0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {{0x6000}, IOAPI_ERROR_PARAM, {}},
          {Join({Except(kA7Types, {0x7170}),
                 {0x6050, 0x6100, 0x6110, 0x6200, 0x6300, 0x6400, 0x6500, kVirtualCardType, 0xFFFF}}),
           IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetAudioRelayMode(1, 1); });
  // On the read side 0x7170 joins the other A7 types again. 0x6650 moves the other way: it
  // answered with a parameter error when written but answers with a card type error here.
  RunRows(
      {
          {{0x2000, 0x6600}, IOAPI_ERROR_PARAM, {}, IOAPI_ERROR_NO_CARD, kFamilyNoCard, 0},
          {{0x5000, 0x5050, 0x5100}, IOAPI_OK, {"Cmd.GetAudioRelayMode(1)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {kA7Types, IOAPI_OK, {"GetAudioRelay(1)"}, kFamilyNoCard, kFamilyNoCard, 7},
          {{0x5500, 0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}, kFamilyNoCard, kFamilyNoCard, 0},
          {{0x6000}, IOAPI_ERROR_PARAM, {}, kFamilyNoCard, kFamilyNoCard, 0},
          {{0x6650, 0x6050, 0x6100, 0x6110, 0x6200, 0x6300, 0x6400, 0x6500, kVirtualCardType, 0xFFFF},
           IOAPI_ERROR_CARD_TYPE, {}, kFamilyNoCard, kFamilyNoCard, 0},
      },
      [](CIoAPI* api, uint32_t* out) { return api->Io_GetAudioRelayMode(1, out); });
}

// Collects relay numbers that the tables do not reach, because those use relay 11 for video and
// relay 1 for audio.
TEST_F(ModeRelayTest, RelayNumbersThatDiffer) {
  CIoAPI* plx = Make(0x5500);
  uint32_t mode = 0;
  Calls().clear();
  // On 0x5500 the read index is the relay number minus 11: relay 12 gives 1 here, and relay 11
  // gives 0 in the table above.
  EXPECT_EQ(plx->Io_GetVideoRelayMode(12, &mode), IOAPI_OK);
  EXPECT_EQ(Calls(), std::vector<std::string>{"Cmd.GetVideoRelayMode(1)"});

  // A7 reading maps an unlisted relay to index 0.
  CIoAPI* a7 = Make(0x7060);
  Calls().clear();
  EXPECT_EQ(a7->Io_GetVideoRelayMode(20, &mode), IOAPI_OK);
  EXPECT_EQ(a7->Io_GetAudioRelayMode(9, &mode), IOAPI_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetVideoRelay(0)", "GetAudioRelay(0)"}));

  // 0x7170 sets audio relay 0 on its board support.
  CIoAPI* out = Make(0x7170);
  Calls().clear();
  // Relay 0 is accepted, while the table above shows that relay 1 is refused on this type.
  EXPECT_EQ(out->Io_SetAudioRelayMode(0, 1), IOAPI_OK);
  EXPECT_EQ(Calls(), std::vector<std::string>{"SetAudioRelay(0,1)"});

  lines_.clear();
  // The log keeps the caller's relay number, 11, and not the index 2 it is mapped to, so log lines
  // can be matched with requests.
  EXPECT_EQ(plx->Io_SetVideoRelayMode(11, 0), IOAPI_OK);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_SetVideoRelayMode uiNumber=11 uiMode=0",
                                  " Exit CIoAPI::Io_SetVideoRelayMode uiNumber=11 uiMode=0 bResult =0"));
}

}  // namespace
}  // namespace facadetest
