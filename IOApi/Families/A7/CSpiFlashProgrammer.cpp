/*
 * Programs, verifies, reads back and patches the configuration flash through a CSpiFlashAccessEx
 * that it owns. OpenDevice derives the image base from the FPGA version, and the passes work from
 * that base plus the caller's start offset, so it has to run before a range is computed. The word
 * loops come from the base class and reach the flash through two callbacks. ProgramAndVerify and
 * ReadToImage finish their session in one call, while ProgramOnly and VerifyOnly keep it open
 * until the part that reaches the total.
 */
#include "IOApi/Families/A7/CSpiFlashProgrammer.h"

#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

// A plain function with a void pointer, so that VerifyWords and ReadBackWords can call it without
// knowing the access class.
static bool ReadAccessWord(void* access, uint32_t address, uint32_t* value) {
  return static_cast<CSpiFlashAccessEx*>(access)->ReadWord(address, value);
}

static bool WriteAccessWord(void* access, uint32_t address, uint32_t value) {
  return SpiWriteWordRetried(*static_cast<CSpiFlashAccessEx*>(access), address, value);
}

CSpiFlashProgrammer::CSpiFlashProgrammer(uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga)
    : m_device(device), m_fpga(fpga), m_card_index(cardIndex) {
  m_access = new CSpiFlashAccessEx(device, fpga);
}

// Only the access object is deleted; the device and the FPGA passed to the constructor are not.
CSpiFlashProgrammer::~CSpiFlashProgrammer() { delete m_access; }

uint32_t CSpiFlashProgrammer::OpenDevice() {
  // Skips the card reset below while the device is open; CloseDevice clears the mark.
  if (m_opened == 1) return 1;
  if (!m_device || !m_device->TryOpen(m_card_index, 0) || !m_device->Open(m_card_index, 0) || !m_device->ResetCard())
    return 0;
  uint32_t version = 0;
  if (m_fpga) m_fpga->GetFpgaVersion(&version);
  m_fpga_version = version;
  // Version 0x70400 gives base 0x300000 and 0x703FF gives 0; without an FPGA the version stays 0,
  // and so does the base.
  m_image_base = version >= kAioImageBaseVersion ? kAioImageBase : 0;
  m_opened = 1;
  return 1;
}

uint32_t CSpiFlashProgrammer::CloseDevice() {
  m_opened = 0;
  return m_device ? m_device->CloseCard() : 0;
}

uint32_t CSpiFlashProgrammer::EraseRange(uint32_t length, uint32_t comparedOffset, uint32_t start) {
  if (!m_access) return 0;
  if (comparedOffset == kAioSecondRegion) return m_access->EraseSector(kAioSecondRegion) ? 1 : 0;
  // Summed in 64 bits so that an overflow is seen: 0x300000 + 0xFFF00000 is 0x100200000, which 32
  // bits would wrap to 0x200000.
  uint64_t first = static_cast<uint64_t>(m_image_base) + start;
  if (length && (first > 0xFFFFFFFFu || !SpiProgramRangeValid(length, static_cast<uint32_t>(first), kAioSecondRegion)))
    return 0;
  StoppableSectors<CSpiFlashAccessEx> sectors{*this, *m_access};
  return SpiEraseSectorsCovering(sectors, first, length) ? 1 : 0;
}

uint32_t CSpiFlashProgrammer::ProgramPass(uint32_t length, uint32_t offset, uint32_t /*flag*/) {
  if (!m_access || !SpiProgramRangeValid(length, offset, kAioSecondRegion)) return 0;
  return ProgramWords(WriteAccessWord, m_access, length, offset, false);
}

uint32_t CSpiFlashProgrammer::VerifyPass(uint32_t length, uint32_t offset) {
  return VerifyWords(ReadAccessWord, m_access, length, offset);
}

uint32_t CSpiFlashProgrammer::ReadBackPass(uint32_t offset) {
  return ReadBackWords(ReadAccessWord, m_access, offset, kAioReadBackLength);
}

// Opens the device first, so the read starts at the image base of this card's FPGA.
uint32_t CSpiFlashProgrammer::ReadToImage() {
  if (!OpenDevice()) return 0;
  return FinishSession(OpenImageForWrite() && ReadBackPass(StartOffset()));
}

uint32_t CSpiFlashProgrammer::ProgramAndVerify() {
  uint32_t length = 0;
  if (!BeginSession(&length)) return 0;
  SetProgress(kFlashProgramming, 0);
  uint32_t start = StartOffset();
  // The range is checked before the erase, so an image that does not fit leaves the flash
  // untouched. A failed step skips the later ones, and FinishSession still runs. EraseRange adds
  // the image base itself, hence m_offset and not start as its last argument.
  return FinishSession(SpiProgramRangeValid(length, start, kAioSecondRegion) && EraseRange(length, start, m_offset) &&
                       ProgramPass(length, start, 0) && VerifyPass(length, start));
}

// Calls no erase, unlike ProgramAndVerify, so the sectors have to be erased beforehand.
uint32_t CSpiFlashProgrammer::ProgramOnly(uint32_t total) {
  uint32_t length = 0;
  if (!BeginSession(&length)) return 0;
  if (total == 0) total = length;
  if (!ProgramPass(length, StartOffset(), 0)) {
    EndSession();
    return 0;
  }
  // Ends the session once this part reaches the end of the run. With base 0x300000, total 0x200000
  // and parts of 0x100000, offset 0 compares 0x500000 with 0x400000 and stays open; offset
  // 0x100000 reaches 0x500000 and ends it.
  if (static_cast<uint64_t>(m_image_base) + total <= static_cast<uint64_t>(StartOffset()) + length && !EndSession())
    return 0;
  return 1;
}

uint32_t CSpiFlashProgrammer::VerifyOnly(uint32_t total) {
  uint32_t length = 0;
  if (!BeginSession(&length)) return 0;
  if (total == 0) total = length;
  if (!VerifyPass(length, StartOffset())) {
    EndSession();
    return 0;
  }
  // Same end test as in ProgramOnly; a failing EndSession turns the result to 0.
  if (static_cast<uint64_t>(m_image_base) + total <= static_cast<uint64_t>(StartOffset()) + length && !EndSession())
    return 0;
  return 1;
}

uint32_t CSpiFlashProgrammer::ReadFlash(uint32_t address, uint8_t* buffer) {
  if (!m_access) return 0;
  uint32_t word = 0;
  // The local copy spares the buffer any alignment need; its four bytes are read as well as
  // written.
  memcpy(&word, buffer, 4);
  m_access->ReadBlock(&word, address, 4);
  memcpy(buffer, &word, 4);
  return 1;
}

// The sector is read whole first: a word that cannot be read stops the rewrite before the erase.
uint32_t CSpiFlashProgrammer::WriteFlash(uint32_t address, uint32_t value) {
  if (!m_access) return 0;
  uint32_t sector = address & 0xFFFF0000u;
  uint32_t* words = static_cast<uint32_t*>(sdk_pool_alloc(kSpiSectorSize));
  if (!words) return 0;
  bool ok = true;
  for (uint32_t j = 0; j < kSpiSectorSize / 4 && ok; j++) {
    // The target word is taken from value without being read. Address 0x312346 lies in sector
    // 0x310000 and selects the word at 0x312344.
    if (sector + 4 * j == (address & ~3u)) words[j] = value;
    else ok = m_access->ReadWord(sector + 4 * j, &words[j]);
  }
  // From the erase until the loop below ends, the sector's contents exist only in this buffer.
  ok = ok && m_access->EraseSector(sector);
  for (uint32_t j = 0; j < kSpiSectorSize / 4 && ok; j++) ok = SpiWriteWordRetried(*m_access, sector + 4 * j, words[j]);
  pool_free(words);
  return ok ? 1 : 0;
}

// Takes an absolute flash address; no image base is added, unlike in EraseRange.
uint32_t CSpiFlashProgrammer::EraseSector(uint32_t address) {
  if (!m_access) return 0;
  return m_access->EraseSector(address) ? 1 : 0;
}

// The offset excludes the image base: setting 0x10000 on base 0x300000 makes GetStartOffset return
// 0x310000.
uint32_t CSpiFlashProgrammer::SetStartOffset(uint32_t offset) {
  m_offset = offset;
  return 1;
}

uint32_t CSpiFlashProgrammer::GetStartOffset(uint32_t* offset) {
  *offset = StartOffset();
  return 1;
}

uint32_t CSpiFlashProgrammer::GetFpgaVersion(uint32_t* version) {
  // If opening fails, the version of the last successful opening is returned, or 0. The device is
  // closed afterwards even if it was open before the call.
  OpenDevice();
  *version = m_fpga_version;
  CloseDevice();
  return 1;
}

}  // namespace iosdk
