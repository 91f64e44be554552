// The Px5000io's overlay path on a simulated Px5000 (FPGA 0x50104, dual-channel output enabled) with
// the SDK's working substitutes: playback channel 1's frame-type rules and its one writer, the
// pictures written to channel 0 reaching channel 1's card buffers converted and shifted, the
// producer dropping its backlog for a ninth picture, the writer keeping the picture it writes out
// of that recycling, the buffers' life from open to close, missing buffers, and the input-status
// monitor. The writer and the monitor are passes the tests run (no thread runs here).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioCard.h"
#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/plx_bridge_fixture.h"

using namespace iosdk;

namespace {

constexpr uint32_t kW = CPx5000ioMainFunc::kWidth, kH = CPx5000ioMainFunc::kHeight;
constexpr uint32_t kPicture = CPx5000ioMainFunc::kPictureBytes, kPicture422 = CPx5000ioMainFunc::kPicture422Bytes;
// Channel 1's playback buffers in card memory.
constexpr uint64_t kChannel1Buffers = 6267904ull * 4;
constexpr uint64_t kPeriod = 400000;
constexpr uint32_t kControlD = 0x300;

// An overlay picture whose pixels tell their column, row and picture number apart.
std::vector<uint8_t> Picture(uint32_t n) {
  std::vector<uint8_t> p(kPicture);
  for (uint32_t y = 0; y < kH; y++)
    for (uint32_t x = 0; x < kW; x++) {
      uint8_t* px = &p[(size_t(y) * kW + x) * 4];
      px[0] = uint8_t(x * 3 + n * 40);
      px[1] = uint8_t(y + n * 17);
      px[2] = uint8_t(x >> 2 ^ n * 91);
      px[3] = 0xFF;
    }
  return p;
}

// The picture in 4:2:2, its lines moved by `shift` - 128 samples (left when negative), the
// samples moved in 0x0010.
std::vector<uint8_t> Expected(const std::vector<uint8_t>& picture, uint32_t shift) {
  std::vector<uint8_t> converted(kPicture422);
  CImageConvert convert;
  convert.BgraToYuv422(picture.data(), kW * 4, converted.data(), kW * 2, CSize(kW, kH));
  const int s = int(shift) - 128;
  std::vector<uint8_t> out(kPicture422);
  for (uint32_t y = 0; y < kH; y++)
    for (int x = 0; x < int(kW); x++) {
      const int from = x - s;
      uint8_t* to = &out[(size_t(y) * kW + x) * 2];
      if (from < 0 || from >= int(kW)) {
        to[0] = 0x10, to[1] = 0x00;
      } else {
        std::memcpy(to, &converted[(size_t(y) * kW + from) * 2], 2);
      }
    }
  return out;
}

class Px5000ioOverlayTest : public PlxModelTest<CPx5000ioCard> {
 protected:
  void SetUp() override {
    PlxModelTest::SetUp();
    shimsim::enable(true);
    ASSERT_EQ(Open(), 1u);
    ASSERT_EQ(card_->m_pBoardSupport->EnableVideoDualChannelOutput(), 1u);
  }
  void TearDown() override {
    Drop();
    shimsim::enable(false);
    PlxModelTest::TearDown();
  }
  uint32_t Open() { return OpenConfig(Config("px5000", {.fpga_version = 0x50104})); }
  CPx5000ioMainFunc& Engine() { return *card_->m_pMainFunc; }
  uint32_t FrameType(uint32_t channel) {
    uint32_t type = 99;
    Engine().m_apVideoPlayback[channel]->GetFrameType(&type);
    return type;
  }
  // Channel 0 in `t0`, channel 1 in the ready type.
  void Overlay(uint32_t t0) {
    ASSERT_EQ(Engine().SetVideoPlaybackFrameType(0, t0), 1u);
    ASSERT_EQ(Engine().SetVideoPlaybackFrameType(1, CPx5000ioMainFunc::kReadyType), 1u);
  }
  std::vector<uint8_t> Channel1Buffer(uint32_t w) {
    std::vector<uint8_t> b(kPicture422);
    EXPECT_TRUE(Sim().Memory().Read(kChannel1Buffers + uint64_t(w) * kPicture422, b.data(), kPicture422));
    return b;
  }
  uint32_t Transfers() { return driver_->Transfers(Sim().BridgeChip()); }
  // Where each picture buffer is: free, filled or held by the writer (each must be in exactly one).
  struct Places {
    std::vector<void*> free, filled;
    void* held = nullptr;
  };
  static std::vector<void*> Contents(CFifo<CPx5000ioPictureDesc>& fifo) {
    std::vector<CPx5000ioPictureDesc> all;
    CPx5000ioPictureDesc d;
    while (fifo.PopFront(&d, 0)) all.push_back(d);
    std::vector<void*> buffers;
    for (const CPx5000ioPictureDesc& e : all) {
      fifo.Push(e);
      buffers.push_back(e.pBuffer);
    }
    return buffers;
  }
  Places Where() {
    Places p{Contents(Engine().m_FreeQueue), Contents(Engine().m_FilledQueue), nullptr};
    if (Engine().m_bHolding) p.held = Engine().m_Held.pBuffer;
    return p;
  }
  void ExpectEachBufferOnce(const Places& p, size_t buffers = CPx5000ioMainFunc::kDescriptors) {
    std::multiset<void*> all(p.free.begin(), p.free.end());
    all.insert(p.filled.begin(), p.filled.end());
    if (p.held) all.insert(p.held);
    EXPECT_EQ(all.size(), buffers);
    EXPECT_EQ(std::set<void*>(all.begin(), all.end()).size(), all.size()) << "a buffer queued twice";
    EXPECT_EQ(all.count(nullptr), 0u);
  }
};

// Channel 1 takes the ready type only while the dual-channel output is on and channel 0 takes
// overlay pictures (types 0 and 2); the first such call starts the writer, later ones start none.
// Channel 0 takes any type whatever the output.
TEST_F(Px5000ioOverlayTest, ChannelOneTakesTheReadyTypeBesideAnOverlayChannelAndStartsOneWriter) {
  const size_t threads = shimsim::thread_start_count();
  struct Case {
    uint32_t t0, result;
  } cases[] = {{1, 0}, {3, 0}, {0, 1}, {2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.t0);
    ASSERT_EQ(Engine().SetVideoPlaybackFrameType(0, c.t0), 1u);
    ASSERT_EQ(Engine().SetVideoPlaybackFrameType(1, 1), 1u);
    EXPECT_EQ(Engine().SetVideoPlaybackFrameType(1, 3), c.result);
    EXPECT_EQ(FrameType(1), c.result ? 3u : 1u);
    EXPECT_EQ(shimsim::thread_start_count() - threads, c.t0 == 1 || c.t0 == 3 ? 0u : 1u);
  }
  ASSERT_NE(Engine().m_hWriterThread, nullptr);
  EXPECT_EQ(shimsim::thread_start(threads).afx_routine, &CPx5000ioMainFunc::VideoChannel1WriteThread);
  EXPECT_EQ(shimsim::thread_start(threads).argument, &Engine());

  ASSERT_EQ(card_->m_pBoardSupport->DisableVideoDualChannelOutput(), 1u);
  EXPECT_EQ(Engine().SetVideoPlaybackFrameType(1, 0), 0u);
  EXPECT_EQ(FrameType(1), 3u);
  EXPECT_EQ(Engine().SetVideoPlaybackFrameType(0, 1), 1u);
  EXPECT_EQ(FrameType(0), 1u);
}

// Each picture written to channel 0 reaches channel 1's next card buffer in 4:2:2, its lines moved
// by the shift: 128 none, 0 128 samples left, 255 127 right, the samples moved in 0x0010. With
// channel 0 in type 0 the writer takes work buffer B, else A.
TEST_F(Px5000ioOverlayTest, PicturesReachChannelOneConvertedAndShifted) {
  struct Case {
    uint32_t shift, t0;
  } cases[] = {{128, 2}, {0, 2}, {255, 2}, {0, 0}};
  for (uint32_t k = 0; k < std::size(cases); k++) {
    const Case& c = cases[k];
    SCOPED_TRACE(::testing::Message() << "shift " << c.shift << " type " << c.t0);
    ASSERT_EQ(Engine().SetCgLineShift(c.shift), 1u);
    Overlay(c.t0);
    const std::vector<uint8_t> picture = Picture(k + 1);
    Engine().WriteOneVideoFrame(0, kPeriod * (k + 1), const_cast<uint8_t*>(picture.data()));
    ASSERT_EQ(Engine().WriterPass(), 1u);
    const std::vector<uint8_t> expected = Expected(picture, c.shift);
    EXPECT_TRUE(Channel1Buffer(k) == expected) << "channel 1's buffer " << k;
    const uint8_t* taken = c.t0 == 0 ? Engine().m_pWorkB : Engine().m_pWorkA;
    EXPECT_EQ(std::memcmp(taken, expected.data(), kPicture422), 0);
    if (c.t0 == 0) {
      const std::vector<uint8_t> unshifted = Expected(picture, 128);
      EXPECT_EQ(std::memcmp(Engine().m_pWorkA, unshifted.data(), kPicture422), 0) << "A keeps the conversion";
    }
  }
  EXPECT_EQ(Engine().SetCgLineShift(256), 0u);
  EXPECT_EQ(Engine().m_uiLineShift, 0u);
}

// With the writer stalled, eight pictures fill every buffer; a ninth waits about 20 ms, then the
// waiting ones are dropped and it takes the oldest one's buffer: the writer then writes it alone.
TEST_F(Px5000ioOverlayTest, ANinthPictureDropsTheBacklogAndTakesTheOldestBuffer) {
  Overlay(2);
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t n = 1; n <= 9; n++) pictures.push_back(Picture(n));
  for (uint32_t n = 1; n <= 8; n++) Engine().WriteOneVideoFrame(0, kPeriod * n, pictures[n - 1].data());
  const Places full = Where();
  ASSERT_EQ(full.filled.size(), 8u);
  const int64_t start = NowMs();
  Engine().WriteOneVideoFrame(0, kPeriod * 9, pictures[8].data());
  EXPECT_GE(NowMs() - start, 20);
  const Places after = Where();
  ExpectEachBufferOnce(after);
  ASSERT_EQ(after.filled.size(), 1u);
  EXPECT_EQ(after.filled[0], full.filled[0]) << "the oldest picture's buffer";
  const uint32_t before = Transfers();
  ASSERT_EQ(Engine().WriterPass(), 1u);
  EXPECT_EQ(Transfers(), before + 1);
  EXPECT_TRUE(Channel1Buffer(0) == Expected(pictures[8], 128));
  ASSERT_EQ(Engine().WriterPass(), 1u);
  EXPECT_EQ(Transfers(), before + 1) << "nothing else was waiting";
}

// While channel 1's buffers are all full the writer leaves the waiting picture queued.
TEST_F(Px5000ioOverlayTest, AFullChannelOneKeepsThePicturesQueued) {
  Overlay(2);
  const std::vector<uint8_t> picture = Picture(1);
  const std::vector<uint8_t> ready(kPicture422);
  uint32_t status = 0, n = 0;
  while (status != CPx5000ioMainFunc::kBufferFull && ++n <= 16) {
    Engine().WriteOneVideoFrameChannel1(1, kPeriod * n, const_cast<uint8_t*>(ready.data()));
    ASSERT_EQ(Engine().GetVideoPlaybackBufferStatus(1, &status), 1u);
  }
  ASSERT_EQ(status, CPx5000ioMainFunc::kBufferFull) << n;
  Engine().WriteOneVideoFrame(0, kPeriod * (n + 1), const_cast<uint8_t*>(picture.data()));
  const uint32_t before = Transfers();
  ASSERT_EQ(Engine().WriterPass(), 1u);
  EXPECT_EQ(Transfers(), before);
  const Places p = Where();
  EXPECT_EQ(p.filled.size(), 1u);
  EXPECT_EQ(p.held, nullptr);
}

// The writer keeps the picture whose write failed out of both queues: the producer's recycling
// cannot hand its buffer out, every buffer stays in one place at each step, and the picture is
// written at the next pass, then the one queued after it.
TEST_F(Px5000ioOverlayTest, ThePictureTheWriterHoldsIsNeverRecycled) {
  Overlay(2);
  std::vector<std::vector<uint8_t>> pictures;
  for (uint32_t n = 1; n <= 9; n++) pictures.push_back(Picture(n));
  Engine().WriteOneVideoFrame(0, kPeriod, pictures[0].data());
  Sim().BridgeChip()->FailTransfer(Transfers() + 1);
  ASSERT_EQ(Engine().WriterPass(), 1u);
  Places p = Where();
  ASSERT_NE(p.held, nullptr) << "the failed picture stays with the writer";
  void* held = p.held;
  ExpectEachBufferOnce(p);
  for (uint32_t n = 2; n <= 9; n++) {
    SCOPED_TRACE(n);
    Engine().WriteOneVideoFrame(0, kPeriod * n, pictures[n - 1].data());
    p = Where();
    ExpectEachBufferOnce(p);
    EXPECT_EQ(p.held, held);
    EXPECT_EQ(std::count(p.free.begin(), p.free.end(), held) + std::count(p.filled.begin(), p.filled.end(), held), 0);
    EXPECT_EQ(std::memcmp(held, pictures[0].data(), kPicture), 0) << "the held picture is not overwritten";
  }
  ASSERT_EQ(p.filled.size(), 1u) << "the ninth picture alone waits";
  ASSERT_EQ(Engine().WriterPass(), 1u);
  EXPECT_EQ(Where().held, nullptr);
  EXPECT_TRUE(Channel1Buffer(0) == Expected(pictures[0], 128));
  ASSERT_EQ(Engine().WriterPass(), 1u);
  EXPECT_TRUE(Channel1Buffer(1) == Expected(pictures[8], 128));
  ExpectEachBufferOnce(Where());
}

// Open commits eight picture buffers; a hundred pictures through producer and writer allocate
// nothing; close without a writer releases all eight, and with one it joins and closes it first.
TEST_F(Px5000ioOverlayTest, PictureBuffersLiveFromOpenToCloseAndPicturesAllocateNothing) {
  EXPECT_EQ(shimsim::live_virtual_blocks(), 8u);
  EXPECT_EQ(Engine().m_hWriterThread, nullptr);
  card_->CloseCard(1);
  EXPECT_EQ(shimsim::live_virtual_blocks(), 0u);
  Drop();
  ASSERT_EQ(Open(), 1u);
  ASSERT_EQ(card_->m_pBoardSupport->EnableVideoDualChannelOutput(), 1u);
  Overlay(2);
  std::map<ULONG, size_t> counts;
  for (const kernelsim::PoolBlockInfo& b : kernelsim::live_block_list()) counts[b.tag] = kernelsim::allocations(b.tag);
  const size_t live = kernelsim::live_blocks();
  const std::vector<uint8_t> picture = Picture(1);
  for (uint32_t n = 1; n <= 100; n++) {
    Engine().WriteOneVideoFrame(0, kPeriod * n, const_cast<uint8_t*>(picture.data()));
    Engine().WriterPass();
  }
  EXPECT_EQ(kernelsim::live_blocks(), live);
  for (const auto& [tag, count] : counts) EXPECT_EQ(kernelsim::allocations(tag), count) << kernelsim::tag_string(tag);
  const size_t closed = shimsim::handles_closed();
  card_->CloseCard(1);
  EXPECT_EQ(shimsim::live_virtual_blocks(), 0u);
  EXPECT_GE(shimsim::handles_closed(), closed + 2) << "the writer's and the exit event's handles";
}

// A picture buffer that could not be committed is never queued: the seven others carry the pictures.
TEST_F(Px5000ioOverlayTest, AnUncommittedPictureBufferIsNeverQueued) {
  Drop();
  kernelsim::fail_allocations(PV_FOURCC("Vamb"), 1, 3);
  ASSERT_EQ(Open(), 1u);
  ASSERT_EQ(card_->m_pBoardSupport->EnableVideoDualChannelOutput(), 1u);
  EXPECT_EQ(shimsim::live_virtual_blocks(), 7u);
  ExpectEachBufferOnce(Where(), 7);
  Overlay(2);
  const std::vector<uint8_t> picture = Picture(1);
  for (uint32_t n = 1; n <= 8; n++) {
    Engine().WriteOneVideoFrame(0, kPeriod * n, const_cast<uint8_t*>(picture.data()));
    ExpectEachBufferOnce(Where(), 7);
  }
  ASSERT_EQ(Engine().WriterPass(), 1u);
  EXPECT_TRUE(Channel1Buffer(0) == Expected(picture, 128));
}

// Without work buffers nothing is written through them: the picture is dropped and its buffer
// freed; channel 0's write still goes on and decides the result.
TEST_F(Px5000ioOverlayTest, MissingWorkBuffersWriteNothing) {
  Overlay(2);
  _aligned_free(Engine().m_pWorkA);
  Engine().m_pWorkA = nullptr;
  const std::vector<uint8_t> picture = Picture(1);
  const uint32_t before = Transfers();
  EXPECT_EQ(Engine().WriteOneVideoFrame(0, kPeriod, const_cast<uint8_t*>(picture.data())), 1u);
  EXPECT_EQ(Transfers() - before, 1u) << "channel 0's write";
  ASSERT_EQ(Engine().WriterPass(), 1u);
  EXPECT_EQ(Transfers() - before, 1u) << "nothing written to channel 1";
  const Places p = Where();
  ExpectEachBufferOnce(p);
  EXPECT_EQ(p.free.size(), 8u);
}

// The input-status monitor copies source 0's lock into control D bit 12 when it changes; the exit
// event ends its passes, and the writer's.
TEST_F(Px5000ioOverlayTest, TheMonitorFollowsSourceZeroIntoControlDBit12) {
  auto d12 = [&] { return (Sim().BridgeFpga()->Peek(kControlD) >> 12) & 1; };
  ASSERT_EQ(Engine().MonitorPass(), 1u);
  EXPECT_EQ(d12(), 1u);
  EXPECT_EQ(Engine().m_uiLastInputStatus, 1u);
  std::string error;
  ASSERT_TRUE(Sim().SetFault("no-signal", "", &error)) << error;
  ASSERT_EQ(Engine().MonitorPass(), 1u);
  EXPECT_EQ(d12(), 0u);
  SetEvent(Engine().m_hExitEvent);
  EXPECT_EQ(Engine().MonitorPass(), 0u);
  EXPECT_EQ(Engine().WriterPass(), 0u);
  EXPECT_EQ(Engine().MonitorInputStatus(), 1u);
}

// Inside the driver (the substitutes inert) the engine has no buffers: nothing is queued, the
// writer's passes end at once, and channel 0's write still answers for the picture.
TEST_F(Px5000ioOverlayTest, InertSubstitutesQueueNothing) {
  Drop();
  shimsim::enable(false);
  ASSERT_EQ(Open(), 1u);
  ASSERT_EQ(card_->m_pBoardSupport->EnableVideoDualChannelOutput(), 1u);
  Overlay(2);
  EXPECT_EQ(Engine().m_pWorkA, nullptr);
  EXPECT_EQ(Engine().m_FreeQueue.IsEmpty(), 1u);
  const std::vector<uint8_t> picture = Picture(1);
  const uint32_t channel0 = Engine().m_apVideoPlayback[0]->WriteOneVideoFrame(int64_t(kPeriod), picture.data());
  EXPECT_EQ(Engine().WriteOneVideoFrame(0, 2 * kPeriod, const_cast<uint8_t*>(picture.data())), channel0);
  EXPECT_EQ(Engine().m_FilledQueue.IsEmpty(), 1u);
  EXPECT_EQ(Engine().WriterPass(), 0u);
}

}  // namespace

