/*
 * Gives one card's mutexes the lifetime of a single object: the constructor creates them by name
 * and the destructor deletes them through DeleteMutexObject. Open takes no mutex, and Close
 * unlocks them without deleting, so the set stays usable afterwards.
 */
#include "IOApi/Bus/CCardLockSet.h"

namespace iosdk {

void DeleteMutexObject(CMutex* mutex, uint32_t flags) {
  if (mutex == nullptr) return;
  if (flags & 1u) {
    delete mutex;
  } else {
    // Without bit 0 only the destructor runs, and the storage stays with whoever provided it.
    mutex->~CMutex();
  }
}

namespace {

CMutex* CreateNamedMutex(const CString& prefix, LPCWSTR format, uint32_t cardNumber) {
  CString name;
  // The name is fixed here, so a later change of m_strPrefix renames nothing; for card 2 the first
  // name ends in McuMutex_2.
  name.Format(format, static_cast<LPCWSTR>(prefix), cardNumber);
  return new CMutex(FALSE, name);
}

}  // namespace

CCardLockSet::CCardLockSet(uint32_t cardNumber)
    : m_uiCardNum(cardNumber), FpgaMutex(nullptr), IicMasterMutex0(nullptr), IicMasterMutex1(nullptr), McuMutex(nullptr) {
  McuMutex = CreateNamedMutex(m_strPrefix, u"%sMcuMutex_%d", cardNumber);
  FpgaMutex = CreateNamedMutex(m_strPrefix, u"%sFpgaMutex_%d", cardNumber);
  IicMasterMutex0 = CreateNamedMutex(m_strPrefix, u"%sIicMasterMutex0_%d", cardNumber);
  IicMasterMutex1 = CreateNamedMutex(m_strPrefix, u"%sIicMasterMutex1_%d", cardNumber);
}

CCardLockSet::~CCardLockSet() {
  DeleteMutexObject(McuMutex, 1);
  McuMutex = nullptr;
  DeleteMutexObject(IicMasterMutex1, 1);
  IicMasterMutex1 = nullptr;
  DeleteMutexObject(IicMasterMutex0, 1);
  IicMasterMutex0 = nullptr;
  DeleteMutexObject(FpgaMutex, 1);
  FpgaMutex = nullptr;
}

uint32_t CCardLockSet::Open(uint32_t) { return 1; }

uint32_t CCardLockSet::Close() {
  if (McuMutex) McuMutex->Unlock();
  if (IicMasterMutex0) IicMasterMutex0->Unlock();
  if (IicMasterMutex1) IicMasterMutex1->Unlock();
  if (FpgaMutex) FpgaMutex->Unlock();
  return 1;
}

}  // namespace iosdk
