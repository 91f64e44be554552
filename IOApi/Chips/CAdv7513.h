// ADV7513 HDMI transmitter: initialisation, per-mode timing set-up verified by read-back, RGB or
// YCbCr output, and re-application of the mode after a display re-connects.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAdv7513 : public CVideoEncoderChip, private RegisterSink {
 public:
  explicit CAdv7513(IIC_Oper* iicOper);
  explicit CAdv7513(CA7Iic* a7Iic);
  ~CAdv7513() override = default;

  uint32_t Initial() override;
  uint32_t Uninitial() override;
  uint32_t SetModePal() override;
  uint32_t SetModeNtsc() override;
  uint32_t RegTest() override;
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;

  uint32_t SetMode1080p60();
  uint32_t SetMode1080p50();
  uint32_t SetMode1080i60();
  uint32_t SetMode1080i50();
  uint32_t SetMode1080p30();
  uint32_t SetMode1080p25();
  uint32_t SetMode1080p24();
  uint32_t SetMode720p60();
  uint32_t SetMode720p50();
  uint32_t SetMode720p30();
  uint32_t SetMode720p25();
  uint32_t SetMode720p24();
  uint32_t SetVideoMode(uint32_t mode);
  void SetCurrentVideoMode(uint32_t mode) { m_ulVideoMode = mode; }
  uint32_t ApplyVideoMode();
  uint32_t CheckOutput();
  uint32_t NeedsReconfigure();
  uint32_t SetInputFormat(uint32_t value);
  uint32_t InitialAlternate();
  uint32_t SetRgbOutput();
  uint32_t SetYuvOutput() { return 1; }
  uint32_t StartMonitor();
  static void OnMonitorTimer(UINT id, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);
  // 1 when every row of a RegPairTable reads back as written; 0 at the first difference.
  uint32_t VerifyTable(const uint8_t* table);

  uint32_t m_ulVideoMode = 31;
  uint32_t m_ulTimerId = 0;
  uint32_t m_ulMonitorStopped = 0;
  uint32_t m_ulAlternateInput = 0;

  static uint8_t s_test_value;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  uint8_t read(uint8_t reg);
  void write(uint8_t reg, uint8_t value);
  // Initial, the mode's table, then its read-back.
  uint32_t set_mode(const uint8_t* table);
  uint32_t dispatch(uint32_t mode, bool* known);
};

}  // namespace iosdk
