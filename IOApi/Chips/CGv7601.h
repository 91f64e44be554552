// GV7601 SDI receiver on the A7 FPGA's SPI chip-register path: register tables, the detected
// standard as an SDK video mode, and the register self-tests. The channel's FPGA block gives lock
// and stability.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CGv7601 : public CVideoDecoderChip, private RegisterSink {
 public:
  CGv7601(CFpgaBase* fpga, CSpiFlashAccessEx* spi, uint32_t channel);
  ~CGv7601() override = default;

  // Table operations answer the row count when every row was written, 0 when the table is empty
  // or a row failed; the decoder interface drops that answer.
  void Initial() override { initial(); }
  void SetModePal() override { write_table(kSdTable); }
  void SetModeNtsc() override { write_table(kSdTable); }
  void SelectCvbsInput() override {}
  void SelectYcInput() override {}
  void SelectYuvInput() override {}
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;
  void SetMode720p60() override { write_table(kHdTable); }
  void SetMode720p5994() override {}
  void SetMode720p50() override { write_table(kHdTable); }
  void SetMode720p30() override { write_table(kHdTable); }
  void SetMode720p25() override { write_table(kHdTable); }
  void SetMode1080i60() override { write_table(kHdTable); }
  void SetMode1080i5994() override { write_table(kHdTable); }
  void SetMode1080i50() override { write_table(kHdTable); }
  void SetMode1080p30() override { write_table(kHdTable); }
  void SetMode1080p2997() override { write_table(kHdTable); }
  void SetMode1080p25() override { write_table(kHdTable); }
  void SetMode1080p24() override { write_table(k1080p24Table); }
  uint32_t RegTest() override;

  virtual void SetMode720p24() { write_table(kHdTable); }
  virtual void SetMode720p2398() { write_table(kHdTable); }
  virtual void SetModeHdSpare() { write_table(kHdTable); }

  size_t initial() { return write_table(kInitialTable); }
  // 1 and the mode when the chip's standard is known; else 0 with mode 121.
  uint32_t GetInputVideoMode(uint32_t* mode);
  uint32_t SetVideoMode(uint32_t mode);

  static const uint32_t kInitialTable[];
  static const uint32_t kSdTable[];
  static const uint32_t kHdTable[];
  static const uint32_t k1080p24Table[];

 protected:
  virtual const char* test_message() const { return "Gv7601 test 0x%x error!!"; }

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  size_t write_table(const uint32_t* table) { return WriteSpiTable(*this, table); }
  uint32_t read(uint32_t reg);
};

}  // namespace iosdk
