/*
 * Passes flash operations on to a SpiFlashSequences engine, which reaches the card through a Port
 * around the device pointer. Engine() builds a new engine for each call from that pointer and the
 * register table, so no flash state is kept here between calls. The register bit methods go
 * straight to the device.
 */
#include "IOApi/Families/Xilinx/CSpiFlashAccess.h"

namespace iosdk {

CSpiFlashAccess::CSpiFlashAccess(CXilinxCardDevice* device) : m_device(device) {}
CSpiFlashAccess::~CSpiFlashAccess() {}

bool CSpiFlashAccess::WriteWord(uint32_t address, uint32_t value) { return Engine().WriteWord(address, value); }
bool CSpiFlashAccess::ReadWord(uint32_t address, uint32_t* value) { return Engine().ReadWord(address, value); }
bool CSpiFlashAccess::EraseSector(uint32_t address) { return Engine().EraseSector(address, false); }
bool CSpiFlashAccess::BulkErase() { return Engine().BulkErase(); }
bool CSpiFlashAccess::EraseSectorSlow(uint32_t address) { return Engine().EraseSectorSlow(address); }

bool CSpiFlashAccess::WriteBlock(const uint32_t* data, uint32_t address, uint32_t length) {
  return Engine().WriteBlock(data, address, length);
}

bool CSpiFlashAccess::ReadBlock(uint32_t* data, uint32_t address, uint32_t length) {
  return Engine().ReadBlock(data, address, length);
}

bool CSpiFlashAccess::WritePages(const uint32_t* data, uint32_t address, uint32_t length) {
  return Engine().WritePages(data, address, length);
}

bool CSpiFlashAccess::WriteBytes(const uint8_t* bytes, uint32_t address, uint32_t length) {
  return Engine().WriteBytes(bytes, address, length, false);
}

void CSpiFlashAccess::Delay(uint32_t units) { SpiFlashDelay(units); }

// A level other than 0 or 1 is refused with 0 before the device is touched.
uint32_t CSpiFlashAccess::SetRegisterBit(uint32_t reg, uint32_t bit, uint32_t level) {
  if (level > 1) return 0;
  return m_device->SetRegisterBit(reg, bit, level);
}

// The answer is 1 whatever the device call returns; the bit itself comes back through level.
uint32_t CSpiFlashAccess::GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* level) {
  m_device->GetRegisterBit(reg, bit, level);
  return 1;
}

}  // namespace iosdk
