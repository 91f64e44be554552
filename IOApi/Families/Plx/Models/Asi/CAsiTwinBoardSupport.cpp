#include "IOApi/Families/Plx/Models/Asi/CAsiTwinBoardSupport.h"

#include "IOApi/Bus/PciConfigAccess.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Families/Plx/Models/Asi/AsiRing.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

CAsiTwinBoardSupport::CAsiTwinBoardSupport(const AsiTwinBoard& board, uint32_t cardNumber, CPlxCardDevice* device,
                                           CAsiTwinFpga* fpga, CGpioIicMaster* iic, CCardLockSet* lockSet,
                                           CBoardEeprom* eeprom, CFlashProgrammer* epcs, void* /*jtag*/,
                                           CDmaRequestQueue* queue)
    : CPlxBoardSupport(cardNumber, device, fpga, lockSet, eeprom, epcs, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, queue),
      m_rBoard(board),
      m_pAsiFpga(fpga),
      m_pIic(iic),
      m_uiCardType(board.type) {}

uint32_t CAsiTwinBoardSupport::GetCardType(uint32_t* type) {
  uint32_t read = 0;
  if (!m_pAsiFpga->GetCardType(&read)) return 0;
  if (type) *type = read;
  return 1;
}

uint32_t CAsiTwinBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  m_pAsiFpga->GetCardType(&type);
  if (type == m_rBoard.type) {
    if (m_rBoard.fpgaCeiling && m_uiFpgaVersion >= m_rBoard.fpgaCeiling) {
      ShowMessage("%s\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", m_rBoard.textName,
                  m_uiFpgaVersion, m_rBoard.fpgaCeiling);
      return 0;
    }
  } else if (!m_uiNoHardware) {
    return 0;
  }
  m_uiCardType = m_rBoard.type;
  for (uint32_t i = 0; i < 4; i++) {
    m_pAudioInputs[i] = nullptr;
    m_pAudioOutputs[i] = nullptr;
    m_pDecoders[i] = nullptr;
    m_pEncoders[i] = nullptr;
  }
  if (!CPlxBoardSupport::CardDeviceInitial()) return 0;
  if (m_rBoard.watchdogOffAtInit) m_pAsiFpga->CardWatchDogEnable(0);
  return 1;
}

uint32_t CAsiTwinBoardSupport::CardDeviceUninitial() {
  if (!CBoardSupport::CardDeviceUninitial()) return 0;
  for (uint32_t i = 0; i < 4; i++) {
    m_pAudioInputs[i] = nullptr;
    m_pAudioOutputs[i] = nullptr;
    m_pDecoders[i] = nullptr;
    m_pEncoders[i] = nullptr;
  }
  return 1;
}

uint32_t CAsiTwinBoardSupport::RestoreDefault() {
  TsSetAsiPacketLength(0, 0);
  TsSetAsiPacketLength(0, 1);
  TsSetAsiOutputMode(0, 0);
  TsSetAsiOutputMode(0, 1);
  return CPlxBoardSupport::RestoreDefault();
}

uint32_t CAsiTwinBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (!m_rBoard.asiInputStatus) return CBoardSupport::GetVideoInputStatus(source, status);
  for (uint32_t ch = 0; ch < 2; ch++) {
    if (source != kLockSource[ch]) continue;
    uint32_t word = 0;
    TsGetAsiStatus(&word, ch);
    if (status) *status = (word & 0x0F) == kAsiLocked ? 1 : 0;
    return 1;
  }
  if (status) *status = 0;
  return 0;
}

uint32_t CAsiTwinBoardSupport::CorrectPci() {
  if (UpdatePciConfigBits(0x5456, m_rBoard.type, 0x0C, 0x2010, 0xFFFF)) return 1;
  OutputDebugStringW(u"\n rewrite failed!! ");
  return 0;
}

uint32_t CAsiTwinBoardSupport::TsSetAsiPacketLength(uint32_t mode, uint32_t ch) {
  if (m_uiNoHardware) return 1;
  uint8_t byte = 0;
  if (!m_pEeprom || !m_pEeprom->GetSetting100(&byte)) return 0;
  if (mode == 0) byte &= ~1u;
  if (mode == 1) byte |= 1u;
  if (!m_pEeprom->SetSetting100(byte)) return 0;
  return m_pAsiFpga->TsSetAsiPacketLength(mode, ch) ? 1 : 0;
}

uint32_t CAsiTwinBoardSupport::TsGetAsiPacketLength(uint32_t* mode, uint32_t) {
  if (m_uiNoHardware) {
    if (mode) *mode = 0;
    return 1;
  }
  uint8_t byte = 0;
  if (!m_pEeprom || !m_pEeprom->GetSetting100(&byte)) return 0;
  if (mode) *mode = byte & 1u;
  return 1;
}

uint32_t CAsiTwinBoardSupport::card_playback_read(uint32_t ch) {
  // Channels the map reads nothing for see an empty ring.
  uint32_t p = m_auiPlaybackWrite[slot(ch)];
  m_pAsiFpga->GetTsPlaybackReadPointer(&p, ch);
  return p;
}

uint32_t CAsiTwinBoardSupport::card_capture_write(uint32_t ch) {
  uint32_t c = m_auiCaptureRead[slot(ch)];
  m_pAsiFpga->GetTsCaptureWritePointer(&c, ch);
  return c;
}

uint32_t CAsiTwinBoardSupport::IsTsPlaybackRingFull(uint32_t ch) {
  if (m_uiNoHardware) return 0;
  return asi_ring::PlaybackFull(m_auiPlaybackWrite[slot(ch)], card_playback_read(ch)) ? 1 : 0;
}

uint32_t CAsiTwinBoardSupport::IsTsPlaybackRingEmpty(uint32_t ch) {
  if (m_uiNoHardware) return 0;
  return card_playback_read(ch) == m_auiPlaybackWrite[slot(ch)] ? 1 : 0;
}

uint32_t CAsiTwinBoardSupport::GetTsPlaybackFreeCount(uint32_t* n, uint32_t ch) {
  if (m_uiNoHardware) {
    if (n) *n = asi_ring::kEmptyFreeCount;
    return 1;
  }
  if (n) *n = asi_ring::PlaybackFree(m_auiPlaybackWrite[slot(ch)], card_playback_read(ch)) - 1;
  return 1;
}

uint32_t CAsiTwinBoardSupport::GetTsPlaybackWritePointer(uint32_t* p, uint32_t ch) {
  if (p) *p = m_uiNoHardware ? kPlaybackFirst[slot(ch)] : m_auiPlaybackWrite[slot(ch)];
  return 1;
}

uint32_t CAsiTwinBoardSupport::SetTsPlaybackWritePointer(uint32_t p, uint32_t ch) {
  if (m_uiNoHardware) return 1;
  if (!m_pAsiFpga->SetTsPlaybackWritePointer(p, ch)) return 0;
  m_auiPlaybackWrite[slot(ch)] = p;
  return 1;
}

uint32_t CAsiTwinBoardSupport::GetTsPlaybackReadPointer(uint32_t* p, uint32_t ch) {
  if (m_uiNoHardware) {
    if (p) *p = kPlaybackFirst[slot(ch)];
    return 1;
  }
  return m_pAsiFpga->GetTsPlaybackReadPointer(p, ch);
}

uint32_t CAsiTwinBoardSupport::CommitTsPlaybackWritePointer(uint32_t ch) {
  return m_uiNoHardware ? 1 : m_pAsiFpga->CommitTsPlaybackWritePointer(ch);
}

uint32_t CAsiTwinBoardSupport::IsTsCaptureRingFull(uint32_t ch) {
  if (m_uiNoHardware) return 0;
  return asi_ring::CaptureFull(card_capture_write(ch), m_auiCaptureRead[slot(ch)]) ? 1 : 0;
}

uint32_t CAsiTwinBoardSupport::IsTsCaptureRingEmpty(uint32_t ch) {
  if (m_uiNoHardware) return 0;
  return card_capture_write(ch) == m_auiCaptureRead[slot(ch)] ? 1 : 0;
}

uint32_t CAsiTwinBoardSupport::GetTsCaptureFillCount(uint32_t* n, uint32_t ch) {
  if (m_uiNoHardware) {
    if (n) *n = asi_ring::kSimulatedFill;
    return 1;
  }
  if (n) *n = asi_ring::CaptureFilled(card_capture_write(ch), m_auiCaptureRead[slot(ch)]);
  return 1;
}

uint32_t CAsiTwinBoardSupport::GetTsCaptureReadPointer(uint32_t* p, uint32_t ch) {
  // Without hardware the construction value, so the port never works from an unset pointer.
  if (p) *p = m_uiNoHardware ? kCaptureFirst[slot(ch)] : m_auiCaptureRead[slot(ch)];
  return 1;
}

uint32_t CAsiTwinBoardSupport::SetTsCaptureReadPointer(uint32_t p, uint32_t ch) {
  if (m_uiNoHardware) return 1;
  if (!m_pAsiFpga->SetTsCaptureReadPointer(p, ch)) return 0;
  m_auiCaptureRead[slot(ch)] = p;
  return 1;
}

uint32_t CAsiTwinBoardSupport::CommitTsCaptureReadPointer(uint32_t ch) {
  return m_uiNoHardware ? 1 : m_pAsiFpga->CommitTsCaptureReadPointer(ch);
}

}  // namespace iosdk
