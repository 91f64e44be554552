// The streaming engine of the Xilinx I/O cards (card types 0x6000 to 0x6650): one channel object
// per capture and playback channel of video and audio, the family's channel operations, and a
// field-event registry that relays the board support's software field event to any number of named
// events. The relay thread is a loop over FieldEventPass, which tests run.
#pragma once

#include <cstdint>

#include "IOApi/Card/ChannelTableMainFunc.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxAudioChannels.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxVideoChannels.h"
#include "IOApi/Families/Xilinx/XilinxCardMainFunc.h"

namespace iosdk {

class CDmaRequestQueue;
class XilinxIoCardBoardSupport;

// A channel past its kind's count, or without an object, fails with 0.
class XilinxIoCardMainFunc
    : public ChannelTableMainFunc<XilinxCardMainFunc, CXilinxAudioCaptureChannel, CXilinxVideoCaptureChannel,
                                  CXilinxAudioPlaybackChannel, CXilinxVideoPlaybackChannel> {
 public:
  XilinxIoCardMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue);
  ~XilinxIoCardMainFunc() override;

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  uint32_t ClearCurrentScreen() override { return 1; }
  // Both join a relay the registry ended.
  uint32_t CloseFieldEvent(HANDLE event) override;
  uint32_t CloseNamedFieldEvent(LPCWSTR name) override;

  // Channel operations beyond capture start and stop.
  uint32_t FlushAudioPlaybackBuffer(uint32_t channel) override;
  uint32_t FlushVideoPlaybackBuffer(uint32_t channel) override;
  uint32_t SetVideoCaptureFrameType(uint32_t channel, uint32_t type) override;
  uint32_t SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) override;
  uint32_t GetAudioCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  // Without hardware: 5 ms (audio) or 30 ms (video), status 0, success, no channel touched.
  uint32_t GetAudioPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoCaptureBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t GetVideoPlaybackBufferStatus(uint32_t channel, uint32_t* status) override;
  uint32_t ReadOneVideoFrame(uint32_t channel, uint64_t* stamp, uint8_t* frame) override;
  uint32_t WriteOneVideoFrame(uint32_t channel, uint64_t stamp, uint8_t* frame) override;
  uint32_t ReadOneAudioFrame(uint32_t channel, uint64_t* stamp, uint8_t* block) override;
  uint32_t WriteOneAudioFrame(uint32_t channel, uint64_t stamp, uint8_t* block) override;
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* stamp) override;

  // One round of the relay: 0 once the wake event ends it; when the board field event is
  // signalled every registered event is set, else the round sleeps 1 ms.
  uint32_t FieldEventPass();
  static UINT FieldEventThread(LPVOID parameter);

  // Passed to the audio channels' read and write, which ignore it; the card objects set it to 0.
  uint32_t m_uiAudioOption = 1;
  XilinxIoCardBoardSupport* m_pIoBoardSupport;
  CDmaRequestQueue* m_pDmaRequestQueue;
  // The board support's field event, fetched when the registry opens.
  HANDLE m_hBoardFieldEvent = nullptr;

 protected:
  uint32_t OpenFieldSource() override;
  AFX_THREADPROC FieldRelayProc() const override { return &XilinxIoCardMainFunc::FieldEventThread; }

 private:
  // Ends a running relay (wake event set, relay thread joined) and closes the wake event.
  void StopRelay();
};

}  // namespace iosdk
