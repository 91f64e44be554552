// Facade object and card factory: normalisation, the factory table, sharing and deletion of card
// objects, the refused card numbers and the forwarding object.
#include <gmock/gmock.h>

#include "IOApi/Facade/CVirtualCard.h"
#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

// Each pair holds the code given and the code kept. No bit mask could replace the table: 0x5010 to
// 0x5040 fold into 0x5000 and 0x5110 into 0x5100, but 0x5510 and 0x6110 stay as they are. A code
// lying between two known ones gets no nearest match either, so 0x5024 becomes 0xFFFF although
// 0x5020 and 0x5030 are both kept as 0x5000.
TEST(CardTypeCodes, NormalisationFollowsTheFactoryTable) {
  struct Case {
    uint32_t given, kept;
  };
  const Case cases[] = {
      {0x2000, 0x2000}, {0x5000, 0x5000}, {0x5010, 0x5000}, {0x5020, 0x5000}, {0x5030, 0x5000}, {0x5040, 0x5000},
      {0x5050, 0x5050}, {0x5060, 0x5050}, {0x5100, 0x5100}, {0x5110, 0x5100}, {0x5500, 0x5500}, {0x5510, 0x5510},
      {0x5610, 0x5610}, {0x6000, 0x6000}, {0x6050, 0x6050}, {0x6100, 0x6100}, {0x6110, 0x6110}, {0x6200, 0x6200},
      {0x6300, 0x6300}, {0x6400, 0x6400}, {0x6500, 0x6500}, {0x6600, 0x6600}, {0x6650, 0x6650}, {0x0010, 0x0010},
      {0x7000, 0x7000}, {0x70B0, 0x70B0}, {0x7170, 0x7170}, {0x7230, 0x7230},
      // Codes with a name but no card class.
      {0x5024, 0xFFFF}, {0x5111, 0xFFFF}, {0x5600, 0xFFFF}, {0x70C0, 0xFFFF}, {0x7200, 0xFFFF}, {0x0000, 0xFFFF},
      {0xFFFF, 0xFFFF}, {0x12345678, 0xFFFF}};
  for (const Case& c : cases) EXPECT_EQ(NormalizeCardType(c.given), c.kept) << std::hex << c.given;
}

TEST(CardTypeCodes, A7FamilyHasEighteenCodes) {
  int count = 0;
  // Sweeping the whole 16-bit range catches a code added to or dropped from the family by
  // accident, which the few spot checks below would miss. The counter is 32 bits wide because a
  // 16-bit one would wrap after 0xFFFF and never end the loop.
  for (uint32_t t = 0; t <= 0xFFFF; ++t) count += IsAioCardType(t) ? 1 : 0;
  EXPECT_EQ(count, 18);
  EXPECT_TRUE(IsAioCardType(0x7230));
  EXPECT_FALSE(IsAioCardType(0x70C0));
  EXPECT_FALSE(IsAioCardType(0x6500));
  EXPECT_FALSE(IsExtraAioCardType(0x7000));
}

TEST(CardTypeCodes, RegistrationAcceptsOnlyCodesWithACardClass) {
  static const CardClass cls = {};
  // Starts non-null so that the check for nullptr below proves the refused call writes the out
  // parameter.
  const CardClass* previous = &cls;
  EXPECT_FALSE(RegisterCardClass(0x0010, &cls, &previous));
  EXPECT_EQ(previous, nullptr);
  EXPECT_FALSE(RegisterCardClass(0xFFFF, &cls));
  EXPECT_FALSE(RegisterCardClass(0x5010, &cls));  // registered under its normalised code
  EXPECT_EQ(FindCardClass(0x5010), nullptr);
}

using FactoryTest = FacadeTest;

TEST_F(FactoryTest, EveryTableCodeBuildsItsCardObjectAndDescription) {
  for (uint32_t type : RegisteredTypes()) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    // The call log keeps growing, and the check at the end of the loop body demands exactly one
    // entry, so each type has to start with an empty log.
    Calls().clear();
    CIoAPI* api = new CIoAPI(type, 2);
    ASSERT_NE(api, nullptr);
    EXPECT_EQ(api->m_uiCardType, type);
    EXPECT_EQ(api->m_uiCardNum, 2u);
    EXPECT_EQ(api->m_uiLastInputStatus, 0xFFFFFFFFu);
    BaseCard* card = CardObjectTable::Get(type, 2);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(api->GetCardObject(), card);
    EXPECT_EQ(Factory().createdNumber, 2u);
    EXPECT_EQ(Factory().createdType, type);
    ASSERT_NE(api->m_pCardDescription, nullptr);
    EXPECT_EQ(api->m_pCardDescription->cardType, type);
    EXPECT_EQ(api->m_pCardDescription->reportedCardType, type);
    EXPECT_EQ(api->m_pCardDescription->cardNumber, 2u);
    if (IsAioCardType(type)) {
      // For this family the facade points at the description inside the card object rather than at
      // a copy. The pointer is therefore good only as long as that card object lives.
      ASSERT_EQ(api->m_pAioCardDescription, &AsFake(card)->aio);
      EXPECT_EQ(AsFake(card)->aio.cardType, type);
      EXPECT_EQ(AsFake(card)->aio.reportedCardType, type);
      EXPECT_EQ(AsFake(card)->aio.cardNumber, 2u);
    } else {
      EXPECT_EQ(api->m_pAioCardDescription, nullptr);
    }
    EXPECT_EQ(api->GetBoardSupportObject(), &AsFake(card)->board);
    EXPECT_EQ(api->GetCardCommandsObject(), &AsFake(card)->commands);
    delete api;
    EXPECT_EQ(CardObjectTable::Get(type, 2), nullptr);
    // Deleting the facade deletes the card object exactly once, under the same type and number it
    // was built with.
    EXPECT_THAT(Calls(), ElementsAre("DeleteCard(" + Arg(type) + ",2)"));
  }
}

TEST_F(FactoryTest, CodesOfOneClassShareTheNormalisedTable) {
  CIoAPI* api = new CIoAPI(0x5030, 1);
  EXPECT_EQ(api->m_uiCardType, 0x5000u);
  EXPECT_NE(CardObjectTable::Get(0x5000, 1), nullptr);
  EXPECT_EQ(Factory().createdType, 0x5000u);
  delete api;
}

TEST_F(FactoryTest, DescriptionKeepsTheGivenCodeAndCardNumber) {
  CIoAPI* api = new CIoAPI(0x5010, 3);
  // Checks the raw layout, not the field names: word 0 is the normalised code, word 1 the code as
  // given, and word 4, at byte offset 16, the card number. From byte 20 on everything must be
  // zero. Inserting or reordering fields breaks this test even if all named accesses still
  // compile.
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(api->m_pCardDescription);
  uint32_t words[5];
  memcpy(words, bytes, sizeof(words));
  EXPECT_EQ(words[0], 0x5000u);
  EXPECT_EQ(words[1], 0x5010u);
  EXPECT_EQ(words[4], 3u);
  for (size_t i = 20; i < sizeof(CardDescription); ++i) ASSERT_EQ(bytes[i], 0) << i;
  delete api;
}

TEST_F(FactoryTest, VirtualCardIsBuiltInItsOwnTable) {
  CIoAPI* api = new CIoAPI(0x0010, 4);
  EXPECT_EQ(api->m_uiCardType, 0x0010u);
  // The virtual card is looked up by number alone, without a type code, and the ordinary card
  // getter below returns null for it.
  ASSERT_NE(CardObjectTable::GetVirtual(4), nullptr);
  EXPECT_EQ(CardObjectTable::GetVirtual(4)->m_uiCardNum, 4u);
  EXPECT_EQ(api->GetVirtualCardObject(), CardObjectTable::GetVirtual(4));
  // It has no card object, board support or command facade of the registered kind.
  EXPECT_EQ(api->GetCardObject(), nullptr);
  EXPECT_EQ(api->GetBoardSupportObject(), nullptr);
  EXPECT_EQ(api->GetCardCommandsObject(), nullptr);
  delete api;
  EXPECT_EQ(CardObjectTable::GetVirtual(4), nullptr);
}

TEST_F(FactoryTest, UnknownCodesGetNoCardObjectButADescription) {
  for (uint32_t code : {0xFFFFu, 0x5024u, 0x70C0u}) {
    Calls().clear();
    CIoAPI* api = new CIoAPI(code, 0);
    EXPECT_EQ(api->m_uiCardType, 0xFFFFu);
    EXPECT_EQ(api->GetCardObject(), nullptr);
    EXPECT_EQ(api->GetBoardSupportObject(), nullptr);
    ASSERT_NE(api->m_pCardDescription, nullptr);
    EXPECT_EQ(api->m_pCardDescription->cardType, 0xFFFFu);
    EXPECT_EQ(api->m_pCardDescription->reportedCardType, code);
    EXPECT_EQ(api->Io_OpenCard(0), IOAPI_ERROR_CARD_TYPE);
    EXPECT_EQ(api->Io_CloseCard(), IOAPI_ERROR_CARD_TYPE);
    EXPECT_EQ(Factory().createdNumber, 0xFFFFFFFFu);  // the factory was not asked
    delete api;
    EXPECT_TRUE(Calls().empty());
  }
}

TEST_F(FactoryTest, TwoFacadesOfOneSlotShareTheCardObject) {
  CIoAPI* first = new CIoAPI(0x6000, 5);
  BaseCard* card = CardObjectTable::Get(0x6000, 5);
  // Building the first facade left 5 here. Resetting it by hand makes a second build visible,
  // because that would write 5 again.
  Factory().createdNumber = 0xFFFFFFFF;
  CIoAPI* second = new CIoAPI(0x6000, 5);
  EXPECT_EQ(Factory().createdNumber, 0xFFFFFFFFu);  // nothing new was built
  EXPECT_EQ(second->GetCardObject(), card);

  // Deleting either deletes the shared object and empties the slot.
  delete first;
  EXPECT_EQ(CardObjectTable::Get(0x6000, 5), nullptr);
  // The facade still has a valid card type, so the empty slot is reported as a missing card and
  // not as a wrong type.
  EXPECT_EQ(second->Io_RestoreDefault(), IOAPI_ERROR_NO_CARD);
  Calls().clear();
  delete second;
  EXPECT_TRUE(Calls().empty());  // no second delete of the same object
}

TEST_F(FactoryTest, A7FacadeLeftBehindNeverReadsTheDeletedDescription) {
  CIoAPI* first = new CIoAPI(0x7060, 1);
  CIoAPI* second = new CIoAPI(0x7060, 1);
  GiveAioChannels(AsFake(first->GetCardObject()), 2);
  // Binds the second facade's register map while the card object still exists. Without this call
  // the null checks at the end of the test would pass trivially, as nothing would have been bound.
  ASSERT_NE(second->GetFpgaProxy(), nullptr);
  delete first;
  // The remaining facade finds no card object: every route answers 2 without touching the old
  // object (the address sanitizer would report a read of it).
  uint32_t status = 7;
  EXPECT_EQ(second->Io_VideoCaptureStart(1), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(second->Io_GetVideoCaptureBufferStatus(1, &status), IOAPI_ERROR_CARD_TYPE);
  // The output started at 7, so this route zeroes it even though it then answers with an error.
  EXPECT_EQ(status, 0u);
  uint32_t mode = 0, second_value = 0;
  EXPECT_EQ(second->Io_GetVideoModeEx(&mode, 1, &second_value), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(second->Io_InitialFieldEvent(u"e", nullptr), IOAPI_ERROR_CARD_TYPE);
  // These read the channel records before they look for the board support: a read of the old
  // description would be a use after free.
  EXPECT_EQ(second->Io_GetVideoMode(&mode, 1), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(second->Io_SetVideoMode(1, 1), IOAPI_ERROR_CARD_TYPE);
  uint32_t source = 0;
  EXPECT_EQ(second->Io_GetVideoSource(1, &source), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(second->Io_SetAudioSource(0, 1), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(second->GetFpgaProxy(), nullptr);  // the bound register map went with the card object
  EXPECT_EQ(second->m_FpgaProxy.m_pFpga, nullptr);
  delete second;
}

TEST_F(FactoryTest, CardNumbersOutsideTheTableAreRefused) {
  // 8 is the first number past the eight slots, and 0xFFFFFFFF is printed as -1 in the log line
  // because of the cast to int.
  for (uint32_t number : {8u, 15u, 16u, 0xFFFFFFFFu}) {
    lines_.clear();
    CIoAPI* api = new CIoAPI(0x6000, number);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_EQ(lines_[0], " Exit ****************  CIoAPI::CIoAPI m_uiCardNum=" + std::to_string(int(number)) +
                             " Line =108 error param");
    EXPECT_EQ(Factory().createdNumber, 0xFFFFFFFFu);
    EXPECT_EQ(api->m_pCardDescription, nullptr);
    // Looks at all slots to show that a refused number was not wrapped into the table, for example
    // 8 landing in slot 0.
    for (uint32_t n = 0; n < kCardSlots; ++n) EXPECT_EQ(CardObjectTable::Get(0x6000, n), nullptr);
    // The facade has no card type it handles.
    EXPECT_EQ(api->Io_OpenCard(0), IOAPI_ERROR_CARD_TYPE);
    delete api;
  }
  EXPECT_EQ(CardObjectTable::Slot(0x6000, 8), nullptr);
  EXPECT_EQ(CardObjectTable::VirtualSlot(8), nullptr);
}

TEST_F(FactoryTest, OperationFrameRefusesCardNumbersBeyondTheTable) {
  // The frame's check allows card numbers up to 15; the table has eight slots, so 8 and above are
  // refused before any lookup.
  CIoAPI* api = new CIoAPI(0x6000, 0);
  for (uint32_t number : {8u, 15u, 16u}) {
    lines_.clear();
    // The constructor refuses such numbers, so the field is changed on a facade that was built
    // validly for slot 0.
    api->m_uiCardNum = number;
    uint32_t status = 7;
    EXPECT_EQ(api->Io_GetVideoCaptureBufferStatus(0, &status), IOAPI_ERROR_PARAM);
    // The parameter check comes before the output is cleared, so the caller's 7 survives here,
    // unlike in a refusal for the card type.
    EXPECT_EQ(status, 7u);
    ASSERT_EQ(lines_.size(), 1u);
    EXPECT_THAT(lines_[0], ::testing::MatchesRegex(" Exit \\*{16}  CIoAPI::Io_GetVideoCaptureBufferStatus m_uiCardNum=" +
                                                   std::to_string(number) + " Line =[0-9]+ error param"));
  }
  // Restores the number the card was built under, so that the facade is deleted with its own slot.
  api->m_uiCardNum = 0;
  delete api;
}

TEST_F(FactoryTest, FailedOrMissingCardClassLeavesTheSlotEmpty) {
  Factory().failCreate = true;
  CIoAPI* older = new CIoAPI(0x6400, 0);
  CIoAPI* a7 = new CIoAPI(0x7000, 0);
  EXPECT_EQ(CardObjectTable::Get(0x6400, 0), nullptr);
  // With the same failed build, the two kinds of card answer differently: the older type reports a
  // missing card, while the A7 type, left without its description, reports a card type error.
  EXPECT_EQ(older->Io_OpenCard(0), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(a7->m_pAioCardDescription, nullptr);
  EXPECT_EQ(a7->Io_OpenCard(0), IOAPI_ERROR_CARD_TYPE);
  EXPECT_EQ(a7->Io_VideoCaptureStart(1), IOAPI_ERROR_CARD_TYPE);
  delete older;
  delete a7;

  // A code whose model has not registered behaves the same.
  Factory().failCreate = false;
  // Null is accepted for a code in the table and takes its class away. The failure switch is
  // already off, so the error below can only come from the missing class.
  ASSERT_TRUE(RegisterCardClass(0x6400, nullptr));
  CIoAPI* unregistered = new CIoAPI(0x6400, 0);
  EXPECT_EQ(unregistered->m_uiCardType, 0x6400u);
  EXPECT_EQ(unregistered->Io_OpenCard(0), IOAPI_ERROR_NO_CARD);
  delete unregistered;
}

TEST_F(FactoryTest, FpgaProxyBindsOnlyToA7RegisterMaps) {
  CIoAPI* a7 = new CIoAPI(0x7120, 0);
  CA7FpgaProxy* proxy = a7->GetFpgaProxy();
  ASSERT_EQ(proxy, &a7->m_FpgaProxy);
  // The token's address serves purely as an identity to compare; the test never reads through the
  // cast pointer.
  EXPECT_EQ(proxy->m_pFpga, reinterpret_cast<CA7Fpga*>(&AsFake(a7->GetCardObject())->fpgaToken));
  delete a7;

  CIoAPI* older = new CIoAPI(0x6000, 0);
  // Plants a non-null pointer so the test can tell clearing from leaving alone: the getter must
  // reset the stale binding as well as return null.
  older->m_FpgaProxy.m_pFpga = reinterpret_cast<CA7Fpga*>(&older->m_uiCardNum);
  EXPECT_EQ(older->GetFpgaProxy(), nullptr);
  EXPECT_EQ(older->m_FpgaProxy.m_pFpga, nullptr);
  delete older;
}

TEST_F(FactoryTest, ParamInterfaceIsAttachedOnlyOnRequest) {
  CIoAPI* api = new CIoAPI(0x6000, 0);
  EXPECT_EQ(api->m_pParamOwner, nullptr);
  // The call returns the facade itself and records it as the owner, a field the constructor leaves
  // null.
  EXPECT_EQ(api->AttachParamInterface(), api);
  EXPECT_EQ(api->m_pParamOwner, api);
  delete api;
}

}  // namespace
}  // namespace facadetest
