// The simulated card of card type 0x0010: answers the facade's operations without hardware.
//
// It keeps a video mode with its frame period and picture size, hands out one simulated frame per
// frame period and one 40 ms audio block per 40 ms, and derives its buffer states from the SDK's
// millisecond tick. Its playback queues use the SDK's queue substitute, which stores nothing, so
// both queues always count zero records.
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

struct CardDescription;

// One queued playback frame or audio block: its 64-bit time, the rest unused.
struct VirtualTimeRecord {
  int64_t time;
  uint8_t unused[32];
};
static_assert(sizeof(VirtualTimeRecord) == 40);

// The SDK's queue substitute: appending stores nothing and removing does nothing.
class CVirtualTimeQueue {
 public:
  uint32_t GetCount() const { return 0; }
  void AddTail(const VirtualTimeRecord& /*record*/) {}
  // Valid only while GetCount() is nonzero.
  const VirtualTimeRecord& GetHead() const { return m_Empty; }
  void RemoveHead() {}

 private:
  VirtualTimeRecord m_Empty = {};
};

class CVirtualCard : public PoolObject {
 public:
  // Playback records a queue accepts before a write is refused.
  static constexpr uint32_t kPlaybackQueueDepth = 8;
  // Frames (blocks) the capture side may fall behind before it skips ahead.
  static constexpr int64_t kMaxFramesBehind = 8;
  // Audio block period: 40 ms in 100-ns units.
  static constexpr int64_t kAudioPeriod = 400000;
  // Video mode, period and size after construction.
  static constexpr uint32_t kDefaultVideoMode = 1;
  static constexpr int64_t kDefaultFramePeriod = 400000;
  static constexpr uint32_t kDefaultWidth = 720;
  static constexpr uint32_t kDefaultHeight = 576;
  // The byte value of the simulated frames runs from 17 up to 236 and then starts again at 16.
  static constexpr uint8_t kFillStart = 16;
  static constexpr uint8_t kFillLast = 236;
  // Sync source the card reports: internal.
  static constexpr uint32_t kInternalSync = 128;

  explicit CVirtualCard(uint32_t cardNumber);
  virtual ~CVirtualCard() {}
  CVirtualCard(const CVirtualCard&) = delete;
  CVirtualCard& operator=(const CVirtualCard&) = delete;

  // Every operation returns 1 unless its comment says otherwise; channel arguments are ignored.
  virtual uint32_t Open(uint32_t openMode);
  virtual uint32_t Close(uint32_t value);
  virtual uint32_t IsOpen(uint32_t* isOpen);
  virtual uint32_t RestoreDefault();
  // Reports the mode, re-applies its timing and clears the capture pacing.
  virtual uint32_t GetVideoMode(uint32_t* mode);
  // Applies the mode's timing (unknown modes keep the old one), stores it, clears the capture pacing.
  virtual uint32_t SetVideoMode(uint32_t mode);
  virtual uint32_t GetSyncSource(uint32_t* source);
  virtual uint32_t AcceptValueA(uint32_t value);
  virtual uint32_t AcceptValueB(uint32_t value);
  virtual uint32_t AcceptValueC(uint32_t value);
  virtual uint32_t AcceptValueD(uint32_t value);
  virtual uint32_t EnableVideoLoopback(uint32_t channel);
  virtual uint32_t DisableVideoLoopback(uint32_t channel);
  // Leave the queues as they are.
  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t channel);
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t channel);
  // 1 when this period's block has been read, else 0.
  virtual uint32_t GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status);
  // 1 with no record queued, 0 with one to seven, 2 with eight or more.
  virtual uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status);
  virtual uint32_t AcceptPairA(uint32_t first, uint32_t second);
  virtual uint32_t AcceptPairB(uint32_t first, uint32_t second);
  // 1 when this period's frame has been read, else 0.
  virtual uint32_t GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status);
  virtual uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status);
  virtual uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel);
  virtual uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel);
  // Hands out the next frame when one is due: fills width x height x 2 bytes with the next fill value
  // and reports its time; writes nothing when none is due.
  virtual uint32_t ReadOneVideoFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* frame);
  // 0 when the queue already holds eight records.
  virtual uint32_t WriteOneVideoFrame(uint32_t channel, int64_t timeStamp, const uint8_t* frame);
  // Reports the next block time when one is due; the buffer is not written.
  virtual uint32_t ReadOneAudioFrame(uint32_t channel, uint64_t* timeStamp, uint8_t* buffer);
  virtual uint32_t WriteOneAudioFrame(uint32_t channel, int64_t timeStamp, const uint8_t* buffer);
  // The card clock: the SDK's millisecond tick times 10000 (100-ns units).
  virtual uint32_t GetTime(uint32_t channel, uint64_t* time);
  virtual uint32_t GetCurrentTime(uint64_t* time);
  virtual uint32_t AcceptPointer(uintptr_t value);

  uint32_t m_uiVideoMode;
  uint32_t m_uiCardNum;
  // First tick times 10000, and the first tick itself; 0 until the first GetTime.
  int64_t m_llTimeOrigin;
  int64_t m_llFirstTick;
  uint32_t m_uiRunning;
  CVirtualTimeQueue m_VideoPlaybackQueue;
  CVirtualTimeQueue m_AudioPlaybackQueue;
  CCriticalSection m_Lock;
  // Times of the last frame and block handed out; 0 before the first.
  int64_t m_llLastVideoStamp;
  int64_t m_llLastAudioStamp;
  int64_t m_llFramePeriod;
  uint32_t m_uiWidth;
  uint32_t m_uiHeight;
  uint8_t m_ucFillValue;

 private:
  int64_t Now();
  void ApplyModeTiming(uint32_t mode);
  // Drops the records whose time lies before now; returns the remaining count.
  uint32_t DropPlayed(CVirtualTimeQueue& queue);
  uint32_t PlaybackStatus(CVirtualTimeQueue& queue, uint32_t* status);
  uint32_t QueueWrite(CVirtualTimeQueue& queue, int64_t timeStamp);
};

// Fills the facade's card description for the virtual card: the layout of the type emulated by the
// SDK's settings file, or the default layout under `cardType` (inside the driver the file yields
// nothing). Returns 1.
uint32_t GetVirtualCardDescription(CVirtualCard* card, uint32_t cardType, CardDescription* description);
// The fill itself, for a given emulated type.
void FillVirtualCardLayout(uint32_t emulatedType, uint32_t cardType, CardDescription* description);

}  // namespace iosdk
