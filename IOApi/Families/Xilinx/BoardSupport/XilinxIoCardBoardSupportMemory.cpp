// Xilinx I/O board support: card-memory DMA, the memory tests and the black fill of the playback
// frame buffers. Every operation stops at its first failed transfer; a host buffer that cannot be
// allocated fails the operation before any transfer.
#include <cstdarg>
#include <cstdio>

#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"

namespace iosdk {

namespace {

// Counted in 32-bit words, because the pattern is written and compared word by word while the DMA
// calls take bytes.
constexpr uint32_t kTestBlockWords = XilinxIoCardBoardSupport::kTestBlockBytes / 4;
// Put into the read buffer before each block, so that what an earlier block left there is never
// compared as if it had just come from the card.
constexpr uint32_t kReadFill = 0x55AA55AA;
constexpr uint32_t kBufferTestPasses = 4;
constexpr size_t kMessageChars = 96;

void show_message(const char* format, ...) {
  char text[kMessageChars];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  WCHAR wide[kMessageChars];
  size_t i = 0;
  // Each char is widened by a plain cast, which is right for the ASCII texts used here. The bound
  // i + 1 keeps one place free for the terminator, so at most 95 characters are shown.
  for (; text[i] && i + 1 < kMessageChars; ++i) wide[i] = static_cast<WCHAR>(text[i]);
  wide[i] = 0;
  AfxMessageBox(wide);
}

// Each word names its own place: the block number is in the top byte and the word index below it,
// so word 5 of block 2 is 0x02000005. Data that lands in another block therefore shows up as a
// mismatch.
void fill_pattern(uint32_t* words, uint32_t block) {
  for (uint32_t i = 0; i < kTestBlockWords; ++i) words[i] = (block << 24) + i;
}

uint32_t playback_frame_address(uint32_t i) {
  return XilinxIoCardBoardSupport::kPlaybackFramesBase + i * XilinxIoCardBoardSupport::kFrameStride;
}

}  // namespace

// The device names its transfers from the card's side: DmaRead is the card reading host memory, so
// it serves the direction to the card. With no device the answer is 0.
uint32_t XilinxIoCardBoardSupport::DmaToCard(void* buffer, uint32_t bytes, uint32_t cardAddress) {
  return m_pIoDevice && m_pIoDevice->DmaRead(buffer, bytes, cardAddress) ? 1 : 0;
}

uint32_t XilinxIoCardBoardSupport::DmaFromCard(void* buffer, uint32_t bytes, uint32_t cardAddress) {
  return m_pIoDevice && m_pIoDevice->DmaWrite(buffer, bytes, cardAddress) ? 1 : 0;
}

// All blocks are written before the first is read back. If two card addresses reach the same
// memory, the later write replaces the earlier one and the second pass sees it. The former
// contents of the tested range, from card address 0, are lost.
uint32_t XilinxIoCardBoardSupport::TestSdram() {
  uint32_t* written = static_cast<uint32_t*>(sdk_pool_alloc(kTestBlockBytes));
  if (written == nullptr) return 0;
  for (uint32_t b = 0; b < kTestBlocks; ++b) {
    fill_pattern(written, b);
    if (!DmaToCard(written, kTestBlockBytes, b * kTestBlockBytes)) {
      show_message("Dma In Operation Error!");
      pool_free(written);
      return 0;
    }
  }
  uint32_t* read = static_cast<uint32_t*>(sdk_pool_alloc(kTestBlockBytes));
  if (read == nullptr) {
    pool_free(written);
    return 0;
  }
  uint32_t result = 1;
  for (uint32_t b = 0; b < kTestBlocks && result; ++b) {
    // The buffer still holds the pattern of the last block written, so the expected words are made
    // anew for each block.
    fill_pattern(written, b);
    for (uint32_t i = 0; i < kTestBlockWords; ++i) read[i] = kReadFill;
    if (!DmaFromCard(read, kTestBlockBytes, b * kTestBlockBytes)) {
      show_message("Dma Out Operation Error!");
      result = 0;
      break;
    }
    for (uint32_t i = 0; i < kTestBlockWords; ++i) {
      if (read[i] == written[i]) continue;
      show_message("addr:0x%.8x error! 0x%.8x shall be 0x%.8x", b * kTestBlockBytes + i * 4, read[i], written[i]);
      result = 0;
      // Leaves only the word loop; the zero result then ends the block loop, so one bad word gives
      // one message.
      break;
    }
  }
  pool_free(read);
  pool_free(written);
  return result;
}

// Judges the transfers alone and compares no data. A nonzero direction sends the buffer to the
// playback frames, zero reads the capture frames into it.
uint32_t XilinxIoCardBoardSupport::TestSdramBuffers(uint32_t direction) {
  uint8_t* frame = static_cast<uint8_t*>(sdk_pool_alloc(kFrameBytes));
  if (frame == nullptr) return 0;
  for (uint32_t pass = 0; pass < kBufferTestPasses; ++pass) {
    for (uint32_t i = 0; i < kFrameBuffers; ++i) {
      const bool ok = direction != 0 ? DmaToCard(frame, kFrameBytes, playback_frame_address(i))
                                     : DmaFromCard(frame, kFrameBytes, kCaptureFramesBase + i * kFrameStride);
      if (!ok) {
        show_message(direction != 0 ? "TestSdram Dma Write Error!" : "TestSdram Dma Read Error!");
        pool_free(frame);
        return 0;
      }
    }
  }
  pool_free(frame);
  return 1;
}

uint32_t XilinxIoCardBoardSupport::CleanSdram() {
  uint32_t* frame = static_cast<uint32_t*>(sdk_pool_alloc(kFrameBytes));
  if (frame == nullptr) return 0;
  for (uint32_t i = 0; i < kFrameBytes / 4; ++i) frame[i] = kBlack422;
  uint32_t result = 1;
  // The same host frame goes to every playback buffer, so it is filled just once.
  for (uint32_t i = 0; i < kFrameBuffers && result; ++i) result = DmaToCard(frame, kFrameBytes, playback_frame_address(i));
  pool_free(frame);
  return result;
}

}  // namespace iosdk
