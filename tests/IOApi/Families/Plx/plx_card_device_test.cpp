// The bridge card device on the inert door (as inside the driver) and on the simulated bridge
// driver with two Px5000 cards.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "IOApi/Core/KernelShims.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxJbcProgrammer.h"
#include "tests/support/jbc_assembler.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/plx_bridge_fixture.h"

using namespace iosdk;

namespace {

using Log = std::vector<std::string>;

int64_t now100ns() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

// Lines of `log` that start with `prefix`.
Log Only(const Log& log, const std::string& prefix) {
  Log out;
  for (const auto& l : log)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

}  // namespace

// ---- inert door ----------------------------------------------------------------------------------

TEST(PlxExports, TheDriverExportsTheApiAndTheTwoAddedFunctions) {
  const char* names[] = {
      "PlxPci_DriverVersion",          "PlxPci_DeviceFind",           "PlxPci_DeviceOpen",
      "PlxPci_DeviceClose",            "PlxPci_DeviceReset",          "PlxPci_PciBarMap",
      "PlxPci_PciBarUnmap",            "PlxPci_PciBarSpaceRead",      "PlxPci_PciBarSpaceWrite",
      "PlxPci_PlxRegisterRead",        "PlxPci_PlxRegisterWrite",     "PlxPci_PciRegisterReadFast",
      "PlxPci_PciRegisterWriteFast",   "PlxPci_PciRegisterRead",      "PlxPci_EepromPresent",
      "PlxPci_EepromReadByOffset",     "PlxPci_EepromWriteByOffset",  "PlxPci_InterruptEnable",
      "PlxPci_InterruptDisable",       "PlxPci_NotificationRegisterFor", "PlxPci_NotificationWait",
      "PlxPci_NotificationCancel",     "PlxPci_DmaChannelOpen",       "PlxPci_DmaChannelClose",
      "PlxPci_DmaTransferUserBuffer",  "PlxPci_DmaStatus",            "PlxPci_DmaControl",
      "PlxPci_DeviceFind_Card_ByPciType", "PlxPci_DeviceOpen_Card_ByPciType"};
  static_assert(sizeof names / sizeof names[0] == 29);
  void* driver = dlopen("libplivexcap.so", RTLD_NOW | RTLD_NOLOAD);
  ASSERT_NE(driver, nullptr);
  for (const char* name : names) EXPECT_NE(dlsym(driver, name), nullptr) << name;
  dlclose(driver);
}

class PlxInertTest : public KernelTest {};

TEST_F(PlxInertTest, EveryCallSucceedsWithoutOutput) {
  Px5000TestDevice device;
  uint32_t count = 0;
  ASSERT_EQ(device.GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 16u);  // every search of the entry succeeds
  EXPECT_EQ(device.m_auiEveryCardModelNumber[0], 16u);
  EXPECT_EQ(device.FindCard(3), 1u);
  EXPECT_EQ(device.FindCard(16), 0u);
  EXPECT_EQ(device.OpenCard(), 1u);
  EXPECT_EQ(device.ResetCard(), 1u);
  uint64_t window = 0;
  EXPECT_EQ(device.MapBar(3, &window), 1u);
  EXPECT_EQ(window, 0u);
  uint32_t value = 0x1234;
  EXPECT_EQ(device.ReadBarRegister(3, 0x1C, &value), 1u);
  EXPECT_EQ(value, 0x1234u);  // no output written
  std::vector<uint8_t> buffer(64, 0xAB);
  EXPECT_EQ(device.OpenDmaChannel(0), 1u);
  EXPECT_EQ(device.DmaTransfer(0, buffer.data(), 0, 64, 1), 1u);
  EXPECT_EQ(buffer, std::vector<uint8_t>(64, 0xAB));
  EXPECT_EQ(device.RegisterDmaNotification(0), 1u);
  EXPECT_EQ(device.WaitDmaNotification(0), 1u);
  uint32_t version = 7;
  EXPECT_EQ(device.GetDriverVersion(&version), 1u);
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(device.CloseCard(), 1u);
}

TEST_F(PlxInertTest, TheAddedFindAnswersSuccessAndTypeFFFF) {
  PlxDeviceKey key = {};
  uint32_t type = 0;
  EXPECT_EQ(PlxPci_DeviceFind_Card_ByPciType(&key, 0, 0x9054, &type), kPlxSuccess);
  EXPECT_EQ(type, 0xFFFFu);
  EXPECT_EQ(key.tag, kPlxObjectValid);
  EXPECT_EQ(PlxPci_DeviceFind_Card_ByPciType(nullptr, 0, 0x9054, &type), kPlxNullParam);

  PlxDeviceObject object = {};
  EXPECT_EQ(PlxPci_DeviceOpen_Card_ByPciType(0, &key, &object, 0x9054), kPlxSuccess);
  EXPECT_EQ(object.tag, kPlxObjectValid);
  EXPECT_EQ(PlxPci_DeviceOpen_Card_ByPciType(0, &key, &object, 0x9054), kPlxAlreadyOpen);
  EXPECT_EQ(PlxPci_DeviceOpen_Card_ByPciType(0, &key, nullptr, 0x9054), kPlxNullParam);
}

TEST_F(PlxInertTest, NoHardwareAnswersFirst) {
  Px5000TestDevice device;
  device.m_uiNoHardware = 1;
  uint32_t count = 0;
  EXPECT_EQ(device.GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(device.FindDevice(0, 0), 1u);
  EXPECT_EQ(device.FindDevice(0, 1), 0u);
  EXPECT_EQ(device.FindDevice(1, 0), 0u);
  EXPECT_EQ(device.EnableLocalInterrupt(3), 1u);  // before the line check
}

// The added functions outside the driver: instance N of the bridge's driver is a device name.
struct NameServer {
  std::vector<std::u16string> opened;
  uint32_t config_word = 0x20005456;
  static HANDLE Open(void* self, LPCWSTR name) {
    static_cast<NameServer*>(self)->opened.push_back(name);
    return std::u16string(name) == u"\\\\.\\Plx9054_v631-3" ? reinterpret_cast<HANDLE>(0x77) : INVALID_HANDLE_VALUE;
  }
  static bool Control(void* self, HANDLE device, DWORD code, LPVOID, DWORD, LPVOID output, DWORD outputSize, LPDWORD,
                      BOOL* result) {
    if (device != reinterpret_cast<HANDLE>(0x77)) return false;
    if (code == kPlxConfigReadRequest && outputSize == sizeof(PlxConfigRequest))
      static_cast<PlxConfigRequest*>(output)->value[1] = static_cast<NameServer*>(self)->config_word;
    *result = TRUE;
    return true;
  }
  static bool Close(void*, HANDLE device) { return device == reinterpret_cast<HANDLE>(0x77); }
};

TEST_F(PlxInertTest, TheAddedFindReadsTheDeviceIdOfADriverInstance) {
  NameServer server;
  const ShimDeviceIo io = {&NameServer::Open, &NameServer::Control, &NameServer::Close};
  SetShimDeviceIo(&io, &server);
  PlxDeviceKey key = {};
  uint32_t type = 0;
  EXPECT_EQ(PlxPci_DeviceFind_Card_ByPciType(&key, 3, 0x9054, &type), kPlxSuccess);
  EXPECT_EQ(type, 0x2000u);
  EXPECT_EQ(PlxPci_DeviceFind_Card_ByPciType(&key, 4, 0x9054, &type), kPlxNoDevice);
  PlxDeviceObject object = {};
  EXPECT_EQ(PlxPci_DeviceOpen_Card_ByPciType(2, &key, &object, 0x9054), kPlxNoDevice);
  EXPECT_EQ(std::memcmp(&object.tag, "DIOV", 4), 0);
  SetShimDeviceIo(nullptr, nullptr);
  ASSERT_EQ(server.opened.size(), 3u);
  EXPECT_EQ(server.opened[1], u"\\\\.\\Plx9054_v631-4");
  char16_t name[64];
  PlxDeviceName(name, 64, 5, 0x8311);
  EXPECT_EQ(std::u16string(name), u"\\\\.\\Plx8311_v631-5");
}

// ---- the simulated bridge driver ----------------------------------------------------------------

class PlxDeviceTest : public PlxBridgeTest {
 protected:
  void SetUp() override {
    PlxBridgeTest::SetUp();
    AddCards("px5000", 2);
  }
  // Counts, finds and opens card `index`.
  void Open(Px5000TestDevice& device, uint32_t index) {
    uint32_t count = 0;
    ASSERT_EQ(device.GetDeviceCount(&count), 1u);
    ASSERT_EQ(device.FindCard(index), 1u);
    ASSERT_EQ(device.OpenCard(), 1u);
  }
};

TEST_F(PlxDeviceTest, CountsAndFindsEachCard) {
  Px5000TestDevice device;
  uint32_t count = 0;
  ASSERT_EQ(device.GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(device.FindCard(2), 0u);
  EXPECT_EQ(device.FindCard(16), 0u);
  ASSERT_EQ(device.FindCard(1), 1u);
  EXPECT_EQ(device.m_uiCardType, 0x5000u);
  ASSERT_EQ(device.OpenCard(), 1u);
  EXPECT_EQ(device.WriteBridgeRegister(0x40, 0x1234), 1u);
  EXPECT_EQ(Chip(1)->PeekRegister(0x40), 0x1234u);
  EXPECT_EQ(Chip(0)->PeekRegister(0x40), 0u);
  uint32_t type = 0;
  EXPECT_EQ(device.ReadBarRegister(3, 0x1C, &type), 1u);
  EXPECT_EQ(type, 0x5000u);
  EXPECT_EQ(device.CloseCard(), 1u);

  // The bridge maker's own ids find no card of ours.
  CPlx8311CardDevice plain;
  EXPECT_EQ(plain.GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 0u);
}

TEST_F(PlxDeviceTest, ACardOfTheGenericDmaDriverIsNotCountedButFindCardStillOpensIt) {
  std::string error;
  ASSERT_TRUE(cards_[0]->SetFault("plx-dma-driver", "", &error)) << error;
  Px5000TestDevice device;
  uint32_t count = 0;
  ASSERT_EQ(device.GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(device.FindCard(0), 1u);
  ASSERT_EQ(device.OpenCard(), 1u);
  EXPECT_EQ(device.WriteBridgeRegister(0x40, 7), 1u);
  EXPECT_EQ(Chip(0)->PeekRegister(0x40), 7u);
}

TEST_F(PlxDeviceTest, InterruptRecordsAndBadNumbersBeforeAnyCall) {
  Px5000TestDevice device;
  Open(device, 0);
  Driver().ClearLog();
  EXPECT_EQ(device.EnableLocalInterrupt(1), 1u);
  EXPECT_EQ(device.EnableLocalInterrupt(2), 1u);
  EXPECT_EQ(device.DisableLocalInterrupt(1), 1u);
  EXPECT_EQ(device.EnableDmaInterrupt(1), 1u);
  EXPECT_EQ(device.DisableDmaInterrupt(0), 1u);
  EXPECT_EQ(Driver().Log(),
            (Log{"IntEnable 0x05", "IntEnable 0x09", "IntDisable 0x04", "IntEnable 0x21", "IntDisable 0x11"}));
  Driver().ClearLog();
  EXPECT_EQ(device.EnableLocalInterrupt(0), 0u);
  EXPECT_EQ(device.EnableLocalInterrupt(3), 0u);
  EXPECT_EQ(device.DisableLocalInterrupt(3), 0u);
  EXPECT_EQ(device.EnableDmaInterrupt(2), 0u);
  EXPECT_EQ(device.DisableDmaInterrupt(2), 0u);
  EXPECT_EQ(device.RegisterLocalNotification(0), 0u);
  EXPECT_EQ(device.RegisterDmaNotification(2), 0u);
  EXPECT_EQ(device.WaitLocalNotification(3), 0u);
  EXPECT_EQ(device.WaitDmaNotification(2), 0u);
  EXPECT_EQ(device.CancelNotification(2), 0u);
  EXPECT_TRUE(Driver().Log().empty());
}

TEST_F(PlxDeviceTest, OpenNamesTheDmaMutexesAndCloseDeletesThem) {
  Px5000TestDevice device;
  EXPECT_FALSE(device.HasDmaMutex(0));
  Open(device, 1);
  EXPECT_STREQ(device.DmaMutexName(0), "TolvanePciBridgeDma0Mutex_21590_20480_1");
  EXPECT_STREQ(device.DmaMutexName(1), "TolvanePciBridgeDma1Mutex_21590_20480_1");
  EXPECT_TRUE(device.HasDmaMutex(0) && device.HasDmaMutex(1));
  uint32_t version = 0;
  EXPECT_EQ(device.GetDriverVersion(&version), 1u);
  EXPECT_EQ(version, 0x060301u);
  ASSERT_EQ(device.CloseCard(), 1u);
  EXPECT_FALSE(device.HasDmaMutex(0) || device.HasDmaMutex(1));
  // A chip removed while the card is open stays with its handle until the close, which still
  // deletes them and lets the chip go.
  ASSERT_EQ(device.OpenCard(), 1u);
  Driver().Remove(Chip(1));
  EXPECT_EQ(device.CloseCard(), 1u);
  EXPECT_FALSE(device.HasDmaMutex(0) || device.HasDmaMutex(1));
}

TEST_F(PlxDeviceTest, TransfersMoveCardMemoryAtTheBusRate) {
  Px5000TestDevice device;
  Open(device, 0);
  ASSERT_EQ(device.OpenDmaChannel(0), 1u);
  constexpr uint32_t kBytes = 829440;
  std::vector<uint8_t> out(kBytes), in(kBytes, 0);
  for (uint32_t i = 0; i < kBytes; i++) out[i] = static_cast<uint8_t>(i * 13 + 1);
  const int64_t start = now100ns();
  ASSERT_EQ(device.DmaTransfer(0, out.data(), 0x100000, kBytes, 0), 1u);
  EXPECT_GE(now100ns() - start, 41000);
  std::vector<uint8_t> card(kBytes);
  cards_[0]->Memory().Read(0x100000, card.data(), kBytes);
  EXPECT_EQ(card, out);
  ASSERT_EQ(device.DmaTransfer(0, in.data(), 0x100000, kBytes, 1), 1u);
  EXPECT_EQ(in, out);
  // A channel that was not opened moves nothing.
  EXPECT_EQ(device.DmaTransfer(1, in.data(), 0, 16, 1), 0u);
}

TEST_F(PlxDeviceTest, NotificationsComeAfterADoneTransferAndWaitsEndAfterTheirTimeOut) {
  Px5000TestDevice device;
  Open(device, 0);
  ASSERT_EQ(device.OpenDmaChannel(0), 1u);
  ASSERT_EQ(device.EnableDmaInterrupt(0), 1u);
  ASSERT_EQ(device.RegisterDmaNotification(0), 1u);
  std::vector<uint8_t> buffer(4096, 1);
  ASSERT_EQ(device.DmaTransfer(0, buffer.data(), 0, 4096, 0), 1u);
  EXPECT_EQ(device.WaitDmaNotification(0), 1u);
  const int64_t start = now100ns();
  EXPECT_EQ(device.WaitDmaNotification(0), 0u);
  EXPECT_EQ(now100ns() - start, 1000 * 10000);
  // With the DMA interrupt off no notification comes.
  ASSERT_EQ(device.DisableDmaInterrupt(0), 1u);
  ASSERT_EQ(device.DmaTransfer(0, buffer.data(), 0, 4096, 0), 1u);
  EXPECT_EQ(device.WaitDmaNotification(0), 0u);
}

TEST_F(PlxDeviceTest, ATransferThatNeverEndsIsPausedResumedAndAborted) {
  Px5000TestDevice device;
  Open(device, 0);
  ASSERT_EQ(device.OpenDmaChannel(0), 1u);
  std::string error;
  ASSERT_TRUE(cards_[0]->SetFault("dma-never", "", &error));
  std::vector<uint8_t> buffer(4096);
  Driver().ClearLog();
  const int64_t start = now100ns();
  EXPECT_EQ(device.DmaTransfer(0, buffer.data(), 0, 4096, 1), 0u);
  EXPECT_EQ(now100ns() - start, 1000 * 10000);
  EXPECT_EQ(Only(Driver().Log(), "DmaControl"),
            (Log{"DmaControl 0 0", "DmaControl 0 0", "DmaControl 0 2", "DmaControl 0 3"}));
  EXPECT_EQ(Only(Driver().Log(), "DmaStatus").size(), 5u);
  Driver().ClearLog();
  EXPECT_EQ(device.DmaTransfer(0, buffer.data(), 0, 4096, 1), 0u);
  EXPECT_EQ(Driver().Log(), (Log{"Dma 0 read 0x0 4096", "DmaStatus 0", "DmaControl 0 3", "DmaStatus 0"}));
  // Closing the busy channel resets the device and closes again.
  Driver().ClearLog();
  EXPECT_EQ(device.CloseDmaChannel(0), 1u);
  EXPECT_EQ(Driver().Log(), (Log{"DmaClose 0", "Reset", "DmaClose 0"}));
}

TEST_F(PlxDeviceTest, HostChipsetClasses) {
  Px5000TestDevice device;
  Open(device, 0);
  const struct {
    uint32_t id, type;
  } cases[] = {{0x25608086, 1000}, {0x1A308086, 1000}, {0x25708086, 2000}, {0x25808086, 3000}, {0x27708086, 4000},
               {0x29808086, 5000}, {0x29908086, 5000}, {0x29A08086, 5000}, {0x24488086, 100},  {0x25618086, 0},
               {0x14501022, 0}};
  for (const auto& c : cases) {
    Driver().SetHostBridgeId(c.id);
    uint32_t type = 77;
    EXPECT_EQ(device.GetMainBoardChipSetType(&type), 1u);
    EXPECT_EQ(type, c.type) << std::hex << c.id;
  }
}

TEST_F(PlxDeviceTest, UserPinsEepromAndBridgeRegisterBits) {
  Px5000TestDevice device;
  Open(device, 0);
  EXPECT_EQ(device.SetUserOutput(0, 1), 1u);
  EXPECT_EQ(Chip(0)->PeekRegister(0x6C), 1u << 16);
  Driver().ClearLog();
  EXPECT_EQ(device.SetUserOutput(0, 2), 0u);
  EXPECT_TRUE(Driver().Log().empty());
  EXPECT_EQ(device.SetUserOutput(0, 0), 1u);
  EXPECT_EQ(Chip(0)->PeekRegister(0x6C), 0u);
  uint32_t level = 9;
  EXPECT_EQ(device.ReadUserInput(0, &level), 1u);
  EXPECT_EQ(level, 0u);  // TDO of the chain at rest
  // The bit and field helpers on the space descriptor.
  EXPECT_EQ(device.SetBridgeRegisterBit(0x18, 6, 0), 1u);
  EXPECT_EQ(Chip(0)->PeekRegister(0x18) & 0x40, 0u);
  EXPECT_EQ(device.SetBridgeRegisterBit(0x18, 6, 2), 0u);
  EXPECT_EQ(device.SetBridgeRegisterField(0x18, 0x5, 8, 4), 1u);
  EXPECT_EQ(Chip(0)->PeekRegister(0x18), 0x500u);
  EXPECT_EQ(device.GetBridgeRegisterBit(0x18, 8, &level), 1u);
  EXPECT_EQ(level, 1u);
  // The EEPROM: a value written reads back; a read that fails still stores.
  EXPECT_EQ(device.IsEepromPresent(), 1u);
  EXPECT_EQ(device.WriteEeprom(8, 0xCAFE5456), 1u);
  uint32_t value = 0;
  EXPECT_EQ(device.ReadEeprom(8, &value), 1u);
  EXPECT_EQ(value, 0xCAFE5456u);
  value = 0xDEAD;
  EXPECT_EQ(device.ReadEeprom(0x400, &value), 0u);
  EXPECT_EQ(value, 0u);
  // The register window, once mapped, carries the bridge-register accesses.
  ASSERT_EQ(device.MapRegisterBar(), 1u);
  Driver().ClearLog();
  EXPECT_EQ(device.WriteBridgeRegister(0x44, 3), 1u);
  EXPECT_EQ(Chip(0)->PeekRegister(0x44), 3u);
  EXPECT_TRUE(Driver().Log().empty());
  EXPECT_EQ(device.UnmapRegisterBar(), 1u);
  EXPECT_EQ(device.m_uiRegisterBarMapped, 0u);
}

// ---- the JTAG programmer on the device -------------------------------------------------------------

namespace {
std::string ReadIdProgram(uint32_t id) {
  return "format 2\n"
         "action READ \"check the id\" : CHECKID\n"
         "procedure CHECKID\n"
         "  push 10\n  push 6\n  irscan32\n"
         "  push 32\n  push 0\n  drswap32\n"
         "  push " + std::to_string(id) + "\n  eq\n  jz BADID\n  ret\n"
         "BADID:\n  push 3\n  exit\n";
}
}  // namespace

TEST_F(PlxDeviceTest, JtagReadRunsOnTheCardsChainThroughTheDevice) {
  Px5000TestDevice device;
  uint32_t count = 0;
  ASSERT_EQ(device.GetDeviceCount(&count), 1u);
  CPlxJbcProgrammer prog(1, &device);
  std::vector<uint8_t> file = jbctest::assemble(ReadIdProgram(0x020B10DD));
  prog.LoadImageFromBuffer(file.data(), static_cast<uint32_t>(file.size()));
  Driver().ClearLog();
  EXPECT_EQ(prog.ActionRead(), 1u);
  EXPECT_EQ(prog.LastExitCode(), 0);
  EXPECT_EQ(cards_[1]->Chain()->state(), 1);
  EXPECT_EQ(cards_[0]->Chain()->rising_edges(), 0u);
  const Log log = Driver().Log();
  ASSERT_GE(log.size(), 7u);
  EXPECT_EQ(Log(log.begin(), log.begin() + 7),
            (Log{"Find 5456:5000 #1", "Open", "RegRead 0x18", "RegWrite 0x18", "Map 2", "RegRead 0x6c", "RegWrite 0x6c"}));
  // Closed again: the ready input back on, the output high, the window gone.
  EXPECT_EQ(Chip(1)->PeekRegister(0x18) & 0x40, 0x40u);
  EXPECT_EQ(Chip(1)->PeekRegister(0x6C) & (1u << 16), 1u << 16);
  EXPECT_EQ(log.back(), "Close");

  file = jbctest::assemble(ReadIdProgram(0x020B20DD));
  prog.LoadImageFromBuffer(file.data(), static_cast<uint32_t>(file.size()));
  EXPECT_EQ(prog.ActionRead(), 0u);
  EXPECT_EQ(prog.LastExitCode(), 3);
}
