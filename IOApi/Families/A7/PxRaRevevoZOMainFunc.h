// The streaming engine of every A7-FPGA card model: channel objects built by Open and torn down by
// Close, the CG buffer in SDK shared memory on the RA Revevo ZO card, and the field-event registry
// with its notifier, driven by the card's interrupt event. The notifier is a loop over NotifierPass.
// Without a registry table (no CG open yet) a registration finds no free entry, as with a full one.
#pragma once

#include <cstdint>

#include "IOApi/Card/ChannelTableMainFunc.h"
#include "IOApi/Families/A7/CA7CaptureChannel.h"
#include "IOApi/Families/A7/CA7PlaybackChannel.h"
#include "IOApi/Families/A7/CPxRaRevevoZOMainFuncBase.h"
#include "IOApi/Core/CFifo.h"

namespace iosdk {

// The channel objects' lookups stop only at the table's end, not at the kind's count.
class PxRaRevevoZOMainFunc
    : public ChannelTableMainFunc<CPxRaRevevoZOMainFuncBase, CA7AudioCaptureChannel, CA7VideoCaptureChannel,
                                  CA7AudioPlaybackChannel, CA7VideoPlaybackChannel> {
 public:
  static constexpr uint32_t kCgSectionBytes = 0x7F8000;

  PxRaRevevoZOMainFunc(uint32_t cardNumber, CA7AioBoardSupport* boardSupport);
  ~PxRaRevevoZOMainFunc() override;

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  uint32_t OpenCG(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t CloseCG(uint32_t lastOverall, uint32_t lastInProcess) override;
  uint32_t ClearCurrentScreen() override;
  uint32_t CloseFieldEvent(HANDLE event) override;
  uint32_t CloseNamedFieldEvent(LPCWSTR name) override;

  uint32_t FlushAudioPlaybackBuffer(uint32_t channel) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t channel) override;
  uint32_t SetVideoCaptureFrameType(uint32_t channel, uint32_t type) override;
  uint32_t SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) override;
  uint32_t GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t ReadOneVideoFrame(uint32_t channel, uint64_t* stamp, uint8_t* frame) override;
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t stamp, uint8_t* frame) override;
  uint32_t ReadOneAudioFrame(uint32_t channel, uint64_t* stamp, uint8_t* block) override;
  uint32_t WriteOneAudioFrame(uint32_t channel, uint64_t stamp, uint8_t* block) override;
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* stamp) override;

  // The CG threads (no caller in the system starts them).
  uint32_t StartCgThreads();
  uint32_t StopCgThreads();
  // Time of frame `frame` counted from `start` in the frame rate of `mode` (100-ns units), eight
  // frames of delay included.
  static uint64_t FrameTimeStamp(uint32_t frame, uint64_t start, uint32_t mode);

  // One pass of the notifier: 0 once the exit event is signalled.
  uint32_t NotifierPass();
  static UINT NotifierProc(LPVOID parameter);
  static DWORD CgThreadA(LPVOID parameter);
  static DWORD CgThreadB(LPVOID parameter);

  uint32_t m_uiRaRevevoZO = 0;
  CMutex m_CardMutex;
  uint32_t m_uiAudioBlockFlag = 1;
  uint32_t m_uiReserved0 = 0;
  uint32_t m_uiCgThreadFlagA = 0;
  uint32_t m_uiCgThreadFlagB = 0;
  uint64_t m_ullReserved1 = 0;
  uint32_t m_uiReserved2 = 0;
  uint64_t m_ullFrameBeginTime = 0;
  uint64_t m_ullReserved3 = 0;
  CString m_strMappingName;
  HANDLE m_hMapping = nullptr;
  uint32_t m_uiCgOpen = 0;
  uint32_t m_uiCardNumber;
  HANDLE m_hCgExitEvent = nullptr;
  HANDLE m_hCgFieldEvent = nullptr;
  HANDLE m_hCgThreadB = nullptr;
  HANDLE m_hCgThreadA = nullptr;
  CString m_strFieldEventName;
  uint32_t m_uiInterlaced = 0;
  CCriticalSection m_csSpare;
  CFifo<uint32_t> m_AudioTokens;
  CCriticalSection m_csAudioCapture;
  CCriticalSection* m_pAudioCaptureLock;
  CFifo<uint32_t> m_VideoTokens;
  CCriticalSection m_csVideoCapture;
  CCriticalSection* m_pVideoCaptureLock;

 protected:
  uint32_t OpenFieldSource() override { return m_pBoardSupport->CreateInterruptEvent(&m_hInterruptEvent); }
  AFX_THREADPROC FieldRelayProc() const override { return &PxRaRevevoZOMainFunc::NotifierProc; }
  bool LookupStopsAtCount() const override { return false; }

 private:
  // Deletes the channel objects still in the tables (those a refused stop left) whose thread has ended.
  void DeleteChannels();
};

}  // namespace iosdk
