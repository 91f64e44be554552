/*
 * Adapts the common Xilinx I/O engine to each card model by consulting the model's row on
 * frame-type, read and write calls. Reads and writes look up the channel object and hand the frame
 * to it, so ring handling and conversion stay in the channel classes. The large form adds only the
 * release of its own buffers and event.
 */
#include "IOApi/Families/Xilinx/Engine/CXilinxModelMainFunc.h"

#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "IOApi/Families/Xilinx/Engine/CXilinxVideoChannels.h"

namespace iosdk {

namespace {

constexpr uint32_t kDirectFrom = 0x60101;
constexpr uint32_t kDirectAt = 0x60003;

}  // namespace

// The row is kept by reference, so it must outlive the engine; entries of the constant model table
// do.
CXilinxModelMainFunc::CXilinxModelMainFunc(const XilinxMainFuncRow& row, uint32_t cardNumber,
                                           XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue)
    : XilinxIoCardMainFunc(cardNumber, boardSupport, queue),
      m_pModelBoardSupport(boardSupport),
      m_uiModelCardNumber(cardNumber),
      m_row(row) {}

uint32_t CXilinxModelMainFunc::Open(uint32_t /*firstOverall*/, uint32_t firstInProcess) {
  return XilinxIoCardMainFunc::Open(firstInProcess, firstInProcess) ? 1 : 0;
}

uint32_t CXilinxModelMainFunc::SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) {
  if (m_row.refuseFrameType) return 0;
  return XilinxIoCardMainFunc::SetVideoPlaybackFrameType(channel, type);
}

// Version 0x60003 reads directly only under the third rule, 0x60100 under none, and 0x60101 or
// later under both direct rules.
bool CXilinxModelMainFunc::reads_directly(uint32_t v) const {
  switch (m_row.read) {
    case XilinxFrameRead::kRepack:
      return false;
    case XilinxFrameRead::kDirectFrom60101:
      return v >= kDirectFrom;
    case XilinxFrameRead::kDirectAt60003From60101:
      return v == kDirectAt || v >= kDirectFrom;
  }
  // Reached only by a value outside the enumeration, which then gets the repacking read.
  return false;
}

uint32_t CXilinxModelMainFunc::ReadOneVideoFrame(uint32_t channel, uint64_t* stamp, uint8_t* frame) {
  CXilinxVideoCaptureChannel* capture = VideoCapture(channel);
  if (capture == nullptr) return 0;
  // Without a board support the version counts as 0, which selects the repacking read under every
  // rule.
  const uint32_t version = m_pModelBoardSupport ? m_pModelBoardSupport->m_uiFpgaVersion : 0;
  return reads_directly(version) ? capture->ReadOneVideoFrameDirect(stamp, frame)
                                 : capture->ReadOneVideoFrame(stamp, frame);
}

uint32_t CXilinxModelMainFunc::WriteOneVideoFrame(uint32_t channel, uint64_t stamp, uint8_t* frame) {
  // With the row's flag off the caller's channel is ignored, so a write for channel 3 lands on
  // channel 0's object.
  CXilinxVideoPlaybackChannel* playback = VideoPlayback(m_row.writeOnGivenChannel ? channel : 0);
  return playback ? playback->WriteOneVideoFrame(stamp, frame) : 0;
}

uint32_t CXilinxModelMainFunc::SetStoredLevel(uint32_t level) {
  if (level > kMaxLevel) return 0;
  m_uiStoredLevel = level;
  return 1;
}

CXilinxLargeMainFunc::CXilinxLargeMainFunc(const XilinxMainFuncRow& row, uint32_t cardNumber,
                                           XilinxIoCardBoardSupport* boardSupport, CDmaRequestQueue* queue)
    : CXilinxModelMainFunc(row, cardNumber, boardSupport, queue),
      m_QueueA(kQueueTimeoutMs),
      m_QueueB(kQueueTimeoutMs) {}

// The buffers come from the aligned allocator and need its matching free. The queues are members
// and are destroyed after this body.
CXilinxLargeMainFunc::~CXilinxLargeMainFunc() {
  if (m_pAlignedBufferA) _aligned_free(m_pAlignedBufferA);
  if (m_pAlignedBufferB) _aligned_free(m_pAlignedBufferB);
  m_pAlignedBufferA = nullptr;
  m_pAlignedBufferB = nullptr;
}

uint32_t CXilinxLargeMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  SetEvent(m_hEvent);
  CloseHandle(m_hEvent);
  // Cleared so that a later Close does not pass the old handle value again.
  m_hEvent = nullptr;
  return XilinxIoCardMainFunc::Close(lastOverall, lastInProcess);
}

}  // namespace iosdk
