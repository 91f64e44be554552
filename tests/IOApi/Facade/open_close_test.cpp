// Card open, close and defaults: the open order of the card access object, the routes per family
// and the result codes, with the operations' log lines.
#include <gmock/gmock.h>

#include "IOApi/Facade/CVirtualCard.h"
#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using OpenCloseTest = FacadeTest;

// Pins down the full A7 open sequence: hardware access first, then the open itself, then the type
// query and the finishing step.
TEST_F(OpenCloseTest, A7OpenOrderHandsOverAccessThenOpensWithModeZero) {
  CIoAPI* api = new CIoAPI(0x7060, 1);
  FakeCard* card = AsFake(api->GetCardObject());
  // Differs from the type passed to the constructor, so the checks below can tell a type read from
  // the card from one merely copied.
  card->board.reportedType = 0x7061;
  // Only the addresses are used, to show that both pointers arrive unchanged and in the right
  // order.
  int hardware = 0, context = 0;
  Calls().clear();
  lines_.clear();

  EXPECT_EQ(api->Io_SetHardwareAccess(&hardware, &context), IOAPI_OK);
  EXPECT_EQ(card->board.lastHardware, &hardware);
  EXPECT_EQ(card->board.lastContext, &context);
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("SetHardwareContext", "OpenCard(0)", "GetCardType", "OpenCardFinish"));
  // Both descriptions carry the type the card reports.
  EXPECT_EQ(api->m_pCardDescription->reportedCardType, 0x7061u);
  EXPECT_EQ(card->aio.reportedCardType, 0x7061u);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_OpenCard uiMode=0", " Exit CIoAPI::Io_OpenCard bResult =0"));
  delete api;
}

// A failing step does not end the sequence at once, and a later failure replaces the earlier
// result. The last part shows it: a failed open alone gives 4, but with the board support missing
// as well the answer is 2.
TEST_F(OpenCloseTest, A7OpenReportsTheLastFailingStep) {
  CIoAPI* api = new CIoAPI(0x7000, 0);
  FakeCard* card = AsFake(api->GetCardObject());
  card->openResult = 0;
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_ERROR_FAILED);
  card->openResult = 1;
  // Once the type query fails, OpenCardFinish must not run, even though the open itself succeeded.
  card->board.getCardTypeResult = 0;
  Calls().clear();
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_ERROR_FAILED);
  EXPECT_THAT(Calls(), ElementsAre("OpenCard(0)", "GetCardType"));  // no finishing step
  // A failed card open followed by a missing board support answers 2.
  card->openResult = 0;
  card->hasBoard = false;
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_ERROR_CARD_TYPE);
  delete api;
}

// Older types open, then have their description filled, then ask the command facade for the type.
// The calls used for the first two steps depend on the card type.
TEST_F(OpenCloseTest, OlderOpenFillsTheDescriptionAndAsksTheCardType) {
  struct Case {
    uint32_t type;
    std::vector<std::string> calls;
  };
  // The recorded calls print the card type in decimal: 26112 is 0x6600 and 24832 is 0x6100. The 7
  // is the FPGA version set on the board below. 0x6100 and 0x6110 open through OpenEx, which also
  // takes the type, and 0x6000 and 0x5050 fetch a description that depends on the type alone.
  const Case cases[] = {
      {0x6600, {"OpenCard(0)", "FillCardDescription(26112,7)", "CommandsGetCardType"}},
      {0x6300, {"OpenCard(0)", "FillCardDescription(25344,7)", "CommandsGetCardType"}},
      {0x6100, {"OpenEx(0,24832)", "FillCardDescription(24832,7)", "CommandsGetCardType"}},
      {0x6110, {"OpenEx(0,24848)", "FillCardDescription(24848,7)", "CommandsGetCardType"}},
      {0x6000, {"OpenCard(0)", "GetCardDescription(24576)", "CommandsGetCardType"}},
      {0x5050, {"OpenCard(0)", "GetCardDescription(20560)", "CommandsGetCardType"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    CIoAPI* api = new CIoAPI(c.type, 0);
    FakeCard* card = AsFake(api->GetCardObject());
    card->m_uiFpgaVersion = 3;  // the base card's copy is not the one the fill takes
    card->board.m_uiFpgaVersion = 7;
    // The fake fill reports this count, so finding 4 in the facade's description proves that the
    // fill wrote into it.
    card->fillChannels = 4;
    // One more than the real type, so the reported type can only have come from the command
    // facade.
    card->commands.reportedType = c.type + 1;
    Calls().clear();
    EXPECT_EQ(api->Io_OpenCard(0), IOAPI_OK);
    EXPECT_EQ(Calls(), c.calls);
    EXPECT_EQ(api->m_pCardDescription->channelCount, 4u);
    EXPECT_EQ(api->m_pCardDescription->reportedCardType, c.type + 1);
    delete api;
  }
}

// The open failure is kept as the result but does not cut the sequence short. The description is
// filled and the type stored all the same, so a filled description is no sign that the card is
// open.
TEST_F(OpenCloseTest, OlderOpenFailureStillFillsAndQueries) {
  CIoAPI* api = new CIoAPI(0x6400, 0);
  FakeCard* card = AsFake(api->GetCardObject());
  card->openResult = 0;
  card->commands.reportedType = 0x6401;
  Calls().clear();
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_ERROR_FAILED);
  EXPECT_THAT(Calls(), ElementsAre("OpenCard(0)", "GetCardDescription(25600)", "CommandsGetCardType"));
  EXPECT_EQ(api->m_pCardDescription->reportedCardType, 0x6401u);
  delete api;
}

// Without the command facade the type query is skipped, not treated as an error: the open succeeds
// and the reported type stays 0.
TEST_F(OpenCloseTest, PlxCardWithoutCommandFacadeReportsNoType) {
  CIoAPI* api = new CIoAPI(0x5500, 0);
  AsFake(api->GetCardObject())->hasCommands = false;
  Calls().clear();
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("OpenCard(0)", "GetCardDescription(21760)"));
  EXPECT_EQ(api->m_pCardDescription->reportedCardType, 0u);
  delete api;
}

// The virtual card and an unknown type are refused alike. On an older type the result comes from
// the board support, so a 0 there turns into a failure.
TEST_F(OpenCloseTest, SetHardwareAccessResults) {
  CIoAPI* virt = new CIoAPI(0x0010, 0);
  EXPECT_EQ(virt->Io_SetHardwareAccess(nullptr, nullptr), IOAPI_ERROR_CARD_TYPE);
  delete virt;
  CIoAPI* unknown = new CIoAPI(0x1234, 0);
  EXPECT_EQ(unknown->Io_SetHardwareAccess(nullptr, nullptr), IOAPI_ERROR_CARD_TYPE);
  delete unknown;
  CIoAPI* older = new CIoAPI(0x6000, 0);
  AsFake(older->GetCardObject())->board.result = 0;
  EXPECT_EQ(older->Io_SetHardwareAccess(nullptr, nullptr), IOAPI_ERROR_FAILED);
  delete older;
}

TEST_F(OpenCloseTest, CardIsOpenedPerFamily) {
  // Older type with an empty slot: 0 and not open; 0x6300 and 0x6600 answer 8.
  Factory().failCreate = true;
  for (uint32_t type : {0x6000u, 0x5000u}) {
    CIoAPI* api = new CIoAPI(type, 0);
    // Starts at 5 so that the 0 expected below must have been written by the call.
    uint32_t opened = 5;
    EXPECT_EQ(api->Io_CardIsOpened(&opened), IOAPI_OK);
    EXPECT_EQ(opened, 0u);
    delete api;
  }
  for (uint32_t type : {0x6300u, 0x6600u}) {
    CIoAPI* api = new CIoAPI(type, 0);
    uint32_t opened = 5;
    EXPECT_EQ(api->Io_CardIsOpened(&opened), IOAPI_ERROR_NO_CARD);
    // The word is cleared even though the call reports an error.
    EXPECT_EQ(opened, 0u);
    delete api;
  }
  Factory().failCreate = false;

  CIoAPI* unknown = new CIoAPI(0xFFFF, 2);
  // An unknown type does not touch the word, and the Exit line prints the caller's own 5 as
  // bIsOpened. That number in the log is then no state of a card.
  uint32_t untouched = 5;
  lines_.clear();
  EXPECT_EQ(unknown->Io_CardIsOpened(&untouched), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(untouched, 5u);
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_CardIsOpened m_uiCardNum=2 ",
                                  " Exit CIoAPI::Io_CardIsOpened m_uiCardNum=2 bIsOpened=5  bResult =2"));
  delete unknown;
}

// Closing an A7 card records a single Close and does not reset the open state, so asking
// afterwards still gives 1. The virtual card differs: it reads 0 after a close.
TEST_F(OpenCloseTest, A7CloseRunsOnlyTheBaseProtocolAndKeepsTheOpenFlag) {
  CIoAPI* api = new CIoAPI(0x7230, 3);
  ASSERT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  Calls().clear();
  lines_.clear();
  EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("Close"));
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_CloseCard m_uiCardNum=3 ",
                                  " Exit CIoAPI::Io_CloseCard m_uiCardNum=3 bResult =0"));
  uint32_t opened = 0;
  EXPECT_EQ(api->Io_CardIsOpened(&opened), IOAPI_OK);
  EXPECT_EQ(opened, 1u);
  delete api;
}

// The card type decides between plain Close and CloseEx(1), and the split does not follow the
// number ranges: 0x5500 and 0x5510 use Close while 0x5610 uses CloseEx.
TEST_F(OpenCloseTest, CloseCallsTheClassClose) {
  struct Case {
    uint32_t type;
    const char* call;
  };
  const Case cases[] = {{0x2000, "Close"},       {0x5500, "Close"},       {0x5510, "Close"},
                        {0x5000, "CloseEx(1)"},  {0x5050, "CloseEx(1)"},  {0x5610, "CloseEx(1)"},
                        {0x6100, "CloseEx(1)"},  {0x6650, "CloseEx(1)"},  {0x6600, "CloseEx(1)"}};
  for (const Case& c : cases) {
    CIoAPI* api = new CIoAPI(c.type, 0);
    Calls().clear();
    EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
    EXPECT_THAT(Calls(), ElementsAre(c.call)) << std::hex << c.type;
    // The same object is closed a second time with a failing result, which shows that the card's
    // answer is passed on and that a repeated close is not filtered out.
    AsFake(api->GetCardObject())->closeResult = 0;
    EXPECT_EQ(api->Io_CloseCard(), IOAPI_ERROR_FAILED);
    delete api;
  }
  // Empty slots close with nothing done.
  Factory().failCreate = true;
  CIoAPI* empty = new CIoAPI(0x6000, 0);
  EXPECT_EQ(empty->Io_CloseCard(), IOAPI_OK);
  delete empty;
  CIoAPI* a7 = new CIoAPI(0x7000, 0);
  // An A7 type has no such leniency: with its slot empty the close is a card type error, where
  // 0x6000 answers OK.
  EXPECT_EQ(a7->Io_CloseCard(), IOAPI_ERROR_CARD_TYPE);
  delete a7;
}

// Closing must neither destroy nor replace the card object, since callers may hold the pointer
// across a close and open again on the same facade.
TEST_F(OpenCloseTest, ReopenAfterCloseUsesTheSameCardObject) {
  CIoAPI* api = new CIoAPI(0x6200, 1);
  BaseCard* card = api->GetCardObject();
  EXPECT_EQ(api->Io_SetHardwareAccess(nullptr, nullptr), IOAPI_OK);
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
  EXPECT_EQ(api->Io_SetHardwareAccess(nullptr, nullptr), IOAPI_OK);
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  EXPECT_EQ(api->GetCardObject(), card);
  EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
  delete api;
}

// The order matters because the reset acts as a gate: the defaults are restored only after the
// channel settings were reset successfully.
TEST_F(OpenCloseTest, RestoreDefaultResetsChannelSettingsFirst) {
  CIoAPI* plx = new CIoAPI(0x5000, 0);
  Calls().clear();
  lines_.clear();
  EXPECT_EQ(plx->Io_RestoreDefault(), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("ResetChannelSettings", "CommandsRestoreDefault"));
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_RestoreDefault m_uiCardNum=0",
                                  " Exit CIoAPI::Io_RestoreDefault m_uiCardNum=0 bResult =0"));

  // A failing channel reset ends the operation with 4 and no Exit line.
  AsFake(plx->GetCardObject())->board.resetResult = 0;
  Calls().clear();
  lines_.clear();
  EXPECT_EQ(plx->Io_RestoreDefault(), IOAPI_ERROR_FAILED);
  EXPECT_THAT(Calls(), ElementsAre("ResetChannelSettings"));
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_RestoreDefault m_uiCardNum=0"));
  delete plx;

  CIoAPI* a7 = new CIoAPI(0x7010, 0);
  Calls().clear();
  EXPECT_EQ(a7->Io_RestoreDefault(), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("ResetChannelSettings", "BoardRestoreDefault"));
  // The missing part decides the code: an A7 type without board support answers with a card type
  // error, an older type without a command facade with a missing card.
  AsFake(a7->GetCardObject())->hasBoard = false;
  EXPECT_EQ(a7->Io_RestoreDefault(), IOAPI_ERROR_CARD_TYPE);
  delete a7;

  CIoAPI* noCommands = new CIoAPI(0x5100, 0);
  AsFake(noCommands->GetCardObject())->hasCommands = false;
  EXPECT_EQ(noCommands->Io_RestoreDefault(), IOAPI_ERROR_NO_CARD);
  delete noCommands;
}

// The virtual card goes through the same operations with no hardware access handed over first. Its
// description gets four channels, and the reported type stays 0 because there is no card to ask.
// Its open state follows both open and close.
TEST_F(OpenCloseTest, VirtualCardOpensWithoutHardware) {
  CIoAPI* api = new CIoAPI(0x0010, 0);
  EXPECT_EQ(api->Io_OpenCard(0), IOAPI_OK);
  EXPECT_EQ(api->m_pCardDescription->cardType, 0x0010u);
  EXPECT_EQ(api->m_pCardDescription->channelCount, 4u);
  EXPECT_EQ(api->m_pCardDescription->reportedCardType, 0u);
  uint32_t opened = 0;
  EXPECT_EQ(api->Io_CardIsOpened(&opened), IOAPI_OK);
  EXPECT_EQ(opened, 1u);
  EXPECT_EQ(api->Io_RestoreDefault(), IOAPI_OK);
  EXPECT_EQ(api->Io_CloseCard(), IOAPI_OK);
  EXPECT_EQ(api->Io_CardIsOpened(&opened), IOAPI_OK);
  EXPECT_EQ(opened, 0u);
  delete api;
}

// Two facades of the same type and number share one virtual card, and deleting either of them
// empties the slot for both.
TEST_F(OpenCloseTest, VirtualCardWithEmptySlotAnswersNoCard) {
  CIoAPI* first = new CIoAPI(0x0010, 6);
  CIoAPI* second = new CIoAPI(0x0010, 6);
  EXPECT_EQ(second->GetVirtualCardObject(), first->GetVirtualCardObject());
  // From here on the second facade finds nothing in its slot. It must look the card up again for
  // each operation, because a pointer kept from before would now dangle.
  delete first;
  uint32_t opened = 5;
  EXPECT_EQ(second->Io_OpenCard(0), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(second->Io_CardIsOpened(&opened), IOAPI_ERROR_NO_CARD);
  // The open state is cleared from 5 to 0 despite the error, as for 0x6300 and 0x6600 above.
  EXPECT_EQ(opened, 0u);
  EXPECT_EQ(second->Io_RestoreDefault(), IOAPI_ERROR_NO_CARD);
  // Closing is the exception: with the card already gone it still answers OK.
  EXPECT_EQ(second->Io_CloseCard(), IOAPI_OK);
  delete second;
}

}  // namespace
}  // namespace facadetest
