// Settings store of the bridge-card models (every one but the CG card): the board EEPROM on the
// card's bit-banged I2C bus, written and read at device address 0xA0.
#pragma once

#include "IOApi/Bus/CGpioIicMaster.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

class CPlxBoardEeprom : public CBoardEeprom {
 public:
  static constexpr uint8_t kDeviceAddress = 0xA0;

  explicit CPlxBoardEeprom(CGpioIicMaster* bus) : CBoardEeprom(bus) {
    m_WriteDevice = kDeviceAddress;
    m_ReadDevice = kDeviceAddress;
  }
  ~CPlxBoardEeprom() override {}
};

}  // namespace iosdk
