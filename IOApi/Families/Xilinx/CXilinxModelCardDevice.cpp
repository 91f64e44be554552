/*
 * Fits the shared Xilinx device to one model row: the row supplies the PCI identities and device
 * name, and CG rows replace the base DMA with fixed per-frame slots in card memory.
 */
#include "IOApi/Families/Xilinx/CXilinxModelCardDevice.h"

namespace iosdk {

CXilinxModelCardDevice::CXilinxModelCardDevice(const XilinxModelRow& row) : m_row(row) {
  m_uiIdentityCount = row.id_count;
  for (uint32_t i = 0; i < row.id_count; i++) m_auiIdentityType[i] = row.id_devices[i];
  // Entry 0 alone carries the vendor and the third word.
  m_auiIdentityVendor[0] = kXilinxPciVendor;
  m_auiIdentityThird[0] = kXilinxPciThirdId;
}

HANDLE CXilinxModelCardDevice::CreateDeviceHandle(uint32_t index, uint32_t deviceId) {
  // The alternate name needs both a row that has one and a device id other than the row's type.
  const WCHAR* format = m_row.other_device_name && deviceId != m_row.type ? m_row.other_device_name : m_row.device_name;
  return OpenModelDeviceHandle(format, index, deviceId);
}

uint32_t CXilinxModelCardDevice::DmaTransfer(uint32_t channel, void* buffer, uint32_t frame, uint32_t length,
                                             uint32_t direction) {
  if (!m_row.cg) return CXilinxCardDevice::DmaTransfer(channel, buffer, frame, length, direction);
  if (direction == 1) {
    if (!DmaRead(buffer, length, frame * kCgToCardSlot)) return 0;
    // Reached only after a successful transfer, so a failure leaves the counter unchanged; frame 2
    // stores 3.
    m_uiDmaCounter[kVideoToCard] = frame + 1;
    return 1;
  }
  if (!DmaWrite(buffer, length, kCgFromCardBase + frame * kCgFromCardSlot)) return 0;
  m_uiDmaCounter[kVideoFromCard] = frame + 1;
  return 1;
}

uint32_t CXilinxModelCardDevice::TransferSecondPart(uint32_t /*channel*/, void* buffer, uint32_t frame,
                                                    uint32_t length, uint32_t direction) {
  if (direction != 1) return 0;
  // Lands kCgSecondPart past the start of the same frame's slot, so the counter gets the same
  // value as in DmaTransfer.
  if (!DmaRead(buffer, length, frame * kCgToCardSlot + kCgSecondPart)) return 0;
  m_uiDmaCounter[kVideoToCard] = frame + 1;
  return 1;
}

uint32_t CPx6100ioDevice::GetDeviceCountByType(uint32_t* count, uint32_t deviceId) {
  *count = 0;
  // Stops at the first index that fails to open: with 0, 1 and 3 present the count is 2.
  for (uint32_t index = 0; index < kMaxCards; index++) {
    if (!TryOpen(index, deviceId)) break;
    ++*count;
  }
  return *count != 0 ? 1 : 0;
}

}  // namespace iosdk
