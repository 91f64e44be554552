// One ASI transport-stream input: a DMA thread pulls 256-byte elements out of the card's capture
// ring into a host DMA ring, a demultiplexing thread checks each element's packet (sync byte,
// continuity counter per PID) and appends it to a packet ring, from which the application reads
// whole packets. Each thread is a loop over one pass that tests step on the virtual clock.
#pragma once

#include <atomic>
#include <cstdint>

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Plx/Transport/CAsiCaptureDmaPort.h"
#include "IOApi/Families/Plx/Transport/CTsContinuity.h"
#include "IOApi/Families/Plx/Transport/CTsRingBuffer.h"

namespace iosdk {

class CTsCapture : public PoolObject {
 public:
  // What a pass asks of its thread's loop.
  enum Pass : uint32_t { kGoOn = 0, kPause = 1 };

  CTsCapture(CPlxBoardSupport* boardSupport, uint32_t noHardware, uint32_t cardNumber, SdkLogger* logger);
  virtual ~CTsCapture();
  CTsCapture(const CTsCapture&) = delete;
  CTsCapture& operator=(const CTsCapture&) = delete;

  virtual uint32_t DmaThread();
  virtual uint32_t DemuxThread();
  virtual uint32_t Init(uint32_t packetSize, uint32_t firstWord, uint32_t endWord, uint32_t channel);
  virtual uint32_t Uninit();
  virtual uint32_t Enable();
  virtual uint32_t Disable();
  virtual uint32_t GetFillBufferNum(uint32_t* count);
  virtual uint32_t ReadPacketsFromBuffer(uint8_t* destination, uint32_t count);
  virtual uint32_t StartCardCapture();
  virtual uint32_t StopCardCapture();
  virtual uint32_t SetDmaChannel(uint32_t n);
  virtual uint32_t FlushPacketBuffer();
  // Counts an error and traces it; 1 for an error.
  uint32_t CheckContinuity(const uint8_t* packet);
  uint32_t Reserved1(uint32_t) { return 0; }
  uint32_t Reserved2() { return 0; }

  // The DMA thread's pass: moves waiting card elements into the DMA ring.
  Pass DmaPass();
  // After the stop: empties the DMA ring and drains the card into it without keeping anything.
  void DmaDrain();
  // The demux thread's start and pass.
  void DemuxBegin();
  Pass DemuxPass();

  uint32_t m_uiChannel = 0;
  uint32_t m_uiNoHardware;
  SdkLogger* m_pLogger;
  CTsContinuity m_Continuity;
  uint32_t m_uiErrorCount = 0;
  uint32_t m_uiCardNumber;
  uint32_t m_uiPacketSize = 188;
  std::atomic<uint32_t> m_uiStopped{1};
  uint32_t m_uiFirstWord = 0;
  uint32_t m_uiEndWord = 0;
  CPlxBoardSupport* m_pBoardSupport;
  CAsiCaptureDmaPort* m_pPort = nullptr;
  CTsRingBuffer* m_pDmaRing = nullptr;
  CTsRingBuffer* m_pPacketRing = nullptr;
  HANDLE m_hDmaThread = nullptr;
  HANDLE m_hDemuxThread = nullptr;
  // The demux thread's log state.
  uint32_t m_uiLoggedErrors = 0;
  uint32_t m_uiLastLogTick = 0;
  // The used count the last GetFillBufferNum found, before its cap.
  uint32_t m_uiLastFill = 0;

  // Elements a transfer waits for: more than this many.
  static constexpr uint32_t kMinWaiting = 32;
  static constexpr uint32_t kMaxDmaChannel = 16;
  static constexpr uint32_t kLogIntervalMs = 2000;
  static constexpr DWORD kJoinWaitMs = 1000;

 private:
  static DWORD DmaThreadProc(LPVOID self);
  static DWORD DemuxThreadProc(LPVOID self);
};

// Waits for the started ones of two threads (1000 ms at a time until both have ended) and closes
// and clears their handles.
void JoinTsThreads(HANDLE* first, HANDLE* second, DWORD waitMs);

}  // namespace iosdk
