/*
 * Checks how the board support brings a card up and down, using registers, chips and a store whose
 * contents or calls can be inspected afterwards. Where the call log is matched with ElementsAre,
 * the match fixes the order and rules out extra calls. The last test uses a board support that
 * notes its own calls before passing them on, to pin the sequence BaseCard::Open runs through.
 */
#include <gtest/gtest.h>

#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "IOApi/Card/CardMainFunc.h"
#include "IOApi/Card/BaseCard.h"
#include "IOApi/Core/KernelShims.h"
#include "tests/IOApi/Card/board_support_fixture.h"

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

namespace {

constexpr uint32_t kControlA = 0x10;

using CardInitTest = bstest::BoardSupportTest;

// Decoder 0 is initialised once ahead of the pass over the chips, which is why it appears twice;
// the decoders come before the encoders.
TEST_F(CardInitTest, InitialisationProgramsFpgaThenChipsInOrder) {
  regs[0x28] = 0;
  ASSERT_EQ(board->CardDeviceInitial(), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 13), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 19), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 29), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 14), 0u);  // pulsed
  EXPECT_EQ(regs[0x28], 120u);
  EXPECT_THAT(log, ElementsAre("D0 Initial", "D0 Initial", "D1 Initial", "D2 Initial", "D3 Initial", "E0 Initial",
                               "E1 Initial", "E2 Initial", "E3 Initial"));
}

TEST_F(CardInitTest, AbsentChipsAreSkipped) {
  Build({.decoders = 1, .encoders = 0});
  ASSERT_EQ(board->CardDeviceInitial(), 1u);
  EXPECT_THAT(log, ElementsAre("D0 Initial", "D0 Initial"));
}

// Encoders are shut down before decoders, the reverse of start-up. Bit 1 of the control register
// is cleared even without relay support, while bit 0, the video relay, is left alone until
// m_uiRelayEnabled is set.
TEST_F(CardInitTest, UninitialisationSwitchesRelaysOffOnlyOnRelayCards) {
  regs[kControlA] = 0x3;  // interrupt enable and video relay on
  ASSERT_EQ(board->CardDeviceUninitial(), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 1), 0u);
  EXPECT_EQ(regs.Bit(kControlA, 0), 1u);
  EXPECT_THAT(log, ElementsAre("E0 Uninitial", "E1 Uninitial", "E2 Uninitial", "E3 Uninitial", "D0 Uninitial",
                               "D1 Uninitial", "D2 Uninitial", "D3 Uninitial"));

  board->m_uiRelayEnabled = 1;
  board->SetRelay(0, 1);
  board->SetAudioRelay(0, 1);
  ASSERT_EQ(board->CardDeviceUninitial(), 1u);
  EXPECT_EQ(regs.Bit(kControlA, 0), 0u);
  EXPECT_EQ(regs.Bit(0x6C, 7), 0u);
  uint32_t mode = 9;
  board->GetAudioRelay(0, &mode);
  EXPECT_EQ(mode, 0u);
}

// Time here is the simulator's clock, so the 200 ms of settling costs no real waiting. The device
// code found on opening has to reach the lock set as well, in m_uiBoardValue.
TEST_F(CardInitTest, OpenCardDeviceFindsOpensAndSettles) {
  board->m_uiCardIndex = 0;
  const int64_t before = kernelsim::now();
  ASSERT_EQ(board->OpenCardDevice(1), 1u);
  EXPECT_THAT(log, ElementsAre("GetDeviceCount", "FindCard(0)", "OpenCard", "ResetCard"));
  EXPECT_EQ(board->m_uiDeviceCardCode, 0x9056u);
  EXPECT_EQ(lock_set->m_uiBoardValue, 0x9056u);
  EXPECT_GE(kernelsim::now() - before, 200 * kMs);

  // A card index past the device count: refused, unless there is no hardware.
  board->m_uiCardIndex = 3;
  device->device_count = 0;
  log.clear();
  EXPECT_EQ(board->OpenCardDevice(0), 0u);
  EXPECT_THAT(log, ElementsAre("GetDeviceCount"));
  board->EnableSimulation();
  // Same index and still no devices, but in simulation the index is accepted and handed on to the
  // device.
  EXPECT_EQ(board->OpenCardDevice(0), 1u);
  EXPECT_EQ(device->m_uiCardIndex, 3u);
}

// Each part keeps its own no-hardware flag, so setting the board's flag alone would not switch the
// others.
TEST_F(CardInitTest, SimulationReachesEveryPart) {
  ASSERT_EQ(board->EnableSimulation(), 1u);
  EXPECT_EQ(board->m_uiNoHardware, 1u);
  EXPECT_EQ(lock_set->m_uiNoHardware, 1u);
  EXPECT_EQ(device->m_uiNoHardware, 1u);
  EXPECT_EQ(fpga->m_uiNoHardware, 1u);
  EXPECT_EQ(store->m_NoHardware, 1u);
}

// UnmapPciBar picks what to release by the card version: at 0x10300 just the device memory, at
// 0x10301 the FPGA window after it. The register base is cleared only in the second case.
TEST_F(CardInitTest, FpgaWindowIsUnmappedFromCardVersion10301) {
  static uint32_t window[1];
  for (uint32_t version : {0x10300u, 0x10301u}) {
    SCOPED_TRACE(version);
    device->fpga_window = reinterpret_cast<uintptr_t>(window);
    device->unmapped.clear();
    ASSERT_EQ(board->MapPciBar(), 1u);
    EXPECT_EQ(fpga->m_register_base, reinterpret_cast<volatile ULONG*>(window));
    board->SetCardVersionWords(version);
    ASSERT_EQ(board->UnmapPciBar(0), 1u);
    const uint64_t memory = reinterpret_cast<uintptr_t>(device->memory.data());
    if (version == 0x10300) {
      EXPECT_THAT(device->unmapped, ElementsAre(memory));
      fpga->m_register_base = nullptr;  // the test's window is no register file
    } else {
      EXPECT_THAT(device->unmapped, ElementsAre(memory, reinterpret_cast<uintptr_t>(window)));
      EXPECT_EQ(fpga->m_register_base, nullptr);
    }
  }
  // A failed BAR-3 mapping leaves the FPGA on the device path.
  device->fpga_window = 0;
  // MapPciBar still reports success, so its result doesn't tell whether the FPGA window is mapped.
  ASSERT_EQ(board->MapPciBar(), 1u);
  EXPECT_EQ(fpga->m_register_base, nullptr);
}

TEST_F(CardInitTest, VersionsFromTheStore) {
  // A blank store: the card version starts at the lock set's word.
  uint32_t v = 0;
  ASSERT_EQ(board->GetBoardVersion(&v), 1u);
  EXPECT_EQ(v, 0x10000u);
  ASSERT_EQ(board->GetCardVersion(&v), 1u);
  EXPECT_EQ(v, 0x10000u);

  // Three low bytes little-endian and a zero; verified by reading back.
  const uint32_t writes = Writes();
  // The top byte 0xAB is dropped: 0x010302 is stored as 02 03 01 and then 00, four writes in all,
  // and reads back as 0x010302.
  ASSERT_EQ(board->SetBoardVersion(0xAB010302), 1u);
  EXPECT_EQ(Writes() - writes, 4u);
  EXPECT_EQ(eeprom.Peek(124), 0x02);
  EXPECT_EQ(eeprom.Peek(125), 0x03);
  EXPECT_EQ(eeprom.Peek(126), 0x01);
  EXPECT_EQ(eeprom.Peek(127), 0x00);
  ASSERT_EQ(board->GetCardVersion(&v), 1u);
  EXPECT_EQ(v, 0x010302u);
  EXPECT_EQ(board->m_uiCardVersion, 0x010302u);
}

// Serial number: (d with its low half cleared) + e of the stored identity.
TEST_F(CardInitTest, SerialNumberFromTheIdentity) {
  uint32_t serial = 7;
  EXPECT_EQ(board->GetSerialNumber(&serial), 0u);  // no valid identity yet
  ASSERT_EQ(board->SetBoardIdentity(0x1234, 1, 0x5678, 0x00AB1234, 0x10), 1u);
  ASSERT_EQ(board->GetSerialNumber(&serial), 1u);
  // 0x00AB1234 without its low half is 0x00AB0000, and adding 0x10 gives 0x00AB0010.
  EXPECT_EQ(serial, 0x00AB0010u);
}

TEST_F(CardInitTest, VersionReadsAreKept) {
  regs[0xF0] = 0x00020003;
  uint32_t v = 0;
  ASSERT_EQ(board->GetFpgaVersion(&v), 1u);
  EXPECT_EQ(board->m_uiFpgaVersion, 0x00020003u);
  ASSERT_EQ(board->GetDriverVersion(&v), 1u);
  EXPECT_EQ(board->m_uiDriverVersion, 0x00010002u);
  ASSERT_EQ(board->GetMainBoardChipSetType(&v), 1u);
  EXPECT_EQ(board->m_uiChipSetType, 5000u);
}

// The base card's open protocol over the root board support of a PCI-bridge card.
class SpyBoardSupport : public iosdk::CBoardSupport {
 public:
  using CBoardSupport::CBoardSupport;
// Builds an override that notes the method's name and then runs the real one. The name goes in
// first, so a spied method called from inside another appears after its caller. Params and Args
// carry their own parentheses, which lets a list with commas pass as one macro argument.
#define PV_SPY(Name, Params, Args) \
  uint32_t Name Params override {     \
    spy.push_back(#Name);              \
    return CBoardSupport::Name Args;   \
  }
  PV_SPY(EnableSimulation, (), ())
  PV_SPY(OpenCardDevice, (uint32_t r), (r))
  PV_SPY(MapPciBar, (), ())
  PV_SPY(GetMainBoardChipSetType, (uint32_t * t), (t))
  PV_SPY(GetCardVersion, (uint32_t * v), (v))
  PV_SPY(GetFpgaVersion, (uint32_t * v), (v))
  PV_SPY(GetDriverVersion, (uint32_t * v), (v))
  PV_SPY(InitDmaOffset, (), ())
  PV_SPY(CardDeviceInitial, (), ())
  PV_SPY(GetBoardSerialNumber, (), ())
  PV_SPY(GetSyncMode, (uint32_t * s), (s))
  PV_SPY(SetSyncMode, (uint32_t s), (s))
#undef PV_SPY
  uint32_t RestoreBackedValue() override {
    // The store flag is noted as it stands on entry, and the write counts are taken right around
    // the real restore, so earlier writes don't count. The writes function must be set before this
    // runs, as calling an empty std::function throws.
    spy.push_back("RestoreBackedValue(store=" + std::to_string(m_uiStoreToEeprom) + ")");
    writes_before = writes();
    const uint32_t r = CBoardSupport::RestoreBackedValue();
    restore_writes = writes() - writes_before;
    return r;
  }
  std::vector<std::string> spy;
  std::function<uint32_t()> writes;
  uint32_t writes_before = 0;
  uint32_t restore_writes = 0;
};

TEST_F(CardInitTest, BaseCardOpenRunsTheOpenOrderAndItsRestoreStoresNothing) {
  // Reset here and again after Close, so this open neither inherits shared mapping state nor
  // leaves any for the next test.
  iosdk::ResetSharedMappingState();
  iosdk::CVideoDecoderChip* d[4] = {decoders[0].get(), decoders[1].get(), decoders[2].get(), decoders[3].get()};
  iosdk::CVideoEncoderChip* e[4] = {encoders[0].get(), encoders[1].get(), encoders[2].get(), encoders[3].get()};
  SpyBoardSupport spy(0, device.get(), fpga.get(), lock_set.get(), store.get(), d[0], d[1], d[2], d[3], e[0], e[1],
                      e[2], e[3], audio_in[0].get(), nullptr, nullptr, nullptr, audio_out[0].get(), nullptr, nullptr,
                      nullptr, flash.get());
  spy.writes = [this] { return Writes(); };
  // Stored settings the restore applies: PAL, decoder 1 SDI, contrast 90 on decoder 0.
  eeprom.Poke(56, 1);
  eeprom.Poke(58, 0x13);
  eeprom.Poke(67, 90);
  iosdk::CardMainFunc mainFunc(0, &spy);
  iosdk::BaseCard card(0);
  ASSERT_EQ(card.Open(0x5000, 0, &mainFunc, &spy), 1u);
  EXPECT_THAT(spy.spy, ElementsAre("OpenCardDevice", "MapPciBar", "GetMainBoardChipSetType", "GetCardVersion",
                                   "GetFpgaVersion", "GetDriverVersion", "InitDmaOffset", "CardDeviceInitial",
                                   "GetBoardSerialNumber", "RestoreBackedValue(store=0)", "GetSyncMode",
                                   "SetSyncMode"));
  // The restore runs with the store flag at 0, so applying stored settings doesn't write them back
  // to the EEPROM; once Open returns, the flag is 1.
  EXPECT_EQ(spy.restore_writes, 0u);
  EXPECT_EQ(spy.m_uiStoreToEeprom, 1u);
  // The restore reached the chips.
  EXPECT_THAT(Of("D1"), ::testing::Contains("SelectSdiInput"));
  EXPECT_THAT(Of("D0"), ::testing::Contains("SetContrast(90)"));
  card.Close();
  iosdk::ResetSharedMappingState();
}

}  // namespace
