#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "AVStreamDriver/CardAccess/side_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "IOApi/Families/A7/CSpiFlashProgrammer.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "tests/support/flash_fixture.h"

using namespace iosdk;

namespace {

// The A7 device I/O of a simulated card: a handle for every index; resets are counted.
class HandleA7Device : public CA7CardDevice {
 public:
  HANDLE CreateDeviceHandle(uint32_t /*index*/, uint32_t /*nameParameter*/) override {
    return CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
  uint32_t ResetCard() override {
    resets++;
    return CA7CardDevice::ResetCard();
  }
  uint32_t CloseCard() override {
    closes++;
    return CA7CardDevice::CloseCard();
  }
  int resets = 0, closes = 0;
};

int64_t Now() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

std::vector<uint8_t> Pattern(size_t n, uint8_t seed = 3) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; i++) v[i] = static_cast<uint8_t>(i * 11 + seed + (i >> 9));
  return v;
}

class A7FlashTest : public FlashSeamTest {
 protected:
  void Open(const char* row, uint32_t version = 0) {
    cardsim::CardOverrides o;
    if (version) o.fpga_version = version;
    card_ = cardsim::BuildCard(row, o);
    ASSERT_TRUE(card_ && card_->Flash());
    ext_ = std::make_unique<SideDeviceExtension>();
    ext_->read_reg_direct = 1;
    PHYSICAL_ADDRESS bar;
    bar.QuadPart = static_cast<LONGLONG>(card_->Config().bar_address[2]);
    ext_->register_length = card_->Config().bar_length[2];
    ext_->register_mapping = MmMapIoSpace(bar, ext_->register_length, MmNonCached);
    ext_ptr_ = ext_.get();
    device_ = std::make_unique<HandleA7Device>();
    device_->SetHardwareObject(&ext_ptr_, nullptr);
    locks_ = std::make_unique<CCardLockSet>(0);
    fpga_ = std::make_unique<CAioFpga>(device_.get(), locks_.get());
    uint32_t v = 0;
    fpga_->GetFpgaVersion(&v);
    prog_ = std::make_unique<CSpiFlashProgrammer>(0, device_.get(), fpga_.get());
  }
  void TearDown() override {
    prog_.reset();
    fpga_.reset();
    locks_.reset();
    device_.reset();
    if (ext_ && ext_->register_mapping) MmUnmapIoSpace(ext_->register_mapping, ext_->register_length);
    ext_.reset();
    card_.reset();
    FlashSeamTest::TearDown();
  }
  cardsim::SpiNorFlash& Flash() { return *card_->Flash(); }

  std::unique_ptr<cardsim::Card> card_;
  std::unique_ptr<SideDeviceExtension> ext_;
  SideDeviceExtension* ext_ptr_ = nullptr;
  std::unique_ptr<HandleA7Device> device_;
  std::unique_ptr<CCardLockSet> locks_;
  std::unique_ptr<CAioFpga> fpga_;
  std::unique_ptr<CSpiFlashProgrammer> prog_;
};

TEST_P(A7FlashTest, ImageLandsAtTheBaseOfItsFpgaVersion) {
  struct {
    const char* row;
    uint32_t version;
    uint32_t base;
  } cases[] = {{"grabix", 0x70449, 0x300000}, {"narvo", 0x702FF, 0}};
  for (const auto& c : cases) {
    Open(c.row, c.version);
    std::vector<uint8_t> image = Pattern(0x10010);
    Flash().Poke(0x20000, 0x5A);
    prog_->LoadImageFromBuffer(image.data(), static_cast<uint32_t>(image.size()));
    prog_->SetStartOffset(0);
    ASSERT_EQ(prog_->ProgramAndVerify(), 1u) << c.row;
    EXPECT_EQ(prog_->ImageBase(), c.base);
    for (size_t i = 0; i < image.size(); i++) ASSERT_EQ(Flash().Peek(c.base + i), image[i]) << c.row << " " << i;
    EXPECT_EQ(Flash().SectorErases(), 2u) << c.row;
    EXPECT_EQ(Flash().BulkErases(), 0u);
    if (c.base) EXPECT_EQ(Flash().Peek(0), 0xFF);
    EXPECT_EQ(Flash().Peek(0x20000), 0x5A);
    EXPECT_EQ(prog_->IsOpened(), 0u);
    TearDown();
    FlashSeamTest::SetUp();
  }
}

// A stop poll ends ProgramAndVerify at the sector or page in hand: asked before each sector's
// erase and at each page of the programming, it stops the erase before the next sector, or the
// programming at a page end with the pages before it in the flash and the rest still erased; the
// session closes all the same and the programmer says it stopped and how much it programmed.
TEST_P(A7FlashTest, AStopPollEndsTheProgrammingAtThePageInHand) {
  struct Case {
    const char* name;
    int stop_at;  // the poll's call that answers true: sectors are asked first, then pages
    size_t erases;
    uint32_t programmed;
  } cases[] = {
      {"in the erase", 2, 1, 0},
      {"in the programming", 3 + 1 + 10, 3, 10 * 256},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Open("grabix", 0x70449);
    const std::vector<uint8_t> image = Pattern(0x30000);
    Flash().Load(std::vector<uint8_t>(0x30000, 0x00), 0x300000);
    struct Poll {
      int asked, stop_at;
    } poll{0, c.stop_at};
    prog_->SetStopPoll([](void* p) { return ++static_cast<Poll*>(p)->asked >= static_cast<Poll*>(p)->stop_at; },
                       &poll);
    prog_->LoadImageFromBuffer(const_cast<uint8_t*>(image.data()), static_cast<uint32_t>(image.size()));
    prog_->SetStartOffset(0);
    EXPECT_EQ(prog_->ProgramAndVerify(), 0u);
    EXPECT_TRUE(prog_->Stopped());
    EXPECT_EQ(poll.asked, c.stop_at);
    EXPECT_EQ(Flash().SectorErases(), c.erases);
    EXPECT_EQ(prog_->ProgrammedBytes(), c.programmed);
    size_t differ = 0, unerased = 0, untouched = 0;
    for (uint32_t i = 0; i < image.size(); i++) {
      const uint8_t held = Flash().Peek(0x300000 + i);
      if (i < c.programmed) differ += held != image[i];
      else if (i < c.erases * 0x10000) unerased += held != 0xFF;
      else untouched += held != 0x00;
    }
    EXPECT_EQ(differ, 0u);
    EXPECT_EQ(unerased, 0u);
    EXPECT_EQ(untouched, 0u);
    EXPECT_EQ(prog_->IsOpened(), 0u);
    TearDown();
    FlashSeamTest::SetUp();
  }
}

TEST_P(A7FlashTest, MultiPartRunResetsOnceAndClosesAfterTheLastPart) {
  Open("grabix");
  std::vector<uint8_t> whole = Pattern(0x30000);
  ASSERT_EQ(prog_->EraseRange(0x30000, 0, 0), 1u);
  EXPECT_EQ(Flash().SectorErases(), 3u);
  for (uint32_t part = 0; part < 3; part++) {
    prog_->LoadImageFromBuffer(whole.data() + part * 0x10000, 0x10000);
    prog_->SetStartOffset(part * 0x10000);
    ASSERT_EQ(prog_->ProgramOnly(0x30000), 1u) << part;
    EXPECT_EQ(prog_->IsOpened(), part < 2 ? 1u : 0u) << part;
  }
  EXPECT_EQ(device_->resets, 1);
  EXPECT_EQ(device_->closes, 1);
  for (size_t i = 0; i < whole.size(); i += 97) ASSERT_EQ(Flash().Peek(0x300000 + i), whole[i]) << i;
  prog_->LoadImageFromBuffer(whole.data(), 0x30000);
  prog_->SetStartOffset(0);
  EXPECT_EQ(prog_->VerifyOnly(0), 1u);
  // The serial configuration device's Program stops at the silicon id.
  EXPECT_EQ(prog_->Program(), 0u);
}

TEST_P(A7FlashTest, SingleWordRewriteStoresTheWordInByteOrder) {
  Open("grabix");
  Flash().Load(Pattern(0x10000), 0x300000);
  ASSERT_EQ(prog_->OpenDevice(), 1u);
  EXPECT_EQ(prog_->WriteFlash(0x300104, 0x12345678), 1u);
  EXPECT_EQ(Flash().Peek(0x300104), 0x78);
  EXPECT_EQ(Flash().Peek(0x300105), 0x56);
  EXPECT_EQ(Flash().Peek(0x300106), 0x34);
  EXPECT_EQ(Flash().Peek(0x300107), 0x12);
  EXPECT_EQ(Flash().Peek(0x300108), Pattern(0x10000)[0x108]);
  EXPECT_EQ(Flash().SectorErases(), 1u);
  prog_->CloseDevice();
  // A word of the sector that cannot be read stops the rewrite before the erase.
  cardsim::SpiNorFlash::Faults f;
  f.read_never_valid = true;
  Flash().SetFaults(f);
  ASSERT_EQ(prog_->OpenDevice(), 1u);
  EXPECT_EQ(prog_->WriteFlash(0x300104, 0), 0u);
  EXPECT_EQ(Flash().SectorErases(), 1u);
  prog_->CloseDevice();
}

TEST_P(A7FlashTest, SingleWordOperationsReachTheFlashThroughTheRootBoardSupport) {
  Open("grabix");
  Flash().Load(Pattern(0x10000), 0x300000);
  iosdk::CA7BoardSupport board(0, device_.get(), fpga_.get(), locks_.get(), nullptr, prog_.get(), 1, 1, nullptr);
  iosdk::CBoardSupport& base = board;
  uint32_t address = 0x300104;
  uint32_t word = 0;
  EXPECT_EQ(base.SPIRead(&address, &word), 1u);
  const std::vector<uint8_t> pattern = Pattern(0x10000);
  EXPECT_EQ(word, uint32_t(pattern[0x104]) | uint32_t(pattern[0x105]) << 8 | uint32_t(pattern[0x106]) << 16 |
                      uint32_t(pattern[0x107]) << 24);
  EXPECT_EQ(base.SPIWrite(&address, 0x12345678), 1u);
  EXPECT_EQ(Flash().Peek(0x300107), 0x12);
  const size_t erases = Flash().SectorErases();
  EXPECT_EQ(base.SPIFlush(&address), 1u);
  EXPECT_EQ(Flash().SectorErases(), erases + 1);
  EXPECT_EQ(Flash().Peek(0x300107), 0xFF);
}

TEST_P(A7FlashTest, AnUnalignedImageErasesEverySectorItTouches) {
  Open("grabix");
  // 0x2000 bytes at base + 0x2F000 reach into the next sector.
  Flash().Load(std::vector<uint8_t>(0x30000, 0x00), 0x320000);
  std::vector<uint8_t> image = Pattern(0x2000, 5);
  prog_->LoadImageFromBuffer(image.data(), static_cast<uint32_t>(image.size()));
  prog_->SetStartOffset(0x2F000);
  ASSERT_EQ(prog_->ProgramAndVerify(), 1u);
  EXPECT_EQ(Flash().SectorErases(), 2u);
  for (size_t i = 0; i < image.size(); i++) ASSERT_EQ(Flash().Peek(0x32F000 + i), image[i]) << i;
  EXPECT_EQ(Flash().Peek(0x340000), 0x00) << "the next sector kept";
}

// A pass that fails still ends its session: the device is closed again, as after a pass that
// succeeds. A word that never completes is tried eleven times before the programming stops.
TEST_P(A7FlashTest, AFailedPassStillClosesTheDevice) {
  Open("grabix");
  std::vector<uint8_t> image = Pattern(0x200);
  ExpectFailedPassesClose(
      *prog_, Flash(), image,
      {
          {"program and verify, a word never written", &cardsim::SpiNorFlash::Faults::write_never_done,
           &CSpiFlashProgrammer::ProgramAndVerify, 11},
          {"read back, a word never read", &cardsim::SpiNorFlash::Faults::read_never_valid,
           &CSpiFlashProgrammer::ReadToImage, 0},
      },
      [&] { return card_->FlashEngine()->WordWrites(); }, [&] { return device_->closes; },
      [](CSpiFlashProgrammer& p) { EXPECT_EQ(p.IsOpened(), 0u); });
}

TEST_P(A7FlashTest, FreshReadBackOpensFirstAndReadsFromTheBase) {
  Open("grabix");
  std::vector<uint8_t> image = Pattern(kAioReadBackLength);
  Flash().Load(image, 0x300000);
  std::vector<uint8_t> back(kAioReadBackLength, 0);
  prog_->LoadImageFromBuffer(back.data(), kAioReadBackLength);
  int64_t start = Now();
  ASSERT_EQ(prog_->ReadToImage(), 1u);
  double seconds = (Now() - start) / 1e7;
  EXPECT_EQ(card_->FlashEngine()->WordReads(), kAioReadBackLength / 4u);
  EXPECT_GT(seconds, 111.0);
  EXPECT_LT(seconds, 114.0);
  EXPECT_TRUE(back == image);
}

// Images stay in the image region, base up to the second region at 0x710000: one byte more, a
// range past the second region (the part wraps its address) or an erase of either is refused
// before anything is erased or written.
TEST_P(A7FlashTest, ImagesStayInTheirRegion) {
  Open("grabix", 0x70449);
  Flash().Poke(0x710000, 0x5A);
  Flash().Poke(0x000000, 0x5B);
  struct {
    const char* name;
    uint32_t length, offset;
  } refused[] = {
      {"one byte past the region", 0x410001, 0},
      {"into the second region", 0x10001, 0x400000},
      {"after the second region's sector", 0x100, 0x420000},
      {"at the part's end, which wraps to 0", 0x100, 0x500000},
  };
  for (const auto& c : refused) {
    std::vector<uint8_t> image(c.length, 0x11);
    prog_->LoadImageFromBuffer(image.data(), c.length);
    prog_->SetStartOffset(c.offset);
    EXPECT_EQ(prog_->ProgramAndVerify(), 0u) << c.name;
    EXPECT_EQ(prog_->EraseRange(c.length, 0, c.offset), 0u) << c.name;
  }
  EXPECT_EQ(Flash().SectorErases(), 0u);
  EXPECT_EQ(card_->FlashEngine()->WordWrites(), 0u);

  // The last bytes below the second region are the image's.
  std::vector<uint8_t> tail = Pattern(0x10);
  prog_->LoadImageFromBuffer(tail.data(), 0x10);
  prog_->SetStartOffset(0x40FFF0);
  ASSERT_EQ(prog_->ProgramAndVerify(), 1u);
  EXPECT_EQ(Flash().Peek(0x70FFFF), tail[15]);
  EXPECT_EQ(Flash().Peek(0x710000), 0x5A);
  EXPECT_EQ(Flash().Peek(0x000000), 0x5B);
}

INSTANTIATE_TEST_SUITE_P(Modes, A7FlashTest, ::testing::Values(SdkMode::Functional), SdkModeName);

}  // namespace
