// The Px5000Cg card class on simulated Px5000CG cards (the 0x5060 by its card-type register)
// behind the simulated bridge driver: the FPGA ceiling, the variant's chips, the CG settings in
// register 0x64 and the EEPROM, CG modes A and B, relays and route, the sync source with its lock
// wait and fallback, the defaults, the memory test over DMA channel 1 and the CG writer's frames.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgCard.h"
#include "tests/support/plx_bridge_fixture.h"

using namespace iosdk;

namespace {

constexpr uint32_t kA = 0x10, kB = 0x90, kC = 0x200;
constexpr uint32_t kSettings = 0x64;

class Px5000CgTest : public PlxModelTest<CPx5000CgCard> {
 protected:
  void SetUp() override {
    PlxModelTest::SetUp();
    CollectBoxes();
  }
  // A fresh card with this card-type register and FPGA build, opened; the open's result.
  uint32_t Open(uint32_t type = 0x5050, uint32_t version = 0x50040) {
    return OpenConfig(Config("px5000cg", {.type_code = type, .fpga_version = version}));
  }
  CPx5000CgBoardSupport& Board() { return *card_->m_pBoardSupport; }
  uint32_t Bits(uint32_t reg, uint32_t shift, uint32_t width) {
    return (Fpga().Peek(reg) >> shift) & ((1u << width) - 1);
  }
  uint8_t Stored(uint32_t address) { return Sim().Eeprom().Peek(address); }
  size_t Writes(uint32_t reg) {
    size_t n = 0;
    for (const auto& a : Fpga().LogOf(reg)) n += a.write ? 1 : 0;
    return n;
  }
};

TEST_F(Px5000CgTest, OpensBelowTheFpgaCeilingWithTheTvp5147AndTheSaa7128) {
  struct Case {
    uint32_t version;
    bool opens;
  } cases[] = {{0x500FF, true}, {0x50100, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.version);
    boxes_.clear();
    EXPECT_EQ(Open(0x5050, c.version), c.opens ? 1u : 0u);
    if (!c.opens) {
      ASSERT_EQ(boxes_.size(), 1u);
      EXPECT_EQ(boxes_[0].rfind("PX5000CG\n", 0), 0u) << boxes_[0];
      EXPECT_EQ(Board().m_pTvp5147, nullptr);
      continue;
    }
    EXPECT_TRUE(boxes_.empty());
    EXPECT_EQ(Board().m_pDecoders[0], Board().m_pTvp5147);
    EXPECT_EQ(Board().m_pDecoders[1], nullptr);
    ASSERT_NE(Board().m_pSaa7128, nullptr);
    EXPECT_EQ(Board().m_pEncoders[1], Board().m_pSaa7128);
    EXPECT_EQ(Board().m_pSaa7128->m_WriteAddress, 0x8C);
    EXPECT_EQ(Board().m_pEncoders[0], nullptr);
    EXPECT_NE(Board().m_pDecoders[2], nullptr);
    EXPECT_EQ(Bits(kC, 6, 1), 0u);
    // No register window: the FPGA map reaches its registers by BAR-space requests.
    EXPECT_EQ(card_->m_pFpga->m_register_base, nullptr);
    for (const std::string& line : Driver().Log()) EXPECT_NE(line, "Map 3");
    Driver().ClearLog();
    ASSERT_EQ(Board().SetCgSelect(2), 1u);
    const std::vector<std::string> log = Driver().Log();
    EXPECT_NE(std::find(log.begin(), log.end(), "BarWrite 3 0x64"), log.end());
  }
}

// The 0x5060: two ADV7180s, the ADV7343 at the board version's address, C6 and decoder 1's
// composite input.
TEST_F(Px5000CgTest, TheVariantBuildsItsDecodersAndItsEncoderByBoardVersion) {
  ASSERT_EQ(Open(0x5060), 1u);
  ASSERT_NE(Board().m_pAdv7180First, nullptr);
  ASSERT_NE(Board().m_pAdv7180Second, nullptr);
  EXPECT_EQ(Board().m_pAdv7180First->m_WriteAddress, 0x40);
  EXPECT_EQ(Board().m_pAdv7180Second->m_WriteAddress, 0x42);
  EXPECT_EQ(Board().m_pDecoders[1], Board().m_pAdv7180Second);
  ASSERT_NE(Board().m_pAdv7343, nullptr);
  EXPECT_EQ(Board().m_pAdv7343->m_WriteAddress, 0x56);
  EXPECT_EQ(Board().m_pTvp5147, nullptr);
  EXPECT_EQ(Board().m_pSaa7128, nullptr);
  EXPECT_EQ(Bits(kC, 6, 1), 1u);
  // Decoder 1 on its composite input (input control: AIN3).
  uint32_t input = 0;
  ASSERT_EQ(Board().m_pAdv7180Second->ReadDeviceRegister(0x43, 0x00, &input), 1u);
  EXPECT_EQ(input, 0x03u);

  // An older board: the ADV7343 at its first address.
  cardsim::CardConfig older = cardsim::RowConfig(*cardsim::FindRow("px5000cg"), {.type_code = 0x5060});
  older.eeprom[126] = 0x01;  // board version 0x10100
  for (auto& chip : older.chips)
    if (chip.kind == cardsim::ChipKind::Adv7343) chip.address = 0x54;
  ASSERT_EQ(OpenConfig(older), 1u);
  ASSERT_NE(Board().m_pAdv7343, nullptr);
  EXPECT_EQ(Board().m_pAdv7343->m_WriteAddress, 0x54);
}

// A card-type value of neither variant is refused, unless the board support runs in simulation.
TEST_F(Px5000CgTest, AnotherCardTypeIsRefusedUnlessSimulated) {
  EXPECT_EQ(Open(0x1234, 0x50300), 0u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Board().m_pBaseDecoder, nullptr);
  Board().m_uiNoHardware = 1;
  EXPECT_EQ(Board().CardDeviceInitial(), 1u);
  EXPECT_EQ(Board().m_uiModelCardType, 0x1234u);
  EXPECT_NE(Board().m_pTvp5147, nullptr);
  EXPECT_EQ(Board().CardDeviceUninitial(), 1u);
  EXPECT_EQ(Board().m_pTvp5147, nullptr);
  EXPECT_EQ(Board().m_pBaseDecoder, nullptr);
}

// A chip configured right after its allocation (the ADV7180s, the SAA7128): when it cannot be
// allocated the initialisation answers 0 and nothing it built is left. Another chip that cannot be
// allocated is only missing from its table.
TEST_F(Px5000CgTest, AChipConfiguredAtItsAllocationFailsTheInitialisationWhenMissing) {
  struct Case {
    const char* name;
    uint32_t type;
    int skip;  // SDK allocations of the initialisation before the one that fails
    uint32_t result;
  } cases[] = {
      {"first ADV7180", 0x5060, 0, 0},
      {"second ADV7180", 0x5060, 1, 0},
      {"SAA7128", 0x5050, 2, 0},
      {"TVP5147", 0x5050, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.type), 1u);
    kernelsim::fail_allocations(PV_FOURCC("106t"), 1, c.skip);
    EXPECT_EQ(Board().CardDeviceInitial(), c.result);
    kernelsim::fail_allocations(PV_FOURCC("106t"), 0);
    if (c.result == 0) {
      for (uint32_t place = 0; place < 4; place++) {
        EXPECT_EQ(Board().m_pDecoders[place], nullptr) << place;
        EXPECT_EQ(Board().m_pEncoders[place], nullptr) << place;
      }
      EXPECT_EQ(Board().m_pAdv7180First, nullptr);
      EXPECT_EQ(Board().m_pBaseDecoder, nullptr);
    } else {
      EXPECT_EQ(Board().m_pTvp5147, nullptr);
      EXPECT_EQ(Board().m_pDecoders[0], nullptr);
      EXPECT_NE(Board().m_pEncoders[1], nullptr);
    }
  }
}

// Each CG setting goes into register 0x64 and, while saving, into its EEPROM bits; the getters
// report the stored value, clamped.
TEST_F(Px5000CgTest, CgSettingsGoToRegister64AndTheirEepromBits) {
  ASSERT_EQ(Open(), 1u);
  struct Case {
    const char* name;
    uint32_t (*set)(CPx5000CgBoardSupport&);
    uint32_t shift, width, reg;  // the field of 0x64 and its value
    uint32_t byte, at, bits, stored;  // the EEPROM byte, its field and the stored value
  } cases[] = {
      {"select 5", [](CPx5000CgBoardSupport& b) { return b.SetCgSelect(5); }, 16, 2, 1, 87, 0, 2, 1},
      {"flag 9 on 3", [](CPx5000CgBoardSupport& b) { return b.SetCgFlag(9, 3); }, 6, 1, 1, 79, 6, 1, 1},
      {"value 0 := 7", [](CPx5000CgBoardSupport& b) { return b.SetCgSignedValue(0, 7); }, 12, 4, 0x5, 80, 4, 4, 0x5},
      {"value 1 := -9", [](CPx5000CgBoardSupport& b) { return b.SetCgSignedValue(1, -9); }, 8, 4, 0xD, 80, 0, 4, 0xD},
      {"value 2 := -3", [](CPx5000CgBoardSupport& b) { return b.SetCgSignedValue(2, -3); }, 8, 4, 0xB, 80, 0, 4, 0xB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.set(Board()), 1u);
    EXPECT_EQ(Bits(kSettings, c.shift, c.width), c.reg);
    EXPECT_EQ((Stored(c.byte) >> c.at) & ((1u << c.bits) - 1), c.stored);
  }
  // Without the save flag only the register changes.
  Board().m_uiStoreToEeprom = 0;
  ASSERT_EQ(Board().SetCgFlag(2, 1), 1u);
  EXPECT_EQ(Bits(kSettings, 2, 1), 1u);
  EXPECT_EQ((Stored(79) >> 2) & 1, 0u);
  Board().m_uiStoreToEeprom = 1;

  // Stored bytes read back clamped: byte 80 = 0xB3 holds -3 and +3; byte 87 above 3 reads 3.
  Sim().Eeprom().Poke(80, 0xB3);
  int32_t value = 0;
  ASSERT_EQ(Board().GetCgSignedValue(0, &value), 1u);
  EXPECT_EQ(value, -3);
  ASSERT_EQ(Board().GetCgSignedValue(1, &value), 1u);
  EXPECT_EQ(value, 3);
  Sim().Eeprom().Poke(87, 0x04);
  uint32_t select = 0;
  ASSERT_EQ(Board().GetCgSelect(&select), 1u);
  EXPECT_EQ(select, 3u);
  Sim().Eeprom().Poke(79, 0x40);
  uint32_t flag = 0;
  ASSERT_EQ(Board().GetCgFlag(8, &flag), 1u);
  EXPECT_EQ(flag, 1u) << "index above 6 reads flag 6";
}

// Mode A: A6 := mode >> 1, then A5 := mode & 1; a mode above 3 changes no register and is stored
// as 3. Mode B: A bits 7-9, any other mode 0; stored clamped to 5.
TEST_F(Px5000CgTest, CgModesAAndB) {
  ASSERT_EQ(Open(), 1u);
  Fpga().ClearLog();
  ASSERT_EQ(Board().CgFunction176(2), 1u);
  const auto a = Fpga().LogOf(kA);
  ASSERT_GE(a.size(), 4u);
  std::vector<uint32_t> written;
  for (const auto& access : a)
    if (access.write) written.push_back(access.value);
  ASSERT_EQ(written.size(), 2u);
  EXPECT_EQ((written[0] >> 6) & 1, 1u) << "A6 first";
  EXPECT_EQ(Bits(kA, 5, 2), 2u);
  EXPECT_EQ(Stored(59), 2u);

  Fpga().ClearLog();
  ASSERT_EQ(Board().CgFunction176(4), 1u);
  EXPECT_EQ(Writes(kA), 0u);
  EXPECT_EQ(Stored(59), 3u);
  uint32_t mode = 0;
  ASSERT_EQ(Board().CgFunction177(&mode), 1u);
  EXPECT_EQ(mode, 3u);

  ASSERT_EQ(Board().CgFunction179(3), 1u);
  EXPECT_EQ(Bits(kA, 7, 3), 3u);
  ASSERT_EQ(Board().CgFunction179(7), 1u);
  EXPECT_EQ(Bits(kA, 7, 3), 0u);
  EXPECT_EQ(Stored(70), 5u);
  ASSERT_EQ(Board().CgFunction178(&mode), 1u);
  EXPECT_EQ(mode, 5u);
}

TEST_F(Px5000CgTest, RelaysAndTheRouteIgnoreTheChannelsTheyDoNotServe) {
  ASSERT_EQ(Open(), 1u);
  CPx5000CgFpga& map = *card_->m_pFpga;
  Fpga().ClearLog();
  EXPECT_EQ(map.VideoRelayOn(2), 1u);
  EXPECT_EQ(map.AudioRelayOn(2), 1u);
  EXPECT_EQ(Writes(kA) + Writes(kB), 0u);
  EXPECT_EQ(map.SetVideoSourceRoute(3, 3), 0u);
  EXPECT_EQ(Writes(kB), 0u);
  ASSERT_EQ(map.VideoRelayOn(0), 1u);
  ASSERT_EQ(map.VideoRelayOn(1), 1u);
  ASSERT_EQ(map.AudioRelayOn(1), 1u);
  EXPECT_EQ(Bits(kB, 20, 1) & Bits(kA, 0, 1) & Bits(kB, 22, 1), 1u);
  struct Case {
    uint32_t route, b15, b14;
  } routes[] = {{1, 1, 0}, {2, 1, 1}, {0, 0, 0}};
  for (const Case& r : routes) {
    ASSERT_EQ(map.SetVideoSourceRoute(5, r.route), 1u) << r.route;
    EXPECT_EQ(Bits(kB, 15, 1), r.b15) << r.route;
    EXPECT_EQ(Bits(kB, 14, 1), r.b14) << r.route;
  }
}

// The defaults: flags 0, values -2 and 0, sync 0x23 and channel 0 from decoder group 2, mode A 1
// and mode B 0; the select and registers 0x20 and 0x4C stay.
TEST_F(Px5000CgTest, RestoreDefaultClearsTheFlagsAndSetsTheValues) {
  ASSERT_EQ(Open(), 1u);
  for (uint8_t n = 0; n < 7; n++) ASSERT_EQ(Board().SetCgFlag(n, 1), 1u);
  ASSERT_EQ(Board().SetCgSignedValue(0, 4), 1u);
  ASSERT_EQ(Board().SetCgSignedValue(1, 4), 1u);
  ASSERT_EQ(Board().SetCgSelect(2), 1u);
  ASSERT_EQ(Board().SetCgRegister20(0x1234), 1u);
  ASSERT_EQ(card_->m_pCommands->RestoreCgDefault(), 1u);
  for (uint8_t n = 0; n < 7; n++) {
    uint32_t on = 9;
    ASSERT_EQ(Board().GetCgFlag(n, &on), 1u);
    EXPECT_EQ(on, 0u) << int(n);
  }
  EXPECT_EQ(Bits(kSettings, 0, 7), 0u);
  int32_t value = 0;
  ASSERT_EQ(Board().GetCgSignedValue(0, &value), 1u);
  EXPECT_EQ(value, -2);
  ASSERT_EQ(Board().GetCgSignedValue(1, &value), 1u);
  EXPECT_EQ(value, 0);
  EXPECT_EQ(Bits(kSettings, 12, 4), 0xAu);
  EXPECT_EQ(Bits(kSettings, 16, 2), 2u) << "the select stays";
  uint32_t word = 0;
  ASSERT_EQ(card_->m_pCommands->GetCgControlWord(&word), 1u);
  EXPECT_EQ(word, 0x1234u) << "register 0x20 stays";
  EXPECT_EQ(Stored(57), 0x23u);
  EXPECT_EQ(Bits(kB, 14, 2), 3u) << "channel 0 from group 2";
  EXPECT_EQ(Bits(kA, 5, 2), 1u);
  EXPECT_EQ(Bits(kA, 7, 3), 0u);
}

// The sync source: analog codes wait for their decoder's lock (500 ms, then up to 500 polls of
// 1 ms) and fall back to internal timing when it does not come: 0, nothing stored. 0x10 is refused
// on the 0x5050 (no decoder 1) and locks on the 0x5060's second decoder.
TEST_F(Px5000CgTest, SyncSourceWaitsForLockOnlyForAnalogCodesAndFallsBackToInternal) {
  struct Case {
    const char* name;
    uint32_t type, mode, result;
    bool waits;
    uint32_t a4, b12, stored;  // stored: the sync byte after the call (its value before: 0x31)
  } cases[] = {
      {"0x10 on the 0x5050", 0x5050, 0x10, 0, false, 1, 1, 0x31},  // refused: the bits stay as preset
      {"0x10 on the 0x5060", 0x5060, 0x10, 1, true, 1, 1, 0x10},
      {"0x23", 0x5050, 0x23, 1, false, 0, 1, 0x23},
      {"0x11 on the 0x5050", 0x5050, 0x11, 0, true, 0, 0, 0x31},
      {"0x20, base decoder", 0x5050, 0x20, 0, true, 0, 0, 0x31},
      {"0x00", 0x5050, 0x00, 1, true, 1, 0, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(Open(c.type), 1u);
    Sim().Eeprom().Poke(57, 0x31);
    // Preset the refused case's bits to the route it must leave.
    Fpga().Poke(kA, Fpga().Peek(kA) | 1u << 4);
    Fpga().Poke(kB, Fpga().Peek(kB) | 1u << 12);
    const int64_t start = NowMs();
    EXPECT_EQ(Board().SetSyncMode(c.mode), c.result);
    const int64_t took = NowMs() - start;
    if (c.waits) EXPECT_GE(took, 500);
    else EXPECT_LT(took, 500);
    if (c.waits && c.result == 0) EXPECT_GE(took, 950);
    EXPECT_EQ(Bits(kA, 4, 1), c.a4);
    EXPECT_EQ(Bits(kB, 12, 1), c.b12);
    EXPECT_EQ(Stored(57), c.stored);
  }
  // 0x33: group 3 has no route bits on this card; they stay as they are.
  ASSERT_EQ(Open(), 1u);
  Fpga().Poke(kA, Fpga().Peek(kA) | 1u << 4);
  Fpga().Poke(kB, Fpga().Peek(kB) & ~(1u << 12));
  EXPECT_EQ(Board().SetSyncMode(0x33), 1u);
  EXPECT_EQ(Bits(kA, 4, 1), 1u);
  EXPECT_EQ(Bits(kB, 12, 1), 0u);
  // Without a signal on the 0x5060's second input its decoder does not lock.
  ASSERT_EQ(Open(0x5060), 1u);
  Sim().BridgeRings()->SetInput(1, false);
  Sim().Eeprom().Poke(57, 0x31);
  EXPECT_EQ(Board().SetSyncMode(0x10), 0u);
  EXPECT_EQ(Stored(57), 0x31u);
}

// The memory test writes eight blocks of 1 MB over DMA channel 1 (word i of block b: b x 0x11100000
// + i) and reads them back; a differing byte, a failed transfer or a missing buffer answers 0, the
// last before any transfer.
TEST_F(Px5000CgTest, MemoryTestOverDmaChannelOne) {
  ASSERT_EQ(Open(), 1u);
  Driver().ClearLog();
  EXPECT_EQ(Board().TestSdram(), 1u);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(Driver().Transfers(Chip(0)), 16u);
  size_t channel1 = 0;
  for (const std::string& line : Driver().Log()) channel1 += line.rfind("Dma 1 ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(channel1, 16u);
  uint32_t word = 0;
  Sim().Memory().Read(0x100000, &word, 4);
  EXPECT_EQ(word, 0x11100000u);
  Sim().Memory().Read(0x7FFFFC, &word, 4);
  EXPECT_EQ(word, 7u * 0x11100000u + 0x3FFFF);

  Chip(0)->FlipOnRead(0x300010, 0x100);
  EXPECT_EQ(Board().TestSdram(), 0u);
  Chip(0)->FlipOnRead(0, 0);
  Chip(0)->FailTransfer(Driver().Transfers(Chip(0)) + 2);  // counted over the card's life
  EXPECT_EQ(Board().TestSdram(), 0u);
  EXPECT_TRUE(boxes_.empty()) << "the test is silent";

  const uint32_t before = Driver().Transfers(Chip(0));
  for (int skip : {0, 1}) {
    kernelsim::fail_allocations(PV_FOURCC("106t"), 1, skip);
    EXPECT_EQ(Board().TestSdram(), 0u) << skip;
    kernelsim::fail_allocations(PV_FOURCC("106t"), 0);
  }
  EXPECT_EQ(Driver().Transfers(Chip(0)), before);
  // The channel was left unlocked: the next test runs.
  EXPECT_EQ(Board().TestSdram(), 1u);
}

// The CG writer on the card's own board support: each pass writes the front frame to the buffer
// it names in 0x4C (cleared strobe, the number, the strobe's rise), alternating 1, 0, 1.
TEST_F(Px5000CgTest, TheWriterPutsEachFrameIntoTheBufferItLoadsInto4C) {
  // The SDK's working form: the engine gets its frame buffers; its writer thread is only recorded,
  // the test runs the writer's passes.
  shimsim::enable(true);
  struct Off {
    ~Off() { shimsim::enable(false); }
  } off;
  ASSERT_EQ(Open(), 1u);
  CCgPlaybackMainFunc& engine = *card_->m_pMainFunc;
  constexpr uint32_t kFrame = CCgPlaybackMainFunc::kFrameBytes;
  std::vector<uint32_t> frame(kFrame / 4);
  for (uint32_t n : {1u, 2u, 3u}) {
    SCOPED_TRACE(n);
    for (uint32_t i = 0; i < frame.size(); i++) frame[i] = n << 24 | i;
    ASSERT_EQ(engine.QueueFrame(reinterpret_cast<const uint8_t*>(frame.data()), kFrame, 0), 1u);
    Fpga().ClearLog();
    ASSERT_EQ(engine.WriterPass(), 1u);
    kernelsim::advance_ms(100);
    const uint32_t buffer = n % 2;
    // The strobe falls, 0x4C takes the buffer, the strobe rises.
    std::vector<std::string> steps;
    for (const auto& a : Fpga().Log()) {
      if (!a.write) continue;
      if (a.offset == kA) steps.push_back((a.value >> 22 & 1) ? "A22 1" : "A22 0");
      if (a.offset == 0x4C) steps.push_back("4C " + std::to_string(a.value));
    }
    EXPECT_EQ(steps, (std::vector<std::string>{"A22 0", "4C " + std::to_string(buffer), "A22 1"}));
    std::vector<uint32_t> card(frame.size());
    ASSERT_TRUE(Sim().Memory().Read(uint64_t(buffer) * kFrame, card.data(), kFrame));
    EXPECT_TRUE(card == frame) << "the frame in buffer " << buffer;
  }
  Drop();
}

// The driver's view: an open whose pins show the no-signal picture is in the driver table; here
// the open's own steps: 100 ms, the FPGA reconfiguration, 300 ms, then the base open.
TEST_F(Px5000CgTest, TheOpenPausesAroundTheReconfiguration) {
  const int64_t start = NowMs();
  ASSERT_EQ(Open(), 1u);
  EXPECT_GE(NowMs() - start, 400);
  uint32_t open = 0;
  EXPECT_EQ(card_->IsOpen(&open), 1u);
  EXPECT_EQ(open, 1u);
  EXPECT_EQ(card_->OpenCard(0), 1u) << "an open card answers 1";
}

// Through the SDK facade: CG frames queued with Io_WriteCgVideoFrame reach the card's buffers in
// turn as the writer runs its passes (the SDK starts no thread; the caller runs them), and the CG
// modes reach the board support.
TEST_F(Px5000CgTest, TheFacadeQueuesCgFramesAndSetsTheModes) {
  shimsim::enable(true);
  struct Off {
    ~Off() { shimsim::enable(false); }
  } off;
  driver_ = std::make_unique<cardsim::PlxBridgeDriver>();
  driver_->Install();
  cards_.push_back(cardsim::BuildCard("px5000cg"));
  driver_->Add(cards_.back()->BridgeChip());
  {
    CIoAPI api(0x5050, 0);
    ASSERT_EQ(api.Io_OpenCard(0), IOAPI_OK);
    auto* card = static_cast<CPx5000CgCard*>(api.GetCardObject());
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(api.Io_SetCgModeA(3), IOAPI_OK);
    EXPECT_EQ(Bits(kA, 5, 2), 3u);
    ASSERT_EQ(api.Io_SetCgModeB(4), IOAPI_OK);
    EXPECT_EQ(Bits(kA, 7, 3), 4u);
    uint32_t mode = 0;
    ASSERT_EQ(api.Io_GetCgModeB(&mode), IOAPI_OK);
    EXPECT_EQ(mode, 4u);

    constexpr uint32_t kFrame = CCgPlaybackMainFunc::kFrameBytes;
    std::vector<uint32_t> frame(kFrame / 4);
    uint32_t full = 1;
    for (uint32_t n = 1; n <= 4; n++) {
      for (uint32_t i = 0; i < frame.size(); i++) frame[i] = n << 24 | i;
      ASSERT_EQ(api.Io_WriteCgVideoFrame(frame.data(), kFrame, 0), IOAPI_OK) << n;
    }
    ASSERT_EQ(api.Io_GetCgPlaybackStatus(&full, 0), IOAPI_OK);
    EXPECT_EQ(full, 1u) << "four frames fill the queue";
    EXPECT_NE(api.Io_WriteCgVideoFrame(frame.data(), kFrame, 0), IOAPI_OK);
    for (uint32_t n = 1; n <= 4; n++) {
      ASSERT_EQ(card->m_pMainFunc->WriterPass(), 1u);
      kernelsim::advance_ms(100);
      uint32_t first = 0;
      ASSERT_TRUE(Sim().Memory().Read(uint64_t(n % 2) * kFrame, &first, 4));
      EXPECT_EQ(first, n << 24) << "frame " << n << " in buffer " << n % 2;
      EXPECT_EQ(Fpga().Peek(0x4C), n % 2);
    }
    ASSERT_EQ(api.Io_GetCgPlaybackStatus(&full, 0), IOAPI_OK);
    EXPECT_EQ(full, 0u);
    api.Io_CloseCard();
  }
}

}  // namespace
