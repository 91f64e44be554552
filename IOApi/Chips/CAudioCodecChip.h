// Audio-codec interface: a component that is also a chip test interface, reached over the
// IIC_Oper or the A7 I2C master.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CCardComponent.h"
#include "IOApi/Chips/CChipTestInterface.h"
#include "IOApi/Bus/CA7Iic.h"
#include "IOApi/Bus/IIC_Oper.h"

namespace iosdk {

class CAudioCodecChip : public CCardComponent, public CChipTestInterface {
 public:
  // Both bases come from the pool; allocate and free through one of them.
  using CCardComponent::operator new;
  using CCardComponent::operator delete;

  CAudioCodecChip() = default;
  ~CAudioCodecChip() override = default;

  virtual uint32_t Init() { return 1; }
  virtual uint32_t ResetLevel() { return 1; }
  virtual uint32_t SetControlWord(uint32_t /*value*/) { return 1; }
  virtual uint32_t SwitchOn() { return 1; }
  virtual uint32_t SwitchOff() { return 1; }
  using CChipTestInterface::ReservedA;
  virtual uint32_t ReservedA() { return 1; }
  virtual uint32_t ReservedB() { return 1; }

  // The codec answers both interfaces' self-test and diagnosis with its component's.
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override {
    return CCardComponent::RegLogTest(stopOnError, text);
  }
  uint32_t Diagnose(CString& text) override { return CCardComponent::Diagnose(text); }

  IIC_Oper* m_pIicOper = nullptr;
  CA7Iic* m_pA7Iic = nullptr;
  uint8_t m_WriteAddress = 0;
  uint8_t m_ReadAddress = 0;
};

}  // namespace iosdk
