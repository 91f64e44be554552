// Streaming engines of the ASI cards: the bridge engine with transport-stream channels. The
// Px5000asiio has one capture and one playback channel beside the base's audio and video objects;
// the Px5500asiio (two capture channels, one playback channel) and the Px5600asiio (two of each) are
// one class over a model record and run no base open or close. A channel number of 2 or more on a
// two-channel engine answers 0 (counts 0) and touches nothing; without hardware no DMA channel is
// assigned (there is no port to take it).
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxMainFunc.h"
#include "IOApi/Families/Plx/Transport/CTsCapture.h"
#include "IOApi/Families/Plx/Transport/CTsPlayback.h"

namespace iosdk {

class CPx5000asiioMainFunc : public CPlxMainFunc {
 public:
  static constexpr uint32_t kMaxPlaybackChannel = 7;

  CPx5000asiioMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : CPlxMainFunc(cardNumber, boardSupport, queue), m_pAsiBoardSupport(boardSupport), m_uiAsiCardNumber(cardNumber) {}
  ~CPx5000asiioMainFunc() override;

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;

  virtual uint32_t TsCaptureEnable(uint32_t channel);
  virtual uint32_t TsCaptureDisable(uint32_t channel);
  virtual uint32_t TsCaptureGetFillBufferNum(uint32_t* count);
  virtual uint32_t TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count);
  virtual uint32_t TsPlaybackEnable(uint32_t channel);
  virtual uint32_t TsPlaybackDisable(uint32_t channel);
  virtual uint32_t TsPlaybackGetEmptyBufferNum(uint32_t* count);
  virtual uint32_t TsPlaybackGetActualEmptyBufferNum(uint32_t* count);
  virtual uint32_t TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count);
  virtual uint32_t TsPlaybackSetBitRate(uint32_t rate);
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode);
  virtual uint32_t TsStub71(uint32_t*) { return 0; }
  virtual uint32_t TsStub72() { return 0; }

  // The transport-stream channels and the base's objects, before the board support goes.
  void DeleteChannels();

  CPlxBoardSupport* m_pAsiBoardSupport;
  uint32_t m_uiAsiCardNumber;
  CTsCapture* m_pCapture = nullptr;
  CTsPlayback* m_pPlayback = nullptr;

 private:
  void DropTsChannels();
};

// What sets the Px5600asiio's engine apart from the Px5500asiio's.
struct AsiTwinEngine {
  // Playback channels (1: one, playing the packet length read last at open).
  uint32_t playbackChannels;
  // Capture channels get DMA channels 0 and 1 (else they keep the default 0).
  bool captureDmaChannels;
  // A close after the first answers 1 at once until the next open.
  bool closedFlag;
};
inline constexpr AsiTwinEngine kPx5500asiioEngine = {1, true, false};
inline constexpr AsiTwinEngine kPx5600asiioEngine = {2, false, true};

class CAsiTwinMainFunc : public CPlxMainFunc {
 public:
  static constexpr uint32_t kChannels = 2;
  static constexpr uint32_t kMaxPlaybackChannel = 7;

  CAsiTwinMainFunc(const AsiTwinEngine& engine, uint32_t cardNumber, CPlxBoardSupport* boardSupport,
                   CDmaRequestQueue* queue)
      : CPlxMainFunc(cardNumber, boardSupport, queue),
        m_rEngine(engine),
        m_uiClosed(engine.closedFlag ? 1 : 0),
        m_pAsiBoardSupport(boardSupport),
        m_uiAsiCardNumber(cardNumber) {}
  ~CAsiTwinMainFunc() override;

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;

  virtual uint32_t TsCaptureEnable(uint32_t channel);
  virtual uint32_t TsCaptureDisable(uint32_t channel);
  virtual uint32_t TsCaptureGetFillBufferNum(uint32_t* count, uint32_t channel);
  virtual uint32_t TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count, uint32_t channel);
  virtual uint32_t TsPlaybackEnable(uint32_t channel);
  virtual uint32_t TsPlaybackDisable(uint32_t channel);
  virtual uint32_t TsPlaybackGetEmptyBufferNum(uint32_t* count, uint32_t channel);
  virtual uint32_t TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count, uint32_t channel);
  virtual uint32_t TsPlaybackSetBitRate(uint32_t rate, uint32_t channel);
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t channel);

  void DeleteChannels();

  // The capture channel of a channel number; null for 2 and above or an empty entry.
  CTsCapture* Capture(uint32_t channel) const { return channel < kChannels ? m_apCapture[channel] : nullptr; }
  // The playback channel a channel number reaches: on one playback channel every number below 8.
  CTsPlayback* Playback(uint32_t channel) const;

  const AsiTwinEngine& m_rEngine;
  uint32_t m_uiClosed;
  CPlxBoardSupport* m_pAsiBoardSupport;
  CTsCapture* m_apCapture[kChannels] = {};
  CTsPlayback* m_apPlayback[kChannels] = {};
  uint32_t m_uiAsiCardNumber;

 private:
  void DropChannel(uint32_t channel);
};

class CPx5500asiioMainFunc : public CAsiTwinMainFunc {
 public:
  CPx5500asiioMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : CAsiTwinMainFunc(kPx5500asiioEngine, cardNumber, boardSupport, queue) {}
};

class CPx5600asiioMainFunc : public CAsiTwinMainFunc {
 public:
  CPx5600asiioMainFunc(uint32_t cardNumber, CPlxBoardSupport* boardSupport, CDmaRequestQueue* queue)
      : CAsiTwinMainFunc(kPx5600asiioEngine, cardNumber, boardSupport, queue) {}
};

}  // namespace iosdk
