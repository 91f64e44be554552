// The streaming engine of the Xilinx I/O cards (card types 0x6000 to 0x6650): one channel object
// per capture and playback channel of video and audio, the family's channel operations, and a
// field-event registry that relays the board support's software field event to any number of named
// events. The relay thread is a loop over FieldEventPass, which tests run.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/XilinxCardMainFunc.h"

namespace iosdk {

class CDmaRequestQueue;
class XilinxIoCardBoardSupport;
class CXilinxAudioCaptureChannel;
class CXilinxVideoCaptureChannel;
class CXilinxAudioPlaybackChannel;
class CXilinxVideoPlaybackChannel;

class XilinxIoCardMainFunc : public XilinxCardMainFunc {
 public:
  static constexpr uint32_t kMaxChannels = 8;
  // A closed event stays out of the table this long before it is closed (a relay round may hold it).
  static constexpr uint32_t kFieldCloseWaitMs = 30;

  XilinxIoCardMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue);
  ~XilinxIoCardMainFunc() override;

  uint32_t Open(uint32_t firstOverall, uint32_t firstInProcess) override;
  uint32_t Close(uint32_t lastOverall, uint32_t lastInProcess) override;
  uint32_t ClearCurrentScreen() override { return 1; }
  uint32_t InitialFieldEvent(LPCWSTR name, HANDLE* event) override;
  uint32_t CloseFieldEvent(HANDLE event) override;
  uint32_t CloseNamedFieldEvent(LPCWSTR name) override;
  uint32_t GetFieldInterruptEvent(LPCWSTR name, HANDLE* event) override;
  // The board support's field counter, at once.
  uint32_t WaitField(uint32_t* value) override;

  // Channel operations: a channel past its kind's count, or without an object, fails with 0.
  uint32_t AudioCaptureStart(uint32_t channel) override;
  uint32_t AudioCaptureStop(uint32_t channel) override;
  uint32_t VideoCaptureStop(uint32_t channel) override;
  uint32_t VideoCaptureStart(uint32_t channel) override;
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
  uint32_t m_uiAudioCaptureChannels = 1;
  uint32_t m_uiVideoCaptureChannels = 1;
  uint32_t m_uiAudioPlaybackChannels = 1;
  uint32_t m_uiVideoPlaybackChannels = 1;
  XilinxIoCardBoardSupport* m_pIoBoardSupport;
  CDmaRequestQueue* m_pDmaRequestQueue;
  CXilinxAudioCaptureChannel** m_ppAudioCapture;
  CXilinxVideoCaptureChannel** m_ppVideoCapture;
  CXilinxAudioPlaybackChannel** m_ppAudioPlayback;
  CXilinxVideoPlaybackChannel** m_ppVideoPlayback;
  // The board support's field event, fetched when the registry opens.
  HANDLE m_hBoardFieldEvent = nullptr;

 protected:
  // The object of a channel below its kind's count; null past the count or without one.
  CXilinxAudioCaptureChannel* AudioCapture(uint32_t channel) const;
  CXilinxVideoCaptureChannel* VideoCapture(uint32_t channel) const;
  CXilinxAudioPlaybackChannel* AudioPlayback(uint32_t channel) const;
  CXilinxVideoPlaybackChannel* VideoPlayback(uint32_t channel) const;

 private:
  // Ends a running relay (wake event set, relay thread joined) and closes the wake event.
  void StopRelay();
};

}  // namespace iosdk
