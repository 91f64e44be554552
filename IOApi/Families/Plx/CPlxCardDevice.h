// Device I/O of the cards whose PCI side is a bridge chip (PCI 9054 on the Px2000io, PEX 8311 on
// the 0x5xxx models), over the bridge chip's API (`Platform/Plx/plx_api.h`): card search by an id
// table, open, reset, interrupts, DMA channels and transfers, notifications, the bridge's EEPROM,
// BAR mapping and BAR-space access, the bridge's own registers and user pins, the host chipset.
// Statuses other than success turn into 0; with the no-hardware flag every operation but those
// that say otherwise answers 1 without a call. The firmware programmers of the bridge cards drive
// the card through it too.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardDeviceBase.h"
#include "Platform/Plx/plx_api.h"

namespace iosdk {

// The bridge's register block (BAR 0): local space 0's descriptor and the user pins.
constexpr uint32_t kPlxSpace0Descriptor = 0x18;
constexpr uint32_t kPlxSpace0ReadyBit = 6;
constexpr uint32_t kPlxUserPins = 0x6C;
constexpr uint32_t kPlxUserOutputBit = 16;
constexpr uint32_t kPlxUserInputBit = 17;
// Time-outs of transfers and notification waits.
constexpr uint32_t kPlxWaitMs = 1000;

class CPlxCardDevice : public CCardDeviceBase {
 public:
  CPlxCardDevice();
  ~CPlxCardDevice() override;

  uint32_t GetDriverVersion(uint32_t* version) override;
  uint32_t GetDeviceCount(uint32_t* count) override;
  uint32_t FindDevice(uint32_t entry, uint32_t n) override;
  uint32_t FindCard(uint32_t index) override;
  uint32_t OpenCard() override;
  uint32_t CloseCard() override;
  uint32_t ResetCard() override;
  uint32_t EnableLocalInterrupt(uint32_t line) override;
  uint32_t DisableLocalInterrupt(uint32_t line) override;
  uint32_t EnableDmaInterrupt(uint32_t channel) override;
  uint32_t DisableDmaInterrupt(uint32_t channel) override;
  uint32_t OpenDmaChannel(uint32_t channel) override;
  uint32_t CloseDmaChannel(uint32_t channel) override;
  uint32_t LockDmaChannel(uint32_t channel) override;
  uint32_t UnlockDmaChannel(uint32_t channel) override;
  // (channel, user buffer, card address, length, direction: 0 host to card, else card to host).
  uint32_t DmaTransfer(uint32_t channel, void* buffer, uint32_t cardAddress, uint32_t length,
                       uint32_t direction) override;
  uint32_t RegisterLocalNotification(uint32_t line) override;
  uint32_t RegisterNotification(uint32_t line) override;
  uint32_t RegisterDmaNotification(uint32_t channel) override;
  uint32_t WaitLocalNotification(uint32_t line) override;
  uint32_t WaitNotification(uint32_t line) override;
  // Waits at most kPlxWaitMs.
  uint32_t WaitDmaNotification(uint32_t channel) override;
  uint32_t CancelNotification(uint32_t channel) override;
  uint32_t IsEepromPresent() override;
  // Stores the value whatever the status.
  uint32_t ReadEeprom(uint32_t offset, uint32_t* value) override;
  uint32_t WriteEeprom(uint32_t offset, uint32_t value) override;
  uint32_t MapBar(uint32_t bar, uint64_t* address) override;
  uint32_t UnmapBar(uint64_t* address) override;
  uint32_t MapRegisterBar() override;
  uint32_t UnmapRegisterBar() override;
  uint32_t ReadBarRegister(uint32_t bar, uint32_t offset, uint32_t* value) override;
  uint32_t WriteBarRegister(uint32_t bar, uint32_t offset, uint32_t value) override;
  uint32_t GetMainBoardChipSetType(uint32_t* type) override;
  // The size the open found for a BAR; 0 when none is known.
  uint32_t GetBarLength(uint32_t bar, uint64_t* length) override;

  // User pins: 1 here; the chip classes drive bridge register 0x6C.
  virtual uint32_t SetUserOutput(uint32_t line, uint32_t level);
  virtual uint32_t Reserved1(uint32_t) { return 1; }
  virtual uint32_t Reserved2(uint32_t) { return 1; }
  virtual uint32_t ReadUserInput(uint32_t line, uint32_t* level);

  // The bridge's own registers: through the mapped register window, else through the API.
  uint32_t ReadBridgeRegister(uint32_t offset, uint32_t* value);
  uint32_t WriteBridgeRegister(uint32_t offset, uint32_t value);
  // Level 0 clears, 1 sets; other levels and failed reads fail.
  virtual uint32_t SetBridgeRegisterBit(uint32_t offset, uint32_t bit, uint32_t level);
  uint32_t GetBridgeRegisterBit(uint32_t offset, uint32_t bit, uint32_t* level);
  uint32_t SetBridgeRegisterField(uint32_t offset, uint32_t value, uint32_t shift, uint32_t width);
  uint32_t ReadPciConfigRegister(uint32_t offset, uint32_t* value);
  uint32_t WritePciConfigRegister(uint32_t offset, uint32_t value);
  uint32_t FindDeviceByBridgeType(uint32_t entry, uint32_t n, uint32_t bridgeDeviceId, uint32_t* cardType);
  // Whether the process is a 32-bit process on 64-bit Windows; 0 when the query is not found.
  uint32_t IsWow64();
  // The index of the card the next OpenCard opens.
  void SetOpenIndex(uint32_t index) { m_uiCardIndex = index; }

  // Names of the two DMA channel mutexes OpenCard created (empty before).
  const char* DmaMutexName(uint32_t channel) const { return m_szDmaMutexName[channel ? 1 : 0]; }
  bool HasDmaMutex(uint32_t channel) const { return m_pDmaMutex[channel ? 1 : 0] != nullptr; }
  const PlxDeviceKey& Key() const { return m_key; }
  // A search found the card with the bridge maker's generic DMA driver serving it (such a card
  // is not counted).
  bool served_by_generic_driver() const { return m_generic_driver; }
  PlxDeviceObject* DeviceObject() { return &m_deviceObject; }

  static constexpr uint32_t kBridge9054 = 0x9054;
  static constexpr uint32_t kBridge8311 = 0x8311;
  static constexpr uint32_t kBridgeVendor = 0x10B5;

  uint32_t m_auiEveryCardModelNumber[kIdentityEntries] = {};
  // The 32-bit process branch: the bridge-driver instance of each card found, per chip.
  uint32_t m_auiInstance9054[kIdentityEntries] = {};
  uint32_t m_auiInstance8311[kIdentityEntries] = {};
  uint32_t m_uiCardType = 0;
  uint32_t m_uiVendorId = kBridgeVendor;
  uint32_t m_uiDeviceId = 0;
  uint32_t m_uiIndexInEntry = 0;
  uint32_t m_uiRegisterBarMapped = 0;
  uint64_t m_ullRegisterBarAddress = 0;

 protected:
  enum Notify { kNotifyLine1, kNotifyLine2, kNotifyDma0, kNotifyDma1, kNotifyGeneral, kNotifyCount };

  void FillKey(uint32_t vendorId, uint32_t deviceId);
  // The bridge a device id's instance lives under in the 32-bit branch.
  static uint32_t BridgeFor(uint32_t deviceId);
  uint32_t InterruptCall(bool enable, uint8_t sources);
  uint32_t Register(uint8_t sources, Notify which);
  uint32_t Wait(Notify which, uint64_t timeoutMs);
  PlxDeviceObject* Object() { return &m_deviceObject; }

  // The API's device object and notification objects, zero-filled, part of this object.
  PlxDeviceObject m_deviceObject = {};
  PlxDeviceKey m_key = {};
  bool m_generic_driver = false;
  PlxNotifyObject m_notify[kNotifyCount] = {};
  CMutex* m_pDmaMutex[2] = {nullptr, nullptr};
  char m_szDmaMutexName[2][64] = {};
};

// The two bridge chips: user output and input on bridge register 0x6C.
class CPlx9054CardDevice : public CPlxCardDevice {
 public:
  CPlx9054CardDevice() { m_uiDeviceId = kBridge9054; }
  uint32_t SetUserOutput(uint32_t line, uint32_t level) override;
  uint32_t ReadUserInput(uint32_t line, uint32_t* level) override;
};

class CPlx8311CardDevice : public CPlxCardDevice {
 public:
  CPlx8311CardDevice() { m_uiDeviceId = kBridge8311; }
  uint32_t GetDeviceCount(uint32_t* count) override { return CPlxCardDevice::GetDeviceCount(count); }
  uint32_t SetUserOutput(uint32_t line, uint32_t level) override;
  uint32_t ReadUserInput(uint32_t line, uint32_t* level) override;
};

// The user pins of both chips: level 1 sets, 0 clears bit 16; bit 17 is the input.
uint32_t PlxSetUserOutput(CPlxCardDevice* device, uint32_t level);
uint32_t PlxReadUserInput(CPlxCardDevice* device, uint32_t* level);

// The two functions the system adds to the bridge API (exported with it) and their name builder.
// Request code of the configuration-register read sent to a driver instance.
constexpr uint32_t kPlxConfigReadRequest = 0x22202C;
// The request record: key copy, status, configuration offset, value read.
struct PlxConfigRequest {
  PlxDeviceKey key;
  uint32_t status;
  uint32_t value[2];  // in: offset, all ones; out: [1] the register
  uint8_t reserved[88];
};
static_assert(sizeof(PlxConfigRequest) == 136);
// Opens the device name of bridge-driver instance `index` ("\\.\Plx9054_v631-3"); 1 when opened.
uint32_t PlxDeviceNameForPciType(uint64_t* handle, uint8_t index, uint32_t bridgeDeviceId);
// The name it opens, for `index` and the bridge.
void PlxDeviceName(char16_t* name, size_t count, uint8_t index, uint32_t bridgeDeviceId);

}  // namespace iosdk

extern "C" {
PLX_STATUS PlxPci_DeviceFind_Card_ByPciType(PlxDeviceKey* key, uint8_t index, uint32_t bridgeDeviceId,
                                            uint32_t* cardPciType);
PLX_STATUS PlxPci_DeviceOpen_Card_ByPciType(uint8_t index, PlxDeviceKey* key, PlxDeviceObject* device,
                                            uint32_t bridgeDeviceId);
}
