// Device I/O of the Xilinx I/O cards (card types 0x6000 to 0x6650): the register window, opening and
// enumeration of CWindowCardDevice (refused offsets logged), the DMA notify events registered on
// open, the FPGA reset, and DMA transfers to and from card memory through the side control device.
// The model classes supply the device handle.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CWindowCardDevice.h"

namespace iosdk {

class CXilinxCardDevice : public CWindowCardDevice {
 public:
  // DMA counters: the last slot index used + 1.
  enum DmaCounter { kVideoToCard = 0, kVideoFromCard = 1, kAudioToCard = 2, kAudioFromCard = 3 };

  CXilinxCardDevice();
  ~CXilinxCardDevice() override;

  uint32_t ResetCard() override;
  uint32_t DmaTransfer(uint32_t kind, void* buffer, uint32_t slot, uint32_t length, uint32_t direction) override;
  // Stops DMA and gives both transfers back before the handle and the notify events close.
  bool CloseDevice() override;
  // Host to card.
  virtual bool DmaRead(void* buffer, uint32_t length, uint32_t cardAddress);
  // Card to host.
  virtual bool DmaWrite(void* buffer, uint32_t length, uint32_t cardAddress);
  uint32_t IsDmaReadDone();
  uint32_t IsDmaWriteDone();
  uint32_t GetDmaCounters(uint32_t* videoToCard, uint32_t* videoFromCard, uint32_t* audioToCard,
                          uint32_t* audioFromCard);
  bool WaitNotifyEvent_DmaRead();
  bool WaitNotifyEvent_DmaWrite();

  uint32_t m_uiDmaCounter[4];
  HANDLE m_hNotifyEvent_DmaRead = nullptr;
  HANDLE m_hNotifyEvent_DmaWrite = nullptr;

 protected:
  // Creates the two DMA notify events and registers them with the side device.
  bool after_open() override;

 private:
  bool start_transfer(uint32_t command, void* buffer, uint32_t length, uint32_t descriptorRegister,
                     uint32_t cardAddress);
};

}  // namespace iosdk
