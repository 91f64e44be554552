// The ADV7180 driver against its models: two decoders at 0x40 and 0x42 on the 0x5000 row's bus
// through the bit-banged master (input variant 0), and the A7 form (variant 1) through CA7Iic on a
// Grabix row. Input tables by address and variant, standard detection, genlock output, picture
// controls and the self-tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "CardSim/Chips/Adv7180.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Chips/CAdv7180.h"
#include "tests/IOApi/Chips/bridge_chip_fixture.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

using cardsim::Adv7180;
using iosdk::CAdv7180;
using Access = cardsim::I2cRegisterFile::Access;
using Rows = std::vector<std::pair<uint8_t, uint8_t>>;

const Rows kTail = {{0x3D, 0xA2}, {0x3E, 0x6A}, {0x3F, 0xA0}, {0x0E, 0x80}, {0x55, 0x81}, {0x0E, 0x00}};

Rows Composite(uint8_t input) {
  Rows rows = {{0x00, input}, {0x04, 0xD7}, {0x0C, 0x12}, {0x0D, 0x88}, {0x27, 0x58},
               {0x17, 0x41},  {0x31, 0x02}, {0x34, 0x66}, {0x35, 0x37}, {0x36, 0x35}};
  rows.insert(rows.end(), kTail.begin(), kTail.end());
  return rows;
}
const Rows kCompositeB = [] {
  Rows rows = {{0x00, 0x03}, {0x04, 0xD7}, {0x0C, 0x12}, {0x0D, 0x88}, {0x27, 0x58}, {0x17, 0x41}, {0x31, 0x02}};
  rows.insert(rows.end(), kTail.begin(), kTail.end());
  return rows;
}();
const Rows kCompositeC = [] {
  Rows rows = {{0x00, 0x04}, {0x04, 0xD7}, {0x17, 0x41}, {0x31, 0x02}};
  rows.insert(rows.end(), kTail.begin(), kTail.end());
  return rows;
}();
const Rows kComponent = [] {
  Rows rows = {{0x00, 0x09}, {0x04, 0xD7}, {0x0C, 0x12}, {0x0D, 0x88}, {0x27, 0xD8}, {0x31, 0x02}};
  rows.insert(rows.end(), kTail.begin(), kTail.end());
  return rows;
}();
Rows Svideo(uint8_t input) {
  return {{0x00, input}, {0x04, 0xD7}, {0x0C, 0x12}, {0x0D, 0x88}, {0x27, 0x58}, {0x31, 0x02}, {0x3D, 0xA2},
          {0x3E, 0x6A},  {0x3F, 0xA0}, {0x58, 0x04}, {0x0E, 0x80}, {0x55, 0x81}, {0x0E, 0x00}};
}

Rows Written(Adv7180& chip) {
  Rows rows;
  for (const Access& a : chip.Log())
    if (a.write) rows.push_back({a.reg, a.value});
  chip.ClearLog();
  return rows;
}

class Adv7180Test : public chiptest::BridgeChipTest {
 protected:
  void SetUp() override {
    BridgeChipTest::SetUp();
    Attach(chip40_);
    Attach(chip42_);
  }
  Adv7180 chip40_{0x40};
  Adv7180 chip42_{0x42};
};

TEST_P(Adv7180Test, InputTablesByAddressAndVariant) {
  CAdv7180 first(master_);
  CAdv7180 second(master_);
  second.UseAddress42();
  first.SelectCvbsInput();
  EXPECT_EQ(Written(chip40_), Composite(0x01));
  second.SelectCvbsInput();
  EXPECT_EQ(Written(chip42_), kCompositeB);
  EXPECT_EQ(chip42_.Peek(1, 0x55), 0x81);  // between the map selects: map 1
  EXPECT_EQ(chip42_.Peek(0, 0x55), 0x00);
  second.SetInputVariant(1);
  second.SelectCvbsInput();
  EXPECT_EQ(Written(chip42_), kCompositeC);
  second.SelectYcInput();
  EXPECT_EQ(Written(chip42_), Svideo(0x06));
  first.SelectYcInput();
  EXPECT_EQ(Written(chip40_), Svideo(0x08));
  first.SelectYuvInput();
  EXPECT_EQ(Written(chip40_), kComponent);
  first.SelectCvbs2Input();
  EXPECT_EQ(Written(chip40_), kCompositeB);
  first.SelectYCvbsInput();
  EXPECT_EQ(Written(chip40_), Composite(0x00));
  first.SelectUCvbsInput();
  EXPECT_EQ(Written(chip40_), Composite(0x03));
  first.SelectVCvbsInput();
  EXPECT_EQ(Written(chip40_), Composite(0x04));
  EXPECT_TRUE(chip42_.Log().empty());
}

TEST_P(Adv7180Test, StandardDetectionAndVideoModes) {
  CAdv7180 dec(master_);
  struct Case {
    uint32_t source;
    bool locked;
    uint32_t result, standard;
  } cases[] = {{1, true, 1, 1}, {0, true, 1, 0}, {31, true, 0, 0x77}, {1, false, 0, 0x77}};
  for (const Case& c : cases) {
    SCOPED_TRACE("source " + std::to_string(c.source));
    ASSERT_TRUE(source_.SetMode(c.source));
    source_.SetLocked(c.locked);
    chip40_.Poke(0x86, 0x00);  // the standard bits read 0 until the driver selects them
    uint32_t standard = 0x77;
    EXPECT_EQ(dec.GetInputStandard(&standard), c.result);
    EXPECT_EQ(standard, c.standard);
    EXPECT_EQ(dec.GetLockStatus(), c.locked ? 1u : 0u);
  }
  chip40_.ClearLog();
  EXPECT_EQ(dec.SetVideoMode(1), 1u);
  EXPECT_EQ(dec.SetVideoMode(31), 1u);
  EXPECT_TRUE(chip40_.Log().empty());
  EXPECT_EQ(dec.SetVideoMode(0), 1u);
  EXPECT_EQ(Written(chip40_), (Rows{{0x04, 0xD7}}));
}

TEST_P(Adv7180Test, GenlockAndPictureControls) {
  CAdv7180 dec(master_);
  chip40_.Poke(0x04, 0xD5);
  dec.EnableGenlockOutput();
  EXPECT_EQ(chip40_.Peek(0x04), 0xD7);
  dec.DisableGenlockOutput();
  EXPECT_EQ(chip40_.Peek(0x04), 0xD5);
  chip40_.ClearLog();
  dec.SetHue(0x00);
  dec.SetBrightness(0x80);
  dec.SetContrast(0x44);
  dec.SetSaturation(0x55);
  dec.SetVcrMode();
  dec.SetFastLockMode();
  dec.ResetGenlock();
  dec.Initial();
  dec.SetModePal();
  EXPECT_EQ(Written(chip40_), (Rows{{0x0B, 0x80}, {0x0A, 0x00}, {0x08, 0x44}, {0xE3, 0x55}, {0xE4, 0x55}}));
}

TEST_P(Adv7180Test, SelfTestsLeaveTheirRegistersAsBefore) {
  CAdv7180 dec(master_);
  const uint8_t regs[] = {0x08, 0x0A, 0x0B, 0x48, 0x49, 0x4A, 0x4B, 0xE8};
  for (uint8_t r : regs) chip40_.Poke(r, static_cast<uint8_t>(r | 0x01));
  auto as_before = [&] {
    for (uint8_t r : regs) EXPECT_EQ(chip40_.Peek(r), r | 0x01) << "register " << int(r);
  };
  EXPECT_EQ(dec.RegTest(), 1u);
  iosdk::CString text;
  CAdv7180::s_test_value = 0x20;
  EXPECT_EQ(dec.RegLogTest(1, text), 1u);
  EXPECT_EQ(CAdv7180::s_test_value, 0x21);
  EXPECT_EQ(dec.m_PassCount, 8u);
  as_before();
  // Bit 0 of 0xE8 stuck at 1: even test values fail there.
  chip40_.StickBits(0xE8, 0x01, 0x01);
  EXPECT_EQ(dec.RegTest(), 0u);
  CAdv7180::s_test_value = 0x40;
  EXPECT_EQ(dec.RegLogTest(1, text), 0u);
  EXPECT_EQ(CAdv7180::s_test_value, 0x40);
  EXPECT_EQ(dec.RegLogTest(0, text), 1u);
  EXPECT_EQ(CAdv7180::s_test_value, 0x41);
  as_before();
  dec.m_PassCount = CAdv7180::kPassThreshold - 8;
  CAdv7180::s_test_value = 0x50;
  EXPECT_EQ(dec.RegLogTest(0, text), 1u);
  EXPECT_EQ(dec.m_PassCount, CAdv7180::kPassThreshold - 1);  // 0xE8 failed
  CAdv7180::s_test_value = 0x50;
  EXPECT_EQ(dec.RegLogTest(0, text), 1u);
  EXPECT_EQ(dec.m_PassCount, 0u);
}

BRIDGE_CHIP_PATH(Adv7180Test);

// The A7 form: variant 1 at 0x42, or at 0x40 after UseAddress40.
class Adv7180A7Test : public a7test::A7FpgaTest {};

TEST_F(Adv7180A7Test, AddressDecidesTheCompositeTable) {
  Open("grabix");
  Adv7180 chip40(0x40);
  Adv7180 chip42(0x42);
  card_->I2c().Attach(&chip40);
  card_->I2c().Attach(&chip42);
  auto* iic = new iosdk::CA7Iic(fpga_);
  auto* dec = new CAdv7180(fpga_, iic, 1);
  dec->SelectCvbsInput();
  EXPECT_EQ(Written(chip42), kCompositeC);
  dec->SelectYcInput();
  EXPECT_EQ(Written(chip42), Svideo(0x06));
  dec->UseAddress40();
  dec->SelectCvbsInput();
  EXPECT_EQ(Written(chip40), Composite(0x01));
  EXPECT_TRUE(chip42.Log().empty());
  delete dec;
  delete iic;
  card_->I2c().Detach(&chip40);
  card_->I2c().Detach(&chip42);
}

}  // namespace
