// The I2C adapters and board EEPROMs of the Xilinx I/O models. An adapter is the FPGA-hosted
// IIC_Oper master as it is, keeping the card's lock set (unused: the master serialises its own
// transfers); the EEPROM is the settings store over that adapter with the model's device addresses.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Bus/IIC_Oper.h"
#include "IOApi/Families/Xilinx/CXilinxFpga.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

template <uint32_t Type>
class CXilinxModelIic : public IIC_Oper {
  static_assert(XilinxModelIndex(Type) >= 0, "no Xilinx model row for this card type");

 public:
  CXilinxModelIic(CXilinxFpga* fpga, CCardLockSet* lockSet) : IIC_Oper(fpga, 0), m_pLockSet(lockSet) {}
  ~CXilinxModelIic() override = default;

  // Four operations of the adapter's interface that do nothing.
  virtual void empty_operation_1(uint8_t /*device*/, uint8_t /*reg*/, uint8_t /*value*/) {}
  virtual void empty_operation_2(uint8_t /*device*/, uint8_t /*reg*/, uint8_t* /*value*/) {}
  virtual void empty_operation_3(uint8_t /*device*/, uint8_t /*reg*/, uint8_t* /*value*/) {}
  virtual void empty_operation_4(uint8_t /*device*/, uint8_t /*reg*/, uint8_t /*value*/) {}

  CCardLockSet* m_pLockSet;
};

using CPx6000ioIic = CXilinxModelIic<0x6000>;
using CPx6050CgIic = CXilinxModelIic<0x6050>;
using CPx6100ioIic = CXilinxModelIic<0x6100>;
using CPx6200ioIic = CXilinxModelIic<0x6200>;
using CPx6300ioIic = CXilinxModelIic<0x6300>;
using CPx6400ioIic = CXilinxModelIic<0x6400>;
using CPx6500ioIic = CXilinxModelIic<0x6500>;
using CPx6600ioIic = CXilinxModelIic<0x6600>;
using CPx6650CgIic = CXilinxModelIic<0x6650>;

// The board EEPROM of a model's card: writes through 0xA0, reads through the row's address.
class CXilinxBoardEeprom : public CBoardEeprom {
 public:
  CXilinxBoardEeprom(IIC_Oper* bus, const XilinxModelRow& row) : CBoardEeprom(bus) {
    m_WriteDevice = kXilinxEepromWrite;
    m_ReadDevice = row.eeprom_read;
  }
};

}  // namespace iosdk
