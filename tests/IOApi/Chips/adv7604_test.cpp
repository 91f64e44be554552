// The ADV7604 driver against its model: the reset pulse and map placement before each input
// table, the LockInit variants and its flag, the FPGA lock status, interrupts, picture controls
// and the EDID load with its hot-plug pulse.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>

#include "tests/IOApi/Chips/adv_receiver_fixture.h"
#include "tests/IOApi/Chips/edid_check.h"

namespace {

using advtest::AdvReceiverTest;
using advtest::LinesFpga;
using advtest::Named;
using advtest::RowText;
using cardsim::Adv7604;
using iosdk::CAdv7604;

constexpr int64_t kMs = 10000;    // 100-ns units
constexpr int64_t kOneMs = 9000;  // Sleep(1): a stall of 18 x 50 us
const std::string kPlacement = "40:FD=44 40:F8=4C 40:F9=64 40:FB=68 40:FA=6C";
const std::string kInterrupt = "40:40=D1 40:46=1C";

class Adv7604Test : public AdvReceiverTest {
 protected:
  void SetUp() override {
    AdvReceiverTest::SetUp();
    rx_ = Make7604();
  }
  std::string Run(const std::function<void()>& op) {
    const size_t from = chip7604_.Writes().size();
    op();
    return RowText(chip7604_.Writes(), from);
  }
  CAdv7604* rx_ = nullptr;
};

TEST_F(Adv7604Test, SelectionsResetThePlaceTheMapsAndWriteTheirTables) {
  struct Case {
    const char* name;
    void (CAdv7604::*op)();
    std::string rows;
  } cases[] = {
      {"yuv", &CAdv7604::SelectYuvInput,
       "40:0B=44 40:0C=40 40:02=F4 40:04=62 40:15=90 40:33=40 4C:02=C0 4C:03=45 4C:04=60 4C:05=07 4C:13=93 "
       "4C:C6=5F 4C:12=7B 4C:0C=1F 44:85=1B 44:3E=04 44:40=5C 44:69=30 44:C3=33"},
      {"vga", &CAdv7604::SelectVgaInput,
       "40:0C=42 40:02=F4 40:03=80 40:04=62 40:05=2C 40:06=A6 40:07=55 40:0B=44 40:14=6A 40:15=90 40:33=40 "
       "44:3E=04 44:40=5C 44:69=30 44:85=0B 44:C3=33 44:CF=00 4C:13=93 4C:01=06 4C:02=C0 4C:03=78 4C:04=90 "
       "4C:05=07 4C:06=20 4C:07=BF 4C:12=63 4C:15=0A 4C:0C=1F 4C:C6=5F 4C:C8=00"},
      {"hdmi", &CAdv7604::SelectHdmiInput,
       "40:15=BE 68:01=78 40:0C=42 40:00=02 40:01=06 40:02=F4 40:03=80 40:05=2C 40:0B=44 40:14=6A 40:15=A0 "
       "40:33=40 44:69=30 44:BA=01 44:CF=01 4C:00=80 4C:01=2E 4C:13=93 4C:A0=00 4C:B5=01 4C:C8=40 68:00=03 "
       "68:01=3A 68:0D=84 68:15=03 68:3D=10 68:3E=39 68:48=06 68:57=B6 68:58=03 68:59=A3 68:8D=18 68:8E=34 "
       "68:93=8B 68:94=2D"},
  };
  rx_->Initial();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    chip7604_.Poke(Adv7604::kIo, 0x15, 0x5A);  // a value the reset clears
    const size_t from = chip7604_.Writes().size();
    const size_t resets = chip7604_.Resets().size();
    const int64_t start = Now();
    EXPECT_EQ(Run([&] { (rx_->*c.op)(); }), kPlacement + " " + c.rows + " " + kInterrupt);
    ASSERT_EQ(chip7604_.Resets().size(), resets + 1);
    EXPECT_EQ(chip7604_.Resets().back(), start);
    // The reset, 10 ms, then the rows: 1 ms after each table row.
    EXPECT_GE(chip7604_.Writes()[from].time - start, 10 * kMs);
    const size_t rows = chip7604_.Writes().size() - from - 7;
    EXPECT_EQ(Now() - start, 10 * kMs + static_cast<int64_t>(rows) * kOneMs);
    EXPECT_EQ(fpga7604_.regs[LinesFpga::kControl] & 0x06, 0x06u);  // lines back high
  }
}

TEST_F(Adv7604Test, WithoutPlacementOnlyTheIoMapAnswers) {
  rx_->Initial();
  fpga7604_.regs[LinesFpga::kControl] &= ~0x02u;
  chip7604_.SetControlLines(fpga7604_.regs[LinesFpga::kControl]);  // a reset nobody followed
  rx_->SetContrast(0x40);
  EXPECT_EQ(chip7604_.MapAddress(Adv7604::kCp), 0);
  EXPECT_EQ(chip7604_.Peek(Adv7604::kCp, 0x3A), 0);
  rx_->ResetChip();
  EXPECT_EQ(Run([&] { rx_->SetContrast(0x40); }), "44:3E=84 44:3A=40");
}

TEST_F(Adv7604Test, LockInitByVariantOncePerClearingSelection) {
  const std::string variant0 = "40:0C=40 68:00=03 68:01=3A 4C:02=C0 4C:03=45 4C:04=60";
  const std::string variant1 = "40:0C=40 68:00=03 68:01=3A 4C:02=C0 4C:03=78 4C:04=90";
  const std::string initial = Run([&] { rx_->Initial(); });
  EXPECT_EQ(initial.substr(0, kPlacement.size() + 1 + variant0.size()), kPlacement + " " + variant0);
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), variant0);  // Initial cleared the flag
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), "");
  rx_->SelectHdmiInput();
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), "");  // HDMI keeps the flag
  rx_->m_ulLockInitVariant = 1;
  rx_->SelectVgaInput();
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), variant1);
  rx_->SelectYuvInput();
  EXPECT_EQ(Run([&] { rx_->LockInit(); }), variant1);
}

TEST_F(Adv7604Test, StatusLockFromTheFpgaAndTheSignalFromTheChip) {
  rx_->Initial();
  fpga7604_.regs[0x6204] = 0;
  EXPECT_EQ(rx_->GetLockStatus(), 0u);
  fpga7604_.regs[0x6204] = 1;
  EXPECT_EQ(rx_->GetLockStatus(), 1u);
  EXPECT_EQ(rx_->IsSignalDetected(), 0u);
  Use(component_, Named("720p60"));
  EXPECT_EQ(rx_->IsSignalDetected(), 1u);
  EXPECT_EQ(rx_->GetAnalogLockStatus(), 0u);
  Use(graphics_, Named("800x600"));
  EXPECT_EQ(rx_->GetAnalogLockStatus(), 1u);
  Use(hdmi_, Named("1080p60"));
  EXPECT_EQ(rx_->GetHdmiLockStatus(), 1u);
  chip7604_.NakAddressAfter(0);
  EXPECT_EQ(rx_->GetHdmiLockStatus(), 0u);
  EXPECT_EQ(rx_->IsSignalDetected(), 0u);
  EXPECT_EQ(rx_->GetAnalogLockStatus(), 0u);
}

TEST_F(Adv7604Test, InterruptEnableWritesTheMaskEvenWhenTheConfigurationFails) {
  rx_->Initial();
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->ReSetInterrupt(), 1u); }), "40:44=1C");
  chip7604_.NakAddresses(0, 1);
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->EnableInterrupt(), 1u); }), "40:46=1C");
  chip7604_.NakAddresses(1, 1);
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->EnableInterrupt(), 0u); }), "40:40=D1");
  EXPECT_EQ(Run([&] { EXPECT_EQ(rx_->DisableInterrupt(), 0u); }), "");
  CAdv7604 no_master(nullptr, nullptr, 0);
  EXPECT_EQ(no_master.ReSetInterrupt(), 0u);
  EXPECT_EQ(no_master.EnableInterrupt(), 0u);
}

// The selections' slots return nothing; each keeps its interrupt enable's result, so a failed
// last mask write gives 0 although the whole table went out.
TEST_F(Adv7604Test, SelectionKeepsItsInterruptEnablesResult) {
  rx_->Initial();
  struct Case {
    const char* name;
    void (CAdv7604::*op)();
    uint32_t rows;
  } cases[] = {{"yuv", &CAdv7604::SelectYuvInput, 19},
               {"vga", &CAdv7604::SelectVgaInput, 30},
               {"hdmi", &CAdv7604::SelectHdmiInput, 35}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    rx_->m_ulSelectResult = 7;
    const std::string all = Run([&] { (rx_->*c.op)(); });
    EXPECT_EQ(rx_->m_ulSelectResult, 1u);
    chip7604_.NakAddresses(5 + c.rows + 1, 1);  // the placement, the table, IO 0x40; then IO 0x46
    EXPECT_EQ(Run([&] { (rx_->*c.op)(); }), all.substr(0, all.size() - std::string(" 40:46=1C").size()));
    EXPECT_EQ(rx_->m_ulSelectResult, 0u);
  }
}

// Colour space, PLL divider and equaliser keep the decoder interface's inert forms on this chip:
// nothing is written and no output changes; it has no timing read-out of its own.
TEST_F(Adv7604Test, ColourSpacePllAndEqualiserSlotsStayInert) {
  rx_->Initial();
  Use(hdmi_, Named("1080p60"));
  iosdk::CVideoDecoderChip& chip = *rx_;
  uint32_t supported = 7;
  chip.IsColorSpaceSupported(&supported);
  EXPECT_EQ(supported, 0u);
  EXPECT_EQ(Run([&] {
              chip.SetColorSpace(3, 2);
              chip.SetColorSpace(0, 0);
              chip.SetPllDivider(2200);
              iosdk::EqSettings eq{};
              eq.enable = 1;
              eq.kind = 1;
              eq.value = 30;
              EXPECT_EQ(chip.SetEq(&eq), 0u);
              EXPECT_EQ(eq.value, 30u);  // no clamp written back
            }),
            "");
  uint32_t space = 9, range = 9, divider = 9, input = 9;
  chip.GetColorSpace(&space, &range);
  chip.GetPllDivider(&divider);
  EXPECT_EQ(chip.GetInputColorSpace(0, &input), 0u);
  EXPECT_EQ(space, 9u);
  EXPECT_EQ(range, 9u);
  EXPECT_EQ(divider, 9u);
  EXPECT_EQ(input, 0u);
  EXPECT_EQ(chip7604_.Peek(Adv7604::kIo, 0x02), 0xF4);  // the HDMI table's value stays
}

TEST_F(Adv7604Test, SelfTestRestoresItsRegisters) {
  rx_->Initial();
  const uint8_t before[] = {chip7604_.Peek(Adv7604::kIo, 0x00), chip7604_.Peek(Adv7604::kIo, 0x01),
                            chip7604_.Peek(Adv7604::kIo, 0x03), chip7604_.Peek(Adv7604::kHdmi, 0xC2)};
  EXPECT_EQ(rx_->RegTest(), 1u);
  iosdk::CString text;
  EXPECT_EQ(rx_->RegLogTest(0, text), 1u);
  EXPECT_EQ(rx_->m_PassCount, 2u);
  const uint8_t after[] = {chip7604_.Peek(Adv7604::kIo, 0x00), chip7604_.Peek(Adv7604::kIo, 0x01),
                           chip7604_.Peek(Adv7604::kIo, 0x03), chip7604_.Peek(Adv7604::kHdmi, 0xC2)};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(after[i], before[i]) << i;
}

TEST_F(Adv7604Test, EdidLoadWithoutRepeaterWritesFirstAndAHotPlugPulse) {
  rx_->Initial();
  std::array<uint8_t, 265> copy{};
  const size_t from = chip7604_.Writes().size();
  const int64_t start = Now();
  EXPECT_EQ(rx_->UpdateEdid(0x70A0, 0x12345, 24, 10, copy.data()), 1u);
  EXPECT_EQ(Now() - start, (265 + 1) * kOneMs);
  EXPECT_EQ(RowText(chip7604_.Writes(), from).substr(0, 8), "6C:00=00");
  std::array<uint8_t, 256> seen{};
  ASSERT_TRUE(chip7604_.SourceReadsEdid(&seen));
  const uint8_t id[] = {0x51, 0x8E, 0xA0, 0x70, 0x45, 0x23, 0x01, 0x00, 0x0A, 0x22};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(seen[8 + i], id[i]) << "byte " << 8 + i;
  EXPECT_EQ(std::string(seen.begin() + 95, seen.begin() + 108), "TVL-70A0\n    ");
  for (size_t n = 0; n < 256; ++n) EXPECT_EQ(copy[n], seen[n]) << n;
  EXPECT_EQ(copy[264], 0x0F);
  const auto& edges = chip7604_.HotPlugEdges();
  ASSERT_EQ(edges.size(), 2u);
  EXPECT_FALSE(edges[0].high);
  EXPECT_TRUE(edges[1].high);
  const std::string report = edidcheck::RunEdidDecode(seen);
  ASSERT_NE(report.find("EDID conformity"), std::string::npos) << "edid-decode did not run:\n" << report;
  EXPECT_NE(report.find("Display Product Name: 'TVL-70A0'"), std::string::npos);
  EXPECT_EQ(edidcheck::Findings(report).count("Base EDID: Block 0, Base EDID: Checksum is invalid"), 0u);
}

TEST_F(Adv7604Test, BufferLoadPatchesTheCallersBuffer) {
  rx_->Initial();
  std::array<uint8_t, 256> buffer{};
  for (size_t n = 0; n < 256; ++n) buffer[n] = CAdv7604::BuiltInEdid()[n];
  EXPECT_EQ(rx_->WriteEdidBuffer(buffer.data(), 0x7000, 1, 24, 10), 1u);
  EXPECT_EQ(buffer[8], 0x51);
  EXPECT_EQ(buffer[9], 0x8E);
  std::array<uint8_t, 256> seen{};
  ASSERT_TRUE(chip7604_.SourceReadsEdid(&seen));
  EXPECT_EQ(seen, buffer);
  EXPECT_EQ(std::string(seen.begin() + 95, seen.begin() + 103), "TVL-7000");
  EXPECT_EQ(CAdv7604::HexDigit(11), 'B');
  EXPECT_EQ(CAdv7604::HexDigit(16), 0xFF);
}

}  // namespace
