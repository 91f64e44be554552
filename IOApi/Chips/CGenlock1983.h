// 1983 genlock and video clock chip at 0xCE/0xCF over IIC_Oper or the A7 I2C master: reference
// presence, genlock on/off, the reference format and the clock choice of each video mode. It has no
// FPGA object, so the base's FPGA operations answer 0 without access.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CGenlock1983 : public CVideoDecoderChip, private RegisterSink {
 public:
  static constexpr uint8_t kWriteAddress = 0xCE;
  static constexpr uint8_t kReadAddress = 0xCF;
  static constexpr uint32_t kUnknownState = 0xFFFFFFFF;

  explicit CGenlock1983(IIC_Oper* iicOper);
  explicit CGenlock1983(CA7Iic* a7Iic);
  ~CGenlock1983() override = default;

  void Initial() override;
  uint32_t IsSignalPresent() override;
  void EnableGenlockOutput() override;
  void DisableGenlockOutput() override;
  // 0 genlock off, 1 on, kUnknownState otherwise.
  void GetGenlockState(uint32_t* state) override;
  void SetModePal() override;
  void SetModeNtsc() override;
  void SetMode1080i50() override;
  void SetMode720p60() override { integer_clock(); }
  void SetMode720p50() override { integer_clock(); }
  void SetMode720p30() override { integer_clock(); }
  void SetMode720p25() override { integer_clock(); }
  void SetMode1080i60() override { integer_clock(); }
  void SetMode1080p30() override { integer_clock(); }
  void SetMode1080p25() override { integer_clock(); }
  void SetMode1080p24() override { integer_clock(); }
  void SetMode720p5994() override { fractional_clock(); }
  void SetMode720p2997() override { fractional_clock(); }
  void SetMode1080i5994() override { fractional_clock(); }
  void SetMode1080p2997() override { fractional_clock(); }
  void SetMode1080p2398() override { fractional_clock(); }
  // Both tests give every tested register its value back on every exit.
  uint32_t RegTest() override;
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;

  virtual void SetMode720p24() { integer_clock(); }
  virtual void SetMode720p2398() { fractional_clock(); }

  // Dispatches an SDK video mode to its operation (other modes: nothing); answers 0.
  uint32_t SetVideoMode(uint32_t mode);

  static uint8_t s_test_value;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  bool has_bus() const { return m_pIicOper != nullptr || m_pA7Iic != nullptr; }
  void write(uint8_t reg, uint8_t value);
  uint8_t read(uint8_t reg, uint8_t preset = 0);
  void integer_clock();
  void fractional_clock();
};

}  // namespace iosdk
