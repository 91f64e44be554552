// Output-side chip interface: video encoders, HDMI and SDI transmitters. Every operation has a
// default answering 1, so a board support may call any of them on any encoder.
#pragma once

#include <cstdint>

#include "Runtime/pool_object.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

class CGpioIicMaster;
class IIC_Oper;
class CA7Iic;
class CSpiFlashAccessEx;
class CFpgaBase;

class CVideoEncoderChip : public PoolObject {
 public:
  explicit CVideoEncoderChip(CGpioIicMaster* bus);
  explicit CVideoEncoderChip(IIC_Oper* iicOper);
  explicit CVideoEncoderChip(CA7Iic* a7Iic);
  explicit CVideoEncoderChip(CSpiFlashAccessEx* spi);
  // The A7 form: the FPGA object and the channel are not kept.
  CVideoEncoderChip(CFpgaBase* fpga, CA7Iic* a7Iic, CSpiFlashAccessEx* spi, uint32_t channel);
  virtual ~CVideoEncoderChip() = default;
  CVideoEncoderChip(const CVideoEncoderChip&) = delete;
  CVideoEncoderChip& operator=(const CVideoEncoderChip&) = delete;

  virtual uint32_t Initial() { return 1; }
  virtual uint32_t Uninitial() { return 1; }
  virtual uint32_t ReadDeviceRegister(uint32_t device, uint32_t reg, uint32_t* value);
  virtual uint32_t ReadRegister(uint32_t reg, uint32_t* value);
  virtual uint32_t WriteDeviceRegister(uint32_t device, uint32_t reg, uint32_t value);
  virtual uint32_t WriteRegister(uint32_t reg, uint32_t value);
  virtual uint32_t SetModePal() { return 1; }
  virtual uint32_t SetModeNtsc() { return 1; }
  virtual uint32_t SetInternalSync() { return 1; }
  virtual uint32_t SetExternalSync(uint32_t /*reference*/) { return 1; }
  virtual uint32_t SetSubcarrierLockMode(uint32_t /*mode*/) { return 1; }
  virtual uint32_t DisableSubcarrierLock() { return 1; }
  virtual uint32_t ReservedA() { return 1; }
  virtual uint32_t ReservedB() { return 1; }
  virtual uint32_t ReservedC() { return 1; }
  virtual uint32_t ReservedD() { return 1; }
  virtual uint32_t ReservedE() { return 1; }
  virtual uint32_t ReservedF() { return 1; }
  virtual uint32_t ReservedG() { return 1; }
  virtual uint32_t ReservedH() { return 1; }
  virtual uint32_t EnableFieldSequenceLock() { return 1; }
  virtual uint32_t DisableFieldSequenceLock() { return 1; }
  virtual uint32_t SetChromaPhase(uint8_t /*phase*/) { return 1; }
  virtual uint32_t EnableColorBars() { return 1; }
  virtual uint32_t DisableColorBars() { return 1; }
  virtual uint32_t SelectCvbsOutput() { return 1; }
  virtual uint32_t SelectYcOutput() { return 1; }
  virtual uint32_t SelectYuvOutput() { return 1; }
  virtual uint32_t SelectSdiOutput() { return 1; }
  virtual uint32_t RegTest() { return 1; }
  virtual uint32_t RegLogTest(uint32_t /*stopOnError*/, CString& /*text*/) { return 1; }
  virtual uint32_t Diagnose(CString& /*text*/) { return 1; }

  uint8_t m_WriteAddress = 0;
  uint8_t m_ReadAddress = 0;
  uint32_t m_PassCount = 0;
  CGpioIicMaster* m_pIicBus = nullptr;
  IIC_Oper* m_pIicOper = nullptr;
  CA7Iic* m_pA7Iic = nullptr;
  CSpiFlashAccessEx* m_pSpi = nullptr;

 protected:
  // One byte over the first I2C bus present (writes: bus object, IIC_Oper, CA7Iic; reads: IIC_Oper,
  // CA7Iic); 0 when none is present.
  uint32_t write_byte(uint8_t device, uint8_t reg, uint8_t value);
  uint32_t read_byte(uint8_t device, uint8_t reg, uint8_t* value);
};

}  // namespace iosdk
