// Signal status, sync source, video and audio sources and outputs.
#include <gmock/gmock.h>

#include "tests/IOApi/Facade/operation_rows.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using SignalSourceTest = OperationTest;

constexpr uint32_t N = kFamilyNoCard;  // the family's default in a row

// Both doubles report lock for code 35 only.
uint32_t LockOn35(CIoAPI* api) {
  if (FakeCard* card = AsFake(api->GetCardObject())) {
    card->board.lockedCode = 35;
    card->commands.lockedCode = 35;
  }
  return 0;
}
void Codes(CIoAPI* api, uint32_t board, uint32_t commands) {
  if (FakeCard* card = AsFake(api->GetCardObject())) {
    card->board.code = board;
    card->commands.code = commands;
  }
}

const std::vector<uint32_t> kA7Sdi = {0x7000, 0x7010, 0x7060, 0x7070, 0x7080, 0x7090, 0x70A0,
                                      0x70B0, 0x7110, 0x7230, 0x7120, 0x7170, 0x7130};

TEST_F(SignalSourceTest, VideoInputStatusRows) {
  RunRows(
      {
          {kA7Sdi, IOAPI_OK, {"GetVideoInputStatus(35)"}, N, N, 1},
          {{0x7030, 0x7050}, IOAPI_ERROR_PARAM, {}, IOAPI_ERROR_CARD_TYPE, IOAPI_ERROR_CARD_TYPE},
          {{0x7040, 0x7220}, IOAPI_OK, {"GetVideoInputStatus(3)"}, N, N, 0},
          {{0x7020}, IOAPI_ERROR_CARD_TYPE, {}},
          {{0x2000, 0x5100}, IOAPI_OK, {"Cmd.GetVideoInputStatus(0)"}, N, N, 0},
          {{0x5000, 0x5050, 0x5500, 0x6400, 0x6500, 0x6000, 0x6050, 0x6100, 0x6110, 0x6300}, IOAPI_OK,
           {"Cmd.GetVideoInputStatus(35)"}, N, N, 1},
          {{0x6650}, IOAPI_OK, {"Cmd.GetVideoInputStatus(53)"}, N, N, 0},
          {{0x6600}, IOAPI_ERROR_CARD_TYPE, {}, IOAPI_ERROR_NO_CARD, N, 0xFFFFFFFF},
          {{0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}, N, N, 0},
          {{0x6200, kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}, N, N, 0},
      },
      [](CIoAPI* api, uint32_t* out) {
        LockOn35(api);
        return api->Io_GetVideoInputStatus(4, out);
      });
}

TEST_F(SignalSourceTest, VideoInputStatusOfTheTableRouteIsKept) {
  CIoAPI* api = Make(0x6300);
  LockOn35(api);
  uint32_t status = 9;
  Calls().clear();
  EXPECT_EQ(api->Io_GetVideoInputStatus(0, &status), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(status, 9u);
  EXPECT_EQ(api->m_uiLastInputStatus, 0xFFFFFFFFu);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(api->Io_GetVideoInputStatus(4, &status), IOAPI_OK);
  EXPECT_EQ(Calls(), std::vector<std::string>{"Cmd.GetVideoInputStatus(35)"});
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(api->m_uiLastInputStatus, 1u);

  // A failed query still stores its local status.
  Card(api)->commands.result = 0;
  EXPECT_EQ(api->Io_GetVideoInputStatus(4, &status), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->m_uiLastInputStatus, 1u);  // the double wrote 1 before failing

  // Identifiers of 65535 and above are stored bytes: 0 without a stored table.
  for (uint32_t id : {65535u, 65600u}) {
    status = 9;
    EXPECT_EQ(api->Io_GetVideoInputStatus(id, &status), IOAPI_ERROR_NO_CARD);
    EXPECT_EQ(status, 0u);
    status = 9;
    EXPECT_EQ(Make(0x7030)->Io_GetChannelInputStatus(id, 1, &status), IOAPI_ERROR_NO_CARD);
    EXPECT_EQ(status, 0u);
  }
}

TEST_F(SignalSourceTest, ChannelInputStatusByHardwareChannel) {
  CIoAPI* api = Make(0x7030);
  uint32_t status = 0;
  EXPECT_EQ(api->Io_GetChannelInputStatus(4, 1, &status), IOAPI_ERROR_PARAM);  // HDMI only
  Calls().clear();
  EXPECT_EQ(api->Io_GetChannelInputStatus(32, 3, &status), IOAPI_OK);  // hardware channel 1
  EXPECT_EQ(api->Io_GetChannelInputStatus(32, 4, &status), IOAPI_ERROR_PARAM);  // beyond the records
  EXPECT_EQ(Calls(), std::vector<std::string>{"GetVideoInputStatus(21)"});
  Card(api)->aio.channels[3].channelNumber = 2;
  EXPECT_EQ(api->Io_GetChannelInputStatus(32, 3, &status), IOAPI_ERROR_PARAM);

  CIoAPI* fifty = Make(0x7050);
  Card(fifty)->aio.channels[3].channelNumber = 3;
  Calls().clear();
  EXPECT_EQ(fifty->Io_GetChannelInputStatus(32, 3, &status), IOAPI_OK);
  EXPECT_EQ(Calls(), std::vector<std::string>{"GetVideoInputStatus(53)"});

  // A7 card of one record: record 1 is out of range.
  CIoAPI* one = Make(0x7000);
  Card(one)->aio.channelCount = 1;
  EXPECT_EQ(one->Io_GetVideoInputStatus(4, &status), IOAPI_ERROR_PARAM);

  // Without board support every type answers 2, the older ones too.
  for (uint32_t type : AllCodes()) {
    CIoAPI* a = Make(type, 1);
    if (FakeCard* card = Card(a)) card->hasBoard = false;
    EXPECT_EQ(a->Io_GetChannelInputStatus(0, 1, &status), IOAPI_ERROR_CARD_TYPE) << std::hex << type;
  }
  // Older types answer as their card-wide query.
  CIoAPI* older = Make(0x6000);
  LockOn35(older);
  EXPECT_EQ(older->Io_GetChannelInputStatus(4, 7, &status), IOAPI_OK);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(older->m_uiLastInputStatus, 1u);
}

TEST_F(SignalSourceTest, SyncSourceRows) {
  RunRows(
      {
          {{0x2000, 0x5100, 0x6200, 0x6300, 0x6600}, IOAPI_ERROR_FAILED, {"Cmd.GetSyncSource"}, N, N, 0xFFFFFFFF},
          {{0x5000, 0x5050, 0x6000, 0x6050, 0x6100, 0x6110, 0x5500, 0x6400, 0x6500}, IOAPI_OK, {"Cmd.GetSyncSource"},
           N, N, 4},
          {{0x6650}, IOAPI_OK, {}, IOAPI_ERROR_NO_CARD, N, 128},
          {{0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {{kVirtualCardType}, IOAPI_OK, {}, N, N, 128},
          {{0x7020, 0x7080, 0x7110}, IOAPI_OK, {"GetSyncMode"}, N, N, 4},
          {{0x7120, 0x7130}, IOAPI_OK, {"GetOutputSyncType(0)"}, N, N, 32},
          {{0x7170}, IOAPI_OK, {"GetOutputSyncType(0)"}, N, N, 5},
          {Join({Except(kA7Types, {0x7020, 0x7080, 0x7110, 0x7120, 0x7130, 0x7170}), {0xFFFF}}),
           IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t* out) {
        Codes(api, 35, 35);
        return api->Io_GetSyncSource(out);
      });
  RunRows(
      {
          {{0x7120, 0x7130, 0x7170}, IOAPI_OK, {"SetOutputSyncType(3,0)"}},
          {Except(kA7Types, {0x7120, 0x7130, 0x7170}), IOAPI_OK, {"SetSyncMode(16)"}},
          {{0x2000, 0x5500, 0x6200, 0x6300, 0x6600}, IOAPI_OK, {"Cmd.SetSyncSource(128)"}},
          {{0x5000, 0x5050, 0x5100, 0x6000, 0x6100, 0x6110, 0x6400, 0x6500, 0x6050}, IOAPI_OK,
           {"Cmd.SetSyncSource(16)"}},
          {{0x6650}, IOAPI_ERROR_CARD_TYPE, {}, IOAPI_ERROR_NO_CARD},
          {{0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {{kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetSyncSource(32); });
}

TEST_F(SignalSourceTest, SyncSourceTranslations) {
  CIoAPI* out = Make(0x7170);
  Calls().clear();
  EXPECT_EQ(out->Io_SetSyncSource(5), IOAPI_OK);
  EXPECT_EQ(out->Io_SetSyncSource(7), IOAPI_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"SetOutputSyncType(1,0)", "SetOutputSyncType(0,0)"}));
  Codes(out, 1, 0);
  uint32_t word = 0;
  EXPECT_EQ(out->Io_GetSyncSource(&word), IOAPI_OK);
  EXPECT_EQ(word, 5u);

  // A code the row cannot name: 4, word unchanged, with the Exit line.
  CIoAPI* xilinx = Make(0x6200);
  Codes(xilinx, 0, 16);
  word = 99;
  lines_.clear();
  EXPECT_EQ(xilinx->Io_GetSyncSource(&word), IOAPI_ERROR_FAILED);
  EXPECT_EQ(word, 99u);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_GetSyncSource",
                                  " Exit CIoAPI::Io_GetSyncSource uiMode=99 bResult =4"));

  // An A7 board support that succeeds without writing reports no sync source.
  CIoAPI* a7 = Make(0x7080);
  Card(a7)->board.writes = false;
  word = 99;
  EXPECT_EQ(a7->Io_GetSyncSource(&word), IOAPI_ERROR_FAILED);
  EXPECT_EQ(word, 99u);

  CIoAPI* cg = Make(0x6650);
  Calls().clear();
  EXPECT_EQ(cg->Io_GetSyncSource(&word), IOAPI_OK);
  EXPECT_EQ(word, 128u);
  EXPECT_TRUE(Calls().empty());
  lines_.clear();
  EXPECT_EQ(cg->Io_SetSyncSource(32), IOAPI_ERROR_CARD_TYPE);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_SetSyncSource uiMode=32"));  // no Exit line

  CIoAPI* sixk = Make(0x6000);
  Calls().clear();
  EXPECT_EQ(sixk->Io_SetSyncSource(7), IOAPI_OK);
  EXPECT_EQ(Calls(), std::vector<std::string>{"Cmd.SetSyncSource(128)"});
}

// ---------------------------------------------------------------- sources

TEST_F(SignalSourceTest, VideoSourceRows) {
  const std::vector<uint32_t> a7 = Except(kA7Types, {0x7020});
  RunRows(
      {
          {a7, IOAPI_OK, {"GetVideoSource(0)"}, N, N, 2},
          {{0x2000, 0x5100, 0x5510, 0x5610, 0x6600, 0x6650}, IOAPI_ERROR_CARD_TYPE, {"Cmd.GetVideoSource(0)"}, N, N,
           0xFFFFFFFF},
          {{0x5000, 0x5050, 0x5500, 0x6400, 0x6500, 0x6000, 0x6050, 0x6100, 0x6110, 0x6300}, IOAPI_OK,
           {"Cmd.GetVideoSource(0)"}, N, N, 4},
          {{0x6200, kVirtualCardType, 0x7020, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t* out) {
        Codes(api, 0x22, 35);
        return api->Io_GetVideoSource(1, out);
      });
  RunRows(
      {
          {{0x7000, 0x7010, 0x7060, 0x7070, 0x7080, 0x7090, 0x70A0, 0x70B0, 0x7110, 0x7130, 0x7230, 0x7120, 0x7170},
           IOAPI_OK, {"SetVideoSource(0,35,1)"}},
          {{0x7030, 0x7050}, IOAPI_OK, {"SetVideoSource(0,5,1)"}},
          {{0x7040, 0x7220}, IOAPI_OK, {"SetVideoSource(0,3)"}},
          {{0x7020, kVirtualCardType, 0xFFFF, 0x6200}, IOAPI_ERROR_CARD_TYPE, {}},
          // Only CVBS, Y/C and CVBS2 have codes on 0x2000.
          {{0x2000, 0x6600, 0x6650}, IOAPI_ERROR_CARD_TYPE, {}, IOAPI_ERROR_NO_CARD},
          {{0x5000, 0x5050, 0x5500, 0x6400, 0x6500, 0x6000, 0x6100, 0x6110, 0x6300, 0x6050}, IOAPI_OK,
           {"Cmd.SetVideoSource(0,35)"}},
          {{0x5100}, IOAPI_OK, {"Cmd.SetVideoSource(0,0)"}},
          {{0x5510, 0x5610}, IOAPI_OK, {"Cmd.SetVideoSource(0,36)"}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetVideoSource(1, 4, 1); });
}

TEST_F(SignalSourceTest, AudioSourceRows) {
  const std::vector<uint32_t> a7 = Except(kA7Types, {0x7020});
  RunRows(
      {
          {a7, IOAPI_OK, {"GetAudioSource(0)"}, N, N, 0},
          {{0x5000, 0x5050, 0x5500, 0x6000, 0x6100, 0x6110, 0x6300, 0x6400, 0x6500}, IOAPI_OK,
           {"Cmd.GetAudioSource(0)"}, N, N, 1},
          {{0x5100}, IOAPI_OK, {"Cmd.GetAudioSource(0)"}, N, N, 0},
          {{0x6600, 0x6650}, IOAPI_OK, {"Cmd.GetAudioSource(0)"}, N, N, 32},
          {{0x2000, 0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}, IOAPI_ERROR_NO_CARD},
          {{0x6200, kVirtualCardType, 0x6050, 0x7020, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t* out) {
        Codes(api, 0x21, 16);
        return api->Io_GetAudioSource(0, out);
      });
  RunRows(
      {
          {a7, IOAPI_OK, {"SetAudioSource(0,33)"}},
          {{0x5000, 0x5050, 0x5100}, IOAPI_OK, {"Cmd.SetAudioSource(0,0)"}},
          {{0x5500}, IOAPI_OK, {"Cmd.SetAudioSource(0,34)"}},
          {{0x6000, 0x6100, 0x6110, 0x6300, 0x6400, 0x6500}, IOAPI_OK, {"Cmd.SetAudioSource(0,16)"}},
          {{0x6600, 0x6650}, IOAPI_OK, {"Cmd.SetAudioSource(0,35)"}},
          {{0x2000, 0x5510, 0x5610}, IOAPI_ERROR_NOT_SUPPORTED, {}, IOAPI_ERROR_NO_CARD},
          {{0x6200, kVirtualCardType, 0x6050, 0x7020, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetAudioSource(0, 48); });
}

TEST_F(SignalSourceTest, SourceTranslations) {
  CIoAPI* a7 = Make(0x7060);
  uint32_t source = 99;
  Codes(a7, 0x15, 0);
  EXPECT_EQ(a7->Io_GetVideoSource(1, &source), IOAPI_OK);
  EXPECT_EQ(source, 32u);
  // A decoder above 3 or an input without an identifier: 2, nothing written.
  for (uint32_t code : {0x24u, 0x44u}) {
    Codes(a7, code, 0);
    source = 99;
    EXPECT_EQ(a7->Io_GetVideoSource(1, &source), IOAPI_ERROR_CARD_TYPE);
    EXPECT_EQ(source, 99u);
  }
  // A board support that succeeds without writing names no source.
  Card(a7)->board.writes = false;
  EXPECT_EQ(a7->Io_GetVideoSource(1, &source), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(a7->Io_GetAudioSource(0, &source), IOAPI_ERROR_FAILED);
  EXPECT_EQ(source, 99u);

  CIoAPI* t7030 = Make(0x7030);
  Calls().clear();
  EXPECT_EQ(t7030->Io_SetVideoSource(3, 0, 0), IOAPI_OK);  // hardware channel 1
  EXPECT_EQ(Calls(), std::vector<std::string>{"SetVideoSource(1,21,0)"});

  CIoAPI* plx = Make(0x5510);
  Codes(plx, 0, 52);
  EXPECT_EQ(plx->Io_GetVideoSource(1, &source), IOAPI_OK);
  EXPECT_EQ(source, 18u);

  CIoAPI* t6300 = Make(0x6300);
  Calls().clear();
  EXPECT_EQ(t6300->Io_SetVideoSource(1, 0, 0), IOAPI_ERROR_CARD_TYPE);
  EXPECT_TRUE(Calls().empty());

  // Channel 9: the parameter-error line; channel 8 passes it but the table route has eight records.
  lines_.clear();
  EXPECT_EQ(t6300->Io_SetAudioSource(9, 0), IOAPI_ERROR_PARAM);
  EXPECT_THAT(lines_,
              ElementsAre(" Exit ****************  CIoAPI::Io_SetAudioSource m_uiCardNum=0 Line =8324 error param"));
  lines_.clear();
  EXPECT_EQ(t6300->Io_GetVideoSource(8, &source), IOAPI_ERROR_PARAM);
  EXPECT_EQ(t6300->Io_SetVideoSource(8, 4, 0), IOAPI_ERROR_PARAM);
  EXPECT_TRUE(lines_.empty());
  for (uint32_t type : AllCodes()) {
    lines_.clear();
    EXPECT_EQ(Make(type, 1)->Io_GetVideoSource(9, &source), IOAPI_ERROR_PARAM);
    EXPECT_THAT(lines_, ElementsAre(" Exit ****************  CIoAPI::Io_GetVideoSource m_uiCardNum=1 Line =7247 "
                                    "error param"));
  }
}

// ---------------------------------------------------------------- outputs

TEST_F(SignalSourceTest, OutputRows) {
  const std::vector<uint32_t> noOutput = {0x2000, 0x5000, 0x5100, 0x5510, 0x5610, 0x6000, 0x6400};
  // Slots 0 to 3 report 35, 17, 51 and fail.
  const std::vector<std::string> allSlots = {"Cmd.GetVideoOutput(0,0)", "Cmd.GetVideoOutput(0,1)",
                                             "Cmd.GetVideoOutput(0,2)", "Cmd.GetVideoOutput(0,3)"};
  auto slots = [](CIoAPI* api) {
    if (FakeCard* card = AsFake(api->GetCardObject())) {
      const uint32_t codes[4] = {35, 17, 51, 0};
      memcpy(card->commands.slotCodes, codes, sizeof(codes));
      card->commands.slotResults[3] = 0;
      card->board.code = 18;
    }
  };
  OutputList list;
  RunRows(
      {
          {{0x5500}, IOAPI_OK, allSlots, N, N, 201, IOAPI_OK},
          {{0x6100, 0x6110, 0x6600, 0x6650}, IOAPI_OK, {"Cmd.GetVideoOutput(0,1)"}, N, N, 103},
          {{0x7170}, IOAPI_OK, {"GetVideoOutput(0,1)"}, IOAPI_ERROR_NO_CARD, N, 104},
          {noOutput, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {Join({Except(kA7Types, {0x7170}), {0x6200, kVirtualCardType, 0x5050, 0x6050, 0x6300, 0x6500, 0xFFFF}}),
           IOAPI_ERROR_CARD_TYPE, {}},
      },
      [&](CIoAPI* api, uint32_t* out) {
        slots(api);
        list = {7, {9, 9, 9, 9}};
        const uint32_t result = api->Io_GetVideoOutput(1, &list);
        *out = list.count * 100 + list.ids[0];  // count and first identifier
        return result;
      });
  RunRows(
      {
          {kA7Types, IOAPI_OK, {"SetVideoOutput(0,16)"}},
          {{0x6100, 0x6110}, IOAPI_OK, {"Cmd.SetVideoOutput(0,16)"}},
          {{0x6600, 0x6650}, IOAPI_ERROR_NOT_SUPPORTED, {}, IOAPI_ERROR_NO_CARD},
          {{0x5500}, IOAPI_OK, {"Cmd.SetVideoOutput(0,35)"}},
          {noOutput, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {{0x6200, kVirtualCardType, 0x5050, 0x6050, 0x6300, 0x6500, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetVideoOutput(1, 7); });
  RunRows(
      {
          {{0x5500}, IOAPI_OK,
           {"Cmd.GetAudioOutput(0,0)", "Cmd.GetAudioOutput(0,1)", "Cmd.GetAudioOutput(0,2)",
            "Cmd.GetAudioOutput(0,3)"},
           N, N, 2, IOAPI_OK},
          {noOutput, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {Except(AllCodes(), {0x5500, 0x2000, 0x5000, 0x5100, 0x5510, 0x5610, 0x6000, 0x6400}),
           IOAPI_ERROR_CARD_TYPE, {}},
      },
      [&](CIoAPI* api, uint32_t* out) {
        if (FakeCard* card = AsFake(api->GetCardObject())) {
          const uint32_t codes[4] = {34, 0, 50, 50};
          memcpy(card->commands.slotCodes, codes, sizeof(codes));
          card->commands.slotResults[3] = 0;
        }
        list = {7, {9, 9, 9, 9}};
        const uint32_t result = api->Io_GetAudioOutput(1, &list);
        *out = list.count;
        return result;
      });
  RunRows(
      {
          {{0x5500}, IOAPI_OK, {"Cmd.SetAudioOutput(0,34)"}},
          {noOutput, IOAPI_ERROR_NOT_SUPPORTED, {}},
          {Except(AllCodes(), {0x5500, 0x2000, 0x5000, 0x5100, 0x5510, 0x5610, 0x6000, 0x6400}),
           IOAPI_ERROR_CARD_TYPE, {}},
      },
      [](CIoAPI* api, uint32_t*) { return api->Io_SetAudioOutput(1, 9); });
}

TEST_F(SignalSourceTest, OutputLists) {
  CIoAPI* plx = Make(0x5500);
  FakeCard* card = Card(plx);
  const uint32_t codes[4] = {35, 0, 51, 51};
  memcpy(card->commands.slotCodes, codes, sizeof(codes));
  card->commands.slotResults[3] = 0;
  OutputList list = {9, {9, 9, 9, 9}};
  EXPECT_EQ(plx->Io_GetVideoOutput(1, &list), IOAPI_OK);
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.ids[0], 1u);
  EXPECT_EQ(list.ids[1], 17u);
  const uint32_t audio[4] = {50, 34, 0, 0};
  memcpy(card->commands.slotCodes, audio, sizeof(audio));
  EXPECT_EQ(plx->Io_GetAudioOutput(1, &list), IOAPI_OK);
  EXPECT_EQ(list.count, 2u);
  EXPECT_EQ(list.ids[0], 18u);
  EXPECT_EQ(list.ids[1], 2u);

  // Hardware channel 1 selects the second output whatever the identifier.
  plx->m_pCardDescription->channels[3].channelNumber = 1;
  Calls().clear();
  EXPECT_EQ(plx->Io_SetVideoOutput(3, 0), IOAPI_OK);
  EXPECT_EQ(plx->Io_SetAudioOutput(3, 0), IOAPI_OK);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"Cmd.SetVideoOutput(1,51)", "Cmd.SetAudioOutput(1,50)"}));
  plx->m_pCardDescription->channels[3].channelNumber = 2;
  EXPECT_EQ(plx->Io_SetVideoOutput(3, 0), IOAPI_ERROR_NOT_SUPPORTED);

  CIoAPI* xilinx = Make(0x6100);
  Card(xilinx)->commands.slotCodes[1] = 17;
  list = {0, {9, 9, 9, 9}};
  EXPECT_EQ(xilinx->Io_GetVideoOutput(1, &list), IOAPI_OK);
  EXPECT_EQ(list.count, 1u);
  EXPECT_EQ(list.ids[0], 3u);
  // A failed read reports no output instead of the caller's stale identifier.
  Card(xilinx)->commands.slotResults[1] = 0;
  list = {5, {9, 9, 9, 9}};
  EXPECT_EQ(xilinx->Io_GetVideoOutput(1, &list), IOAPI_ERROR_FAILED);
  EXPECT_EQ(list.count, 0u);

  // Channel 9 gives the parameter-error line and no Exit line; channel 8 is past the eight records.
  lines_.clear();
  EXPECT_EQ(xilinx->Io_GetVideoOutput(9, &list), IOAPI_ERROR_PARAM);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_GetVideoOutput uiChannel=9  m_uiCardNum=0",
                                  " Exit ****************  CIoAPI::Io_GetVideoOutput m_uiCardNum=0 Line =8566 error "
                                  "param"));
  Calls().clear();
  EXPECT_EQ(xilinx->Io_GetVideoOutput(8, &list), IOAPI_ERROR_PARAM);
  EXPECT_EQ(xilinx->Io_SetVideoOutput(8, 0), IOAPI_ERROR_PARAM);
  EXPECT_EQ(Make(0x7000)->Io_SetVideoOutput(8, 0), IOAPI_ERROR_PARAM);
  EXPECT_TRUE(Calls().empty());
}

}  // namespace
}  // namespace facadetest
