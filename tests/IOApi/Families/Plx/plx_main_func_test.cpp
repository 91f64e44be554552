// The bridge streaming engine on a simulated Px5000: open and close, the layout table, the black
// fill of channel 0's frames over DMA channel 1, the channel operations' refusals and the
// next-field time.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "IOApi/Families/Plx/CPlxMainFunc.h"
#include "Runtime/runtime.h"
#include "tests/IOApi/Families/Plx/plx_engine_fixture.h"

using namespace iosdk;

namespace {

constexpr uint32_t kFrameBytes = 829440;

// The fixture's board support with a capture start or the frame-begin read refused (no card
// refuses them).
class RefusingBoard : public CPlxBoardSupport {
 public:
  using CPlxBoardSupport::CPlxBoardSupport;
  uint32_t StartCaptureChannel(uint32_t channel) override {
    return refuse_video ? 0 : CPlxBoardSupport::StartCaptureChannel(channel);
  }
  uint32_t StartPlaybackChannel(uint32_t channel) override {
    return refuse_audio ? 0 : CPlxBoardSupport::StartPlaybackChannel(channel);
  }
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t channel) override {
    return refuse_frame_begin ? 0 : CPlxBoardSupport::GetVideoPlaybackFrameBeginTimeStamp(stamp, channel);
  }
  bool refuse_video = false, refuse_audio = false, refuse_frame_begin = false;
};

}  // namespace

class PlxMainFuncTest : public PlxEngineTest {
 protected:
  void SetUp() override {
    PlxEngineTest::SetUp();
    engine_ = new CPlxMainFunc(0, board_, nullptr);
  }
  void TearDown() override {
    engine_->Close(1, 1);
    delete engine_;
    PlxEngineTest::TearDown();
  }
  // Whether every word of the frame at `address` is black.
  bool Black(uint64_t address) {
    std::vector<uint32_t> words(kFrameBytes / 4);
    cards_[0]->Memory().Read(address, words.data(), kFrameBytes);
    for (uint32_t w : words)
      if (w != 0x80108010u) return false;
    return true;
  }
  uint32_t ObjectCount() {
    uint32_t n = 0;
    for (uint32_t i = 0; i < CPlxMainFunc::kTableEntries; i++)
      n += !!engine_->m_apAudioCapture[i] + !!engine_->m_apAudioPlayback[i] + !!engine_->m_apVideoCapture[i] +
           !!engine_->m_apVideoPlayback[i];
    return n;
  }

  CPlxMainFunc* engine_ = nullptr;
};

TEST_F(PlxMainFuncTest, OpenWithOneFlagBuildsNothing) {
  for (auto flags : {std::pair<uint32_t, uint32_t>{1, 0}, {0, 1}}) {
    EXPECT_EQ(engine_->Open(flags.first, flags.second), 1u);
    EXPECT_EQ(ObjectCount(), 0u);
    EXPECT_EQ(engine_->m_aLayout[CPlxMainFunc::kVideoCapture][0].uiBase, 0u);
  }
}

TEST_F(PlxMainFuncTest, OpenWritesTheLayoutAndBuildsOneObjectOfEachKind) {
  const struct {
    uint32_t wide;
    CPlxMainFunc::Kind kind;
    ChannelLayoutRecord r0, r1;
  } cases[] = {
      {0, CPlxMainFunc::kAudioCapture, {0, 0, 0x38F400, 4096, 1920}, {1, 0, 0x78F400, 4096, 1920}},
      {0, CPlxMainFunc::kAudioPlayback, {0, 0, 0x397400, 4096, 1920}, {1, 0, 0x797400, 4096, 1920}},
      {0, CPlxMainFunc::kVideoCapture, {0, 0, 414720, 207360, 207360}, {1, 0, 4609024, 207360, 207360}},
      {0, CPlxMainFunc::kVideoPlayback, {0, 0, 2073600, 207360, 207360}, {1, 0, 6267904, 207360, 207360}},
      {1, CPlxMainFunc::kAudioCapture, {0, 1, 0x38F400, 8192, 3840}, {1, 1, 0x78F400, 8192, 3840}},
      {1, CPlxMainFunc::kAudioPlayback, {0, 1, 0x39F400, 8192, 3840}, {1, 1, 0x79F400, 8192, 3840}},
      {1, CPlxMainFunc::kVideoCapture, {0, 0, 414720, 207360, 207360}, {1, 0, 4609024, 207360, 207360}},
  };
  for (const auto& c : cases) {
    engine_->m_uiWide = c.wide;
    ASSERT_EQ(engine_->Open(1, 1), 1u);
    for (uint32_t i = 0; i < 2; i++) {
      const ChannelLayoutRecord& got = engine_->m_aLayout[c.kind][i];
      const ChannelLayoutRecord& want = i ? c.r1 : c.r0;
      EXPECT_EQ(got.uiChannel, want.uiChannel);
      EXPECT_EQ(got.uiWide, want.uiWide) << c.kind << " wide " << c.wide;
      EXPECT_EQ(got.uiBase, want.uiBase) << c.kind << " wide " << c.wide;
      EXPECT_EQ(got.uiBufferSize, want.uiBufferSize) << c.kind << " wide " << c.wide;
      EXPECT_EQ(got.uiBlockSize, want.uiBlockSize) << c.kind << " wide " << c.wide;
    }
    EXPECT_EQ(ObjectCount(), 4u);
    EXPECT_EQ(engine_->m_apAudioCapture[0]->m_uiBufferSize, c.wide ? 8192u : 4096u);
    ASSERT_EQ(engine_->Close(1, 1), 1u);
    EXPECT_EQ(ObjectCount(), 0u);
  }
}

TEST_F(PlxMainFuncTest, OpenStartsCaptureAndCloseStopsIt) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  // Video capture enable A2, audio capture enable B11.
  EXPECT_EQ(Fpga().Peek(0x10) >> 2 & 1, 1u);
  EXPECT_EQ(Fpga().Peek(kControlB) >> 11 & 1, 1u);
  Sleep(100);
  std::vector<uint8_t> frame(kFrameBytes);
  uint64_t stamp = 0;
  EXPECT_EQ(engine_->ReadOneVideoFrame(0, &stamp, frame.data()), 1u);
  uint32_t status = 9;
  EXPECT_EQ(engine_->GetAudioCaptureBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 0u);
  ASSERT_EQ(engine_->Close(1, 1), 1u);
  EXPECT_EQ(Fpga().Peek(0x10) >> 2 & 1, 0u);
  EXPECT_EQ(Fpga().Peek(kControlB) >> 11 & 1, 0u);
}

TEST_F(PlxMainFuncTest, TheFirstOpenPaintsChannelZerosFramesBlack) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  EXPECT_EQ(device_->locks_[1], 1);
  for (uint32_t n = 0; n < 8; n++) {
    EXPECT_TRUE(Black(8294400 + uint64_t(n) * kFrameBytes)) << "playback frame " << n;
    EXPECT_TRUE(Black(1658880 + uint64_t(n) * kFrameBytes)) << "capture frame " << n;
  }
  uint8_t bytes[4] = {};
  cards_[0]->Memory().Read(8294400, bytes, 4);
  EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + 4), (std::vector<uint8_t>{0x10, 0x80, 0x10, 0x80}));
}

TEST_F(PlxMainFuncTest, AFailedPlaybackFillWritesNoCaptureFrame) {
  Chip(0)->FailTransfer(Transfers() + 4);
  EXPECT_EQ(engine_->ClearCurrentScreen(), 0u);
  EXPECT_EQ(Transfers(), 3u);
  EXPECT_TRUE(Black(8294400 + 2 * kFrameBytes));
  EXPECT_FALSE(Black(8294400 + 3 * kFrameBytes));
  EXPECT_FALSE(Black(1658880));
  EXPECT_EQ(device_->held_[1], 0);
  // The first open fails with it.
  Chip(0)->FailTransfer(Transfers() + 2);
  EXPECT_EQ(engine_->Open(1, 1), 0u);
}

TEST_F(PlxMainFuncTest, TheFillStopsAtTheFailedTransferAndUnlocksAlways) {
  // Transfer n of the sixteen fails: frames 0..7 are playback, 8..15 capture. The chip numbers
  // failed transfers too; the driver counts completed ones.
  uint32_t failed = 0;
  for (uint32_t n : {1u, 8u, 9u, 12u, 16u}) {
    cards_[0]->Memory().Fill(8294400, 0, 8ull * kFrameBytes);
    cards_[0]->Memory().Fill(1658880, 0, 8ull * kFrameBytes);
    const uint32_t before = Transfers();
    Chip(0)->FailTransfer(before + failed++ + n);
    EXPECT_EQ(engine_->ClearCurrentScreen(), 0u) << "failing " << n;
    EXPECT_EQ(Transfers() - before, n - 1) << "failing " << n;
    EXPECT_EQ(device_->held_[1], 0) << "failing " << n;
    for (uint32_t f = 0; f < 16; f++) {
      const uint64_t address = (f < 8 ? 8294400 : 1658880) + uint64_t(f % 8) * kFrameBytes;
      EXPECT_EQ(Black(address), f + 1 < n) << "failing " << n << " frame " << f;
    }
  }
  Chip(0)->FailTransfer(0);
  EXPECT_EQ(engine_->ClearCurrentScreen(), 1u);
  EXPECT_EQ(device_->locks_[1], 6);
  EXPECT_EQ(device_->held_[1], 0);
}

TEST_F(PlxMainFuncTest, ChannelsPastTheCountOrWithoutAnObjectAreRefused) {
  uint32_t status = 7;
  uint64_t stamp = 0;
  std::vector<uint8_t> frame(kFrameBytes);
  // Before the open every entry is empty.
  EXPECT_EQ(engine_->VideoCaptureStart(0), 0u);
  EXPECT_EQ(engine_->GetVideoCaptureBufferStatus(0, &status), 0u);
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  const uint32_t transfers = Transfers();
  for (uint32_t channel : {1u, 8u, 0xFFFFFFFFu}) {
    EXPECT_EQ(engine_->AudioCaptureStart(channel), 0u);
    EXPECT_EQ(engine_->FlushVideoPlaybackBuffer(channel), 0u);
    EXPECT_EQ(engine_->SetVideoPlaybackFrameType(channel, 2), 0u);
    EXPECT_EQ(engine_->GetAudioPlaybackBufferStatus(channel, &status), 0u);
    EXPECT_EQ(engine_->ReadOneVideoFrame(channel, &stamp, frame.data()), 0u);
    EXPECT_EQ(engine_->WriteOneAudioFrame(channel, 1000000, frame.data()), 0u);
    EXPECT_EQ(engine_->GetVideoPlaybackFrameBeginTimeStamp(channel, &stamp), 0u);
  }
  EXPECT_EQ(status, 7u);
  EXPECT_EQ(Transfers(), transfers);
  EXPECT_EQ(engine_->ReservedFrameOperation(0, nullptr, nullptr), 0u);
  EXPECT_EQ(engine_->PlxReservedE(nullptr, 0), 1u);
}

TEST_F(PlxMainFuncTest, EachKindsAccessorRefusesPastTheCountTheTableOrAnEmptyEntry) {
  CPlxMainFunc* e = engine_;
  const struct {
    CPlxMainFunc::Kind kind;
    std::function<void*(uint32_t)> get;
    std::function<void*(uint32_t)> entry;
    // An operation that answers 1 on a live channel.
    std::function<uint32_t(uint32_t)> op;
  } kinds[] = {
      {CPlxMainFunc::kAudioCapture, [&](uint32_t c) -> void* { return e->AudioCapture(c); },
       [&](uint32_t i) -> void* { return e->m_apAudioCapture[i]; },
       [&](uint32_t c) { uint32_t s; return e->GetAudioCaptureBufferStatus(c, &s); }},
      {CPlxMainFunc::kVideoCapture, [&](uint32_t c) -> void* { return e->VideoCapture(c); },
       [&](uint32_t i) -> void* { return e->m_apVideoCapture[i]; },
       [&](uint32_t c) { uint32_t s; return e->GetVideoCaptureBufferStatus(c, &s); }},
      {CPlxMainFunc::kAudioPlayback, [&](uint32_t c) -> void* { return e->AudioPlayback(c); },
       [&](uint32_t i) -> void* { return e->m_apAudioPlayback[i]; },
       [&](uint32_t c) { uint32_t s; return e->GetAudioPlaybackBufferStatus(c, &s); }},
      {CPlxMainFunc::kVideoPlayback, [&](uint32_t c) -> void* { return e->VideoPlayback(c); },
       [&](uint32_t i) -> void* { return e->m_apVideoPlayback[i]; },
       [&](uint32_t c) { uint32_t s; return e->GetVideoPlaybackBufferStatus(c, &s); }},
  };
  for (const auto& k : kinds) EXPECT_EQ(k.get(0), nullptr) << "kind " << k.kind << " before the open";
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  for (const auto& k : kinds) {
    ASSERT_NE(k.entry(0), nullptr);
    EXPECT_EQ(k.get(0), k.entry(0)) << "kind " << k.kind;
    EXPECT_EQ(k.op(0), 1u) << "kind " << k.kind;
    // Past the count (8 and 9 would reach live entries under a masked index).
    for (uint32_t c : {1u, 2u, 8u, 9u, 0xFFFFFFFFu}) {
      EXPECT_EQ(k.get(c), nullptr) << "kind " << k.kind << " channel " << c;
      EXPECT_EQ(k.op(c), 0u) << "kind " << k.kind << " channel " << c;
    }
    // Within the count: an empty entry, then past the eight entries of the table.
    engine_->m_auiChannelCount[k.kind] = 2;
    EXPECT_EQ(k.get(1), nullptr) << "kind " << k.kind << " empty entry";
    EXPECT_EQ(k.op(1), 0u) << "kind " << k.kind << " empty entry";
    engine_->m_auiChannelCount[k.kind] = 0xFFFFFFFF;
    for (uint32_t c : {8u, 9u, 0xFFFFFFFFu}) EXPECT_EQ(k.get(c), nullptr) << "kind " << k.kind << " channel " << c;
    engine_->m_auiChannelCount[k.kind] = 0;
    EXPECT_EQ(k.get(0), nullptr) << "kind " << k.kind << " with no channel";
    engine_->m_auiChannelCount[k.kind] = 1;
  }
}

TEST_F(PlxMainFuncTest, TwoChannelsOfEachKindTakeTheirRecordsAndDmaChannels) {
  for (uint32_t& count : engine_->m_auiChannelCount) count = 2;
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  struct Fields {
    bool present;
    uint32_t channel, base, dma;
  };
  auto fields = [](const auto* o) { return o ? Fields{true, o->m_uiChannel, o->m_uiBase, o->m_uiDmaChannel} : Fields{}; };
  const struct {
    const char* kind;
    Fields object[2];
    uint32_t base[2];
  } cases[] = {
      {"audio capture", {fields(engine_->m_apAudioCapture[0]), fields(engine_->m_apAudioCapture[1])}, {0x38F400, 0x78F400}},
      {"audio playback", {fields(engine_->m_apAudioPlayback[0]), fields(engine_->m_apAudioPlayback[1])}, {0x397400, 0x797400}},
      {"video capture", {fields(engine_->m_apVideoCapture[0]), fields(engine_->m_apVideoCapture[1])}, {414720, 4609024}},
      {"video playback", {fields(engine_->m_apVideoPlayback[0]), fields(engine_->m_apVideoPlayback[1])}, {2073600, 6267904}},
  };
  for (const auto& c : cases) {
    for (uint32_t i = 0; i < 2; i++) {
      ASSERT_TRUE(c.object[i].present) << c.kind << " " << i;
      EXPECT_EQ(c.object[i].channel, i) << c.kind;
      EXPECT_EQ(c.object[i].base, c.base[i]) << c.kind;
      EXPECT_EQ(c.object[i].dma, i) << c.kind;
    }
  }
  ASSERT_EQ(engine_->Close(1, 1), 1u);
  EXPECT_EQ(ObjectCount(), 0u);
}

TEST_F(PlxMainFuncTest, ARefusedCaptureStartFailsTheOpenAndKeepsTheObjectForTheClose) {
  const struct {
    bool video;
    uint32_t objects;  // built before the refusal: audio capture, audio playback, video capture
  } cases[] = {{false, 1}, {true, 3}};
  for (const auto& c : cases) {
    RefusingBoard board(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
    (c.video ? board.refuse_video : board.refuse_audio) = true;
    CPlxMainFunc engine(0, &board, nullptr);
    EXPECT_EQ(engine.Open(1, 1), 0u) << "video " << c.video;
    const uint32_t objects = !!engine.m_apAudioCapture[0] + !!engine.m_apAudioPlayback[0] +
                             !!engine.m_apVideoCapture[0] + !!engine.m_apVideoPlayback[0];
    EXPECT_EQ(objects, c.objects) << "video " << c.video;
    EXPECT_EQ(engine.m_apVideoPlayback[0], nullptr);
    engine.Close(1, 1);
    EXPECT_EQ(engine.m_apAudioCapture[0], nullptr);
    EXPECT_EQ(engine.m_apVideoCapture[0], nullptr);
  }
}

TEST_F(PlxMainFuncTest, CloseWithOneFlagKeepsTheObjects) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  for (auto flags : {std::pair<uint32_t, uint32_t>{1, 0}, {0, 1}}) {
    engine_->Close(flags.first, flags.second);
    EXPECT_EQ(ObjectCount(), 4u) << flags.first << flags.second;
    EXPECT_EQ(Fpga().Peek(0x10) >> 2 & 1, 1u) << "video capture stopped";
  }
}

TEST_F(PlxMainFuncTest, ASecondOpenReplacesTheObjectsOfTheFirst) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  EXPECT_EQ(ObjectCount(), 4u);
  // The leak check of the sanitised build sees objects of the first open that were not deleted.
}

TEST_F(PlxMainFuncTest, TheNextFieldFollowsTheStandard) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  Fpga().Poke(0x158, 1000);  // frame begin, 10-us units
  Fpga().Poke(0x15C, 0);
  const struct {
    uint32_t pal;
    uint64_t next;
  } cases[] = {{1, 100000 + 200000}, {0, 100000 + 166833}};
  for (const auto& c : cases) {
    board_->m_uiPalFlag = c.pal;
    uint64_t stamp = 0;
    ASSERT_EQ(engine_->GetVideoPlaybackFrameBeginTimeStamp(0, &stamp), 1u);
    EXPECT_EQ(stamp, c.next);
  }
  board_->m_uiPalFlag = 1;
}

TEST_F(PlxMainFuncTest, ARefusedFrameBeginGivesNoNextField) {
  RefusingBoard board(0, device_, fpga_, locks_, nullptr, nullptr, nullptr);
  CPlxMainFunc engine(0, &board, nullptr);
  ASSERT_EQ(engine.Open(1, 1), 1u);
  board.refuse_frame_begin = true;
  uint64_t stamp = 5;
  EXPECT_EQ(engine.GetVideoPlaybackFrameBeginTimeStamp(0, &stamp), 0u);
  EXPECT_EQ(stamp, 5u);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncTest, AFillWhoseWaitIsRefusedStopsThere) {
  device_->refuse_wait_ = device_->waits_ + 3;
  const uint32_t before = Transfers();
  EXPECT_EQ(engine_->ClearCurrentScreen(), 0u);
  EXPECT_EQ(Transfers() - before, 3u);
  EXPECT_EQ(device_->held_[1], 0);
}

TEST_F(PlxMainFuncTest, WithoutHardwarePlaybackStatusesWaitAndReportZero) {
  ASSERT_EQ(engine_->Open(1, 1), 1u);
  locks_->m_uiNoHardware = 1;
  const struct {
    bool video;
    int64_t ms;
  } cases[] = {{false, 5}, {true, 30}};
  for (const auto& c : cases) {
    uint32_t status = 9;
    LARGE_INTEGER a, b;
    KeQuerySystemTime(&a);
    EXPECT_EQ(c.video ? engine_->GetVideoPlaybackBufferStatus(0, &status)
                      : engine_->GetAudioPlaybackBufferStatus(0, &status),
              1u);
    KeQuerySystemTime(&b);
    EXPECT_EQ(status, 0u);
    EXPECT_GE(b.QuadPart - a.QuadPart, c.ms * 10000);
  }
  locks_->m_uiNoHardware = 0;
  uint32_t status = 9;
  EXPECT_EQ(engine_->GetVideoPlaybackBufferStatus(0, &status), 1u);
  EXPECT_EQ(status, 1u);
}
