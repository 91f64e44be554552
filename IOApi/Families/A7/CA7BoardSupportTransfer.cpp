// A7 board support: card-memory transfers over the FPGA's DMA engines, the configuration flash and
// the plain forwarders to the FPGA register map and the card device.
#include <cstring>

#include "Runtime/runtime.h"
#include "IOApi/Families/A7/A7OutputRegisters.h"
#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "IOApi/Families/A7/CSpiFlashProgrammer.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7FpgaRegisters.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/A7/FpgaAddressMap.h"

namespace iosdk {

namespace fa = fpga_addr;

namespace {

// Between two looks at a busy engine.
constexpr uint32_t kIdlePollUs = 200;
constexpr uint32_t kFlashWordSettleMs = 100;
constexpr uint32_t kLinkStatusVersion = 0x70310;

// These numbers are the uiCommand values that callers put into a FlashCommandRecord, so they must
// not be renumbered.
enum FlashCommand : uint32_t { kFlashErase = 0, kFlashProgram = 1, kFlashVerify = 2, kFlashVersion = 3 };

}  // namespace

// ---- card-memory transfers ----------------------------------------------------------------------

uint32_t CA7BoardSupport::StartDmaWrite(uint32_t engine, uint32_t driverBuffer, uint32_t offset, uint32_t cardAddress,
                                        uint32_t length) {
  // Read and write are named from the card's side: this moves card memory into a driver buffer,
  // and DmaWrite then copies that buffer to the caller's memory. DmaFromCard runs the two in this
  // order.
  return m_pA7Fpga ? m_pA7Fpga->StartDMAWrite(engine, driverBuffer, offset, cardAddress, length) : 0;
}

uint32_t CA7BoardSupport::StartDmaRead(uint32_t engine, uint32_t driverBuffer, uint32_t offset, uint32_t cardAddress,
                                       uint32_t length) {
  return m_pA7Fpga ? m_pA7Fpga->StartDMARead(engine, driverBuffer, offset, cardAddress, length) : 0;
}

uint32_t CA7BoardSupport::DmaWrite(void* buffer, uint32_t driverBuffer, uint32_t offset, uint32_t length) {
  return (m_pCardDevice && buffer) ? (m_pCardDevice->DmaWrite(buffer, driverBuffer, offset, length) ? 1 : 0) : 0;
}

uint32_t CA7BoardSupport::DmaRead(void* buffer, uint32_t driverBuffer, uint32_t offset, uint32_t length) {
  return (m_pCardDevice && buffer) ? (m_pCardDevice->DmaRead(buffer, driverBuffer, offset, length) ? 1 : 0) : 0;
}

// Without an FPGA the engine reads as busy, so wait_dma_idle runs to its time limit and then
// reports failure.
uint32_t CA7BoardSupport::IsDmaToHostIdle(uint32_t engine) { return m_pA7Fpga ? m_pA7Fpga->IsWriteDmaIdle(engine) : 0; }
uint32_t CA7BoardSupport::IsDmaToCardIdle(uint32_t engine) { return m_pA7Fpga ? m_pA7Fpga->IsReadDmaIdle(engine) : 0; }

// Polls the engine until it is idle or kDmaIdleLimitMs has passed; a timeout is logged and returns
// 0. The engine is tested before the clock, so an idle one succeeds at once.
uint32_t CA7BoardSupport::wait_dma_idle(bool toHost, uint32_t engine) {
  const DWORD start = timeGetTime();
  for (;;) {
    if (toHost ? IsDmaToHostIdle(engine) : IsDmaToCardIdle(engine)) return 1;
    // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFFF0 to
    // 0x10 it gives 32.
    if (timeGetTime() - start >= kDmaIdleLimitMs) {
      g_SdkLogger.WriteFormat("DMA engine %u (%s) not idle after %u ms", engine, toHost ? "to host" : "to card",
                              kDmaIdleLimitMs);
      return 0;
    }
    delay_us(kIdlePollUs);
  }
}

// Works with engine 0 and driver buffer 0. The first wait keeps a transfer from being started on a
// busy engine; the second makes sure the driver buffer is filled before it is copied to the
// caller.
uint32_t CA7BoardSupport::DmaFromCard(void* buffer, uint32_t length, uint32_t cardAddress) {
  if (!wait_dma_idle(true, 0)) return 0;
  if (!StartDmaWrite(0, 0, 0, cardAddress, length)) return 0;
  if (!wait_dma_idle(true, 0)) return 0;
  return DmaWrite(buffer, 0, 0, length);
}

// The mirror of DmaFromCard: the caller's data goes into the driver buffer first, then the engine
// carries it to the card. The wait comes before the copy because an earlier transfer may still be
// reading that driver buffer.
uint32_t CA7BoardSupport::TransferToCard(void* buffer, uint32_t length, uint32_t cardAddress, uint32_t offset,
                                         uint32_t engine, uint32_t driverBuffer) {
  if (!wait_dma_idle(false, engine)) return 0;
  if (!DmaRead(buffer, driverBuffer, offset, length)) return 0;
  if (!StartDmaRead(engine, driverBuffer, offset, cardAddress, length)) return 0;
  return wait_dma_idle(false, engine);
}

uint32_t CA7BoardSupport::DmaToCard(void* buffer, uint32_t length, uint32_t cardAddress) {
  if (!traits().m_a7_split_transfers) return TransferToCard(buffer, length, cardAddress, 0, 0, 0);
  // The halves go one after the other through separate engines and driver buffers: 8192 bytes
  // become 4096 at cardAddress through engine 0, then 4096 at cardAddress + 4096 through engine 1.
  // The length must be even, since the halving rounds down.
  const uint32_t half = length / 2;
  if (!TransferToCard(buffer, half, cardAddress, 0, 0, 0)) return 0;
  return TransferToCard(static_cast<uint8_t*>(buffer) + half, half, cardAddress + half, 0, 1, 1);
}

// ---- configuration flash ------------------------------------------------------------------------
// The image source first (its result not examined), then the start offset, then the operation.

uint32_t CA7BoardSupport::ReadFlashToBuffer(uint8_t* buffer, uint32_t length) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromBuffer(buffer, length);
  m_pSpiFlash->SetStartOffset(0);
  return m_pSpiFlash->ReadToImage();
}

uint32_t CA7BoardSupport::ReadFlashToFile(CString name) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromFile(name);
  m_pSpiFlash->SetStartOffset(0);
  return m_pSpiFlash->ReadToImage();
}

uint32_t CA7BoardSupport::ProgramFlashFromFile(CString name) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromFile(name);
  m_pSpiFlash->SetStartOffset(0);
  return m_pSpiFlash->ProgramOnly(0);
}

uint32_t CA7BoardSupport::VerifyFlashWithFile(CString name) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromFile(name);
  m_pSpiFlash->SetStartOffset(0);
  return m_pSpiFlash->VerifyOnly(0);
}

uint32_t CA7BoardSupport::ProgramAndVerifyFlashFromBuffer(uint8_t* buffer, uint32_t length) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromBuffer(buffer, length);
  m_pSpiFlash->SetStartOffset(0);
  return m_pSpiFlash->ProgramAndVerify();
}

uint32_t CA7BoardSupport::ProgramAndVerifyFlashFromFile(CString name) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromFile(name);
  m_pSpiFlash->SetStartOffset(0);
  return m_pSpiFlash->ProgramAndVerify();
}

// Places the image at a caller's offset in the flash, where the methods above start at 0.
// VerifyFlashImageAt needs the same offset to check what was programmed here.
uint32_t CA7BoardSupport::ProgramFlashImageAt(uint8_t* buffer, uint32_t length, uint32_t offset) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromBuffer(buffer, length);
  m_pSpiFlash->SetStartOffset(offset);
  return m_pSpiFlash->ProgramOnly(0);
}

uint32_t CA7BoardSupport::VerifyFlashImageAt(uint8_t* buffer, uint32_t length, uint32_t offset) {
  if (m_pSpiFlash == nullptr) return 0;
  m_pSpiFlash->LoadImageFromBuffer(buffer, length);
  m_pSpiFlash->SetStartOffset(offset);
  return m_pSpiFlash->VerifyOnly(0);
}

// Runs one operation, and the record's fields are used according to it: an erase takes length and
// offset and needs no buffer, program and verify need a buffer as well, and the version query uses
// the record for its answer.
uint32_t CA7BoardSupport::ExecuteFlashCommand(FlashCommandRecord* record) {
  if (m_pSpiFlash == nullptr || record == nullptr) return 0;
  switch (record->uiCommand) {
    case kFlashErase:
      return m_pSpiFlash->EraseRange(record->uiLength, 0, record->uiOffset);
    case kFlashProgram:
    case kFlashVerify: {
      // The record carries the caller's buffer as a 64-bit word: none, or an empty one, is refused.
      if (record->ullBuffer == 0 || record->uiLength == 0) return 0;
      // The step through uintptr_t narrows the 64-bit word to the build's pointer size; a 32-bit
      // build keeps the low half.
      uint8_t* image = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(record->ullBuffer));
      m_pSpiFlash->LoadImageFromBuffer(image, record->uiLength);
      m_pSpiFlash->SetStartOffset(record->uiOffset);
      // Two lengths are in play: uiLength is the size of the loaded image, while uiProgramLength
      // is handed to the operation itself.
      return record->uiCommand == kFlashProgram ? m_pSpiFlash->ProgramOnly(record->uiProgramLength)
                                                : m_pSpiFlash->VerifyOnly(record->uiProgramLength);
    }
    case kFlashVersion:
      // The version is returned in uiOffset, so the value the caller had there is overwritten.
      return m_pSpiFlash->GetFpgaVersion(&record->uiOffset);
    default:
      return 0;
  }
}

// Returns null when there is no programmer or the device does not open. A non-null result must be
// matched by CloseDevice, as the three SPI methods below do.
CSpiFlashProgrammer* CA7BoardSupport::open_flash() {
  if (m_pSpiFlash == nullptr || !m_pSpiFlash->OpenDevice()) return nullptr;
  return m_pSpiFlash;
}

uint32_t CA7BoardSupport::SPIRead(uint32_t* address, uint32_t* buffer) {
  if (address == nullptr || buffer == nullptr) return 0;
  CSpiFlashProgrammer* flash = open_flash();
  if (flash == nullptr) return 0;
  const uint32_t result = flash->ReadFlash(*address, reinterpret_cast<uint8_t*>(buffer));
  // The device is closed even after a failed read, and a failed close turns a good read into 0.
  return flash->CloseDevice() ? result : 0;
}

uint32_t CA7BoardSupport::SPIWrite(uint32_t* address, uint32_t value) {
  if (address == nullptr) return 0;
  CSpiFlashProgrammer* flash = open_flash();
  if (flash == nullptr) return 0;
  Sleep(kFlashWordSettleMs);
  const uint32_t written = flash->WriteFlash(*address, value);
  Sleep(kFlashWordSettleMs);
  // Closing has its own statement: inside the && below it would be skipped after a failed write,
  // and the device would stay open.
  const uint32_t closed = flash->CloseDevice();
  return (written && closed) ? 1 : 0;
}

// Erases the flash sector given by *address, so its old contents are gone. The result is that of
// the erase; the outcome of the close is not reported.
uint32_t CA7BoardSupport::SPIFlush(uint32_t* address) {
  if (address == nullptr) return 0;
  CSpiFlashProgrammer* flash = open_flash();
  if (flash == nullptr) return 0;
  const uint32_t result = flash->EraseSector(*address);
  flash->CloseDevice();
  return result;
}

// ---- forwarders ---------------------------------------------------------------------------------

uint32_t CA7BoardSupport::GetFpgaStatusWord(uint32_t* word) {
  if (m_pA7Fpga == nullptr || word == nullptr) return 0;
  // The word is cached in m_ulFpgaStatusWord whether or not the read succeeded, so *word should
  // hold a sensible value before the call.
  const uint32_t result = m_pA7Fpga->GetFpgaStatusWord(word);
  m_ulFpgaStatusWord = *word;
  return result;
}

uint32_t CA7BoardSupport::SetChannelEnableA(uint32_t channel, uint32_t enable) {
  if (m_pA7Fpga == nullptr) return 0;
  return enable != 0 ? m_pA7Fpga->EnableAudioPlaybackChannel(channel) : m_pA7Fpga->DisableAudioPlaybackChannel(channel);
}

// The bit starts as 0, so a status register that cannot be read gives the same answer as a clear
// bit.
uint32_t CA7BoardSupport::ForwardFpga33() {
  if (m_pA7Fpga == nullptr) return 0;
  uint32_t bit = 0;
  m_pA7Fpga->GetRegisterBit(m_pA7Fpga->m_FpgaAddressMap[fa::kGlobalStatus], a7_card::kGlobalStatusBit0, &bit);
  return bit != 0 ? 1 : 0;
}

uint32_t CA7BoardSupport::ForwardChip55() { return m_pA7Fpga ? m_pA7Fpga->IsGlobalStatusBit4Set() : 0; }

uint32_t CA7BoardSupport::SetCaptureModeRegister(uint32_t channel, uint32_t value) {
  return m_pA7Fpga ? m_pA7Fpga->SetCaptureModeBit(channel, value) : 0;
}
uint32_t CA7BoardSupport::GetCaptureModeRegister(uint32_t channel, uint32_t* value) {
  return (m_pA7Fpga && value) ? m_pA7Fpga->GetCaptureModeBit(channel, value) : 0;
}
uint32_t CA7BoardSupport::SetPlaybackModeRegister(uint32_t channel, uint32_t value) {
  return m_pA7Fpga ? m_pA7Fpga->SetPlaybackModeBit(channel, value) : 0;
}
uint32_t CA7BoardSupport::GetPlaybackModeRegister(uint32_t channel, uint32_t* value) {
  return (m_pA7Fpga && value) ? m_pA7Fpga->GetPlaybackModeBit(channel, value) : 0;
}

uint32_t CA7BoardSupport::ReservedFunction157(uint32_t* record) {
  // FPGA versions below 0x70310 are turned away here, with the record left untouched.
  if (m_pA7Fpga == nullptr || record == nullptr || m_uiFpgaVersion < kLinkStatusVersion) return 0;
  float speed = 0.0f;
  uint32_t width = 0;
  const uint32_t result = m_pA7Fpga->GetPcieLinkInfo(&speed, &width);
  // Word 0 receives the bits of the float, not a converted integer: a speed of 5.0 is stored as
  // 0x40A00000. Copying bytes avoids accessing a float through an integer pointer. The record must
  // have room for two words.
  std::memcpy(&record[0], &speed, sizeof(speed));
  record[1] = width;
  return result;
}

uint32_t CA7BoardSupport::ReservedFunction190(uint32_t value) {
  return m_pA7Fpga ? m_pA7Fpga->SetOptionRegisterBit31(value) : 0;
}

uint32_t CA7BoardSupport::ReservedFunction191(uint32_t value, uint32_t index) {
  return m_pA7Fpga ? m_pA7Fpga->SetOptionRegisterBit0(value, index) : 0;
}

// The record's first word is the channel; a channel past the four capture blocks is refused.
uint32_t CA7BoardSupport::ReservedFunction199(uint32_t* record) {
  if (m_pA7Fpga == nullptr || record == nullptr || record[0] >= kChannels) return 0;
  return m_pA7Fpga->GetLineWindow(record);
}

uint32_t CA7BoardSupport::ReservedFunction200(uint32_t* record) {
  // record[0] is tested last because it is read through the pointer checked just before it.
  if (m_pA7Fpga == nullptr || record == nullptr || record[0] >= kChannels) return 0;
  return m_pA7Fpga->SetLineWindow(record);
}

uint32_t CA7BoardSupport::BoardFunction206(uint32_t channel, uint32_t* count) {
  // The channel is checked before it indexes m_aChannelFormats. This method and the three below
  // pass the same uiBufferCount, whether they count capture or playback, video or audio.
  if (m_pA7Fpga == nullptr || count == nullptr || channel >= kChannels) return 0;
  return m_pA7Fpga->CountFilledVideoCaptureBuffers(channel, m_aChannelFormats[channel].uiBufferCount, count);
}
uint32_t CA7BoardSupport::BoardFunction207(uint32_t channel, uint32_t* count) {
  if (m_pA7Fpga == nullptr || count == nullptr || channel >= kChannels) return 0;
  return m_pA7Fpga->CountFilledAudioCaptureBuffers(channel, m_aChannelFormats[channel].uiBufferCount, count);
}
uint32_t CA7BoardSupport::BoardFunction208(uint32_t channel, uint32_t* count) {
  if (m_pA7Fpga == nullptr || count == nullptr || channel >= kChannels) return 0;
  return m_pA7Fpga->CountFilledVideoPlaybackBuffers(channel, m_aChannelFormats[channel].uiBufferCount, count);
}
uint32_t CA7BoardSupport::BoardFunction209(uint32_t channel, uint32_t* count) {
  if (m_pA7Fpga == nullptr || count == nullptr || channel >= kChannels) return 0;
  return m_pA7Fpga->CountFilledAudioPlaybackBuffers(channel, m_aChannelFormats[channel].uiBufferCount, count);
}

uint32_t CA7BoardSupport::WriteRegister1034() {
  return m_pCardDevice ? m_pCardDevice->SetGeneralRegister(a7_card::kRegister1034, a7_card::kRegister1034Value) : 0;
}

// No bit is written here directly; the FPGA object's release of a capture buffer does the work.
uint32_t CA7BoardSupport::ClearVideoCaptureBit6(uint32_t channel) {
  return m_pA7Fpga ? m_pA7Fpga->ReleaseVideoCaptureBuffer(channel) : 0;
}

uint32_t CA7BoardSupport::ClearAudioCaptureBit6(uint32_t channel) {
  return m_pA7Fpga ? m_pA7Fpga->ReleaseAudioCaptureBuffer(channel) : 0;
}

}  // namespace iosdk
