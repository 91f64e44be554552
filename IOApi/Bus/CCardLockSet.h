// The four named mutexes that serialise the shared hardware paths of one card: the FPGA register
// path, the two I2C masters and the microcontroller path. The names carry the card number, so every
// object and process working on the same card takes the same mutexes. Inside the driver the mutexes
// exclude nothing; the driver's per-card API mutex serialises card access instead.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// Destroys a mutex; also frees it when bit 0 of `flags` is set. A null mutex is ignored.
void DeleteMutexObject(CMutex* mutex, uint32_t flags);

class CCardLockSet : public PoolObject {
 public:
  // Creates McuMutex, FpgaMutex, IicMasterMutex0 and IicMasterMutex1 (not owned), in that order.
  explicit CCardLockSet(uint32_t cardNumber);
  virtual ~CCardLockSet();
  CCardLockSet(const CCardLockSet&) = delete;
  CCardLockSet& operator=(const CCardLockSet&) = delete;

  virtual uint32_t Open(uint32_t openIndex);
  // Releases every mutex that exists, so that none stays held after a close.
  virtual uint32_t Close();

  // Put in front of every mutex name.
  CString m_strPrefix;
  uint32_t m_uiCardNum;
  // Null when the allocation failed.
  CMutex* FpgaMutex;
  CMutex* IicMasterMutex0;
  CMutex* IicMasterMutex1;
  CMutex* McuMutex;
  // Words the board support shares: the card version it starts from, the PCI device id of the
  // opened card and the no-hardware flag.
  uint32_t m_uiVersion = 0x10000;
  uint32_t m_uiBoardValue = 0;
  uint32_t m_uiNoHardware = 0;
};

}  // namespace iosdk
