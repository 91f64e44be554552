// What the ASI cards' board supports share: the card type read, the persisted packet length (byte
// 100 bit 0 of the settings store, one bit for the whole card, then the channel's length bit), and
// the ring operations of each transport-stream channel: the host's playback write pointer W and
// capture read pointer R per slot (0x5100: one slot; the twins: channel 0 its own, every other
// value channel 1's) against the card's P and C, with the fixed no-hardware answers. Each model
// reaches its FPGA map's pointer registers through the hooks.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxBoardSupport.h"

namespace iosdk {

class CAsiBoardSupport : public CPlxBoardSupport {
 public:
  // The rings' first words per slot: playback, capture.
  struct RingStarts {
    uint32_t playback[2];
    uint32_t capture[2];
  };
  static constexpr uint32_t kPacketLengthByte = 100;

  CAsiBoardSupport(const RingStarts& starts, uint32_t cardNumber, CPlxCardDevice* device, CPlxFpga* fpga,
                   CCardLockSet* lockSet, CBoardEeprom* eeprom, CFlashProgrammer* epcs, CDmaRequestQueue* queue);

  uint32_t GetCardType(uint32_t* type) override;
  uint32_t TsSetAsiPacketLength(uint32_t mode, uint32_t channel) override;
  uint32_t TsGetAsiPacketLength(uint32_t* mode, uint32_t channel) override;
  uint32_t IsTsPlaybackRingFull(uint32_t channel) override;
  uint32_t IsTsPlaybackRingEmpty(uint32_t channel) override;
  uint32_t GetTsPlaybackFreeCount(uint32_t* n, uint32_t channel) override;
  uint32_t GetTsPlaybackWritePointer(uint32_t* p, uint32_t channel) override;
  uint32_t SetTsPlaybackWritePointer(uint32_t p, uint32_t channel) override;
  uint32_t GetTsPlaybackReadPointer(uint32_t* p, uint32_t channel) override;
  uint32_t CommitTsPlaybackWritePointer(uint32_t channel) override;
  uint32_t IsTsCaptureRingFull(uint32_t channel) override;
  uint32_t IsTsCaptureRingEmpty(uint32_t channel) override;
  uint32_t GetTsCaptureFillCount(uint32_t* n, uint32_t channel) override;
  uint32_t GetTsCaptureReadPointer(uint32_t* p, uint32_t channel) override;
  uint32_t SetTsCaptureReadPointer(uint32_t p, uint32_t channel) override;
  uint32_t CommitTsCaptureReadPointer(uint32_t channel) override;

  const RingStarts m_Starts;
  // Per slot: playback write pointer W and capture read pointer R.
  uint32_t m_auiPlaybackWrite[2];
  uint32_t m_auiCaptureRead[2];

 protected:
  // Empties the chip slots (audio in and out, decoders, encoders) the root reads.
  void ClearChipSlots();
  // The slot of a channel argument.
  virtual uint32_t Slot(uint32_t channel) const = 0;
  // The model's FPGA map: the channel's length bit and its ring pointer registers.
  virtual uint32_t WritePacketLengthBit(uint32_t mode, uint32_t channel) = 0;
  virtual uint32_t ReadCardPlaybackPointer(uint32_t* p, uint32_t channel) = 0;
  virtual uint32_t ReadCardCaptureWritePointer(uint32_t* c, uint32_t channel) = 0;
  virtual uint32_t WritePlaybackWritePointer(uint32_t p, uint32_t channel) = 0;
  virtual uint32_t WriteCaptureReadPointer(uint32_t p, uint32_t channel) = 0;
  virtual uint32_t StrobePlaybackCommit(uint32_t channel) = 0;
  virtual uint32_t StrobeCaptureCommit(uint32_t channel) = 0;

 private:
  // The card's P and C; where the map reads nothing, an empty ring (W, R).
  uint32_t card_playback_read(uint32_t channel);
  uint32_t card_capture_write(uint32_t channel);
};

}  // namespace iosdk
