// Device-I/O interface of one card: open, close, reset, interrupts, DMA channels and notifications,
// configuration EEPROM, BAR mapping, register access and the host chipset query. The bodies are the
// root's; the device classes of the card generations override them. Results are 1 for success and
// 0 for failure.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CCardDeviceBase : public PoolObject {
 public:
  CCardDeviceBase() {}
  virtual ~CCardDeviceBase() {}
  CCardDeviceBase(const CCardDeviceBase&) = delete;
  CCardDeviceBase& operator=(const CCardDeviceBase&) = delete;

  // Root: 1, writes nothing.
  virtual uint32_t GetDriverVersion(uint32_t* /*version*/) { return 1; }
  virtual uint32_t GetDeviceCount(uint32_t* /*count*/) { return 0; }
  virtual uint32_t FindDevice(uint32_t /*first*/, uint32_t /*second*/) { return 1; }
  virtual uint32_t FindCard(uint32_t /*index*/) { return 1; }
  virtual uint32_t OpenCard() { return 1; }
  virtual uint32_t CloseCard() { return 1; }
  virtual uint32_t ResetCard() { return 1; }
  virtual uint32_t EnableLocalInterrupt(uint32_t /*line*/) { return 1; }
  virtual uint32_t DisableLocalInterrupt(uint32_t /*line*/) { return 1; }
  virtual uint32_t EnableDmaInterrupt(uint32_t /*channel*/) { return 1; }
  virtual uint32_t DisableDmaInterrupt(uint32_t /*channel*/) { return 1; }
  virtual uint32_t OpenDmaChannel(uint32_t /*channel*/) { return 1; }
  virtual uint32_t CloseDmaChannel(uint32_t /*channel*/) { return 1; }
  virtual uint32_t LockDmaChannel(uint32_t /*channel*/) { return 1; }
  virtual uint32_t UnlockDmaChannel(uint32_t /*channel*/) { return 1; }
  // One transfer of `length` bytes between `buffer` and the card: `engine` is the transfer kind or
  // DMA channel, `place` the card buffer slot or card address, as the device class reads them.
  virtual uint32_t DmaTransfer(uint32_t /*engine*/, void* /*buffer*/, uint32_t /*place*/, uint32_t /*length*/, uint32_t /*direction*/) {
    return 1;
  }
  virtual uint32_t RegisterLocalNotification(uint32_t /*line*/) { return 1; }
  virtual uint32_t RegisterNotification(uint32_t /*line*/) { return 1; }
  virtual uint32_t RegisterDmaNotification(uint32_t /*channel*/) { return 1; }
  virtual uint32_t WaitLocalNotification(uint32_t /*line*/) { return 1; }
  virtual uint32_t WaitNotification(uint32_t /*line*/) { return 1; }
  virtual uint32_t WaitDmaNotification(uint32_t /*channel*/) { return 1; }
  virtual uint32_t CancelNotification(uint32_t /*line*/) { return 1; }
  virtual uint32_t IsEepromPresent() { return 1; }
  virtual uint32_t ReadEeprom(uint32_t /*offset*/, uint32_t* /*value*/) { return 1; }
  virtual uint32_t WriteEeprom(uint32_t /*offset*/, uint32_t /*value*/) { return 1; }
  virtual uint32_t MapBar(uint32_t /*bar*/, uint64_t* /*address*/) { return 1; }
  virtual uint32_t UnmapBar(uint64_t* /*address*/) { return 1; }
  virtual uint32_t MapRegisterBar() { return 1; }
  virtual uint32_t UnmapRegisterBar() { return 1; }
  virtual uint32_t ReadBarRegister(uint32_t /*space*/, uint32_t /*offset*/, uint32_t* /*value*/) { return 1; }
  virtual uint32_t WriteBarRegister(uint32_t /*space*/, uint32_t /*offset*/, uint32_t /*value*/) { return 1; }
  // Root: 1, writes nothing.
  virtual uint32_t GetMainBoardChipSetType(uint32_t* /*type*/) { return 1; }
  virtual uint32_t QueryChannelBuffers() { return 1; }
  virtual void SetHandle(HANDLE /*handle*/) {}
  // Length of a mapped BAR's window in bytes; root: not known (0).
  virtual uint32_t GetBarLength(uint32_t /*bar*/, uint64_t* length) {
    if (length) *length = 0;
    return 0;
  }

  // ---- the root's own I/O-control path (side control device by name) ----
  // Counts the devices at consecutive indices from 0; 1 when at least one was found.
  uint32_t EnumerateDevices(uint32_t* count);
  // Opens the side device of `index`, reads the FPGA version (kept) and the card type. The handle
  // stays held for the root's register requests.
  uint32_t OpenIndex(uint32_t index, HANDLE* handle, uint32_t* cardType, uint32_t* fpgaVersion);
  // Register requests of the window 0x1000 <= offset < 0x8000; other offsets fail.
  uint32_t ReadRegisterIoctl(uint32_t offset, uint32_t* value);
  uint32_t WriteRegisterIoctl(uint32_t offset, uint32_t value);
  uint32_t GetRegisterBitIoctl(uint32_t offset, uint32_t bit, uint32_t* value);
  uint32_t SetRegisterBitIoctl(uint32_t offset, uint32_t bit, uint32_t value);
  // Reads `bit` until it equals `value`, at most 1000 times.
  uint32_t WaitRegisterBit(uint32_t offset, uint32_t bit, uint32_t value);
  // The FPGA's I2C engine, one byte per transaction.
  uint32_t I2cWrite(uint32_t device, uint32_t subAddress, const uint8_t* data, uint32_t count);
  uint32_t I2cRead(uint32_t device, uint32_t subAddress, uint8_t* data, uint32_t count);

  // Sends `block` with control code `code` on `handle`; false when the request failed.
  static bool send_request(HANDLE handle, uint32_t code, void* block, uint32_t size);
  // Opens the model's SDK device named by `format` (filled with 1, 0, 0 and `index`) with
  // CreateFileW and writes the diagnostic line; the handle as the open gave it.
  static HANDLE OpenModelDeviceHandle(const WCHAR* format, uint32_t index, uint32_t identity);
  static bool is_valid_handle(HANDLE handle) { return handle != nullptr && handle != INVALID_HANDLE_VALUE; }
  // Commands 1 and 2 on a device handle: the root's register requests, and the general register
  // access of the derived classes in a tool outside the driver, where no hardware context is handed
  // over. A read that brings no answer (the inert request inside the driver) leaves the value as it
  // was; a refused request gives 0.
  static uint32_t write_register_request(HANDLE handle, uint32_t offset, uint32_t value);
  static uint32_t read_register_request(HANDLE handle, uint32_t offset, uint32_t* value);

  // The card is gone (pulled, or let go by the driver's removal): no access reaches it any more.
  // Register, EEPROM and configuration reads give all ones and writes are dropped, as a pulled card
  // answers, but at once; waits, transfers, resets and I2C transfers fail at once. Only the releases
  // (close, unmap, channel close, notification cancel) still go out. Set once, never cleared.
  void mark_card_gone() { __atomic_store_n(&m_card_gone, 1u, __ATOMIC_RELEASE); }
  bool card_gone() const { return __atomic_load_n(&m_card_gone, __ATOMIC_ACQUIRE) != 0; }
  // What a wait on a register last read: all ones (the FPGA answers nothing) or a value. A run of
  // waits ending on all ones that has lasted kCardWedgedAfter lets the card go; a value ends the
  // run, so that a moment's hang costs only the waits of its time. Returns whether the card is gone.
  bool note_register_word(uint32_t word);

  // PCI identity table: entry count, then card types, vendor ids and a third id word per entry.
  static constexpr uint32_t kIdentityEntries = 16;
  uint32_t m_uiIdentityCount = 0;
  uint32_t m_auiIdentityType[kIdentityEntries] = {};
  uint32_t m_auiIdentityVendor[kIdentityEntries] = {};
  uint32_t m_auiIdentityThird[kIdentityEntries] = {};
  uint32_t m_uiFpgaVersion = 0;
  CCriticalSection m_csLock;
  uint32_t m_uiOne = 1;
  // Device-name parameter set by the model class.
  uint32_t m_uiNameParameter = 0;
  // Code of the card found by the open; the board support copies it.
  uint32_t m_uiDeviceCardCode = 0;
  // PCI subsystem vendor and subsystem ids of the device class, handed to the FPGA map.
  uint32_t m_uiSubsystemVendorId = 0;
  uint32_t m_uiSubsystemId = 0;
  uint32_t m_uiNoHardware = 0;
  uint32_t m_card_gone = 0;
  int64_t m_all_ones_since = 0;  // when the run of all-ones waits began; 0: no run
  // Index of the device to open; written by the board support.
  uint32_t m_uiCardIndex = 0;
  CString m_strName;
  HANDLE m_hIoctl = nullptr;

 protected:
  // One bit of a register through a device's own read and write: a bit above 31, a value other
  // than 0 or 1, or a failed access gives 0.
  template <typename Read, typename Write>
  static uint32_t SetRegisterBitWith(Read read, Write write, uint32_t offset, uint32_t bit, uint32_t value) {
    uint32_t reg = 0;
    if (bit > 31 || value > 1 || !read(offset, &reg)) return 0;
    reg = value ? (reg | (1u << bit)) : (reg & ~(1u << bit));
    return write(offset, reg);
  }
  template <typename Read>
  static uint32_t GetRegisterBitWith(Read read, uint32_t offset, uint32_t bit, uint32_t* value) {
    uint32_t reg = 0;
    if (!value || bit > 31 || !read(offset, &reg)) return 0;
    *value = (reg >> bit) & 1u;
    return 1;
  }
};

}  // namespace iosdk
