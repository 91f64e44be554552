// Component interface: a sub-object of a card that the board support keeps in its component table
// (audio codecs, routers and similar peripherals).
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CCardComponent : public PoolObject {
 public:
  CCardComponent() = default;
  virtual ~CCardComponent() = default;

  virtual uint32_t SetSource(uint32_t /*source*/) { return 1; }
  virtual uint32_t SetChannel(uint32_t channel) {
    m_Channel = channel;
    return 1;
  }
  virtual uint32_t RegLogTest(uint32_t /*stopOnError*/, CString& /*text*/) { return 1; }
  virtual uint32_t Diagnose(CString& /*text*/) { return 1; }
  virtual uint32_t ReadRegister(uint32_t /*reg*/, uint32_t* /*value*/) { return 0; }
  virtual uint32_t WriteRegister(uint32_t /*reg*/, uint32_t /*value*/) { return 0; }
  virtual uint32_t RegTest() { return 0; }

  uint32_t m_Reserved = 0;
  uint32_t m_Channel = 0;
};

}  // namespace iosdk
