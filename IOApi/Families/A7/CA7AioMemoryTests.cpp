// A7 AIO board support: factory defaults, the black-frame fill of the playback buffers and the
// card-memory tests.
#include "Runtime/runtime.h"
#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

// Frame buffers in card memory: 1920 × 1080 at two bytes a pixel, eight per direction.
constexpr uint32_t kFrameBytes = 1920 * 1080 * 2;
constexpr uint32_t kFrameBuffers = 8;
// Slots are wider than the frames they hold: a frame is 4147200 bytes, so 1036800 bytes stay
// unused behind each one.
constexpr uint32_t kFrameStride = 5184000;
constexpr uint32_t kCaptureFramesBase = 0;
// Equals 8 × 5184000, so playback buffer 0 starts exactly where the slot of the last capture
// buffer ends. Changing the count or the stride means changing this too.
constexpr uint32_t kPlaybackFramesBase = 41472000;
// The 32-bit playback frames of the RGB cards.
constexpr uint32_t kRgbFrameBytes = 1920 * 1080 * 4;
// Twice the 16-bit stride. Eight of these slots counted from address 0 cover 82944000 bytes, the
// same span as the capture and playback slots together.
constexpr uint32_t kRgbFrameStride = 10368000;
// Two 4:2:2 pixels: luma 0x10 and chroma 0x80 alternate in memory, which is video black.
constexpr uint32_t kBlack422 = 0x80108010;

constexpr uint32_t kTestBlockBytes = 0x100000;
constexpr uint32_t kTestBlockWords = kTestBlockBytes / 4;
constexpr uint32_t kTestBlocks = 128;
constexpr uint32_t kLargeTestBlocks = 256;
constexpr uint32_t kReadFill = 0x55AA55AA;
constexpr uint32_t kQuiesceMs = 10;
constexpr uint32_t kBufferTestPasses = 4;
constexpr uint8_t kBufferTestByte = 0x88;
constexpr uint32_t kRetryMs = 1;
// Answer "no" of a yes/no message box.
constexpr int kAnswerNo = 7;
constexpr UINT kYesNo = 4;

// Factory defaults of the AIO cards.
constexpr uint32_t kDefaultSync = 0x80;
constexpr uint32_t kDefaultMode = 31;
constexpr uint32_t kDefaultVideoSource = 0x23;
constexpr uint32_t kDefaultAudioSource = 0x10;
constexpr uint32_t kNeutral = 128;

// Gives each word of the tested memory a value of its own: a block has 0x40000 words, so the index
// never reaches the block number in bits 20 and up. Word 5 of block 3 becomes 0x00300005. Two
// addresses that reach the same memory cell therefore show up as a mismatch.
void fill_pattern(uint32_t* words, uint32_t block) {
  for (uint32_t i = 0; i < kTestBlockWords; ++i) words[i] = (block << 20) + i;
}

}  // namespace

uint32_t CA7AioBoardSupport::RestoreDefault() {
  // The base goes first, since the calls below add what it leaves alone, such as the audio source
  // and the output routing.
  CA7BoardSupport::RestoreDefault();
  SetSyncMode(kDefaultSync);
  SetVideoMode(kDefaultMode, 0);
  SetVideoMode(kDefaultMode, 1);
  SetVideoSource(0, kDefaultVideoSource);
  SetAudioSource(0, kDefaultAudioSource);
  SetVideoOutput(0, 0);
  SetAudioOutput(0, 0);
  // The base sets the picture controls for channel 0 only; this loop covers each capture channel,
  // up to four.
  for (uint32_t c = 0; c < capture_channels(); ++c) {
    SetHwColorSpace(c, 0);
    SetVideoInputContrast(0, kNeutral, c, 0);
    SetVideoInputBrightness(0, kNeutral, c, 0);
    SetVideoInputHue(0, kNeutral, c, 0);
    SetVideoInputSaturationEx(0, 0, kNeutral, c, 0);
  }
  return 1;
}

// Overwrites card memory without stopping any channel. Returns 0 when the host buffer can't be
// allocated or at the first failed transfer, leaving the remaining buffers as they were.
uint32_t CA7AioBoardSupport::CleanSdram() {
  const bool rgb = traits().m_a7_rgb_frames;
  const uint32_t bytes = rgb ? kRgbFrameBytes : kFrameBytes;
  uint32_t* frame = static_cast<uint32_t*>(sdk_pool_alloc(bytes));
  if (frame == nullptr) return 0;
  const uint32_t fill = rgb ? 0 : kBlack422;
  for (uint32_t i = 0; i < bytes / 4; ++i) frame[i] = fill;
  uint32_t result = 1;
  for (uint32_t i = 0; i < kFrameBuffers && result; ++i) {
    // RGB cards count from address 0, the others from the playback base: buffer 2 lies at 20736000
    // or at 51840000.
    const uint32_t address = rgb ? i * kRgbFrameStride : kPlaybackFramesBase + i * kFrameStride;
    result = DmaToCard(frame, bytes, address);
  }
  pool_free(frame);
  return result;
}

// ---- TestSdram ----------------------------------------------------------------------------------

uint32_t CA7AioBoardSupport::TestSdram() {
  // Remembers which channels had capture enabled, so that a channel idle before the test isn't
  // started after it.
  bool stopped[kChannels] = {};
  for (uint32_t c = 0; c < kChannels; ++c) {
    if (m_pA7Fpga == nullptr || !m_pA7Fpga->IsVideoCaptureEnabled(c)) continue;
    StopCaptureChannel(c);
    StopPlaybackChannel(c);
    stopped[c] = true;
  }
  Sleep(kQuiesceMs);
  // The test overwrites the first 128 MiB of card memory, or 256 MiB on large-memory types, frame
  // buffers included.
  const uint32_t result = sdram_passes(traits().m_a7_large_memory ? kLargeTestBlocks : kTestBlocks);
  // Whatever the outcome, the channels that ran run again.
  Sleep(kQuiesceMs);
  for (uint32_t c = 0; c < kChannels; ++c) {
    if (!stopped[c]) continue;
    StartCaptureChannel(c);
    StartPlaybackChannel(c);
  }
  // Counts runs, not successes: a failed test raises it too.
  ++m_ullMemoryTests;
  return result;
}

uint32_t CA7AioBoardSupport::sdram_passes(uint32_t blocks) {
  uint32_t* pattern = static_cast<uint32_t*>(sdk_pool_alloc(kTestBlockBytes));
  if (pattern == nullptr) return 0;
  // Every block is written before the first is read back. Checking each block right after writing
  // it would miss a later block landing on the same memory.
  for (uint32_t b = 0; b < blocks; ++b) {
    fill_pattern(pattern, b);
    if (!DmaToCard(pattern, kTestBlockBytes, b * kTestBlockBytes)) {
      AfxMessageBox(u"WriteSdram Dma Operation Error!");
      pool_free(pattern);
      return 0;
    }
  }
  uint32_t* read = static_cast<uint32_t*>(sdk_pool_alloc(kTestBlockBytes));
  if (read == nullptr) {
    pool_free(pattern);
    return 0;
  }
  uint32_t result = 1;
  bool stop = false;
  for (uint32_t b = 0; b < blocks && !stop; ++b) {
    fill_pattern(pattern, b);
    // A transfer that reports success but delivers nothing must not pass on old data. The highest
    // pattern value is 0x0FF3FFFF, so this fill can never match an expected word.
    for (uint32_t i = 0; i < kTestBlockWords; ++i) read[i] = kReadFill;
    if (!DmaFromCard(read, kTestBlockBytes, b * kTestBlockBytes)) {
      pool_free(read);
      pool_free(pattern);
      AfxMessageBox(u"ReadSdram Dma Operation Error!");
      return 0;
    }
    for (uint32_t i = 0; i < kTestBlockWords; ++i) {
      if (read[i] == pattern[i]) continue;
      // One wrong word fails the whole test, even if the user goes on comparing and the rest
      // matches.
      result = 0;
      CString question;
      question.Format("CardType = %x, addr:0x%.8x error! 0x%.8x shall be 0x%.8x\n测试失败，是否继续比较？", m_uiCardType,
                      b * kTestBlockBytes + 4 * i, read[i], pattern[i]);
      // The break leaves only the word loop; `stop` ends the block loop as well. Any answer other
      // than "no" moves on to the next word, which may ask again.
      if (AfxMessageBox(question, kYesNo, static_cast<UINT>(-1)) == kAnswerNo) {
        stop = true;
        break;
      }
    }
  }
  pool_free(read);
  pool_free(pattern);
  return result;
}

// ---- TestSdramBuffers ---------------------------------------------------------------------------

uint32_t CA7AioBoardSupport::TestSdramBuffers(uint32_t write) {
  if (write == 0) return read_capture_buffers();
  uint8_t* frame = static_cast<uint8_t*>(sdk_pool_alloc(kFrameBytes));
  if (frame == nullptr) return 0;
  for (uint32_t i = 0; i < kFrameBytes; ++i) frame[i] = kBufferTestByte;
  // Four rounds over the eight playback buffers make 32 transfers; the first failure ends the
  // test.
  for (uint32_t pass = 0; pass < kBufferTestPasses; ++pass) {
    for (uint32_t i = 0; i < kFrameBuffers; ++i) {
      if (!DmaToCard(frame, kFrameBytes, kPlaybackFramesBase + i * kFrameStride)) {
        AfxMessageBox(u"TestSdram Dma Write Error!");
        pool_free(frame);
        return 0;
      }
    }
  }
  pool_free(frame);
  return 1;
}

// The reader and the copier take turns on the caller's thread: the reader starts a capture buffer's
// transfer whenever a DMA token is free, the copier fetches a finished one whenever a started token
// is idle. Each gives up when nothing has moved for kDmaIdleLimitMs.
uint32_t CA7AioBoardSupport::read_capture_buffers() {
  // The token FIFOs are filled at the first run, so a board support that never runs the test
  // holds no FIFO storage.
  if (!m_bTokensReady) {
    m_FreeDmaTokens.Resize(kDmaTokens);
    m_PendingDmaTokens.Resize(kDmaTokens);
    for (uint32_t t = 0; t < kDmaTokens; ++t) m_FreeDmaTokens.Push(t);
    m_bTokensReady = true;
  }
  uint8_t* host = static_cast<uint8_t*>(sdk_pool_alloc(kFrameBytes));
  if (host == nullptr) return 0;
  for (uint32_t i = 0; i < kFrameBytes; ++i) host[i] = 0;
  const uint32_t frames = kBufferTestPasses * kFrameBuffers;
  uint32_t started = 0;
  uint32_t copied = 0;
  DWORD progress = timeGetTime();
  uint32_t result = 1;
  while (copied < frames) {
    bool moved = false;
    uint32_t t = 0;
    // The token is only looked at here and popped once its transfer has started, so a busy engine
    // or a refused start leaves it in front for the next round.
    if (started < frames && m_FreeDmaTokens.GetFront(&t, 0) && t < kDmaTokens) {
      const uint32_t frame = started % kFrameBuffers;
      IsVideoCaptureBufferEmpty(0);
      EnableVideoCaptureRing(0);
      TestVideoCaptureStatusBit29(0);
      uint32_t readNo = 0;
      GetVideoCaptureBufferReadNo(&readNo, 0);
      // The token number serves as both the engine and the driver buffer number, so transfers in
      // flight never share either.
      if (IsDmaToHostIdle(t) &&
          StartDmaWrite(t, t, 0, kCaptureFramesBase + frame * kFrameStride, kFrameBytes)) {
        AdvanceVideoCaptureBuffer(0);
        m_aTransfers[t] = {frame, kFrameBytes, t};
        m_PendingDmaTokens.Push(t);
        m_FreeDmaTokens.Pop();
        ++started;
        moved = true;
      }
    }
    // Only the oldest started transfer is considered. If its copy to the host fails, the token
    // stays pending and is tried again until the idle limit.
    if (m_PendingDmaTokens.GetFront(&t, 0) && t < kDmaTokens && IsDmaToHostIdle(m_aTransfers[t].uiDma) &&
        DmaWrite(host, t, 0, m_aTransfers[t].uiLength)) {
      uint64_t stamp = 0;
      GetVideoCaptureFrameTimeStamp(m_aTransfers[t].uiFrame, &stamp, 0);
      m_FreeDmaTokens.Push(t);
      m_PendingDmaTokens.Pop();
      ++copied;
      moved = true;
    }
    if (moved) {
      progress = timeGetTime();
      continue;
    }
    // The unsigned difference stays right when the millisecond clock wraps: from 0xFFFFFF00 to
    // 0x00000100 is 0x200, or 512 ms.
    if (timeGetTime() - progress >= kDmaIdleLimitMs) {
      result = 0;
      break;
    }
    Sleep(kRetryMs);
  }
  // Tokens of transfers that never finished go back for the next run.
  uint32_t t = 0;
  while (m_PendingDmaTokens.PopFront(&t, 0)) m_FreeDmaTokens.Push(t);
  pool_free(host);
  return result;
}

}  // namespace iosdk
