/*
 * Talks to the card driver by filling a DeviceIoBlock, with the command at offset 0, and sending
 * it through one control code. QueryChannelBuffers must succeed first: it stores the eight
 * channel-buffer addresses that channel_transfer later puts into its requests. DmaWrite and
 * DmaRead differ only in the command and in which half of that table they use. The base class
 * opens the device, while the destructor closes the handle.
 */
#include "IOApi/Families/A7/CA7CardDevice.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Core/IoApiTypes.h"

namespace iosdk {

namespace {

uint32_t user_address(void* buffer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)); }

}  // namespace

CA7CardDevice::CA7CardDevice() : CWindowCardDevice({.logRefusedOffsets = false, .keepOpenHandle = true}) {
  InitializeCriticalSection(&m_csDevice);
}

CA7CardDevice::~CA7CardDevice() {
  if (m_hDevice) CloseHandle(m_hDevice);
  DeleteCriticalSection(&m_csDevice);
}

uint32_t CA7CardDevice::QueryChannelBuffers() {
  if (!is_valid_handle(m_hDevice)) {
    m_hDevice = nullptr;
    return 0;
  }
  DeviceIoBlock block;
  block.put32(0, kCmdQueryChannelBuffers);
  if (!send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize)) {
    CloseDevice();
    return 0;
  }
  // Each entry takes 16 bytes of the reply from offset 8, so entry 1 has its address at 24 and its
  // word at 32. The tables change only after a successful request.
  for (uint32_t i = 0; i < kChannelBuffers; ++i) {
    m_ullChannelBuffer[i] = block.get64(8 + 16 * i);
    m_uiChannelBufferWord[i] = block.get32(16 + 16 * i);
  }
  return 1;
}

bool CA7CardDevice::channel_transfer(uint32_t command, void* buffer, uint32_t entry, uint32_t parameter,
                                    uint32_t length) {
  if (!is_valid_handle(m_hDevice) || entry >= kChannelBuffers) return false;
  DeviceIoBlock block;
  block.put32(0, command);
  block.put32(8, user_address(buffer));
  block.put32(12, length);
  block.put64(16, m_ullChannelBuffer[entry]);
  block.put32(24, parameter);
  return send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize);
}

bool CA7CardDevice::DmaWrite(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length) {
  return channel_transfer(kCmdChannelFromCard, buffer, channel, parameter, length);
}

bool CA7CardDevice::DmaRead(void* buffer, uint32_t channel, uint32_t parameter, uint32_t length) {
  // Transfers to the card use the table from entry 4 up: channel 2 takes entry 6, while channel 4
  // would give entry 8, which channel_transfer refuses.
  return channel_transfer(kCmdChannelToCard, buffer, channel + 4, parameter, length);
}

bool CA7CardDevice::RegisterInterruptEvent(HANDLE event) {
  DeviceIoBlock block;
  block.put32(0, kCmdInterruptEvent);
  block.put64(8, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(event)));
  if (send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize)) return true;
  g_SdkLogger.WriteFormat("set IOCTL_NOTIFY_EVENT_INTERRUPT  Faild");
  return false;
}

}  // namespace iosdk
