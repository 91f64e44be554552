// Board support: self-tests, the chip register pass-through and the configuration-flash forwards.
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Firmware/CFlashProgrammer.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CCardDeviceBase.h"
#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

namespace {

// The window size is given in bytes, but the loops and the block copy count 32-bit words.
constexpr uint32_t kSdramTestWords = CBoardSupport::kSdramTestBytes / 4;
// Word i holds i plus this base, so word 5 must read 0x80000005. Each word differs from its
// neighbours, which lets a wrongly addressed word show up as well as a stuck bit.
constexpr uint32_t kSdramPatternBase = 0x80000000u;
constexpr uint32_t kCardMemoryBar = 2;

// Selectors of the chip register pass-through.
constexpr uint32_t kWriteDecoder = 0;      // 0, 1, 2
constexpr uint32_t kWriteEncoder = 16;     // 16, 17, 18
constexpr uint32_t kReadDecoder = 128;     // 128, 129, 130
constexpr uint32_t kReadEncoder = 144;     // 144, 145, 146
constexpr uint32_t kFpgaLoopback = 240;
constexpr uint32_t kFpgaRead = 241;
constexpr uint32_t kFpgaWrite = 242;
// Each chip array has four slots, but the pass-through reaches only parts 0 to 2.
constexpr uint32_t kAddressableParts = 3;

// Indexed by the same n as the chip arrays, so the order of the texts must follow the slot order.
const WCHAR* const kDecoderIicError[4] = {u"Video Decoder 0 IIC Test Error!", u"Video Decoder 1 IIC Test Error!",
                                          u"Video Decoder 2 IIC Test Error!", u"Video Decoder 3 IIC Test Error!"};
const WCHAR* const kEncoderIicError[4] = {u"Video Encoder 0 IIC Test Error!", u"Video Encoder 1 IIC Test Error!",
                                          u"Video Encoder 2 IIC Test Error!", u"Video Encoder 3 IIC Test Error!"};

// Part `selector - base` when the selector is one of the three of its group.
bool InGroup(uint32_t selector, uint32_t base, uint32_t* part) {
  // The upper bound is exclusive: base 16 accepts 16, 17 and 18 as parts 0, 1 and 2, and refuses
  // 19. When the selector is refused, *part is not written.
  if (selector < base || selector >= base + kAddressableParts) return false;
  *part = selector - base;
  return true;
}

}  // namespace

// ---- self-tests ---------------------------------------------------------------------------------

uint32_t CBoardSupport::TestSdram() {
  // The test writes the whole window: without a mapped window that large it does not run.
  uint64_t length = 0;
  // The order of the tests matters: the device is checked for null before it is asked, and length
  // is compared only after GetBarLength has filled it.
  if (m_ullCardMemoryAddress == 0 || m_pDevice == nullptr || !m_pDevice->GetBarLength(kCardMemoryBar, &length) ||
      length < kSdramTestBytes) {
    return 0;
  }
  // Holds the reference pattern for the burst pass. Both passes leave their loops with break, not
  // return, so that the buffer is still freed at the end.
  uint32_t* host = static_cast<uint32_t*>(sdk_pool_alloc(kSdramTestBytes));
  if (host == nullptr) return 0;
  // volatile makes each read and write a real access to the card; without it the compiler could
  // compare against values it already knows.
  volatile uint32_t* card = reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(m_ullCardMemoryAddress));

  // Single access: one word at a time.
  uint32_t singlePass = 1;
  // The whole window is written before any word is read, so a word overwritten through another
  // address is noticed.
  for (uint32_t i = 0; i < kSdramTestWords; ++i) card[i] = i + kSdramPatternBase;
  for (uint32_t i = 0; i < kSdramTestWords; ++i) {
    if (card[i] != i + kSdramPatternBase) {
      singlePass = 0;
      AfxTrace(u"Test SDRAM single access FAILURE!");
      break;
    }
  }

  // Burst access: the pattern copied as one block, then read back.
  uint32_t burstPass = 1;
  for (uint32_t i = 0; i < kSdramTestWords; ++i) host[i] = i + kSdramPatternBase;
  CFastMemory copier;
  // The cast drops volatile only for the copy call; the comparison afterwards still reads through
  // the volatile pointer.
  copier.Copy(const_cast<uint32_t*>(card), host, kSdramTestWords);
  for (uint32_t i = 0; i < kSdramTestWords; ++i) {
    if (card[i] != host[i]) {
      burstPass = 0;
      AfxTrace(u"Test SDRAM burst access FAILURE!");
      break;
    }
  }
  pool_free(host);
  // The block copy may move nothing, so the burst pass alone does not show the memory works.
  return (singlePass && burstPass) ? 1 : 0;
}

uint32_t CBoardSupport::TestFpgaRegisters() { return m_pFpga ? m_pFpga->TestRegisters() : 0; }

// Tries each fitted chip even after a failure, so one run traces all the faulty ones. Empty slots
// are skipped and do not count as failures.
uint32_t CBoardSupport::TestChipIic() {
  uint32_t result = 1;
  for (uint32_t n = 0; n < 4; ++n) {
    if (m_pDecoders[n] && !m_pDecoders[n]->RegTest()) {
      AfxTrace(kDecoderIicError[n]);
      result = 0;
    }
  }
  for (uint32_t n = 0; n < 4; ++n) {
    if (m_pEncoders[n] && !m_pEncoders[n]->RegTest()) {
      AfxTrace(kEncoderIicError[n]);
      result = 0;
    }
  }
  return result;
}

uint32_t CBoardSupport::TestEeprom() { return m_pEeprom ? m_pEeprom->TestUserArea() : 0; }

// Stops at the first part that fails, in the order decoders, encoders, audio inputs, audio
// outputs. Parts after it are not tested and add nothing to the log.
uint32_t CBoardSupport::RegLogTestAll(uint32_t mode, CString& log) {
  for (CVideoDecoderChip* chip : m_pDecoders)
    if (chip && !chip->RegLogTest(mode, log)) return 0;
  for (CVideoEncoderChip* chip : m_pEncoders)
    if (chip && !chip->RegLogTest(mode, log)) return 0;
  for (CCardComponent* part : m_pAudioInputs)
    if (part && !part->RegLogTest(mode, log)) return 0;
  for (CChipTestInterface* part : m_pAudioOutputs)
    if (part && !part->RegLogTest(mode, log)) return 0;
  return 1;
}

uint32_t CBoardSupport::DiagnoseAll(CString* report) {
  // Four groups of four slots: decoder 2 writes text 2, encoder 2 text 6, audio input 2 text 10
  // and audio output 2 text 14. The report thus keeps a fixed order, and an empty slot leaves an
  // empty text.
  CString texts[16];
  uint32_t result = 1;
  for (uint32_t n = 0; n < 4; ++n)
    if (m_pDecoders[n] && !m_pDecoders[n]->Diagnose(texts[n])) result = 0;
  for (uint32_t n = 0; n < 4; ++n)
    if (m_pEncoders[n] && !m_pEncoders[n]->Diagnose(texts[4 + n])) result = 0;
  for (uint32_t n = 0; n < 4; ++n)
    if (m_pAudioInputs[n] && !m_pAudioInputs[n]->Diagnose(texts[8 + n])) result = 0;
  for (uint32_t n = 0; n < 4; ++n)
    if (m_pAudioOutputs[n] && !m_pAudioOutputs[n]->Diagnose(texts[12 + n])) result = 0;
  // The texts are appended, so what the caller's report already holds stays in front. With a null
  // report the tests still run and only the result is returned.
  if (report) {
    for (const CString& text : texts) *report = *report + static_cast<LPCWSTR>(text);
  }
  return result;
}

// ---- chip register pass-through -----------------------------------------------------------------

uint32_t CBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t /*count*/) {
  if (request == nullptr) return 0;
  const uint32_t selector = request->uiSelector;
  uint32_t part = 0;
  if (InGroup(selector, kWriteDecoder, &part) || InGroup(selector, kReadDecoder, &part)) {
    CVideoDecoderChip* chip = m_pDecoders[part];
    if (chip == nullptr) return 0;
    // Only 0 to 2 or 128 to 130 get this far, so a selector below 128 must be a write.
    if (selector < kReadDecoder) chip->WriteRegister(request->uiRegister, request->uiValue);
    // Runs after a write too, so uiResult shows what the register holds now rather than what was
    // sent.
    chip->ReadRegister(request->uiRegister, &request->uiResult);
    return 1;
  }
  if (InGroup(selector, kWriteEncoder, &part) || InGroup(selector, kReadEncoder, &part)) {
    CVideoEncoderChip* chip = m_pEncoders[part];
    if (chip == nullptr) return 0;
    if (selector < kReadEncoder) chip->WriteRegister(request->uiRegister, request->uiValue);
    chip->ReadRegister(request->uiRegister, &request->uiResult);
    return 1;
  }
  // Chip selectors have already returned, so they work without an FPGA; only the remaining
  // selectors need one.
  if (m_pFpga == nullptr) return 0;
  switch (selector) {
    case kFpgaLoopback:
      // uiRegister serves as an on/off switch here, not as a register number.
      return request->uiRegister != 0 ? m_pFpga->EnableVideoLoopback() : m_pFpga->DisableVideoLoopback();
    case kFpgaWrite: {
      // WriteRegister takes a pointer, so it gets a local copy and the request's own uiValue
      // cannot be altered.
      uint32_t value = request->uiValue;
      m_pFpga->WriteRegister(request->uiRegister, &value);
      m_pFpga->ReadRegister(request->uiRegister, &request->uiResult);
      return 1;
    }
    case kFpgaRead:
      m_pFpga->ReadRegister(request->uiRegister, &request->uiResult);
      return 1;
    default:
      return 0;
  }
}

// ---- configuration flash ------------------------------------------------------------------------
// The image source is set first; its result is not examined.

uint32_t CBoardSupport::ReadFlashToBuffer(uint8_t* buffer, uint32_t length) {
  if (m_pFlash == nullptr) return 0;
  // ReadToImage takes no arguments and learns of the buffer only through this call, so the two
  // must stay in this order. The other flash methods follow the same pattern.
  m_pFlash->LoadImageFromBuffer(buffer, length);
  return m_pFlash->ReadToImage();
}

uint32_t CBoardSupport::ReadFlashToFile(CString name) {
  if (m_pFlash == nullptr) return 0;
  m_pFlash->LoadImageFromFile(name);
  return m_pFlash->ReadToImage();
}

uint32_t CBoardSupport::ProgramFlashFromBuffer(uint8_t* buffer, uint32_t length) {
  if (m_pFlash == nullptr) return 0;
  m_pFlash->LoadImageFromBuffer(buffer, length);
  return m_pFlash->Program();
}

uint32_t CBoardSupport::ProgramFlashFromFile(CString name) {
  if (m_pFlash == nullptr) return 0;
  m_pFlash->LoadImageFromFile(name);
  return m_pFlash->Program();
}

uint32_t CBoardSupport::VerifyFlashWithBuffer(uint8_t* buffer, uint32_t length) {
  if (m_pFlash == nullptr) return 0;
  m_pFlash->LoadImageFromBuffer(buffer, length);
  return m_pFlash->Verify();
}

uint32_t CBoardSupport::VerifyFlashWithFile(CString name) {
  if (m_pFlash == nullptr) return 0;
  m_pFlash->LoadImageFromFile(name);
  return m_pFlash->Verify();
}

uint32_t CBoardSupport::ProgramAndVerifyFlashFromBuffer(uint8_t* buffer, uint32_t length) {
  if (m_pFlash == nullptr) return 0;
  m_pFlash->LoadImageFromBuffer(buffer, length);
  // One load call serves both steps, so the flash is checked against the same image that was
  // programmed.
  return m_pFlash->ProgramAndVerify();
}

uint32_t CBoardSupport::ProgramAndVerifyFlashFromFile(CString name) {
  if (m_pFlash == nullptr) return 0;
  m_pFlash->LoadImageFromFile(name);
  return m_pFlash->ProgramAndVerify();
}

uint32_t CBoardSupport::ReconfigureFpga() { return m_pFlash ? m_pFlash->Reconfigure() : 0; }

uint32_t CBoardSupport::GetFlashProgress(uint32_t* state, uint32_t* percent) {
  // Without a flash object the result is 0 and neither state nor percent is written.
  return m_pFlash ? m_pFlash->GetProgress(state, percent) : 0;
}

uint32_t CBoardSupport::ReconfigureFpgaNoWait() { return m_pFlash ? m_pFlash->ReconfigureNoWait() : 0; }

}  // namespace iosdk
