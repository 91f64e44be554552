/*
 * Board support shared by the bridge cards: opens the device with its DMA channels, maps the
 * register window, restores settings, tests the card memory and adjusts the genlock phase.
 * Streaming queries and buffer commands pass straight to the FPGA object, while two numbered
 * settings go to the EEPROM. Mapping hands the BAR 3 address to the FPGA object, and unmapping
 * takes it back. Opening and closing mirror each other: the DMA channels come up after the device
 * and go down before it.
 */
#include "IOApi/Families/Plx/CPlxBoardSupport.h"

#include <cstdarg>
#include <cstdio>

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Plx/PlxBoardCommon.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {
constexpr uint32_t kCardMemoryBar = 2;
constexpr uint32_t kFpgaBar = 3;
constexpr uint32_t kSdramSettleMs = 100;
// The same number plays two parts: here it is an input source, decoder 1 with kind 0 in the split
// SelectGenlockInput makes, and below it is a sync mode.
constexpr uint32_t kGenlockReference = 0x10;
constexpr uint32_t kGenlockSync = 0x10;
constexpr uint32_t kSdiKind = 4;
// Highest low nibble of a source number that SelectGenlockInput accepts.
constexpr uint32_t kLastSourceKind = 0xA;
constexpr uint32_t kTickTo100ns = 100;
}  // namespace

// Device and FPGA go to the root and are also kept here under their own types, which the
// bridge-specific calls need. The further programmer is ignored.
CPlxBoardSupport::CPlxBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPlxFpga* fpga, CCardLockSet* lockSet,
                                   CBoardEeprom* eeprom, CFlashProgrammer* flash, void* /*furtherProgrammer*/,
                                   CVideoDecoderChip* decoder0, CVideoDecoderChip* decoder1,
                                   CVideoDecoderChip* decoder2, CVideoDecoderChip* decoder3,
                                   CVideoEncoderChip* encoder0, CVideoEncoderChip* encoder1,
                                   CVideoEncoderChip* encoder2, CVideoEncoderChip* encoder3, CCardComponent* audioIn0,
                                   CCardComponent* audioIn1, CCardComponent* audioIn2, CCardComponent* audioIn3,
                                   CChipTestInterface* audioOut0, CChipTestInterface* audioOut1,
                                   CChipTestInterface* audioOut2, CChipTestInterface* audioOut3,
                                   CDmaRequestQueue* queue)
    : CBoardSupport(cardNumber, device, fpga, lockSet, eeprom, decoder0, decoder1, decoder2, decoder3, encoder0,
                    encoder1, encoder2, encoder3, audioIn0, audioIn1, audioIn2, audioIn3, audioOut0, audioOut1,
                    audioOut2, audioOut3, flash),
      m_pPlxDevice(device),
      m_pPlxFpga(fpga),
      m_pDmaQueue(queue) {}

CPlxBoardSupport::~CPlxBoardSupport() {}

// The arguments must match the format as with printf, since they are passed on as a va_list.
void CPlxBoardSupport::ShowMessage(const char* format, ...) {
  va_list args;
  va_start(args, format);
  PlxShowMessageV(format, args);
  va_end(args);
}

uint32_t CPlxBoardSupport::GetFpgaStatusWord(uint32_t* value) {
  return m_pPlxFpga ? m_pPlxFpga->GetFpgaStatusWord(value) : 0;
}

uint32_t CPlxBoardSupport::CardDeviceInitial() { return CBoardSupport::CardDeviceInitial(); }
uint32_t CPlxBoardSupport::CardDeviceUninitial() { return CBoardSupport::CardDeviceUninitial(); }

// The root opens the device first, because the DMA channels are opened on it.
uint32_t CPlxBoardSupport::OpenCardDevice(uint32_t first) {
  if (!CBoardSupport::OpenCardDevice(first)) {
    // The open has failed already; this only adds a reason to the report when the generic driver
    // is found serving the card.
    if (m_pPlxDevice && m_pPlxDevice->served_by_generic_driver())
      ReportOpenFailure("OpenCardDevice",
                        "the bridge maker's generic DMA driver serves the card, not the card's own driver");
    return 0;
  }
  return OpenPlxDmaChannels(m_pPlxDevice, first);
}

uint32_t CPlxBoardSupport::CloseCardDevice(uint32_t last) {
  // Channels that fail to close stop the sequence, and the device stays open.
  if (!ClosePlxDmaChannels(m_pPlxDevice, last)) return 0;
  return CBoardSupport::CloseCardDevice(last);
}

// Both BARs must map before any member is set, so a failure leaves the stored BAR 2 address and
// the FPGA's register base as they were.
uint32_t CPlxBoardSupport::MapPciBar() {
  if (!m_pPlxDevice) return 0;
  uint64_t bar2 = 0;
  if (!m_pPlxDevice->MapBar(kCardMemoryBar, &bar2)) return 0;
  uint64_t bar3 = 0;
  if (!m_pPlxDevice->MapBar(kFpgaBar, &bar3)) return 0;
  // BAR 2 is kept apart: bridge cards give the SDK no card-memory window.
  m_ullBar2Address = bar2;
  if (m_pPlxFpga) m_pPlxFpga->m_register_base = reinterpret_cast<volatile ULONG*>(static_cast<uintptr_t>(bar3));
  return 1;
}

// Releases the BAR 2 mapping, the FPGA window and the register BAR in that order; the first
// failure returns 0 and leaves the later ones mapped.
uint32_t CPlxBoardSupport::UnmapPciBar(uint32_t /*last*/) {
  if (!m_pPlxDevice) return 0;
  if (!m_pPlxDevice->UnmapBar(&m_ullBar2Address)) return 0;
  // UnmapBar takes the address of a 64-bit value, so the register pointer is converted into a
  // local one. Without an FPGA object the value is 0.
  uint64_t window = m_pPlxFpga ? static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pPlxFpga->m_register_base)) : 0;
  if (!m_pPlxDevice->UnmapBar(&window)) return 0;
  // The register path goes back to BAR-space requests once the window is gone.
  if (m_pPlxFpga) m_pPlxFpga->m_register_base = nullptr;
  return m_pPlxDevice->UnmapRegisterBar();
}

// Reads each setting and passes the value to its own setter, so that the setter applies it again.
// Results are mostly ignored and the method returns 1 whatever happened.
uint32_t CPlxBoardSupport::RestoreBackedValue() {
  uint32_t value = 0;
  GetVideoSource(0, &value);
  SetVideoSource(0, value);
  // The variable is zeroed before each read, so a getter that leaves it untouched yields 0 and not
  // the preceding setting's value.
  value = 0;
  GetAudioSource(0, &value);
  SetAudioSource(0, value);
  for (uint32_t index = 0; index < 4; index++) {
    value = 0;
    // Output 0 may hold up to four selections. Only indexes the getter accepts are written back,
    // so an unused index does not turn into selection 0.
    if (GetVideoOutput(0, index, &value)) SetVideoOutput(0, value);
  }
  for (uint32_t index = 0; index < 4; index++) {
    value = 0;
    if (GetAudioOutput(0, index, &value)) SetAudioOutput(0, value);
  }
  value = 0;
  GetVideoStandard(&value);
  SetVideoStandard(value);
  for (uint32_t c = 0; c < 4; c++) {
    value = 0;
    GetVideoInputContrast(c, &value, 0);
    SetVideoInputContrast(c, value, 0, 0);
  }
  for (uint32_t c = 0; c < 4; c++) {
    value = 0;
    GetVideoInputBrightness(c, &value, 0);
    SetVideoInputBrightness(c, value, 0, 0);
  }
  for (uint32_t c = 0; c < 4; c++) {
    value = 0;
    GetVideoInputHue(c, &value, 0);
    SetVideoInputHue(c, value, 0, 0);
  }
  for (uint32_t c = 0; c < 4; c++) {
    value = 0;
    GetVideoInputSaturation(c, &value);
    SetVideoInputSaturation(c, value, 0);
  }
  value = 0;
  GetSyncMode(&value);
  SetSyncMode(value);
  return 1;
}

// Writes fixed values without reading the current ones; the setters' results are not checked and
// the method returns 1.
uint32_t CPlxBoardSupport::RestoreDefault() {
  constexpr uint32_t kMid = 0x80;
  SetSyncMode(0x80);
  SetVideoStandard(1);
  SetVideoSource(0, 0);
  SetAudioSource(0, 0);
  SetVideoOutput(0, 0);
  SetAudioOutput(0, 0);
  // Picture controls on all four inputs go to 0x80 (128), half of 0x100.
  for (uint32_t c = 0; c < 4; c++) SetVideoInputContrast(c, kMid, 0, 0);
  for (uint32_t c = 0; c < 4; c++) SetVideoInputBrightness(c, kMid, 0, 0);
  for (uint32_t c = 0; c < 4; c++) SetVideoInputHue(c, kMid, 0, 0);
  for (uint32_t c = 0; c < 4; c++) SetVideoInputSaturation(c, kMid, 0);
  // Encoder 0's chroma phase.
  SetChromaPhase(0);
  return 1;
}

// Fills every block with a pattern first and only then reads the blocks back. Because the writes
// are complete before the first read, a block that lands on another's memory shows up as a
// mismatch. The earlier contents are lost.
uint32_t CPlxBoardSupport::TestSdram() {
  if (!m_pPlxDevice) return 0;
  constexpr uint32_t kWords = kSdramBlockBytes / 4;
  Sleep(kSdramSettleMs);
  // DMA channel 0 stays locked through the whole write pass, so each exit below has to unlock it.
  m_pPlxDevice->LockDmaChannel(0);
  uint32_t* written = static_cast<uint32_t*>(sdk_pool_alloc(kSdramBlockBytes));
  // No buffer, no transfer.
  if (!written) {
    m_pPlxDevice->UnlockDmaChannel(0);
    return 0;
  }
  uint32_t result = 1;
  for (uint32_t b = 0; b < kSdramBlocks && result; b++) {
    // The block number sits in the top byte and the word index below it, so word 5 of block 2
    // holds 0x02000005. If block 3 had overwritten it, 0x03000005 would come back.
    for (uint32_t i = 0; i < kWords; i++) written[i] = (b << 24) + i;
    // The last argument 0 writes to the card; the read pass uses 1. The wait runs only for an
    // accepted transfer and must end before the buffer is refilled for the next block.
    if (!m_pPlxDevice->DmaTransfer(0, written, b * kSdramBlockBytes, kSdramBlockBytes, 0) ||
        !m_pPlxDevice->WaitDmaNotification(0))
      result = 0;
  }
  m_pPlxDevice->UnlockDmaChannel(0);
  // The channel is unlocked by now, so only the buffer is left to free.
  if (!result) {
    ShowMessage("TestSdram Dma Operation Error!");
    pool_free(written);
    return 0;
  }
  m_pPlxDevice->LockDmaChannel(0);
  // A second buffer is needed because the expected pattern and the data read back are compared
  // side by side.
  uint32_t* read = static_cast<uint32_t*>(sdk_pool_alloc(kSdramBlockBytes));
  if (!read) {
    m_pPlxDevice->UnlockDmaChannel(0);
    pool_free(written);
    return 0;
  }
  for (uint32_t b = 0; b < kSdramBlocks && result; b++) {
    for (uint32_t i = 0; i < kWords; i++) {
      // The expected pattern is rebuilt for each block, since the buffer still holds that of the
      // last block handled.
      written[i] = (b << 24) + i;
      // The fill wipes what the preceding block left, so old data cannot be taken for the result
      // of this transfer.
      read[i] = kSdramFill;
    }
    if (!m_pPlxDevice->DmaTransfer(0, read, b * kSdramBlockBytes, kSdramBlockBytes, 1)) {
      result = 0;
      break;
    }
    if (!m_pPlxDevice->WaitDmaNotification(0)) {
      ShowMessage("TestSdram Dma Operation Error!");
      result = 0;
      break;
    }
    for (uint32_t i = 0; i < kWords; i++) {
      if (read[i] != written[i]) {
        // The address is the block's start plus four bytes per word, so word 3 of block 0 is
        // reported as 0x0000000c.
        ShowMessage("addr:0x%.8x error! 0x%.8x shall be 0x%.8x", b * kSdramBlockBytes + 4 * i, read[i], written[i]);
        result = 0;
        // Leaves only the comparison; the block loop then ends because the result is 0. One bad
        // word is therefore reported, not all of them.
        break;
      }
    }
  }
  m_pPlxDevice->UnlockDmaChannel(0);
  pool_free(written);
  pool_free(read);
  return result;
}

uint32_t CPlxBoardSupport::GetCardTime(uint64_t* time) {
  // In no-hardware mode the system tick stands in for the card clock and the FPGA is not asked.
  if (m_pLockSet && m_pLockSet->m_uiNoHardware) {
    // The tick times 100, in 32 bits.
    *time = static_cast<uint32_t>(GetTickCount() * kTickTo100ns);
    return 1;
  }
  return m_pPlxFpga ? m_pPlxFpga->GetCardTime(time) : 0;
}

// Points the FPGA's genlock comparison at the decoder behind a video source. The source must
// report status 1; otherwise the method logs that its signal is not connected and returns 0.
uint32_t CPlxBoardSupport::SelectGenlockInput(uint32_t source) {
  uint32_t status = 0;
  if (!GetVideoInputStatus(source, &status)) return 0;
  if (status != 1) {
    g_SdkLogger.WriteFormat("所选视频源 %d 信号未接入！", static_cast<int>(source));
    return 0;
  }
  // The high part names the decoder and the low nibble the kind: source 0x23 is decoder 2, kind 3.
  // Source 0x40 would be decoder 4 and is refused.
  const uint32_t decoderNumber = source >> 4;
  const uint32_t kind = source & 0xF;
  if (decoderNumber > 3 || kind > kLastSourceKind) return 0;
  // Kind 4 succeeds without changing the comparison input: 0x14 returns 1 here, before decoder 1
  // is even looked up.
  if (kind == kSdiKind) return 1;
  if (decoder(decoderNumber) == nullptr) return 0;
  if (m_pPlxFpga) m_pPlxFpga->SelectGenlockCompareInput(decoderNumber);
  return 1;
}

// Shifts the field phase by the smaller of two genlock readings, in the direction that reading
// calls for. It needs a reference with status 1 and sync mode 0x10; if either is missing, it logs
// the reason and returns 0 with the phase unchanged.
uint32_t CPlxBoardSupport::GenlockPhaseAdjust() {
  uint32_t status = 0;
  GetVideoInputStatus(kGenlockReference, &status);
  if (status != 1) {
    g_SdkLogger.WriteFormat("Genlock信号未锁定！");
    return 0;
  }
  uint32_t mode = 0;
  GetSyncMode(&mode);
  if (mode != kGenlockSync) {
    g_SdkLogger.WriteFormat("未选择Genlock信号作时钟源！");
    return 0;
  }
  uint32_t source = 0;
  GetVideoSource(0, &source);
  SelectGenlockInput(source);
  // Zeros matter here: without an FPGA object both readings stay 0 and the adjustment below is
  // skipped.
  uint32_t ref2Lock = 0, lock2Ref = 0, phase = 0;
  if (m_pPlxFpga) m_pPlxFpga->GetGenlockStatus(&ref2Lock, &lock2Ref);
  GetFieldPhase(&phase);
  g_SdkLogger.WriteFormat("调整前 uiRef2Lock=%d uiLock2Ref=%d  uiFieldPhase=%d ", static_cast<int>(ref2Lock),
                          static_cast<int>(lock2Ref), static_cast<int>(phase));
  // A zero in either reading, or two equal readings, leaves the phase alone.
  if (ref2Lock != 0 && lock2Ref != 0) {
    if (ref2Lock < lock2Ref) {
      // Moving up: phase 100 with readings 20 and 300 becomes 120. A sum equal to kFieldPhaseMax
      // is still accepted; one above it is logged and refused.
      if (ref2Lock + phase > kFieldPhaseMax) {
        g_SdkLogger.WriteFormat("场偏移值超过调整范围！%d ", static_cast<int>(ref2Lock + phase));
        return 0;
      }
      SetFieldPhase(phase + ref2Lock);
    } else if (lock2Ref < ref2Lock) {
      // Moving down: phase 100 with readings 300 and 20 becomes 80. The signed cast exposes an
      // underflow: phase 10 less 20 wraps as unsigned but reads as -10 here. Results below 1 are
      // refused, so this path never sets phase 0.
      const int32_t moved = static_cast<int32_t>(phase - lock2Ref);
      if (moved < 1) {
        g_SdkLogger.WriteFormat("场偏移值超过调整范围！%d ", moved);
        return 0;
      }
      SetFieldPhase(phase - lock2Ref);
    }
  }
  // The new phase gets time to settle before it is measured again. The second measurement is only
  // logged; it does not change the result.
  Sleep(kGenlockSettleMs);
  if (m_pPlxFpga) m_pPlxFpga->GetGenlockStatus(&ref2Lock, &lock2Ref);
  GetFieldPhase(&phase);
  g_SdkLogger.WriteFormat("调整后 uiRef2Lock=%d uiLock2Ref=%d  uiFieldPhase=%d ", static_cast<int>(ref2Lock),
                          static_cast<int>(lock2Ref), static_cast<int>(phase));
  return 1;
}

// ---- forwarders ----------------------------------------------------------------------------------

#define PLX_FPGA(call) return m_pPlxFpga ? m_pPlxFpga->call : 0

// Every forwarder in this block is a single return: the FPGA object's answer, or 0 without one.
// For the full and empty queries, 0 therefore means either no or no FPGA.
uint32_t CPlxBoardSupport::GetCardTimeLow(uint32_t* value) { PLX_FPGA(GetCardTimeLow(value)); }
uint32_t CPlxBoardSupport::ReadRegisterF4(uint32_t* value) { PLX_FPGA(ReadRegisterF4(value)); }
uint32_t CPlxBoardSupport::FlushAudioPlaybackBuffer(uint32_t c) { PLX_FPGA(FlushAudioPlaybackBuffer(c)); }
uint32_t CPlxBoardSupport::FlushVideoPlaybackBuffer(uint32_t c) { PLX_FPGA(FlushVideoPlaybackBuffer(c)); }
uint32_t CPlxBoardSupport::IsAudioCaptureBufferFull(uint32_t c) { PLX_FPGA(IsAudioCaptureBufferFull(c)); }
uint32_t CPlxBoardSupport::IsAudioCaptureBufferEmpty(uint32_t c) { PLX_FPGA(IsAudioCaptureBufferEmpty(c)); }
uint32_t CPlxBoardSupport::IsAudioPlaybackBufferFull(uint32_t c) { PLX_FPGA(IsAudioPlaybackBufferFull(c)); }
uint32_t CPlxBoardSupport::IsAudioPlaybackBufferEmpty(uint32_t c) { PLX_FPGA(IsAudioPlaybackBufferEmpty(c)); }
uint32_t CPlxBoardSupport::IsVideoCaptureBufferFull(uint32_t c) { PLX_FPGA(IsVideoCaptureBufferFull(c)); }
uint32_t CPlxBoardSupport::IsVideoCaptureBufferEmpty(uint32_t c) { PLX_FPGA(IsVideoCaptureBufferEmpty(c)); }
uint32_t CPlxBoardSupport::IsVideoPlaybackBufferFull(uint32_t c) { PLX_FPGA(IsVideoPlaybackBufferFull(c)); }
uint32_t CPlxBoardSupport::IsVideoPlaybackBufferEmpty(uint32_t c) { PLX_FPGA(IsVideoPlaybackBufferEmpty(c)); }
uint32_t CPlxBoardSupport::ReservedChannelQuery(uint32_t v, void* p) { PLX_FPGA(ReservedChannelQuery(v, p)); }
// The bit 5 pair is the video capture buffer lock under another name: setting locks and clearing
// unlocks.
uint32_t CPlxBoardSupport::SetChannelBit5(uint32_t c) { PLX_FPGA(LockVideoCaptureBuffer(c)); }
uint32_t CPlxBoardSupport::ClearChannelBit5(uint32_t c) { PLX_FPGA(UnlockVideoCaptureBuffer(c)); }
uint32_t CPlxBoardSupport::GetVideoCaptureBufferFlag(uint32_t c) { PLX_FPGA(GetVideoCaptureBufferFlag(c)); }
uint32_t CPlxBoardSupport::GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t c) {
  PLX_FPGA(GetVideoCaptureBufferReadNo(n, c));
}
uint32_t CPlxBoardSupport::GetVideoCaptureBufferWriteNo(uint32_t* n, uint32_t c) {
  PLX_FPGA(GetVideoCaptureBufferWriteNo(n, c));
}
uint32_t CPlxBoardSupport::GetVideoCaptureBufferState(uint32_t* s, uint32_t c) {
  PLX_FPGA(GetVideoCaptureBufferState(s, c));
}
uint32_t CPlxBoardSupport::SetBufferAddressRegister(uint32_t i, uint64_t* s, uint32_t c) {
  PLX_FPGA(SetBufferAddressRegister(i, s, c));
}
uint32_t CPlxBoardSupport::GetBufferAddressRegisters(uint32_t i, uint32_t* v, uint32_t c) {
  PLX_FPGA(GetBufferAddressRegisters(i, v, c));
}
uint32_t CPlxBoardSupport::AdvanceVideoCaptureBuffer(uint32_t c) { PLX_FPGA(AdvanceVideoCaptureBuffer(c)); }
uint32_t CPlxBoardSupport::GetVideoPlaybackFrameBeginTimeStamp(uint64_t* s, uint32_t c) {
  PLX_FPGA(GetVideoPlaybackFrameBeginTimeStamp(s, c));
}
uint32_t CPlxBoardSupport::GetVideoPlaybackBufferReadNo(uint32_t* n, uint32_t c) {
  PLX_FPGA(GetVideoPlaybackBufferReadNo(n, c));
}
uint32_t CPlxBoardSupport::GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
  PLX_FPGA(GetVideoPlaybackBufferWriteNo(n, c));
}
uint32_t CPlxBoardSupport::GetVideoPlaybackBufferState(uint32_t* s, uint32_t c) {
  PLX_FPGA(GetVideoPlaybackBufferState(s, c));
}
uint32_t CPlxBoardSupport::SetPlaybackBufferAddress(uint64_t v, uint32_t c) { PLX_FPGA(SetPlaybackBufferAddress(v, c)); }
uint32_t CPlxBoardSupport::WritePlaybackBufferAddressLow(uint32_t v, uint32_t c) {
  PLX_FPGA(WritePlaybackBufferAddressLow(v, c));
}
uint32_t CPlxBoardSupport::AdvanceVideoPlaybackBuffer(uint32_t c) { PLX_FPGA(AdvanceVideoPlaybackBuffer(c)); }
// The bit 9 pair does for audio capture buffers what bit 5 does for video.
uint32_t CPlxBoardSupport::SetChannelBit9(uint32_t c) { PLX_FPGA(LockAudioCaptureBuffer(c)); }
uint32_t CPlxBoardSupport::ClearChannelBit9(uint32_t c) { PLX_FPGA(UnlockAudioCaptureBuffer(c)); }
uint32_t CPlxBoardSupport::GetAudioCaptureBufferFlag(uint32_t c) { PLX_FPGA(GetAudioCaptureBufferFlag(c)); }
uint32_t CPlxBoardSupport::GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t c) {
  PLX_FPGA(GetAudioCaptureBufferReadNo(n, c));
}
uint32_t CPlxBoardSupport::SetAudioBufferAddressRegister(uint32_t i, uint32_t* v, uint32_t c) {
  PLX_FPGA(SetAudioBufferAddressRegister(i, v, c));
}
uint32_t CPlxBoardSupport::GetAudioCaptureBufferStamp(uint32_t i, uint64_t* s, uint32_t c) {
  PLX_FPGA(GetAudioCaptureBufferTimeStamp(i, s, c));
}
uint32_t CPlxBoardSupport::AdvanceAudioCaptureBuffer(uint32_t c) { PLX_FPGA(AdvanceAudioCaptureBuffer(c)); }
uint32_t CPlxBoardSupport::GetAudioPlaybackBufferReadNo(uint32_t* n, uint32_t c) {
  PLX_FPGA(GetAudioPlaybackBufferReadNo(n, c));
}
uint32_t CPlxBoardSupport::GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
  PLX_FPGA(GetAudioPlaybackBufferWriteNo(n, c));
}
// Unlike its video counterpart, this gives the number of free buffers.
uint32_t CPlxBoardSupport::GetAudioPlaybackBufferState(uint32_t* f, uint32_t c) {
  PLX_FPGA(GetAudioPlaybackFreeBufferCount(f, c));
}
uint32_t CPlxBoardSupport::SetAudioPlaybackBufferAddress(uint64_t v, uint32_t c) {
  PLX_FPGA(SetAudioPlaybackBufferAddress(v, c));
}
uint32_t CPlxBoardSupport::WriteAudioPlaybackBufferAddressLow(uint32_t v, uint32_t c) {
  PLX_FPGA(WriteAudioPlaybackBufferAddressLow(v, c));
}
uint32_t CPlxBoardSupport::WriteAudioPlaybackRegisterEC(uint32_t v, uint32_t c) {
  PLX_FPGA(WriteAudioPlaybackRegisterEC(v, c));
}
uint32_t CPlxBoardSupport::AdvanceAudioPlaybackBuffer(uint32_t c) { PLX_FPGA(AdvanceAudioPlaybackBuffer(c)); }

#undef PLX_FPGA

// These settings live in the board EEPROM, so they work without an FPGA object and give 0 when
// there is no EEPROM object.
uint32_t CPlxBoardSupport::SetSetting94(uint32_t value) { return m_pEeprom ? m_pEeprom->SetSetting94(value) : 0; }
uint32_t CPlxBoardSupport::GetSetting94(uint32_t* value) { return m_pEeprom ? m_pEeprom->GetSetting94(value) : 0; }
uint32_t CPlxBoardSupport::SetSetting95(uint32_t value) { return m_pEeprom ? m_pEeprom->SetSetting95(value) : 0; }
uint32_t CPlxBoardSupport::GetSetting95(uint32_t* value) { return m_pEeprom ? m_pEeprom->GetSetting95(value) : 0; }

}  // namespace iosdk
