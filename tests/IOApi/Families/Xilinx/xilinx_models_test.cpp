// The Xilinx I/O models' device I/O, I2C adapters, board EEPROMs and flash programmers.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Core/IoApiTypes.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/CXilinxModelCardDevice.h"
#include "IOApi/Families/Xilinx/CXilinxModelIic.h"
#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/xilinx_fixture.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

std::string Narrow(LPCWSTR text) {
  std::string s;
  for (; text && *text; ++text) s += static_cast<char>(*text);
  return s;
}

// The SDK's device calls bound to a recorder: every name opened, every side-device command with
// its card address, and DMA completions signalled on the device's events while `complete` holds.
class DeviceRecorder {
 public:
  struct Command {
    uint32_t command, card_address;
  };
  explicit DeviceRecorder(CXilinxCardDevice* device = nullptr) : device_(device) {
    shimsim::enable(true);
    SetShimDeviceIo(&kIo, this);
  }
  ~DeviceRecorder() {
    SetShimDeviceIo(nullptr, nullptr);
    shimsim::enable(false);
  }
  HANDLE Handle() { return reinterpret_cast<HANDLE>(&slot_); }

  std::vector<std::string> names;
  std::vector<Command> commands;
  bool complete = true;

 private:
  static DeviceRecorder* Self(void* c) { return static_cast<DeviceRecorder*>(c); }
  static HANDLE Open(void* c, LPCWSTR name) {
    Self(c)->names.push_back(Narrow(name));
    return Self(c)->Handle();
  }
  static bool Control(void* c, HANDLE h, DWORD, LPVOID input, DWORD, LPVOID, DWORD, LPDWORD, BOOL* result) {
    DeviceRecorder* r = Self(c);
    if (h != r->Handle()) return false;
    *result = TRUE;
    uint32_t words[6] = {};
    std::memcpy(words, input, sizeof words);
    r->commands.push_back({words[0], words[5]});
    if (r->complete && r->device_) {
      if (words[0] == kCmdDmaRead) SetEvent(r->device_->m_hNotifyEvent_DmaRead);
      if (words[0] == kCmdDmaWrite) SetEvent(r->device_->m_hNotifyEvent_DmaWrite);
    }
    return true;
  }
  static bool Close(void* c, HANDLE h) { return h == Self(c)->Handle(); }
  static constexpr ShimDeviceIo kIo = {&DeviceRecorder::Open, &DeviceRecorder::Control, &DeviceRecorder::Close};

  CXilinxCardDevice* device_;
  char slot_ = 0;
};

TEST(XilinxModelDevices, EachModelOpensItsNameWithItsIdTable) {
  struct Case {
    uint32_t type;
    uint32_t device_id;
    const char* format;
    uint32_t ids;
  } cases[] = {
      {0x6000, 0x6000, "\\\\.\\PX6000_v%d%d%d-%d", 1},
      {0x6050, 0x6050, "\\\\.\\DA6000ZI_v%d%d%d-%d", 1},
      {0x6100, 0x6100, "\\\\.\\PlivexStudio_v%d%d%d-%d", 2},
      {0x6100, 0x6110, "\\\\.\\QMD5_v%d%d%d-%d", 2},
      {0x6100, 0x1234, "\\\\.\\QMD5_v%d%d%d-%d", 2},
      {0x6200, 0, "\\\\.\\PlivexMiniMonitor_v%d%d%d-%d", 1},
      {0x6300, 0, "\\\\.\\PlivexMiniRecorder_v%d%d%d-%d", 1},
      {0x6400, 0, "\\\\.\\PlivexSDI_v%d%d%d-%d", 1},
      {0x6500, 0, "\\\\.\\PlivexDuo_v%d%d%d-%d", 1},
      {0x6600, 0, "\\\\.\\PlivexHDMIpro_v%d%d%d-%d", 1},
      {0x6650, 0, "\\\\.\\PlivexCGpro_v%d%d%d-%d", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    CXilinxModelCardDevice device(*FindXilinxModel(c.type));
    DeviceRecorder recorder;
    EXPECT_EQ(device.CreateDeviceHandle(3, c.device_id), recorder.Handle());
    ASSERT_EQ(recorder.names.size(), 1u);
    EXPECT_EQ(recorder.names[0], c.format);
    EXPECT_EQ(shimsim::count_debug_strings_starting_with("%x Index=%d,hDevice"), 1u);
    ASSERT_EQ(device.m_uiIdentityCount, c.ids);
    EXPECT_EQ(device.m_auiIdentityType[0], c.type);
    EXPECT_EQ(device.m_auiIdentityVendor[0], 0x10EEu);
    EXPECT_EQ(device.m_auiIdentityThird[0], 7u);
    if (c.ids == 2) {
      EXPECT_EQ(device.m_auiIdentityType[1], 0x6110u);
      EXPECT_EQ(device.m_auiIdentityVendor[1], 0u);
      EXPECT_EQ(device.m_auiIdentityThird[1], 0u);
    }
  }
}

class XilinxModelKernelTest : public KernelTest {};

TEST_F(XilinxModelKernelTest, Px6100CountsSixtyFourCardsInsideTheDriver) {
  CPx6100ioDevice device;
  uint32_t count = 0;
  const int64_t start = kernelsim::now();
  EXPECT_EQ(device.GetDeviceCountByType(&count, 0x6110), 1u);
  EXPECT_EQ(count, 64u);
  EXPECT_EQ((kernelsim::now() - start) / 10000, 640);
}

TEST_F(XilinxModelKernelTest, Px6100CountStopsAtTheFirstCardThatDoesNotOpen) {
  CPx6100ioDevice device;
  struct Refusing {
    static HANDLE Open(void* c, LPCWSTR) {
      return ++*static_cast<int*>(c) > 2 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(0x1000);
    }
    static bool Control(void*, HANDLE, DWORD, LPVOID, DWORD, LPVOID, DWORD, LPDWORD, BOOL*) { return false; }
    static bool Close(void*, HANDLE h) { return h == reinterpret_cast<HANDLE>(0x1000); }
  };
  static constexpr ShimDeviceIo io = {&Refusing::Open, &Refusing::Control, &Refusing::Close};
  int opens = 0;
  SetShimDeviceIo(&io, &opens);
  uint32_t count = 99;
  EXPECT_EQ(device.GetDeviceCountByType(&count, 0x6100), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(opens, 3);
  opens = 10;
  EXPECT_EQ(device.GetDeviceCountByType(&count, 0x6100), 0u);
  EXPECT_EQ(count, 0u);
  SetShimDeviceIo(nullptr, nullptr);
}

// A CG device with its handle and notification events in place, as after OpenDevice.
class CgTransferTest : public XilinxModelKernelTest {
 protected:
  void SetUp() override {
    XilinxModelKernelTest::SetUp();
    recorder_ = std::make_unique<DeviceRecorder>(&device_);
    device_.SetHandle(recorder_->Handle());
    device_.m_hNotifyEvent_DmaRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    device_.m_hNotifyEvent_DmaWrite = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  void TearDown() override {
    device_.CloseDevice();
    recorder_.reset();
    XilinxModelKernelTest::TearDown();
  }
  // The card addresses of the transfers sent (DMA read and write commands).
  std::vector<uint32_t> Transfers() {
    std::vector<uint32_t> addresses;
    for (const auto& c : recorder_->commands)
      if (c.command == kCmdDmaRead || c.command == kCmdDmaWrite) addresses.push_back(c.card_address);
    return addresses;
  }
  uint32_t Counter(CXilinxCardDevice::DmaCounter c) { return device_.m_uiDmaCounter[c]; }

  CPx6650CgDevice device_;
  std::unique_ptr<DeviceRecorder> recorder_;
  uint8_t buffer_[64] = {};
};

TEST_F(CgTransferTest, FramesGoToTheCgSlots) {
  struct Case {
    const char* name;
    bool second_part;
    uint32_t direction, frame;
    uint32_t result, address;  // 0xFFFFFFFF: no transfer
    CXilinxCardDevice::DmaCounter counter;
  } cases[] = {
      {"host to card", false, 1, 2, 1, 12441600, CXilinxCardDevice::kVideoToCard},
      {"card to host", false, 0, 2, 1, 58060800, CXilinxCardDevice::kVideoFromCard},
      {"second part", true, 1, 2, 1, 16588800, CXilinxCardDevice::kVideoToCard},
      {"second part card to host", true, 0, 2, 0, 0xFFFFFFFF, CXilinxCardDevice::kVideoFromCard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    recorder_->commands.clear();
    device_.m_uiDmaCounter[c.counter] = 0;
    const uint32_t result = c.second_part ? device_.TransferSecondPart(0, buffer_, c.frame, 64, c.direction)
                                          : device_.DmaTransfer(0, buffer_, c.frame, 64, c.direction);
    EXPECT_EQ(result, c.result);
    if (c.address == 0xFFFFFFFF) {
      EXPECT_TRUE(Transfers().empty());
      EXPECT_EQ(Counter(c.counter), 0u);
    } else {
      EXPECT_EQ(Transfers(), std::vector<uint32_t>{c.address});
      EXPECT_EQ(Counter(c.counter), c.frame + 1);
    }
  }
}

TEST_F(CgTransferTest, AFailedTransferLeavesTheCounter) {
  recorder_->complete = false;
  for (uint32_t direction : {0u, 1u}) {
    SCOPED_TRACE(direction);
    device_.m_uiDmaCounter[CXilinxCardDevice::kVideoToCard] = 5;
    device_.m_uiDmaCounter[CXilinxCardDevice::kVideoFromCard] = 5;
    EXPECT_EQ(device_.DmaTransfer(0, buffer_, 2, 64, direction), 0u);
    EXPECT_EQ(device_.TransferSecondPart(0, buffer_, 2, 64, direction), 0u);
    EXPECT_EQ(Counter(CXilinxCardDevice::kVideoToCard), 5u);
    EXPECT_EQ(Counter(CXilinxCardDevice::kVideoFromCard), 5u);
  }
}

// The family's own transfer moves its counter on success only as well.
TEST_F(XilinxModelKernelTest, FamilyTransferCountsOnlyWhatHappened) {
  CPx6000ioDevice device;
  DeviceRecorder recorder(&device);
  device.SetHandle(recorder.Handle());
  device.m_hNotifyEvent_DmaRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  device.m_hNotifyEvent_DmaWrite = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  uint8_t buffer[64] = {};
  recorder.complete = false;
  EXPECT_EQ(device.DmaTransfer(0, buffer, 3, 64, 1), 0u);
  EXPECT_EQ(device.m_uiDmaCounter[CXilinxCardDevice::kVideoToCard], 0u);
  recorder.complete = true;
  EXPECT_EQ(device.DmaTransfer(0, buffer, 3, 64, 1), 1u);
  EXPECT_EQ(device.m_uiDmaCounter[CXilinxCardDevice::kVideoToCard], 4u);
  device.CloseDevice();
}

TEST_F(XilinxModelKernelTest, ProgrammersOpenWithTheirDeviceId) {
  struct Case {
    uint32_t card_type;
    const char* name;
  } cases[] = {{0x6110, "\\\\.\\QMD5_v%d%d%d-%d"}, {0x6100, "\\\\.\\PlivexStudio_v%d%d%d-%d"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CPx6100ioDevice device;
    DeviceRecorder recorder(&device);
    CPx6100SpiFlashProgrammer programmer(2, c.card_type, &device);
    EXPECT_EQ(programmer.OpenId(), c.card_type);
    EXPECT_EQ(programmer.OpenDevice(), 1u);
    EXPECT_EQ(recorder.names, (std::vector<std::string>{c.name, c.name}));  // the try, then the open
    EXPECT_EQ(device.m_uiOpenIndex, 2u);
    EXPECT_EQ(programmer.CloseDevice(), 1u);
  }
  CPx6000ioDevice px6000;
  CPx6200ioDevice px6200;
  EXPECT_EQ(CPx6000SpiFlashProgrammer(0, &px6000).OpenId(), 0u);
  EXPECT_EQ(CPx6200SpiFlashProgrammer(0, &px6200).OpenId(), 0u);
}

class XilinxModelEepromTest : public xilinxtest::XilinxFpgaTest {};

// The store reads through the row's read address: a word-engine read command carries it.
TEST_F(XilinxModelEepromTest, ReadCommandsCarryTheModelsReadAddress) {
  struct Case {
    uint32_t type;
    uint32_t address;
  } cases[] = {{0x6000, 0xA1}, {0x6650, 0xA0}, {0x6050, 0xA0}, {0x6600, 0xA1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    cardsim::CardOverrides o;
    o.fpga_version = 0x60300;
    OpenModel(c.type, o);
    uint32_t version = 0;
    fpga_->GetFpgaVersion(&version);
    CXilinxModelIic<0x6000> iic(fpga_, locks_);
    CXilinxBoardEeprom eeprom(&iic, *FindXilinxModel(c.type));
    EXPECT_EQ(eeprom.m_WriteDevice, 0xA0);
    card_->Registers().ClearLog();
    uint8_t byte = 0;
    eeprom.ReadBytes(0x10, &byte, 1);
    size_t commands = 0;
    for (const auto& a : card_->Registers().Log()) {
      if (!a.write || a.offset != 0x6064) continue;
      ++commands;
      EXPECT_EQ(a.value & 0xFF, c.address);
    }
    EXPECT_EQ(commands, 1u);
    Close();
  }
}

// The adapter's empty operations touch no register.
TEST_F(XilinxModelEepromTest, AdapterEmptyOperationsTouchNothing) {
  OpenModel(0x6400);
  CPx6400ioIic iic(fpga_, locks_);
  EXPECT_EQ(iic.m_pLockSet, locks_);
  card_->Registers().ClearLog();
  uint8_t value = 7;
  iic.empty_operation_1(0x20, 1, 2);
  iic.empty_operation_2(0x20, 1, &value);
  iic.empty_operation_3(0x20, 1, &value);
  iic.empty_operation_4(0x20, 1, 2);
  EXPECT_EQ(value, 7);
  EXPECT_TRUE(card_->Registers().Log().empty());
}

}  // namespace
