// The bit-banged master's line operations over the card FPGA's register-0x60 line interface.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Bus/CGpioIicMaster.h"

namespace iosdk {

class CI2cAdapter : public CGpioIicMaster {
 public:
  explicit CI2cAdapter(CFpgaBase* owner) : m_pOwner(owner) {}

  uint32_t SetSda(uint32_t level) override { return m_pOwner ? m_pOwner->SetIicData(level) : 0; }
  uint32_t GetSda(uint32_t* level) override { return m_pOwner ? m_pOwner->GetIicData(level) : 0; }
  uint32_t ReleaseSda(uint32_t release) override { return m_pOwner ? m_pOwner->SetIicDataRelease(release) : 0; }
  uint32_t SetScl(uint32_t level) override { return m_pOwner ? m_pOwner->SetIicClock(level) : 0; }

  CFpgaBase* m_pOwner;
};

}  // namespace iosdk
