// Field events, field wait, the playback time stamp (card clock) and the mode query.
#include <gmock/gmock.h>

#include "IOApi/Facade/CVirtualCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using FieldTimingTest = FacadeTest;

// Turns a small integer into a HANDLE, so the tests can plant a recognisable start value and
// compare what comes back.
HANDLE Handle(intptr_t v) { return reinterpret_cast<HANDLE>(v); }

TEST_F(FieldTimingTest, FieldInterruptEventRoutes) {
  struct Case {
    uint32_t type;
    uint32_t result;
    intptr_t handle;  // after the call (starts at 1)
  };
  // The handle column tells the routes apart: 77 is what the board support delivers, 66 comes from
  // another route, and 1 means the caller's variable was left alone. The result alone is not
  // enough, since 0x5000 and 0x5610 answer IOAPI_OK and still leave the 1 in place.
  const Case cases[] = {
      {0x7000, IOAPI_OK, 77},      {0x6000, IOAPI_OK, 66},  {0x6650, IOAPI_OK, 66},
      {0x5050, IOAPI_OK, 66},      {0x2000, IOAPI_ERROR_NO_CARD, 1}, {0x5000, IOAPI_OK, 1},
      {0x5610, IOAPI_OK, 1},       {0x6300, IOAPI_ERROR_CARD_TYPE, 1}, {0x6600, IOAPI_ERROR_CARD_TYPE, 1},
      {0x0010, IOAPI_ERROR_CARD_TYPE, 1}, {0xFFFF, IOAPI_ERROR_CARD_TYPE, 1},
  };
  for (const Case& c : cases) {
    // A fresh facade for each row keeps one card type's state out of the next row.
    CIoAPI* api = new CIoAPI(c.type, 0);
    HANDLE event = Handle(1);
    EXPECT_EQ(api->Io_GetFieldInterruptEvent(&event, u"FieldEvent"), c.result) << std::hex << c.type;
    EXPECT_EQ(event, Handle(c.handle)) << std::hex << c.type;
    delete api;
  }
}

TEST_F(FieldTimingTest, FieldInterruptEventLogLines) {
  CIoAPI* api = new CIoAPI(0x6000, 1);
  HANDLE event = nullptr;
  // Cleared after construction because ElementsAre demands the exact list: a line logged while the
  // facade was built would fail the comparison.
  lines_.clear();
  EXPECT_EQ(api->Io_GetFieldInterruptEvent(&event, u"Field1"), IOAPI_OK);
  EXPECT_THAT(lines_,
              ElementsAre(" Entry CIoAPI::Io_GetFieldInterruptEvent m_uiCardNum=1 strEventName=Field1  CardType = 0x6000",
                          " Exit CIoAPI::Io_GetFieldInterruptEvent m_uiCardNum=1 strEventName=Field1 hEvent=66 bResult=0"));
  // A failing board support (the root answer) gives 4.
  AsFake(api->GetCardObject())->commands.result = 0;
  EXPECT_EQ(api->Io_GetFieldInterruptEvent(&event, u"Field1"), IOAPI_ERROR_FAILED);
  delete api;
}

TEST_F(FieldTimingTest, XilinxClassWithoutItsOwnFieldEventUsesTheBoardSupport) {
  // Emptied in each class entry before a facade is built. With this pointer set, 0x6000 and 0x6650
  // deliver 66 (see FieldInterruptEventRoutes); without it they must fall back to the board
  // support's 77.
  for (CardClass& cls : classes_) cls.GetFieldInterruptEvent = nullptr;
  for (uint32_t type : {0x6000u, 0x6050u, 0x6650u}) {
    CIoAPI* api = new CIoAPI(type, 0);
    HANDLE event = Handle(1);
    Calls().clear();
    EXPECT_EQ(api->Io_GetFieldInterruptEvent(&event, u"FieldEvent"), IOAPI_OK) << std::hex << type;
    EXPECT_EQ(event, Handle(77));
    // The handle shows which route answered; the call list also shows that the board support was
    // asked exactly once.
    EXPECT_EQ(Calls(), std::vector<std::string>{"BoardGetFieldInterruptEvent"});
    delete api;
  }
  // The CG command facade of 0x5050 has its engine's event, not the board support's.
  CIoAPI* cg = new CIoAPI(0x5050, 0);
  HANDLE event = Handle(1);
  // The same call gives IOAPI_OK and 66 while the class entry is filled, so the emptied entry is
  // what turns the answer into IOAPI_ERROR_NO_CARD here. There is no fallback as for the three
  // types above.
  EXPECT_EQ(cg->Io_GetFieldInterruptEvent(&event, u"FieldEvent"), IOAPI_ERROR_NO_CARD);
  delete cg;
}

TEST_F(FieldTimingTest, InitialAndCloseFieldEventRoutes) {
  struct Case {
    uint32_t type;
    uint32_t result;
  };
  // One result column serves both calls: a type that refuses to open the event must refuse to
  // close it with the same code.
  const Case cases[] = {{0x2000, IOAPI_OK}, {0x6110, IOAPI_OK}, {0x6650, IOAPI_OK},
                        {0x5510, IOAPI_ERROR_NOT_SUPPORTED}, {0x5610, IOAPI_ERROR_NOT_SUPPORTED},
                        {0x6300, IOAPI_ERROR_CARD_TYPE}, {0x7000, IOAPI_ERROR_CARD_TYPE},
                        {0x0010, IOAPI_ERROR_CARD_TYPE}};
  for (const Case& c : cases) {
    CIoAPI* api = new CIoAPI(c.type, 0);
    HANDLE event = nullptr;
    EXPECT_EQ(api->Io_InitialFieldEvent(u"e", &event), c.result) << std::hex << c.type;
    // Runs even when the open was refused, so the close is also checked on types that have no
    // route for it.
    EXPECT_EQ(api->Io_CloseFieldEvent(event), c.result) << std::hex << c.type;
    delete api;
  }
  CIoAPI* api = new CIoAPI(0x6000, 2);
  lines_.clear();
  HANDLE event = nullptr;
  EXPECT_EQ(api->Io_InitialFieldEvent(u"Ev", &event), IOAPI_OK);
  EXPECT_EQ(api->Io_CloseFieldEvent(event), IOAPI_OK);
  // The order of the two calls matters: the 55 in the close entry line is the handle that the open
  // call wrote into event.
  EXPECT_THAT(lines_, ElementsAre(" Entry CIoAPI::Io_InitialFieldEvent szEvent=Ev m_uiCardNum=2",
                                  " Exit CIoAPI::Io_InitialFieldEvent m_uiCardNum=2 hEvent=55 bResult =0",
                                  " Entry CIoAPI::Io_CloseFieldEvent m_uiCardNum=2 hEvent=55",
                                  " Exit CIoAPI::Io_CloseFieldEvent m_uiCardNum=2 bResult =0"));
  delete api;
}

TEST_F(FieldTimingTest, RevevoCardNumberNote) {
  // Type 0x7170 with four channel records: a card number not below the count notes 1, which a
  // successful call keeps and a failing call replaces by 4.
  for (uint32_t number : {0u, 4u}) {
    CIoAPI* api = new CIoAPI(0x7170, number);
    FakeCard* card = AsFake(api->GetCardObject());
    // Two channel pairs make four records, which is the count the card number is compared with.
    GiveAioChannels(card, 2);
    HANDLE event = nullptr;
    // Number 4 equals the count of four and is therefore already out of range, while 0 is inside.
    // The noted error does not stop the call, it only becomes its result.
    const uint32_t noted = number < 4 ? IOAPI_OK : IOAPI_ERROR_PARAM;
    EXPECT_EQ(api->Io_InitialFieldEvent(u"e", &event), noted);
    EXPECT_EQ(api->Io_CloseFieldEvent(event), noted);
    // From here the command itself fails, and both card numbers must end on the same code whatever
    // was noted before.
    card->commands.result = 0;
    EXPECT_EQ(api->Io_InitialFieldEvent(u"e", &event), IOAPI_ERROR_FAILED);
    EXPECT_EQ(api->Io_CloseFieldEvent(event), IOAPI_ERROR_FAILED);
    // With no command support the answer changes to IOAPI_ERROR_CARD_TYPE, although the failing
    // command result is still set: the missing support is what decides.
    card->hasCommands = false;
    EXPECT_EQ(api->Io_CloseFieldEvent(event), IOAPI_ERROR_CARD_TYPE);
    delete api;
  }
}

TEST_F(FieldTimingTest, WaitFieldAlwaysWritesItsValue) {
  struct Case {
    uint32_t type;
    uint32_t result;
    uint32_t value;
  };
  // Each board holds 42, yet 0x6000 expects 3, so its value does not come from the board's value
  // field as it does for 0x7000.
  const Case cases[] = {{0x7000, IOAPI_OK, 42},  {0x6000, IOAPI_OK, 3},
                        {0x5510, IOAPI_ERROR_NOT_SUPPORTED, 0}, {0x6600, IOAPI_ERROR_CARD_TYPE, 0},
                        {0x0010, IOAPI_ERROR_CARD_TYPE, 0},     {0xFFFF, IOAPI_ERROR_CARD_TYPE, 0}};
  for (const Case& c : cases) {
    CIoAPI* api = new CIoAPI(c.type, 0);
    // The card object can be null, so it is checked before the board value is planted.
    if (BaseCard* card = api->GetCardObject()) AsFake(card)->board.value = 42;
    // 99 is in no expected row, so reading 0 after an error proves that the call wrote the value.
    uint32_t value = 99;
    EXPECT_EQ(api->Io_WaitField(&value), c.result) << std::hex << c.type;
    EXPECT_EQ(value, c.value) << std::hex << c.type;
    delete api;
  }
  // Must be set before the facade is constructed. The type is one that succeeds above, so the
  // different result comes from the missing card object alone.
  Factory().failCreate = true;
  CIoAPI* empty = new CIoAPI(0x6000, 0);
  uint32_t value = 99;
  EXPECT_EQ(empty->Io_WaitField(&value), IOAPI_ERROR_NO_CARD);
  EXPECT_EQ(value, 0u);
  delete empty;
}

TEST_F(FieldTimingTest, PlaybackTimeStampRoutes) {
  struct Case {
    uint32_t type;
    uint32_t result;
    uint64_t stamp;
  };
  // Unlike Io_WaitField, a refused query leaves the caller's variable untouched: the 5 planted
  // below must survive in each row with an error.
  const Case cases[] = {{0x7000, IOAPI_OK, 999}, {0x6000, IOAPI_OK, 999}, {0x6500, IOAPI_OK, 999},
                        {0x2000, IOAPI_OK, 999}, {0x5510, IOAPI_ERROR_NOT_SUPPORTED, 5},
                        {0x5050, IOAPI_ERROR_CARD_TYPE, 5}, {0x6050, IOAPI_ERROR_CARD_TYPE, 5},
                        {0x6650, IOAPI_ERROR_CARD_TYPE, 5}, {0xFFFF, IOAPI_ERROR_CARD_TYPE, 5}};
  for (const Case& c : cases) {
    CIoAPI* api = new CIoAPI(c.type, 0);
    uint64_t stamp = 5;
    EXPECT_EQ(api->Io_GetVideoPlaybackFrameBeginTimeStamp(&stamp), c.result) << std::hex << c.type;
    EXPECT_EQ(stamp, c.stamp) << std::hex << c.type;
    delete api;
  }
}

TEST_F(FieldTimingTest, VirtualCardClockIsTheTickTimesTenThousand) {
  CIoAPI* api = new CIoAPI(0x0010, 0);
  uint64_t first = 0, later = 0;
  EXPECT_EQ(api->Io_GetVideoPlaybackFrameBeginTimeStamp(&first), IOAPI_OK);
  // The tick count is read again after the call, so this equality relies on the simulated clock
  // standing still between the two reads.
  EXPECT_EQ(first, static_cast<uint64_t>(GetTickCount()) * 10000);
  kernelsim::advance_ms(250);
  EXPECT_EQ(api->Io_GetVideoPlaybackFrameBeginTimeStamp(&later), IOAPI_OK);
  // 250 ms must appear as 2,500,000 units, which checks the scale independently of the clock's
  // start value.
  EXPECT_EQ(later - first, 250u * 10000);
  delete api;
}

TEST_F(FieldTimingTest, VideoModeExRoutes) {
  // PLX cards and the virtual card have no route.
  for (uint32_t type : {0x5000u, 0x2000u, 0x0010u}) {
    CIoAPI* api = new CIoAPI(type, 0);
    uint32_t mode = 0, second = 0;
    EXPECT_EQ(api->Io_GetVideoModeEx(&mode, 0, &second), IOAPI_ERROR_CARD_TYPE) << std::hex << type;
    delete api;
  }

  CIoAPI* a7 = new CIoAPI(0x7040, 0);
  FakeCard* card = AsFake(a7->GetCardObject());
  // The third argument is the first hardware channel: records 0 and 1 lie on hardware channel 1,
  // records 2 and 3 on 2. That is why channel 3 shows up as GetCapVideoMode(2) below.
  GiveAioChannels(card, 2, 1);
  // Records 4 and 5: a playback pair on hardware channel 0.
  card->aio.channelCount = 6;
  // The copies come first because they carry over the capture records' direction and hardware
  // channel, which the next lines overwrite.
  card->aio.channels[4] = card->aio.channels[0];
  card->aio.channels[5] = card->aio.channels[1];
  card->aio.channels[4].direction = card->aio.channels[5].direction = 1;
  card->aio.channels[4].channelNumber = card->aio.channels[5].channelNumber = 0;
  card->board.value = 31;
  uint32_t mode = 0, second = 7;
  EXPECT_EQ(a7->Io_GetVideoModeEx(&mode, 6, &second), IOAPI_ERROR_PARAM);  // channel == count
  Calls().clear();
  EXPECT_EQ(a7->Io_GetVideoModeEx(&mode, 3, &second), IOAPI_OK);
  EXPECT_EQ(mode, 31u);
  EXPECT_EQ(second, 9u);
  // Watches the same variable that is passed as the output. It still holds 9 from the capture
  // query, so a 0 seen during the playback call can only come from the facade clearing it first.
  card->board.secondWatch = &second;
  EXPECT_EQ(a7->Io_GetVideoModeEx(&mode, 5, &second), IOAPI_OK);
  EXPECT_EQ(card->board.secondSeenByPlay, 0u);  // cleared before the board support is asked
  EXPECT_THAT(Calls(), ElementsAre("GetCapVideoMode(2)", "GetPlayVideoMode(0)"));
  card->board.result = 0;
  EXPECT_EQ(a7->Io_GetVideoModeEx(&mode, 3, &second), IOAPI_ERROR_FAILED);
  delete a7;

  // Type 0x7170 asks the mode of the side; an output record counts as capture side.
  CIoAPI* revevo = new CIoAPI(0x7170, 0);
  FakeCard* rcard = AsFake(revevo->GetCardObject());
  GiveAioChannels(rcard, 1);
  // Channel 1 gets both the output kind and direction 1, so the expected GetVideoMode(0) shows
  // that the kind outweighs the direction.
  rcard->aio.channels[1].kind = kChannelKindOutput;
  rcard->aio.channels[1].direction = 1;
  Calls().clear();
  EXPECT_EQ(revevo->Io_GetVideoModeEx(&mode, 1, &second), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("GetVideoMode(0)"));
  delete revevo;

  CIoAPI* xilinx = new CIoAPI(0x6300, 0);
  // These channels are set in the facade's own description rather than in the card's aio records.
  // With a count of 2, channel 1 is the last valid one and 2 is refused.
  xilinx->m_pCardDescription->channelCount = 2;
  xilinx->m_pCardDescription->channels[1].direction = 1;
  Calls().clear();
  EXPECT_EQ(xilinx->Io_GetVideoModeEx(&mode, 1, &second), IOAPI_OK);
  EXPECT_EQ(second, 5u);
  EXPECT_EQ(xilinx->Io_GetVideoModeEx(&mode, 2, &second), IOAPI_ERROR_PARAM);
  // Two queries but one recorded call: the out-of-range channel is turned down before the board
  // support is asked.
  EXPECT_THAT(Calls(), ElementsAre("GetVideoModeEx(1)"));
  delete xilinx;
}

}  // namespace
}  // namespace facadetest
