/*
 * Programs, verifies and reads back a flash image through a CSpiFlashAccess object that the
 * programmer owns. The public operations open a session, run their passes at m_start_offset and
 * hand the combined result to FinishSession, so SetStartOffset has to come before them. The passes
 * give the word callbacks below to the base class's loops. The model class replaces only the
 * opening and closing, which it does on the card's device.
 */
#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"

#include <cstring>

#include "IOApi/Core/SdkLogger.h"

namespace iosdk {

// The untyped pointer must be the programmer's m_access, since the cast back is not checked.
static bool ReadAccessWord(void* access, uint32_t address, uint32_t* value) {
  return static_cast<CSpiFlashAccess*>(access)->ReadWord(address, value);
}

static bool WriteAccessWord(void* access, uint32_t address, uint32_t value) {
  return SpiWriteWordRetried(*static_cast<CSpiFlashAccess*>(access), address, value);
}

CXilinxSpiFlashProgrammer::CXilinxSpiFlashProgrammer(CXilinxCardDevice* device) {
  m_access = new CSpiFlashAccess(device);
}

CXilinxSpiFlashProgrammer::~CXilinxSpiFlashProgrammer() {
  // A destructor does not dispatch to a derived override, so a model's CloseDevice is not run from
  // here.
  CXilinxSpiFlashProgrammer::CloseDevice();
  delete m_access;
}

uint32_t CXilinxSpiFlashProgrammer::OpenDevice() { return 1; }
uint32_t CXilinxSpiFlashProgrammer::CloseDevice() { return 1; }

uint32_t CXilinxSpiFlashProgrammer::BulkErase() { return m_access && m_access->BulkErase() ? 1 : 0; }

uint32_t CXilinxSpiFlashProgrammer::ProgramPass(uint32_t length, uint32_t offset) {
  SetProgress(kFlashProgramming, 0);
  // Both tests come before any erase, so a refused range leaves the flash contents as they were.
  if (!m_access || !SpiProgramRangeValid(length, offset, kXilinxSecondRegion)) return 0;
  if (offset == 0) {
    // This erases the second region too, so an image at 0x710000 has to be programmed after the
    // one at 0.
    if (!BulkErase()) return 0;
  } else if (offset == kXilinxSecondRegion) {
    if (!m_access->EraseSector(kXilinxSecondRegion)) return 0;
  } else if (StoppableSectors<CSpiFlashAccess> sectors{*this, *m_access};
             !SpiEraseSectorsCovering(sectors, offset, length)) {
    return 0;
  }
  return ProgramWords(WriteAccessWord, m_access, length, offset, true);
}

uint32_t CXilinxSpiFlashProgrammer::VerifyPass(uint32_t length, uint32_t offset) {
  return VerifyWords(ReadAccessWord, m_access, length, offset);
}

uint32_t CXilinxSpiFlashProgrammer::ReadBackPass(uint32_t offset) {
  return ReadBackWords(ReadAccessWord, m_access, offset, kXilinxReadBackLength);
}

uint32_t CXilinxSpiFlashProgrammer::ReadToImage() {
  if (!OpenDevice()) return 0;
  // Once the device is open, FinishSession runs even if the image file cannot be opened or the
  // read fails.
  return FinishSession(OpenImageForWrite() && ReadBackPass(m_start_offset));
}

uint32_t CXilinxSpiFlashProgrammer::ProgramAndVerify() {
  uint32_t length = 0;
  if (!BeginSession(&length)) return 0;
  // Verification is skipped when programming fails, and FinishSession receives the failure.
  return FinishSession(ProgramPass(length, m_start_offset) && VerifyPass(length, m_start_offset));
}

uint32_t CXilinxSpiFlashProgrammer::Program() {
  uint32_t length = 0;
  if (!BeginSession(&length)) return 0;
  return FinishSession(ProgramPass(length, m_start_offset));
}

uint32_t CXilinxSpiFlashProgrammer::Verify() {
  uint32_t length = 0;
  if (!BeginSession(&length)) return 0;
  return FinishSession(VerifyPass(length, m_start_offset));
}

uint32_t CXilinxSpiFlashProgrammer::ReadFlash(uint32_t address, uint8_t* buffer) {
  if (!m_access) return 0;
  uint32_t word = 0;
  // The local word allows an unaligned buffer. It is loaded from the buffer first, so a read that
  // stores nothing gives the caller's bytes back; all four must be readable.
  memcpy(&word, buffer, 4);
  const bool read = m_access->ReadBlock(&word, address, 4);
  memcpy(buffer, &word, 4);
  return read ? 1 : 0;
}

uint32_t CXilinxSpiFlashProgrammer::WriteFlash(uint32_t address, uint32_t value) {
  if (!m_access) return 0;
  // The bytes go out in memory order, and nothing is erased here, so the target must have been
  // erased beforehand.
  return m_access->WriteBytes(reinterpret_cast<const uint8_t*>(&value), address, 4) ? 1 : 0;
}

uint32_t CXilinxSpiFlashProgrammer::EraseSector(uint32_t address) {
  if (!m_access) return 0;
  return m_access->EraseSector(address) ? 1 : 0;
}

uint32_t CXilinxSpiFlashProgrammer::SetStartOffset(uint32_t offset) {
  m_start_offset = offset;
  return 1;
}

uint32_t CXilinxSpiFlashProgrammer::GetStartOffset(uint32_t* offset) {
  *offset = m_start_offset;
  return 1;
}

// ---------------------------------------------------------------- model classes
CXilinxModelSpiFlashProgrammer::CXilinxModelSpiFlashProgrammer(uint32_t cardIndex, CXilinxCardDevice* device,
                                                               uint32_t openId)
    : CXilinxSpiFlashProgrammer(device), m_card_index(cardIndex), m_device(device), m_open_id(openId) {}

// The device is neither closed nor deleted here; it stays with whoever passed it in.
CXilinxModelSpiFlashProgrammer::~CXilinxModelSpiFlashProgrammer() {}

uint32_t CXilinxModelSpiFlashProgrammer::OpenDevice() {
  if (!m_device || !m_device->TryOpen(m_card_index, m_open_id)) return 0;
  return m_device->Open(m_card_index, m_open_id) ? 1 : 0;
}

uint32_t CXilinxModelSpiFlashProgrammer::CloseDevice() { return m_device && m_device->CloseCard() ? 1 : 0; }

}  // namespace iosdk
