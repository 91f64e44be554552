// The CG playback card's engine and command facade, on a board-support double of the CG card (the
// card has no simulator model): the frame queue, the writer's alternating transfers and retries,
// the field event, the on-card frame read, the screen clear and the facade's CG operations.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "IOApi/Bus/CCardDeviceBase.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/CCgCardCommands.h"
#include "IOApi/Families/Plx/CCgPlaybackMainFunc.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

constexpr uint32_t kFrame = CCgPlaybackMainFunc::kFrameBytes;

// Records the DMA calls; refuses the next `refusals` transfers.
class RecordingDevice : public CCardDeviceBase {
 public:
  std::vector<std::string> calls;
  // First word of each buffer written to the card.
  std::vector<uint32_t> written;
  int refusals = 0;
  uint32_t wait_result = 1;

  uint32_t LockDmaChannel(uint32_t channel) override {
    calls.push_back("Lock " + std::to_string(channel));
    return 1;
  }
  uint32_t UnlockDmaChannel(uint32_t channel) override {
    calls.push_back("Unlock " + std::to_string(channel));
    return 1;
  }
  uint32_t WaitDmaNotification(uint32_t channel) override {
    calls.push_back("Wait " + std::to_string(channel));
    return wait_result;
  }
  uint32_t DmaTransfer(uint32_t channel, void* buffer, uint32_t address, uint32_t length,
                       uint32_t direction) override {
    calls.push_back("Transfer " + std::to_string(channel) + " " + std::to_string(address) + " " +
                    std::to_string(length) + " " + std::to_string(direction));
    if (refusals > 0) {
      --refusals;
      return 0;
    }
    if (direction == 0) {
      written.push_back(*static_cast<uint32_t*>(buffer));
    } else {
      auto* words = static_cast<uint32_t*>(buffer);
      for (uint32_t i = 0; i < length / 4; ++i) words[i] = 0xC0DE0000 + i;
    }
    return 1;
  }
};

// The CG card's board support: the CG registers and modes recorded, the card device above.
class CgBoard : public CCgBoardSupport {
 public:
  CgBoard() : CCgBoardSupport(0, &device) {}
  RecordingDevice device;
  std::vector<std::string> calls;
  uint32_t restore_result = 1;
  uint32_t status_word = 0x21;

  uint32_t GetCgRegister20(uint32_t* value) override {
    calls.push_back("Get20");
    *value = 0x20;
    return 2;
  }
  uint32_t SetCgRegister20(uint32_t value) override {
    calls.push_back("Set20 " + std::to_string(value));
    return 3;
  }
  uint32_t LoadCgRegister4C(uint32_t buffer) override {
    calls.push_back("Load4C " + std::to_string(buffer));
    return 1;
  }
  uint32_t RestoreDefault() override {
    calls.push_back("RestoreDefault");
    return restore_result;
  }
  uint32_t CgFunction176(uint32_t mode) override {
    calls.push_back("176 " + std::to_string(mode));
    return 4;
  }
  uint32_t CgFunction177(uint32_t* mode) override {
    calls.push_back("177");
    *mode = 2;
    return 5;
  }
  uint32_t CgFunction178(uint32_t* mode) override {
    calls.push_back("178");
    *mode = 4;
    return 6;
  }
  uint32_t CgFunction179(uint32_t mode) override {
    calls.push_back("179 " + std::to_string(mode));
    return 7;
  }
  uint32_t GetFpgaStatusWord(uint32_t* word) override {
    calls.push_back("Status");
    *word = status_word;
    return 1;
  }
  uint32_t GetVideoStandard(uint32_t* standard) override {
    *standard = m_uiPalFlag;
    return 1;
  }
};

std::vector<uint8_t> frame_of(uint32_t first, uint32_t size = kFrame) {
  std::vector<uint8_t> frame(size, 0);
  if (size >= 4) memcpy(frame.data(), &first, 4);
  return frame;
}

class CgPlaybackTest : public EngineTest {
 protected:
  // Starts of the writer thread (the notifier is started with CreateThread).
  static std::vector<shimsim::ThreadStart> writer_starts() {
    std::vector<shimsim::ThreadStart> starts;
    for (size_t i = 0; i < shimsim::thread_start_count(); ++i)
      if (shimsim::thread_start(i).afx_routine != nullptr) starts.push_back(shimsim::thread_start(i));
    return starts;
  }
  void queue(CCgPlaybackMainFunc& engine, uint32_t first) {
    auto frame = frame_of(first);
    ASSERT_EQ(engine.QueueFrame(frame.data(), kFrame, 0), 1u);
  }
};

TEST_F(CgPlaybackTest, TheQueueTakesFourFramesOfAtMostOneLayer) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  auto none = frame_of(1);
  EXPECT_EQ(engine.QueueFrame(none.data(), kFrame, 0), 0u);  // not open: no buffers
  ASSERT_EQ(engine.Open(1, 1), 1u);
  EXPECT_EQ(shimsim::live_virtual_blocks(), 4u);
  auto big = frame_of(9, kFrame + 1);
  EXPECT_EQ(engine.QueueFrame(big.data(), kFrame + 1, 0), 0u);
  EXPECT_EQ(engine.IsQueueFull(0), 0u);
  for (uint32_t i = 0; i < 3; ++i) queue(engine, i);
  EXPECT_EQ(engine.IsQueueFull(0), 0u);
  auto small = frame_of(3, 100);
  EXPECT_EQ(engine.QueueFrame(small.data(), 100, 0), 1u);
  EXPECT_EQ(engine.IsQueueFull(0), 1u);
  EXPECT_EQ(engine.QueueFrame(none.data(), kFrame, 0), 0u);
  CBufferDesc last;
  for (int i = 0; i < 4; ++i) engine.m_QueuedFrames.PopFront(&last, 0), engine.m_FreeFrames.Push(last);
  EXPECT_EQ(last.uiLength, 100u);
  EXPECT_EQ(*static_cast<uint32_t*>(last.pBuffer), 3u);
  engine.Close(1, 1);
}

TEST_F(CgPlaybackTest, TheWriterAlternatesTheTwoCardBuffersAndNamesEach) {
  for (uint32_t card : {2u, 3u}) {
    CgBoard board;
    CCgPlaybackMainFunc engine(card, &board, nullptr);
    ASSERT_EQ(engine.Open(1, 1), 1u);
    EXPECT_EQ(engine.m_uiDmaChannel, card % 2);
    ASSERT_EQ(writer_starts().size(), 1u);
    EXPECT_EQ(writer_starts()[0].argument, &engine);
    EXPECT_EQ(writer_starts()[0].handle, engine.m_hWriterThread);
    queue(engine, 0xF1);
    queue(engine, 0xF2);
    board.calls.clear();
    const std::string ch = std::to_string(card % 2);
    EXPECT_EQ(engine.WriterPass(), 1u);
    EXPECT_EQ(board.calls, (std::vector<std::string>{"Load4C 1"}));
    EXPECT_EQ(board.device.calls,
              (std::vector<std::string>{"Lock " + ch, "Transfer " + ch + " 1658880 1658880 0", "Unlock " + ch}));
    board.device.calls.clear();
    EXPECT_EQ(engine.WriterPass(), 1u);
    EXPECT_EQ(board.calls.back(), "Load4C 0");
    // The pending transfer is waited for before the next one.
    EXPECT_EQ(board.device.calls, (std::vector<std::string>{"Lock " + ch, "Wait " + ch,
                                                           "Transfer " + ch + " 0 1658880 0", "Unlock " + ch}));
    EXPECT_EQ(board.device.written, (std::vector<uint32_t>{0xF1, 0xF2}));
    EXPECT_EQ(engine.IsQueueFull(0), 0u);
    EXPECT_EQ(engine.m_FreeFrames.m_nSize, 4u);
    // An empty queue writes nothing.
    board.device.calls.clear();
    EXPECT_EQ(engine.WriterPass(), 1u);
    EXPECT_TRUE(board.device.calls.empty());
    engine.Close(1, 1);
    shimsim::enable(false);
    shimsim::enable(true);
  }
}

TEST_F(CgPlaybackTest, ARefusedTransferIsRetriedWithTheSameBuffer) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  queue(engine, 0xA);
  board.device.refusals = 1;
  EXPECT_EQ(engine.WriterPass(), 1u);
  EXPECT_TRUE(board.device.written.empty());
  EXPECT_EQ(engine.m_QueuedFrames.m_nSize, 1u);
  EXPECT_EQ(engine.m_uiFrameCounter, 1u);
  EXPECT_EQ(board.device.calls.back(), "Unlock 0");
  EXPECT_EQ(engine.WriterPass(), 1u);
  EXPECT_EQ(board.calls, (std::vector<std::string>{"Load4C 1", "Load4C 1"}));
  EXPECT_EQ(board.device.written, (std::vector<uint32_t>{0xA}));
  EXPECT_EQ(engine.m_QueuedFrames.m_nSize, 0u);
  // A failed wait for the pending transfer skips the next transfer; the frame stays queued.
  queue(engine, 0xB);
  board.device.wait_result = 0;
  board.device.calls.clear();
  EXPECT_EQ(engine.WriterPass(), 1u);
  EXPECT_EQ(board.device.calls, (std::vector<std::string>{"Lock 0", "Wait 0", "Unlock 0"}));
  EXPECT_EQ(engine.m_QueuedFrames.m_nSize, 1u);
  engine.Close(1, 1);
}

TEST_F(CgPlaybackTest, CloseStopsTheWriterAndReleasesTheFourBuffers) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  queue(engine, 1);
  HANDLE writer = engine.m_hWriterThread;
  HANDLE stop = engine.m_hStopEvent;
  HANDLE field = nullptr;
  ASSERT_EQ(engine.GetFieldInterruptEvent(&field, 0), 1u);
  EXPECT_EQ(engine.m_uiWriterRunning, 1u);
  EXPECT_EQ(engine.m_uiStop, 0u);
  ASSERT_EQ(engine.Close(1, 1), 1u);
  EXPECT_EQ(shimsim::live_virtual_blocks(), 0u);
  EXPECT_EQ(engine.m_uiWriterRunning, 0u);
  EXPECT_EQ(engine.m_uiStop, 1u);
  EXPECT_TRUE(shimsim::event_closed(stop));
  EXPECT_TRUE(shimsim::event_closed(field));
  DWORD code = STILL_ACTIVE;
  GetExitCodeThread(writer, &code);
  EXPECT_EQ(code, 0u);
  EXPECT_EQ(engine.m_hWriterThread, nullptr);
  EXPECT_EQ(engine.GetFieldInterruptEvent(&field, 0), 0u);
  EXPECT_EQ(shimsim::live_events(), 4u);  // the two FIFOs' own events
}

TEST_F(CgPlaybackTest, TheWriterLoopEndsOnTheStopEventAndWaitsForTheLastTransfer) {
  CgBoard board;
  CCgPlaybackMainFunc engine(1, &board, nullptr);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  queue(engine, 1);
  engine.WriterPass();
  SetEvent(engine.m_hStopEvent);
  board.device.calls.clear();
  ASSERT_EQ(writer_starts().size(), 1u);
  EXPECT_EQ(writer_starts()[0].afx_routine(&engine), 0u);
  EXPECT_EQ(board.device.calls, (std::vector<std::string>{"Wait 1"}));
  EXPECT_EQ(engine.m_uiTransferPending, 0u);
  engine.Close(1, 1);
}

TEST_F(CgPlaybackTest, ADisabledWriterIsNotStartedAndIdles) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  CCgCardCommands commands(&engine, &board);
  EXPECT_EQ(commands.SetCgWriterDisabled(7), 1u);
  EXPECT_EQ(engine.m_uiWriterDisabled, 1u);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  EXPECT_TRUE(writer_starts().empty());
  EXPECT_EQ(engine.m_hWriterThread, nullptr);
  queue(engine, 1);
  EXPECT_EQ(engine.WriterPass(), 1u);
  EXPECT_TRUE(board.device.calls.empty());
  EXPECT_EQ(engine.m_QueuedFrames.m_nSize, 1u);
  EXPECT_EQ(commands.SetCgWriterDisabled(0), 1u);
  EXPECT_EQ(engine.m_uiWriterDisabled, 0u);
  EXPECT_EQ(engine.WriterPass(), 1u);
  EXPECT_EQ(board.device.written.size(), 1u);
  engine.Close(1, 1);
  EXPECT_EQ(shimsim::live_virtual_blocks(), 0u);
  EXPECT_EQ(shimsim::live_events(), 4u);
}

TEST_F(CgPlaybackTest, ClearCurrentScreenClearsLayerZeroOnlyWhileTheWriterRuns) {
  CgBoard board;
  std::vector<uint32_t> window(CPlxMainFuncBase::kCgBufferWords, 0xEEEEEEEE);
  board.m_ullCardMemoryAddress = reinterpret_cast<uintptr_t>(window.data());
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  ASSERT_EQ(engine.Open(1, 1), 1u);  // the open's clear runs before the writer
  EXPECT_EQ(window[0], 0xEEEEEEEEu);
  ASSERT_EQ(engine.ClearCurrentScreen(), 1u);
  EXPECT_EQ(window[0], 0u);
  EXPECT_EQ(window[414719], 0u);
  EXPECT_EQ(window[414720], 0xEEEEEEEEu);
  EXPECT_EQ(shimsim::live_aligned_blocks(), 0u);
  engine.Close(1, 1);
  window[0] = 5;
  engine.m_pCgBuffer = window.data();
  EXPECT_EQ(engine.ClearCurrentScreen(), 1u);
  EXPECT_EQ(window[0], 5u);
  engine.m_pCgBuffer = nullptr;
}

TEST_F(CgPlaybackTest, ReadCardFrameTransfersTheStandardsLinesFromTheFramePlane) {
  struct Case {
    uint32_t pal, bytes;
  } cases[] = {{1, 576 * 2880}, {0, 488 * 2880}};
  for (const Case& c : cases) {
    CgBoard board;
    board.m_uiPalFlag = c.pal;
    CCgPlaybackMainFunc engine(1, &board, nullptr);
    ASSERT_EQ(engine.Open(0, 1), 1u);
    std::vector<uint32_t> frame(576 * 720, 0);
    ASSERT_EQ(engine.ReadCardFrame(frame.data()), 1u);
    EXPECT_EQ(board.device.calls, (std::vector<std::string>{"Lock 1",
                                                           "Transfer 1 6635520 " + std::to_string(c.bytes) + " 1",
                                                           "Wait 1", "Unlock 1"}));
    EXPECT_EQ(frame[c.bytes / 4 - 1], 0xC0DE0000 + c.bytes / 4 - 1);
    board.device.refusals = 1;
    board.device.calls.clear();
    EXPECT_EQ(engine.ReadCardFrame(frame.data()), 0u);
    EXPECT_EQ(board.device.calls.back(), "Unlock 1");
    EXPECT_EQ(board.device.calls.size(), 3u);
    engine.Close(1, 1);
    shimsim::enable(false);
    shimsim::enable(true);
  }
}

TEST_F(CgPlaybackTest, WaitFieldReadsTheStatusWordOnce) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  uint32_t state = 0;
  EXPECT_EQ(engine.WaitField(&state), 1u);
  EXPECT_EQ(state, 0x21u);
  EXPECT_EQ(board.calls, (std::vector<std::string>{"Status"}));
}

TEST_F(CgPlaybackTest, InertTheQueueCopiesNothingAndNoWriterRuns) {
  shimsim::enable(false);
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  auto frame = frame_of(1);
  EXPECT_EQ(engine.QueueFrame(frame.data(), kFrame, 0), 0u);
  EXPECT_EQ(engine.m_QueuedFrames.m_nSize, 0u);
  EXPECT_EQ(engine.ClearCurrentScreen(), 1u);
  EXPECT_EQ(engine.WriterPass(), 0u);
  EXPECT_TRUE(board.device.calls.empty());
  engine.Close(1, 1);
}

TEST_F(CgPlaybackTest, TheWriterHandsBackAFrameWithoutABuffer) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  CBufferDesc taken;
  ASSERT_EQ(engine.m_FreeFrames.PopFront(&taken, 0), 1u);
  engine.m_QueuedFrames.Push(CBufferDesc{});
  EXPECT_EQ(engine.WriterPass(), 1u);
  EXPECT_TRUE(board.device.calls.empty());
  EXPECT_EQ(engine.m_QueuedFrames.m_nSize, 0u);
  EXPECT_EQ(engine.m_FreeFrames.m_nSize, 4u);
  VirtualFree(taken.pBuffer, 0, MEM_RELEASE);
  engine.Close(1, 1);
}

// ---------------------------------------------------------------- command facade

TEST_F(CgPlaybackTest, TheFacadesStreamingCommandsFail) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  CCgCardCommands c(&engine, &board);
  uint32_t status = 0;
  uint64_t stamp = 0;
  uint8_t buffer[4] = {};
  const uint32_t results[] = {
      c.VideoCaptureStart(0),          c.VideoCaptureStop(0),
      c.AudioCaptureStart(0),          c.AudioCaptureStop(0),
      c.SetVideoCaptureFrameType(1, 0), c.SetVideoPlaybackFrameType(1, 0),
      c.GetAudioCaptureBufferStatus(0, &status), c.GetAudioPlaybackBufferStatus(0, &status),
      c.GetVideoCaptureBufferStatus(0, &status), c.GetVideoPlaybackBufferStatus(0, &status),
      c.ReadOneAudioFrame(0, &stamp, buffer),    c.WriteOneAudioFrame(0, 0, buffer),
      c.ReadOneVideoFrame(0, &stamp, buffer),    c.WriteOneVideoFrame(0, 0, buffer),
      c.FlushVideoPlaybackBuffer(0),   c.FlushAudioPlaybackBuffer(0),
  };
  for (size_t i = 0; i < sizeof(results) / sizeof(results[0]); ++i) EXPECT_EQ(results[i], 0u) << i;
  EXPECT_TRUE(board.device.calls.empty());
}

TEST_F(CgPlaybackTest, TheFacadesCgOperationsReachTheirTargets) {
  CgBoard board;
  CCgPlaybackMainFunc engine(0, &board, nullptr);
  CCgCardCommands c(&engine, &board);
  uint32_t value = 0;
  struct Case {
    uint32_t got, result;
    std::string call;
  } cases[] = {
      {c.GetCgControlWord(&value), 2, "Get20"},
      {c.SetCgControlWord(0x33), 3, "Set20 51"},
      {c.SetCgModeA(3), 4, "176 3"},
      {c.GetCgModeA(&value), 5, "177"},
      {c.GetCgModeB(&value), 6, "178"},
      {c.SetCgModeB(5), 7, "179 5"},
      {c.RestoreCgDefault(), 1, "RestoreDefault"},
  };
  ASSERT_EQ(board.calls.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].got, cases[i].result) << cases[i].call;
    EXPECT_EQ(board.calls[i], cases[i].call);
  }
  EXPECT_EQ(value, 4u);
  board.restore_result = 9;
  EXPECT_EQ(c.RestoreCgDefault(), 1u);
  board.restore_result = 0;
  EXPECT_EQ(c.RestoreCgDefault(), 0u);

  HANDLE event = nullptr;
  EXPECT_EQ(c.GetFieldInterruptEvent(&event, u"any"), 0u);
  ASSERT_EQ(engine.Open(0, 1), 1u);
  EXPECT_EQ(c.GetFieldInterruptEvent(&event, u"any"), 1u);
  EXPECT_EQ(event, engine.m_hFieldEvent);
  EXPECT_NE(event, nullptr);
  engine.Close(1, 1);
}

}  // namespace
