// The HDMI boards' support (Px6100, Px6600, and the Px6300's receiver) on their simulated cards: the
// output chips each mode programs, the output clock window, the chip pass-through reaching only the
// HDMI receiver, the EDID from the board identity, the factory defaults, the older FPGAs' path, the
// shared bus given back when the start-up fails and the capture stopped around a source change.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "IOApi/Core/ChipRegisterRequest.h"
#include "tests/IOApi/Families/Xilinx/Models/sdi_board_fixture.h"

namespace sdiboardtest {
namespace {

using cardsim::Adv7341;
using cardsim::Adv7393;
using cardsim::Adv7513;
using cardsim::Genlock1983;

constexpr uint32_t kWindowBit = 23;  // 0x6004: the output clock window's low bit

// The base's source selection on the Px6100's chips: the FPGA routes the board input of the
// group's decoder, the ADV7181 (decoder 0) takes the input of the kind, and only the analog kinds
// write the stored picture settings back into the decoders (channel 0's contrast into the ADV7181).
TEST_F(SdiBoardTest, Px6100SourceKindsRouteSelectAndReapplyThePictureOnlyForAnalogInputs) {
  constexpr uint8_t kContrast = 0x08, kInput = 0x00, kSwitch1 = 0xC3;
  struct Case {
    uint32_t source;
    uint32_t route;  // 0x5004 bits 10-11: analog 1, SDI 2, HDMI 3
    uint8_t reg, value;  // an ADV7181 register the selection leaves so (0: none)
    bool picture;
  };
  const Case cases[] = {
      {0x00, 1, kSwitch1, 0x01, true},  // composite
      {0x01, 1, kSwitch1, 0xC2, true},  // Y/C
      {0x02, 1, kInput, 0x09, true},    // component at the stored PAL mode
      {0x23, 2, 0, 0, false},           // SDI on decoder 2, the FPGA's receiver
      {0x35, 3, 0, 0, false},           // HDMI on the ADV7611: no chip selection
  };
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  ASSERT_EQ(eeprom_->SetVideoMode(0, 1), 1u);
  ASSERT_EQ(eeprom_->SetContrast(0, 0x66), 1u);
  cardsim::Adv7181& decoder = *card_->Chip<cardsim::Adv7181>();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    decoder.Poke(kContrast, 0x11);
    ASSERT_EQ(b->SetVideoSource(0, c.source), 1u);
    EXPECT_EQ(card_->Registers().Peek(0x5004) >> 10 & 3, c.route);
    if (c.reg) EXPECT_EQ(decoder.Peek(c.reg), c.value);
    EXPECT_EQ(decoder.Peek(kContrast), c.picture ? 0x66 : 0x11);
    EXPECT_EQ(b->m_auiVideoSource[0], c.source);
  }
}

// The base's picture controls on the Px6100: channel 0's values reach decoder 0, the ADV7181, and
// the settings store; a saturation part other than 0 and 1 is refused while storing, with nothing
// stored.
TEST_F(SdiBoardTest, Px6100PictureControlsReachDecoderZeroAndTheStore) {
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  cardsim::Adv7181& decoder = *card_->Chip<cardsim::Adv7181>();
  EXPECT_EQ(b->SetChannelContrast(0, 0x70, 0), 1u);
  EXPECT_EQ(b->SetChannelBrightness(0, 0x10, 0), 1u);
  EXPECT_EQ(b->SetChannelHue(0, 0x05, 0), 1u);
  EXPECT_EQ(b->SetChannelSaturationEx(0, 1, 0x55, 0), 1u);
  EXPECT_EQ(decoder.Peek(0x08), 0x70);
  EXPECT_EQ(decoder.Peek(0x0A), 0x90);
  EXPECT_EQ(decoder.Peek(0x0B), 0x85);
  EXPECT_EQ(decoder.Peek(0xE2), 0x55);
  EXPECT_EQ(decoder.Peek(0xE4), 0x55);
  uint32_t v = 0;
  EXPECT_EQ(eeprom_->GetContrast(0, &v), 1u);
  EXPECT_EQ(v, 0x70u);
  EXPECT_EQ(eeprom_->GetBrightness(0, &v), 1u);
  EXPECT_EQ(v, 0x10u);
  EXPECT_EQ(eeprom_->GetHue(0, &v), 1u);
  EXPECT_EQ(v, 0x05u);
  EXPECT_EQ(eeprom_->GetSaturation(0, 1, &v), 1u);
  EXPECT_EQ(v, 0x55u);
  const uint32_t writes = card_->Eeprom().WriteCycles();
  EXPECT_EQ(b->SetChannelSaturationEx(0, 2, 0x33, 0), 0u);
  EXPECT_EQ(card_->Eeprom().WriteCycles(), writes);
}

// The chip pass-through by selector on the Px6100's chips: decoder 0 is the ADV7181, encoder 1
// the ADV7341; a write reaches the chip and the byte read back is the answer, a read-only selector
// writes nothing; decoder 3 has no selector; the FPGA selectors keep 32 bits.
TEST_F(SdiBoardTest, Px6100ChipSelectorsReachTheBoardsChips) {
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  auto request = [&](uint32_t selector, uint32_t reg, uint32_t value, uint32_t* result) {
    iosdk::ChipRegisterRequest r{};
    r.uiSelector = selector;
    r.uiRegister = reg;
    r.uiValue = value;
    r.uiResult = 7;
    const uint32_t answer = b->ChipRegisterAccess(&r, 1);
    *result = r.uiResult;
    return answer;
  };
  struct Case {
    const char* chip;
    cardsim::I2cRegisterFile* model;
    uint32_t write, read;  // the selectors
    uint8_t reg;
  };
  const Case cases[] = {{"decoder 0", card_->Chip<cardsim::Adv7181>(), 0, 128, 0x08},
                        {"encoder 1", card_->Chip<cardsim::Adv7341>(), 17, 145, 0x8B}};
  uint32_t result = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    EXPECT_EQ(request(c.write, c.reg, 0x15A, &result), 1u);
    EXPECT_EQ(c.model->Peek(c.reg), 0x5A);
    EXPECT_EQ(result, 0x5Au);
    c.model->Poke(c.reg, 0x33);
    EXPECT_EQ(request(c.read, c.reg, 0x44, &result), 1u);
    EXPECT_EQ(result, 0x33u);
    EXPECT_EQ(c.model->Peek(c.reg), 0x33) << "a read-only selector writes nothing";
  }
  ClearLogs();
  EXPECT_EQ(request(3, 0x08, 0x55, &result), 0u);
  EXPECT_EQ(result, 7u);
  EXPECT_EQ(AllChipAccesses(), 0u);
  EXPECT_EQ(request(161, 0x3028, 0x89ABCDEF, &result), 1u);
  EXPECT_EQ(card_->Registers().Peek(0x3028), 0x89ABCDEFu);
  EXPECT_EQ(result, 0x89ABCDEFu);
  card_->Registers().Poke(0x3028, 0x12345678);
  EXPECT_EQ(request(160, 0x3028, 0, &result), 1u);
  EXPECT_EQ(result, 0x12345678u);
}

// The chip test of an initialised board runs every chip in order, also past one that does not
// answer, and names the one that failed.
TEST_F(SdiBoardTest, Px6100ChipTestRunsEveryChipAndNamesTheOneThatDoesNotAnswer) {
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  ASSERT_EQ(b->CardDeviceInitial(), 1u);
  ClearLogs();
  EXPECT_EQ(b->TestChipIic(), 1u);
  for (const std::string& line : Lines()) ADD_FAILURE() << line;
  std::string error;
  ASSERT_TRUE(card_->SetFault("chip-nak", "0x56", &error)) << error;  // the ADV7341, encoder 1
  ClearLogs();
  EXPECT_EQ(b->TestChipIic(), 0u);
  EXPECT_EQ(Logged("Video Encoder 1 IIC Test Error!"), 1u);
  EXPECT_GT(card_->Chip<Adv7513>()->Log().size(), 0u) << "encoder 3 is tested after encoder 1 failed";
  EXPECT_GT(card_->Chip<cardsim::Adv7181>()->Log().size(), 0u);
}

TEST_F(SdiBoardTest, Px6100OutputModeProgramsItsThreeChipsOnce) {
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  ASSERT_EQ(b->SetVideoMode(31, 1), 1u);
  EXPECT_GT(ChipWrites<Adv7513>(), 0u);
  EXPECT_GT(ChipWrites<Adv7341>(), 0u);
  EXPECT_EQ(card_->Chip<Genlock1983>()->Peek(0x07), 0x16);
  EXPECT_EQ(card_->Chip<Genlock1983>()->Peek(0x09), 0x12);
  // The same mode again: nothing reaches a chip.
  ClearLogs();
  ASSERT_EQ(b->SetVideoMode(31, 1), 1u);
  EXPECT_EQ(AllChipAccesses(), 0u);
  // A mode outside the table: refused after the transmitter was told it.
  ASSERT_EQ(b->SetVideoMode(9, 1), 0u);
  EXPECT_EQ(b->m_pAdv7513->m_ulVideoMode, 9u);
  EXPECT_EQ(ChipWrites<Adv7341>(), 0u);
}

TEST_F(SdiBoardTest, Px6600OutputModesSelectTheClockWindowAndSkipTheTransmitterAt2398) {
  struct Case {
    uint32_t mode;
    bool window;       // 0x6004 bit 23
    bool transmitter;  // the ADV7513 is programmed
  };
  const Case cases[] = {{37, true, false}, {36, false, true}, {16, true, true}, {14, false, true}};
  iosdk::CPx6600ioBoardSupport* b = Px6600();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    ClearLogs();
    ASSERT_EQ(b->SetVideoMode(c.mode, 1), 1u);
    EXPECT_EQ((card_->Registers().Peek(0x6004) >> kWindowBit & 1) != 0, c.window);
    EXPECT_EQ(ChipWrites<Adv7513>() > 0, c.transmitter);
    EXPECT_GT(ChipWrites<Adv7393>(), 0u);
  }
}

TEST_F(SdiBoardTest, ReceiverPassThroughReachesOnlyTheHdmiReceiversMaps) {
  struct Case {
    uint32_t selector, device;
    uint32_t result;
  };
  const Case cases[] = {{3, 0xA0, 0}, {0x83, 0xA0, 0}, {3, 0x42, 0}, {3, 0x98, 1}, {0x83, 0x68, 1}};
  for (const bool px6300 : {false, true})
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (px6300 ? "Px6300 " : "Px6100 ") << c.device);
    iosdk::CBoardSupport* b = px6300 ? static_cast<iosdk::CBoardSupport*>(Px6300()) : Px6100();
    ClearLogs();
    const auto image = [&] {
      std::vector<uint8_t> bytes(cardsim::Eeprom24c16::kSize);
      for (uint32_t a = 0; a < bytes.size(); a++) bytes[a] = card_->Eeprom().Peek(a);
      return bytes;
    };
    const std::vector<uint8_t> eeprom = image();
    iosdk::ChipRegisterRequest request{};
    request.uiSelector = c.selector;
    request.uiDevice = c.device;
    request.uiRegister = 0x10;
    request.uiValue = 0x5A;
    EXPECT_EQ(b->ChipRegisterAccess(&request, 1), c.result);
    if (c.result == 0) {
      EXPECT_EQ(AllChipAccesses(), 0u);
      EXPECT_EQ(image(), eeprom) << "the settings EEPROM untouched";
    }
  }
}

// The receiver's EDID as the source reads it after the board loaded it from its identity (product =
// the card type, serial 0x12345, year 24, week 10): the newer image B from FPGA 0x60101 (and at
// 0x60003 on the Px6300), the older image A below.
TEST_F(SdiBoardTest, HdmiBoardsLoadTheReceiversEdidFromTheBoardIdentity) {
  struct Case {
    uint32_t type, fpga;
    bool image_b;
  };
  const Case cases[] = {{0x6100, 0x60309, true}, {0x6100, 0x60002, false}, {0x6300, 0x60306, true},
                        {0x6300, 0x60003, true}, {0x6300, 0x60100, false}, {0x6600, 0x60310, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.type << " " << c.fpga);
    const cardsim::CardOverrides o{.fpga_version = c.fpga};
    iosdk::CBoardSupport* b = c.type == 0x6100   ? static_cast<iosdk::CBoardSupport*>(Px6100(o))
                              : c.type == 0x6300 ? static_cast<iosdk::CBoardSupport*>(Px6300(o))
                                                 : static_cast<iosdk::CBoardSupport*>(Px6600(o));
    ASSERT_EQ(b->CardDeviceInitial(), 1u);
    ASSERT_EQ(b->GetBoardSerialNumber(), 1u);
    std::array<uint8_t, 256> edid{};
    ASSERT_TRUE(card_->Chip<cardsim::Adv7611>()->SourceReadsEdid(&edid));
    const uint8_t id[10] = {0x52, 0xCC, uint8_t(c.type), uint8_t(c.type >> 8), 0x45, 0x23, 0x00, 0x00, 0x0A, 0x22};
    for (int i = 0; i < 10; i++) EXPECT_EQ(edid[8 + i], id[i]) << "byte " << 8 + i;
    char name[9];
    std::snprintf(name, sizeof name, "TVL-%04X", c.type);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&edid[95]), 8), name);
    // Past the name and its checksum, the image's own bytes.
    const uint8_t* table = c.image_b ? iosdk::CAdv7611::EdidTableB() : iosdk::CAdv7611::EdidTableA();
    for (int i = 128; i < 256; i++) EXPECT_EQ(edid[i], table[3 + 3 * i + 2]) << "byte " << i;
  }
}

// On an erased settings EEPROM, restoring the defaults stores what the factory image holds: every
// byte it writes, and every setting the factory image has beyond a new board's.
TEST_F(SdiBoardTest, DefaultsOnAnErasedEepromAreTheFactorySettings) {
  constexpr uint32_t kBoardVersion = 124, kIdentity = 240;
  const std::vector<uint8_t> fresh = cardsim::RowConfig(*cardsim::FindRow("virtual")).eeprom;
  for (const char* row : {"px6100", "px6600", "px6300", "px6200"}) {
    SCOPED_TRACE(row);
    const std::vector<uint8_t> factory = cardsim::RowConfig(*cardsim::FindRow(row)).eeprom;
    iosdk::CBoardSupport* b = std::string(row) == "px6100"   ? static_cast<iosdk::CBoardSupport*>(Px6100())
                              : std::string(row) == "px6600" ? static_cast<iosdk::CBoardSupport*>(Px6600())
                              : std::string(row) == "px6300" ? static_cast<iosdk::CBoardSupport*>(Px6300())
                                                             : static_cast<iosdk::CBoardSupport*>(Px6200());
    std::string error;
    ASSERT_TRUE(card_->SetFault("blank-eeprom", "", &error)) << error;
    ASSERT_EQ(b->CardDeviceInitial(), 1u);
    ASSERT_EQ(b->RestoreDefault(), 1u);
    for (uint32_t a = 0; a < kIdentity; a++) {
      if (a >= kBoardVersion && a < kBoardVersion + 4) continue;
      const uint8_t stored = card_->Eeprom().Peek(a);
      if (stored != 0xFF || factory[a] != fresh[a]) EXPECT_EQ(stored, factory[a]) << "byte " << a;
    }
  }
}

// Below FPGA 0x60003 (here 0x60002) the Px6100 hands no bus over, fixes the receiver's map at
// initialisation and programs the receiver from its mode cache (the older mode path).
TEST_F(SdiBoardTest, Px6100BelowTheGateKeepsSharingAndTakesTheOlderPath) {
  struct Case {
    uint32_t fpga;
    bool hand_over;
    bool receiver_programmed;  // the receiver written by a mode query
  };
  for (const Case& c : {Case{0x60309, true, false}, Case{0x60002, false, true}}) {
    SCOPED_TRACE(testing::Message() << std::hex << c.fpga);
    iosdk::CPx6100ioBoardSupport* b = Px6100({.fpga_version = c.fpga, .video_source = 0x35, .audio_source = 0x20});
    Input(2, 14);
    ASSERT_EQ(b->CardDeviceInitial(), 1u);
    ASSERT_EQ(b->GetBoardSerialNumber(), 1u);
    bool taken = false;
    for (const auto& a : card_->Registers().Log())
      if (a.write && a.offset == 0x6000 && !(a.value >> 30 & 1)) taken = true;
    EXPECT_EQ(taken, c.hand_over);
    EXPECT_NE(Peek(0x6000) & 1u << 30, 0u);
    ClearLogs();
    uint32_t mode = 0;
    ASSERT_EQ(b->GetVideoMode(&mode, 0), 1u);
    EXPECT_EQ(mode, 14u);
    EXPECT_EQ(ChipWrites<cardsim::Adv7611>() > 0, c.receiver_programmed);
  }
}

// A board whose card version cannot be read.
template <typename Board>
class NoCardVersion : public Board {
 public:
  using Board::Board;
  uint32_t GetCardVersion(uint32_t* /*version*/) override { return 0; }
};

// A start-up that fails after the bus was taken gives it back: sharing and arbitration on again.
TEST_F(SdiBoardTest, FailedStartUpGivesTheSharedBusBack) {
  for (const char* row : {"px6100", "px6600", "px6300"}) {
    SCOPED_TRACE(row);
    iosdk::CBoardSupport* b = nullptr;
    if (std::string(row) == "px6100")
      b = OpenBoard<NoCardVersion<iosdk::CPx6100ioBoardSupport>, 0x6100>(row);
    else if (std::string(row) == "px6600")
      b = OpenBoard<NoCardVersion<iosdk::CPx6600ioBoardSupport>, 0x6600>(row);
    else
      b = OpenBoard<NoCardVersion<iosdk::CPx6300ioBoardSupport>, 0x6300>(row);
    EXPECT_EQ(b->CardDeviceInitial(), 0u);
    EXPECT_EQ(Logged("CardDeviceInitial Failed:GetCardVersion"), 1u);
    bool taken = false;
    for (const auto& a : card_->Registers().Log())
      if (a.write && a.offset == 0x6000 && !(a.value >> 30 & 1)) taken = true;
    EXPECT_TRUE(taken);
    EXPECT_NE(Peek(0x6000) & 1u << 30, 0u) << "sharing on again";
    EXPECT_EQ(iic_->m_uiArbitration, 1u) << "per-byte arbitration on again";
  }
}

// On both HDMI boards a video or audio source change while the capture runs stops it for the
// change, 40 ms either side, and starts it again: the same change takes 80 ms longer than with the
// capture stopped (the Px6600's audio change some more), which it leaves stopped.
TEST_F(SdiBoardTest, HdmiBoardsSourceChangeStopsTheRunningCaptureAroundIt) {
  for (const char* row : {"px6100", "px6600"}) {
    SCOPED_TRACE(row);
    iosdk::CXilinxHdmiBoardSupport* b = std::string(row) == "px6100"
                                            ? static_cast<iosdk::CXilinxHdmiBoardSupport*>(Px6100())
                                            : static_cast<iosdk::CXilinxHdmiBoardSupport*>(Px6600());
    ASSERT_EQ(b->CardDeviceInitial(), 1u);
    iosdk::CXilinxFpga* fpga = b->m_pXilinxFpga;
    auto video = [&](bool running) {
      b->SetVideoSource(0, b->kSourceHdmi);
      EXPECT_EQ(running ? b->StartCaptureChannel(0) : b->StopCaptureChannel(0), 1u);
      const int64_t ms = Ms([&] { b->SetVideoSource(0, b->kSourceYuv); });
      EXPECT_EQ(fpga->GetCaptureChannelState(0), running ? 1u : 0u);
      return ms;
    };
    auto audio = [&](bool running) {
      b->SetAudioSource(0, 0x10);
      EXPECT_EQ(running ? b->StartPlaybackChannel(0) : b->StopPlaybackChannel(0), 1u);
      const int64_t ms = Ms([&] { b->SetAudioSource(0, 0x23); });
      EXPECT_EQ(fpga->GetAudioCaptureChannelState(0), running ? 1u : 0u);
      return ms;
    };
    const int64_t video_running = video(true);
    EXPECT_NEAR(video_running - video(false), 80, 2);
    const int64_t audio_running = audio(true);
    const int64_t audio_more = audio_running - audio(false);
    EXPECT_GE(audio_more, 80);
    EXPECT_LT(audio_more, 120);
    CloseBoard();
  }
}

// The second master never lets go: the take gives up after 1000 polls a Sleep(1) apart, the start-up
// fails with its message, and the EDID load is skipped; sharing stays on.
TEST_F(SdiBoardTest, AHeldBusIsGivenUpOnAfterASecond) {
  for (const char* row : {"px6100", "px6600", "px6300"}) {
    SCOPED_TRACE(row);
    iosdk::CBoardSupport* b = std::string(row) == "px6100"   ? static_cast<iosdk::CBoardSupport*>(Px6100())
                              : std::string(row) == "px6600" ? static_cast<iosdk::CBoardSupport*>(Px6600())
                                                             : static_cast<iosdk::CBoardSupport*>(Px6300());
    std::string error;
    ASSERT_TRUE(card_->SetFault("bus-held", "", &error)) << error;
    uint32_t result = 1;
    const size_t reads = Reads(0x6044);
    const int64_t ms = Ms([&] { result = b->CardDeviceInitial(); });
    EXPECT_EQ(result, 0u);
    EXPECT_EQ(Reads(0x6044) - reads, 1000u) << "1000 polls of the busy bit";
    // 999 pauses of a 1-ms Sleep, which stalls 18 x 50 us.
    EXPECT_GE(ms, 999 * 18 * 50 / 1000);
    EXPECT_LT(ms, 1100);
    EXPECT_EQ(Logged("CardDeviceInitial Failed:I2C bus held by the card"), 1u);
    ClearLogs();
    // The EDID skipped: no chip access tried on the held bus after the failed take.
    EXPECT_LT(Ms([&] { EXPECT_EQ(b->GetBoardSerialNumber(), 1u); }), 1100);
    EXPECT_EQ(Logged("EDID not loaded"), 1u);
    EXPECT_NE(Peek(0x6000) & 1u << 30, 0u);
  }
}

// Register reads that answer late make each poll of the busy bit longer: the take still gives up
// after about a second on the clock, with fewer polls, and the start-up fails naming the bus.
TEST_F(SdiBoardTest, AHeldBusIsGivenUpOnAfterASecondOnTheClock) {
  iosdk::CPx6100ioBoardSupport* b = Px6100();
  std::string error;
  ASSERT_TRUE(card_->SetFault("bus-held", "", &error)) << error;
  ASSERT_TRUE(card_->SetFault("writeback-late", "1000", &error)) << error;
  uint32_t result = 1;
  const size_t reads = Reads(0x6044);
  const int64_t ms = Ms([&] { result = b->CardDeviceInitial(); });
  EXPECT_EQ(result, 0u);
  EXPECT_LT(Reads(0x6044) - reads, 1000u);
  EXPECT_GE(ms, 1000);
  EXPECT_LT(ms, 1100);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CardDeviceInitial failed: the card's I2C bus stays held"));
}

}  // namespace
}  // namespace sdiboardtest
