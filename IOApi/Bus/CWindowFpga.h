// The FPGA register map of the cards reached through a register window (the A7 and Xilinx I/O
// families): the register primitives over the window device's general registers, the stored
// control-register addresses, FPGA version and card type, and the root operations both families
// answer with 1 and no work. The root's own inert bodies (ReservedA/B, SelectSyncFromInput2/3, the
// output routes, ReservedC) are inherited unchanged.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Bus/CWindowCardDevice.h"

namespace iosdk {

class CWindowFpga : public CFpgaBase {
 public:
  CWindowFpga(CWindowCardDevice* device, CCardLockSet* lockSet);
  ~CWindowFpga() override;

  // The fixed addresses 0x10, 0x90, 0x200, 0x300.
  uint32_t GetControlRegisterAddresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a, uint32_t* b,
                                       uint32_t* c, uint32_t* d) override;
  uint32_t SetControlRegisterAddresses(uint32_t a, uint32_t b, uint32_t c, uint32_t d) override;
  uint32_t SelectSyncFromInput0() override { return 1; }
  uint32_t PulseControlABit2() override { return 1; }
  uint32_t IsStatusBit0Set() override { return 1; }
  uint32_t AudioRelayOn(uint32_t /*channel*/) override { return 1; }
  uint32_t AudioRelayOff(uint32_t /*channel*/) override { return 1; }
  uint32_t GetVideoCaptureBufferCount(uint32_t* /*count*/, uint32_t /*c*/) override { return 1; }

  // Register primitives: the window device's general registers; 0 without a device.
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override;
  uint32_t WriteRegister(uint32_t reg, uint32_t* value) override;
  void SetFpgaVersion(uint32_t version) override { m_uiFpgaVersion = version; }
  uint32_t ReadRegister64(uint32_t, uint32_t, uint64_t*) override { return 1; }
  uint32_t ReadRegister64Stable(uint32_t, uint32_t, uint64_t*) override { return 1; }
  uint32_t WriteRegister64(uint32_t, uint32_t, uint64_t) override { return 1; }
  uint32_t GetRegisterBit(uint32_t reg, uint32_t bit, uint32_t* value) override;
  uint32_t OrRegister(uint32_t, uint32_t) override { return 1; }

  CWindowCardDevice* m_pWindowDevice;
  uint32_t m_uiFpgaVersion = 0;
  uint32_t m_uiControlRegisters[4] = {0x10, 0x90, 0x200, 0x300};
  CCardLockSet* m_pLockSet;
  CMutex* m_pFpgaMutex;
  uint32_t m_uiCardType = 0;

 protected:
  // The fixed addresses with control registers A and B swapped on cards with PCI subsystem ids
  // 0x5456 / 0x2000: the answer of the families' per-model base classes.
  uint32_t swapped_control_register_addresses(uint32_t subsystemVendorId, uint32_t subsystemId, uint32_t* a,
                                              uint32_t* b, uint32_t* c, uint32_t* d);
};

}  // namespace iosdk
