#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Families/Xilinx/CSpiFlashAccess.h"
#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/flash_fixture.h"

using namespace iosdk;

namespace {

// The Xilinx device I/O of a simulated card: a handle for every index; closes are counted.
class HandleDevice : public CXilinxCardDevice {
 public:
  HANDLE CreateDeviceHandle(uint32_t /*index*/, uint32_t /*nameParameter*/) override {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  uint32_t CloseCard() override {
    closes++;
    return CXilinxCardDevice::CloseCard();
  }
  int closes = 0;
};

int64_t Now() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 3) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 13 + seed + (i >> 8));
  return v;
}

// A Px6400 card (SPI configuration flash) reached the driver's way: in both modes the register
// hooks reach the simulated card.
class XilinxFlashTest : public FlashSeamTest {
 protected:
  void SetUp() override {
    FlashSeamTest::SetUp();
    cardsim::CardOverrides o;
    o.read_mode = cardsim::ReadMode::Direct;
    card_ = cardsim::BuildCard("px6400", o);
    ASSERT_TRUE(card_ && card_->Flash());
    ext_ = std::make_unique<SideDeviceExtension>();
    ext_->read_reg_direct = 1;
    PHYSICAL_ADDRESS bar;
    bar.QuadPart = static_cast<LONGLONG>(card_->Config().bar_address[2]);
    ext_->register_length = card_->Config().bar_length[2];
    ext_->register_mapping = MmMapIoSpace(bar, ext_->register_length, MmNonCached);
    ext_ptr_ = ext_.get();
    device_ = std::make_unique<HandleDevice>();
    device_->SetHardwareContext(&ext_ptr_, nullptr);
    access_ = std::make_unique<CSpiFlashAccess>(device_.get());
    prog_ = std::make_unique<CPx6400SpiFlashProgrammer>(0, device_.get());
  }
  void TearDown() override {
    prog_.reset();
    access_.reset();
    device_.reset();
    if (ext_ && ext_->register_mapping) MmUnmapIoSpace(ext_->register_mapping, ext_->register_length);
    ext_.reset();
    card_.reset();
    FlashSeamTest::TearDown();
  }
  cardsim::SpiNorFlash& Flash() { return *card_->Flash(); }
  void SetFaults(void (*set)(cardsim::SpiNorFlash::Faults&)) {
    cardsim::SpiNorFlash::Faults f = Flash().GetFaults();
    set(f);
    Flash().SetFaults(f);
  }

  std::unique_ptr<cardsim::Card> card_;
  std::unique_ptr<SideDeviceExtension> ext_;
  SideDeviceExtension* ext_ptr_ = nullptr;
  std::unique_ptr<HandleDevice> device_;
  std::unique_ptr<CSpiFlashAccess> access_;
  std::unique_ptr<CPx6400SpiFlashProgrammer> prog_;
};

class XilinxFlashFunctional : public XilinxFlashTest {};

TEST_P(XilinxFlashFunctional, WordsLandInFileOrderAndReadBack) {
  ASSERT_TRUE(access_->WriteWord(0x40, 0x44332211));  // image bytes 11 22 33 44
  EXPECT_EQ(Flash().Peek(0x40), 0x11);
  EXPECT_EQ(Flash().Peek(0x43), 0x44);
  uint32_t v = 0;
  ASSERT_TRUE(access_->ReadWord(0x40, &v));
  EXPECT_EQ(v, 0x44332211u);
  EXPECT_TRUE(card_->FlashEngine()->Log().empty());
}

TEST_P(XilinxFlashFunctional, WritePagesKeepsEveryChunkInsideItsPage) {
  std::vector<uint8_t> data = Pattern(600);
  ASSERT_TRUE(access_->WritePages(reinterpret_cast<const uint32_t*>(data.data()), 0x1F0, 600));
  EXPECT_EQ(card_->FlashEngine()->WordWrites(), 150u);
  for (uint32_t i = 0; i < 600; i++) ASSERT_EQ(Flash().Peek(0x1F0 + i), data[i]) << i;
  EXPECT_EQ(Flash().Peek(0x1F0 + 600), 0xFF);
}

struct Chunk {
  uint32_t offset, address, length;
  bool operator==(const Chunk& o) const { return offset == o.offset && address == o.address && length == o.length; }
};

// Page writes: the first chunk runs to its page end, then whole pages, then the rest.
TEST(SpiPageChunks, NoChunkCrossesAPage) {
  struct Case {
    uint32_t address, length;
    std::vector<Chunk> chunks;
  };
  const Case cases[] = {
      {0x1F0, 600, {{0, 0x1F0, 16}, {16, 0x200, 256}, {272, 0x300, 256}, {528, 0x400, 72}}},
      {0x300, 512, {{0, 0x300, 256}, {256, 0x400, 256}}},
      {0x2FC, 4, {{0, 0x2FC, 4}}},
      {0x710000, 0x10000, {}},
  };
  for (const Case& c : cases) {
    std::vector<Chunk> seen;
    EXPECT_TRUE(ForEachPageChunk(c.address, c.length, [&](uint32_t offset, uint32_t address, uint32_t length) {
      seen.push_back({offset, address, length});
      return true;
    }));
    if (c.chunks.empty()) {
      ASSERT_EQ(seen.size(), 256u);
      for (size_t i = 0; i < seen.size(); i++) EXPECT_TRUE(seen[i] == (Chunk{256u * uint32_t(i), 0x710000 + 256u * uint32_t(i), 256}));
    } else {
      EXPECT_TRUE(seen == c.chunks) << std::hex << c.address;
    }
  }
  // A failed chunk ends the walk.
  int calls = 0;
  EXPECT_FALSE(ForEachPageChunk(0x1F0, 600, [&](uint32_t, uint32_t, uint32_t) { return ++calls < 2; }));
  EXPECT_EQ(calls, 2);
}

TEST_P(XilinxFlashFunctional, WriteBytesRewritesTheSectorAndKeepsTheRest) {
  std::vector<uint8_t> old = Pattern(0x10000, 9);
  Flash().Load(old, 0x710000);
  const uint8_t word[4] = {0xDE, 0xAD, 0xBE, 0xEF};
  ASSERT_TRUE(access_->WriteBytes(word, 0x710010, 4));
  EXPECT_EQ(Flash().SectorErases(), 1u);
  EXPECT_EQ(card_->FlashEngine()->WordWrites(), 16384u);
  for (uint32_t i = 0; i < 0x10000; i++) {
    uint8_t expected = i >= 0x10 && i < 0x14 ? word[i - 0x10] : old[i];
    ASSERT_EQ(Flash().Peek(0x710000 + i), expected) << i;
  }
  EXPECT_EQ(Flash().ProgramsNeedingErase(), 0u);
}

TEST_P(XilinxFlashFunctional, WriteBytesAcrossASectorBoundaryRewritesBothSectors) {
  Flash().Load(Pattern(0x20000, 5), 0x20000);
  const uint8_t word[4] = {1, 2, 3, 4};
  ASSERT_TRUE(access_->WriteBytes(word, 0x2FFFE, 4));
  EXPECT_EQ(Flash().SectorErases(), 2u);
  EXPECT_EQ(Flash().Peek(0x2FFFE), 1);
  EXPECT_EQ(Flash().Peek(0x30001), 4);
  EXPECT_EQ(Flash().Peek(0x30002), Pattern(0x20000, 5)[0x10002]);
  EXPECT_EQ(Flash().ProgramsNeedingErase(), 0u);
}

TEST_P(XilinxFlashFunctional, FailedSectorReadStopsBeforeTheErase) {
  Flash().Load(Pattern(0x10000), 0);
  SetFaults([](cardsim::SpiNorFlash::Faults& f) { f.read_never_valid = true; });
  const uint8_t word[4] = {1, 2, 3, 4};
  EXPECT_FALSE(access_->WriteBytes(word, 0x100, 4));
  EXPECT_EQ(Flash().SectorErases(), 0u);
  EXPECT_EQ(Flash().Peek(0x100), Pattern(0x10000)[0x100]);
}

TEST_P(XilinxFlashFunctional, StuckBusyGivesUpAfter101PollsOnTheClock) {
  SetFaults([](cardsim::SpiNorFlash::Faults& f) { f.busy_stuck = true; });
  int64_t start = Now();
  EXPECT_FALSE(access_->EraseSector(0x10000));
  int64_t took = Now() - start;
  EXPECT_EQ(card_->FlashEngine()->BusyPolls(), 101u);
  EXPECT_GE(took, 12100000);
  EXPECT_LT(took, 12500000);
}

TEST_P(XilinxFlashFunctional, WriteThatNeverCompletesIsTriedElevenTimes) {
  SetFaults([](cardsim::SpiNorFlash::Faults& f) { f.write_never_done = true; });
  uint32_t word = 0;
  EXPECT_FALSE(access_->WriteBlock(&word, 0, 6));
  EXPECT_EQ(card_->FlashEngine()->WordWrites(), 11u);
  uint32_t v = 0x1234;
  SetFaults([](cardsim::SpiNorFlash::Faults& f) { f.read_never_valid = true; });
  EXPECT_FALSE(access_->ReadWord(0, &v));
  EXPECT_EQ(v, 0x1234u);
}

TEST_P(XilinxFlashFunctional, ImageAtZeroBulkErasesAndImageElsewhereErasesItsSectors) {
  std::vector<uint8_t> image = Pattern(1001);
  prog_->LoadImageFromBuffer(image.data(), static_cast<uint32_t>(image.size()));
  prog_->SetStartOffset(0);
  ASSERT_EQ(prog_->ProgramAndVerify(), 1u);
  EXPECT_EQ(Flash().BulkErases(), 1u);
  EXPECT_EQ(Flash().SectorErases(), 0u);
  for (size_t i = 0; i < image.size(); i++) ASSERT_EQ(Flash().Peek(i), image[i]);
  for (uint32_t i = 1001; i < 1004; i++) EXPECT_EQ(Flash().Peek(i), 0xFF);  // the last word padded

  std::vector<uint8_t> big = Pattern(150000, 1);
  Flash().Poke(0x1FFFF, 0x12);
  Flash().Poke(0x50000, 0x34);
  prog_->LoadImageFromBuffer(big.data(), static_cast<uint32_t>(big.size()));
  prog_->SetStartOffset(0x20000);
  ASSERT_EQ(prog_->Program(), 1u);
  EXPECT_EQ(Flash().SectorErases(), 3u);  // 0x20000, 0x30000 and 0x40000; their neighbours kept
  EXPECT_EQ(Flash().Peek(0x1FFFF), 0x12);
  EXPECT_EQ(Flash().Peek(0x50000), 0x34);
  ASSERT_EQ(prog_->Verify(), 1u);
  uint32_t state = 0, percent = 0;
  prog_->GetProgress(&state, &percent);
  EXPECT_EQ(state, 3u);
  EXPECT_EQ(percent, 100u);
}

TEST_P(XilinxFlashFunctional, AnUnalignedImageErasesEverySectorItTouches) {
  // 0x2000 bytes at 0x2F000 reach into the sector at 0x30000.
  Flash().Load(std::vector<uint8_t>(0x30000, 0x00), 0x20000);
  std::vector<uint8_t> image = Pattern(0x2000, 5);
  prog_->LoadImageFromBuffer(image.data(), static_cast<uint32_t>(image.size()));
  prog_->SetStartOffset(0x2F000);
  ASSERT_EQ(prog_->Program(), 1u);
  EXPECT_EQ(Flash().SectorErases(), 2u);
  for (size_t i = 0; i < image.size(); i++) ASSERT_EQ(Flash().Peek(0x2F000 + i), image[i]) << i;
  EXPECT_EQ(Flash().Peek(0x40000), 0x00) << "the next sector kept";
  ASSERT_EQ(prog_->Verify(), 1u);
}

TEST_P(XilinxFlashFunctional, RefusesRangesThatWouldEraseWhatTheyDoNotWrite) {
  std::vector<uint8_t> big = Pattern(0x10004);
  prog_->LoadImageFromBuffer(big.data(), static_cast<uint32_t>(big.size()));
  prog_->SetStartOffset(kXilinxSecondRegion);
  EXPECT_EQ(prog_->Program(), 0u);
  prog_->SetStartOffset(0xFFFF00);
  EXPECT_EQ(prog_->Program(), 0u);
  prog_->LoadImageFromBuffer(big.data(), 0);
  prog_->SetStartOffset(0);
  EXPECT_EQ(prog_->ProgramAndVerify(), 0u);
  EXPECT_EQ(Flash().BulkErases() + Flash().SectorErases(), 0u);
}

TEST_P(XilinxFlashFunctional, BadBitFailsTheVerifyAtItsWordWithTheText) {
  std::vector<uint8_t> image(0x200, 0x00);
  SetFaults([](cardsim::SpiNorFlash::Faults& f) {
    f.stuck_address = 0x101;
    f.stuck_bits = 0x80;
  });
  prog_->LoadImageFromBuffer(image.data(), 0x200);
  EXPECT_EQ(prog_->ProgramAndVerify(), 0u);
  EXPECT_TRUE(Printed("SPI-地址0x100 写入值：0x0 读取值:0x8000"));

  // A flipped bit after a good program, and a read that never comes, fail the same way.
  SetFaults([](cardsim::SpiNorFlash::Faults& f) { f.stuck_bits = 0; });
  ASSERT_EQ(prog_->ProgramAndVerify(), 1u);
  Flash().Poke(0x1FC, 0x01);
  EXPECT_EQ(prog_->Verify(), 0u);
  EXPECT_TRUE(Printed("SPI-地址0x1fc"));
  Flash().Poke(0x1FC, 0x00);
  SetFaults([](cardsim::SpiNorFlash::Faults& f) { f.read_never_valid = true; });
  EXPECT_EQ(prog_->Verify(), 0u);
  std::vector<uint8_t> back(16);
  prog_->LoadImageFromBuffer(back.data(), 16);
  EXPECT_EQ(prog_->ReadToImage(), 0u);
}

// A pass that fails still ends its session: the device is closed again, as after a pass that
// succeeds. A word that never completes is tried eleven times before the programming stops.
TEST_P(XilinxFlashFunctional, AFailedPassStillClosesTheDevice) {
  std::vector<uint8_t> image = Pattern(0x200);
  ExpectFailedPassesClose(
      *prog_, Flash(), image,
      {
          {"program, a word never written", &cardsim::SpiNorFlash::Faults::write_never_done,
           &CXilinxSpiFlashProgrammer::Program, 11},
          {"program and verify, a word never written", &cardsim::SpiNorFlash::Faults::write_never_done,
           &CXilinxSpiFlashProgrammer::ProgramAndVerify, 11},
          {"verify, a word never read", &cardsim::SpiNorFlash::Faults::read_never_valid, &CXilinxSpiFlashProgrammer::Verify, 0},
          {"read back, a word never read", &cardsim::SpiNorFlash::Faults::read_never_valid,
           &CXilinxSpiFlashProgrammer::ReadToImage, 0},
      },
      [&] { return card_->FlashEngine()->WordWrites(); }, [&] { return device_->closes; },
      [](CXilinxSpiFlashProgrammer&) {});
}

TEST_P(XilinxFlashFunctional, SingleWordsThroughTheSectorRewrite) {
  ASSERT_EQ(prog_->OpenDevice(), 1u);
  ASSERT_EQ(prog_->WriteFlash(0x20104, 0xCAFEF00D), 1u);
  uint8_t buffer[4] = {};
  ASSERT_EQ(prog_->ReadFlash(0x20104, buffer), 1u);
  uint32_t v;
  memcpy(&v, buffer, 4);
  EXPECT_EQ(v, 0xCAFEF00Du);
  EXPECT_EQ(prog_->EraseSector(0x20000), 1u);
  EXPECT_EQ(Flash().Peek(0x20104), 0xFF);
  EXPECT_EQ(prog_->CloseDevice(), 1u);
}

// Progress read by another thread while a program and verify runs never goes back within a phase.
TEST_P(XilinxFlashFunctional, ProgressSeenFromAnotherThreadRisesWithinEachPhase) {
  std::vector<uint8_t> image = Pattern(4096);
  prog_->LoadImageFromBuffer(image.data(), 4096);
  std::atomic<bool> done{false};
  std::vector<std::pair<uint32_t, uint32_t>> seen;
  std::thread watcher([&] {
    while (!done) {
      uint32_t s = 0, p = 0;
      prog_->GetProgress(&s, &p);
      if (seen.empty() || seen.back() != std::make_pair(s, p)) seen.push_back({s, p});
      std::this_thread::yield();
    }
  });
  EXPECT_EQ(prog_->ProgramAndVerify(), 1u);
  done = true;
  watcher.join();
  uint32_t s = 0, p = 0;
  prog_->GetProgress(&s, &p);
  seen.push_back({s, p});
  for (size_t i = 1; i < seen.size(); i++)
    if (seen[i].first == seen[i - 1].first) EXPECT_GE(seen[i].second, seen[i - 1].second) << i;
  EXPECT_EQ(seen.back(), std::make_pair(3u, 100u));
}

// The whole 8 MB read back word by word through the engine, on the kernel clock.
TEST_P(XilinxFlashFunctional, ReadBackReadsEightMegabytes) {
  std::vector<uint8_t> old = Pattern(0x10000, 7);
  Flash().Load(old, 0);
  Flash().Load(old, kXilinxReadBackLength - 0x10000);
  std::vector<uint8_t> back(kXilinxReadBackLength);
  prog_->LoadImageFromBuffer(back.data(), static_cast<uint32_t>(back.size()));
  card_->FlashEngine()->ResetCounts();
  int64_t start = Now();
  ASSERT_EQ(prog_->ReadToImage(), 1u);
  int64_t took = Now() - start;
  EXPECT_EQ(card_->FlashEngine()->WordReads(), 2097152u);
  EXPECT_GE(took, 6290000000);  // three 100-us pauses per word, each just over its time
  EXPECT_TRUE(std::equal(old.begin(), old.end(), back.begin()));
  EXPECT_TRUE(std::equal(old.begin(), old.end(), back.end() - 0x10000));
  EXPECT_EQ(back[0x400000], 0xFF);
  uint32_t state = 0, percent = 0;
  prog_->GetProgress(&state, &percent);
  EXPECT_EQ(state, 2u);
  EXPECT_EQ(percent, 100u);
}

TEST_P(XilinxFlashTest, InertFileImageIsEmptyAndMemoryImageMovesTheSameRegisters) {
  prog_->LoadImageFromFile(CString("image.bit"));
  EXPECT_EQ(prog_->ProgramAndVerify(), 0u);
  std::vector<uint8_t> image = Pattern(64);
  prog_->LoadImageFromBuffer(image.data(), 64);
  prog_->SetStartOffset(0x30000);
  EXPECT_EQ(prog_->Program(), 1u);
  EXPECT_EQ(card_->FlashEngine()->WordWrites(), 16u);
  // One sector erase (a command, three pulses of 6 accesses, one status read) and 16 words of 27
  // accesses each.
  EXPECT_EQ(card_->FlashEngine()->Accesses(), 16u * 27 + 20);
  EXPECT_EQ(Flash().Peek(0x30000 + 63), image[63]);
}

INSTANTIATE_TEST_SUITE_P(Modes, XilinxFlashTest, ::testing::Values(SdkMode::Inert, SdkMode::Functional), SdkModeName);
INSTANTIATE_TEST_SUITE_P(Modes, XilinxFlashFunctional, ::testing::Values(SdkMode::Functional), SdkModeName);

}  // namespace
