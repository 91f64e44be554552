// CS4265 stereo audio codec at 0x9C/0x9D over IIC_Oper or the A7 I2C master: one fixed table,
// register access for the board support's pass-through, and the register self-tests.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CCs4265 : public CAudioCodecChip, private RegisterSink {
 public:
  static constexpr uint8_t kWriteAddress = 0x9C;
  static constexpr uint8_t kReadAddress = 0x9D;

  explicit CCs4265(IIC_Oper* iicOper);
  explicit CCs4265(CA7Iic* a7Iic);
  ~CCs4265() override = default;

  // The six-row table, no pause.
  void Initial();

  // One byte at the register's low byte; 1 whatever the bus reports (reads start from 0).
  uint32_t ReadRegister(uint32_t reg, uint32_t* value) override;
  uint32_t WriteRegister(uint32_t reg, uint32_t value) override;
  // Both tests give the tested register its value back on every exit.
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;
  uint32_t RegTest() override;

  // Program-wide test value of RegLogTest (its low byte is written).
  static uint32_t s_test_value;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
};

}  // namespace iosdk
