// The five board-support operations that the nine Xilinx I/O model board supports replace alike,
// over what the board support holds (its FPGA register map and configuration-flash programmer)
// and the model's row: the PCI correction, the card-type read and one-word flash access. Messages
// carry the row's prefix.
#pragma once

#include <cstdint>

#include "IOApi/Bus/CFpgaBase.h"
#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"

namespace iosdk {

struct XilinxModelBoardOps {
  static constexpr uint16_t kPciVendor = 0x5456;
  static constexpr uint16_t kPciFirstWord = 0x60;
  static constexpr uint16_t kPciSecondWord = 0x68;
  static constexpr uint32_t kPciSecondValue = 0;
  static constexpr uint32_t kPciSecondMask = 0x1;
  static constexpr uint32_t kWritePauseMs = 500;

  // The row's correction of the word at 0x60, then always 0 under 1 at 0x68; each failure logs.
  // The second correction's result.
  static uint32_t CorrectPci(const XilinxModelRow& row);
  // The FPGA's card type; the caller's variable changes only on success (null: 0).
  static uint32_t GetCardType(CFpgaBase* fpga, uint32_t* type);
  // One flash word, the programmer opened for the call alone. No programmer or a null pointer: 0
  // silently; a close failure: 0 silently, whatever the access gave.
  static uint32_t SPIRead(const XilinxModelRow& row, CXilinxSpiFlashProgrammer* programmer, uint32_t* address,
                          uint32_t* buffer);
  // Pauses 500 ms before and after the write.
  static uint32_t SPIWrite(const XilinxModelRow& row, CXilinxSpiFlashProgrammer* programmer, uint32_t* address,
                           uint32_t value);
  // Erases the sector holding the address.
  static uint32_t SPIFlush(const XilinxModelRow& row, CXilinxSpiFlashProgrammer* programmer, uint32_t* address);
};

}  // namespace iosdk
