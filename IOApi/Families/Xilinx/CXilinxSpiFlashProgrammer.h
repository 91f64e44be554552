// Configuration-flash programmer of the Xilinx I/O cards: word by word through the FPGA's flash
// engine. The image lies at the start offset (0: the whole flash is bulk-erased first; 0x710000:
// the one 64 KB sector there); read-back reads 8 MB. One class per card model opens and closes
// the card's device.
#pragma once

#include <cstdint>

#include "IOApi/Firmware/CFlashProgrammer.h"
#include "IOApi/Families/Xilinx/CSpiFlashAccess.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"

namespace iosdk {

constexpr uint32_t kXilinxSecondRegion = 0x710000;
constexpr uint32_t kXilinxReadBackLength = 0x800000;

class CXilinxSpiFlashProgrammer : public CFlashProgrammer {
 public:
  explicit CXilinxSpiFlashProgrammer(CXilinxCardDevice* device);
  ~CXilinxSpiFlashProgrammer() override;

  uint32_t OpenDevice() override;
  uint32_t CloseDevice() override;
  uint32_t ReadToImage() override;
  uint32_t ProgramAndVerify() override;
  uint32_t Program() override;
  uint32_t Verify() override;

  virtual uint32_t BulkErase();
  virtual uint32_t VerifyPass(uint32_t length, uint32_t offset);
  virtual uint32_t ReadBackPass(uint32_t offset);
  virtual uint32_t ProgramPass(uint32_t length, uint32_t offset);

  // One flash word at a byte address (board supports' SPIRead, SPIWrite and SPIFlush).
  uint32_t ReadFlash(uint32_t address, uint8_t* buffer);
  uint32_t WriteFlash(uint32_t address, uint32_t value);
  uint32_t EraseSector(uint32_t address);
  uint32_t SetStartOffset(uint32_t offset);
  uint32_t GetStartOffset(uint32_t* offset);

 protected:
  // The next image word; a partial last word is padded with 0xFF. 0 at the end of the image.

  CSpiFlashAccess* m_access = nullptr;
  uint32_t m_start_offset = 0;
};

// The programmers of the Xilinx I/O card models: the card's device opened by card index with a
// device id (0, or the card type where the model's device picks its name from it).
class CXilinxModelSpiFlashProgrammer : public CXilinxSpiFlashProgrammer {
 public:
  CXilinxModelSpiFlashProgrammer(uint32_t cardIndex, CXilinxCardDevice* device, uint32_t openId = 0);
  ~CXilinxModelSpiFlashProgrammer() override;
  // TryOpen, then Open, both with the card index and the opening id.
  uint32_t OpenDevice() override;
  // The device's CloseCard: 1 when it gave non-zero.
  uint32_t CloseDevice() override;
  uint32_t OpenId() const { return m_open_id; }

 protected:
  uint32_t m_card_index;
  CXilinxCardDevice* m_device;
  uint32_t m_open_id;
};

class CPx6000SpiFlashProgrammer : public CXilinxModelSpiFlashProgrammer {
 public:
  CPx6000SpiFlashProgrammer(uint32_t cardNumber, CXilinxCardDevice* device)
      : CXilinxModelSpiFlashProgrammer(cardNumber, device, 0) {}
};

class CPx6100SpiFlashProgrammer : public CXilinxModelSpiFlashProgrammer {
 public:
  CPx6100SpiFlashProgrammer(uint32_t cardNumber, uint32_t cardType, CXilinxCardDevice* device)
      : CXilinxModelSpiFlashProgrammer(cardNumber, device, cardType), m_uiCardType(cardType) {}
  uint32_t m_uiCardType;
};

class CPx6200SpiFlashProgrammer : public CXilinxModelSpiFlashProgrammer {
 public:
  CPx6200SpiFlashProgrammer(uint32_t cardNumber, CXilinxCardDevice* device)
      : CXilinxModelSpiFlashProgrammer(cardNumber, device, 0) {}
};

#define PLIVEX_XILINX_FLASH_PROGRAMMER(Name)                                                        \
  class Name : public CXilinxModelSpiFlashProgrammer {                                             \
   public:                                                                                         \
    Name(uint32_t cardIndex, CXilinxCardDevice* device) : CXilinxModelSpiFlashProgrammer(cardIndex, device) {} \
  };
PLIVEX_XILINX_FLASH_PROGRAMMER(CPx6050SpiFlashProgrammer)
PLIVEX_XILINX_FLASH_PROGRAMMER(CPx6300SpiFlashProgrammer)
PLIVEX_XILINX_FLASH_PROGRAMMER(CPx6400SpiFlashProgrammer)
PLIVEX_XILINX_FLASH_PROGRAMMER(CPx6500SpiFlashProgrammer)
PLIVEX_XILINX_FLASH_PROGRAMMER(CPx6600SpiFlashProgrammer)
PLIVEX_XILINX_FLASH_PROGRAMMER(CPx6650SpiFlashProgrammer)
#undef PLIVEX_XILINX_FLASH_PROGRAMMER

}  // namespace iosdk
