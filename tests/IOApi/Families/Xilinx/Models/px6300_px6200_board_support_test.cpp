// The Px6300 and Px6200 board supports on their simulated cards: the Px6300's HDMI mode measured
// again only on a receiver interrupt, its mode setting that only stores, its input status; the
// Px6200's output modes with the FPGA's clock select, and its configuration image at 0x710000.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"
#include "tests/IOApi/Families/Xilinx/Models/sdi_board_fixture.h"

namespace sdiboardtest {
namespace {

using cardsim::Adv7513;
using cardsim::Adv7611;

constexpr uint32_t kPx6300Sdi = 0;
constexpr uint32_t kPx6300Hdmi = 1;
constexpr uint32_t kWindowBits = 3u << 23;  // 0x6004: the output clock select

// The Px6300 with its HDMI input (1080p30) stored as channel 0's source, initialised.
class Px6300Test : public SdiBoardTest {
 protected:
  iosdk::CPx6300ioBoardSupport* OpenHdmi(cardsim::CardOverrides o = {}) {
    o.video_source = 0x35;
    o.audio_source = 0x23;
    iosdk::CPx6300ioBoardSupport* b = Px6300(o);
    NoInput(kPx6300Sdi);
    Input(kPx6300Hdmi, 34);
    EXPECT_EQ(b->CardDeviceInitial(), 1u);
    ClearLogs();
    return b;
  }
  // One mode query: its result, the mode and the virtual milliseconds it took.
  struct Query {
    uint32_t result, mode;
    int64_t ms;
  };
  Query Ask(iosdk::CBoardSupport* b) {
    Query q{};
    q.ms = Ms([&] { q.result = b->GetVideoMode(&q.mode, 0); });
    return q;
  }
  // Receiver register writes since the last ClearLogs.
  size_t ReceiverWrites() { return ChipWrites<Adv7611>(); }
  // IO 0x44 writes (the interrupt cleared) in the receiver's whole history.
  size_t InterruptClears() {
    size_t n = 0;
    for (const auto& w : card_->Chip<Adv7611>()->Writes()) n += w.address == 0x98 && w.reg == 0x44;
    return n;
  }
};

TEST_F(Px6300Test, SteadyHdmiIsMeasuredOnceAndAgainOnlyAfterAChange) {
  iosdk::CPx6300ioBoardSupport* b = OpenHdmi();
  // The first query waits 500 ms, measures and clears the receiver's interrupt.
  Query q = Ask(b);
  EXPECT_EQ(q.result, 1u);
  EXPECT_EQ(q.mode, 34u);
  EXPECT_GE(q.ms, 500);
  EXPECT_LT(q.ms, 600);
  EXPECT_EQ(Peek(0x5054), 0x07800438u);
  EXPECT_EQ(Peek(0x5004) >> 9 & 1, 0u) << "1080p30 is within the single pixel rate";
  EXPECT_EQ(InterruptClears(), 1u);
  uint32_t width = 0, height = 0, interlaced = 1;
  uint8_t rate = 0;
  ASSERT_EQ(b->GetInputVideoFormat(0, &width, &height, &rate, &interlaced), 1u);
  EXPECT_EQ(width, 1920u);
  EXPECT_EQ(height, 1080u);
  EXPECT_EQ(rate, 30u);
  EXPECT_EQ(interlaced, 0u);

  // Steady: only the lock read, the last measurement reported, nothing programmed.
  for (int i = 0; i < 3; i++) {
    ClearLogs();
    q = Ask(b);
    EXPECT_EQ(q.mode, 34u);
    EXPECT_LT(q.ms, 50);
    EXPECT_EQ(ReceiverWrites(), 0u);
    EXPECT_LE(card_->Chip<Adv7611>()->Log().size(), 2u) << "the lock read alone";
    EXPECT_EQ(Writes(0x5054), 0u);
  }

  // A mode change raises the interrupt: measured once more, then the cache again.
  Input(kPx6300Hdmi, 14);
  q = Ask(b);
  EXPECT_EQ(q.mode, 14u);
  EXPECT_GE(q.ms, 500);
  EXPECT_EQ(Peek(0x5054), 0x050002D0u);
  EXPECT_EQ(InterruptClears(), 2u);
  q = Ask(b);
  EXPECT_EQ(q.mode, 14u);
  EXPECT_LT(q.ms, 50);

  // No lock: the stored mode, the receiver's cache kept.
  NoInput(kPx6300Hdmi);
  uint32_t stored = 0;
  eeprom_->GetVideoMode(0, &stored);
  q = Ask(b);
  EXPECT_EQ(q.result, 1u);
  EXPECT_EQ(q.mode, stored);
}

TEST_F(Px6300Test, AnInterruptNeverClearedCostsAMeasurementPerQuery) {
  iosdk::CPx6300ioBoardSupport* b = OpenHdmi();
  std::string error;
  ASSERT_TRUE(card_->SetFault("unstable", "", &error)) << error;
  for (int i = 0; i < 3; i++) {
    const Query q = Ask(b);
    EXPECT_EQ(q.mode, 34u);
    EXPECT_GE(q.ms, 500) << i;
  }
}

TEST_F(Px6300Test, OlderFpgasMeasureEveryQueryWithoutWaitingOrClearing) {
  iosdk::CPx6300ioBoardSupport* b = OpenHdmi({.fpga_version = 0x60303});
  for (int i = 0; i < 3; i++) {
    ClearLogs();
    const Query q = Ask(b);
    EXPECT_EQ(q.mode, 34u);
    EXPECT_LT(q.ms, 100) << i;
    EXPECT_GT(card_->Chip<Adv7611>()->Log().size(), 2u) << "measured";
  }
  EXPECT_EQ(InterruptClears(), 0u);
}

TEST_F(Px6300Test, SettingAModeOnlyStoresIt) {
  iosdk::CPx6300ioBoardSupport* b = OpenHdmi();
  ASSERT_EQ(Ask(b).mode, 34u);
  // Any channel stores channel 0's mode; no chip, no capture geometry.
  for (uint32_t channel : {0u, 1u, 3u}) {
    SCOPED_TRACE(channel);
    ClearLogs();
    EXPECT_EQ(b->SetVideoMode(12 + channel, channel), 1u);
    uint32_t stored = 0;
    eeprom_->GetVideoMode(0, &stored);
    EXPECT_EQ(stored, 12 + channel);
    EXPECT_EQ(AllChipAccesses(), 0u);
    EXPECT_EQ(Writes(0x5054), 0u);
    EXPECT_EQ(Writes(0x5004), 0u);
  }
  // The capture mode itself: nothing stored.
  ASSERT_TRUE(eeprom_->SetVideoMode(0, 12));
  EXPECT_EQ(b->SetVideoMode(34, 1), 1u);
  uint32_t stored = 0;
  eeprom_->GetVideoMode(0, &stored);
  EXPECT_EQ(stored, 12u);
}

TEST_F(Px6300Test, InputStatusAndChannelChecks) {
  iosdk::CPx6300ioBoardSupport* b = OpenHdmi();
  Input(kPx6300Sdi, 31);
  struct Case {
    uint32_t source, result, status;
  };
  const Case cases[] = {{0x23, 1, 1}, {0x35, 1, 1}, {0x36, 0, 99}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    uint32_t status = 99;
    EXPECT_EQ(b->GetVideoInputStatus(c.source, &status), c.result);
    EXPECT_EQ(status, c.status);
  }
  NoInput(kPx6300Hdmi);
  uint32_t status = 99;
  EXPECT_EQ(b->GetVideoInputStatus(0x35, &status), 1u);
  EXPECT_EQ(status, 0u);
  EXPECT_TRUE(Lines().empty()) << "a source above 0x35 is refused without a message";

  uint32_t mode = 99;
  EXPECT_EQ(b->GetVideoMode(&mode, 1), 0u);
  EXPECT_EQ(mode, 99u);
  EXPECT_EQ(Logged("Px6300 GetVideoMode failed: channel 1"), 1u);
  uint32_t detected = 7;
  EXPECT_EQ(b->GetVideoModeEx(&mode, 1, &detected), 0u);
  EXPECT_EQ(detected, 0u);
}

TEST_F(Px6300Test, DetectedFlagFollowsTheHdmiPath) {
  iosdk::CPx6300ioBoardSupport* b = OpenHdmi();
  uint32_t mode = 0, detected = 0;
  ASSERT_EQ(b->GetVideoModeEx(&mode, 0, &detected), 1u);
  EXPECT_EQ(mode, 34u);
  EXPECT_EQ(detected, 1u);
  NoInput(kPx6300Hdmi);
  ASSERT_EQ(b->GetVideoModeEx(&mode, 0, &detected), 1u);
  EXPECT_EQ(detected, 0u) << "no lock: the stored mode, nothing detected";
}

// ---- Px6200 ------------------------------------------------------------------------------------

// The ADV7513's hsync placement (register 0x30): 0x16 for 1080p60, 0x84 for 1080p50.
uint8_t HsyncPlacement(cardsim::Card& card) { return card.Chip<Adv7513>()->Peek(0x30); }

TEST_F(SdiBoardTest, Px6200OutputModesSelectTheClockAndProgramTheTransmitter) {
  struct Case {
    uint32_t fpga;
    uint32_t mode;
    int window;          // 0x6004 bits 23-24 after the call (3: untouched)
    int hsync;           // the ADV7513's 0x30 (-1: the transmitter not written)
    uint32_t result;
  };
  const Case cases[] = {
      {0x60300, 43, 1, 0x16, 1}, {0x60300, 44, 0, 0x16, 1}, {0x60300, 42, 0, 0x84, 1},
      {0x60300, 12, 0, -1, 1},   {0x60300, 13, 1, -1, 1},   {0x60300, 0, 3, 0x00, 1},
      // Mode 2 has neither clock nor transmitter set-up; the base step refuses it.
      {0x60300, 2, 3, -1, 0},
      // Below 0x60200 no clock is selected.
      {0x60100, 43, 3, 0x16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.fpga << " mode " << std::dec << c.mode);
    iosdk::CPx6200ioBoardSupport* b = Px6200({.fpga_version = c.fpga});
    Poke(0x6004, Peek(0x6004) | kWindowBits);
    card_->Chip<Adv7513>()->Poke(0x30, 0x55);
    const uint32_t writes = card_->Chip<Adv7513>()->Writes();
    EXPECT_EQ(b->SetVideoMode(c.mode, 1), c.result);
    EXPECT_EQ(static_cast<int>(Peek(0x6004) >> 23 & 3), c.window);
    if (c.hsync < 0) {
      EXPECT_EQ(card_->Chip<Adv7513>()->Writes(), writes);
    } else if (c.mode != 0) {
      EXPECT_EQ(HsyncPlacement(*card_), c.hsync);
    } else {
      EXPECT_GT(card_->Chip<Adv7513>()->Writes(), writes);
    }
    EXPECT_EQ(b->m_pAdv7513->m_ulVideoMode, c.mode) << "the transmitter is told every mode";
    if (c.result == 0)
      EXPECT_EQ(Logged("Px6200 SetVideoMode Failed:CXilinxBoardSupport SetVideoMode Failed"), 1u);
  }
}

TEST_F(SdiBoardTest, Px6200OutputModeChecks) {
  iosdk::CPx6200ioBoardSupport* b = Px6200();
  // Only the output channel.
  EXPECT_EQ(b->SetVideoMode(31, 0), 0u);
  EXPECT_EQ(Logged("Px6200 SetVideoMode failed: channel 0"), 1u);
  // The same mode again reaches nothing.
  ASSERT_EQ(b->SetVideoMode(44, 1), 1u);
  ClearLogs();
  EXPECT_EQ(b->SetVideoMode(44, 1), 1u);
  EXPECT_EQ(AllChipAccesses(), 0u);
  EXPECT_EQ(card_->Registers().Log().size(), 0u);
  // Without the transmitter: 0 before anything is touched.
  delete b->m_pAdv7513;
  b->m_pAdv7513 = nullptr;
  b->m_pEncoders[2] = nullptr;
  ClearLogs();
  EXPECT_EQ(b->SetVideoMode(31, 1), 0u);
  EXPECT_EQ(card_->Registers().Log().size(), 0u);
  EXPECT_EQ(b->CheckVideoOutput(), 0u);
}

// The Xilinx device I/O of a simulated card: a handle for every index (the flash programmer opens
// the card's device).
class HandleDevice : public iosdk::CXilinxCardDevice {
 public:
  HANDLE CreateDeviceHandle(uint32_t /*index*/, uint32_t /*nameParameter*/) override {
    return iosdk::CreateEventW(nullptr, TRUE, FALSE, nullptr);
  }
};

TEST_F(SdiBoardTest, Px6200ConfigurationImageLandsAt0x710000) {
  Px6200();
  HandleDevice device;
  device.SetHardwareContext(&ext_ptr_, nullptr);
  iosdk::CPx6200SpiFlashProgrammer flash(0, &device);
  iosdk::CPx6200ioBoardSupport board(0, device_, model_, iic_, locks_, eeprom_, &flash, nullptr, nullptr);
  std::vector<uint8_t> image(0x10000);
  for (size_t i = 0; i < image.size(); i++) image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
  cardsim::SpiNorFlash& chip = *card_->Flash();

  EXPECT_EQ(board.VerifyHexConfiguration(image.data(), static_cast<uint32_t>(image.size())), 0u) << "erased flash";
  ASSERT_EQ(board.ProgramAndVerify(image.data(), static_cast<uint32_t>(image.size())), 1u);
  for (uint32_t i = 0; i < image.size(); i++) ASSERT_EQ(chip.Peek(0x710000 + i), image[i]) << i;
  EXPECT_EQ(chip.Peek(0x70FFFF), 0xFF);
  EXPECT_EQ(chip.Peek(0x720000), 0xFF);
  EXPECT_EQ(chip.Peek(0), 0xFF) << "the FPGA's own image untouched";
  EXPECT_EQ(board.VerifyHexConfiguration(image.data(), static_cast<uint32_t>(image.size())), 1u);

  // A byte that never programs inside the image: the write is not verified.
  std::string error;
  ASSERT_TRUE(card_->SetFault("flash-stuck", "0x718000", &error)) << error;
  image[0x8000] = 0x00;
  EXPECT_EQ(board.ProgramAndVerify(image.data(), static_cast<uint32_t>(image.size())), 0u);
}

}  // namespace
}  // namespace sdiboardtest
