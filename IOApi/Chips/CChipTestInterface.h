// Test interface of a chip: the board support's chip-test loop calls RegLogTest through it.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CChipTestInterface : public PoolObject {
 public:
  CChipTestInterface() = default;
  virtual ~CChipTestInterface() = default;

  virtual uint32_t ReservedA(uint32_t /*value*/) { return 1; }
  virtual uint32_t RegLogTest(uint32_t /*stopOnError*/, CString& /*text*/) { return 1; }
  virtual uint32_t Diagnose(CString& /*text*/) { return 1; }

  uint32_t m_Reserved = 0;
};

}  // namespace iosdk
