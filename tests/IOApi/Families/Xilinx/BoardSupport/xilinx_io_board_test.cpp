// The Xilinx I/O board support on the simulated 0x6000 card: the field clock (the test fires the
// recorded timer), the card time, the forwarding operations' register effects, and the
// card-memory operations through the copying transfer double.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/BoardSupport/xilinx_board_fixture.h"
#include "tests/IOApi/Families/Xilinx/xilinx_transfer_double.h"

namespace xilinxiotest {
namespace {

using iosdk::XilinxIoCardBoardSupport;

constexpr uint32_t k1080p25 = 30;
constexpr uint32_t k1080i50 = 31;

// The board support with the playback frame-begin time under the test's control.
class ClockedBoard : public XilinxIoCardBoardSupport {
 public:
  using XilinxIoCardBoardSupport::XilinxIoCardBoardSupport;
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t /*channel*/) override {
    *stamp = frame_begin;
    return stamp_ok;
  }
  uint64_t frame_begin = 0;
  uint32_t stamp_ok = 1;
};

class FieldClockTest : public XilinxIoBoardTest {
 protected:
  void SetUp() override {
    XilinxIoBoardTest::SetUp();
    Open(0x60200);
    clocked_ = new ClockedBoard(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
    uint32_t v = 0;
    clocked_->GetFpgaVersion(&v);
  }
  void TearDown() override {
    delete clocked_;
    XilinxIoBoardTest::TearDown();
  }
  uint32_t Counter() {
    uint32_t word = 0;
    EXPECT_EQ(clocked_->GetFpgaStatusWord(&word), 1u);
    return word;
  }
  // One tick of the running timer at frame-begin time `at`; the counter after it.
  uint32_t TickAt(uint64_t at) {
    clocked_->frame_begin = at;
    EXPECT_TRUE(iosdk::shimsim::fire_timer(clocked_->m_uiTimerId));
    return Counter();
  }

  ClockedBoard* clocked_ = nullptr;
};

TEST_F(FieldClockTest, OneFieldPerHalfFrameInterlacedAndPerFrameProgressive) {
  struct Case {
    uint32_t mode;
    uint64_t field;  // units per field
  };
  for (const Case& c : {Case{k1080p25, 400000}, Case{k1080i50, 200000}}) {
    SCOPED_TRACE(c.mode);
    HANDLE event = nullptr;
    ASSERT_EQ(clocked_->GetFieldEventObject(&event), 1u);
    const uint64_t start = 5000000;
    clocked_->frame_begin = start;
    clocked_->SetVideoMode(c.mode, 1);
    EXPECT_EQ(clocked_->m_uiFramePeriod, c.mode == k1080p25 ? 800000u : 400000u);
    EXPECT_EQ(TickAt(start), 0u);  // nothing elapsed
    EXPECT_EQ(TickAt(start + 1), 1u);
    EXPECT_TRUE(iosdk::shimsim::event_signaled(event));
    EXPECT_EQ(iosdk::WaitForSingleObject(event, 0), iosdk::WAIT_OBJECT_0);
    EXPECT_EQ(TickAt(start + c.field), 1u);  // equal to the threshold: nothing
    EXPECT_FALSE(iosdk::shimsim::event_signaled(event));
    EXPECT_EQ(TickAt(start + c.field + 1), 2u);
    EXPECT_EQ(TickAt(start + 2 * c.field + 1), 3u);
  }
}

TEST_F(FieldClockTest, OneFieldPerTickAndForeignTimersChangeNothing) {
  HANDLE event = nullptr;
  ASSERT_EQ(clocked_->GetFieldEventObject(&event), 1u);
  const UINT id = clocked_->m_uiTimerId;
  ASSERT_NE(id, 0u);
  const iosdk::shimsim::TimerRecord t = iosdk::shimsim::timer(id);
  EXPECT_EQ(t.delay, 5u);
  EXPECT_EQ(t.resolution, 0u);
  EXPECT_EQ(t.flags, 1u);  // periodic
  EXPECT_EQ(t.user, reinterpret_cast<iosdk::DWORD_PTR>(clocked_));
  clocked_->SetVideoMode(k1080i50, 1);
  // Far behind: one field a tick.
  EXPECT_EQ(TickAt(100000000), 1u);
  EXPECT_EQ(TickAt(100000000), 2u);
  // Another timer's id, or a frame-begin read that fails (time 0: nothing elapsed).
  XilinxIoCardBoardSupport::FieldTimerProc(id + 1, 0, reinterpret_cast<iosdk::DWORD_PTR>(clocked_), 0, 0);
  EXPECT_EQ(Counter(), 2u);
  clocked_->stamp_ok = 0;
  EXPECT_EQ(TickAt(100000000), 2u);
}

TEST_F(FieldClockTest, ClockStartsOnceAndOnlyThePlaybackModeReseedsIt) {
  clocked_->frame_begin = 777;
  ASSERT_EQ(clocked_->CardDeviceInitial(), 1u);
  ASSERT_EQ(clocked_->CardDeviceInitial(), 1u);
  EXPECT_EQ(iosdk::shimsim::timer_count(), 1u);
  EXPECT_EQ(clocked_->m_ullStartTime, 777u);
  // The plain event getter starts nothing; the event then exists, so neither does the object getter.
  HANDLE event = nullptr;
  EXPECT_EQ(clocked_->GetFieldInterruptEvent(&event, nullptr), 1u);
  EXPECT_TRUE(iosdk::shimsim::is_event(event));
  HANDLE again = nullptr;
  EXPECT_EQ(clocked_->GetFieldEventObject(&again), 1u);
  EXPECT_EQ(again, event);
  EXPECT_EQ(iosdk::shimsim::timer_count(), 1u);

  EXPECT_EQ(TickAt(1000), 1u);
  clocked_->SetVideoMode(k1080i50, 0);
  EXPECT_EQ(Counter(), 1u);
  EXPECT_EQ(clocked_->m_ullStartTime, 777u);
  // A mode the FPGA refuses still re-seeds.
  clocked_->frame_begin = 5000;
  EXPECT_EQ(clocked_->SetVideoMode(9999, 1), 0u);
  EXPECT_EQ(Counter(), 0u);
  EXPECT_EQ(clocked_->m_ullFieldCount, 0u);
  EXPECT_EQ(clocked_->m_ullStartTime, 5000u);

  // Uninitial kills the timer and forgets the event; the next start is a new timer.
  const UINT first = clocked_->m_uiTimerId;
  EXPECT_EQ(clocked_->CardDeviceUninitial(), 1u);
  EXPECT_TRUE(iosdk::shimsim::timer(first).killed);
  EXPECT_EQ(clocked_->m_uiTimerId, 0u);
  EXPECT_EQ(clocked_->m_hFieldEvent, nullptr);
  EXPECT_FALSE(iosdk::shimsim::event_closed(event));
  ASSERT_EQ(clocked_->GetFieldEventObject(&again), 1u);
  EXPECT_NE(again, event);
  EXPECT_EQ(iosdk::shimsim::live_timers(), 1u);
}

TEST_F(FieldClockTest, CardTimeWithoutHardwareIsTheTickTimesAHundredIn32Bits) {
  uint64_t time = 12345;
  // With hardware the FPGA gives no card time: failure, nothing written.
  EXPECT_EQ(clocked_->GetCardTime(&time), 0u);
  EXPECT_EQ(clocked_->BoardFunction236(&time), 0u);
  EXPECT_EQ(time, 12345u);
  uint32_t word = 9;
  EXPECT_EQ(clocked_->BoardFunction237(&word), 1u);
  EXPECT_EQ(word, 0u);
  clocked_->EnableSimulation();
  // The tick wraps at 32 bits: move it forward to 50,000,000.
  kernelsim::advance(int64_t(uint32_t(50000000u - iosdk::timeGetTime())) * 10000);
  ASSERT_EQ(iosdk::timeGetTime(), 50000000u);
  EXPECT_EQ(clocked_->GetCardTime(&time), 1u);
  EXPECT_EQ(time, 705032704u);
}

// ---- card memory -----------------------------------------------------------------------------------

using CardMemoryTest = XilinxIoBoardTest;

TEST_F(CardMemoryTest, SdramTestPassesAfter128MegabytesEachWayAndNamesAWrongWord) {
  OpenIoBoard();
  ASSERT_EQ(board_->TestSdram(), 1u);
  EXPECT_EQ(copying_->to_card, 128u);
  EXPECT_EQ(copying_->to_host, 128u);
  EXPECT_EQ(copying_->last_to_host.address, 127u << 20);
  EXPECT_EQ(copying_->last_to_host.length, 1u << 20);
  EXPECT_EQ(CardWord(0x00300028), 0x0300000Au);
  EXPECT_TRUE(Messages().empty());

  copying_->corrupt = true;
  copying_->corrupt_address = 3 * 0x100000 + 40;
  copying_->corrupt_mask = 0x80;
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_EQ(Messages(), std::vector<std::string>{"addr:0x00300028 error! 0x0300008a shall be 0x0300000a"});
  EXPECT_EQ(copying_->to_host, 128u + 4u);  // stops at the wrong block
}

TEST_F(CardMemoryTest, FailedTransfersShowTheirMessageAndStop) {
  struct Case {
    std::function<uint32_t(XilinxIoCardBoardSupport*)> run;
    uint32_t fail_to_card, fail_to_host;
    const char* message;
    uint32_t to_card, to_host;
  };
  const Case cases[] = {
      {[](XilinxIoCardBoardSupport* b) { return b->TestSdram(); }, 1, 0, "Dma In Operation Error!", 1, 0},
      {[](XilinxIoCardBoardSupport* b) { return b->TestSdram(); }, 0, 1, "Dma Out Operation Error!", 128, 1},
      {[](XilinxIoCardBoardSupport* b) { return b->TestSdramBuffers(5); }, 9, 0, "TestSdram Dma Write Error!", 9, 0},
      {[](XilinxIoCardBoardSupport* b) { return b->TestSdramBuffers(0); }, 0, 2, "TestSdram Dma Read Error!", 0, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    OpenIoBoard();
    Messages().clear();
    copying_->fail_to_card = c.fail_to_card;
    copying_->fail_to_host = c.fail_to_host;
    EXPECT_EQ(c.run(board_), 0u);
    EXPECT_EQ(Messages(), std::vector<std::string>{c.message});
    EXPECT_EQ(copying_->to_card, c.to_card);
    EXPECT_EQ(copying_->to_host, c.to_host);
    CloseIoBoard();
    Close();
  }
}

TEST_F(CardMemoryTest, BufferTestMovesThirtyTwoFramesOverTheEightBuffersOfItsDirection) {
  OpenIoBoard();
  ASSERT_EQ(board_->TestSdramBuffers(5), 1u);  // any non-zero direction writes
  EXPECT_EQ(copying_->to_card, 32u);
  EXPECT_EQ(copying_->to_host, 0u);
  EXPECT_EQ(copying_->last_to_card.address, 41472000u + 7 * 5184000u);
  EXPECT_EQ(copying_->last_to_card.length, 4147200u);
  ASSERT_EQ(board_->TestSdramBuffers(0), 1u);
  EXPECT_EQ(copying_->to_host, 32u);
  EXPECT_EQ(copying_->last_to_host.address, 7 * 5184000u);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CardMemoryTest, CleanSdramBlackensThePlaybackBuffersAndLeavesCaptureAlone) {
  OpenIoBoard();
  const uint32_t marker = 0x12345678;
  for (uint32_t i = 0; i < 8; ++i) card_->Memory().Write(i * 5184000u + 4147196u, &marker, 4);
  ASSERT_EQ(board_->CleanSdram(), 1u);
  EXPECT_EQ(copying_->to_card, 8u);
  for (uint32_t i = 0; i < 8; ++i) {
    uint8_t first[4] = {};
    card_->Memory().Read(41472000u + i * 5184000u, first, 4);
    EXPECT_EQ(std::vector<uint8_t>(first, first + 4), (std::vector<uint8_t>{0x10, 0x80, 0x10, 0x80})) << i;
    EXPECT_EQ(CardWord(41472000u + i * 5184000u + 4147196u), 0x80108010u) << i;
    EXPECT_EQ(CardWord(41472000u + i * 5184000u + 4147200u), 0u) << i;  // the used part only
    EXPECT_EQ(CardWord(i * 5184000u + 4147196u), marker) << i;
  }
  copying_->fail_to_card = 8 + 3;
  EXPECT_EQ(board_->CleanSdram(), 0u);
  EXPECT_EQ(copying_->to_card, 8u + 3u);
}

TEST_F(CardMemoryTest, AFailedAllocationFailsBeforeAnyTransfer) {
  OpenIoBoard();
  kernelsim::fail_allocations(0, 3);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_EQ(board_->TestSdramBuffers(1), 0u);
  EXPECT_EQ(board_->CleanSdram(), 0u);
  EXPECT_EQ(copying_->to_card + copying_->to_host, 0u);
  // The memory test's read buffer: the writes were done, no read is tried.
  kernelsim::fail_allocations(0, 1, 1);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_EQ(copying_->to_card, 128u);
  EXPECT_EQ(copying_->to_host, 0u);
  EXPECT_TRUE(Messages().empty());
}

// ---- forwarding operations ---------------------------------------------------------------------------

using ForwardersTest = XilinxIoBoardTest;

// Each operation's register effect on the card, below and from FPGA 0x60200.
TEST_F(ForwardersTest, EachOperationReachesItsRegisterOnBothLayouts) {
  for (const uint32_t version : {0x601FFu, 0x60200u}) {
    SCOPED_TRACE(version);
    OpenIoBoard(version);
    const bool split = version >= 0x60200;
    XilinxIoCardBoardSupport* b = board_;
    uint32_t number = 99;
    uint64_t stamp = 0;
    struct Row {
      const char* name;
      std::function<uint32_t()> op;
      uint32_t reg;
      uint32_t bit;
      std::vector<uint32_t> writes;  // the bit's value in each write of `reg`; none: a read of `reg`
      uint32_t result;
    };
    const std::vector<Row> rows = {
        {"FlushAudioPlayback", [&] { return b->FlushAudioPlaybackBuffer(0); }, 0x2004, 2, {1, 0}, 1},
        {"FlushVideoPlayback", [&] { return b->FlushVideoPlaybackBuffer(0); }, 0x3004, 2, {1, 0}, 1},
        {"IsAudioCaptureFull", [&] { return b->IsAudioCaptureBufferFull(0); }, 0x4008, 31, {}, 0},
        {"IsAudioCaptureEmpty", [&] { return b->IsAudioCaptureBufferEmpty(0); }, 0x4008, 30, {}, 1},
        {"IsAudioPlaybackFull", [&] { return b->IsAudioPlaybackBufferFull(0); }, 0x2008, 31, {}, 0},
        {"IsAudioPlaybackEmpty", [&] { return b->IsAudioPlaybackBufferEmpty(0); }, 0x2008, 30, {}, 1},
        {"IsVideoCaptureFull", [&] { return b->IsVideoCaptureBufferFull(0); }, 0x5008, 31, {}, 0},
        {"IsVideoCaptureEmpty", [&] { return b->IsVideoCaptureBufferEmpty(0); }, 0x5008, 30, {}, 1},
        {"IsVideoPlaybackFull", [&] { return b->IsVideoPlaybackBufferFull(0); }, 0x3008, 31, {}, 0},
        {"IsVideoPlaybackEmpty", [&] { return b->IsVideoPlaybackBufferEmpty(0); }, 0x3008, 30, {}, 1},
        {"RequestVideoCapture", [&] { return b->RequestVideoCaptureBuffer(0); }, split ? 0x5058u : 0x5004u, 1, {1}, 1},
        {"VideoCaptureFlag", [&] { return b->GetVideoCaptureBufferFlag(0); }, 0x5008, 29, {}, 0},
        {"VideoCaptureReadNo", [&] { return b->GetVideoCaptureBufferReadNo(&number, 0); }, 0x5008, 8, {}, 1},
        {"AdvanceVideoCapture", [&] { return b->AdvanceVideoCaptureBuffer(0); }, split ? 0x5058u : 0x5004u, 2,
         {0, 1, 0}, 1},
        {"VideoPlaybackReadNo", [&] { return b->GetVideoPlaybackBufferReadNo(&number, 0); }, 0x3008, 8, {}, 1},
        {"VideoPlaybackWriteNo", [&] { return b->GetVideoPlaybackBufferWriteNo(&number, 0); }, 0x3008, 0, {}, 1},
        {"AdvanceVideoPlayback", [&] { return b->AdvanceVideoPlaybackBuffer(0); }, split ? 0x3058u : 0x3004u, 1,
         {0, 1, 0}, 1},
        {"RequestAudioCapture", [&] { return b->RequestAudioCaptureBuffer(0); }, split ? 0x4058u : 0x4004u, 1, {1}, 1},
        {"AudioCaptureFlag", [&] { return b->GetAudioCaptureBufferFlag(0); }, 0x4008, 29, {}, 0},
        {"AudioCaptureReadNo", [&] { return b->GetAudioCaptureBufferReadNo(&number, 0); }, 0x4008, 8, {}, 1},
        {"AdvanceAudioCapture", [&] { return b->AdvanceAudioCaptureBuffer(0); }, split ? 0x4058u : 0x4004u, 2,
         {0, 1, 0}, 1},
        {"AudioPlaybackReadNo", [&] { return b->GetAudioPlaybackBufferReadNo(&number, 0); }, 0x2008, 8, {}, 1},
        {"AudioPlaybackWriteNo", [&] { return b->GetAudioPlaybackBufferWriteNo(&number, 0); }, 0x2008, 0, {}, 1},
        {"AdvanceAudioPlayback", [&] { return b->AdvanceAudioPlaybackBuffer(0); }, split ? 0x2018u : 0x2004u, 1,
         {0, 1, 0}, 1},
        {"VideoCaptureStamp", [&] { return b->GetVideoCaptureBufferTimeStamp(3, &stamp, 0); }, 0x502C + 12, 0, {}, 1},
        {"AudioCaptureStamp", [&] { return b->GetAudioCaptureBufferTimeStamp(2, &stamp, 0); }, 0x400C + 8, 0, {}, 1},
    };
    for (const Row& row : rows) {
      SCOPED_TRACE(row.name);
      card_->Registers().ClearLog();
      EXPECT_EQ(row.op(), row.result);
      std::vector<uint32_t> bits;
      size_t reads = 0;
      for (const cardsim::RegisterAccess& a : card_->Registers().Log()) {
        if (a.write && (a.offset & kReadRequest)) continue;  // a write-back read's request
        if (a.write) {
          EXPECT_EQ(a.offset, row.reg);
          if (a.offset == row.reg) bits.push_back(a.value >> row.bit & 1);
        } else {
          reads += a.offset == row.reg;
        }
      }
      EXPECT_EQ(bits, row.writes);
      if (row.writes.empty()) EXPECT_GT(reads, 0u);
    }

    // Numbers and stamps come from the registers' fields.
    Poke(0x502C + 12, 0x2);
    Poke(0x500C + 12, 0x10);
    EXPECT_EQ(b->GetVideoCaptureBufferTimeStamp(3, &stamp, 0), 1u);
    EXPECT_EQ(stamp, (0x200000010ull) * 100);
    EXPECT_EQ(b->GetVideoCaptureBufferTimeStamp(8, &stamp, 0), 0u);
    Poke(0x402C + 8, 0x1);
    Poke(0x400C + 8, 0x7);
    EXPECT_EQ(b->GetAudioCaptureBufferTimeStamp(2, &stamp, 0), 1u);
    EXPECT_EQ(stamp, (0x100000007ull) * 100);
    // The table advanced each playback ring once.
    for (int i = 0; i < 3; ++i) b->AdvanceVideoPlaybackBuffer(0);
    EXPECT_EQ(b->GetVideoPlaybackBufferWriteNo(&number, 0), 1u);
    EXPECT_EQ(number, 4u);
    EXPECT_EQ(b->GetVideoPlaybackBufferReadNo(&number, 0), 1u);
    EXPECT_EQ(number, 0u);
    EXPECT_EQ(b->GetVideoPlaybackBufferfullNumber(&number, 0), 1u);
    EXPECT_EQ(number, 4u);
    for (int i = 0; i < 4; ++i) b->AdvanceVideoPlaybackBuffer(0);
    EXPECT_EQ(b->IsVideoPlaybackBufferFull(0), 1u);
    EXPECT_EQ(b->GetVideoPlaybackBufferfullNumber(&number, 0), 1u);
    EXPECT_EQ(number, 8u);
    for (int i = 0; i < 2; ++i) b->AdvanceAudioPlaybackBuffer(0);
    EXPECT_EQ(b->GetAudioPlaybackBufferWriteNo(&number, 0), 1u);
    EXPECT_EQ(number, 3u);
    EXPECT_EQ(b->GetAudioPlaybackBufferfullNumber(&number, 0), 1u);
    EXPECT_EQ(number, 3u);
    b->FlushVideoPlaybackBuffer(0);
    EXPECT_EQ(b->IsVideoPlaybackBufferEmpty(0), 1u);

    // Frame times: (time - the map's card-time offset) / 100, high word at +0x10, low at +0xC.
    fpga_->m_llTimeOrigin = 1000;
    EXPECT_EQ(b->SetVideoPlaybackFrameTime(0x500000000ull * 100 + 1000 + 4200, 0), 1u);
    EXPECT_EQ(Peek(0x3010), 5u);
    EXPECT_EQ(Peek(0x300C), 42u);
    EXPECT_EQ(b->SetAudioPlaybackFrameTime(0x300000000ull * 100 + 900, 0), 1u);
    EXPECT_EQ(Peek(0x2010), 3u);
    EXPECT_EQ(Peek(0x200C), 9u);
    EXPECT_EQ(b->ChannelCommand96(0, 5), 1u);
    CloseIoBoard();
    Close();
  }
}

TEST_F(ForwardersTest, StoredBytesNeedTheSettingsStore) {
  OpenIoBoard();
  uint32_t value = 7;
  EXPECT_EQ(board_->SetStoredByte94(3), 0u);
  EXPECT_EQ(board_->GetStoredByte95(&value), 0u);
  EXPECT_EQ(value, 7u);
}

// ---- restore and defaults --------------------------------------------------------------------------

class RestoreOrderTest : public xilinxboardtest::XilinxBoardTest {
 protected:
  // The decoders' saturation calls, "n sub", in order.
  std::vector<std::string> Saturations() const {
    std::vector<std::string> out;
    for (const std::string& line : log_)
      if (line.find("SetSaturationEx") != std::string::npos) out.push_back(line.substr(1, 1) + " " + line.substr(line.size() - 1));
    return out;
  }
};

TEST_F(RestoreOrderTest, RestoreAppliesSubZeroForAllDecodersFirstAndTheDefaultsAlternate) {
  OpenBoard();
  XilinxIoCardBoardSupport io(0, device_, fpga_, locks_, eeprom_.get(), nullptr, nullptr, decoders_[0].get(),
                              decoders_[1].get(), decoders_[2].get(), decoders_[3].get());
  uint32_t v = 0;
  io.GetFpgaVersion(&v);
  log_.clear();
  ASSERT_EQ(io.RestoreBackedValue(), 1u);
  EXPECT_EQ(Saturations(), (std::vector<std::string>{"0 0", "1 0", "2 0", "3 0", "0 1", "1 1", "2 1", "3 1"}));
  log_.clear();
  ASSERT_EQ(io.RestoreDefault(), 1u);
  EXPECT_EQ(Saturations(), (std::vector<std::string>{"0 0", "0 1", "1 0", "1 1", "2 0", "2 1", "3 0", "3 1"}));
}

}  // namespace
}  // namespace xilinxiotest
