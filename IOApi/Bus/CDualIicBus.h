// The bus object of the PCI-bridge cards: two masters on the same lines, the bit-banged one over
// the FPGA's line interface and the FPGA's byte engine, with a selector (0: bit-banged), and the
// switch between the card's two I2C buses. Each transfer runs under one of the lock set's two I2C
// master mutexes: the first for WriteRegisters and ReadRegisters, the second for the others.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Bus/CI2cAdapter.h"
#include "IOApi/Bus/CI2cByteAccess.h"

namespace iosdk {

class CDualIicBus : public CGpioIicMaster {
 public:
  CDualIicBus(CFpgaBase* owner, CCardLockSet* lockSet);
  ~CDualIicBus() override;
  CDualIicBus(const CDualIicBus&) = delete;
  CDualIicBus& operator=(const CDualIicBus&) = delete;

  uint32_t WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) override;
  uint32_t ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) override;
  uint32_t UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value, uint8_t shift,
                               uint8_t width) override;
  uint32_t WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                  uint8_t* shadow) override;
  uint32_t ReadShadowRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count,
                               const uint8_t* shadow) override;
  uint32_t UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value, uint8_t shift,
                               uint8_t width, uint8_t* shadow) override;
  virtual uint32_t SelectBus1();
  virtual uint32_t SelectBus0();

  uint32_t m_uiEngineSelector = 0;
  CFpgaBase* m_pOwner;
  CCardLockSet* m_pLockSet;
  CI2cAdapter* m_pGpioMaster;
  CI2cByteAccess* m_pByteAccess;

 private:
  CMutex* first_mutex() const { return m_pLockSet ? m_pLockSet->IicMasterMutex0 : nullptr; }
  CMutex* second_mutex() const { return m_pLockSet ? m_pLockSet->IicMasterMutex1 : nullptr; }
};

}  // namespace iosdk
