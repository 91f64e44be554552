// WM8731 audio codec at I2C address 0x34 on the A7 I2C master: one fixed register table.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAudioCodec34 : public CAudioCodecChip, private RegisterSink {
 public:
  static constexpr uint8_t kAddress = 0x34;

  explicit CAudioCodec34(CA7Iic* a7Iic);
  ~CAudioCodec34() override = default;

  // Writes the table: 100 ms after the first row, 1 ms after every row.
  void Initial();

  uint32_t SetSource(uint32_t kind) override;
  uint32_t RegLogTest(uint32_t /*stopOnError*/, CString& /*text*/) override { return 1; }
  // The codec cannot be read: 0, value untouched.
  uint32_t ReadRegister(uint32_t /*reg*/, uint32_t* /*value*/) override { return 0; }
  uint32_t WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t RegTest() override { return 1; }

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
};

}  // namespace iosdk
