// The SDK's genlock-phase and graphics-overlay settings on the simulated cards, each opened by the
// driver with its own card model: which card takes which setting, the register it writes, the
// byte the board's EEPROM keeps (clamped), what a getter reads back, and the answers of the cards
// that do not serve a setting.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/sim_card.h"

namespace {

using iosdk::CIoAPI;

// Seeds the getter's output before each call; the table expects 99 as a reading only where the
// getter must not write, so finding it afterwards shows the output was left alone.
constexpr uint32_t kUntouched = 99;
constexpr uint32_t kNone = 0;  // no register to check

// Starts one card per type on first use and keeps it for the rest of the test, so cases of the
// same type share registers and EEPROM, and what one case stored is still there for the next.
class OverlaySettings : public simcard::CardTest {
 protected:
  void TearDown() override {
    // The devices go before the bridge driver that their bridge chips were added to, and the list
    // is emptied so that it holds no removed device when the base class tears down.
    for (PKSDEVICE d : devices_) kssim::remove_device(d);
    devices_.clear();
    bridge_.reset();
    simcard::CardTest::TearDown();
  }
  // The started card of `type` (one each), with the driver's facade on it.
  cardsim::Card& card(uint32_t type) {
    auto it = cards_by_type_.find(type);
    if (it != cards_by_type_.end()) return *it->second;
    PKSDEVICE d = nullptr;
    if (type == 0x2000 || type == 0x5000) {
      cardsim::Card& c = make_card(type == 0x2000 ? "px2000" : "px5000");
      // Both bridged types share one driver, installed with the first of them. The chip is added
      // to it before the device is started.
      if (!bridge_) {
        bridge_ = std::make_unique<cardsim::PlxBridgeDriver>();
        bridge_->Install();
      }
      bridge_->Add(c.BridgeChip());
      d = add_and_start(c);
    } else {
      d = add_card(type);
    }
    EXPECT_NE(d, nullptr);
    cards_by_type_[type] = card_of(d);
    // Only a pointer is kept here and nothing in this class frees it; it is for use until TearDown
    // removes the devices.
    apis_[type] = card_access(d)->io_api;
    return *card_of(d);
  }
  // Call card() for the type first: it fills the map, and at() throws for a type not yet started.
  CIoAPI& api(uint32_t type) { return *apis_.at(type); }

  std::map<uint32_t, cardsim::Card*> cards_by_type_;
  std::map<uint32_t, CIoAPI*> apis_;
  std::unique_ptr<cardsim::PlxBridgeDriver> bridge_;
};

struct Case {
  const char* name;
  uint32_t type;
  std::function<uint32_t(CIoAPI&)> set;  // null: none
  uint32_t set_answer;
  std::function<uint32_t(CIoAPI&, uint32_t*)> get;
  uint32_t get_answer;
  uint32_t got;  // kUntouched: the getter leaves its output alone
  // The register the setter writes: its field after (reg kNone: none checked), or, with
  // `untouched`, no write of it at all.
  uint32_t reg, shift, mask, value;
  bool untouched;
  // Pairs of EEPROM address and expected byte; an empty list checks nothing.
  std::vector<std::pair<uint32_t, uint8_t>> stored;  // EEPROM bytes after
};

TEST_F(OverlaySettings, EachCardTakesItsSettingsAsItsRouteSays) {
  using A = CIoAPI;
  // Rows run in this order, which matters for types listed more than once: mode B 3 leaves 3 in
  // bits 19 to 21, so the 0 expected after mode B 7 must come from a new write. Line phase 600 is
  // 0x258, hence 0x58 at address 62 and 0x02 at 253 on the Px6000, while the Grabix row keeps one
  // byte, capped at 255.
  const Case cases[] = {
      {"Px6000 line phase 600: whole register, low and high EEPROM bytes", 0x6000,
       [](A& a) { return a.Io_SetLinePhase(600); }, 0, [](A& a, uint32_t* o) { return a.Io_GetLinePhase(o); }, 0,
       600, 0x301C, 0, 0xFFFFFFFF, 600, false, {{62, 0x58}, {253, 0x02}}},
      {"Grabix HDMI line phase 600: stored as 255, no register", 0x7080, [](A& a) { return a.Io_SetLinePhase(600); },
       0, [](A& a, uint32_t* o) { return a.Io_GetLinePhase(o); }, 0, 255, 0x3068, 0, 0, 0, true, {{62, 255}}},
      {"Px6300 line phase: 0, nothing called, reads 0", 0x6300, [](A& a) { return a.Io_SetLinePhase(600); }, 0,
       [](A& a, uint32_t* o) { return a.Io_GetLinePhase(o); }, 0, 0, 0x301C, 0, 0, 0, true, {}},
      {"Px6050Cg mode A 5: stored as 3, no register", 0x6050, [](A& a) { return a.Io_SetCgModeA(5); }, 0,
       [](A& a, uint32_t* o) { return a.Io_GetCgModeA(o); }, 0, 3, 0x3004, 0, 0, 0, true, {{59, 3}}},
      {"Px6050Cg mode B 3", 0x6050, [](A& a) { return a.Io_SetCgModeB(3); }, 0,
       [](A& a, uint32_t* o) { return a.Io_GetCgModeB(o); }, 0, 3, 0x3004, 19, 7, 3, false, {{70, 3}}},
      {"Px6050Cg mode B 7: writes 0, stored as 5", 0x6050, [](A& a) { return a.Io_SetCgModeB(7); }, 0,
       [](A& a, uint32_t* o) { return a.Io_GetCgModeB(o); }, 0, 5, 0x3004, 19, 7, 0, false, {{70, 5}}},
      {"Px6650Cg has no mode B", 0x6650, [](A& a) { return a.Io_SetCgModeB(7); }, 2,
       [](A& a, uint32_t* o) { return a.Io_GetCgModeB(o); }, 2, kUntouched, 0x3004, 0, 0, 0, true, {}},
      {"Px6050Cg offset 300: whole register, stored as 255", 0x6050,
       [](A& a) { return a.Io_SetCgHorizontalOffset(300); }, 0,
       [](A& a, uint32_t* o) { return a.Io_GetCgHorizontalOffset(o); }, 0, 255, 0x3028, 0, 0xFFFFFFFF, 300, false,
       {{64, 255}}},
      {"Px6650Cg control bit 2: bit 18, stored as 1", 0x6650, [](A& a) { return a.Io_SetCgControlBit(2); }, 0,
       [](A& a, uint32_t* o) { return a.Io_GetCgControlBit(o); }, 0, 1, 0x3004, 18, 1, 1, false, {{65, 1}}},
      {"Px6050Cg chroma phase 0x1FF: its low byte", 0x6050, [](A& a) { return a.Io_SetChromaPhase(1, 0x1FF); }, 0,
       [](A& a, uint32_t* o) { return a.Io_GetChromaPhase(1, o); }, 0, 0xFF, kNone, 0, 0, 0, false, {{61, 0xFF}}},
      {"Px5000 mode A: not served, output untouched", 0x5000, nullptr, 0,
       [](A& a, uint32_t* o) { return a.Io_GetCgModeA(o); }, 2, kUntouched, kNone, 0, 0, 0, false, {}},
      {"Px2000io field phase: 6, output 0", 0x2000, [](A& a) { return a.Io_SetFieldPhase(600); }, 6,
       [](A& a, uint32_t* o) { return a.Io_GetFieldPhase(o); }, 6, 0, kNone, 0, 0, 0, false, {}},
      {"virtual card line phase: 2, output 0", 0x0010, [](A& a) { return a.Io_SetLinePhase(600); }, 2,
       [](A& a, uint32_t* o) { return a.Io_GetLinePhase(o); }, 2, 0, kNone, 0, 0, 0, false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    cardsim::Card& sim = card(c.type);
    CIoAPI& io = api(c.type);
    // Drops the accesses logged while the card started and during earlier cases, so the count
    // below covers this case's setter alone.
    sim.Registers().ClearLog();
    if (c.set) EXPECT_EQ(c.set(io), c.set_answer);
    if (c.reg != kNone) {
      size_t writes = 0;
      for (const auto& a : sim.Registers().Log()) writes += a.write && a.offset == c.reg;
      if (c.untouched) {
        EXPECT_EQ(writes, 0u) << std::hex << c.reg;
      } else {
        // The value alone could be left from an earlier case, so a logged write is required as
        // well. The shift is applied before the mask: shift 19 with mask 7 compares bits 19 to 21.
        EXPECT_GT(writes, 0u) << std::hex << c.reg;
        EXPECT_EQ(sim.Registers().Peek(c.reg) >> c.shift & c.mask, c.value) << std::hex << c.reg;
      }
    }
    // Read before the getter runs, so the bytes are those present after the setter.
    for (const auto& [address, value] : c.stored) EXPECT_EQ(sim.Eeprom().Peek(address), value) << address;
    uint32_t got = kUntouched;
    // Runs for every row, also where there is no setter, so each row needs a getter: calling an
    // empty std::function throws.
    EXPECT_EQ(c.get(io, &got), c.get_answer);
    EXPECT_EQ(got, c.got);
  }
}

}  // namespace
