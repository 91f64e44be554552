// TLV320 audio codec at I2C address 0x30 on the A7 I2C master: two register tables and a
// read-back test.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CTlv320 : public CAudioCodecChip, private RegisterSink {
 public:
  static constexpr uint8_t kAddress = 0x30;

  explicit CTlv320(CA7Iic* a7Iic);
  ~CTlv320() override = default;

  // Writes the first table, 1 ms after every row.
  void Initial();

  // Kind 2 loads the second table, any other kind the first.
  uint32_t SetSource(uint32_t kind) override;
  uint32_t RegLogTest(uint32_t /*stopOnError*/, CString& /*text*/) override { return 1; }
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override;
  uint32_t WriteRegister(uint32_t reg, uint32_t value) override;
  uint32_t RegTest() override;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
};

}  // namespace iosdk
