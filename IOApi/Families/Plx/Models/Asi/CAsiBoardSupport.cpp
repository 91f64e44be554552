/*
 * Keeps the host's side of the card's transport stream rings and answers how full they are. The
 * host's own pointers live here, one per slot, while the card's are read afresh for each query and
 * compared using the asi_ring arithmetic. Moving a pointer takes two calls, a Set that writes it
 * to the card and a Commit that strobes it. With m_uiNoHardware set, the ring and packet length
 * calls give fixed answers and leave the card alone.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiBoardSupport.h"

#include "IOApi/Families/Plx/Models/Asi/AsiRing.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

// The base gets null for the components this board support isn't given. Both host pointers begin
// at their ring's start, taken from the parameter and so independent of member order.
CAsiBoardSupport::CAsiBoardSupport(const RingStarts& starts, uint32_t cardNumber, CPlxCardDevice* device,
                                   CPlxFpga* fpga, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                   CFlashProgrammer* epcs, CDmaRequestQueue* queue)
    : CPlxBoardSupport(cardNumber, device, fpga, lockSet, eeprom, epcs, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, queue),
      m_Starts(starts),
      m_auiPlaybackWrite{starts.playback[0], starts.playback[1]},
      m_auiCaptureRead{starts.capture[0], starts.capture[1]} {}

// Only drops the pointers; nothing is deleted here.
void CAsiBoardSupport::ClearChipSlots() {
  for (uint32_t i = 0; i < 4; i++) {
    m_pAudioInputs[i] = nullptr;
    m_pAudioOutputs[i] = nullptr;
    m_pDecoders[i] = nullptr;
    m_pEncoders[i] = nullptr;
  }
}

// Reads into a local, so the caller's value stays unchanged on failure; a null type just tests the
// read.
uint32_t CAsiBoardSupport::GetCardType(uint32_t* type) {
  uint32_t read = 0;
  if (!m_pPlxFpga || !m_pPlxFpga->GetCardType(&read)) return 0;
  if (type) *type = read;
  return 1;
}

// The EEPROM holds one bit for all channels; the channel matters only for the card's bit. Mode 0
// turns 0x07 into 0x06, mode 1 sets the bit, and other modes leave the byte as read. The EEPROM is
// written first, so if that fails the card keeps its setting.
uint32_t CAsiBoardSupport::TsSetAsiPacketLength(uint32_t mode, uint32_t channel) {
  if (m_uiNoHardware) return 1;
  uint8_t byte = 0;
  if (!m_pEeprom || !m_pEeprom->GetSetting100(&byte)) return 0;
  if (mode == 0) byte &= ~1u;
  if (mode == 1) byte |= 1u;
  if (!m_pEeprom->SetSetting100(byte)) return 0;
  return WritePacketLengthBit(mode, channel) ? 1 : 0;
}

// Reports the stored EEPROM bit, not the card's, so the channel plays no part.
uint32_t CAsiBoardSupport::TsGetAsiPacketLength(uint32_t* mode, uint32_t) {
  if (m_uiNoHardware) {
    if (mode) *mode = 0;
    return 1;
  }
  uint8_t byte = 0;
  if (!m_pEeprom || !m_pEeprom->GetSetting100(&byte)) return 0;
  if (mode) *mode = byte & 1u;
  return 1;
}

// Starts from the host's own pointer, so a read that leaves p alone makes the ring look empty.
uint32_t CAsiBoardSupport::card_playback_read(uint32_t channel) {
  uint32_t p = m_auiPlaybackWrite[Slot(channel)];
  ReadCardPlaybackPointer(&p, channel);
  return p;
}

// Preset the same way: an untouched value means nothing to capture.
uint32_t CAsiBoardSupport::card_capture_write(uint32_t channel) {
  uint32_t c = m_auiCaptureRead[Slot(channel)];
  ReadCardCaptureWritePointer(&c, channel);
  return c;
}

// Equal pointers mean empty, so one element stays unused. With W 64 words behind P one element is
// free, and that already counts as full.
uint32_t CAsiBoardSupport::IsTsPlaybackRingFull(uint32_t channel) {
  if (m_uiNoHardware) return 0;
  return asi_ring::PlaybackFull(m_auiPlaybackWrite[Slot(channel)], card_playback_read(channel)) ? 1 : 0;
}

uint32_t CAsiBoardSupport::IsTsPlaybackRingEmpty(uint32_t channel) {
  if (m_uiNoHardware) return 0;
  return card_playback_read(channel) == m_auiPlaybackWrite[Slot(channel)] ? 1 : 0;
}

uint32_t CAsiBoardSupport::GetTsPlaybackFreeCount(uint32_t* n, uint32_t channel) {
  if (m_uiNoHardware) {
    if (n) *n = asi_ring::kEmptyFreeCount;
    return 1;
  }
  // Leaves out the reserved element: an empty ring gives 25919, and W 640 words ahead of P gives
  // 25920 - 10 - 1 = 25909.
  if (n) *n = asi_ring::PlaybackFree(m_auiPlaybackWrite[Slot(channel)], card_playback_read(channel)) - 1;
  return 1;
}

uint32_t CAsiBoardSupport::GetTsPlaybackWritePointer(uint32_t* p, uint32_t channel) {
  const uint32_t slot = Slot(channel);
  if (p) *p = m_uiNoHardware ? m_Starts.playback[slot] : m_auiPlaybackWrite[slot];
  return 1;
}

// p is in words and kept as given, so wrapping at the ring's end is up to the caller.
uint32_t CAsiBoardSupport::SetTsPlaybackWritePointer(uint32_t p, uint32_t channel) {
  if (m_uiNoHardware) return 1;
  // The value is kept only once the card took it.
  if (!WritePlaybackWritePointer(p, channel)) return 0;
  m_auiPlaybackWrite[Slot(channel)] = p;
  return 1;
}

uint32_t CAsiBoardSupport::GetTsPlaybackReadPointer(uint32_t* p, uint32_t channel) {
  if (m_uiNoHardware) {
    if (p) *p = m_Starts.playback[Slot(channel)];
    return 1;
  }
  return ReadCardPlaybackPointer(p, channel);
}

uint32_t CAsiBoardSupport::CommitTsPlaybackWritePointer(uint32_t channel) {
  return m_uiNoHardware ? 1 : StrobePlaybackCommit(channel);
}

uint32_t CAsiBoardSupport::IsTsCaptureRingFull(uint32_t channel) {
  if (m_uiNoHardware) return 0;
  return asi_ring::CaptureFull(card_capture_write(channel), m_auiCaptureRead[Slot(channel)]) ? 1 : 0;
}

uint32_t CAsiBoardSupport::IsTsCaptureRingEmpty(uint32_t channel) {
  if (m_uiNoHardware) return 0;
  return card_capture_write(channel) == m_auiCaptureRead[Slot(channel)] ? 1 : 0;
}

uint32_t CAsiBoardSupport::GetTsCaptureFillCount(uint32_t* n, uint32_t channel) {
  if (m_uiNoHardware) {
    if (n) *n = asi_ring::kSimulatedFill;
    return 1;
  }
  // No element is held back here: C 640 words ahead of R gives 10, and C 64 words behind R gives
  // 25919.
  if (n) *n = asi_ring::CaptureFilled(card_capture_write(channel), m_auiCaptureRead[Slot(channel)]);
  return 1;
}

uint32_t CAsiBoardSupport::GetTsCaptureReadPointer(uint32_t* p, uint32_t channel) {
  // Without hardware the construction value, so the port never works from an unset pointer.
  const uint32_t slot = Slot(channel);
  if (p) *p = m_uiNoHardware ? m_Starts.capture[slot] : m_auiCaptureRead[slot];
  return 1;
}

// Moving R gives elements back to the card, so their data must have been taken first. If the write
// fails R stays, and the fill count still covers them.
uint32_t CAsiBoardSupport::SetTsCaptureReadPointer(uint32_t p, uint32_t channel) {
  if (m_uiNoHardware) return 1;
  if (!WriteCaptureReadPointer(p, channel)) return 0;
  m_auiCaptureRead[Slot(channel)] = p;
  return 1;
}

uint32_t CAsiBoardSupport::CommitTsCaptureReadPointer(uint32_t channel) {
  return m_uiNoHardware ? 1 : StrobeCaptureCommit(channel);
}

}  // namespace iosdk
