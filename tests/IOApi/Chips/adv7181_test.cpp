// The ADV7181 driver against the decoder model of the 0x6000 row through IIC_Oper (both engines),
// and in its A7 form through CA7Iic on a Grabix row: format and standard detection over source
// timings, the input and HD tables with their pauses and routing rows, picture controls, the
// self-tests and a decoder that acknowledges nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "CardSim/Chips/Adv7181.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CAdv7181.h"
#include "tests/IOApi/Chips/xilinx_chip_fixture.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using cardsim::Adv7181;
using iosdk::CAdv7181;
using Rows = std::vector<std::pair<uint8_t, uint8_t>>;

// The composite input table and the 1080i50 table, typed from the chip's documentation.
const Rows kComposite = {
    {0x0F, 0xA0}, {0x00, 0x00}, {0x03, 0x00}, {0x04, 0xD6}, {0x05, 0x00}, {0x06, 0x02}, {0x0C, 0x36},
    {0x1D, 0x40}, {0x31, 0x02}, {0x3A, 0x17}, {0x41, 0x01}, {0xC3, 0x01}, {0xC4, 0x80}, {0x3B, 0x81},
    {0x3D, 0xA2}, {0x3E, 0x6A}, {0x3F, 0xA0}, {0x86, 0x0B}, {0xF3, 0x01}, {0xF9, 0x03}, {0x0E, 0x80},
    {0x52, 0x46}, {0x54, 0x00}, {0x7F, 0xFF}, {0x81, 0x30}, {0x90, 0xC9}, {0x91, 0x40}, {0x92, 0x3C},
    {0x93, 0xCA}, {0x94, 0xD5}, {0xB1, 0xFF}, {0xB6, 0x08}, {0xC0, 0x9A}, {0xCF, 0x50}, {0xD0, 0x4E},
    {0xD1, 0xB9}, {0xD6, 0xDD}, {0xD7, 0xE2}, {0xE5, 0x51}, {0xF6, 0x3B}, {0x0E, 0x00}};
const Rows k1080i50 = {
    {0x0F, 0xA0}, {0x05, 0x01}, {0x06, 0x0C}, {0x27, 0xD8}, {0xC3, 0x46}, {0xC4, 0xB5}, {0x1D, 0x40},
    {0x31, 0x02}, {0x3A, 0x21}, {0x41, 0x01}, {0x6B, 0x81}, {0x7B, 0x1E}, {0x3B, 0x81}, {0x3C, 0x5D},
    {0xC9, 0x00}, {0x73, 0xCF}, {0x74, 0xA3}, {0x75, 0xE8}, {0x76, 0xFA}, {0x7B, 0x1E}, {0x7C, 0x93},
    {0x7D, 0xD4}, {0x7E, 0x2D}, {0x85, 0x19}, {0x86, 0x0B}, {0x87, 0xEA}, {0x88, 0x50}, {0x8F, 0x03},
    {0x90, 0xFA}, {0xB7, 0x1B}, {0xBF, 0x06}, {0xC0, 0x40}, {0xC1, 0xF0}, {0xC2, 0x80}, {0xC5, 0x01},
    {0xF4, 0x3F}, {0x0E, 0x80}, {0x52, 0x46}, {0x54, 0x00}, {0x57, 0x01}, {0xF6, 0x3B}, {0x0E, 0x00},
    {0x91, 0x50}};
const Rows kRouting = {{0xC3, 0xC1}, {0xC4, 0xB2}};

Rows Concat(Rows a, const Rows& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class Adv7181Test : public chiptest::XilinxChipTest {
 protected:
  Adv7181& Chip() { return *card_->Chip<Adv7181>(); }
  CAdv7181* Make(uint32_t routing) {
    driver_.reset(new CAdv7181(iic_, routing));
    return driver_.get();
  }
  void TearDown() override {
    driver_.reset();
    XilinxChipTest::TearDown();
  }
  Rows Written() const {
    Rows rows;
    for (const Adv7181::Write& w : card_->Chip<Adv7181>()->Writes()) rows.push_back({w.reg, w.value});
    return rows;
  }
  std::unique_ptr<CAdv7181> driver_;
};

TEST_P(Adv7181Test, DetectsTheFormatOfEachSource) {
  struct Case {
    uint32_t source;
    uint32_t result, mode;
  } cases[] = {{0, 1, 0},   {1, 1, 1},   {14, 1, 14}, {16, 1, 16}, {31, 1, 31},
               {33, 1, 33}, {35, 1, 35}, {30, 1, 30}, {37, 1, 37}, {44, 0, 0x77}};
  CAdv7181* dec = Make(0);
  for (const Case& c : cases) {
    SCOPED_TRACE("source mode " + std::to_string(c.source));
    Source(c.source);
    Chip().Poke(0x86, 0x03);  // identification off: the registers read 0 until the driver selects it
    Chip().ClearLog();
    uint32_t mode = 0x77;
    EXPECT_EQ(dec->GetInputVideoMode(&mode), c.result);
    EXPECT_EQ(mode, c.mode);
    // 0x86 bit 3 is set by read-modify-write before the first identification read.
    const auto& log = Chip().Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[0], (cardsim::I2cRegisterFile::Access{false, 0x86, 0x03}));
    EXPECT_EQ(log[1], (cardsim::I2cRegisterFile::Access{true, 0x86, 0x0B}));
    EXPECT_EQ(log[2].reg, 0xB1);
  }
  EXPECT_EQ(Chip().Measure().bl, 3393u);  // 1080p60 is outside every window
  Source(31);
  const Adv7181::Stdi s = Chip().Measure();
  EXPECT_EQ(s.bl, 8145u);
  EXPECT_EQ(s.lcf, 562u);
  EXPECT_EQ(s.fcl, 2237u);
}

TEST_P(Adv7181Test, WindowBoundsAreExclusive) {
  CAdv7181* dec = Make(0);
  struct Case {
    uint32_t bl;
    uint32_t result;
  } cases[] = {{14512, 0}, {14513, 1}, {14591, 1}, {14592, 0}};
  for (const Case& c : cases) {
    Chip().OverrideStdi(Adv7181::Stdi{c.bl, 262, 1866});
    uint32_t mode = 0x77;
    EXPECT_EQ(dec->GetInputVideoMode(&mode), c.result) << c.bl;
    EXPECT_EQ(mode, c.result ? 0u : 0x77u) << c.bl;
  }
}

TEST_P(Adv7181Test, InputStandardAndHdLock) {
  CAdv7181* dec = Make(0);
  struct Case {
    uint32_t source;
    bool locked;
    uint32_t result, mode, hd_lock;
  } cases[] = {{1, true, 1, 1, 1}, {0, true, 1, 0, 1}, {31, true, 0, 0x77, 1}, {1, false, 0, 0x77, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("source mode " + std::to_string(c.source) + (c.locked ? " locked" : " unlocked"));
    Source(c.source);
    card_->Rings()->SetInput(kAnalogSource, c.locked);
    Chip().Poke(0x86, 0x00);
    uint32_t mode = 0x77;
    EXPECT_EQ(dec->GetInputStandard(&mode), c.result);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(Chip().Peek(0x86) & 0x08, c.locked ? 0x08 : 0x00);  // selected only after the lock check
    EXPECT_EQ(dec->GetLockStatus(), c.locked ? 1u : 0u);
    EXPECT_EQ(dec->GetHdLockStatus(), c.hd_lock);
  }
}

TEST_P(Adv7181Test, CompositeInputResetsFirstAndPausesAfterTheFirstRow) {
  CAdv7181* dec = Make(1);
  dec->SelectCvbsInput();
  EXPECT_EQ(Written(), Concat({{0x0F, 0x80}}, kComposite));  // no routing rows after composite
  const auto& w = Chip().Writes();
  ASSERT_EQ(w.size(), 42u);
  EXPECT_GE(w[1].time - w[0].time, 40 * 10000);
  EXPECT_GE(w[2].time - w[1].time, 40 * 10000);
  // The rows between 0x0E = 0x80 and 0x0E = 0x00 land in map 1.
  EXPECT_EQ(Chip().Peek(1, 0xB1), 0xFF);
  EXPECT_EQ(Chip().Peek(0, 0xB1), 0x00);
  EXPECT_EQ(Chip().Peek(0, 0x0E), 0x00);
  Chip().ClearWrites();
  dec->SelectYcInput();
  ASSERT_EQ(Written().size(), 42u);
  EXPECT_EQ(Written().front(), (std::pair<uint8_t, uint8_t>{0x0F, 0x80}));
  EXPECT_NE(Written().back(), kRouting.back());
}

TEST_P(Adv7181Test, RoutingVariantEndsTheComponentAndHdTables) {
  struct Case {
    uint32_t routing;
    uint32_t video_mode;
    Rows expected;
  } cases[] = {{1, 31, Concat(k1080i50, kRouting)},
               {0, 31, k1080i50},
               {0, 42, k1080i50},  // a mode outside the list loads 1080i50
               {0, 120, k1080i50}};
  for (const Case& c : cases) {
    SCOPED_TRACE("routing " + std::to_string(c.routing) + " mode " + std::to_string(c.video_mode));
    CAdv7181* dec = Make(c.routing);
    Chip().ClearWrites();
    const int64_t start = kernelsim::now();
    EXPECT_EQ(dec->SetVideoMode(c.video_mode), 1u);
    EXPECT_EQ(Written(), c.expected);
    EXPECT_GE(kernelsim::now() - start, 40 * 10000);
  }
  struct Count {
    uint32_t video_mode;
    size_t rows;
    uint8_t v;  // 0x06: 0x0A for the 720-line tables, 0x0C for the 1080-line ones
  } counts[] = {{15, 12, 0x0A}, {16, 12, 0x0A}, {14, 41, 0x0A}, {12, 41, 0x0A}, {11, 41, 0x0A}, {32, 28, 0x0C},
                {34, 15, 0x0C}, {30, 20, 0x0C}, {37, 20, 0x0C}};
  CAdv7181* dec = Make(1);
  for (const Count& c : counts) {
    Chip().ClearWrites();
    dec->SetVideoMode(c.video_mode);
    const Rows rows = Written();
    ASSERT_EQ(rows.size(), c.rows + 2) << c.video_mode;
    EXPECT_EQ(rows[2], (std::pair<uint8_t, uint8_t>{0x06, c.v})) << c.video_mode;
    EXPECT_EQ(Rows(rows.end() - 2, rows.end()), kRouting) << c.video_mode;
  }
  // PAL and NTSC load the component table, routed.
  for (uint32_t sd : {0u, 1u}) {
    Chip().ClearWrites();
    dec->SetVideoMode(sd);
    const Rows rows = Written();
    ASSERT_EQ(rows.size(), 47u);
    EXPECT_EQ(rows[1], (std::pair<uint8_t, uint8_t>{0x00, 0x09}));
    EXPECT_EQ(Rows(rows.end() - 2, rows.end()), kRouting);
  }
}

TEST_P(Adv7181Test, PictureControls) {
  CAdv7181* dec = Make(0);
  dec->Initial();
  EXPECT_TRUE(Chip().Writes().empty());
  dec->SetBrightness(0x80);
  dec->SetHue(0x00);
  dec->SetContrast(0x40);
  dec->SetSaturationEx(0x21, 0);
  dec->SetSaturationEx(0x32, 1);
  dec->SetSaturationEx(0x43, 2);
  EXPECT_EQ(Written(), (Rows{{0x0A, 0x00}, {0x0B, 0x80}, {0x08, 0x40}, {0xE1, 0x21}, {0xE3, 0x21}, {0xE2, 0x32},
                             {0xE4, 0x32}}));
}

TEST_P(Adv7181Test, SelfTestsLeaveTheirRegistersAsBefore) {
  CAdv7181* dec = Make(0);
  const uint8_t regs[] = {0x08, 0x0A, 0x0B, 0xE8};
  // Bit 0 set in each, so that the stuck bits below read as stored.
  for (uint8_t r : regs) Chip().Poke(r, static_cast<uint8_t>(r | 0x01));
  auto as_before = [&] {
    for (uint8_t r : regs) EXPECT_EQ(Chip().Peek(r), r | 0x01) << "register " << int(r);
  };
  EXPECT_EQ(dec->RegTest(), 1u);
  as_before();
  iosdk::CString text;
  const uint8_t value = CAdv7181::s_test_value;
  EXPECT_EQ(dec->RegLogTest(1, text), 1u);
  EXPECT_EQ(CAdv7181::s_test_value, uint8_t(value + 1));
  as_before();

  // A stuck bit makes both fail; the registers still get their values back.
  Chip().StickBits(0xE8, 0x01, 0x01);
  EXPECT_EQ(dec->RegTest(), 0u);
  CAdv7181::s_test_value = 0x10;
  Chip().StickBits(0x0A, 0x01, 0x01);
  EXPECT_EQ(dec->RegLogTest(1, text), 0u);
  EXPECT_EQ(CAdv7181::s_test_value, 0x10);
  EXPECT_EQ(dec->RegLogTest(0, text), 1u);
  EXPECT_EQ(CAdv7181::s_test_value, 0x11);
  as_before();
}

TEST_P(Adv7181Test, PassCounterRestartsAtItsThreshold) {
  CAdv7181* dec = Make(0);
  iosdk::CString text;
  dec->m_PassCount = CAdv7181::kPassThreshold - 4;
  EXPECT_EQ(dec->RegLogTest(0, text), 1u);
  EXPECT_EQ(dec->m_PassCount, CAdv7181::kPassThreshold - 1);
  EXPECT_EQ(dec->RegLogTest(0, text), 1u);
  EXPECT_EQ(dec->m_PassCount, 0u);
}

TEST_P(Adv7181Test, SilentDecoderGivesNoFormatInBoundedTime) {
  CAdv7181* dec = Make(0);
  Source(31);
  std::string error;
  EXPECT_FALSE(card_->SetFault("chip-nak", "", &error));  // needs the address
  Fault("chip-nak", "0x42");
  uint32_t mode = 0x77;
  const int64_t ms = Ms([&] {
    EXPECT_EQ(dec->GetInputVideoMode(&mode), 0u);
    EXPECT_EQ(dec->GetInputStandard(&mode), 0u);
  });
  EXPECT_EQ(mode, 0x77u);
  EXPECT_LT(ms, 1000);
  EXPECT_TRUE(Chip().Log().empty());
}

TEST_P(Adv7181Test, NoSignalUnlocksTheAnalogInput) {
  CAdv7181* dec = Make(0);
  Source(1);
  EXPECT_EQ(dec->GetLockStatus(), 1u);
  Fault("no-signal");
  EXPECT_EQ(dec->GetLockStatus(), 0u);
  uint32_t mode = 0x77;
  EXPECT_EQ(dec->GetInputVideoMode(&mode), 0u);
  EXPECT_EQ(mode, 0x77u);
}

XILINX_CHIP_ENGINES(Adv7181Test);

// The A7 form on a Grabix row: the model attached to the card's bus, reading channel 0's source.
class Adv7181A7Test : public a7test::A7FpgaTest {};

TEST_F(Adv7181A7Test, DetectsAndRoutesThroughTheA7Master) {
  Open("grabix");
  Adv7181 chip;
  chip.SetSource(&Model().Source(0));
  card_->I2c().Attach(&chip);
  auto* iic = new iosdk::CA7Iic(fpga_);
  auto* dec = new CAdv7181(fpga_, iic, 2, 0, 1);
  Model().SetInput(0, true);
  ASSERT_TRUE(Model().SetMode(0, 14));
  uint32_t mode = 0;
  EXPECT_EQ(dec->GetInputVideoMode(&mode), 1u);
  EXPECT_EQ(mode, 14u);
  dec->SelectYuvInput();
  EXPECT_EQ(chip.Peek(0xC3), 0xC1);
  EXPECT_EQ(chip.Peek(0xC4), 0xB2);
  delete dec;
  delete iic;
  card_->I2c().Detach(&chip);
}

}  // namespace
