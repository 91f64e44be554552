// Device-I/O classes of the Xilinx I/O and A7-FPGA cards: the register window through the
// driver's register hooks, bit operations, the FPGA reset, DMA counters and enumeration.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/side_device.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "Platform/Kernel/hw_sim.h"
#include "tests/IOApi/Core/foundation_fixture.h"

namespace {

using iosdk::CA7CardDevice;
using iosdk::CXilinxCardDevice;

constexpr uint64_t kRegisterBase = 0xF1000000;
constexpr uint32_t kRegisterLength = 0x20000;

// Card registers behind an MMIO range, stored big-endian as on the card; every write logged in
// host order.
class Registers : public hwsim::MmioDevice {
 public:
  uint32_t mmio_read32(uint64_t physical) override { return stored[(uint32_t)(physical - kRegisterBase)]; }
  void mmio_write32(uint64_t physical, uint32_t value) override {
    const uint32_t offset = (uint32_t)(physical - kRegisterBase);
    stored[offset] = value;
    writes.push_back({offset, __builtin_bswap32(value)});
  }
  uint32_t value(uint32_t offset) { return __builtin_bswap32(stored[offset]); }
  void set(uint32_t offset, uint32_t value) { stored[offset] = __builtin_bswap32(value); }

  std::map<uint32_t, uint32_t> stored;
  std::vector<std::pair<uint32_t, uint32_t>> writes;
};

// A register mapping read directly, as the driver hands it over to the SDK.
class CardDeviceTest : public FoundationTest {
 protected:
  void SetUp() override {
    FoundationTest::SetUp();
    hwsim::claim_mmio(kRegisterBase, kRegisterLength, &regs_);
    ext_ = std::make_unique<SideDeviceExtension>();
    PHYSICAL_ADDRESS at;
    at.QuadPart = kRegisterBase;
    ext_->register_mapping = MmMapIoSpace(at, kRegisterLength, MmNonCached);
    ext_->register_length = kRegisterLength;
    ext_->read_reg_direct = 1;
    context_ = ext_.get();
  }
  void TearDown() override {
    MmUnmapIoSpace(ext_->register_mapping, kRegisterLength);
    hwsim::release_mmio(&regs_);
    FoundationTest::TearDown();
  }

  Registers regs_;
  std::unique_ptr<SideDeviceExtension> ext_;
  SideDeviceExtension* context_ = nullptr;  // the driver's pDevExt the hooks read through
};

template <class Device>
void hand_over(Device& d, SideDeviceExtension** context);
template <>
void hand_over(CXilinxCardDevice& d, SideDeviceExtension** context) {
  d.SetHardwareContext(context, nullptr);
}
template <>
void hand_over(CA7CardDevice& d, SideDeviceExtension** context) {
  d.SetHardwareObject(context, nullptr);
}

template <class Device>
void check_window(Registers& regs, SideDeviceExtension** context) {
  Device d;
  // Before the hand-over: success, nothing written, the caller's value untouched.
  uint32_t v = 0xAB;
  EXPECT_EQ(d.SetGeneralRegister(0x2000, 1), 1u);
  EXPECT_EQ(d.GetGeneralRegister(0x2000, &v), 1u);
  EXPECT_EQ(v, 0xABu);
  EXPECT_TRUE(regs.writes.empty());

  hand_over(d, context);
  struct {
    uint32_t offset;
    uint32_t result;
  } cases[] = {{0x0FFF, 0}, {0x1000, 1}, {0x7FFC, 1}, {0x8000, 0}, {0xFFFFFFFF, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(c.offset);
    regs.writes.clear();
    EXPECT_EQ(d.SetGeneralRegister(c.offset, 0x11223344), c.result);
    EXPECT_EQ(regs.writes.size(), c.result);
    v = 0;
    EXPECT_EQ(d.GetGeneralRegister(c.offset, &v), c.result);
    if (c.result) EXPECT_EQ(v, 0x11223344u);  // host order both ways, big-endian on the card
  }
}

TEST_F(CardDeviceTest, RegisterWindowThroughTheHooks) {
  check_window<CXilinxCardDevice>(regs_, &context_);
  regs_.writes.clear();
  check_window<CA7CardDevice>(regs_, &context_);
  EXPECT_EQ(regs_.value(0x7FFC), 0x11223344u);
}

TEST_F(CardDeviceTest, BitOperations) {
  CXilinxCardDevice x;
  CA7CardDevice a;
  x.SetHardwareContext(&context_, nullptr);
  a.SetHardwareObject(&context_, nullptr);
  regs_.set(0x5000, 0xF0);
  EXPECT_EQ(x.SetRegisterBit(0x5000, 0, 1), 1u);
  EXPECT_EQ(regs_.value(0x5000), 0xF1u);
  EXPECT_EQ(a.SetRegisterBit(0x5000, 4, 0), 1u);
  EXPECT_EQ(regs_.value(0x5000), 0xE1u);
  uint32_t bit = 9;
  EXPECT_EQ(x.GetRegisterBit(0x5000, 5, &bit), 1u);
  EXPECT_EQ(bit, 1u);
  EXPECT_EQ(a.GetRegisterBit(0x5000, 4, &bit), 1u);
  EXPECT_EQ(bit, 0u);

  // Only 0 and 1 are bit values; outside the window nothing is touched either.
  regs_.writes.clear();
  EXPECT_EQ(x.SetRegisterBit(0x5000, 0, 2), 0u);
  EXPECT_EQ(a.SetRegisterBit(0x5000, 0, 2), 0u);
  EXPECT_EQ(x.SetRegisterBit(0x8000, 0, 1), 0u);
  EXPECT_TRUE(regs_.writes.empty());

  // Without hardware the bit operations succeed at once.
  x.m_uiNoHardware = 1;
  a.m_uiNoHardware = 1;
  EXPECT_EQ(x.SetRegisterBit(0x5000, 0, 2), 1u);
  EXPECT_EQ(a.GetRegisterBit(0x5000, 0, nullptr), 1u);
  EXPECT_TRUE(regs_.writes.empty());
}

// The reset pulses 0x6004 bit 0 and clears the DMA counters, which also start at 0.
TEST_F(CardDeviceTest, XilinxResetAndDmaCounters) {
  CXilinxCardDevice x;
  x.SetHardwareContext(&context_, nullptr);
  uint32_t c[4] = {9, 9, 9, 9};
  EXPECT_EQ(x.GetDmaCounters(&c[0], &c[1], &c[2], &c[3]), 0u);  // no device open
  EXPECT_EQ(x.ResetCard(), 0u);
  EXPECT_TRUE(regs_.writes.empty());

  x.SetHandle(iosdk::CreateEventW(nullptr, TRUE, FALSE, nullptr));  // any valid handle
  EXPECT_EQ(x.GetDmaCounters(&c[0], &c[1], &c[2], &c[3]), 1u);
  EXPECT_EQ(std::vector<uint32_t>(c, c + 4), std::vector<uint32_t>(4, 0));

  uint8_t buffer[1024];
  EXPECT_EQ(x.DmaTransfer(1, buffer, 3, sizeof buffer, 1), 1u);  // audio to the card, slot 3
  EXPECT_EQ(x.DmaTransfer(0, buffer, 1, sizeof buffer, 0), 1u);  // video from the card, slot 1
  EXPECT_EQ(x.DmaTransfer(2, buffer, 0, sizeof buffer, 0), 0u);  // no such kind
  x.GetDmaCounters(&c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ(std::vector<uint32_t>(c, c + 4), (std::vector<uint32_t>{0, 2, 4, 0}));
  // Each transfer rang its doorbell and stopped the engine afterwards.
  std::vector<std::pair<uint32_t, uint32_t>> transfers = {
      {0x1010, 0x80000001}, {0x1020, 1}, {0x1000, 0x80000001}, {0x1020, 1}};
  EXPECT_EQ(regs_.writes, transfers);

  regs_.writes.clear();
  regs_.set(0x6004, 0x100);
  EXPECT_EQ(x.ResetCard(), 1u);
  std::vector<std::pair<uint32_t, uint32_t>> pulse = {{0x6004, 0x101}, {0x6004, 0x100}};
  EXPECT_EQ(regs_.writes, pulse);
  x.GetDmaCounters(&c[0], &c[1], &c[2], &c[3]);
  EXPECT_EQ(std::vector<uint32_t>(c, c + 4), std::vector<uint32_t>(4, 0));
  x.SetHandle(nullptr);
}

// Each kind and direction of a Xilinx transfer starts at its own base in card memory: the target
// word (bytes 20-23) of the start request (command 5 to the card, 7 from it); the length word
// (bytes 12-15) is the caller's, unrounded.
struct SentTransfer {
  uint32_t command, length, target;
  bool operator==(const SentTransfer&) const = default;
};
std::vector<SentTransfer> g_sent;

TEST_F(CardDeviceTest, XilinxTransfersStartAtTheirCardMemoryBase) {
  static const iosdk::ShimDeviceIo io = {
      [](void*, iosdk::LPCWSTR) -> HANDLE { return nullptr; },
      [](void*, HANDLE, DWORD code, iosdk::LPVOID input, DWORD size, iosdk::LPVOID, DWORD, iosdk::LPDWORD returned,
         iosdk::BOOL* result) {
        uint32_t w[6] = {};
        if (code == iosdk::kIoctlSideDevice && input && size >= sizeof w) std::memcpy(w, input, sizeof w);
        if (w[0] == iosdk::kCmdDmaRead || w[0] == iosdk::kCmdDmaWrite) g_sent.push_back({w[0], w[3], w[5]});
        if (returned) *returned = size;
        *result = TRUE;
        return true;
      },
      [](void*, HANDLE) { return false; }};
  CXilinxCardDevice x;
  x.SetHardwareContext(&context_, nullptr);
  x.SetHandle(iosdk::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  g_sent.clear();
  iosdk::SetShimDeviceIo(&io, nullptr);
  uint8_t buffer[1000];
  EXPECT_EQ(x.DmaTransfer(0, buffer, 2, sizeof buffer, 1), 1u);  // video to the card
  EXPECT_EQ(x.DmaTransfer(0, buffer, 2, sizeof buffer, 0), 1u);  // video from the card
  EXPECT_EQ(x.DmaTransfer(1, buffer, 3, sizeof buffer, 1), 1u);  // audio to the card
  EXPECT_EQ(x.DmaTransfer(1, buffer, 3, sizeof buffer, 0), 1u);  // audio from the card
  iosdk::SetShimDeviceIo(nullptr, nullptr);
  const std::vector<SentTransfer> expected = {{5, 1000, 41472000 + 2 * 5184000},
                                              {7, 1000, 2 * 5184000},
                                              {5, 1000, 83189760 + 3 * 30720},
                                              {7, 1000, 82944000 + 3 * 30720}};
  EXPECT_EQ(g_sent, expected);
  x.SetHandle(nullptr);
}

// Devices are counted at consecutive indices from 0.
template <class Base>
class SomeDevices : public Base {
 public:
  HANDLE CreateDeviceHandle(uint32_t index, uint32_t) override {
    return present.count(index) ? iosdk::CreateEventW(nullptr, TRUE, FALSE, nullptr) : nullptr;
  }
  std::set<uint32_t> present = {0, 1, 3};
};

TEST_F(CardDeviceTest, EnumerationStopsAtTheFirstGap) {
  SomeDevices<CXilinxCardDevice> x;
  SomeDevices<CA7CardDevice> a;
  uint32_t count = 0;
  EXPECT_EQ(x.GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(a.GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 2u);
  x.present.clear();
  EXPECT_EQ(x.GetDeviceCount(&count), 0u);
  EXPECT_EQ(count, 0u);
  // The A7 class counts an open device without opening it again.
  EXPECT_EQ(a.Open(1, 0), 1u);
  a.present.clear();
  EXPECT_EQ(a.TryOpen(5, 0), 1u);
}

// Where the families differ: the Xilinx class logs a refused register offset, the A7 class stays
// silent; the A7 class takes a held handle as open, the Xilinx class opens the device again (and
// fails here, with no device present).
struct FamilyDifferences {
  std::vector<std::string> log;
  uint32_t tryOpen, open;
};

template <class Base>
FamilyDifferences observe_family(std::vector<std::string>& log, SideDeviceExtension** context) {
  SomeDevices<Base> d;
  d.SetHardwareContext(context, nullptr);
  log.clear();
  uint32_t v = 0;
  d.SetGeneralRegister(0x8000, 1);
  d.GetGeneralRegister(0x0FFF, &v);
  FamilyDifferences seen{log, 0, 0};
  d.SetHandle(iosdk::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  d.present.clear();
  seen.tryOpen = d.TryOpen(0, 0);
  seen.open = d.Open(0, 0);
  return seen;
}

TEST_F(CardDeviceTest, FamilyDifferences) {
  const struct {
    const char* family;
    FamilyDifferences (*observe)(std::vector<std::string>&, SideDeviceExtension**);
    FamilyDifferences expected;
  } cases[] = {
      {"Xilinx", observe_family<CXilinxCardDevice>,
       {{"SetGeneralRegister failed! register_offset:0x00008000", "GetGeneralRegister failed! register_offset:0x00000fff"},
        0, 0}},
      {"A7", observe_family<CA7CardDevice>, {{}, 1, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.family);
    const FamilyDifferences seen = c.observe(log_lines_, &context_);
    EXPECT_EQ(seen.log, c.expected.log);
    EXPECT_EQ(seen.tryOpen, c.expected.tryOpen);
    EXPECT_EQ(seen.open, c.expected.open);
  }
}

TEST_F(CardDeviceTest, RoundUps) {
  EXPECT_EQ(CA7CardDevice::RoundUp1024(1024), 1024u);
  EXPECT_EQ(CA7CardDevice::RoundUp1024(1025), 2048u);
  EXPECT_EQ(CXilinxCardDevice::RoundUp512(1), 512u);
  EXPECT_EQ(CXilinxCardDevice::RoundUp512(512), 512u);
}

}  // namespace
