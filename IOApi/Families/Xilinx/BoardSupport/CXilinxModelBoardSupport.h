// The layer under the nine Xilinx I/O model board supports, over the Xilinx I/O board support: the
// five operations they replace alike (PCI correction, card-type read, one-word configuration-flash
// access), forwarded with the model's row to XilinxModelBoardOps over the FPGA map and flash
// programmer the board support holds.
#pragma once

#include <cstdint>
#include <utility>

#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "IOApi/Families/Xilinx/XilinxModelBoardOps.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"

namespace iosdk {

class CXilinxModelBoardSupport : public XilinxIoCardBoardSupport {
 public:
  using Base = XilinxIoCardBoardSupport;

  // The model's row, then the base's constructor arguments unchanged.
  template <typename... Args>
  explicit CXilinxModelBoardSupport(const XilinxModelRow& row, Args&&... args)
      : Base(std::forward<Args>(args)...), m_row(row) {}
  ~CXilinxModelBoardSupport() override = default;

  const XilinxModelRow& Row() const { return m_row; }

  // The row's correction of the word at 0x60, then 0 under 1 at 0x68; the second one's result.
  uint32_t CorrectPci() override { return XilinxModelBoardOps::CorrectPci(m_row); }
  // The caller's variable changes only when the FPGA read succeeds.
  uint32_t GetCardType(uint32_t* type) override { return XilinxModelBoardOps::GetCardType(m_pFpga, type); }
  uint32_t SPIRead(uint32_t* address, uint32_t* buffer) override {
    return XilinxModelBoardOps::SPIRead(m_row, m_pSpiFlash, address, buffer);
  }
  uint32_t SPIWrite(uint32_t* address, uint32_t value) override {
    return XilinxModelBoardOps::SPIWrite(m_row, m_pSpiFlash, address, value);
  }
  uint32_t SPIFlush(uint32_t* address) override { return XilinxModelBoardOps::SPIFlush(m_row, m_pSpiFlash, address); }

 private:
  const XilinxModelRow& m_row;
};

}  // namespace iosdk
