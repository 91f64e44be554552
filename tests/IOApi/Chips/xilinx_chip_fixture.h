// Chip drivers on the 0x6000 row's I2C bus through the real IIC_Oper, on both engines: the one-byte
// engine of FPGA 0x60200 and the word engine of FPGA 0x60300.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "IOApi/Bus/IIC_Oper.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

namespace chiptest {

class XilinxChipTest : public xilinxtest::XilinxFpgaTest, public ::testing::WithParamInterface<uint32_t> {
 protected:
  void SetUp() override {
    XilinxFpgaTest::SetUp();
    Open(GetParam());
    iic_ = new iosdk::IIC_Oper(fpga_, 0);
  }
  void TearDown() override {
    delete iic_;
    iic_ = nullptr;
    XilinxFpgaTest::TearDown();
  }
  void Fault(const char* name, const char* value = "") {
    std::string error;
    ASSERT_TRUE(card_->SetFault(name, value, &error)) << error;
  }
  // The analog input's source (source 1 of the 0x6000 row, which the ADV7181 reads) carries SDK
  // mode `mode`, locked.
  void Source(uint32_t mode) {
    card_->Rings()->SetInput(kAnalogSource, true);
    ASSERT_TRUE(card_->Rings()->SetMode(kAnalogSource, mode)) << mode;
  }
  static constexpr uint32_t kAnalogSource = 1;

  iosdk::IIC_Oper* iic_ = nullptr;
};

inline std::string EngineName(const ::testing::TestParamInfo<uint32_t>& info) {
  return info.param >= 0x60300 ? "WordEngine" : "ByteEngine";
}

#define XILINX_CHIP_ENGINES(Suite) \
  INSTANTIATE_TEST_SUITE_P(Engines, Suite, ::testing::Values(0x60200u, 0x60300u), chiptest::EngineName)

}  // namespace chiptest
