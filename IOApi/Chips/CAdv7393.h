// ADV7393 video encoder of two Xilinx I/O models at 0x56: one table writer per output mode, the
// composite and component output selectors, and a read-back register test. Every write goes
// straight to the I2C master, one byte a row.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAdv7393 : public CVideoEncoderChip, private RegisterSink {
 public:
  explicit CAdv7393(IIC_Oper* iicOper);
  ~CAdv7393() override = default;

  uint32_t Initial() override { return 1; }
  uint32_t RegTest() override;

  // The mode writers are the class's own: the encoder interface's SetModePal and SetModeNtsc keep
  // the base's answer without a write, so the PAL and NTSC writers carry a name of their own.
  uint32_t SetModeNtscTable();
  uint32_t SetModeNtscVariant();
  uint32_t SetModePalTable();
  uint32_t SetModePalVariant();
  uint32_t SetMode720p60();
  uint32_t SetMode720p50();
  uint32_t SetMode720p30();
  uint32_t SetMode720p25();
  uint32_t SetMode720p24();
  uint32_t SetModeSpare720();
  uint32_t SetMode1080i60();
  uint32_t SetMode1080i50();
  uint32_t SetMode1080p30();
  uint32_t SetMode1080p25();
  uint32_t SetMode1080p24();
  uint32_t SetModeSpare1080();
  uint32_t SelectComponentOutput();
  uint32_t SelectCompositeOutput();

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  uint32_t write_table(const uint8_t* table);
};

}  // namespace iosdk
