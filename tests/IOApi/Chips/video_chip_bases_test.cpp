// The decoder and encoder bases: bus choice, the one-byte accessors, the bit-field update and the
// FPGA-backed lock and stability reads.
#include <gtest/gtest.h>

#include "IOApi/Chips/CCardComponent.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "tests/IOApi/Chips/chip_test_support.h"
#include "tests/support/eeprom_bus_adapter.h"
#include "tests/support/kernel_fixture.h"

namespace {

using iosdk::CVideoDecoderChip;
using iosdk::CVideoEncoderChip;

class ChipBasesTest : public KernelTest {
 protected:
  void SetUp() override { bus_.Attach(&chip_); }
  cardsim::I2cBus bus_;
  chiptest::ByteRegisters chip_{0x40};
};

TEST_F(ChipBasesTest, WithoutBusWritesReportSuccessAndReadsGiveZero) {
  auto* decoder = new CVideoDecoderChip(static_cast<iosdk::CA7Iic*>(nullptr));
  auto* encoder = new CVideoEncoderChip(nullptr, nullptr, nullptr, 0);
  uint32_t value = 0xAA;
  EXPECT_EQ(decoder->WriteRegister(1, 2), 1u);
  EXPECT_EQ(decoder->WriteDeviceRegister(0x40, 1, 2), 1u);
  EXPECT_EQ(decoder->ReadRegister(1, &value), 1u);
  EXPECT_EQ(value, 0u);
  value = 0x55;
  EXPECT_EQ(decoder->ReadDeviceRegister(0x40, 1, &value), 1u);
  EXPECT_EQ(value, 0u);
  value = 0xAA;
  EXPECT_EQ(encoder->WriteRegister(1, 2), 1u);
  EXPECT_EQ(encoder->ReadRegister(1, &value), 1u);
  EXPECT_EQ(value, 0u);
  value = 0x55;
  EXPECT_EQ(encoder->ReadDeviceRegister(0x40, 1, &value), 1u);
  EXPECT_EQ(value, 0u);
  uint8_t field = 3;
  EXPECT_EQ(decoder->ModifyRegister(0x40, 0x41, 1, &field, 0, 8), 0u);
  EXPECT_TRUE(chip_.writes.empty());
  delete decoder;
  delete encoder;
}

TEST_F(ChipBasesTest, DecoderAccessorsMoveOneByteAtItsOwnAddresses) {
  sdktest::TestA7Iic a7(bus_);
  auto* decoder = new CVideoDecoderChip(&a7);
  decoder->m_WriteAddress = 0x40;
  decoder->m_ReadAddress = 0x41;
  EXPECT_EQ(decoder->WriteRegister(0x123, 0x1C7), 1u);  // register and value travel as bytes
  EXPECT_EQ(chip_.regs[0x23], 0xC7);
  uint32_t value = 0xAA;
  EXPECT_EQ(decoder->ReadRegister(0x23, &value), 1u);
  EXPECT_EQ(value, 0xC7u);
  for (const auto& t : a7.driver.log) EXPECT_EQ(t.count, 1);
  delete decoder;
}

// Width 0 writes back unchanged; shift 0 width 8 replaces; bits past bit 7 are lost.
TEST_F(ChipBasesTest, ModifyRegisterReplacesOneFieldOfEightBits) {
  struct Case {
    uint8_t old_value, value, shift, width, expected;
  } cases[] = {
      {0xA5, 0xFF, 3, 0, 0xA5},
      {0xA5, 0x3C, 0, 8, 0x3C},
      {0x00, 0x0F, 6, 4, 0xC0},
      {0xFF, 0x00, 2, 3, 0xE3},
      {0x81, 0x07, 9, 3, 0x81},
  };
  sdktest::TestIicOper oper(bus_);
  auto* decoder = new CVideoDecoderChip(&oper);
  for (const Case& c : cases) {
    chip_.regs[7] = c.old_value;
    uint8_t v = c.value;
    EXPECT_EQ(decoder->ModifyRegister(0x40, 0x41, 7, &v, c.shift, c.width), 1u);
    EXPECT_EQ(chip_.regs[7], c.expected) << int(c.value) << " << " << int(c.shift) << " w" << int(c.width);
  }
  delete decoder;
}

TEST_F(ChipBasesTest, EncoderReadsNeverUseTheBusObject) {
  sdktest::TestGpioMaster gpio(bus_);
  auto* encoder = new CVideoEncoderChip(&gpio);
  encoder->m_WriteAddress = 0x40;
  encoder->m_ReadAddress = 0x41;
  encoder->WriteRegister(5, 0x77);
  EXPECT_EQ(chip_.regs[5], 0x77);
  uint32_t value = 0xAA;
  EXPECT_EQ(encoder->ReadDeviceRegister(0x41, 5, &value), 1u);
  EXPECT_EQ(value, 0u);
  value = 0xAA;
  EXPECT_EQ(encoder->ReadRegister(5, &value), 1u);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(gpio.driver.log.size(), 1u);
  delete encoder;
}

TEST_F(ChipBasesTest, FpgaFormUsesTheChannelsDecoderBlock) {
  chiptest::ArrayFpga fpga;
  auto* decoder = new CVideoDecoderChip(&fpga, nullptr, nullptr, 2);
  EXPECT_EQ(decoder->m_BaseRegister, 0x6300u);
  EXPECT_EQ(decoder->m_StatusRegister, 0x6304u);
  EXPECT_EQ(decoder->m_ControlRegister, 0x6308u);
  fpga.regs[0x6304] = 0x3;
  EXPECT_EQ(decoder->GetLockStatus(), 1u);
  EXPECT_EQ(decoder->SetLockIndicator(1), 1u);
  EXPECT_EQ(fpga.regs[0x6308], 1u);
  fpga.bit_reads = 0;
  EXPECT_EQ(decoder->IsInputStable(), 1u);
  EXPECT_EQ(fpga.bit_reads, 10u);
  fpga.regs[0x6304] = 0x1;
  EXPECT_EQ(decoder->IsInputStable(), 0u);
  delete decoder;
}

TEST_F(ChipBasesTest, AFaultedSeventhStableReadGivesZero) {
  chiptest::ArrayFpga fpga;
  auto* decoder = new CVideoDecoderChip(&fpga, nullptr, nullptr, 0);
  fpga.regs[0x6204] = 0x2;
  fpga.failing_read = 7;
  EXPECT_EQ(decoder->IsInputStable(), 0u);
  EXPECT_EQ(fpga.bit_reads, 7u);
  delete decoder;
}

TEST_F(ChipBasesTest, DecoderWithoutFpgaAnswersZeroForLockAndStability) {
  sdktest::TestIicOper oper(bus_);
  auto* decoder = new CVideoDecoderChip(&oper);
  EXPECT_EQ(decoder->GetLockStatus(), 0u);
  EXPECT_EQ(decoder->SetLockIndicator(1), 0u);
  EXPECT_EQ(decoder->IsInputStable(), 0u);
  EXPECT_TRUE(oper.driver.log.empty());
  delete decoder;
}

TEST_F(ChipBasesTest, BaseOperationsLeaveOutParametersAlone) {
  auto* decoder = new CVideoDecoderChip(static_cast<iosdk::IIC_Oper*>(nullptr));
  uint32_t state = 0xFFFFFFFF, gamut = 7, space = 9, divider = 5, flag = 3, out = 4;
  decoder->GetGenlockState(&state);
  decoder->GetColorSpace(&gamut, &space);
  decoder->GetPllDivider(&divider);
  decoder->IsColorSpaceSupported(&flag);
  EXPECT_EQ(decoder->GetInputColorSpace(1, &out), 0u);
  EXPECT_EQ(state, 0xFFFFFFFFu);
  EXPECT_EQ(gamut, 7u);
  EXPECT_EQ(space, 9u);
  EXPECT_EQ(divider, 5u);
  EXPECT_EQ(flag, 0u);
  EXPECT_EQ(out, 0u);
  delete decoder;
}

// The component root has no register to test: its self-test fails, the others pass.
TEST_F(ChipBasesTest, ComponentRootAnswers) {
  auto* component = new iosdk::CCardComponent;
  iosdk::CString text;
  uint32_t value = 0x77;
  EXPECT_EQ(component->RegTest(), 0u);
  EXPECT_EQ(component->RegLogTest(1, text), 1u);
  EXPECT_EQ(component->Diagnose(text), 1u);
  EXPECT_EQ(component->ReadRegister(1, &value), 0u);
  EXPECT_EQ(value, 0x77u);
  EXPECT_EQ(component->WriteRegister(1, 2), 0u);
  EXPECT_EQ(component->SetSource(3), 1u);
  EXPECT_EQ(component->SetChannel(2), 1u);
  EXPECT_EQ(component->m_Channel, 2u);
  delete component;
}

}  // namespace
