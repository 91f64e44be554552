// Device I/O of the A7-FPGA cards (card types 0x7000 to 0x7230): the register window, opening and
// enumeration of CWindowCardDevice (silent on refused offsets; TryOpen and Open succeed at once on
// an open handle), the channel-buffer query and channel transfers. The model classes supply the
// device handle.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CWindowCardDevice.h"
#include "IOApi/Families/A7/ChannelCardMemoryLayout.h"

namespace iosdk {

class CA7CardDevice : public CWindowCardDevice {
 public:
  static constexpr uint32_t kChannelBuffers = 8;

  CA7CardDevice();
  ~CA7CardDevice() override;

  uint32_t QueryChannelBuffers() override;
  // Channel transfers from (DmaWrite) and to (DmaRead) the card.
  bool DmaWrite(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length);
  bool DmaRead(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length);
  bool RegisterInterruptEvent(HANDLE event);
  static uint32_t RoundUp1024(uint32_t n) { return (n + 1023u) & ~1023u; }

  uint64_t m_ullChannelBuffer[kChannelBuffers] = {};
  // Card-memory layout of channel indexes 0-8; written by the board support, read by the register
  // map.
  ChannelCardMemoryLayout m_ChannelLayout[kChannelLayouts] = {};
  uint32_t m_uiChannelBufferWord[kChannelBuffers] = {};
  CRITICAL_SECTION m_csDevice;

 private:
  bool channel_transfer(uint32_t command, void* buffer, uint32_t entry, uint32_t parameter, uint32_t length);
};

}  // namespace iosdk
