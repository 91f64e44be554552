// Input-side chip interface: video decoders, HDMI and SDI receivers, the genlock clock chip and the
// FPGA's own SDI receiver of a channel. Every operation has a default, so a board support may call
// any of them on any decoder; a chip class replaces what its chip does.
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

// Status and control bits of a channel's decoder block in the A7 FPGA (0x6200 + 0x80 x channel).
namespace decoder_block {
inline constexpr uint32_t kBase = 0x6200;
inline constexpr uint32_t kStatus = 0x6204;
inline constexpr uint32_t kControl = 0x6208;
inline constexpr uint32_t kChannelStride = 0x80;
inline constexpr uint32_t kLockBit = 0;
inline constexpr uint32_t kStableBit = 1;
inline constexpr uint32_t kInterlaceBit = 4;
inline constexpr uint32_t kFormatShift = 8;    // 8 bits
inline constexpr uint32_t kRateShift = 16;     // 8 bits
inline constexpr uint32_t kLockIndicatorBit = 0;
inline constexpr uint32_t kResetBit = 1;
inline constexpr uint32_t kHotPlugBit = 2;
}  // namespace decoder_block

// Equaliser words of the card-parameter command (HDMI receivers).
struct EqSettings {
  uint32_t enable;
  uint32_t kind;
  uint32_t channel;
  uint32_t value;
  uint32_t value2;
};

class CVideoDecoderChip : public PoolObject {
 public:
  explicit CVideoDecoderChip(CGpioIicMaster* bus);
  explicit CVideoDecoderChip(IIC_Oper* iicOper);
  explicit CVideoDecoderChip(CA7Iic* a7Iic);
  explicit CVideoDecoderChip(CSpiFlashAccessEx* spi);
  // The FPGA form: the channel's decoder block of the FPGA and the channel's masters (either may be
  // empty).
  CVideoDecoderChip(CFpgaBase* fpga, CA7Iic* a7Iic, CSpiFlashAccessEx* spi, uint32_t channel);
  virtual ~CVideoDecoderChip() = default;
  CVideoDecoderChip(const CVideoDecoderChip&) = delete;
  CVideoDecoderChip& operator=(const CVideoDecoderChip&) = delete;

  virtual uint32_t GetLockStatus();
  virtual uint32_t SetLockIndicator(uint32_t state);
  virtual uint32_t IsInputStable();
  virtual uint32_t OnLockStatus(uint32_t /*locked*/) { return 0; }
  virtual uint32_t ReadDeviceRegister(uint32_t device, uint32_t reg, uint32_t* value);
  virtual uint32_t ReadRegister(uint32_t reg, uint32_t* value);
  virtual uint32_t WriteDeviceRegister(uint32_t device, uint32_t reg, uint32_t value);
  virtual uint32_t WriteRegister(uint32_t reg, uint32_t value);
  virtual uint32_t ModifyRegister(uint8_t writeDevice, uint8_t readDevice, uint8_t reg, uint8_t* value, uint8_t shift,
                                  uint8_t width);
  virtual void ReservedA() {}
  virtual void Initial() {}
  virtual void Uninitial() {}
  virtual void SetModePal() {}
  virtual void SetModeNtsc() {}
  virtual void EnableGenlockOutput() {}
  virtual void DisableGenlockOutput() {}
  virtual void GetGenlockState(uint32_t* /*state*/) {}
  virtual void ResetGenlock() {}
  virtual void SelectCvbsInput() {}
  virtual void SelectYCvbsInput() {}
  virtual void SelectUCvbsInput() {}
  virtual void SelectVCvbsInput() {}
  virtual void SelectYcInput() {}
  virtual void SelectYuvInput() {}
  virtual void SelectCvbs2Input() {}
  virtual uint32_t RegLogTest(uint32_t /*stopOnError*/, CString& /*text*/) { return 1; }
  virtual uint32_t Diagnose(CString& /*text*/) { return 1; }
  virtual void SetMode720p60() {}
  virtual void SetMode720p5994() {}
  virtual void SetMode720p50() {}
  virtual void SetMode720p30() {}
  virtual void SetMode720p2997() {}
  virtual void SetMode720p25() {}
  virtual void SetMode1080i60() {}
  virtual void SetMode1080i5994() {}
  virtual void SetMode1080i50() {}
  virtual void SetMode1080p30() {}
  virtual void SetMode1080p2997() {}
  virtual void SetMode1080p25() {}
  virtual void SetMode1080p24() {}
  virtual void SetMode1080p2398() {}
  virtual void SelectSdiInput() {}
  virtual void SelectHdmiInput() {}
  virtual void SelectKind6Input() {}
  virtual void SelectVgaInput() {}
  virtual void SetVcrMode() {}
  virtual void SetFastLockMode() {}
  virtual void SetContrast(uint8_t /*value*/) {}
  virtual void SetBrightness(uint8_t /*value*/) {}
  virtual void SetHue(uint8_t /*value*/) {}
  virtual void SetSaturationEx(uint8_t /*value*/, uint32_t /*component*/) {}
  virtual void SetSaturation(uint8_t /*value*/) {}
  virtual uint32_t RegTest() { return 1; }
  virtual uint32_t ToggleHotPlug() { return 1; }
  virtual uint32_t ResetChip() { return 1; }
  virtual uint32_t IsSignalPresent() { return 0; }
  virtual void IsColorSpaceSupported(uint32_t* flag) {
    if (flag != nullptr) *flag = 0;
  }
  virtual void SetColorSpace(uint32_t /*gamut*/, uint32_t /*colorSpace*/) {}
  virtual void GetColorSpace(uint32_t* /*gamut*/, uint32_t* /*colorSpace*/) {}
  virtual void SetPllDivider(uint32_t /*divider*/) {}
  virtual void GetPllDivider(uint32_t* /*divider*/) {}
  virtual uint32_t SetEq(EqSettings* /*eq*/) { return 0; }
  virtual uint32_t GetEq(EqSettings* /*eq*/) { return 0; }
  virtual uint32_t GetInputColorSpace(uint32_t /*value*/, uint32_t* out) {
    if (out != nullptr) *out = 0;
    return 0;
  }

  // The SDK video mode the channel's FPGA SDI receiver reports (its status register's lock, format,
  // picture-rate and interlace fields): 1 and the mode, or 0 with the mode untouched when unlocked,
  // when the format or rate is not one it knows, or without an FPGA (no access then).
  uint32_t GetSdiVideoMode(uint32_t* mode);

  // The channel's FPGA block (FPGA form only).
  uint32_t m_BaseRegister = 0;
  uint32_t m_StatusRegister = 0;
  uint32_t m_ControlRegister = 0;
  uint8_t m_WriteAddress = 0;
  uint8_t m_ReadAddress = 0;
  uint32_t m_PassCount = 0;
  CGpioIicMaster* m_pIicBus = nullptr;
  IIC_Oper* m_pIicOper = nullptr;
  CA7Iic* m_pA7Iic = nullptr;
  CSpiFlashAccessEx* m_pSpi = nullptr;
  CFpgaBase* m_pFpga = nullptr;

 protected:
  // One byte over the first I2C bus present; 0 when no I2C bus is present.
  uint32_t write_byte(uint8_t device, uint8_t reg, uint8_t value);
  uint32_t read_byte(uint8_t device, uint8_t reg, uint8_t* value);
};

}  // namespace iosdk
