/*
 * Finds, opens and drives one bridge card through the PLX API, turning its status codes into 1 for
 * success and 0 for failure. GetDeviceCount must run before FindCard, since it fills the per-entry
 * counts from which a card index is resolved; FindCard leaves the chosen key in m_key for
 * OpenCard, and the interrupt, DMA, EEPROM and register calls then work on the opened device
 * object. Many calls return 1 at once when m_uiNoHardware is set, often leaving output arguments
 * untouched. The functions at the end look up and open cards by device name, for the path where
 * several card types share a bridge driver.
 */
#include "IOApi/Families/Plx/CPlxCardDevice.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace iosdk {

namespace {
bool ok(PLX_STATUS status) { return status == kPlxSuccess; }
uint32_t result(PLX_STATUS status) { return ok(status) ? 1 : 0; }
// Wait time of an endless wait.
constexpr uint64_t kForever = 0xFFFFFFFFu;
// Driver-name position of the maker's generic DMA driver: its devices are no cards of ours.
constexpr uint8_t kGenericDmaDriver = kPlxDmaDriverIndex;
}  // namespace

// Starts with a single identity entry that has just its vendor set here; GetDeviceCount searches
// as many entries as m_uiIdentityCount says, up to kIdentityEntries.
CPlxCardDevice::CPlxCardDevice() {
  m_uiIdentityCount = 1;
  m_auiIdentityVendor[0] = kBridgeVendor;
}

// Releases the notification events and the DMA mutexes but does not close the device; that takes a
// CloseCard call beforehand. CloseCard nulls the mutex pointers it deletes, so running both is
// harmless for them.
CPlxCardDevice::~CPlxCardDevice() {
  for (auto& n : m_notify)
    if (n.event) CloseHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(n.event)));
  for (auto& m : m_pDmaMutex) {
    delete m;
    m = nullptr;
  }
}

// Resets the whole key to wildcards except vendor and device id. A search may write what it found
// into the key, so it is refilled before each search; otherwise the last card's position would
// narrow the next one.
void CPlxCardDevice::FillKey(uint32_t vendorId, uint32_t deviceId) {
  m_key.bus = kPlxAnyByte;
  m_key.slot = kPlxAnyByte;
  m_key.function = kPlxAnyByte;
  m_key.vendor_id = static_cast<uint16_t>(vendorId);
  m_key.device_id = static_cast<uint16_t>(deviceId);
  m_key.sub_vendor_id = kPlxAnyId;
  m_key.sub_device_id = kPlxAnyId;
  m_key.revision = kPlxAnyByte;
}

// Device ids outside the three listed fall to the 8311, unknown ones included. The answer selects
// both the driver name to open and the instance table to use.
uint32_t CPlxCardDevice::BridgeFor(uint32_t deviceId) {
  return deviceId == 0x2000 || deviceId == 0x2200 || deviceId == 0x1100 ? kBridge9054 : kBridge8311;
}

// Tests whether kernel32 exports IsWow64Process and does not call it, so a 1 says that the
// function exists, not that this process runs under WOW64.
uint32_t CPlxCardDevice::IsWow64() {
  HMODULE kernel = GetModuleHandleW(u"kernel32");
  return GetProcAddress(kernel, "IsWow64Process") != nullptr ? 1 : 0;
}

uint32_t CPlxCardDevice::GetDriverVersion(uint32_t* version) {
  if (m_uiNoHardware) return 1;
  uint8_t major = 0, minor = 0, revision = 0;
  PLX_STATUS s = PlxPci_DriverVersion(Object(), &major, &minor, &revision);
  // Packs one byte per part: 6, 3, 1 becomes 0x060301, so versions compare correctly as plain
  // numbers.
  if (version) *version = (uint32_t(major) << 16) + (uint32_t(minor) << 8) + revision;
  return result(s);
}

// Tries every instance number for each identity entry without stopping at the first miss, and
// stores the hits per entry for FindCard. It returns 1 even if no card is found, so callers must
// look at the count.
uint32_t CPlxCardDevice::GetDeviceCount(uint32_t* count) {
  *count = 0;
  if (m_uiNoHardware) {
    *count = 1;
    return 1;
  }
  const uint32_t entries = m_uiIdentityCount < kIdentityEntries ? m_uiIdentityCount : kIdentityEntries;
  // Decided once from the first entry's device id, so one search method serves the whole table.
  const bool branch = IsWow64() && m_auiIdentityThird[0] <= 0x9000;
  for (uint32_t t = 0; t < entries; t++) {
    uint32_t found = 0;
    for (uint32_t n = 0; n < kIdentityEntries; n++) {
      if (!branch) {
        if (FindDevice(t, n)) {
          (*count)++;
          found++;
        }
        continue;
      }
      // The 32-bit branch: each card of the entry keeps the instance it was found under.
      const uint32_t bridge = BridgeFor(m_auiIdentityThird[0]);
      uint32_t type = 0;
      // Several card types can answer under one bridge driver, so a hit counts only if the type
      // read back equals this entry's device id. The instance is stored under the running card
      // number: if the second card overall answers at instance 3, slot 1 holds 3. The limit on the
      // count keeps that write inside the table.
      if (FindDeviceByBridgeType(t, n, bridge, &type) && type == m_auiIdentityThird[t] && *count < kIdentityEntries) {
        (bridge == kBridge9054 ? m_auiInstance9054 : m_auiInstance8311)[*count] = n;
        (*count)++;
        found++;
      }
    }
    m_auiEveryCardModelNumber[t] = found;
  }
  return 1;
}

// Fills m_key and asks for the n-th device matching the entry. With no hardware, exactly one card
// is simulated, at entry 0, instance 0.
uint32_t CPlxCardDevice::FindDevice(uint32_t entry, uint32_t n) {
  if (m_uiNoHardware) return entry == 0 && n == 0 ? 1 : 0;
  if (entry >= kIdentityEntries) return 0;
  FillKey(m_auiIdentityVendor[entry], m_auiIdentityThird[entry]);
  PLX_STATUS s = PlxPci_DeviceFind(&m_key, static_cast<uint8_t>(n));
  // Checked before the status, so a device held by the generic DMA driver is never counted; a
  // successful hit is merely remembered in m_generic_driver.
  if (m_key.driver_index == kGenericDmaDriver) {
    if (s == kPlxSuccess) m_generic_driver = true;
    return 0;
  }
  return result(s);
}

// Writes the card type only on the path that searches by device name; after a plain search the
// caller's variable keeps its old value.
uint32_t CPlxCardDevice::FindDeviceByBridgeType(uint32_t entry, uint32_t n, uint32_t bridgeDeviceId,
                                                uint32_t* cardType) {
  if (entry >= kIdentityEntries) return 0;
  FillKey(m_auiIdentityVendor[entry], m_auiIdentityThird[entry]);
  PLX_STATUS s;
  if (!IsWow64() || m_auiIdentityThird[0] > 0x9000) {
    s = PlxPci_DeviceFind(&m_key, static_cast<uint8_t>(n));
  } else {
    s = PlxPci_DeviceFind_Card_ByPciType(&m_key, static_cast<uint8_t>(n), bridgeDeviceId, cardType);
  }
  return result(s);
}

// Turns a running card index into an identity entry and a position within it, then searches again
// to fill m_key. With counts 2, 0, 1, index 2 passes the first entry, skips the empty one and
// lands on the third at position 0. An index beyond the total returns 0 before any member is
// changed.
uint32_t CPlxCardDevice::FindCard(uint32_t index) {
  if (m_uiNoHardware) return 1;
  if (index >= kIdentityEntries) return 0;
  uint32_t before = 0;
  uint32_t entry = kIdentityEntries;
  for (uint32_t t = 0; t < kIdentityEntries; t++) {
    if (m_auiEveryCardModelNumber[t] == 0) continue;
    if (index < before + m_auiEveryCardModelNumber[t]) {
      entry = t;
      break;
    }
    before += m_auiEveryCardModelNumber[t];
  }
  if (entry == kIdentityEntries) return 0;
  m_uiCardType = m_auiIdentityType[entry];
  m_uiDeviceCardCode = m_uiCardType;
  m_uiVendorId = m_auiIdentityVendor[entry];
  m_uiDeviceId = m_auiIdentityThird[entry];
  m_uiIndexInEntry = index - before;
  FillKey(m_uiVendorId, m_uiDeviceId);
  PLX_STATUS s;
  if (!IsWow64() || m_uiDeviceId == 0x9030) {
    s = PlxPci_DeviceFind(&m_key, static_cast<uint8_t>(m_uiIndexInEntry));
  } else {
    const uint32_t bridge = BridgeFor(m_uiDeviceId);
    const uint32_t* instances = bridge == kBridge9054 ? m_auiInstance9054 : m_auiInstance8311;
    // The type read back is not compared again; GetDeviceCount matched it when it recorded the
    // instance.
    uint32_t type = 0;
    s = PlxPci_DeviceFind_Card_ByPciType(&m_key, static_cast<uint8_t>(instances[index]), bridge, &type);
  }
  if (!ok(s)) return 0;
  m_uiCardIndex = m_uiIndexInEntry;
  // The found function's subsystem ids, which choose the FPGA's control-register layout; a search
  // that reports none leaves them.
  if (m_key.sub_vendor_id != 0xFFFF && m_key.sub_device_id != 0xFFFF) {
    m_uiSubsystemVendorId = m_key.sub_vendor_id;
    m_uiSubsystemId = m_key.sub_device_id;
  }
  return 1;
}

// Opens the card that m_key describes, so FindCard must have succeeded first. The DMA mutexes are
// created once the device is open; until then LockDmaChannel has nothing to lock.
uint32_t CPlxCardDevice::OpenCard() {
  if (m_uiNoHardware) return 1;
  PLX_STATUS s;
  if (!IsWow64() || m_uiDeviceId == 0x9030) {
    s = PlxPci_DeviceOpen(&m_key, Object());
  } else {
    const uint32_t bridge = BridgeFor(m_uiDeviceId);
    const uint32_t* instances = bridge == kBridge9054 ? m_auiInstance9054 : m_auiInstance8311;
    const uint32_t at = m_uiCardIndex < kIdentityEntries ? m_uiCardIndex : 0;
    s = PlxPci_DeviceOpen_Card_ByPciType(static_cast<uint8_t>(instances[at]), &m_key, Object(), bridge);
  }
  if (!ok(s)) return 0;
  for (uint32_t c = 0; c < 2; c++) {
    std::snprintf(m_szDmaMutexName[c], sizeof m_szDmaMutexName[c], "TolvanePciBridgeDma%uMutex_%u_%u_%u", c,
                  m_uiVendorId, m_uiDeviceId, m_uiCardIndex);
    // A second open replaces the mutexes of the first.
    delete m_pDmaMutex[c];
    m_pDmaMutex[c] = new CMutex(FALSE, nullptr);
  }
  return 1;
}

uint32_t CPlxCardDevice::CloseCard() {
  if (m_uiNoHardware) return 1;
  // A local-line notification still registered (the field interrupt's, which no close cancels)
  // goes with the device: none is left in the bridge driver.
  for (Notify n : {kNotifyLine1, kNotifyLine2, kNotifyGeneral})
    if (m_notify[n].tag == kPlxObjectValid) PlxPci_NotificationCancel(Object(), &m_notify[n]);
  // Comes after the cancellations, which need the device object still open. If the close fails,
  // the mutexes are kept, so the DMA locks go on working.
  if (!ok(PlxPci_DeviceClose(Object()))) return 0;
  for (auto& m : m_pDmaMutex) {
    delete m;
    m = nullptr;
  }
  return 1;
}

uint32_t CPlxCardDevice::ResetCard() {
  if (m_uiNoHardware) return 1;
  if (card_gone()) return 0;
  return result(PlxPci_DeviceReset(Object()));
}

// Starts from a zeroed record, so the call names no interrupt source beyond those in the mask.
uint32_t CPlxCardDevice::InterruptCall(bool enable, uint8_t sources) {
  PlxInterrupt record = {};
  record.sources = sources;
  return result(enable ? PlxPci_InterruptEnable(Object(), &record) : PlxPci_InterruptDisable(Object(), &record));
}

uint32_t CPlxCardDevice::EnableLocalInterrupt(uint32_t line) {
  if (m_uiNoHardware) return 1;
  if (line != 1 && line != 2) return 0;
  // The PCI source is enabled together with the line, because a local source has to pass through
  // it to reach the host.
  return InterruptCall(true, kPlxIntPci | (line == 1 ? kPlxIntLocal1 : kPlxIntLocal2));
}

uint32_t CPlxCardDevice::DisableLocalInterrupt(uint32_t line) {
  if (m_uiNoHardware) return 1;
  if (line != 1 && line != 2) return 0;
  // Names the line alone and leaves out the PCI source, which other enabled sources may still
  // need.
  return InterruptCall(false, line == 1 ? kPlxIntLocal1 : kPlxIntLocal2);
}

uint32_t CPlxCardDevice::EnableDmaInterrupt(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (channel > 1) return 0;
  // The shift relies on the bit of channel 1 lying directly above that of channel 0; the check on
  // the channel keeps it from reaching other sources.
  return InterruptCall(true, kPlxIntPci | static_cast<uint8_t>(kPlxIntDma0 << channel));
}

uint32_t CPlxCardDevice::DisableDmaInterrupt(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (channel > 1) return 0;
  return InterruptCall(false, kPlxIntPci | static_cast<uint8_t>(kPlxIntDma0 << channel));
}

uint32_t CPlxCardDevice::OpenDmaChannel(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  PlxDmaProperties properties = {};
  properties.bus_flags = 0x07;
  properties.width = 2;
  return result(PlxPci_DmaChannelOpen(Object(), static_cast<uint8_t>(channel), &properties));
}

// A channel that is still transferring refuses to close, so the device is reset and the close
// tried once more. The reset is addressed to the device, not the channel, so work on the other
// channel is exposed to it too.
uint32_t CPlxCardDevice::CloseDmaChannel(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  PLX_STATUS s = PlxPci_DmaChannelClose(Object(), static_cast<uint8_t>(channel));
  if (s == kPlxDmaInProgress) {
    PlxPci_DeviceReset(Object());
    s = PlxPci_DmaChannelClose(Object(), static_cast<uint8_t>(channel));
  }
  return result(s);
}

// Channel 0 has its own mutex and any other number shares the second. Before OpenCard or after
// CloseCard the pointer is null and the call reports success without locking. Each lock needs an
// UnlockDmaChannel with the same channel.
uint32_t CPlxCardDevice::LockDmaChannel(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (CMutex* m = m_pDmaMutex[channel != 0 ? 1 : 0]) m->Lock();
  return 1;
}

uint32_t CPlxCardDevice::UnlockDmaChannel(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (CMutex* m = m_pDmaMutex[channel != 0 ? 1 : 0]) m->Unlock();
  return 1;
}

// Hands the caller's buffer to the driver and waits at most kPlxWaitMs for completion. It takes no
// mutex itself; callers sharing a channel bracket it with LockDmaChannel and UnlockDmaChannel.
// After a timeout or a busy channel it tries to abort, yet still returns 0, and part of the data
// may already have moved.
uint32_t CPlxCardDevice::DmaTransfer(uint32_t channel, void* buffer, uint32_t cardAddress, uint32_t length,
                                     uint32_t direction) {
  if (m_uiNoHardware) return 1;
  if (card_gone()) return 0;
  PlxDmaParams params = {};
  params.user_address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(buffer));
  params.local_address = cardAddress;
  params.byte_count = length;
  params.direction = direction != 0 ? 1 : 0;
  const uint8_t ch = static_cast<uint8_t>(channel);
  PLX_STATUS s = PlxPci_DmaTransferUserBuffer(Object(), ch, &params, kPlxWaitMs);
  if (s == kPlxSuccess) return 1;
  if (s == kPlxWaitTimeout) {
    // Pause twice, resume, abort, each after a status look.
    for (uint32_t command : {kPlxDmaPause, kPlxDmaPause, kPlxDmaResume, kPlxDmaAbort}) {
      PlxPci_DmaStatus(Object(), ch);
      PlxPci_DmaControl(Object(), ch, command);
    }
    PlxPci_DmaStatus(Object(), ch);
  } else if (s == kPlxDmaInProgress) {
    PlxPci_DmaStatus(Object(), ch);
    PlxPci_DmaControl(Object(), ch, kPlxDmaAbort);
    PlxPci_DmaStatus(Object(), ch);
  }
  return 0;
}

// Each Notify value owns one slot in m_notify. Wait and the cancel calls must name the slot used
// here, since the driver's event is kept in it.
uint32_t CPlxCardDevice::Register(uint8_t sources, Notify which) {
  PlxInterrupt record = {};
  record.sources = sources;
  return result(PlxPci_NotificationRegisterFor(Object(), &record, &m_notify[which]));
}

uint32_t CPlxCardDevice::Wait(Notify which, uint64_t timeoutMs) {
  if (card_gone()) return 0;
  return result(PlxPci_NotificationWait(Object(), &m_notify[which], timeoutMs));
}

uint32_t CPlxCardDevice::RegisterLocalNotification(uint32_t line) {
  if (m_uiNoHardware) return 1;
  if (line != 1 && line != 2) return 0;
  return Register(line == 1 ? kPlxIntLocal1 : kPlxIntLocal2, line == 1 ? kNotifyLine1 : kNotifyLine2);
}

uint32_t CPlxCardDevice::RegisterNotification(uint32_t /*line*/) {
  if (m_uiNoHardware) return 1;
  return Register(kPlxIntLocal1, kNotifyGeneral);
}

uint32_t CPlxCardDevice::RegisterDmaNotification(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (channel > 1) return 0;
  return Register(static_cast<uint8_t>(kPlxIntDma0 << channel), channel == 0 ? kNotifyDma0 : kNotifyDma1);
}

// Returns 0 for a timeout, a vanished card and a driver error alike, so the caller cannot tell
// them apart.
uint32_t CPlxCardDevice::WaitLocalNotification(uint32_t line) {
  if (m_uiNoHardware) return 1;
  if (line != 1 && line != 2) return 0;
  return Wait(line == 1 ? kNotifyLine1 : kNotifyLine2, kPlxWaitMs);
}

uint32_t CPlxCardDevice::WaitNotification(uint32_t /*line*/) {
  if (m_uiNoHardware) return 1;
  return Wait(kNotifyGeneral, kPlxWaitMs);
}

uint32_t CPlxCardDevice::WaitDmaNotification(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (channel > 1) return 0;
  // A transfer whose notification never comes must not hold its caller for ever.
  return Wait(channel == 0 ? kNotifyDma0 : kNotifyDma1, kPlxWaitMs);
}

// Covers the two DMA slots only; the local-line slots are cancelled in CloseCard.
uint32_t CPlxCardDevice::CancelNotification(uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (channel > 1) return 0;
  return result(PlxPci_NotificationCancel(Object(), &m_notify[channel == 0 ? kNotifyDma0 : kNotifyDma1]));
}

uint32_t CPlxCardDevice::IsEepromPresent() {
  if (m_uiNoHardware) return 1;
  PLX_STATUS s = kPlxFailed;
  uint8_t present = PlxPci_EepromPresent(Object(), &s);
  // Needs both a good status and a present value of exactly 1; another value counts as no EEPROM.
  return ok(s) && present == 1 ? 1 : 0;
}

// A vanished card reads as all ones with success, as a PCI read from an absent device does, so
// callers have to recognise 0xFFFFFFFF themselves. The offset is cut to 16 bits.
uint32_t CPlxCardDevice::ReadEeprom(uint32_t offset, uint32_t* value) {
  if (m_uiNoHardware) return 1;
  if (card_gone()) {
    *value = 0xFFFFFFFF;
    return 1;
  }
  uint32_t v = 0;
  PLX_STATUS s = PlxPci_EepromReadByOffset(Object(), static_cast<uint16_t>(offset), &v);
  *value = v;
  return result(s);
}

uint32_t CPlxCardDevice::WriteEeprom(uint32_t offset, uint32_t value) {
  if (m_uiNoHardware) return 1;
  if (card_gone()) return 1;
  return result(PlxPci_EepromWriteByOffset(Object(), static_cast<uint16_t>(offset), value));
}

// The address is input and output: its old value is passed to the driver, and whatever comes back
// is stored even if the mapping fails.
uint32_t CPlxCardDevice::MapBar(uint32_t bar, uint64_t* address) {
  if (m_uiNoHardware) return 1;
  void* va = reinterpret_cast<void*>(static_cast<uintptr_t>(*address));
  PLX_STATUS s = PlxPci_PciBarMap(Object(), static_cast<uint8_t>(bar), &va);
  *address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(va));
  return result(s);
}

uint32_t CPlxCardDevice::UnmapBar(uint64_t* address) {
  if (m_uiNoHardware) return 1;
  void* va = reinterpret_cast<void*>(static_cast<uintptr_t>(*address));
  PLX_STATUS s = PlxPci_PciBarUnmap(Object(), &va);
  *address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(va));
  return result(s);
}

// Maps BAR 0 through a local variable, so a failed attempt leaves the stored address alone. Once
// it succeeds, ReadBridgeRegister and WriteBridgeRegister go through memory instead of the driver.
uint32_t CPlxCardDevice::MapRegisterBar() {
  uint64_t address = 0;
  uint32_t r = MapBar(0, &address);
  if (r) {
    m_ullRegisterBarAddress = address;
    m_uiRegisterBarMapped = 1;
  }
  return r;
}

uint32_t CPlxCardDevice::UnmapRegisterBar() {
  uint32_t r = UnmapBar(&m_ullRegisterBarAddress);
  if (r) m_uiRegisterBarMapped = 0;
  return r;
}

uint32_t CPlxCardDevice::ReadBarRegister(uint32_t bar, uint32_t offset, uint32_t* value) {
  if (m_uiNoHardware) return 1;
  if (card_gone()) {
    *value = 0xFFFFFFFF;
    return 1;
  }
  return result(PlxPci_PciBarSpaceRead(Object(), static_cast<uint8_t>(bar), offset, value, 4, 32, 1));
}

uint32_t CPlxCardDevice::WriteBarRegister(uint32_t bar, uint32_t offset, uint32_t value) {
  if (m_uiNoHardware) return 1;
  if (card_gone()) return 1;
  return result(PlxPci_PciBarSpaceWrite(Object(), static_cast<uint8_t>(bar), offset, &value, 4, 32, 1));
}

// Takes the size from the opened device object without asking the driver. A BAR above 5 or an
// unused one gives length 0 and returns 0.
uint32_t CPlxCardDevice::GetBarLength(uint32_t bar, uint64_t* length) {
  uint64_t size = bar < 6 ? Object()->bar_size[bar] : 0;
  if (length) *length = size;
  return size != 0 ? 1 : 0;
}

// Reads the id of the device at bus 0, slot 0, function 0, normally the host bridge, with the
// vendor in the low half and the device in the high half. A failed read gives type 0 but still
// returns 1.
uint32_t CPlxCardDevice::GetMainBoardChipSetType(uint32_t* type) {
  if (m_uiNoHardware) return 1;
  PLX_STATUS s = kPlxFailed;
  const uint32_t id = PlxPci_PciRegisterRead(0, 0, 0, 0, &s);
  if (!ok(s)) {
    *type = 0;
    return 1;
  }
  switch (id) {
    case 0x25608086:
    case 0x1A308086:
      *type = 1000;
      break;
    case 0x25708086:
      *type = 2000;
      break;
    case 0x25808086:
      *type = 3000;
      break;
    case 0x27708086:
      *type = 4000;
      break;
    case 0x29808086:
    case 0x29908086:
    case 0x29A08086:
      *type = 5000;
      break;
    // For the same vendor, an unlisted device below 0x2560 gives 100 and a higher one 0:
    // 0x12378086 yields 100, 0x2A008086 yields 0. Device 0x1A30 is also below that limit, but its
    // own case catches it first.
    default:
      *type = (id & 0xFFFF) == 0x8086 && (id >> 16) < 0x2560 ? 100 : 0;
  }
  return 1;
}

// The base has no user pins: it reports success and leaves the input level unwritten. The
// bridge-specific classes override both calls.
uint32_t CPlxCardDevice::SetUserOutput(uint32_t, uint32_t) { return 1; }
uint32_t CPlxCardDevice::ReadUserInput(uint32_t, uint32_t*) { return 1; }

uint32_t CPlxCardDevice::ReadBridgeRegister(uint32_t offset, uint32_t* value) {
  if (card_gone()) {
    *value = 0xFFFFFFFF;
    return 1;
  }
  // Both tests are needed: with no hardware, MapRegisterBar sets the flag while the address stays
  // 0, and the flag alone would lead to a null access.
  if (m_uiRegisterBarMapped && m_ullRegisterBarAddress) {
    *value = READ_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(static_cast<uintptr_t>(m_ullRegisterBarAddress)) +
                                 offset / 4);
    return 1;
  }
  PLX_STATUS s = kPlxFailed;
  uint32_t v = PlxPci_PlxRegisterRead(Object(), offset, &s);
  if (!ok(s)) return 0;
  *value = v;
  return 1;
}

uint32_t CPlxCardDevice::WriteBridgeRegister(uint32_t offset, uint32_t value) {
  if (card_gone()) return 1;
  if (m_uiRegisterBarMapped && m_ullRegisterBarAddress) {
    WRITE_REGISTER_ULONG(reinterpret_cast<volatile ULONG*>(static_cast<uintptr_t>(m_ullRegisterBarAddress)) + offset / 4,
                         value);
    return 1;
  }
  return result(PlxPci_PlxRegisterWrite(Object(), offset, value));
}

// Reads the register, changes one bit and writes it back. No lock spans the two accesses, so
// callers changing the same register must take turns, or one change is lost.
uint32_t CPlxCardDevice::SetBridgeRegisterBit(uint32_t offset, uint32_t bit, uint32_t level) {
  if (level > 1 || bit > 31) return 0;
  uint32_t reg = 0;
  if (!ReadBridgeRegister(offset, &reg)) return 0;
  reg = level ? (reg | (1u << bit)) : (reg & ~(1u << bit));
  return WriteBridgeRegister(offset, reg);
}

uint32_t CPlxCardDevice::GetBridgeRegisterBit(uint32_t offset, uint32_t bit, uint32_t* level) {
  uint32_t reg = 0;
  if (bit > 31 || !ReadBridgeRegister(offset, &reg)) return 0;
  *level = (reg >> bit) & 1u;
  return 1;
}

// Replaces a field and keeps the bits around it: value 5 at shift 8, width 4 gives mask 0xF00 and
// writes 0x500 there. Value bits beyond the width are dropped, so 0x1F would write 0xF00.
uint32_t CPlxCardDevice::SetBridgeRegisterField(uint32_t offset, uint32_t value, uint32_t shift, uint32_t width) {
  uint32_t reg = 0;
  if (shift > 31 || !ReadBridgeRegister(offset, &reg)) return 0;
  // Shifting a 32-bit value by 32 is undefined in C++, so a full-width field gets its mask
  // directly.
  const uint32_t ones = width >= 32 ? 0xFFFFFFFFu : (1u << width) - 1;
  const uint32_t mask = ones << shift;
  reg = (reg & ~mask) | ((value << shift) & mask);
  return WriteBridgeRegister(offset, reg);
}

// Leaves the output untouched if the driver reports an error, unlike ReadEeprom, which stores its
// result in either case.
uint32_t CPlxCardDevice::ReadPciConfigRegister(uint32_t offset, uint32_t* value) {
  if (card_gone()) {
    *value = 0xFFFFFFFF;
    return 1;
  }
  PLX_STATUS s = kPlxFailed;
  uint32_t v = PlxPci_PciRegisterReadFast(Object(), static_cast<uint16_t>(offset), &s);
  if (!ok(s)) return 0;
  *value = v;
  return 1;
}

uint32_t CPlxCardDevice::WritePciConfigRegister(uint32_t offset, uint32_t value) {
  if (card_gone()) return 1;
  return result(PlxPci_PciRegisterWriteFast(Object(), static_cast<uint16_t>(offset), value));
}

// Shared by both bridge classes, whose user pins are reached through the same register. The output
// bit is changed by read and write-back, so the other bits keep the values just read.
uint32_t PlxSetUserOutput(CPlxCardDevice* device, uint32_t level) {
  if (level > 1) return 0;
  uint32_t reg = 0;
  if (!device->ReadBridgeRegister(kPlxUserPins, &reg)) return 0;
  reg = level ? (reg | (1u << kPlxUserOutputBit)) : (reg & ~(1u << kPlxUserOutputBit));
  return device->WriteBridgeRegister(kPlxUserPins, reg);
}

uint32_t PlxReadUserInput(CPlxCardDevice* device, uint32_t* level) {
  uint32_t reg = 0;
  if (!device->ReadBridgeRegister(kPlxUserPins, &reg)) return 0;
  *level = (reg >> kPlxUserInputBit) & 1u;
  return 1;
}

uint32_t CPlx9054CardDevice::SetUserOutput(uint32_t, uint32_t level) { return PlxSetUserOutput(this, level); }
uint32_t CPlx9054CardDevice::ReadUserInput(uint32_t, uint32_t* level) { return PlxReadUserInput(this, level); }
uint32_t CPlx8311CardDevice::SetUserOutput(uint32_t, uint32_t level) { return PlxSetUserOutput(this, level); }
uint32_t CPlx8311CardDevice::ReadUserInput(uint32_t, uint32_t* level) { return PlxReadUserInput(this, level); }

// ---- the functions added to the bridge API --------------------------------------------------------

void PlxDeviceName(char16_t* name, size_t count, uint8_t index, uint32_t bridgeDeviceId) {
  char text[64];
  int n = std::snprintf(text, sizeof text, "%sPlx%x", "\\\\.\\", bridgeDeviceId);
  n += std::snprintf(text + n, sizeof text - n, "_v%d%d%d", 6, 3, 1);
  if (std::strstr(text, "PlxSvc") == nullptr) std::snprintf(text + n, sizeof text - n, "-%d", index);
  size_t i = 0;
  // Widens the ASCII text and stops one short of count, which leaves room for the terminator.
  for (; i + 1 < count && text[i]; i++) name[i] = static_cast<char16_t>(text[i]);
  if (count) name[i] = 0;
}

// Opens the named device as well as building its name. The caller owns the handle and must close
// it; on failure the output holds INVALID_HANDLE_VALUE, not 0.
uint32_t PlxDeviceNameForPciType(uint64_t* handle, uint8_t index, uint32_t bridgeDeviceId) {
  char16_t name[64];
  PlxDeviceName(name, 64, index, bridgeDeviceId);
  HANDLE h = CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  *handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(h));
  return h != INVALID_HANDLE_VALUE ? 1 : 0;
}

}  // namespace iosdk

using namespace iosdk;

// Opens instance index of the bridge driver for a moment to read which card sits behind it.
// Success means only that the device could be opened; whether it is the wanted card is for the
// caller to decide from cardPciType. Of the key, just the tag is changed, so wildcards in it
// remain.
extern "C" PLX_STATUS PlxPci_DeviceFind_Card_ByPciType(PlxDeviceKey* key, uint8_t index, uint32_t bridgeDeviceId,
                                                       uint32_t* cardPciType) {
  if (key == nullptr) return kPlxNullParam;
  PlxDeviceObject device = {};
  if (!PlxDeviceNameForPciType(&device.handle, index, bridgeDeviceId)) return kPlxNoDevice;
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(device.handle));
  PlxConfigRequest request = {};
  request.key = *key;
  request.value[0] = 0;
  // Preset to all ones, so if the request brings nothing back the reported type is 0xFFFF.
  // Otherwise the upper half is the device id: 0x56101234 gives 0x5610.
  request.value[1] = 0xFFFFFFFFu;
  DWORD returned = 0;
  // The request's own status is not looked at.
  DeviceIoControl(h, kPlxConfigReadRequest, &request, sizeof request, &request, sizeof request, &returned, nullptr);
  if (cardPciType) *cardPciType = request.value[1] >> 16;
  CloseHandle(h);
  key->tag = kPlxObjectValid;
  return kPlxSuccess;
}

// Refuses an object already marked open, since clearing it would lose its live handle. The valid
// tag is set last, once the handle is open, so a failed attempt never passes for an open device.
extern "C" PLX_STATUS PlxPci_DeviceOpen_Card_ByPciType(uint8_t index, PlxDeviceKey* key, PlxDeviceObject* device,
                                                       uint32_t bridgeDeviceId) {
  if (key == nullptr || device == nullptr) return kPlxNullParam;
  if (device->tag == kPlxObjectValid) return kPlxAlreadyOpen;
  std::memset(device, 0, sizeof *device);
  std::memcpy(&device->tag, "DIOV", 4);
  device->key = *key;
  device->key.access_mode = 0;
  if (!PlxDeviceNameForPciType(&device->handle, index, bridgeDeviceId)) return kPlxNoDevice;
  device->tag = kPlxObjectValid;
  return kPlxSuccess;
}
