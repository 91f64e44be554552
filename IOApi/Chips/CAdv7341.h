// ADV7341 SD/HD video encoder of the Xilinx I/O and A7 cards at 0x56/0x57: PAL, NTSC and ten HD
// formats from small tables, the analog output configuration, and the register self-tests.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAdv7341 : public CVideoEncoderChip, private RegisterSink {
 public:
  explicit CAdv7341(IIC_Oper* iicOper);
  explicit CAdv7341(CA7Iic* a7Iic);
  ~CAdv7341() override = default;

  uint32_t Initial() override { return 1; }
  uint32_t SetModePal() override;
  uint32_t SetModeNtsc() override;
  uint32_t SelectCvbsOutput() override;
  uint32_t SelectYcOutput() override;
  uint32_t SelectYuvOutput() override;
  uint32_t RegTest() override;
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;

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
  // Answers 1 for every mode; modes without a table write nothing.
  uint32_t SetVideoMode(uint32_t mode);

  // The self-test's pattern, shared by every object of the class; advances after each full pass.
  static uint32_t s_test_value;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  uint32_t write_table(const uint8_t* table);
  void write(uint8_t reg, uint8_t value) { WriteDeviceRegister(m_WriteAddress, reg, value); }
  uint8_t read(uint8_t reg);
};

}  // namespace iosdk
