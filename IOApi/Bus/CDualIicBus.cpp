/*
 * Sends each I2C register operation to one of two back-ends that share the owner: m_pByteAccess
 * when m_uiEngineSelector is nonzero, m_pGpioMaster when it is zero. A mutex is held for the whole
 * back-end call: first_mutex() for the plain reads and writes, second_mutex() for field updates
 * and whatever uses a shadow. The back-end's result is returned as it is, and a missing back-end
 * gives 0.
 */
#include "IOApi/Bus/CDualIicBus.h"

namespace iosdk {

namespace {

// Holds one of the I2C master mutexes for a transfer; a lock set without it has none to hold.
class IicMutexHold {
 public:
  explicit IicMutexHold(CMutex* mutex) : m_lock(mutex) {
    // The lock is taken only for a real mutex; the destructor of m_lock releases it when the hold
    // goes out of scope.
    if (mutex) m_lock.Lock();
  }

 private:
  CSingleLock m_lock;
};

}  // namespace

// Both back-ends are created at once, so the selector can change between calls without rebuilding
// anything. The owner and the lock set are borrowed; the destructor deletes just the back-ends.
CDualIicBus::CDualIicBus(CFpgaBase* owner, CCardLockSet* lockSet)
    : m_pOwner(owner), m_pLockSet(lockSet), m_pGpioMaster(new CI2cAdapter(owner)), m_pByteAccess(new CI2cByteAccess(owner)) {}

CDualIicBus::~CDualIicBus() {
  delete m_pGpioMaster;
  delete m_pByteAccess;
}

uint32_t CDualIicBus::WriteRegisters(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count) {
  IicMutexHold hold(first_mutex());
  if (m_uiEngineSelector) return m_pByteAccess ? m_pByteAccess->WriteRegisters(device, sub, data, count) : 0;
  return m_pGpioMaster ? m_pGpioMaster->WriteRegisters(device, sub, data, count) : 0;
}

uint32_t CDualIicBus::ReadRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count) {
  IicMutexHold hold(first_mutex());
  if (m_uiEngineSelector) return m_pByteAccess ? m_pByteAccess->ReadRegisters(device, sub, data, count) : 0;
  return m_pGpioMaster ? m_pGpioMaster->ReadRegisters(device, sub, data, count) : 0;
}

uint32_t CDualIicBus::UpdateRegisterField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                          uint8_t shift, uint8_t width) {
  IicMutexHold hold(second_mutex());
  if (m_uiEngineSelector)
    return m_pByteAccess ? m_pByteAccess->UpdateRegisterField(writeAddress, readAddress, sub, value, shift, width) : 0;
  return m_pGpioMaster ? m_pGpioMaster->UpdateRegisterField(writeAddress, readAddress, sub, value, shift, width) : 0;
}

uint32_t CDualIicBus::WriteRegistersShadowed(uint8_t device, uint8_t sub, const uint8_t* data, uint8_t count,
                                             uint8_t* shadow) {
  // This class neither reads nor checks the shadow; it hands the pointer on to the selected
  // back-end.
  IicMutexHold hold(second_mutex());
  if (m_uiEngineSelector)
    return m_pByteAccess ? m_pByteAccess->WriteRegistersShadowed(device, sub, data, count, shadow) : 0;
  return m_pGpioMaster ? m_pGpioMaster->WriteRegistersShadowed(device, sub, data, count, shadow) : 0;
}

uint32_t CDualIicBus::ReadShadowRegisters(uint8_t device, uint8_t sub, uint8_t* data, uint8_t count,
                                          const uint8_t* shadow) {
  // Takes the same mutex as the shadowed writes, so where the mutexes exclude, a shadow is not
  // read here while such a write updates it.
  IicMutexHold hold(second_mutex());
  if (m_uiEngineSelector)
    return m_pByteAccess ? m_pByteAccess->ReadShadowRegisters(device, sub, data, count, shadow) : 0;
  return m_pGpioMaster ? m_pGpioMaster->ReadShadowRegisters(device, sub, data, count, shadow) : 0;
}

uint32_t CDualIicBus::UpdateShadowedField(uint8_t writeAddress, uint8_t readAddress, uint8_t sub, uint8_t* value,
                                          uint8_t shift, uint8_t width, uint8_t* shadow) {
  IicMutexHold hold(second_mutex());
  if (m_uiEngineSelector)
    return m_pByteAccess
               ? m_pByteAccess->UpdateShadowedField(writeAddress, readAddress, sub, value, shift, width, shadow)
               : 0;
  return m_pGpioMaster ? m_pGpioMaster->UpdateShadowedField(writeAddress, readAddress, sub, value, shift, width, shadow)
                       : 0;
}

// Neither selection takes a mutex or looks at the engine selector; without an owner the result is
// 0.
uint32_t CDualIicBus::SelectBus1() { return m_pOwner ? m_pOwner->SelectIicBus1() : 0; }
uint32_t CDualIicBus::SelectBus0() { return m_pOwner ? m_pOwner->SelectIicBus0() : 0; }

}  // namespace iosdk
