// The ADV7611 driver against the receiver model: initialisation at the own maps, mode detection
// over source timings, colour space, self-tests and the EDID loaders.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "CardSim/Chips/Adv7611.h"
#include "IOApi/Chips/CAdv7611.h"
#include "tests/IOApi/Chips/chip_bus_fixture.h"
#include "tests/IOApi/Chips/chip_test_support.h"

namespace {

using cardsim::Adv7611;
using iosdk::CAdv7611;

class Adv7611Test : public ChipBusTest {
 protected:
  void SetUp() override {
    bus_.Attach(&chip0_);
    bus_.Attach(&chip1_);
    chip0_.SetSource(&source_);
  }
  // The input carries the named timing, locked.
  void Use(const char* name) {
    cardsim::SignalMode m;
    ASSERT_TRUE(cardsim::SignalSource::NamedMode(name, &m)) << name;
    source_.SetMode(m);
    source_.SetLocked(true);
  }
  void TearDown() override {
    delete driver_;
    ChipBusTest::TearDown();
  }
  CAdv7611* Make(uint32_t subChannel) {
    delete driver_;
    driver_ = new CAdv7611(&fpga_, &a7_, 0, subChannel);
    return driver_;
  }
  Adv7611& Chip(uint32_t subChannel) { return subChannel & 1 ? chip1_ : chip0_; }

  Adv7611 chip0_{false, [] { return kernelsim::now(); }};
  Adv7611 chip1_{true, [] { return kernelsim::now(); }};
  cardsim::SignalSource source_;
  chiptest::ArrayFpga fpga_;
  CAdv7611* driver_ = nullptr;
};

TEST_F(Adv7611Test, SubChannelOneInitialWritesItsOwnMaps) {
  CAdv7611* rx = Make(1);
  EXPECT_EQ(rx->m_WriteAddress, 0x46);
  const int64_t start = Now();
  rx->Initial();
  EXPECT_GE(ElapsedMs(start), 55 * 0.9);
  EXPECT_EQ(chip1_.Peek(Adv7611::kIo, 0xFD), 0x46);
  EXPECT_EQ(chip1_.Peek(Adv7611::kIo, 0xFB), 0x6A);
  EXPECT_EQ(chip1_.Peek(Adv7611::kCp, 0x3E), 0x80);
  EXPECT_EQ(chip1_.Peek(Adv7611::kHdmi, 0x9B), 0x03);
  EXPECT_EQ(chip1_.Peek(Adv7611::kIo, 0x1B), 0x01);  // multi-channel check
  for (const auto& w : chip1_.Writes()) EXPECT_NE(w.address, 0) << "row reached an unplaced map";
  EXPECT_TRUE(chip0_.Writes().empty());
}

// On sub-channel 1 the picture controls, per-mode tables and output controls reach the receiver's
// own maps, never the base maps the other receiver of the bus answers on.
TEST_F(Adv7611Test, SubChannelOneControlsReachItsOwnMaps) {
  Make(0)->Initial();
  CAdv7611* rx = Make(1);
  rx->Initial();
  const size_t base_writes = chip0_.Writes().size();
  struct Case {
    const char* name;
    void (*apply)(CAdv7611*);
    int map;
    uint8_t reg, value;
  };
  const Case cases[] = {
      {"contrast", [](CAdv7611* r) { r->SetContrast(0x40); }, Adv7611::kCp, 0x3A, 0x40},
      {"brightness", [](CAdv7611* r) { r->SetBrightness(0x10); }, Adv7611::kCp, 0x3C, 0x90},
      {"hue", [](CAdv7611* r) { r->SetHue(0x20); }, Adv7611::kCp, 0x3D, 0xA0},
      {"saturation", [](CAdv7611* r) { r->SetSaturationEx(0x30, 0); }, Adv7611::kCp, 0x3B, 0x30},
      {"mode table", [](CAdv7611* r) { r->SetVideoMode(44); }, Adv7611::kIo, 0x00, 0x1E},
      {"tristate", [](CAdv7611* r) { r->SetTristate(0x80); }, Adv7611::kIo, 0x15, 0x80},
      {"free run", [](CAdv7611* r) { r->SetFreeRun(0x05); }, Adv7611::kCp, 0xBF, 0x05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.apply(rx);
    EXPECT_EQ(chip1_.Peek(c.map, c.reg), c.value);
  }
  EXPECT_EQ(chip0_.Writes().size(), base_writes);
}

TEST_F(Adv7611Test, DetectsTheModeOfEachSourceTiming) {
  struct Case {
    const char* source;
    uint32_t mode;
  } cases[] = {
      {"1080p60", 44},    {"1080p59.94", 43}, {"1080i59.94", 33}, {"1080p23.98", 37}, {"2048x1080p24", 45},
      {"PAL", 1},         {"480p", 3},        {"1920x1200", 115}, {"2000x1000", 120}, {"1080i50", 31},
      {"720p50", 14},     {"720p29.97", 120}, {"1366x768", 106},
  };
  CAdv7611* rx = Make(0);
  rx->Initial();
  for (const Case& c : cases) {
    Use(c.source);
    uint32_t mode = 0xFFFF, width = 0, height = 0, interlaced = 9;
    uint8_t rate = 0;
    EXPECT_EQ(rx->GetInputVideoMode(&mode, &width, &height, &rate, &interlaced), 1u) << c.source;
    EXPECT_EQ(mode, c.mode) << c.source;
    EXPECT_EQ(width, source_.Mode().width) << c.source;
    EXPECT_EQ(height, source_.Mode().height) << c.source;
    EXPECT_EQ(interlaced, source_.Mode().interlaced ? 1u : 0u) << c.source;
  }
}

TEST_F(Adv7611Test, FailedMeasurementsGiveModeZeroAndLeaveOutputsUntouched) {
  CAdv7611* rx = Make(0);
  rx->Initial();
  cardsim::SignalMode no_block;
  ASSERT_TRUE(cardsim::SignalSource::NamedMode("1080p60", &no_block));
  no_block.total_width = 0;  // no line rate: block length 0
  struct Case {
    const char* what;
    bool locked;
  } cases[] = {{"block length 0", true}, {"no signal", false}};
  for (const Case& c : cases) {
    source_.SetMode(no_block);
    source_.SetLocked(c.locked);
    uint32_t mode = 7, width = 11, height = 12, interlaced = 13;
    uint8_t rate = 14;
    EXPECT_EQ(rx->GetInputVideoMode(&mode, &width, &height, &rate, &interlaced), 0u) << c.what;
    EXPECT_EQ(mode, 0u) << c.what;
    EXPECT_EQ(width, 11u);
    EXPECT_EQ(height, 12u);
    EXPECT_EQ(rate, 14);
    EXPECT_EQ(interlaced, 13u);
  }
}

TEST_F(Adv7611Test, OverlappingWindowsPickTheNearerNominalWidth) {
  CAdv7611* rx = Make(0);
  rx->Initial();
  struct Case {
    uint32_t width, mode;
  } cases[] = {{1350, 105}, {1360, 105}, {1363, 105}, {1364, 106}, {1366, 106}, {1376, 106}};
  for (const Case& c : cases) {
    Use("1366x768");
    cardsim::SignalMode m = source_.Mode();
    m.width = c.width;
    source_.SetMode(m);
    uint32_t mode = 0;
    EXPECT_EQ(rx->GetInputVideoMode(&mode, nullptr, nullptr, nullptr, nullptr), 1u);
    EXPECT_EQ(mode, c.mode) << c.width;
  }
}

TEST_F(Adv7611Test, PerModeTablesAndColourSpace) {
  CAdv7611* rx = Make(0);
  rx->Initial();
  EXPECT_EQ(rx->SetVideoMode(44), 1u);
  EXPECT_EQ(chip0_.Peek(Adv7611::kIo, 0x00), 0x1E);
  EXPECT_EQ(chip0_.Peek(Adv7611::kIo, 0x01), 0x05);
  const size_t writes = chip0_.Writes().size();
  EXPECT_EQ(rx->SetVideoMode(12), 1u);
  EXPECT_EQ(rx->SetVideoMode(11), 1u);
  EXPECT_EQ(chip0_.Writes().size(), writes);
  rx->SetBrightness(0);
  EXPECT_EQ(chip0_.Peek(Adv7611::kCp, 0x3C), 0x80);

  Use("1080p60");
  source_.SetColour(1);  // RGB full range
  rx->SetColorSpace(0, 0);
  EXPECT_EQ(chip0_.Peek(Adv7611::kIo, 0x02), 0xF2);
  source_.SetColour(4);  // xvYCC
  rx->SetColorSpace(0, 0);
  EXPECT_EQ(chip0_.Peek(Adv7611::kIo, 0x02), 0xF5);
}

TEST_F(Adv7611Test, SelfTestsLeaveTheRegistersAsTheyWere) {
  CAdv7611* rx = Make(0);
  rx->Initial();
  rx->SetVideoMode(44);
  const uint8_t io00 = chip0_.Peek(Adv7611::kIo, 0x00);
  const uint8_t eq = chip0_.Peek(Adv7611::kHdmi, 0x8D);
  iosdk::CString text;
  EXPECT_EQ(rx->RegLogTest(1, text), 1u);
  EXPECT_EQ(rx->m_PassCount, 7u);
  EXPECT_EQ(rx->RegTest(), 1u);
  EXPECT_EQ(chip0_.Peek(Adv7611::kIo, 0x00), io00);
  EXPECT_EQ(chip0_.Peek(Adv7611::kHdmi, 0x8D), eq);
  EXPECT_EQ(rx->Diagnose(text), 0u);  // the mode table changed IO 0x00 since Initial
  rx->Initial();
  EXPECT_EQ(rx->Diagnose(text), 1u);
}

// ---- EDID

std::array<uint8_t, 256> Image(const uint8_t* table) {
  std::array<uint8_t, 256> image{};
  for (size_t n = 0; n < 256; ++n) image[n] = table[3 + 3 * n + 2];
  return image;
}

uint8_t Sum(const std::array<uint8_t, 256>& e, size_t from) {
  uint32_t sum = 0;
  for (size_t i = from; i < from + 128; ++i) sum += e[i];
  return static_cast<uint8_t>(sum);
}

TEST_F(Adv7611Test, LoadersPatchTheIdentityIntoAValidImage) {
  CAdv7611* rx = Make(0);
  rx->Initial();
  const auto builtin_a = Image(CAdv7611::EdidTableA());
  for (int loader = 0; loader < 3; ++loader) {
    std::array<uint8_t, 256> buffer = Image(CAdv7611::EdidTableB());
    if (loader == 0) rx->UpdateEdid(0x7000, 0x1234, 23, 10);
    if (loader == 1) rx->UpdateEdidEx(0x7000, 0x1234, 23, 10);
    if (loader == 2) rx->WriteEdidBuffer(buffer.data(), 0x7000, 0x1234, 23, 10);
    std::array<uint8_t, 256> seen{};
    ASSERT_TRUE(chip0_.SourceReadsEdid(&seen)) << loader;
    const uint8_t id[] = {0x52, 0xCC, 0x00, 0x70, 0x34, 0x12, 0x00, 0x00, 0x0A, 0x21};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[8 + i], id[i]) << loader << " byte " << 8 + i;
    const uint8_t header[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(seen[i], header[i]);
    EXPECT_EQ(seen[18], 1);
    EXPECT_EQ(seen[19], 3);
    EXPECT_EQ(std::string(seen.begin() + 95, seen.begin() + 108), "TVL-7000\n    ");
    EXPECT_EQ(Sum(seen, 0), 0);
    EXPECT_EQ(Sum(seen, 128), 0);
  }
  EXPECT_EQ(Image(CAdv7611::EdidTableA()), builtin_a);  // the shared image is never patched
}

TEST_F(Adv7611Test, ProductNibblesAboveNineGiveTheCharactersAfterNine) {
  std::array<uint8_t, 256> image = Image(CAdv7611::EdidTableA());
  CAdv7611::PatchEdid(image.data(), 0x12AB, 1, 23, 1);
  EXPECT_EQ(std::string(image.begin() + 95, image.begin() + 103), "TVL-12:;");
}

TEST_F(Adv7611Test, SubChannelOneBufferLoadUsesItsOwnMapsAndPulsesHotPlug) {
  CAdv7611* rx = Make(1);
  rx->Initial();
  std::array<uint8_t, 256> buffer = Image(CAdv7611::EdidTableA());
  const size_t before = chip1_.Writes().size();
  const int64_t start = Now();
  rx->WriteEdidBuffer(buffer.data(), 0x7000, 1, 23, 1);
  EXPECT_GE(ElapsedMs(start), 261 * 0.9 + 500);
  bool edid = false, ksv = false;
  for (size_t i = before; i < chip1_.Writes().size(); ++i) {
    edid |= chip1_.Writes()[i].address == 0x6E;
    ksv |= chip1_.Writes()[i].address == 0x66;
  }
  EXPECT_TRUE(edid);
  EXPECT_TRUE(ksv);
  ASSERT_EQ(chip1_.HotPlugEdges().size(), 2u);
  EXPECT_FALSE(chip1_.HotPlugEdges()[0].high);
  EXPECT_TRUE(chip1_.HotPlugEdges()[1].high);
  const double low_ms = double(chip1_.HotPlugEdges()[1].time - chip1_.HotPlugEdges()[0].time) / 10000.0;
  EXPECT_GE(low_ms, 200.0);
  EXPECT_LT(low_ms, 210.0);
  EXPECT_EQ(chip1_.Peek(Adv7611::kKsv, 0x74), 0x03);
}

}  // namespace
