// Configuration-flash programmer of the A7 (AIO) cards: word by word through the FPGA's SPI flash
// engine. Images lie at the image base (0x300000 from FPGA version 0x70400 on, else 0) plus the
// start offset; erasing is by 64 KB sectors of the range; programming and verifying can be split
// over several parts of one image; read-back reads 1,488,064 bytes. The device is opened once and
// stays open until CloseDevice. Program and Verify stay the serial configuration device's.
#pragma once

#include <cstdint>

#include "IOApi/Firmware/CFlashProgrammer.h"
#include "IOApi/Bus/CSpiFlashAccessEx.h"

namespace iosdk {

class CA7CardDevice;
class CA7Fpga;

constexpr uint32_t kAioImageBase = 0x300000;
constexpr uint32_t kAioImageBaseVersion = 0x70400;
constexpr uint32_t kAioReadBackLength = 0x16B4C0;  // 1,488,064 bytes
constexpr uint32_t kAioSecondRegion = 0x710000;

class CSpiFlashProgrammer : public CFlashProgrammer {
 public:
  CSpiFlashProgrammer(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga);
  ~CSpiFlashProgrammer() override;

  uint32_t OpenDevice() override;
  uint32_t CloseDevice() override;
  uint32_t ReadToImage() override;
  uint32_t ProgramAndVerify() override;

  // One part of a programming (verifying) run of `total` bytes; 0: this part alone.
  virtual uint32_t ProgramOnly(uint32_t total);
  virtual uint32_t VerifyOnly(uint32_t total);
  virtual uint32_t VerifyPass(uint32_t length, uint32_t offset);
  virtual uint32_t ReadBackPass(uint32_t offset);
  virtual uint32_t ProgramPass(uint32_t length, uint32_t offset, uint32_t flag);

  uint32_t ReadFlash(uint32_t address, uint8_t* buffer);
  // Rewrites the 64 KB sector holding the word; 1 when every word was read, erased and written.
  uint32_t WriteFlash(uint32_t address, uint32_t value);
  uint32_t EraseSector(uint32_t address);
  uint32_t SetStartOffset(uint32_t offset);
  // Image base plus offset.
  uint32_t GetStartOffset(uint32_t* offset);
  // Erases the sectors from image base + start over the length (compared offset 0x710000: only that
  // sector).
  uint32_t EraseRange(uint32_t length, uint32_t comparedOffset, uint32_t start);
  uint32_t GetFpgaVersion(uint32_t* version);

  uint32_t ImageBase() const { return m_image_base; }
  uint32_t IsOpened() const { return m_opened; }

 protected:
  uint32_t StartOffset() const { return m_image_base + m_offset; }

  CSpiFlashAccessEx* m_access = nullptr;
  CA7CardDevice* m_device;
  CA7Fpga* m_fpga;
  uint32_t m_card_index;
  uint32_t m_offset = 0;
  uint32_t m_image_base = 0;
  uint32_t m_fpga_version = 0;
  uint32_t m_opened = 0;
};

}  // namespace iosdk
