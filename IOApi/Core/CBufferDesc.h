// Element of the SDK's descriptor FIFOs: a host buffer and the bytes it holds.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

struct CBufferDesc {
  void* pBuffer = nullptr;
  uint32_t uiLength = 0;
  // Kept by the SDK's layout; no engine reads them.
  CRect rcSource;
  CRect rcTarget;
};

}  // namespace iosdk
