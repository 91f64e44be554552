// GV7600 SDI transmitter on the A7 FPGA's SPI chip-register path: the receiver's register tables
// and table writer on the encoder side, and the register self-tests.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CGv7600 : public CVideoEncoderChip, private RegisterSink {
 public:
  explicit CGv7600(CSpiFlashAccessEx* spi);
  ~CGv7600() override = default;

  // 1 when every row was written, 0 when a row failed.
  uint32_t Initial() override;
  uint32_t SetModePal() override;
  uint32_t SetModeNtsc() override;
  uint32_t RegTest() override;
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;

  // Added slots: the table's row count when written, 0 for the empty table or a failed row.
  virtual uint32_t SetMode720p24();
  virtual uint32_t SetMode720p25();
  virtual uint32_t SetMode720p30();
  virtual uint32_t SetMode720p50();
  virtual uint32_t SetMode720p60();
  virtual uint32_t SetMode720p5994() { return 1; }
  virtual uint32_t SetMode1080i50();
  virtual uint32_t SetMode1080i60();
  virtual uint32_t SetMode1080i5994();
  virtual uint32_t SetMode1080p24();
  virtual uint32_t SetMode1080p25();
  virtual uint32_t SetMode1080p30();
  virtual uint32_t SetMode1080p2997();
  virtual uint32_t SetMode720p2398();
  virtual uint32_t SetModeHdSpare();
  virtual uint32_t ReservedOp1() { return 1; }
  virtual uint32_t ReservedOp2() { return 1; }
  virtual uint32_t ReservedOp3() { return 1; }

  // Modes 0 and 1: the SD table; every other mode the HD table. Answers 1.
  uint32_t SetVideoMode(uint32_t mode);

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  uint32_t write_table(const uint32_t* table);
};

}  // namespace iosdk
