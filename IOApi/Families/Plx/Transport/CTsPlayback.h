// One ASI transport-stream output at a set bit rate: the application writes packets into a packet
// ring; a multiplexing thread turns each into a 256-byte element whose big-endian header (A, B')
// tells the card the gap after the packet, so that the 216 Mbit/s output carries the set rate, and
// counts sync and continuity errors; a feed thread moves the elements by DMA into the card's
// playback ring once half a second of stream is prepared. Each thread is a loop over one pass that
// tests step on the virtual clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Plx/Transport/CAsiPlaybackDmaPort.h"
#include "IOApi/Families/Plx/Transport/CTsContinuity.h"
#include "IOApi/Families/Plx/Transport/CTsRingBuffer.h"

namespace iosdk {

class CTsPlayback : public PoolObject {
 public:
  enum Pass : uint32_t { kGoOn = 0, kPause = 1 };

  CTsPlayback(CPlxBoardSupport* boardSupport, uint32_t unused, uint32_t cardNumber, SdkLogger* logger);
  virtual ~CTsPlayback();
  CTsPlayback(const CTsPlayback&) = delete;
  CTsPlayback& operator=(const CTsPlayback&) = delete;

  virtual uint32_t MuxThread();
  virtual uint32_t FeedThread();
  virtual uint32_t Init(uint32_t packetSize, uint32_t firstWord, uint32_t endWord, uint32_t channel);
  virtual uint32_t Uninit();
  virtual uint32_t Enable();
  virtual uint32_t Disable();
  // 0 and the rates the line cannot carry at the packet size are refused: above the line rate
  // with the 2-byte least gap, and those whose gap does not fit the 16-bit gap words.
  virtual uint32_t SetBitRate(uint32_t rate);
  virtual uint32_t SetMuxHold(uint32_t hold);
  virtual uint32_t GetMuxHold(uint32_t* hold);
  virtual uint32_t GetEmptyBufferNum(uint32_t* count);
  virtual uint32_t GetActualEmptyBufferNum(uint32_t* count);
  virtual uint32_t GetCardTime(uint64_t* time);
  virtual uint32_t WritePacketsToBuffer(const uint8_t* source, uint32_t count);
  virtual uint32_t SetDmaChannel(uint32_t n);
  virtual uint32_t SetAsiCodeRateTrackStart(uint32_t mode);
  uint32_t CheckContinuity(const uint8_t* packet);

  // The gap words of the rate and packet size, told to the card (low byte of A).
  void ComputeGap();
  // The gap words A and B and the fraction of the gap for `rate` and packet size `size`; false
  // when no pair of words gives that gap (B' = B + 1 included).
  struct GapWords {
    uint16_t a = 0, b = 0;
    double fraction = 0;
  };
  static bool GapFor(uint32_t rate, uint32_t size, GapWords* gap);
  // Whether the threads may start: a rate, code-rate tracking, or the stop.
  bool HasRateOrTracking() const { return m_uiTsMuxRate != 0 || m_uiCodeRateTracking != 0 || m_uiStopped; }
  // The mux thread: MuxBegin, wait for HasRateOrTracking, MuxTakeRate, then MuxPass until stopped.
  void MuxBegin();
  void MuxTakeRate();
  Pass MuxPass();
  // The feed thread: wait for HasRateOrTracking, FeedThreshold, prefill, then FeedPass until stopped.
  uint32_t FeedThreshold() const;
  bool Prefilled(uint32_t threshold);
  Pass FeedPass();

  uint32_t m_uiReserved = 11;
  uint32_t m_uiChannel = 0;
  std::atomic<uint32_t> m_uiMuxHold{0};
  std::atomic<uint32_t> m_uiCodeRateTracking{0};
  uint32_t m_uiPacketSize = 188;
  std::atomic<uint32_t> m_uiStopped{1};
  CPlxBoardSupport* m_pBoardSupport;
  uint32_t m_uiCardNumber;
  uint32_t m_uiFirstWord = 0;
  uint32_t m_uiEndWord = 0;
  CTsContinuity m_Continuity;
  uint32_t m_uiErrorCount = 0;
  CAsiPlaybackDmaPort* m_pPort = nullptr;
  CTsRingBuffer* m_pPacketRing = nullptr;
  CTsRingBuffer* m_pElementRing = nullptr;
  HANDLE m_hFeedThread = nullptr;
  HANDLE m_hMuxThread = nullptr;
  std::atomic<uint32_t> m_uiTsMuxRate{0};
  SdkLogger* m_pLogger;

  // The mux thread's state.
  uint16_t m_usGapA = 0;
  uint16_t m_usGapB = 0;
  double m_dFraction = 0;
  double m_dAdject = 0;
  uint32_t m_uiMuxRate = 0;
  uint32_t m_uiSyncErrors = 0;
  uint32_t m_uiLoggedSyncErrors = 0;
  uint32_t m_uiLoggedErrors = 0;
  uint32_t m_uiLastLogTick = 0;
  // The free count the last GetEmptyBufferNum / GetActualEmptyBufferNum found, before any cap.
  uint32_t m_uiLastEmpty = 0;

  static constexpr uint32_t kRingElements = 3240;
  static constexpr uint32_t kMaxDmaChannel = 16;
  static constexpr uint32_t kCardMinFree = 32;
  static constexpr uint32_t kCardFreeWhenEmpty = 25919;
  static constexpr uint32_t kPlayOutMs = 2000;
  static constexpr uint32_t kLogIntervalMs = 2000;
  static constexpr DWORD kJoinWaitMs = 1000;

 private:
  static DWORD MuxThreadProc(LPVOID self);
  static DWORD FeedThreadProc(LPVOID self);
};

}  // namespace iosdk
