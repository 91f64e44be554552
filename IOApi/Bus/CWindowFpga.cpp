/*
 * Gives the FPGA layer its register primitives by passing them on to the window device, and keeps
 * the four control-register addresses. GetRegisterBit builds on ReadRegister, so both share its
 * failure result.
 */
#include "IOApi/Bus/CWindowFpga.h"

namespace iosdk {

// A missing lock set is accepted and leaves the mutex pointer null.
CWindowFpga::CWindowFpga(CWindowCardDevice* device, CCardLockSet* lockSet)
    : CFpgaBase(device, lockSet),
      m_pWindowDevice(device),
      m_pLockSet(lockSet),
      m_pFpgaMutex(lockSet ? lockSet->FpgaMutex : nullptr) {}

CWindowFpga::~CWindowFpga() {}

// ---------------------------------------------------------------- primitives

uint32_t CWindowFpga::ReadRegister(uint32_t reg, uint32_t* value) {
  if (!m_pWindowDevice) return 0;
  // Seeded from the caller because the device can succeed without delivering a value; `value` must
  // therefore be initialised, and keeps its content on failure.
  uint32_t word = *value;
  if (!m_pWindowDevice->GetGeneralRegister(reg, &word)) return 0;
  *value = word;
  return 1;
}

uint32_t CWindowFpga::WriteRegister(uint32_t reg, uint32_t* value) {
  if (!m_pWindowDevice) return 0;
  return m_pWindowDevice->SetGeneralRegister(reg, *value) ? 1 : 0;
}

uint32_t CWindowFpga::GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* value) {
  // With neither context nor handle the read leaves this 0, so the bit reads as 0. The bit number
  // wraps at 32: 33 tests bit 1.
  uint32_t word = 0;
  if (!ReadRegister(reg, &word)) return 0;
  *value = (word >> (bit & 31)) & 1u;
  return 1;
}

// ---------------------------------------------------------------- control registers

uint32_t CWindowFpga::GetControlRegisterAddresses(uint32_t /*subsystemVendorId*/, uint32_t /*subsystemId*/, uint32_t* a,
                                                  uint32_t* b, uint32_t* c, uint32_t* d) {
  *a = 0x10;
  *b = 0x90;
  *c = 0x200;
  *d = 0x300;
  return 1;
}

uint32_t CWindowFpga::swapped_control_register_addresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a,
                                                         uint32_t* b, uint32_t* c, uint32_t* d) {
  // The qualified call bypasses overrides, so the swap starts from the fixed addresses; the
  // matching card gets a = 0x90 and b = 0x10.
  CWindowFpga::GetControlRegisterAddresses(subsystemVendorId, subsystemId, a, b, c, d);
  if (subsystemVendorId == 0x5456 && subsystemId == 0x2000) {
    uint32_t t = *a;
    *a = *b;
    *b = t;
  }
  return 1;
}

// Only stores the addresses; no hardware register is touched.
uint32_t CWindowFpga::SetControlRegisterAddresses(uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
  m_uiControlRegisters[0] = a;
  m_uiControlRegisters[1] = b;
  m_uiControlRegisters[2] = c;
  m_uiControlRegisters[3] = d;
  return 1;
}

}  // namespace iosdk
