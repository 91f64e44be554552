// The Xilinx I/O models' PCI correction, card-type read and one-word flash access, on the
// simulated Px6000 card (its configuration flash behind the FPGA's flash engine).
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/CXilinxModelCardDevice.h"
#include "IOApi/Families/Xilinx/XilinxModelBoardOps.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"

using namespace iosdk;

namespace {

// The Px6000 programmer whose close can be made to fail.
class ClosingProgrammer : public CPx6000SpiFlashProgrammer {
 public:
  using CPx6000SpiFlashProgrammer::CPx6000SpiFlashProgrammer;
  uint32_t CloseDevice() override {
    const uint32_t closed = CPx6000SpiFlashProgrammer::CloseDevice();
    return close_fails ? 0 : closed;
  }
  bool close_fails = false;
};

// A register map whose card-type read fails after writing its variable.
class FailingTypeFpga : public CXilinxIoFpga {
 public:
  using CXilinxIoFpga::CXilinxIoFpga;
  uint32_t GetCardType(uint32_t* type) override {
    *type = 0xDEAD;
    return 0;
  }
};

class XilinxBoardOpsTest : public xilinxtest::XilinxFpgaTest {
 protected:
  void SetUp() override {
    XilinxFpgaTest::SetUp();
    OpenModel(0x6000);
    ASSERT_NE(card_->Flash(), nullptr);
    device_model_ = std::make_unique<CPx6000ioDevice>();
    device_model_->SetHardwareContext(&ext_ptr_, nullptr);
    programmer_ = std::make_unique<ClosingProgrammer>(0, device_model_.get());
  }
  void TearDown() override {
    programmer_.reset();
    device_model_.reset();
    XilinxFpgaTest::TearDown();
  }
  const XilinxModelRow& Row(uint32_t type = 0x6000) { return *FindXilinxModel(type); }
  std::vector<std::string> Lines() { return xilinxtest::LoggedLines(); }

  std::unique_ptr<CPx6000ioDevice> device_model_;
  std::unique_ptr<ClosingProgrammer> programmer_;
};

TEST_F(XilinxBoardOpsTest, SpiReadGivesTheFlashWord) {
  card_->Flash()->Load({0x11, 0x22, 0x33, 0x44}, 0x20100);
  uint32_t address = 0x20100, word = 0;
  EXPECT_EQ(XilinxModelBoardOps::SPIRead(Row(), programmer_.get(), &address, &word), 1u);
  EXPECT_EQ(word, 0x44332211u);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(XilinxBoardOpsTest, SpiWritePausesASecondAndChangesOnlyItsWord) {
  card_->Flash()->Load(std::vector<uint8_t>(0x10000, 0x5A), 0x30000);
  const std::vector<uint8_t> before = card_->Flash()->Bytes();
  // The same write without the pauses, for the time the sector rewrite takes.
  const int64_t plain = Ms([&] {
    ASSERT_EQ(programmer_->OpenDevice(), 1u);
    EXPECT_EQ(programmer_->WriteFlash(0x30010, 0x5A5A5A5A), 1u);
    EXPECT_EQ(programmer_->CloseDevice(), 1u);
  });
  uint32_t address = 0x30010;
  const int64_t ms = Ms([&] {
    EXPECT_EQ(XilinxModelBoardOps::SPIWrite(Row(), programmer_.get(), &address, 0x04030201), 1u);
  });
  EXPECT_GE(ms, plain + 1000);
  std::vector<uint8_t> expected = before;
  for (uint32_t i = 0; i < 4; i++) expected[0x30010 + i] = static_cast<uint8_t>(i + 1);
  EXPECT_TRUE(card_->Flash()->Bytes() == expected);
}

TEST_F(XilinxBoardOpsTest, FailuresAreLoggedWithTheModelsPrefix) {
  std::string error;
  ASSERT_TRUE(card_->SetFault("flash-busy", "", &error)) << error;
  uint32_t address = 0x40000;
  EXPECT_EQ(XilinxModelBoardOps::SPIFlush(Row(), programmer_.get(), &address), 0u);
  // A read that brings no word is a failure, not the word the buffer held.
  cardsim::SpiNorFlash::Faults faults = card_->Flash()->GetFaults();
  faults.read_never_valid = true;
  card_->Flash()->SetFaults(faults);
  uint32_t word = 0x1234;
  EXPECT_EQ(XilinxModelBoardOps::SPIRead(Row(), programmer_.get(), &address, &word), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Px6000 SPIFlush Failed: Flush Failed",
                                               "Px6000 SPIRead Failed: ReadData Failed"}));
}

TEST_F(XilinxBoardOpsTest, ACloseFailureGivesZeroSilently) {
  programmer_->close_fails = true;
  uint32_t address = 0x30010;
  EXPECT_EQ(XilinxModelBoardOps::SPIWrite(Row(), programmer_.get(), &address, 0x04030201), 0u);
  EXPECT_EQ(card_->Flash()->Peek(0x30010), 0x01) << "the write reached the flash";
  EXPECT_TRUE(Lines().empty());
}

TEST_F(XilinxBoardOpsTest, NoProgrammerOrNoOpenGivesZero) {
  uint32_t address = 0, word = 0;
  EXPECT_EQ(XilinxModelBoardOps::SPIRead(Row(), nullptr, &address, &word), 0u);
  EXPECT_EQ(XilinxModelBoardOps::SPIFlush(Row(), nullptr, &address), 0u);
  EXPECT_TRUE(Lines().empty());
  // A programmer without a device never opens.
  CPx6000SpiFlashProgrammer closed(0, nullptr);
  EXPECT_EQ(XilinxModelBoardOps::SPIFlush(Row(0x6650), &closed, &address), 0u);
  EXPECT_TRUE(Lines().empty()) << "the Px6650 flush logs no open failure";
  EXPECT_EQ(XilinxModelBoardOps::SPIFlush(Row(0x6050), &closed, &address), 0u);
  EXPECT_EQ(XilinxModelBoardOps::SPIRead(Row(0x6400), &closed, &address, &word), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Px6050 SPIFlush Failed: OpenConfig Failed",
                                               "Px6400 SPIRead Failed: OpenConfig Failed"}));
}

TEST_F(XilinxBoardOpsTest, CardTypeChangesTheVariableOnlyOnSuccess) {
  FailingTypeFpga failing(device_, locks_);
  uint32_t type = 0x1234;
  EXPECT_EQ(XilinxModelBoardOps::GetCardType(&failing, &type), 0u);
  EXPECT_EQ(type, 0x1234u);
  EXPECT_EQ(XilinxModelBoardOps::GetCardType(fpga_, &type), 1u);
  EXPECT_EQ(type, 0x6000u);
}

// Inside the driver the PCI access library never opens: both corrections log and fail.
TEST_F(XilinxBoardOpsTest, CorrectPciWithTheInertLibraryLogsBoth) {
  EXPECT_EQ(XilinxModelBoardOps::CorrectPci(Row()), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Px6000 CorrectPci1 failed!!", "Px6000 CorrectPci2 failed!!"}));
}

// With the working library the simulated bus holds no function of the maker's vendor id: nothing
// to correct, success.
TEST_F(XilinxBoardOpsTest, CorrectPciFindsNothingOnTheSimulatedBus) {
  shimsim::use_pci_ports(true);
  EXPECT_EQ(XilinxModelBoardOps::CorrectPci(Row()), 1u);
  shimsim::use_pci_ports(false);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
