// Automatic source selection (both versions on the real operations), loopback and card time.
#include <gmock/gmock.h>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Facade/operation_rows.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using SelectionOpsTest = OperationTest;

constexpr uint32_t N = kFamilyNoCard;
// One millisecond in the 100 ns units of the simulated clock.
constexpr int64_t kMs = 10000;

// Replaces the source list of the card. Entries past the new count keep their old values, and the
// list must fit the fixed id array because nothing here checks it.
void GiveSources(FakeCard* card, std::initializer_list<uint8_t> ids) {
  card->aio.videoSources.count = static_cast<int32_t>(ids.size());
  uint32_t k = 0;
  for (uint8_t id : ids) card->aio.videoSources.ids[k++] = id;
}

TEST_F(SelectionOpsTest, FlagsNeedAnOpenCardToBeSet) {
  CIoAPI* api = Make(0x7000);
  FakeBoardSupport& board = Card(api)->board;
  // With the flag at 0 the card counts as not open: both setters fail and leave the flag alone,
  // while the getter still answers.
  board.cardFlag = 0;
  EXPECT_EQ(api->Io_SetAutoChangeSource(1), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->Io_SetChannelAutoChangeSource(3, 1), IOAPI_ERROR_FAILED);
  EXPECT_EQ(board.cardFlag, 0u);
  uint8_t flag = 9;
  EXPECT_EQ(api->Io_GetAutoChangeSource(&flag), IOAPI_OK);
  EXPECT_EQ(flag, 0u);
  ASSERT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  // Drops the calls made by opening, so that the list below belongs to the flag operations.
  Calls().clear();
  EXPECT_EQ(api->Io_SetAutoChangeSource(1), IOAPI_OK);
  EXPECT_EQ(api->Io_SetChannelAutoChangeSource(3, 0), IOAPI_OK);
  EXPECT_EQ(api->Io_GetChannelAutoChangeSource(3, &flag), IOAPI_OK);
  EXPECT_EQ(flag, 0u);
  // The card-wide flag and the channel flag go to different stored bytes, and the channel getter
  // reads yet another one. The superset match leaves the order and further calls open.
  EXPECT_THAT(Calls(), ::testing::IsSupersetOf({"SetStoredByte64(1)", "SetStoredByte63(3,0)", "GetStoredByte65(3)"}));
  board.result = 0;
  EXPECT_EQ(api->Io_GetChannelAutoChangeSource(3, &flag), IOAPI_ERROR_FAILED);
  // Without board support every flag operation answers 2.
  Card(api)->hasBoard = false;
  EXPECT_EQ(api->Io_GetAutoChangeSource(&flag), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(Make(kVirtualCardType)->Io_SetAutoChangeSource(1), IOAPI_ERROR_CARD_TYPE);
}

class AutoChangeSourceTest : public SelectionOpsTest {
 protected:
  // A 0x7000 card whose current source is CVBS (code 0x10), with the sources {0, 4, 32}.
  CIoAPI* Card7000() {
    CIoAPI* api = Make(0x7000);
    FakeCard* card = Card(api);
    GiveSources(card, {0, 4, 32});
    // 0x10 is the 16 that appears as the current source in the expected call lists.
    card->board.code = 0x10;
    return api;
  }
};

TEST_F(AutoChangeSourceTest, TriesTheListFromTheLastEntry) {
  CIoAPI* api = Card7000();
  Card(api)->board.lockedCode = 35;  // SDI
  Calls().clear();
  const int64_t start = kernelsim::now();
  EXPECT_EQ(api->Io_AutoChangeSource(), IOAPI_OK);
  // The current source 16 is not locked, so the list {0, 4, 32} is tried from its end: 32 selects
  // code 5 and waits 500 ms without a lock, then 4 selects code 35 and locks after another 500 ms.
  // Entry 0 is never reached. The winner is selected once more before the audio source is set to
  // match.
  EXPECT_EQ(kernelsim::now() - start, 1000 * kMs);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetStoredByte66", "GetVideoSource(0)", "GetVideoInputStatus(16)",
                                                "SetVideoSource(0,5,0)", "GetVideoInputStatus(5)",
                                                "SetVideoSource(0,35,0)", "GetVideoInputStatus(35)",
                                                "SetVideoSource(0,35,0)", "SetAudioSource(0,34)"}));
}

TEST_F(AutoChangeSourceTest, NothingLockingLeavesTheFirstSourceSelected) {
  CIoAPI* api = Card7000();
  const int64_t start = kernelsim::now();
  Calls().clear();
  EXPECT_EQ(api->Io_AutoChangeSource(), IOAPI_ERROR_FAILED);
  // Three entries at 500 ms each. The walk ends on entry 0, so code 16 stays selected, and without
  // a lock no audio source is set.
  EXPECT_EQ(kernelsim::now() - start, 1500 * kMs);
  std::vector<std::string> selections;
  for (const std::string& call : Calls())
    if (call.rfind("Set", 0) == 0) selections.push_back(call);
  EXPECT_EQ(selections, (std::vector<std::string>{"SetVideoSource(0,5,0)", "SetVideoSource(0,35,0)",
                                                  "SetVideoSource(0,16,0)"}));
}

TEST_F(AutoChangeSourceTest, AudioFollowsItsOwnMatch) {
  // VGA takes RCA.
  CIoAPI* vga = Card7000();
  // Source 33 is video code 11, which pairs with audio 17. SDI pairs with 34 and CVBS with 16 in
  // the tests around this one.
  GiveSources(Card(vga), {33});
  Card(vga)->board.lockedCode = 11;
  Calls().clear();
  EXPECT_EQ(vga->Io_AutoChangeSource(), IOAPI_OK);
  EXPECT_EQ(Calls().back(), "SetAudioSource(0,17)");

  // CVBS2 leaves the audio alone (a table-route card whose own list holds it).
  CIoAPI* older = Make(0x6000);
  // This type reads its sources from the description held by the facade and not from the list of
  // the card object, so GiveSources would have no effect here.
  older->m_pCardDescription->videoSources.count = 1;
  older->m_pCardDescription->videoSources.ids[0] = 16;
  Card(older)->commands.lockedCode = 16;
  Calls().clear();
  EXPECT_EQ(older->Io_AutoChangeSource(), IOAPI_OK);
  for (const std::string& call : Calls()) EXPECT_EQ(call.find("AudioSource"), std::string::npos) << call;
}

TEST_F(AutoChangeSourceTest, LockedCurrentSourceIsKeptWithoutAPause) {
  CIoAPI* api = Card7000();
  Card(api)->board.lockedCode = 16;  // the current CVBS input
  Card(api)->board.writes = true;
  const int64_t start = kernelsim::now();
  Calls().clear();
  EXPECT_EQ(api->Io_AutoChangeSource(), IOAPI_OK);
  // A lock on the current source is found before the list is touched, so no settling time passes.
  // The source is still selected again, and the audio is set to 16 after its present value has
  // been read.
  EXPECT_EQ(kernelsim::now(), start);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"GetStoredByte66", "GetVideoSource(0)", "GetVideoInputStatus(16)",
                                                "SetVideoSource(0,16,0)", "GetAudioSource(0)",
                                                "SetAudioSource(0,16)"}));
}

TEST_F(AutoChangeSourceTest, StopsEarly) {
  CIoAPI* api = Card7000();
  Card(api)->board.cardFlag = 0;
  Calls().clear();
  EXPECT_EQ(api->Io_AutoChangeSource(), IOAPI_ERROR_FAILED);
  // The flag is read first, and a closed card ends the operation before the current source is even
  // queried.
  EXPECT_EQ(Calls(), std::vector<std::string>{"GetStoredByte66"});
  Card(api)->board.cardFlag = 1;
  // The flag is back at 1, so the failure now comes from the count. It is signed: taken as
  // unsigned, -1 would start a walk over more than four billion entries.
  Card(api)->aio.videoSources.count = -1;
  EXPECT_EQ(api->Io_AutoChangeSource(), IOAPI_ERROR_FAILED);
  EXPECT_EQ(Make(kVirtualCardType)->Io_AutoChangeSource(), IOAPI_ERROR_FAILED);
}

TEST_F(AutoChangeSourceTest, StoredCountBeyondTheListStaysInsideIt) {
  CIoAPI* a7 = Card7000();
  Card(a7)->aio.videoSources.count = 1000;
  // Ids are single bytes, so the size of the array is also its number of entries.
  const uint32_t room = sizeof(Card(a7)->aio.videoSources.ids);
  int64_t start = kernelsim::now();
  EXPECT_EQ(a7->Io_AutoChangeSource(), IOAPI_ERROR_FAILED);
  // No source locks, so each tried entry costs 500 ms. The elapsed time therefore counts the
  // entries: exactly the array and not the stored 1000.
  EXPECT_EQ(kernelsim::now() - start, room * 500 * kMs);

  // The same limit has to hold for the list in the facade description, which has its own array
  // size.
  CIoAPI* older = Make(0x6000);
  older->m_pCardDescription->videoSources.count = 100;
  const uint32_t ownRoom = sizeof(older->m_pCardDescription->videoSources.ids);
  start = kernelsim::now();
  EXPECT_EQ(older->Io_AutoChangeSource(), IOAPI_ERROR_FAILED);
  EXPECT_EQ(kernelsim::now() - start, ownRoom * 500 * kMs);
}

TEST_F(AutoChangeSourceTest, SecondVersionRunsOnTheRealOperations) {
  CIoAPI* api = Make(0x7060);
  FakeCard* card = Card(api);
  GiveSources(card, {4});
  card->board.code = 16;
  card->board.lockedCode = 35;
  const int64_t start = kernelsim::now();
  Calls().clear();
  EXPECT_EQ(api->Io_AutoChangeSourceV2(1), IOAPI_OK);
  // The second version does not wait for a source to settle, so the clock stands still. Source 4
  // still gives video code 35 and audio 34, this time on channel 1.
  EXPECT_EQ(kernelsim::now(), start);
  EXPECT_THAT(Calls(), ::testing::IsSupersetOf({"SetVideoSource(1,35,0)", "SetAudioSource(1,34)"}));
}

TEST_F(SelectionOpsTest, LoopbackRows) {
  // These types reach loopback through the command facade, which the Cmd. prefix of the expected
  // call shows.
  const std::vector<uint32_t> hook = {0x2000, 0x5000, 0x5100};
  const std::vector<uint32_t> without = {0x5500, 0x5510, 0x5610, 0x6000, 0x6200, 0x6400};
  // These types answer a card type error, unlike the group above, which is recognised but has no
  // loopback.
  const std::vector<uint32_t> refused = {0x5050, 0x6050, 0x6100, 0x6110, 0x6300, 0x6500, 0x6600, 0x6650, 0xFFFF};
  for (bool enable : {true, false}) {
    // The operations are called with channel 1 and must arrive as hardware channel 0.
    const std::string name = enable ? "EnableVideoLoopback(0)" : "DisableVideoLoopback(0)";
    RunRows(
        {
            {kA7Types, IOAPI_OK, {name}},
            {hook, IOAPI_OK, {"Cmd." + name}},
            {{kVirtualCardType}, IOAPI_OK, {}},
            {without, IOAPI_ERROR_NOT_SUPPORTED, {}},
            {refused, IOAPI_ERROR_CARD_TYPE, {}},
        },
        [enable](CIoAPI* api, uint32_t*) {
          return enable ? api->Io_EnableVideoLoopback(1) : api->Io_DisableVideoLoopback(1);
        });
  }
  CIoAPI* a7 = Make(0x7000, 2);
  lines_.clear();
  EXPECT_EQ(a7->Io_EnableVideoLoopback(1), IOAPI_OK);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_EnableVideoLoopback m_uiCardNum=2 uiChannel =1"));
  lines_.clear();
  EXPECT_EQ(a7->Io_EnableVideoLoopback(9), IOAPI_ERROR_PARAM);
  // The number is part of the logged text, so the enable and disable operations each have their
  // own fixed value. The line at index 0 is the entry line.
  EXPECT_THAT(lines_[1], ::testing::HasSubstr("Line =14270 error param"));
  lines_.clear();
  EXPECT_EQ(a7->Io_DisableVideoLoopback(9), IOAPI_ERROR_PARAM);
  EXPECT_THAT(lines_[1], ::testing::HasSubstr("Line =14360 error param"));
  EXPECT_EQ(a7->Io_DisableVideoLoopback(8), IOAPI_ERROR_PARAM);
  CIoAPI* plx = Make(0x5500);
  lines_.clear();
  EXPECT_EQ(plx->Io_EnableVideoLoopback(1), IOAPI_ERROR_NOT_SUPPORTED);
  // A refusal for lack of support still logs a normal exit line with its result 6, whereas a
  // parameter error logs the special error line.
  EXPECT_THAT(lines_.back(), " Exit CIoAPI::Io_EnableVideoLoopback m_uiCardNum=0 bResult =6");
}

TEST_F(SelectionOpsTest, CardTimeRows) {
  const std::vector<uint32_t> plx = {0x2000, 0x5000, 0x5100, 0x5500, 0x5510, 0x5610};
  const std::vector<uint32_t> xilinx = {0x6000, 0x6100, 0x6110, 0x6200, 0x6300, 0x6400, 0x6500, 0x6600};
  // The last column is the expected time. Each route has a different value, so a type sent down
  // the wrong route fails on the time as well as on the call name; refused types give 0.
  RunRows(
      {
          {kA7Types, IOAPI_OK, {"BoardGetCardTime"}, N, N, 4242},
          {plx, IOAPI_OK, {"PlxGetCardTime"}, N, N, 5151},
          {xilinx, IOAPI_OK, {"XilinxGetCardTime"}, N, N, 6161},
          {{0x5050, 0x6050, 0x6650, kVirtualCardType, 0xFFFF}, IOAPI_ERROR_CARD_TYPE, {}, N, N, 0},
      },
      [](CIoAPI* api, uint32_t* out) {
        // The card time has 64 bits, and the row compares its low 32.
        uint64_t time = 0;
        const uint32_t result = api->Io_GetCardTime(&time);
        *out = static_cast<uint32_t>(time);
        return result;
      });
}

}  // namespace
}  // namespace facadetest
