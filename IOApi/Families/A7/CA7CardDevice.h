// Device I/O of the A7-FPGA cards (card types 0x7000 to 0x7230): the register window
// 0x1000-0x7FFF through the driver's register hooks, bit operations, the channel-buffer query,
// channel transfers and enumeration. The model classes supply the device handle.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardDeviceBase.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"

namespace iosdk {

class CA7CardDevice : public CCardDeviceBase {
 public:
  static constexpr uint32_t kChannelBuffers = 8;

  CA7CardDevice();
  ~CA7CardDevice() override;

  uint32_t GetDriverVersion(uint32_t* version) override;
  uint32_t GetDeviceCount(uint32_t* count) override;
  uint32_t CloseCard() override;
  uint32_t GetMainBoardChipSetType(uint32_t* type) override;
  uint32_t QueryChannelBuffers() override;
  void SetHandle(HANDLE handle) override { m_hDevice = handle; }
  virtual HANDLE CreateDeviceHandle(uint32_t index, uint32_t nameParameter);
  virtual uint32_t TryOpen(uint32_t index, uint32_t nameParameter);
  virtual uint32_t Open(uint32_t index, uint32_t nameParameter);

  uint32_t SetGeneralRegister(uint32_t offset, uint32_t value);
  uint32_t GetGeneralRegister(uint32_t offset, uint32_t* value);
  bool ReadRegister(uint32_t offset, uint32_t* value) { return GetGeneralRegister(offset, value) != 0; }
  bool WriteRegister(uint32_t offset, uint32_t value) { return SetGeneralRegister(offset, value) != 0; }
  uint32_t SetRegisterBit(uint32_t offset, uint32_t bit, uint32_t value);
  uint32_t GetRegisterBit(uint32_t offset, uint32_t bit, uint32_t* value);
  uint32_t SetHardwareObject(void* context, void* writeBackArea);

  bool OpenDevice(uint32_t index, uint32_t* error, uint32_t nameParameter);
  void CloseDevice();
  // Channel transfers from (DmaWrite) and to (DmaRead) the card.
  bool DmaWrite(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length);
  bool DmaRead(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length);
  bool RegisterInterruptEvent(HANDLE event);
  uint32_t QueryDevice();
  static uint32_t RoundUp1024(uint32_t n) { return (n + 1023u) & ~1023u; }
  static uint32_t RoundUp512(uint32_t n) { return (n + 511u) & ~511u; }

  uint64_t m_ullChannelBuffer[kChannelBuffers] = {};
  // Card-memory layout of channel indexes 0-8; written by the board support, read by the register
  // map.
  ChannelCardMemoryLayout m_ChannelLayout[kChannelLayouts] = {};
  uint32_t m_uiChannelBufferWord[kChannelBuffers] = {};
  HANDLE m_hDevice = nullptr;
  CRITICAL_SECTION m_csDevice;
  uint32_t m_uiOpenIndex = 0;
  void* m_pHardwareContext = nullptr;
  void* m_pWriteBackArea = nullptr;

 private:
  bool channel_transfer(uint32_t command, void* buffer, uint32_t entry, uint32_t parameter, uint32_t length);
};

}  // namespace iosdk
