// The command facades of the seven Xilinx I/O card models: the Xilinx I/O facade whose restore
// first sets the engine's stored level to 128, and which adds the board support's device reset and
// one-word configuration-flash access, each under the command lock. The Px6500 facade adds the
// chip test under the lock and the channel index of a card pair.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/Engine/CXilinxIoCardCommands.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxModelMainFunc.h"

namespace iosdk {

class CXilinxModelCardCommands : public CXilinxIoCardCommands {
 public:
  static constexpr uint32_t kDefaultLevel = 128;

  CXilinxModelCardCommands(CXilinxModelMainFunc* mainFunc, XilinxIoCardBoardSupport* boardSupport);
  ~CXilinxModelCardCommands() override {}

  // The engine's level := 128 (its answer ignored), then the board support's restore, whose
  // answer is returned.
  uint32_t RestoreDefault() override;

  // ---- Added operations: the board support's, under the command lock.
  virtual uint32_t ResetDevice();
  virtual uint32_t SPIRead(uint32_t* address, uint32_t* buffer);
  virtual uint32_t SPIWrite(uint32_t* address, uint32_t value);
  virtual uint32_t SPIFlush(uint32_t* address);

  CXilinxModelMainFunc* m_pModelMainFunc;
  XilinxIoCardBoardSupport* m_pModelBoardSupport;
};

// The facade of one card type.
template <uint32_t Type>
class CXilinxModelCardCommandsOf : public CXilinxModelCardCommands {
 public:
  using CXilinxModelCardCommands::CXilinxModelCardCommands;
};

using CPx6000ioCardCommands = CXilinxModelCardCommandsOf<0x6000>;
using CPx6100ioCardCommands = CXilinxModelCardCommandsOf<0x6100>;
using CPx6200ioCardCommands = CXilinxModelCardCommandsOf<0x6200>;
using CPx6300ioCardCommands = CXilinxModelCardCommandsOf<0x6300>;
using CPx6400ioCardCommands = CXilinxModelCardCommandsOf<0x6400>;
using CPx6600ioCardCommands = CXilinxModelCardCommandsOf<0x6600>;

// The Px6500 facade over its board support `Board`, which gives GetChannelIndex(uint32_t*).
template <class Board>
class CPx6500ioCardCommandsOver : public CXilinxModelCardCommands {
 public:
  CPx6500ioCardCommandsOver(CXilinxModelMainFunc* mainFunc, Board* boardSupport)
      : CXilinxModelCardCommands(mainFunc, boardSupport), m_pPairBoard(boardSupport) {}

  // The board support's chip test, under the command lock.
  uint32_t TestChipIic() override {
    CSectionGuard guard(m_csCommandLock);
    return m_pPairBoard->TestChipIic();
  }
  // The card's position in its pair (0 or 1); `*index` unchanged when the card reports neither.
  virtual uint32_t GetChannelIndex(uint32_t* index) {
    CSectionGuard guard(m_csCommandLock);
    return m_pPairBoard->GetChannelIndex(index);
  }

  Board* m_pPairBoard;
};

}  // namespace iosdk
