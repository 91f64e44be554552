/*
 * Feeds playback channel 1 with a converted copy of the pictures written to channel 0 while the
 * overlay is active. WriteOneVideoFrame copies a frame into a descriptor from m_FreeQueue and puts
 * it on m_FilledQueue; the writer thread takes it out, converts it from BGRA to 4:2:2, shifts its
 * lines, writes it to channel 1 and gives the descriptor back. Open must come first, since it
 * creates the buffers and the exit event that the writer and monitor loops poll.
 */
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioMainFunc.h"

#include <cstring>

#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioBoardSupport.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {
constexpr uint32_t kNoType = 0xFFFFFFFF;
constexpr uint32_t kJoinWaitMs = 1000;
constexpr int kRowBytes = CPx5000ioMainFunc::kWidth * 4;
constexpr int kRow422Bytes = CPx5000ioMainFunc::kWidth * 2;

bool OverlayType(uint32_t type) {
  return type == CPx5000ioMainFunc::kOverlayTypeA || type == CPx5000ioMainFunc::kOverlayTypeB;
}

// A 4:2:2 black picture (work buffers start with it); null stays null.
uint8_t* NewBlackPicture() {
  // Memory from _aligned_malloc must be released with _aligned_free, as the destructor does.
  auto* picture = static_cast<uint8_t*>(_aligned_malloc(CPx5000ioMainFunc::kPicture422Bytes, 16));
  if (picture == nullptr) return nullptr;
  const uint32_t black = CPlxMainFunc::kBlack;
  for (uint32_t i = 0; i < CPx5000ioMainFunc::kPicture422Bytes; i += 4) memcpy(picture + i, &black, 4);
  return picture;
}
}  // namespace

CPx5000ioMainFunc::CPx5000ioMainFunc(uint32_t cardNumber, CPx5000ioBoardSupport* boardSupport,
                                     CDmaRequestQueue* queue)
    : CPlxMainFunc(cardNumber, boardSupport, queue),
      m_pPx5000BoardSupport(boardSupport),
      m_pWorkA(NewBlackPicture()),
      m_pWorkB(NewBlackPicture()),
      m_uiPx5000CardNumber(cardNumber) {}

CPx5000ioMainFunc::~CPx5000ioMainFunc() {
  _aligned_free(m_pWorkA);
  _aligned_free(m_pWorkB);
}

UINT CPx5000ioMainFunc::VideoChannel1WriteThread(LPVOID engine) {
  return static_cast<CPx5000ioMainFunc*>(engine)->VideoChannel1WriteCardHandler();
}

UINT CPx5000ioMainFunc::InputStatusMonitorThread(LPVOID engine) {
  return static_cast<CPx5000ioMainFunc*>(engine)->MonitorInputStatus();
}

uint32_t CPx5000ioMainFunc::Open(uint32_t /*firstOverall*/, uint32_t firstInProcess) {
  // The base gets firstInProcess for both arguments; the overall flag is not used here.
  if (!CPlxMainFunc::Open(firstInProcess, firstInProcess)) return 0;
  if (firstInProcess) {
    // The low bit of the card number picks the DMA channel, so neighbouring cards differ: card 2
    // uses channel 0 and card 3 channel 1.
    const uint32_t dma = m_uiPx5000CardNumber & 1;
    if (m_apAudioCapture[0]) m_apAudioCapture[0]->m_uiDmaChannel = dma;
    if (m_apVideoCapture[0]) m_apVideoCapture[0]->m_uiDmaChannel = dma;
    if (m_apAudioPlayback[0]) m_apAudioPlayback[0]->m_uiDmaChannel = dma;
    if (m_apVideoPlayback[0]) m_apVideoPlayback[0]->m_uiDmaChannel = dma;
  }
  m_FilledQueue.Resize(m_uiDescriptorCount);
  m_FreeQueue.Resize(m_uiDescriptorCount);
  for (uint32_t i = 0; i < m_uiDescriptorCount; i++) {
    CPx5000ioPictureDesc picture;
    picture.pBuffer = VirtualAlloc(nullptr, kPictureBytes, MEM_COMMIT, PAGE_READWRITE);
    picture.uiLength = kPictureBytes;
    // A descriptor without a buffer is never queued, nor one past the queue's capacity.
    if (picture.pBuffer != nullptr && !m_FreeQueue.Push(picture)) VirtualFree(picture.pBuffer, 0, MEM_RELEASE);
  }
  // Manual reset keeps the event signalled once Close sets it, so one loop seeing it does not hide
  // it from the other.
  m_hExitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_hExitEvent == nullptr) return 0;
  uint32_t shift = kNoShift;
  // A stored shift counts only if it was read successfully and is within kMaxShift; otherwise
  // m_uiLineShift keeps its value.
  if (m_pPlxBoardSupport && m_pPlxBoardSupport->GetCgOption84(&shift) && shift <= kMaxShift) m_uiLineShift = shift;
  return 1;
}

// No writer pass may be running here, because m_Held and its buffer are released without a lock.
void CPx5000ioMainFunc::ReleaseAll() {
  CPx5000ioPictureDesc picture;
  while (m_FreeQueue.PopFront(&picture, 0)) VirtualFree(picture.pBuffer, 0, MEM_RELEASE);
  while (m_FilledQueue.PopFront(&picture, 0)) VirtualFree(picture.pBuffer, 0, MEM_RELEASE);
  // A held descriptor is in neither queue, so the two loops above do not reach it.
  if (m_bHolding) VirtualFree(m_Held.pBuffer, 0, MEM_RELEASE);
  m_bHolding = false;
  m_Held = {};
}

uint32_t CPx5000ioMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  if (m_hExitEvent != nullptr) SetEvent(m_hExitEvent);
  while (m_hWriterThread != nullptr && WaitForSingleObject(m_hWriterThread, kJoinWaitMs) != WAIT_OBJECT_0) {
  }
  if (m_hExitEvent != nullptr) CloseHandle(m_hExitEvent);
  if (m_hWriterThread != nullptr) CloseHandle(m_hWriterThread);
  m_hExitEvent = nullptr;
  m_hWriterThread = nullptr;
  ReleaseAll();
  return CPlxMainFunc::Close(lastOverall, lastInProcess);
}

// A missing channel and a failed query both give kNoType, so callers need only compare the result.
uint32_t CPx5000ioMainFunc::FrameType(uint32_t channel) {
  CPlxVideoPlaybackChannel* object = VideoPlayback(channel);
  uint32_t type = kNoType;
  if (object == nullptr || !object->GetFrameType(&type)) return kNoType;
  return type;
}

bool CPx5000ioMainFunc::OverlayActive() {
  return FrameType(1) == kReadyType && OverlayType(FrameType(0)) && m_pPx5000BoardSupport &&
         m_pPx5000BoardSupport->IsVideoDualChannelOutputEnabled();
}

uint32_t CPx5000ioMainFunc::SetVideoPlaybackFrameType(uint32_t channel, uint32_t type) {
  if (channel == 1) {
    if (!m_pPx5000BoardSupport || !m_pPx5000BoardSupport->IsVideoDualChannelOutputEnabled()) return 0;
    if (type == kReadyType) {
      // Channel 0 must already have an overlay type when channel 1 is made ready, so the order of
      // the two calls matters.
      if (!OverlayType(FrameType(0))) return 0;
      // The first ready request starts the writer and later ones reuse it; Close clears the
      // handle, which lets a new thread start after the next Open.
      if (m_hWriterThread == nullptr) {
        m_hWriterThread = reinterpret_cast<HANDLE>(AfxBeginThread(&CPx5000ioMainFunc::VideoChannel1WriteThread, this));
        Sleep(1);
      }
    }
  }
  return CPlxMainFunc::SetVideoPlaybackFrameType(channel, type);
}

// GetFront leaves the descriptor in the free queue, and the caller pops it once it is filled.
// After kFreeRetries waits of 1 ms the pictures not yet taken by the writer are given up, so a
// slow channel 1 costs overlay pictures and does not block channel 0 for good.
bool CPx5000ioMainFunc::TakeFreeDescriptor(CPx5000ioPictureDesc* picture) {
  if (m_FreeQueue.GetFront(picture, 0)) return true;
  for (uint32_t i = 0; i < kFreeRetries; i++) {
    Sleep(1);
    if (m_FreeQueue.GetFront(picture, 0)) return true;
  }
  // The waiting pictures are dropped; the one the writer holds is in neither queue.
  CPx5000ioPictureDesc waiting;
  while (m_FilledQueue.PopFront(&waiting, 0)) m_FreeQueue.Push(waiting);
  return m_FreeQueue.GetFront(picture, 0) != 0;
}

uint32_t CPx5000ioMainFunc::WriteOneVideoFrame(uint32_t channel, uint64_t timeStamp, uint8_t* frame) {
  if (channel != 0) return 0;
  if (OverlayActive() && frame != nullptr) {
    CPx5000ioPictureDesc picture;
    if (TakeFreeDescriptor(&picture) && picture.pBuffer != nullptr) {
      // Copies kPictureBytes whatever the source, so the frame must be at least that long.
      memcpy(picture.pBuffer, frame, kPictureBytes);
      picture.uiTimeStamp = timeStamp;
      m_FreeQueue.Pop();
      m_FilledQueue.Push(picture);
    }
  }
  // Channel 0 gets the frame even when no descriptor was free and the overlay copy was skipped.
  return CPlxMainFunc::WriteOneVideoFrame(0, timeStamp, frame);
}

uint32_t CPx5000ioMainFunc::WriteOneVideoFrameChannel1(uint32_t channel, uint64_t timeStamp, uint8_t* frame) {
  if (channel != 1) return 0;
  CPlxVideoPlaybackChannel* object = VideoPlayback(1);
  return object ? object->WriteOneVideoFrame(static_cast<int64_t>(timeStamp), frame) : 0;
}

// Works in place on 16-bit pixels, with kNoShift (128) as the centre. A shift of 130 gives s = 2:
// each line moves two pixels right and its first two are filled. A shift of 126 gives s = -2: the
// line moves left and its last two are filled. The ranges overlap, hence memmove.
void CPx5000ioMainFunc::ShiftLines(uint8_t* picture) const {
  const int s = static_cast<int>(m_uiLineShift) - static_cast<int>(kNoShift);
  if (s == 0) return;
  const uint32_t n = static_cast<uint32_t>(s < 0 ? -s : s);
  const size_t kept = (kWidth - n) * 2;
  for (uint32_t y = 0; y < kHeight; y++) {
    auto* line = reinterpret_cast<uint16_t*>(picture + static_cast<size_t>(y) * kRow422Bytes);
    uint16_t* fill = line;
    if (s < 0) {
      memmove(line, line + n, kept);
      fill = line + (kWidth - n);
    } else {
      memmove(line + n, line, kept);
    }
    for (uint32_t x = 0; x < n; x++) fill[x] = kShiftFill;
  }
}

// Handles at most one picture and returns 0 only when the exit event ends the loop. With nothing
// to do it sleeps 1 ms so that the loop does not spin.
uint32_t CPx5000ioMainFunc::WriterPass() {
  if (WaitForSingleObject(m_hExitEvent, 0) != WAIT_TIMEOUT) return 0;
  if (!m_pPx5000BoardSupport || !m_pPx5000BoardSupport->IsVideoDualChannelOutputEnabled()) {
    Sleep(1);
    return 1;
  }
  uint32_t status = 0;
  GetVideoPlaybackBufferStatus(1, &status);
  if (status == kBufferFull) {
    Sleep(1);
    return 1;
  }
  // The front picture leaves the queue while it is converted and written.
  if (!m_bHolding) {
    // A picture still held from a failed write is tried again before another is taken, which keeps
    // the order.
    if (!m_FilledQueue.PopFront(&m_Held, 0)) {
      Sleep(1);
      return 1;
    }
    m_bHolding = true;
  }
  const uint32_t t0 = FrameType(0);
  // Both overlay types are converted into m_pWorkA; for kOverlayTypeA the result is then copied to
  // m_pWorkB and shifted and written from there.
  uint8_t* taken = t0 == kOverlayTypeA ? m_pWorkB : m_pWorkA;
  if (m_Held.pBuffer == nullptr || m_pWorkA == nullptr || taken == nullptr) {
    // Nothing is written through a missing buffer: the picture is dropped.
    m_FreeQueue.Push(m_Held);
    m_bHolding = false;
    Sleep(1);
    return 1;
  }
  CImageConvert convert;
  const CSize size(kWidth, kHeight);
  // Each retry converts again from m_Held, so ShiftLines starts from an unshifted picture; reusing
  // the last pass's buffer would apply the shift twice.
  convert.BgraToYuv422(m_Held.pBuffer, kRowBytes, m_pWorkA, kRow422Bytes, size);
  if (taken == m_pWorkB) convert.Copy(m_pWorkA, kRow422Bytes, m_pWorkB, kRow422Bytes, size);
  ShiftLines(taken);
  CPlxVideoPlaybackChannel* channel1 = VideoPlayback(1);
  // A failed write keeps the picture for the next pass, which begins at once.
  if (channel1 == nullptr || !channel1->WriteOneVideoFrame(static_cast<int64_t>(m_Held.uiTimeStamp), taken)) return 1;
  m_FreeQueue.Push(m_Held);
  m_bHolding = false;
  return 1;
}

uint32_t CPx5000ioMainFunc::VideoChannel1WriteCardHandler() {
  while (WriterPass()) {
  }
  return 1;
}

uint32_t CPx5000ioMainFunc::SetCgLineShift(uint32_t value) {
  // A value above kMaxShift leaves the current shift in place.
  if (value > kMaxShift) return 0;
  m_uiLineShift = value;
  return 1;
}

uint32_t CPx5000ioMainFunc::MonitorPass() {
  if (WaitForSingleObject(m_hExitEvent, 0) != WAIT_TIMEOUT) return 0;
  uint32_t status = 0;
  if (m_pPx5000BoardSupport) m_pPx5000BoardSupport->GetVideoInputStatus(0, &status);
  // Control D bit 12 is written only when the status differs from the last one seen, not on every
  // 1 ms pass. Any nonzero status sets the bit, so a change from 1 to 2 writes 1 again.
  if (status != m_uiLastInputStatus) {
    if (m_pPx5000BoardSupport) m_pPx5000BoardSupport->SetControlDBit12(status != 0 ? 1 : 0);
    m_uiLastInputStatus = status;
  }
  Sleep(1);
  return 1;
}

uint32_t CPx5000ioMainFunc::MonitorInputStatus() {
  while (MonitorPass()) {
  }
  return 1;
}

}  // namespace iosdk
