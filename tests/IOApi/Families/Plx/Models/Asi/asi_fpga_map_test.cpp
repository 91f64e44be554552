// The ASI cards' FPGA maps on the simulated cards, each opened through the facade: the pacing gap,
// the watchdog, the relays, the route chip's input bit, the ASI status word and the channel-0
// read pointer by FPGA version; and each row opens and closes through its registered class.
#include <gtest/gtest.h>

#include <functional>

#include "tests/IOApi/Families/Plx/Models/Asi/asi_fixture.h"

using namespace iosdk;

namespace {

// Opens simulated cards through the facade, calls their board support or its FPGA map, and
// compares the results with what the simulated FPGA holds. One test runs the plain open and close
// for three card types; the other walks a table whose rows pair a card, a type and an FPGA version
// with a callback. Both rebuild the driver and card on every pass, so card 0 is the one under
// test. The offsets here are the registers whose single bits the callbacks check.
constexpr uint32_t kA = 0x10, kB = 0x90, kC = 0x200, kD = 0x300;

using AsiFpgaMapTest = AsiCardTest;

TEST_F(AsiFpgaMapTest, EachRowOpensAndClosesThroughItsRegisteredClass) {
  for (uint32_t type : {0x5100u, 0x5510u, 0x5610u}) {
    SCOPED_TRACE(::testing::Message() << std::hex << type);
    Add(type == 0x5100 ? "px5000asiio" : type == 0x5510 ? "px5500asiio" : "px5600asiio");
    CIoAPI* api = Open(type);
    ASSERT_NE(api, nullptr);
    ASSERT_NE(api->GetBoardSupportObject(), nullptr);
    uint32_t read = 0;
    EXPECT_EQ(api->GetBoardSupportObject()->GetCardType(&read), 1u);
    EXPECT_EQ(read, type);
    // The order matters: the open card goes first, then the driver that was given its bridge chip,
    // then the card itself. Clearing both also lets the next Add install a new driver and put its
    // card at index 0, where Open looks by default.
    CloseAll();
    driver_.reset();
    cards_.clear();
  }
}

// The row and type must agree with the accessor used in the callback: One for 0x5100, Twin for
// 0x5510 and 0x5610. Both are unchecked static casts, so a mismatch would not be reported.
struct MapCase {
  const char* what;
  const char* row;
  uint32_t type;
  uint32_t version;
  // Acts on the opened card and checks the simulated card's registers.
  std::function<void(CIoAPI*, cardsim::PlxFpgaModel&)> check;
};

TEST_F(AsiFpgaMapTest, RegistersOfTheOperationsFollowModelAndVersion) {
  auto bit = [](cardsim::PlxFpgaModel& f, uint32_t reg, uint32_t b) { return (f.Peek(reg) >> b) & 1u; };
  const MapCase cases[] = {
      {"gap on the 0x5100: high << 8 | low, bits 16-31 cleared", "px5000asiio", 0x5100, 0x50103,
       [](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         // The upper half starts non-zero so that the expected 0x3412 (0x34 << 8 | 0x12) also
         // proves bits 16-31 were cleared.
         f.Poke(0x168, 0xABCD0000);
         EXPECT_EQ(One(api)->SetTsPlaybackGap(0x12, 0x34, 0), 1u);
         EXPECT_EQ(f.Peek(0x168), 0x3412u);
       }},
      {"gap on the twins: no access", "px5600asiio", 0x5610, 0x50104,
       [](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         f.Poke(0x168, 0xABCD0000);
         // An unchanged value alone would not reveal a write of the same value, so the log is
         // emptied here and must still be empty after the call. On the 0x5510 this offset holds
         // the watchdog duration.
         f.ClearLog();
         EXPECT_EQ(Twin(api)->SetTsPlaybackGap(0x12, 0x34, 0), 1u);
         EXPECT_EQ(f.Peek(0x168), 0xABCD0000u);
         EXPECT_TRUE(f.LogOf(0x168).empty());
       }},
      {"watchdog x 100 written, / 100 read", "px5500asiio", 0x5510, 0x50104,
       [](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         EXPECT_EQ(Twin(api)->SetCardWatchDogDuration(5), 1u);
         EXPECT_EQ(f.Peek(0x168), 500u);
         // 599 tells truncation from rounding: 599 / 100 gives 5, where rounding would give 6.
         f.Poke(0x168, 599);
         uint32_t duration = 0;
         EXPECT_EQ(Twin(api)->GetCardWatchDogDuration(&duration), 1u);
         EXPECT_EQ(duration, 5u);
       }},
      {"watchdog enable 2 refused on the 0x5510", "px5500asiio", 0x5510, 0x50104,
       [&](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         EXPECT_EQ(Twin(api)->CardWatchDogEnable(2), 0u);
         EXPECT_EQ(bit(f, kC, 9), 0u);
       }},
      {"watchdog enable 2 sets C9 on the 0x5610", "px5600asiio", 0x5610, 0x50104,
       [&](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         EXPECT_EQ(Twin(api)->m_pAsiFpga->CardWatchDogEnable(2), 1u);
         EXPECT_EQ(bit(f, kC, 9), 1u);
       }},
      {"relay 1 on the 0x5610 at 0x50103: B20", "px5600asiio", 0x5610, 0x50103,
       [&](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         EXPECT_EQ(Twin(api)->m_pAsiFpga->VideoRelayOn(1), 1u);
         EXPECT_EQ(bit(f, kB, 20), 1u);
         // The other version's relay bit is checked too, so setting both bits would fail.
         EXPECT_EQ(bit(f, kD, 0), 0u);
       }},
      {"relay 1 on the 0x5610 below 0x50103: D0", "px5600asiio", 0x5610, 0x50102,
       [&](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         EXPECT_EQ(Twin(api)->m_pAsiFpga->VideoRelayOn(1), 1u);
         EXPECT_EQ(bit(f, kD, 0), 1u);
         EXPECT_EQ(bit(f, kB, 20), 0u);
       }},
      {"relay 1 on the 0x5510 at any version: D0", "px5500asiio", 0x5510, 0x50104,
       [&](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         EXPECT_EQ(Twin(api)->m_pAsiFpga->VideoRelayOn(1), 1u);
         EXPECT_EQ(bit(f, kD, 0), 1u);
         EXPECT_EQ(bit(f, kB, 20), 0u);
         // A relay number of 4 is refused with 0.
         EXPECT_EQ(Twin(api)->m_pAsiFpga->VideoRelayOn(4), 0u);
       }},
      {"route input 0 sets B17 on the 0x5100", "px5000asiio", 0x5100, 0x50103,
       [&](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         EXPECT_EQ(One(api)->m_pAsiFpga->RouteOption55(0), 1u);
         EXPECT_EQ(bit(f, kB, 17), 1u);
       }},
      {"route input 0 clears B17 on the twins", "px5500asiio", 0x5510, 0x50104,
       [&](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         // Bit 17 is set first; otherwise the final check would pass on a bit that was already
         // clear.
         Twin(api)->m_pAsiFpga->SetControlBBit17();
         EXPECT_EQ(Twin(api)->m_pAsiFpga->RouteOption55(0), 1u);
         EXPECT_EQ(bit(f, kB, 17), 0u);
       }},
      {"status: the whole word below 0x50103", "px5000asiio", 0x5100, 0x50102,
       [](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         // The halves differ, so the result shows which part was returned: the full word here,
         // 0xABC0 after the 16-bit shift in the next case.
         f.Poke(0x16C, 0xABC0DEF0);
         uint32_t status = 0;
         EXPECT_EQ(One(api)->TsGetAsiStatus(&status, 0), 1u);
         EXPECT_EQ(status, 0xABC0DEF0u);
       }},
      {"status: shifted right 16 from 0x50103", "px5000asiio", 0x5100, 0x50103,
       [](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         f.Poke(0x16C, 0xABC0DEF0);
         uint32_t status = 0;
         EXPECT_EQ(One(api)->TsGetAsiStatus(&status, 0), 1u);
         EXPECT_EQ(status, 0xABC0u);
       }},
      {"channel-0 read pointer at 0x268 from 0x50103", "px5600asiio", 0x5610, 0x50103,
       [](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         // Drops whatever opening the card logged, so the single entry expected below belongs to
         // this call.
         f.ClearLog();
         EXPECT_EQ(Twin(api)->SetTsCaptureReadPointer(0x65440, 0), 1u);
         ASSERT_EQ(f.LogOf(0x268).size(), 1u);
         EXPECT_EQ(f.LogOf(0x268)[0].value, 0x65440u);
         EXPECT_TRUE(f.LogOf(0x254).empty());
       }},
      {"channel-0 read pointer at 0x254 below", "px5500asiio", 0x5510, 0x50102,
       [](CIoAPI* api, cardsim::PlxFpgaModel& f) {
         f.ClearLog();
         EXPECT_EQ(Twin(api)->SetTsCaptureReadPointer(0x65440, 0), 1u);
         ASSERT_EQ(f.LogOf(0x254).size(), 1u);
         EXPECT_EQ(f.LogOf(0x254)[0].value, 0x65440u);
         EXPECT_TRUE(f.LogOf(0x268).empty());
       }},
  };
  for (const MapCase& c : cases) {
    SCOPED_TRACE(c.what);
    // The version is fixed when the card is built, before the open. The table uses 0x50102 and
    // 0x50103 to test both sides of the switch.
    Add(c.row, {.fpga_version = c.version});
    CIoAPI* api = Open(c.type);
    ASSERT_NE(api, nullptr);
    // A failed ASSERT inside a callback leaves only that callback, so the clean-up below still
    // runs and the remaining cases follow.
    c.check(api, Fpga());
    CloseAll();
    driver_.reset();
    cards_.clear();
  }
  (void)kA;
}

}  // namespace
