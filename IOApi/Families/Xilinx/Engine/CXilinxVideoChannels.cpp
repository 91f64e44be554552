// The Xilinx I/O video channels: capture reads and playback writes over the card's frame rings.
#include "IOApi/Families/Xilinx/Engine/CXilinxVideoChannels.h"

#include <cstring>

#include "IOApi/Core/VideoModeInfo.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Valid buffer numbers are 0 to 7, so 8 itself can serve as the "no number yet" start value in
// both take_buffer methods.
constexpr uint32_t kRingBuffers = 8;
constexpr uint32_t kFlagPolls = 10;
constexpr uint32_t kDrainAdvances = 11;
constexpr uint32_t kVideoKind = 0;
constexpr uint32_t kToHost = 0;
constexpr uint32_t kToCard = 1;
constexpr uint32_t kNtsc = 0;
constexpr uint32_t kPal = 1;
constexpr uint32_t kNtscLines = 480;
constexpr uint32_t kPalLines = 576;
constexpr uint32_t kPackedPixelBytes = 2;
constexpr uint32_t kConvertedPixelBytes = 4;
// Black for packed 4:2:2, luma 0x10 and chroma 0x80; one 32-bit word covers two 2-byte pixels.
constexpr uint32_t kBlack422 = 0x80108010;
constexpr uint32_t kFrameTypeTwoBuffers = 0;
constexpr uint32_t kFrameTypeOneBuffer = 2;

bool is_sd(uint32_t mode) { return mode == kNtsc || mode == kPal; }
// Frame types 0 and 2 mean the caller's frame holds 4-byte BGRA pixels; with any other type it is
// transferred as packed 4:2:2 without conversion.
bool converts(uint32_t type) { return type == kFrameTypeTwoBuffers || type == kFrameTypeOneBuffer; }

// Returns null when memory runs out, which the frame routines test before converting. The block
// must be released with _aligned_free.
uint8_t* new_conversion_buffer() {
  return static_cast<uint8_t*>(
      _aligned_malloc(XilinxFrameGeometry::kConversionBytes, XilinxFrameGeometry::kAlignment));
}

void fill_black(uint8_t* buffer) {
  if (buffer == nullptr) return;
  uint32_t* words = reinterpret_cast<uint32_t*>(buffer);
  for (uint32_t i = 0; i < XilinxFrameGeometry::kConversionBytes / 4; ++i) words[i] = kBlack422;
}

VideoModeInfo mode_info(XilinxIoCardBoardSupport* board, uint32_t mode) {
  VideoModeInfo info;
  // The qualified name calls the base class's version directly, bypassing any override in the
  // board support.
  board->CBoardSupport::GetVideoModeInfo(mode, 0, &info);
  return info;
}

}  // namespace

// ---- line moves ----------------------------------------------------------------------------------

void XilinxFrameGeometry::CompactLines(uint8_t* frame, uint32_t lines, uint32_t fromPitch, uint32_t toPitch,
                                       uint32_t pixelBytes) {
  // Bad arguments leave the frame as it is, with no error reported.
  if (frame == nullptr || lines == 0 || lines > kMaxSdLines || fromPitch > kSdPitch || toPitch > kSdWidth) return;
  for (uint32_t l = 0; l < lines; ++l)
    std::memmove(frame + l * toPitch * pixelBytes, frame + l * fromPitch * pixelBytes, kSdWidth * pixelBytes);
}

void XilinxFrameGeometry::ExpandLines(const uint8_t* source, uint8_t* destination, uint32_t lines,
                                      uint32_t fromPitch, uint32_t toPitch) {
  // Source and destination must be separate buffers, since the lines are copied with memcpy. Only
  // the picture width is copied, so the padding at the end of each destination line keeps its
  // earlier content.
  if (source == nullptr || destination == nullptr || lines == 0 || lines > kMaxSdLines || fromPitch > kSdWidth ||
      toPitch > kSdPitch)
    return;
  for (uint32_t l = 0; l < lines; ++l)
    std::memcpy(destination + l * toPitch * kPackedPixelBytes, source + l * fromPitch * kPackedPixelBytes,
                kSdWidth * kPackedPixelBytes);
  // A 480-line picture is followed by kBlackLines rows of black, so the destination needs room for
  // them beyond the picture. The count is halved because each word holds two pixels.
  if (lines == kNtscLines) {
    uint32_t* tail = reinterpret_cast<uint32_t*>(destination + lines * toPitch * kPackedPixelBytes);
    for (uint32_t i = 0; i < toPitch * kBlackLines / 2; ++i) tail[i] = kBlack422;
  }
}

// ---- capture -------------------------------------------------------------------------------------

CXilinxVideoCaptureChannel::CXilinxVideoCaptureChannel(XilinxIoCardBoardSupport* boardSupport)
    : m_pBoardSupport(boardSupport), m_pIoDevice(boardSupport ? boardSupport->m_pIoDevice : nullptr) {}

CXilinxVideoCaptureChannel::~CXilinxVideoCaptureChannel() { free_buffers(); }

// Safe to repeat: the pointers are cleared, and _aligned_free ignores null.
void CXilinxVideoCaptureChannel::free_buffers() {
  _aligned_free(m_pConvertBuffer1);
  _aligned_free(m_pConvertBuffer2);
  m_pConvertBuffer1 = m_pConvertBuffer2 = nullptr;
}

uint32_t CXilinxVideoCaptureChannel::Start() { return m_pBoardSupport->StartCaptureChannel(m_uiBoardChannel); }

// After a successful stop, leftover frames are discarded until the ring reports empty. The cap of
// 11 advances, above the 8 ring buffers, ends the loop even if it never does.
uint32_t CXilinxVideoCaptureChannel::Stop() {
  const uint32_t result = m_pBoardSupport->StopCaptureChannel(m_uiBoardChannel);
  if (result)
    for (uint32_t i = 0; i < kDrainAdvances && !m_pBoardSupport->IsVideoCaptureBufferEmpty(m_uiBoardChannel); ++i)
      m_pBoardSupport->AdvanceVideoCaptureBuffer(m_uiBoardChannel);
  return result;
}

// Buffers are allocated on first need and kept, so switching from type 0 to type 2 leaves the
// second one in place; a non-converting type frees both. The answer is 1 even if an allocation
// failed, and the read then refuses to transfer.
uint32_t CXilinxVideoCaptureChannel::SetFrameType(uint32_t type) {
  m_uiFrameType = type;
  if (type == kFrameTypeOneBuffer) {
    if (m_pConvertBuffer1 == nullptr) m_pConvertBuffer1 = new_conversion_buffer();
  } else if (type == kFrameTypeTwoBuffers) {
    if (m_pConvertBuffer1 == nullptr) m_pConvertBuffer1 = new_conversion_buffer();
    if (m_pConvertBuffer2 == nullptr) m_pConvertBuffer2 = new_conversion_buffer();
  } else {
    free_buffers();
  }
  return 1;
}

uint32_t CXilinxVideoCaptureChannel::IsFull() { return m_pBoardSupport->IsVideoCaptureBufferFull(m_uiBoardChannel); }
uint32_t CXilinxVideoCaptureChannel::IsEmpty() { return m_pBoardSupport->IsVideoCaptureBufferEmpty(m_uiBoardChannel); }

uint32_t CXilinxVideoCaptureChannel::GetStatus(uint32_t* status) {
  // Empty is tested first: 1 is empty, 2 is full, 0 is anything between.
  const uint32_t value = IsEmpty() ? 1 : IsFull() ? 2 : 0;
  if (status) *status = value;
  return 1;
}

// Finds the ring buffer to read: request it, wait for its flag, then get its number and time
// stamp. On any failure it returns false without advancing the ring, and both outputs stay
// untouched.
bool CXilinxVideoCaptureChannel::take_buffer(uint64_t* timeStamp, uint32_t* number) {
  XilinxIoCardBoardSupport* board = m_pBoardSupport;
  if (board->IsVideoCaptureBufferEmpty(0)) return false;
  board->RequestVideoCaptureBuffer(0);
  bool ready = false;
  for (uint32_t poll = 0; poll < kFlagPolls && !ready; ++poll) {
    // Up to ten looks at the flag with nine yields between them; Sleep(0) gives up the rest of the
    // time slice without a fixed delay.
    if (poll > 0) Sleep(0);
    ready = board->GetVideoCaptureBufferFlag(0) != 0;
  }
  if (!ready) return false;
  uint32_t n = kRingBuffers;
  // The start value of 8 also rejects a call that reports success without storing a number.
  if (!board->GetVideoCaptureBufferReadNo(&n, 0) || n >= kRingBuffers) return false;
  uint64_t stamp = 0;
  if (!board->GetVideoCaptureBufferTimeStamp(n, &stamp, 0)) return false;
  if (timeStamp) *timeStamp = stamp;
  *number = n;
  return true;
}

// Transfers one frame and repacks it for the caller. For SD modes the caller's frame must have
// room for lines of the full card pitch, not just 720 pixels, because the lines are compacted only
// after they have been written there.
uint32_t CXilinxVideoCaptureChannel::ReadOneVideoFrame(uint64_t* timeStamp, uint8_t* frame) {
  uint32_t n = 0;
  if (!take_buffer(timeStamp, &n)) return 0;
  const uint32_t mode = m_pBoardSupport->m_uiInputMode;
  const VideoModeInfo info = mode_info(m_pBoardSupport, mode);
  const uint32_t width = is_sd(mode) ? XilinxFrameGeometry::kSdPitch : info.width;
  const uint32_t height = info.height;
  // For a 1920 by 1080 mode this is 1920 * 1080 * 2 = 4147200 bytes.
  const uint32_t size = width * height * kPackedPixelBytes;
  const bool convert = converts(m_uiFrameType);
  // A converting read lands in the first conversion buffer, and the caller's frame is written only
  // by the conversion.
  uint8_t* target = convert ? m_pConvertBuffer1 : frame;
  // A converting read needs its buffers and a frame that fits them; it then moves nothing.
  const bool buffers = !convert || (m_pConvertBuffer1 != nullptr &&
                                    (m_uiFrameType != kFrameTypeTwoBuffers || m_pConvertBuffer2 != nullptr) &&
                                    size <= XilinxFrameGeometry::kConversionBytes);
  uint32_t ok = 0;
  if (buffers) ok = m_pIoDevice ? m_pIoDevice->DmaTransfer(kVideoKind, target, n, size, kToHost) : 0;
  if (ok && convert) {
    CImageConvert image;
    if (m_uiFrameType == kFrameTypeOneBuffer) {
      // Pitches are in bytes: a width of 1920 gives 3840 for the 4:2:2 source and 7680 for the
      // BGRA result.
      image.Yuv422ToBgra(m_pConvertBuffer1, width * kPackedPixelBytes, frame, width * kConvertedPixelBytes, CSize((int)width, (int)height), 255);
    } else {
      image.Copy(m_pConvertBuffer1, width * kPackedPixelBytes, m_pConvertBuffer2, width * kPackedPixelBytes, CSize((int)width, (int)height));
      image.Yuv422ToBgra(m_pConvertBuffer2, width * kPackedPixelBytes, frame, width * kConvertedPixelBytes, CSize((int)width, (int)height), 255);
    }
  }
  // SD lines down to 720 pixels, whatever the transfer gave; converted frames hold 4-byte pixels.
  if (is_sd(mode))
    XilinxFrameGeometry::CompactLines(frame, mode == kPal ? kPalLines : kNtscLines, XilinxFrameGeometry::kSdPitch,
                                      XilinxFrameGeometry::kSdWidth,
                                      convert ? kConvertedPixelBytes : kPackedPixelBytes);
  // Advances even when the transfer failed, so a bad frame is dropped and the ring keeps moving.
  m_pBoardSupport->AdvanceVideoCaptureBuffer(m_uiBoardChannel);
  return ok;
}

// Moves the frame straight into the caller's buffer at the mode's own width, with no SD pitch and
// no line compaction. The frame type is ignored, so the caller receives packed 4:2:2 even after
// asking for a converting type.
uint32_t CXilinxVideoCaptureChannel::ReadOneVideoFrameDirect(uint64_t* timeStamp, uint8_t* frame) {
  uint32_t n = 0;
  if (!take_buffer(timeStamp, &n)) return 0;
  const VideoModeInfo info = mode_info(m_pBoardSupport, m_pBoardSupport->m_uiInputMode);
  const uint32_t size = info.width * info.height * kPackedPixelBytes;
  const uint32_t ok = m_pIoDevice ? m_pIoDevice->DmaTransfer(kVideoKind, frame, n, size, kToHost) : 0;
  m_pBoardSupport->AdvanceVideoCaptureBuffer(m_uiBoardChannel);
  return ok;
}

// ---- playback ------------------------------------------------------------------------------------

CXilinxVideoPlaybackChannel::CXilinxVideoPlaybackChannel(XilinxIoCardBoardSupport* boardSupport)
    : m_pConvertBuffer1(new_conversion_buffer()),
      m_pConvertBuffer2(new_conversion_buffer()),
      m_pConvertBuffer3(new_conversion_buffer()),
      m_pBoardSupport(boardSupport),
      m_pIoDevice(boardSupport ? boardSupport->m_pIoDevice : nullptr) {
  // All three buffers exist from construction on, which is why SetFrameType here only stores the
  // type. They start out black, so parts not yet written hold black rather than random memory.
  fill_black(m_pConvertBuffer1);
  fill_black(m_pConvertBuffer2);
  fill_black(m_pConvertBuffer3);
}

CXilinxVideoPlaybackChannel::~CXilinxVideoPlaybackChannel() {
  _aligned_free(m_pConvertBuffer1);
  _aligned_free(m_pConvertBuffer2);
  _aligned_free(m_pConvertBuffer3);
}

uint32_t CXilinxVideoPlaybackChannel::Flush() { return m_pBoardSupport->FlushVideoPlaybackBuffer(m_uiBoardChannel); }

uint32_t CXilinxVideoPlaybackChannel::SetFrameType(uint32_t type) {
  m_uiFrameType = type;
  return 1;
}

uint32_t CXilinxVideoPlaybackChannel::GetFrameType(uint32_t* type) {
  if (type) *type = m_uiFrameType;
  return 1;
}

uint32_t CXilinxVideoPlaybackChannel::IsFull() { return m_pBoardSupport->IsVideoPlaybackBufferFull(m_uiBoardChannel); }
uint32_t CXilinxVideoPlaybackChannel::IsEmpty() {
  return m_pBoardSupport->IsVideoPlaybackBufferEmpty(m_uiBoardChannel);
}

uint32_t CXilinxVideoPlaybackChannel::GetStatus(uint32_t* status) {
  // Only full is told apart; an empty ring reports 0 like a partly filled one.
  const uint32_t value = IsFull() ? 2 : 0;
  if (status) *status = value;
  return 1;
}

uint32_t CXilinxVideoPlaybackChannel::GetFrameBeginTimeStamp(uint64_t* timeStamp) {
  return m_pBoardSupport->GetVideoPlaybackFrameBeginTimeStamp(timeStamp, m_uiBoardChannel);
}

// Picks the ring buffer to write. The frame time is set only once the buffer number has proved
// valid, so a refused write leaves it alone.
bool CXilinxVideoPlaybackChannel::take_buffer(uint64_t timeStamp, uint32_t* number) {
  XilinxIoCardBoardSupport* board = m_pBoardSupport;
  if (board->IsVideoPlaybackBufferFull(0)) return false;
  uint32_t w = kRingBuffers;
  if (!board->GetVideoPlaybackBufferWriteNo(&w, m_uiBoardChannel) || w >= kRingBuffers) return false;
  board->SetVideoPlaybackFrameTime(timeStamp, 0);
  *number = w;
  return true;
}

// The frame passes through up to three stages, each optional: BGRA to 4:2:2, SD lines widened to
// the card's pitch, then the transfer. The source pointer follows the latest result, so with
// neither of the first two stages the caller's memory is transferred directly.
uint32_t CXilinxVideoPlaybackChannel::WriteOneVideoFrame(uint64_t timeStamp, uint8_t* frame) {
  uint32_t w = 0;
  if (!take_buffer(timeStamp, &w)) return 0;
  const uint32_t mode = m_pBoardSupport->m_uiOutputMode;
  const VideoModeInfo info = mode_info(m_pBoardSupport, mode);
  const uint32_t width = info.width;
  const uint32_t height = info.height;
  const bool sd = is_sd(mode);
  // SD lines travel at the card's pitch, so the size counts the padding as well as the picture.
  const uint32_t size = (sd ? XilinxFrameGeometry::kSdPitch : width) * height * kPackedPixelBytes;
  const bool convert = converts(m_uiFrameType);
  // A converting write needs its buffers and a frame that fits them; an SD write needs buffer 3.
  bool ready = !convert || (m_pConvertBuffer1 != nullptr &&
                            (m_uiFrameType != kFrameTypeTwoBuffers || m_pConvertBuffer2 != nullptr) &&
                            width * height * kPackedPixelBytes <= XilinxFrameGeometry::kConversionBytes);
  // Buffer 3 is the only place where SD lines are widened, so without it nothing is sent.
  if (sd && m_pConvertBuffer3 == nullptr) ready = false;
  uint32_t ok = 0;
  if (ready) {
    const uint8_t* source = frame;
    if (convert) {
      CImageConvert image;
      // Type 0 converts into buffer 2 and then copies to buffer 1, while type 2 converts into
      // buffer 1 at once; either way the result ends in buffer 1.
      uint8_t* converted = m_uiFrameType == kFrameTypeOneBuffer ? m_pConvertBuffer1 : m_pConvertBuffer2;
      image.BgraToYuv422(frame, width * kConvertedPixelBytes, converted, width * kPackedPixelBytes, CSize((int)width, (int)height));
      if (m_uiFrameType == kFrameTypeTwoBuffers)
        image.Copy(m_pConvertBuffer2, width * kPackedPixelBytes, m_pConvertBuffer1, width * kPackedPixelBytes, CSize((int)width, (int)height));
      source = m_pConvertBuffer1;
    }
    if (sd) {
      XilinxFrameGeometry::ExpandLines(source, m_pConvertBuffer3, height, XilinxFrameGeometry::kSdWidth,
                                       XilinxFrameGeometry::kSdPitch);
      source = m_pConvertBuffer3;
    }
    // The transfer takes one pointer type for both directions, hence the cast; towards the card
    // the memory is the source.
    ok = m_pIoDevice ? m_pIoDevice->DmaTransfer(kVideoKind, const_cast<uint8_t*>(source), w, size, kToCard) : 0;
  }
  // Recorded whether or not the transfer worked, so it tells the last attempt that obtained a ring
  // buffer, not the last frame delivered.
  m_rtLastFrameTimeStamp = timeStamp;
  // Unlike capture, the ring moves only on success, so a buffer that was not filled is not handed
  // on for playback.
  if (ok) m_pBoardSupport->AdvanceVideoPlaybackBuffer(0);
  return ok;
}

// Sends the caller's frame as it is, which must already be packed 4:2:2 at the mode's own width.
// Frame type and SD widening play no part, while the time stamp and the advance follow the same
// rules as in WriteOneVideoFrame.
uint32_t CXilinxVideoPlaybackChannel::WriteOneVideoFrameDirect(uint64_t timeStamp, uint8_t* frame) {
  uint32_t w = 0;
  if (!take_buffer(timeStamp, &w)) return 0;
  const VideoModeInfo info = mode_info(m_pBoardSupport, m_pBoardSupport->m_uiOutputMode);
  const uint32_t size = info.width * info.height * kPackedPixelBytes;
  const uint32_t ok = m_pIoDevice ? m_pIoDevice->DmaTransfer(kVideoKind, frame, w, size, kToCard) : 0;
  m_rtLastFrameTimeStamp = timeStamp;
  if (ok) m_pBoardSupport->AdvanceVideoPlaybackBuffer(0);
  return ok;
}

}  // namespace iosdk
