// The bridge board support on a simulated Px5000 behind the simulated bridge driver, and on the
// inert door.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Plx/CPlxBoardSupport.h"
#include "IOApi/Families/Plx/CPlxEpcsProgrammer.h"
#include "tests/support/plx_bridge_fixture.h"

using namespace iosdk;

namespace {

using Log = std::vector<std::string>;

int64_t now100ns() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

// The board support with its decoders' answers given by the test: input status per source, the
// sync mode and channel 0's source; the field phase read back from the FPGA.
class TestBoardSupport : public CPlxBoardSupport {
 public:
  TestBoardSupport(CPlxCardDevice* device, CPlxFpga* fpga, CCardLockSet* locks)
      : CPlxBoardSupport(0, device, fpga, locks, nullptr, nullptr, nullptr) {}
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override {
    auto it = status_.find(source);
    if (it == status_.end()) return 0;
    *status = it->second;
    return 1;
  }
  uint32_t GetSyncMode(uint32_t* mode) override {
    *mode = sync_;
    return 1;
  }
  uint32_t GetVideoSource(uint32_t, uint32_t* source) override {
    *source = source_;
    return 1;
  }
  uint32_t GetFieldPhase(uint32_t* phase) override { return m_pPlxFpga->ReadRegister(0x2C, phase); }
  std::map<uint32_t, uint32_t> status_ = {{0x10, 1}, {0x04, 1}, {0x14, 1}, {0x1B, 1}};
  uint32_t sync_ = 0x10;
  uint32_t source_ = 0x04;
};

std::vector<std::string> g_messages;
void CollectMessages(void*, const char* call, const char* text) {
  if (std::string(call) == "AfxMessageBox") g_messages.push_back(text);
}

}  // namespace

class PlxBoardSupportTest : public PlxBridgeTest {
 protected:
  void SetUp() override {
    PlxBridgeTest::SetUp();
    AddCards("px5000", 1);
    device_ = new Px5000TestDevice();
    locks_ = new CCardLockSet(0);
    fpga_ = new CPlxFpga(device_, locks_);
    board_ = new TestBoardSupport(device_, fpga_, locks_);
    g_messages.clear();
    SetShimTextSink(&CollectMessages, nullptr);
  }
  void TearDown() override {
    SetShimTextSink(nullptr, nullptr);
    delete board_;
    delete fpga_;
    delete locks_;
    delete device_;
    PlxBridgeTest::TearDown();
  }
  // Log lines from the device open on.
  Log FromOpen() {
    Log log = Driver().Log(), out;
    bool on = false;
    for (const auto& l : log) {
      on = on || l == "Open";
      if (on) out.push_back(l);
    }
    return out;
  }
  cardsim::PlxFpgaModel& Fpga() { return *cards_[0]->BridgeFpga(); }

  Px5000TestDevice* device_ = nullptr;
  CCardLockSet* locks_ = nullptr;
  CPlxFpga* fpga_ = nullptr;
  TestBoardSupport* board_ = nullptr;
};

TEST_F(PlxBoardSupportTest, FirstOpenResetsOpensTheChannelsAfterTheSettlingPause) {
  const int64_t start = now100ns();
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  EXPECT_GE(now100ns() - start, 200 * 10000);
  EXPECT_EQ(FromOpen(), (Log{"Open", "Reset", "DmaClose 0", "DmaClose 1", "DmaOpen 0", "DmaOpen 1",
                             "IntEnable 0x11", "IntEnable 0x21", "NotifyRegister 0x10", "NotifyRegister 0x20"}));
  Driver().ClearLog();
  ASSERT_EQ(board_->CloseCardDevice(1), 1u);
  Log close = Driver().Log();
  ASSERT_GE(close.size(), 4u);
  EXPECT_EQ(Log(close.begin(), close.begin() + 4), (Log{"IntDisable 0x11", "IntDisable 0x21", "DmaClose 0", "DmaClose 1"}));
  EXPECT_EQ(close.back(), "Close");
  EXPECT_EQ(Driver().Registrations(), 0u) << "the open's notifications are cancelled";
}

TEST_F(PlxBoardSupportTest, LaterOpenRegistersTheNotificationsOnly) {
  ASSERT_EQ(board_->OpenCardDevice(0), 1u);
  EXPECT_EQ(FromOpen(), (Log{"Open", "NotifyRegister 0x10", "NotifyRegister 0x20"}));
}

TEST_F(PlxBoardSupportTest, TheMappedWindowCarriesTheFpgaAndUnmappingHandsItBack) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  ASSERT_EQ(board_->MapPciBar(), 1u);
  ASSERT_NE(fpga_->m_register_base, nullptr);
  EXPECT_NE(board_->m_ullBar2Address, 0u);
  // Bridge cards give the SDK no card-memory window.
  uint64_t window = 1;
  board_->GetCardMemoryAddress(&window);
  EXPECT_EQ(window, 0u);
  Driver().ClearLog();
  uint32_t type = 0;
  fpga_->GetCardType(&type);
  EXPECT_EQ(type, 0x5000u);
  EXPECT_TRUE(Driver().Log().empty());
  // Outside the window's mapped length nothing is accessed.
  uint32_t value = 7;
  EXPECT_EQ(fpga_->ReadRegister(0x1000, &value), 0u);
  EXPECT_EQ(fpga_->WriteRegister(0x7FFC, &value), 0u);
  EXPECT_EQ(value, 7u);
  EXPECT_TRUE(Fpga().LogOf(0x1000).empty());

  board_->UnmapPciBar(1);
  EXPECT_EQ(fpga_->m_register_base, nullptr);
  EXPECT_EQ(board_->m_ullBar2Address, 0u);
  type = 0;
  fpga_->GetCardType(&type);
  EXPECT_EQ(type, 0x5000u);
  EXPECT_EQ(Driver().Log().back(), "BarRead 3 0x1c");
}

TEST_F(PlxBoardSupportTest, SdramTestWritesAndReadsSixteenMegabytes) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  EXPECT_EQ(board_->TestSdram(), 1u);
  EXPECT_TRUE(g_messages.empty());
  uint32_t word = 0;
  cards_[0]->Memory().Read(0x00A00028, &word, 4);
  EXPECT_EQ(word, 0x0A00000Au);
  EXPECT_EQ(Driver().Transfers(Chip(0)), 32u);

  Chip(0)->FlipOnRead(0x00A00028, 1);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_EQ(g_messages, (Log{"addr:0x00a00028 error! 0x0a00000b shall be 0x0a00000a"}));
}

TEST_F(PlxBoardSupportTest, SdramTestReportsAFailedTransfer) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  Chip(0)->FailTransfer(3);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_EQ(g_messages, (Log{"TestSdram Dma Operation Error!"}));
  // A failed read transfer ends the test silently.
  g_messages.clear();
  Chip(0)->FailTransfer(3 + 16 + 2);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_TRUE(g_messages.empty());
}

TEST_F(PlxBoardSupportTest, SdramTestWithoutItsBufferMovesNothing) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  kernelsim::fail_allocations(PV_FOURCC("106t"), 1);
  EXPECT_EQ(board_->TestSdram(), 0u);
  EXPECT_EQ(Driver().Transfers(Chip(0)), 0u);
}

TEST_F(PlxBoardSupportTest, GenlockPhaseAdjustment) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  ASSERT_EQ(board_->MapPciBar(), 1u);
  const struct {
    uint32_t ref2lock, lock2ref, phase, result, after;
  } cases[] = {{10, 20, 250, 0, 250}, {10, 20, 240, 1, 250}, {20, 10, 10, 0, 10},
               {20, 10, 11, 1, 1},    {5, 5, 80, 1, 80},     {0, 9, 80, 1, 80},
               // The field phase may reach 254 exactly, not 255.
               {10, 20, 244, 1, 254}, {10, 20, 245, 0, 245}};
  for (const auto& c : cases) {
    Fpga().Poke(0x388, c.ref2lock << 16 | c.lock2ref);
    Fpga().Poke(0x2C, c.phase);
    const int64_t start = now100ns();
    EXPECT_EQ(board_->GenlockPhaseAdjust(), c.result) << c.ref2lock << "," << c.lock2ref << "," << c.phase;
    EXPECT_EQ(Fpga().Peek(0x2C), c.after) << c.phase;
    if (c.result) EXPECT_GE(now100ns() - start, 500 * 10000);
  }
  board_->sync_ = 0x80;
  EXPECT_EQ(board_->GenlockPhaseAdjust(), 0u);
  board_->sync_ = 0x10;
  board_->status_[0x10] = 0;
  EXPECT_EQ(board_->GenlockPhaseAdjust(), 0u);
}

// Each step of the adjustment writes its own text to the SDK logger.
TEST_F(PlxBoardSupportTest, GenlockPhaseAdjustmentLogsItsTexts) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  ASSERT_EQ(board_->MapPciBar(), 1u);
  static Log lines;
  lines.clear();
  SdkLogger::SetSink([](void*, const char* line) { lines.push_back(line); }, nullptr);
  const struct {
    uint32_t ref2lock, lock2ref, phase, status, sync;
    Log expected;
  } cases[] = {
      {10, 20, 240, 1, 0x10,
       {"调整前 uiRef2Lock=10 uiLock2Ref=20  uiFieldPhase=240 ", "调整后 uiRef2Lock=10 uiLock2Ref=20  uiFieldPhase=250 "}},
      {10, 20, 250, 1, 0x10, {"调整前 uiRef2Lock=10 uiLock2Ref=20  uiFieldPhase=250 ", "场偏移值超过调整范围！260 "}},
      {20, 10, 10, 1, 0x10, {"调整前 uiRef2Lock=20 uiLock2Ref=10  uiFieldPhase=10 ", "场偏移值超过调整范围！0 "}},
      {5, 5, 80, 0, 0x10, {"Genlock信号未锁定！"}},
      {5, 5, 80, 1, 0x80, {"未选择Genlock信号作时钟源！"}},
  };
  for (const auto& c : cases) {
    Fpga().Poke(0x388, c.ref2lock << 16 | c.lock2ref);
    Fpga().Poke(0x2C, c.phase);
    board_->status_[0x10] = c.status;
    board_->sync_ = c.sync;
    lines.clear();
    board_->GenlockPhaseAdjust();
    EXPECT_EQ(lines, c.expected);
  }
  // The comparison input without a signal.
  board_->status_[0x12] = 0;
  lines.clear();
  EXPECT_EQ(board_->SelectGenlockInput(0x12), 0u);
  EXPECT_EQ(lines, Log{"所选视频源 18 信号未接入！"});
  SdkLogger::SetSink(nullptr, nullptr);
}

TEST_F(PlxBoardSupportTest, GenlockInputSelection) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  ASSERT_EQ(board_->MapPciBar(), 1u);
  Fpga().ClearLog();
  EXPECT_EQ(board_->SelectGenlockInput(0x14), 1u);
  EXPECT_TRUE(Fpga().Log().empty());
  EXPECT_EQ(board_->SelectGenlockInput(0x1B), 0u);
  EXPECT_EQ(board_->SelectGenlockInput(0x30), 0u);  // no status answer
  board_->status_[0x12] = 1;
  EXPECT_EQ(board_->SelectGenlockInput(0x12), 0u);  // no decoder in place 1
}

TEST_F(PlxBoardSupportTest, CardTimeFromTheLatchOrTheTick) {
  ASSERT_EQ(board_->OpenCardDevice(1), 1u);
  ASSERT_EQ(board_->MapPciBar(), 1u);
  kernelsim::advance_ms(1234);
  uint64_t time = 0;
  ASSERT_EQ(board_->GetCardTime(&time), 1u);
  EXPECT_NE(time, 0u);
  EXPECT_EQ(time, Fpga().Peek(0x68) + (uint64_t(Fpga().Peek(0x100)) << 32));
  locks_->m_uiNoHardware = 1;
  ASSERT_EQ(board_->GetCardTime(&time), 1u);
  EXPECT_EQ(time, static_cast<uint32_t>(GetTickCount() * 100));
}

TEST_F(PlxBoardSupportTest, TransportStreamPlaceholdersAnswerOneAndWriteNothing) {
  uint32_t value = 9;
  EXPECT_EQ(board_->TsGetAsiPacketLength(&value, 0), 1u);
  EXPECT_EQ(board_->GetTsCaptureFillCount(&value, 1), 1u);
  EXPECT_EQ(board_->ReservedTsQuery(&value, 0), 1u);
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(board_->ReservedChannelQuery(0, &value), 0u);
}

// Inside the driver: the inert door.
class PlxBoardSupportInertTest : public KernelTest {};

TEST_F(PlxBoardSupportInertTest, OpenAndMapAnswerOneWithoutAWindow) {
  Px5000TestDevice device;
  CCardLockSet locks(0);
  CPlxFpga fpga(&device, &locks);
  CPlxEpcsProgrammer epcs(0, &device);
  CPlxBoardSupport board(0, &device, &fpga, &locks, nullptr, &epcs, nullptr);
  EXPECT_EQ(board.OpenCardDevice(1), 1u);
  EXPECT_EQ(board.MapPciBar(), 1u);
  EXPECT_EQ(fpga.m_register_base, nullptr);
  uint32_t type = 0;
  fpga.GetCardType(&type);
  EXPECT_EQ(type, 0u);
  // Transfers and waits succeed and move nothing: the first word read differs.
  EXPECT_EQ(board.TestSdram(), 0u);
  EXPECT_EQ(board.ReconfigureFpga(), 0u);  // no window to drive the lines through
  EXPECT_EQ(board.CloseCardDevice(1), 1u);
}

// Restoring the stored settings reads each value through the class's own getter; an output is
// applied only when its getter succeeds.
namespace {
class RestoreRecorder : public CPlxBoardSupport {
 public:
  RestoreRecorder() : CPlxBoardSupport(0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) {}
  uint32_t GetVideoOutput(uint32_t, uint32_t index, uint32_t* out) override {
    *out = 0x40 + index;
    return index == 1 || index == 3;
  }
  uint32_t SetVideoOutput(uint32_t, uint32_t out) override { return note("video out", out); }
  uint32_t GetAudioOutput(uint32_t, uint32_t index, uint32_t* out) override {
    *out = 0x50 + index;
    return index == 0;
  }
  uint32_t SetAudioOutput(uint32_t, uint32_t out) override { return note("audio out", out); }
  uint32_t GetSyncMode(uint32_t* mode) override {
    *mode = 0x10;
    return 1;
  }
  uint32_t SetSyncMode(uint32_t mode) override { return note("sync", mode); }
  uint32_t note(const char* what, uint32_t value) {
    calls.push_back(std::string(what) + " " + std::to_string(value));
    return 1;
  }
  std::vector<std::string> calls;
};
}  // namespace

TEST_F(PlxBoardSupportInertTest, RestoreAppliesAnOutputOnlyWhenItsGetterSucceeds) {
  RestoreRecorder board;
  EXPECT_EQ(board.RestoreBackedValue(), 1u);
  EXPECT_EQ(board.calls, (Log{"video out 65", "video out 67", "audio out 80", "sync 16"}));
}
