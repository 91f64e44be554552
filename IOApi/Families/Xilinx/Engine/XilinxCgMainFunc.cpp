/*
 * Adds a shared-memory CG buffer, a field event and the clearing and testing of card memory to the
 * Xilinx I/O engine. Opening runs the base engine first, then takes the mapping, the events and
 * the optional threads; closing gives them back before the base engine ends the registry that the
 * field event belongs to. Memory work stops the channels, moves 1 MB blocks by DMA and restarts
 * the channels only after the transfers succeeded. The thread-disabled flag links these parts: it
 * gates thread creation and the SDRAM clear, and the memory comparison sets and clears it.
 */
#include "IOApi/Families/Xilinx/Engine/XilinxCgMainFunc.h"

#include <cstring>

#include "IOApi/Card/CgSection.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kQuiescedChannels = 4;
constexpr uint32_t kBlockWords = XilinxCgMainFunc::kBlockBytes / 4;
constexpr size_t kMessageChars = 256;
// Kept apart from 0, which means that the transfers worked but a word differed; TestSdram restarts
// the channels only in that second case.
constexpr int kTransferFailed = -1;

// Frame size (lines x width) of channel 0's video mode; 0 x 0 for a mode without one.
void CardFrameSize(uint32_t mode, uint32_t* lines, uint32_t* width) {
  *lines = 0;
  *width = 0;
  if (mode == 0) {
    *lines = 488;
    *width = 720;
  } else if (mode == 1) {
    *lines = 576;
    *width = 720;
  } else if (mode >= 30 && mode <= 37) {
    *lines = 1080;
    *width = 1920;
  } else if (mode >= 10 && mode <= 16) {
    *lines = 720;
    *width = 1280;
  }
}

// The block number fills the top byte and the word index the rest, so no two words of the card
// share a value: word 5 of block 3 is 0x03000005. The highest index, 262,143 (0x3FFFF), stays
// clear of the top byte.
void FillPattern(uint32_t* words, uint32_t block) {
  for (uint32_t i = 0; i < kBlockWords; ++i) words[i] = (block << 24) + i;
}

}  // namespace

XilinxCgMainFunc::XilinxCgMainFunc(uint32_t cardNumber, XilinxIoCardBoardSupport* boardSupport,
                                   CDmaRequestQueue* queue, const XilinxCgCardRow& row)
    : XilinxIoCardMainFunc(cardNumber, boardSupport, queue), m_Row(row), m_uiCardNumber(cardNumber) {}

// ---------------------------------------------------------------- open and close

uint32_t XilinxCgMainFunc::Open(uint32_t firstOverall, uint32_t firstInProcess) {
  if (!XilinxIoCardMainFunc::Open(firstOverall, firstInProcess)) {
    g_SdkLogger.WriteFormat("%s Open Failed: XilinxIoCardMainFunc Open Failed ", m_Row.name);
    return 0;
  }
  m_strMappingName = m_strNamePrefix;
  m_strMappingName.Format(u"MainFuncCgBufferObject%d", m_uiCardNumber);
  if (!OpenCgSection(m_strMappingName, firstOverall, kCgSectionBytes, m_Row.name, &m_hMapping)) return 0;
  if (!MapCgSection(m_hMapping, kCgSectionBytes, m_Row.name, &m_pCgBuffer, &m_ullCgViewWords)) return 0;
  m_strFieldEventName = m_strNamePrefix;
  m_strFieldEventName.Format(u"MainFuncWriteCardFieldEvent%d", m_uiCardNumber);
  InitialFieldEvent(m_strFieldEventName, &m_hCgFieldEvent);
  // Manual reset, so one SetEvent stays visible to every waiter until the handle is closed.
  m_hCgExitEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (m_hCgExitEvent == nullptr) {
    g_SdkLogger.WriteFormat("%s Open Failed: CardExitEvent Failed ", m_Row.name);
    return 0;
  }
  if (m_Row.cgModeFromChannel1) {
    // Mode 1 stands if GetVideoMode leaves the variable alone.
    uint32_t mode = 1;
    m_pIoBoardSupport->GetVideoMode(&mode, 1);
    SetCgVideoMode(mode);
  }
  // The flag starts at 1, so threads are created only if it was cleared before this call.
  if (m_uiThreadsDisabled == 0) {
    m_hCgThreadA = CreateThread(nullptr, 0, &XilinxCgMainFunc::CgThreadA, this, 0, nullptr);
    Sleep(kCgThreadGapMs);
    m_hCgThreadB = CreateThread(nullptr, 0, &XilinxCgMainFunc::CgThreadB, this, 0, nullptr);
  }
  m_uiOpened = 1;
  return 1;
}

uint32_t XilinxCgMainFunc::Close(uint32_t lastOverall, uint32_t lastInProcess) {
  if (lastInProcess) {
    // Unregistered while the registry still runs; the base Close frees the event table, along with
    // the events still in it.
    if (m_hCgFieldEvent != nullptr) CloseFieldEvent(m_hCgFieldEvent);
    m_hCgFieldEvent = nullptr;
    if (m_hCgExitEvent != nullptr) SetEvent(m_hCgExitEvent);
    // The threads that were started are joined, whatever the flag says by now.
    const HANDLE threads[2] = {m_hCgThreadA, m_hCgThreadB};
    if (threads[0] != nullptr && threads[1] != nullptr) WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) {
      if (thread == nullptr) continue;
      // Returns at once for threads joined above; when only one of the two was created, this is
      // the wait that joins it.
      WaitForSingleObject(thread, INFINITE);
      CloseHandle(thread);
    }
    if (m_hCgExitEvent != nullptr) CloseHandle(m_hCgExitEvent);
    m_hCgExitEvent = nullptr;
    m_hCgThreadA = nullptr;
    m_hCgThreadB = nullptr;
    // A failed unmap ends the close before the base engine is touched. The pointer is kept and the
    // handles above are already null, so another call goes straight to the unmap.
    if (m_pCgBuffer != nullptr && !UnmapViewOfFile(m_pCgBuffer)) return 0;
    m_pCgBuffer = nullptr;
    m_ullCgViewWords = 0;
    if (m_hMapping != nullptr) CloseHandle(m_hMapping);
    m_hMapping = nullptr;
  }
  m_uiOpened = 0;
  return XilinxIoCardMainFunc::Close(lastOverall, lastInProcess);
}

DWORD XilinxCgMainFunc::CgThreadA(LPVOID /*parameter*/) { return 0; }
DWORD XilinxCgMainFunc::CgThreadB(LPVOID /*parameter*/) { return 0; }

// ---------------------------------------------------------------- CG buffer and frames

uint32_t XilinxCgMainFunc::ClearCurrentScreen() {
  // The base Open calls this override before the section is mapped; the test turns that early call
  // into a success that touches nothing.
  if (m_uiOpened && m_pCgBuffer != nullptr) {
    uint64_t words = kCgSectionBytes / 4;
    if (m_ullCgViewWords < words) words = m_ullCgViewWords;
    memset(m_pCgBuffer, 0, words * 4);
  }
  return 1;
}

uint32_t XilinxCgMainFunc::ReadCardFrame(uint32_t* frame) {
  // Mode 1 is the fallback if GetVideoMode stores nothing. Mode 30 gives 1080 x 1920 x 2 =
  // 4,147,200 bytes; a mode without a size asks for 0 bytes. The caller's buffer must hold the
  // whole frame.
  uint32_t mode = 1;
  m_pIoBoardSupport->GetVideoMode(&mode, 0);
  uint32_t lines = 0;
  uint32_t width = 0;
  CardFrameSize(mode, &lines, &width);
  return m_pIoBoardSupport->m_pIoDevice->DmaTransfer(0, frame, 0, lines * width * 2, 0) ? 1 : 0;
}

// Hands back the FPGA status word; there is no waiting loop at this level.
uint32_t XilinxCgMainFunc::WaitField(uint32_t* value) { return m_pIoBoardSupport->GetFpgaStatusWord(value); }

// ---------------------------------------------------------------- card memory

void XilinxCgMainFunc::CleanSdram() {
  if (m_uiThreadsDisabled) TestSdram(1);
}

void XilinxCgMainFunc::StopChannels() {
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pIoBoardSupport->StopPlaybackChannel(c);
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pIoBoardSupport->StopCaptureChannel(c);
}

void XilinxCgMainFunc::StartChannels() {
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pIoBoardSupport->StartPlaybackChannel(c);
  for (uint32_t c = 0; c < kQuiescedChannels; ++c) m_pIoBoardSupport->StartCaptureChannel(c);
}

uint32_t XilinxCgMainFunc::ClearMemory() {
  Sleep(kClearSettleMs);
  uint32_t* zeros = static_cast<uint32_t*>(sdk_pool_alloc(kBlockBytes));
  if (zeros == nullptr) return 0;
  uint32_t result = 0;
  // Block addresses run from 0 to 127 x 0x100000 = 0x7F00000, well inside 32 bits.
  for (uint32_t b = 0; b < kMemoryBlocks; ++b) {
    memset(zeros, 0, kBlockBytes);
    // DmaRead is named from the card's side: the card reads host memory, so this call writes the
    // zeros to the card. DmaWrite goes the other way.
    if (!m_pIoBoardSupport->m_pIoDevice->DmaRead(zeros, kBlockBytes, b * kBlockBytes)) {
      pool_free(zeros);
      return 0;
    }
    result = 1;
  }
  pool_free(zeros);
  return result;
}

int XilinxCgMainFunc::CompareMemory() {
  // Stays 1 on each failure exit below; only a comparison that ran to its end clears it.
  m_uiThreadsDisabled = 1;
  Sleep(kTestSettleMs);
  uint32_t* pattern = static_cast<uint32_t*>(sdk_pool_alloc(kBlockBytes));
  uint32_t* read = static_cast<uint32_t*>(sdk_pool_alloc(kBlockBytes));
  auto release = [&] {
    pool_free(pattern);
    pool_free(read);
  };
  if (pattern == nullptr || read == nullptr) {
    release();
    return kTransferFailed;
  }
  CXilinxCardDevice* device = m_pIoBoardSupport->m_pIoDevice;
  // All blocks are written before the first is read back, so a block that overwrites another
  // through a shared address line shows up as a wrong block number.
  for (uint32_t b = 0; b < kMemoryBlocks; ++b) {
    FillPattern(pattern, b);
    if (!device->DmaRead(pattern, kBlockBytes, b * kBlockBytes)) {
      AfxMessageBox(u"TestSdram Dma Operation Error!");
      release();
      return kTransferFailed;
    }
  }
  bool differed = false;
  for (uint32_t b = 0; b < kMemoryBlocks; ++b) {
    FillPattern(pattern, b);
    // Overwrites the previous block's data, so a transfer that delivers nothing is noticed. The
    // fill cannot equal a pattern word: its low 24 bits, 0xAA55AA, lie far above the highest
    // index, 0x3FFFF.
    for (uint32_t i = 0; i < kBlockWords; ++i) read[i] = kTestFill;
    if (!device->DmaWrite(read, kBlockBytes, b * kBlockBytes)) {
      if (m_Row.readFailureMessage) AfxMessageBox(u"TestSdram Dma Operation Error!");
      release();
      return kTransferFailed;
    }
    for (uint32_t i = 0; i < kBlockWords; ++i) {
      if (read[i] == pattern[i]) continue;
      differed = true;
      // For word 3 of block 2 the text gives address 0x0020000c and expected value 0x02000003.
      // Each differing word raises its own message box, and the test waits there until it is
      // dismissed.
      WCHAR text[kMessageChars] = {0};
      swprintf(text, kMessageChars, u"addr:0x%.8x error! 0x%.8x shall be 0x%.8x", b * kBlockBytes + 4 * i, read[i],
               pattern[i]);
      AfxMessageBox(text);
    }
  }
  release();
  m_uiThreadsDisabled = 0;
  return differed ? 0 : 1;
}

uint32_t XilinxCgMainFunc::TestSdram(uint32_t clear) {
  StopChannels();
  if (clear) {
    // A failed clear leaves every channel stopped.
    if (!ClearMemory()) return 0;
    StartChannels();
    return 1;
  }
  // A failed transfer (or allocation) leaves every channel stopped and the threads disabled.
  const int result = CompareMemory();
  // Must come before the cast below, which would turn -1 into a large non-zero result.
  if (result == kTransferFailed) return 0;
  StartChannels();
  return static_cast<uint32_t>(result);
}

}  // namespace iosdk
