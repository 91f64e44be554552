// The Xilinx I/O model board supports' PCI correction, card-type read and one-word flash access,
// through the board-support slots of the model layer on the simulated Px6000 card (its
// configuration flash behind the FPGA's flash engine).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxModelBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxModelCardDevice.h"
#include "Platform/Kernel/hw_sim.h"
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

class XilinxModelBoardTest : public xilinxtest::XilinxFpgaTest {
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
    boards_.clear();
    programmer_.reset();
    device_model_.reset();
    XilinxFpgaTest::TearDown();
  }
  // The model layer of `type` over the card's map (or `fpga`) with `programmer`, seen as the root.
  CBoardSupport& Board(uint32_t type, CXilinxSpiFlashProgrammer* programmer, CXilinxFpga* fpga = nullptr) {
    boards_.push_back(std::make_unique<CXilinxModelBoardSupport>(*FindXilinxModel(type), 0u, device_,
                                                                 fpga ? fpga : fpga_, locks_, nullptr, programmer,
                                                                 nullptr));
    return *boards_.back();
  }
  CBoardSupport& Px6000() { return Board(0x6000, programmer_.get()); }
  std::vector<std::string> Lines() { return xilinxtest::LoggedLines(); }

  std::unique_ptr<CPx6000ioDevice> device_model_;
  std::unique_ptr<ClosingProgrammer> programmer_;
  std::vector<std::unique_ptr<CXilinxModelBoardSupport>> boards_;
};

TEST_F(XilinxModelBoardTest, SpiReadGivesTheFlashWord) {
  card_->Flash()->Load({0x11, 0x22, 0x33, 0x44}, 0x20100);
  uint32_t address = 0x20100, word = 0;
  EXPECT_EQ(Px6000().SPIRead(&address, &word), 1u);
  EXPECT_EQ(word, 0x44332211u);
  EXPECT_TRUE(Lines().empty());
}

TEST_F(XilinxModelBoardTest, SpiWritePausesASecondAndChangesOnlyItsWord) {
  card_->Flash()->Load(std::vector<uint8_t>(0x10000, 0x5A), 0x30000);
  const std::vector<uint8_t> before = card_->Flash()->Bytes();
  // The same write without the pauses, for the time the sector rewrite takes.
  const int64_t plain = Ms([&] {
    ASSERT_EQ(programmer_->OpenDevice(), 1u);
    EXPECT_EQ(programmer_->WriteFlash(0x30010, 0x5A5A5A5A), 1u);
    EXPECT_EQ(programmer_->CloseDevice(), 1u);
  });
  uint32_t address = 0x30010;
  CBoardSupport& board = Px6000();
  const int64_t ms = Ms([&] { EXPECT_EQ(board.SPIWrite(&address, 0x04030201), 1u); });
  EXPECT_GE(ms, plain + 1000);
  std::vector<uint8_t> expected = before;
  for (uint32_t i = 0; i < 4; i++) expected[0x30010 + i] = static_cast<uint8_t>(i + 1);
  EXPECT_TRUE(card_->Flash()->Bytes() == expected);
}

TEST_F(XilinxModelBoardTest, FailuresAreLoggedWithTheModelsPrefix) {
  std::string error;
  ASSERT_TRUE(card_->SetFault("flash-busy", "", &error)) << error;
  uint32_t address = 0x40000;
  CBoardSupport& board = Px6000();
  EXPECT_EQ(board.SPIFlush(&address), 0u);
  // A read that brings no word is a failure, not the word the buffer held.
  cardsim::SpiNorFlash::Faults faults = card_->Flash()->GetFaults();
  faults.read_never_valid = true;
  card_->Flash()->SetFaults(faults);
  uint32_t word = 0x1234;
  EXPECT_EQ(board.SPIRead(&address, &word), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Px6000 SPIFlush Failed: Flush Failed",
                                               "Px6000 SPIRead Failed: ReadData Failed"}));
}

TEST_F(XilinxModelBoardTest, ACloseFailureGivesZeroSilently) {
  programmer_->close_fails = true;
  uint32_t address = 0x30010;
  EXPECT_EQ(Px6000().SPIWrite(&address, 0x04030201), 0u);
  EXPECT_EQ(card_->Flash()->Peek(0x30010), 0x01) << "the write reached the flash";
  EXPECT_TRUE(Lines().empty());
}

TEST_F(XilinxModelBoardTest, NoProgrammerOrNoOpenGivesZero) {
  uint32_t address = 0, word = 0;
  CBoardSupport& bare = Board(0x6000, nullptr);
  EXPECT_EQ(bare.SPIRead(&address, &word), 0u);
  EXPECT_EQ(bare.SPIWrite(&address, 1), 0u);
  EXPECT_EQ(bare.SPIFlush(&address), 0u);
  EXPECT_EQ(Px6000().SPIRead(nullptr, &word), 0u);
  EXPECT_EQ(Px6000().SPIFlush(nullptr), 0u);
  EXPECT_TRUE(Lines().empty());
  // A programmer without a device never opens.
  CPx6000SpiFlashProgrammer closed(0, nullptr);
  EXPECT_EQ(Board(0x6650, &closed).SPIFlush(&address), 0u);
  EXPECT_TRUE(Lines().empty()) << "the Px6650 flush logs no open failure";
  EXPECT_EQ(Board(0x6050, &closed).SPIFlush(&address), 0u);
  EXPECT_EQ(Board(0x6400, &closed).SPIRead(&address, &word), 0u);
  EXPECT_EQ(Board(0x6300, &closed).SPIWrite(&address, 1), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Px6050 SPIFlush Failed: OpenConfig Failed",
                                               "Px6400 SPIRead Failed: OpenConfig Failed",
                                               "Px6300 SPIWrite Failed: OpenConfig Failed"}));
}

TEST_F(XilinxModelBoardTest, CardTypeChangesTheVariableOnlyOnSuccess) {
  FailingTypeFpga failing(device_, locks_);
  uint32_t type = 0x1234;
  EXPECT_EQ(Board(0x6000, nullptr, &failing).GetCardType(&type), 0u);
  EXPECT_EQ(type, 0x1234u);
  EXPECT_EQ(Px6000().GetCardType(nullptr), 0u);
  EXPECT_EQ(Px6000().GetCardType(&type), 1u);
  EXPECT_EQ(type, 0x6000u);
}

// Inside the driver the PCI access library never opens: both corrections log and fail, each with
// its model's prefix.
TEST_F(XilinxModelBoardTest, CorrectPciWithTheInertLibraryLogsBoth) {
  EXPECT_EQ(Px6000().CorrectPci(), 0u);
  EXPECT_EQ(Board(0x6650, nullptr).CorrectPci(), 0u);
  EXPECT_EQ(Lines(), (std::vector<std::string>{"Px6000 CorrectPci1 failed!!", "Px6000 CorrectPci2 failed!!",
                                               "Px6650 CorrectPci1 failed!!", "Px6650 CorrectPci2 failed!!"}));
}

// With the working library the simulated bus holds no function of the maker's vendor id: nothing
// to correct, success.
TEST_F(XilinxModelBoardTest, CorrectPciFindsNothingOnTheSimulatedBus) {
  shimsim::use_pci_ports(true);
  EXPECT_EQ(Px6000().CorrectPci(), 1u);
  shimsim::use_pci_ports(false);
  EXPECT_TRUE(Lines().empty());
}

// A function of the maker's vendor id on the bus: the row's device id and correction at 0x60, then
// bit 0 of 0x68 cleared. The Px6100 layer corrects device 0x6100 whichever card type it serves.
TEST_F(XilinxModelBoardTest, CorrectPciAppliesTheRowsCorrection) {
  struct Case {
    uint32_t model, device, before60, after60;
  } cases[] = {
      {0x6000, 0x6000, 0x00005123, 0x00002123},
      {0x6100, 0x6100, 0x00005123, 0x00002123},
      {0x6050, 0x6050, 0x000051C3, 0x00002123},
      {0x6100, 0x6110, 0x00005123, 0x00005123},  // no function of device 0x6100: nothing written
  };
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\PciPdo0");
  PDEVICE_OBJECT pdo = nullptr;
  ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo), STATUS_SUCCESS);
  hwsim::PciFunction function;
  hwsim::attach_pci_function(pdo, &function);
  shimsim::use_pci_ports(true);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.model);
    function.set_ids(0x5456, static_cast<uint16_t>(c.device), 0x5456, static_cast<uint16_t>(c.device), 1);
    std::memcpy(function.config + 0x60, &c.before60, 4);
    const uint32_t one = 1;
    std::memcpy(function.config + 0x68, &one, 4);
    function.port_writes = 0;
    EXPECT_EQ(Board(c.model, nullptr).CorrectPci(), 1u);
    EXPECT_EQ(function.read32(0x60), c.after60);
    const bool found = c.model == c.device;
    EXPECT_EQ(function.read32(0x68), found ? 0u : 1u);
    EXPECT_EQ(function.port_writes, found ? 2u : 0u);
  }
  shimsim::use_pci_ports(false);
  IoDeleteDevice(pdo);
  EXPECT_TRUE(Lines().empty());
}

}  // namespace
