// The ADV7842 driver against its model: the input tables row by row with their pauses, LockInit,
// the VGA PLL and line-length steps, status, picture controls, equaliser, self-tests, interrupts
// and the EDID load with its hot-plug cycle.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <set>
#include <string>

#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Chips/adv_receiver_fixture.h"
#include "tests/IOApi/Chips/edid_check.h"

namespace {

using advtest::AdvReceiverTest;
using advtest::Named;
using advtest::RowText;
using cardsim::Adv7842;
using iosdk::CAdv7842;

constexpr int64_t kMs = 10000;        // 100-ns units
constexpr int64_t kOneMs = 9000;      // Sleep(1): a stall of 18 x 50 us
const std::string kPrologue =
    "40:FF=80 40:F1=90 40:F2=94 40:F3=84 40:F4=80 40:F5=7C 40:F8=4C 40:F9=64 40:FA=6C 40:FB=68 40:FD=44 40:FE=48";

class Adv7842Test : public AdvReceiverTest {
 protected:
  void SetUp() override {
    AdvReceiverTest::SetUp();
    rx_ = Make7842();
  }
  // The rows written by `op` and the pause after each (100-ns units).
  std::string Run(const std::function<void()>& op, std::vector<int64_t>* pauses = nullptr) {
    const size_t from = chip7842_.Writes().size();
    const int64_t start = Now();
    op();
    const auto& w = chip7842_.Writes();
    if (pauses != nullptr) {
      pauses->clear();
      for (size_t i = from; i < w.size(); ++i)
        pauses->push_back((i + 1 < w.size() ? w[i + 1].time : Now()) - w[i].time);
    }
    elapsed_ = Now() - start;
    return RowText(w, from);
  }
  CAdv7842* rx_ = nullptr;
  int64_t elapsed_ = 0;
};

TEST_F(Adv7842Test, InputTablesWriteTheirRowsWithTheirPauses) {
  struct Case {
    const char* name;
    void (CAdv7842::*op)();
    std::string rows;
    bool one_pause;  // 10 ms after the reset row only; else 1 ms after every row
  } cases[] = {
      {"cvbs", &CAdv7842::SelectCvbsInput,
       kPrologue + " 40:00=01 40:01=00 40:02=F4 40:03=00 40:0C=40 40:15=B0 40:19=83 40:33=40 4C:0C=1F 4C:12=63 "
                   "4C:00=0E 4C:02=80 4C:03=B0 94:7A=A5 94:7B=8F 94:60=01 94:97=00 94:B2=6C 90:00=7F 90:01=00 "
                   "90:03=E4 90:04=0B 90:05=C3 90:06=FE 90:12=00 90:A7=00",
       true},
      {"yc", &CAdv7842::SelectYcInput,
       kPrologue + " 40:00=09 40:01=00 40:02=F4 40:03=00 40:0C=40 40:15=B0 40:19=83 40:33=40 4C:0C=1F 4C:12=63 "
                   "4C:00=0A 4C:02=86 4C:03=A0 4C:04=C0 94:7A=A5 94:7B=8F 94:60=01 94:97=00 94:AA=05 94:B0=CC "
                   "94:B2=6C 90:00=7F 90:01=00 90:03=E3 90:04=E8 90:05=C4 90:06=DC 90:12=00 90:A7=00",
       true},
      {"yuv", &CAdv7842::SelectYuvInput,
       kPrologue + " 40:02=F4 40:03=81 40:05=2C 40:06=A6 40:0C=40 40:15=B0 44:40=5C 44:C3=33 4C:0C=1F 4C:12=63 "
                   "4C:00=80 4C:02=01 4C:05=07 40:00=14 40:01=11 44:73=EA 44:74=8A 44:75=A2 44:76=A8 40:40=F1 "
                   "40:87=4A 40:46=9D",
       false},
      {"hdmi", &CAdv7842::SelectHdmiInput,
       kPrologue + " 40:00=02 40:01=06 40:02=F4 40:05=2C 68:C1=FF 68:C2=FF 68:C3=FF 68:C4=FF 68:C5=00 68:C6=00 "
                   "68:C0=FF 40:0C=40 40:14=3F 40:15=80 40:33=43 44:BA=01 44:3E=00 4C:00=FF 4C:01=FE 4C:B5=01 "
                   "68:00=32 68:01=18 68:0D=34 68:1A=8A 68:3D=10 68:44=85 68:46=1F 68:60=88 68:61=88 68:6C=18 "
                   "68:57=B6 68:58=03 68:67=20 68:75=10 68:85=1F 68:87=70 68:89=04 68:8A=1E 68:93=04 68:94=1E "
                   "68:9D=02 68:99=A1 68:9B=09 68:C9=01 40:03=81 40:19=80 40:40=F1 40:87=4A 40:46=9D 44:6C=00 "
                   "68:91=1E",
       false},
      {"yuv auto", &CAdv7842::YUVAuto,
       kPrologue + " 40:02=F4 40:03=81 40:05=2C 40:0C=40 40:15=B0 44:85=0B 44:C3=39 4C:0C=1F 4C:12=63 4C:00=80 "
                   "4C:02=C0 4C:03=45 4C:04=60 40:00=07 40:01=82 44:81=D0 44:91=00 40:19=83 40:33=40 44:85=1B "
                   "44:C3=33 4C:C8=33 44:73=EA 44:74=8A 44:75=A2 44:76=A8 40:16=C3 40:17=5A 40:40=F1 40:87=4A "
                   "40:46=9D",
       false},
      {"yuv without interrupt", &CAdv7842::SelectYuvInputNoInterrupt,
       kPrologue + " 40:02=F4 40:03=81 40:05=2C 40:06=A6 40:0C=40 40:15=B0 44:40=5C 44:73=EA 44:74=8A 44:75=A2 "
                   "44:76=A8 44:C3=33 4C:0C=1F 4C:12=63 4C:00=80 4C:02=01 4C:05=07 40:00=14 40:01=11 4C:06=20 "
                   "4C:07=1F",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int64_t> pauses;
    EXPECT_EQ(Run([&] { (rx_->*c.op)(); }, &pauses), c.rows);
    for (size_t i = 0; i < pauses.size(); ++i)
      EXPECT_EQ(pauses[i], c.one_pause ? (i == 0 ? 10 * kMs : 0) : kOneMs) << "after row " << i + 1;
  }
  EXPECT_EQ(rx_->m_ulSelectedInput, 2u);  // the last composite or S-video selection
}

TEST_F(Adv7842Test, LockInitWritesOncePerSelection) {
  const std::string lock_init =
      kPrologue + " 40:0C=40 68:C1=FF 68:C2=FF 68:C3=FF 68:C4=FF 68:C5=00 68:C6=00 68:C0=FF 68:0D=34 68:3D=10 "
                  "68:44=85 68:46=1F 68:60=88 68:61=88 68:6C=18 68:57=B6 68:58=03 68:75=10 68:85=1F 68:87=70 "
                  "68:89=04 68:8A=1E 68:93=04 68:94=1E 68:9D=02 68:99=A1 68:9B=09 68:00=32 68:01=18 40:15=80 "
                  "68:91=1F";
  EXPECT_EQ(rx_->m_ulSelectedInput, CAdv7842::kNoInput);
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), lock_init);
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), "");
  rx_->SelectHdmiInput();
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), lock_init);
  EXPECT_EQ(elapsed_, 43 * kOneMs);
  rx_->Initial();
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), lock_init);
}

TEST_F(Adv7842Test, VgaSelectionKeepsThePllDividerAndSetsTheLineLength) {
  Use(graphics_, Named("1024x768"));
  rx_->SetPllDivider(2200);
  const size_t from = chip7842_.Writes().size();
  const int64_t start = Now();
  rx_->SelectVgaInput();
  EXPECT_EQ(Now() - start, 39 * kOneMs + 200 * kMs);
  uint32_t divider = 0;
  rx_->GetPllDivider(&divider);
  EXPECT_EQ(divider, 2200u);
  // The table after the divider was read, the divider (2200) restored, then for 806 lines N = 593.
  EXPECT_EQ(RowText(chip7842_.Writes(), from),
            kPrologue + " 40:02=F4 40:03=81 40:05=2C 40:0C=40 40:15=B0 44:85=0B 44:C3=39 4C:0C=1F 4C:12=63 4C:00=80 "
                        "4C:02=00 40:00=07 40:01=82 40:16=C3 40:17=5A 44:81=D0 44:91=00 40:19=83 40:33=40 4C:C8=33 "
                        "44:73=EA 44:74=8A 44:75=A2 44:76=A8 40:40=F1 40:87=4A 40:46=9D "
                        "40:17=98 40:16=C8 44:90=51 44:8F=02 44:AC=60 44:AB=32");
  // No graphics lines: the fixed values, in their order.
  graphics_.SetLocked(false);
  rx_->SelectVgaInput();
  EXPECT_EQ(RowText(chip7842_.Writes(), chip7842_.Writes().size() - 4), "44:8F=41 44:90=81 44:AB=4D 44:AC=30");
}

TEST_F(Adv7842Test, PictureControlsEnableTheColourControlsFirst) {
  rx_->SelectHdmiInput();
  struct Case {
    const char* name;
    std::function<void()> op;
    std::string rows;
  } cases[] = {
      {"hue 0", [&] { rx_->SetHue(0); }, "44:3E=80 44:3D=A6"},
      {"hue 255", [&] { rx_->SetHue(255); }, "44:3E=80 44:3D=59"},
      {"brightness 0x90", [&] { rx_->SetBrightness(0x90); }, "44:3E=80 44:3C=10"},
      {"contrast", [&] { rx_->SetContrast(0x42); }, "44:3E=80 44:3A=42"},
      {"saturation 1", [&] { rx_->SetSaturationEx(0x33, 1); }, "44:3E=80 44:3B=33"},
      {"saturation 2", [&] { rx_->SetSaturationEx(0x33, 2); }, "44:3E=80"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.op), c.rows) << c.name;
}

TEST_F(Adv7842Test, EqualiserClampsTheValueAndOutputFormatsGoWithoutTheTableLock) {
  rx_->SelectHdmiInput();
  iosdk::EqSettings eq{1, 1, 0, 30, 0};
  EXPECT_EQ(Run([&] { rx_->SetEq(&eq); }), "68:96=01 68:90=17 68:91=1E");
  EXPECT_EQ(eq.value, 23u);
  iosdk::EqSettings read{0, 0, 0, 0, 0};
  rx_->GetEq(&read);
  EXPECT_EQ(read.enable, 1u);
  EXPECT_EQ(read.value, 23u);
  EXPECT_EQ(read.value2, 0x1Eu);
  std::vector<int64_t> pauses;
  EXPECT_EQ(Run([&] { rx_->SetDefaultEq(); }, &pauses), "68:96=00 68:8D=0B 68:8E=1E");
  EXPECT_EQ(pauses, (std::vector<int64_t>{kOneMs, kOneMs, kOneMs}));
  EXPECT_EQ(Run([&] { rx_->ApplyHwColorSpace(8); }), "40:03=80 40:05=2C 40:06=A0");
  EXPECT_EQ(Run([&] { rx_->ApplyHwColorSpace(3); }), "40:03=40 40:05=28 40:06=20");
  EXPECT_EQ(Run([&] { rx_->ApplyHwColorSpace(5); }), "");
}

TEST_F(Adv7842Test, StatusFromTheInputsAndZeroFromAFailedRead) {
  rx_->SelectCvbsInput();
  uint32_t standard = 7;
  EXPECT_EQ(rx_->GetLockStatus(), 0u);
  EXPECT_EQ(rx_->GetInputStandard(&standard), 0u);
  EXPECT_EQ(standard, 7u);
  for (const auto& [name, expected] : {std::pair{"PAL", 1u}, std::pair{"NTSC", 0u}}) {
    Use(composite_, Named(name));
    EXPECT_EQ(rx_->GetLockStatus(), 1u) << name;
    EXPECT_EQ(rx_->GetInputStandard(&standard), 1u) << name;
    EXPECT_EQ(standard, expected) << name;
  }
  rx_->SelectHdmiInput();
  Use(hdmi_, Named("1080p60"));
  EXPECT_EQ(rx_->GetHdmiLockStatus(), 1u);
  EXPECT_EQ(rx_->GetYuvLockStatus(), 0u);  // no analog signal
  Use(component_, Named("720p60"));
  EXPECT_EQ(rx_->GetAnalogLockStatus(), 0u);  // component: no graphics syncs
  EXPECT_EQ(rx_->GetYuvLockStatus(), 0u);     // HDMI locked
  hdmi_.SetLocked(false);
  EXPECT_EQ(rx_->GetYuvLockStatus(), 1u);
  Use(graphics_, Named("1024x768"));
  EXPECT_EQ(rx_->GetAnalogLockStatus(), 1u);
  EXPECT_EQ(rx_->GetYuvLockStatus(), 0u);
  // The chip stops answering: every failed status read counts as clear.
  hdmi_.SetLocked(true);
  graphics_.SetLocked(false);
  chip7842_.NakAddressAfter(0);
  EXPECT_EQ(rx_->GetHdmiLockStatus(), 0u);
  EXPECT_EQ(rx_->GetAnalogLockStatus(), 0u);
  EXPECT_EQ(rx_->GetYuvLockStatus(), 0u);
  EXPECT_EQ(rx_->GetLockStatus(), 0u);
}

TEST_F(Adv7842Test, SelfTestsRestoreTheRegistersTheyTry) {
  rx_->SelectHdmiInput();
  const uint8_t regs[][2] = {{Adv7842::kIo, 0x00}, {Adv7842::kIo, 0x01}, {Adv7842::kIo, 0x03},
                             {Adv7842::kIo, 0x19}, {Adv7842::kHdmi, 0xC1}, {Adv7842::kHdmi, 0xC2}};
  uint8_t before[6];
  for (int i = 0; i < 6; ++i) before[i] = chip7842_.Peek(regs[i][0], regs[i][1]);
  EXPECT_EQ(rx_->RegTest(), 1u);
  rx_->m_PassCount = 1000;
  iosdk::CString text;
  EXPECT_EQ(rx_->RegLogTest(1, text), 1u);
  EXPECT_EQ(rx_->m_PassCount, 0u);  // reached 1002 exactly
  EXPECT_EQ(rx_->RegLogTest(1, text), 1u);
  EXPECT_EQ(rx_->m_PassCount, 2u);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(chip7842_.Peek(regs[i][0], regs[i][1]), before[i]) << i;
}

TEST_F(Adv7842Test, InterruptsAndTheirFailures) {
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->ReSetInterrupt(), 1u); }), "40:85=4A 40:44=9D");
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->EnableInterrupt(), 1u); }), "40:40=F1 40:87=4A 40:46=9D");
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->DisableInterrupt(), 1u); }), "40:40=20 40:46=00");
  chip7842_.NakAddresses(0, 1);  // the first write fails: nothing more is written
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->EnableInterrupt(), 0u); }), "");
  CAdv7842 no_master(nullptr, nullptr, 0);
  EXPECT_EQ(no_master.ReSetInterrupt(), 0u);
  EXPECT_EQ(no_master.EnableInterrupt(), 0u);
  EXPECT_EQ(no_master.DisableInterrupt(), 0u);
}

TEST_F(Adv7842Test, EdidLoadPatchesACopyAndCyclesHotPlug) {
  rx_->SelectHdmiInput();
  std::array<uint8_t, 256> builtin{};
  for (size_t n = 0; n < 256; ++n) builtin[n] = CAdv7842::BuiltInEdid()[n];
  const int64_t start = Now();
  EXPECT_EQ(rx_->UpdateEdid(0x7000, 0x12345, 24, 10), 1u);
  EXPECT_EQ(Now() - start, 265 * kOneMs + 500 * kMs);
  std::array<uint8_t, 256> seen{};
  ASSERT_TRUE(chip7842_.SourceReadsEdid(&seen));
  const uint8_t id[] = {0x52, 0xCC, 0x00, 0x70, 0x45, 0x23, 0x01, 0x00, 0x0A, 0x22};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[8 + i], id[i]) << "byte " << 8 + i;
  EXPECT_EQ(std::string(seen.begin() + 95, seen.begin() + 108), "TVL-7000\n    ");
  uint32_t sum0 = 0, sum1 = 0;
  for (int i = 0; i < 128; ++i) sum0 += seen[i], sum1 += seen[128 + i];
  EXPECT_EQ(sum0 % 256, 0u);
  EXPECT_EQ(sum1 % 256, 0u);
  const auto& edges = chip7842_.HotPlugEdges();
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_FALSE(edges[0].high);
  EXPECT_EQ((edges[1].time - edges[0].time) / kMs, 200);
  for (size_t n = 0; n < 256; ++n) EXPECT_EQ(CAdv7842::BuiltInEdid()[n], builtin[n]) << n;

  const std::string report = edidcheck::RunEdidDecode(seen);
  ASSERT_NE(report.find("EDID conformity"), std::string::npos) << "edid-decode did not run:\n" << report;
  for (const char* expected : {"Manufacturer: TVL", "Model: 28672", "Serial Number: 74565", "Made in: week 10 of 2024",
                               "Display Product Name: 'TVL-7000'", "Vendor-Specific Data Block (HDMI), OUI 00-0C-03"})
    EXPECT_NE(report.find(expected), std::string::npos) << expected;
  // Findings that follow from the built-in EDID's fixed fields: its range limits against the
  // listed timings, the detailed timings' image size against the display size, its primaries with
  // the sRGB flag, the second timing's blanking against DMT, the data blocks without a VCDB.
  const std::set<std::string> allowed = {
      "Base EDID: The DTD max image size is 708x398mm, which is larger than the display size 480.0x270.0mm.",
      "Basic Display Parameters & Features: sRGB is signaled, but the chromaticities do not match.",
      "Detailed Timing Descriptor #1: Mismatch of image size 708x398 mm vs display size 480x270 mm.",
      "Detailed Timing Descriptor #2: DTD is similar but not identical to DMT 0x44.",
      "Detailed Timing Descriptor #2: Mismatch of image size 708x398 mm vs display size 480x270 mm.",
      "Detailed Timing Descriptor #3: Mismatch of image size 708x398 mm vs display size 480x270 mm.",
      "IT Video Formats are overscanned by default, but normally this should be underscanned.",
      "CTA-861: Multiple native progressive timings are defined.",
      "Missing VCDB, needed for Set Selectable RGB Quantization to avoid interop issues.",
      "Base EDID: Some timings are out of range of the Monitor Ranges:",
      "Vertical Freq: 24.000 - 87.850 Hz (Monitor: 25.000 - 120.000 Hz)",
      "Maximum Clock: 193.250 MHz (Monitor: 170.000 MHz)",
  };
  for (const std::string& finding : edidcheck::Findings(report)) EXPECT_TRUE(allowed.count(finding)) << finding;
}

TEST_F(Adv7842Test, BufferLoadPatchesTheCallersBufferAndNamesDigitsAboveNineByTheirCode) {
  rx_->SelectHdmiInput();
  std::array<uint8_t, 256> buffer{};
  for (size_t n = 0; n < 256; ++n) buffer[n] = CAdv7842::BuiltInEdid()[n];
  buffer[8] = 0x11;
  buffer[9] = 0x22;
  EXPECT_EQ(rx_->WriteEdidBuffer(buffer.data(), 0x70A0, 1, 24, 10), 1u);
  EXPECT_EQ(buffer[8], 0x52);
  EXPECT_EQ(buffer[9], 0xCC);
  std::array<uint8_t, 256> seen{};
  ASSERT_TRUE(chip7842_.SourceReadsEdid(&seen));
  EXPECT_EQ(seen, buffer);
  EXPECT_EQ(std::string(seen.begin() + 95, seen.begin() + 103), "TVL-70:0");
  EXPECT_EQ(chip7842_.Peek(Adv7842::kRepeater, 0x77), 0x0F);
}

TEST_F(Adv7842Test, TwoCardsLoadingTogetherKeepTheirOwnIdentities) {
  cardsim::I2cBus other_bus;
  Adv7842 other_chip{[] { return kernelsim::now(); }};
  other_bus.Attach(&other_chip);
  advtest::FillingA7Iic other_iic{other_bus};
  CAdv7842 other(nullptr, &other_iic, 0);
  rx_->SelectHdmiInput();
  other.SelectHdmiInput();
  struct Load {
    CAdv7842* rx;
    uint32_t product;
  } loads[] = {{rx_, 0x7000}, {&other, 0x7001}};
  for (Load& load : loads) {
    HANDLE thread = nullptr;
    ASSERT_EQ(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr,
                                   [](PVOID context) {
                                     auto* l = static_cast<Load*>(context);
                                     l->rx->UpdateEdid(l->product, l->product, 24, 10);
                                   },
                                   &load),
              STATUS_SUCCESS);
    ZwClose(thread);
  }
  kernelsim::advance_ms(2000);  // both loads run side by side on the clock
  ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(0));
  Adv7842* chips[] = {&chip7842_, &other_chip};
  for (int i = 0; i < 2; ++i) {
    std::array<uint8_t, 256> seen{};
    ASSERT_TRUE(chips[i]->SourceReadsEdid(&seen));
    EXPECT_EQ(seen[10] | seen[11] << 8, loads[i].product) << i;
    EXPECT_EQ(seen[12] | seen[13] << 8, loads[i].product) << i;
  }
}

// Output colour space: an argument of 0 takes the source's (HDMI 0x53 low nibble: 0 RGB full,
// 1 RGB limited, 2 YCbCr 601, 3 YCbCr 709, 6 and 7 their limited forms, 4 and 5 none); IO 0x02
// gets F0 for YCbCr limited, F2 and F7 for RGB limited and full, F5 for everything else.
TEST_F(Adv7842Test, ColourSpaceFromTheArgumentsOrTheSource) {
  rx_->SelectHdmiInput();
  Use(hdmi_, Named("1080p60"));
  struct Case {
    uint8_t source;  // HDMI 0x53
    uint32_t space, range;
    uint8_t io02;
  } cases[] = {
      {0, 1, 1, 0xF0}, {0, 2, 1, 0xF0}, {0, 3, 1, 0xF2}, {0, 3, 2, 0xF7}, {0, 1, 2, 0xF5}, {0, 2, 2, 0xF5},
      {0x01, 0, 0, 0xF2},  // RGB limited from the source
      {0x00, 0, 0, 0xF7},  // RGB full
      {0x06, 0, 0, 0xF0},  // YCbCr limited
      {0x02, 0, 0, 0xF5},  // YCbCr full
      {0x04, 0, 0, 0xF5},  // no colour space: both stay unknown
      {0x01, 3, 0, 0xF2},  // the range alone from the source
      {0x01, 0, 2, 0xF7},  // the kind alone from the source
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.source) << " " << c.space << " " << c.range);
    hdmi_.SetColour(c.source);
    rx_->SetColorSpace(c.space, c.range);
    EXPECT_EQ(chip7842_.Peek(Adv7842::kIo, 0x02), c.io02);
  }
}

// The input timing comes from the HDMI map's measurement pairs; field totals are counted in half
// lines.
TEST_F(Adv7842Test, InputTimingReadsTheHdmiMeasurements) {
  rx_->SelectHdmiInput();
  for (const char* name : {"1080p60", "1080i50", "720p50"}) {
    SCOPED_TRACE(name);
    const cardsim::SignalMode m = Named(name);
    Use(hdmi_, m);
    iosdk::InputTimingInfo t{};
    rx_->GetInputTiming(&t);
    const uint32_t field_lines = m.interlaced ? m.total_lines / 2 : m.total_lines;
    const uint32_t field_height = m.interlaced ? m.height / 2 : m.height;
    EXPECT_EQ(t.total_width, m.total_width);
    EXPECT_EQ(t.active_width, m.width);
    EXPECT_EQ(t.h_front_porch, m.h_front);
    EXPECT_EQ(t.h_sync_width, m.h_sync);
    EXPECT_EQ(t.h_back_porch, m.h_back);
    EXPECT_EQ(t.field0_active_height, field_height);
    EXPECT_NEAR(t.field0_total_height, field_lines, 1);
    if (m.interlaced) EXPECT_EQ(t.field1_active_height, field_height);
  }
}

}  // namespace
