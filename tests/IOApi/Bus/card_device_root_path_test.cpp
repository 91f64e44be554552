// The device-I/O root's own I/O-control path on simulated Xilinx I/O cards: side control devices
// opened by name, enumeration, the register requests and the FPGA's I2C engines (the one-byte
// engine below FPGA 0x60300, the word engine from it).
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Chips/Adv7341.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/sim_card.h"

namespace {

// The SDK's device calls bound to the side control devices by their user paths, as a tool's are.
class SideDevicesByName {
 public:
  SideDevicesByName() { iosdk::SetShimDeviceIo(&kIo, this); }
  ~SideDevicesByName() {
    iosdk::SetShimDeviceIo(nullptr, nullptr);
    for (auto& [handle, device] : open_) kssim::close(device);
  }
  SideDevicesByName(const SideDevicesByName&) = delete;
  SideDevicesByName& operator=(const SideDevicesByName&) = delete;

 private:
  static SideDevicesByName* self(void* context) { return static_cast<SideDevicesByName*>(context); }
  static HANDLE open(void* context, iosdk::LPCWSTR name) {
    SideDevicesByName* t = self(context);
    PDEVICE_OBJECT device = name ? kernelsim::device_by_user_path(kernelsim::utf16_to_utf8(name)) : nullptr;
    if (!device || !NT_SUCCESS(kssim::create(device).status)) return iosdk::INVALID_HANDLE_VALUE;
    HANDLE handle = reinterpret_cast<HANDLE>(&t->slots_[t->next_++ % kSlots]);
    t->open_[handle] = device;
    return handle;
  }
  static bool control(void* context, HANDLE handle, DWORD code, iosdk::LPVOID input, DWORD inputSize,
                      iosdk::LPVOID output, DWORD outputSize, iosdk::LPDWORD returned, iosdk::BOOL* result) {
    auto it = self(context)->open_.find(handle);
    if (it == self(context)->open_.end()) return false;
    SideIoctlPacket packet{};
    if (!input || inputSize < sizeof packet || !output || outputSize < sizeof packet) return false;
    std::memcpy(&packet, input, sizeof packet);
    kssim::IoResult r = kssim::device_control(it->second, code, &packet, sizeof packet, sizeof packet);
    std::memcpy(output, &packet, sizeof packet);
    if (returned) *returned = static_cast<DWORD>(r.information);
    *result = NT_SUCCESS(r.status) && packet.error == 0 ? TRUE : FALSE;
    return true;
  }
  static bool close(void* context, HANDLE handle) {
    auto it = self(context)->open_.find(handle);
    if (it == self(context)->open_.end()) return false;
    kssim::close(it->second);
    self(context)->open_.erase(it);
    return true;
  }

  static constexpr iosdk::ShimDeviceIo kIo = {&SideDevicesByName::open, &SideDevicesByName::control,
                                              &SideDevicesByName::close};
  static constexpr size_t kSlots = 64;
  char slots_[kSlots] = {};
  size_t next_ = 0;
  std::map<HANDLE, PDEVICE_OBJECT> open_;
};

constexpr uint32_t kEngine = 0x6024;
constexpr uint8_t kEncoder = cardsim::Adv7341::kAddress;

class RootPathTest : public simcard::CardTest {
 protected:
  void SetUp() override {
    CardTest::SetUp();
    iosdk::SdkLogger::SetSink(
        [](void* context, const char* text) { static_cast<std::vector<std::string>*>(context)->push_back(text); },
        &log_);
  }
  void TearDown() override {
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    devices_io_.reset();
    CardTest::TearDown();
  }
  // A started card of the row whose root device holds its side device (index 0) open.
  cardsim::Card& open(const char* row, uint32_t fpgaVersion) {
    cardsim::Card& card = make_card(row, {.fpga_version = fpgaVersion});
    EXPECT_NE(add_and_start(card), nullptr);
    devices_io_ = std::make_unique<SideDevicesByName>();
    HANDLE handle = nullptr;
    uint32_t type = 0, version = 0;
    EXPECT_EQ(dev_.OpenIndex(0, &handle, &type, &version), 1u);
    EXPECT_EQ(version, fpgaVersion);
    card.Registers().ClearLog();
    return card;
  }
  bool logged(const std::string& text) {
    for (const std::string& line : log_)
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
  // Command words written to the one-byte engine.
  std::vector<uint32_t> engine_words(cardsim::Card& card) {
    std::vector<uint32_t> words;
    for (const cardsim::RegisterAccess& a : card.Registers().Log())
      if (a.write && a.offset == kEngine) words.push_back(a.value);
    return words;
  }

  std::unique_ptr<SideDevicesByName> devices_io_;
  iosdk::CXilinxCardDevice dev_;
  std::vector<std::string> log_;
};

// Enumeration opens the side devices by name at consecutive indices; the open reads the FPGA
// version and the card type from 0x6010 below FPGA 0x70300, from 0x6000 from it on.
TEST_F(RootPathTest, EnumerationAndOpenByIndex) {
  cardsim::Card& first = make_card("0x6000");
  cardsim::Card& second = make_card("0x7080");
  ASSERT_NE(add_and_start(first), nullptr);
  ASSERT_NE(add_and_start(second), nullptr);
  SideDevicesByName io;
  uint32_t count = 0;
  EXPECT_EQ(dev_.EnumerateDevices(&count), 1u);
  EXPECT_EQ(count, 2u);
  struct {
    uint32_t index, type, version;
  } cases[] = {{0, 0x6000, first.Config().fpga_version}, {1, 0x7080, second.Config().fpga_version}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    HANDLE handle = nullptr;
    uint32_t type = 0, version = 0;
    ASSERT_EQ(dev_.OpenIndex(c.index, &handle, &type, &version), 1u);
    EXPECT_EQ(type, c.type);
    EXPECT_EQ(version, c.version);
    EXPECT_EQ(dev_.m_uiFpgaVersion, c.version);
    iosdk::CloseHandle(handle);
  }
  HANDLE handle = nullptr;
  EXPECT_EQ(dev_.OpenIndex(2, &handle, nullptr, nullptr), 0u);
}

// Register requests of the window through the side device; offsets outside it fail untouched.
TEST_F(RootPathTest, RegisterRequestsOfTheWindow) {
  cardsim::Card& card = open("0x6000", 0x60200);
  EXPECT_EQ(dev_.WriteRegisterIoctl(0x6048, 0x1234), 1u);
  uint32_t value = 0;
  EXPECT_EQ(dev_.ReadRegisterIoctl(0x6048, &value), 1u);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(dev_.SetRegisterBitIoctl(0x6048, 31, 1), 1u);
  EXPECT_EQ(card.Registers().Peek(0x6048), 0x80001234u);
  value = 7;
  EXPECT_EQ(dev_.ReadRegisterIoctl(0x0FFC, &value), 0u);
  EXPECT_EQ(dev_.ReadRegisterIoctl(0x8000, &value), 0u);
  EXPECT_EQ(dev_.WriteRegisterIoctl(0x8000, 1), 0u);
  EXPECT_EQ(value, 7u);
}

// Both engines through the root: a write sends every byte to the same sub-address, a read asks
// sub-address + i for byte i; each byte takes the bus (0x6000 bit 29 cleared) and gives it back.
class RootI2cEngines : public RootPathTest, public ::testing::WithParamInterface<uint32_t> {};

TEST_P(RootI2cEngines, WriteAndReadTheEncodersRegisters) {
  cardsim::Card& card = open("0x6000", GetParam());
  cardsim::Adv7341& encoder = *card.Chip<cardsim::Adv7341>();
  const uint8_t bytes[] = {0x21, 0x42};
  EXPECT_EQ(dev_.I2cWrite(kEncoder, 0x10, bytes, 2), 1u);
  EXPECT_EQ(encoder.Peek(0x10), 0x42);
  EXPECT_EQ(encoder.Peek(0x11), 0x00);
  encoder.Poke(0x11, 0x77);
  uint8_t back[2] = {};
  EXPECT_EQ(dev_.I2cRead(kEncoder, 0x10, back, 2), 1u);
  EXPECT_EQ(back[0], 0x42);
  EXPECT_EQ(back[1], 0x77);
  EXPECT_NE(card.Registers().Peek(0x6000) & (1u << 29), 0u) << "the bus given back";
  EXPECT_EQ(card.Xilinx()->ArbitrationFaults(), 0u);
  EXPECT_FALSE(logged("I2C engine still busy"));
}

// The second master keeps the bus: the transfer gives up with the request left, nothing sent, and
// a read's output is all 0xFF.
TEST_P(RootI2cEngines, BusHeldForGoodFailsTheTransfer) {
  cardsim::Card& card = open("0x6000", GetParam());
  card.Xilinx()->HoldBus(cardsim::XilinxFpgaModel::kForever);
  const uint8_t byte = 5;
  EXPECT_EQ(dev_.I2cWrite(kEncoder, 0x10, &byte, 1), 0u);
  uint8_t back[2] = {1, 2};
  EXPECT_EQ(dev_.I2cRead(kEncoder, 0x10, back, 2), 0u);
  EXPECT_EQ(back[0], 0xFF);
  EXPECT_EQ(back[1], 0xFF);
  EXPECT_EQ(card.Registers().Peek(0x6000) & (1u << 29), 0u);
  EXPECT_EQ(card.Chip<cardsim::Adv7341>()->Peek(0x10), 0);
  EXPECT_EQ(engine_words(card).size(), 0u);
  EXPECT_EQ(card.Registers().CountWrites(0x6058) + card.Registers().CountWrites(0x6064), 0u);
}

INSTANTIATE_TEST_SUITE_P(Fpga, RootI2cEngines, ::testing::Values(0x60200u, 0x60300u),
                         [](const ::testing::TestParamInfo<uint32_t>& p) {
                           return p.param < 0x60300 ? std::string("OneByteEngine") : std::string("WordEngine");
                         });

// The one-byte engine's command words, as the sequence writes them: start with the device's write
// address, the sub-address, then the data with a stop; a read restarts with the read address and
// receives one byte without acknowledge.
TEST_F(RootPathTest, OneByteEngineCommandWords) {
  cardsim::Card& card = open("0x6000", 0x60200);
  const uint8_t byte = 0x3C;
  ASSERT_EQ(dev_.I2cWrite(kEncoder | 1, 0x12, &byte, 1), 1u);
  EXPECT_EQ(engine_words(card), (std::vector<uint32_t>{0x5691, 0x1211, 0x3C51}));
  card.Registers().ClearLog();
  uint8_t back = 0;
  ASSERT_EQ(dev_.I2cRead(kEncoder, 0x12, &back, 1), 1u);
  EXPECT_EQ(back, 0x3C);
  EXPECT_EQ(engine_words(card), (std::vector<uint32_t>{0x5691, 0x1211, 0x5791, 0x69}));
}

// A command is never written to a busy one-byte engine, which would drop it: the writer waits for
// the engine on the clock and sends it once the engine is idle; an engine busy past the bound
// fails the transfer with a log line, and nothing is sent.
TEST_F(RootPathTest, OneByteEngineBusyWithAnotherCommand) {
  cardsim::Card& card = open("0x6000", 0x60200);
  cardsim::I2cByteEngine& engine = card.Xilinx()->ByteEngine();
  struct Case {
    int64_t busy;     // 100-ns units
    int64_t waited;   // at least
    uint32_t result;
  } cases[] = {{50000, 40000, 1}, {200000, 100000, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.busy);
    log_.clear();
    card.Chip<cardsim::Adv7341>()->Poke(0x14, 0);
    engine.SetByteTime(c.busy);
    ASSERT_EQ(dev_.WriteRegisterIoctl(kEngine, 0x01), 1u);  // another command keeps the engine busy
    engine.SetByteTime(cardsim::I2cByteEngine::kDefaultByteTime);
    card.Registers().ClearLog();
    const uint8_t byte = 0x66;
    const int64_t before = kernelsim::now();
    EXPECT_EQ(dev_.I2cWrite(kEncoder, 0x14, &byte, 1), c.result);
    EXPECT_GE(kernelsim::now() - before, c.waited);
    EXPECT_EQ(card.Chip<cardsim::Adv7341>()->Peek(0x14), c.result ? 0x66 : 0);
    EXPECT_EQ(engine_words(card).size(), c.result ? 3u : 0u);
    EXPECT_EQ(logged("I2C engine still busy"), c.result == 0);
    kernelsim::advance(c.busy);
  }
}

}  // namespace
