// Device I/O of the Xilinx I/O cards (card types 0x6000 to 0x6650): the register window
// 0x1000-0x7FFF through the driver's register hooks, bit operations, the FPGA reset, DMA
// transfers to and from card memory through the side control device, and enumeration. The model
// classes supply the device handle.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardDeviceBase.h"

namespace iosdk {

class CXilinxCardDevice : public CCardDeviceBase {
 public:
  // DMA counters: the last slot index used + 1.
  enum DmaCounter { kVideoToCard = 0, kVideoFromCard = 1, kAudioToCard = 2, kAudioFromCard = 3 };

  CXilinxCardDevice();
  ~CXilinxCardDevice() override;

  uint32_t GetDriverVersion(uint32_t* version) override;
  uint32_t GetDeviceCount(uint32_t* count) override;
  uint32_t CloseCard() override;
  uint32_t ResetCard() override;
  uint32_t DmaTransfer(uint32_t kind, void* buffer, uint32_t slot, uint32_t length, uint32_t direction) override;
  uint32_t GetMainBoardChipSetType(uint32_t* type) override;
  void SetHandle(HANDLE handle) override { m_hDevice = handle; }
  // The handle of the model's device; none here.
  virtual HANDLE CreateDeviceHandle(uint32_t index, uint32_t nameParameter);
  virtual uint32_t TryOpen(uint32_t index, uint32_t nameParameter);
  virtual uint32_t Open(uint32_t index, uint32_t nameParameter);

  // Register window: offsets 0x1000 <= offset < 0x8000. Without a hardware context writes are
  // dropped and reads leave the value as it was, both succeeding.
  uint32_t SetGeneralRegister(uint32_t offset, uint32_t value);
  uint32_t GetGeneralRegister(uint32_t offset, uint32_t* value);
  bool ReadRegister(uint32_t offset, uint32_t* value) { return GetGeneralRegister(offset, value) != 0; }
  bool WriteRegister(uint32_t offset, uint32_t value) { return SetGeneralRegister(offset, value) != 0; }
  // `value` 1 sets, 0 clears the bit; anything else fails without writing.
  uint32_t SetRegisterBit(uint32_t offset, uint32_t bit, uint32_t value);
  uint32_t GetRegisterBit(uint32_t offset, uint32_t bit, uint32_t* value);
  // Keeps the driver's register-hook context and write-back area.
  uint32_t SetHardwareContext(void* context, void* writeBackArea);

  bool OpenDevice(uint32_t index, uint32_t* error, uint32_t nameParameter);
  bool CloseDevice();
  // Host to card.
  virtual bool DmaRead(void* buffer, uint32_t length, uint32_t cardAddress);
  // Card to host.
  virtual bool DmaWrite(void* buffer, uint32_t length, uint32_t cardAddress);
  uint32_t IsDmaReadDone();
  uint32_t IsDmaWriteDone();
  uint32_t GetDmaCounters(uint32_t* videoToCard, uint32_t* videoFromCard, uint32_t* audioToCard,
                          uint32_t* audioFromCard);
  uint32_t QueryDevice();
  bool WaitNotifyEvent_DmaRead();
  bool WaitNotifyEvent_DmaWrite();
  static uint32_t RoundUp512(uint32_t n) { return (n + 511u) & ~511u; }

  uint32_t m_uiDmaCounter[4];
  HANDLE m_hDevice = nullptr;
  HANDLE m_hNotifyEvent_DmaRead = nullptr;
  HANDLE m_hNotifyEvent_DmaWrite = nullptr;
  uint32_t m_uiOpenIndex = 0;
  void* m_pHardwareContext = nullptr;
  void* m_pWriteBackArea = nullptr;

 private:
  bool send_command(uint32_t command, uint32_t* answer_value = nullptr);
  bool start_transfer(uint32_t command, void* buffer, uint32_t length, uint32_t descriptorRegister,
                     uint32_t cardAddress);
};

}  // namespace iosdk
