// Primary base of the facade object: the stored-card-parameter interface.
//
// Its get/set operations of stored card bytes reach the card through the owner, which only
// CIoAPI::AttachParamInterface sets; nothing in the driver attaches it.
#pragma once

#include "AVStreamDriver/Runtime/pool_object.h"

namespace iosdk {

class CIoAPI;

class CardParamInterface : public PoolObject {
 public:
  CardParamInterface() : m_pParamOwner(nullptr) {}
  virtual ~CardParamInterface() {}
  CardParamInterface(const CardParamInterface&) = delete;
  CardParamInterface& operator=(const CardParamInterface&) = delete;

  CIoAPI* m_pParamOwner;
};

}  // namespace iosdk
