// The Xilinx board support's card initialisation, restore, factory defaults, versions, stored
// settings without a store, picture controls, device open and the flash image offset.
#include <gtest/gtest.h>

#include "IOApi/Core/KernelShimsSim.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/Xilinx/BoardSupport/xilinx_board_fixture.h"

namespace {

using xilinxboardtest::XilinxBoardTest;

TEST_F(XilinxBoardTest, ConstructionStartsTheTrackingMembersAt255) {
  OpenBoard();
  EXPECT_EQ(board_->m_uiInputMode, 255u);
  EXPECT_EQ(board_->m_uiOutputMode, 255u);
  EXPECT_EQ(board_->m_uiLastVideoSource, 255u);
  EXPECT_EQ(board_->m_uiLastAudioSource, 255u);
  EXPECT_EQ(board_->m_uiStoredInputMode, 0u);
  EXPECT_EQ(board_->m_bHdTiming, 1u);
  EXPECT_EQ(board_->m_uiCardVersion, 0x10000u);
}

TEST_F(XilinxBoardTest, CardDeviceInitialResetsTheLogicAndInitialisesEveryChipSlot) {
  OpenBoard(0x60200, 0x5 /* decoders 0 and 2 */, 0x2 /* encoder 1 */);
  iosdk::shimsim::enable(true);
  board_->m_uiInputMode = 14;
  board_->m_uiLastVideoSource = 3;
  const uint32_t resets = card_->Resets();
  EXPECT_EQ(board_->CardDeviceInitial(), 1u);
  EXPECT_EQ(card_->Resets(), resets + 2);  // bit 0: 0, 1, 0
  EXPECT_EQ(board_->m_uiInputMode, 255u);
  EXPECT_EQ(board_->m_uiLastVideoSource, 255u);
  // PCI ids 0 select the default control addresses.
  const uint32_t* control = fpga_->m_uiControlRegisters;
  EXPECT_EQ(std::vector<uint32_t>(control, control + 4), (std::vector<uint32_t>{16, 144, 512, 768}));
  EXPECT_EQ(log_, (xilinxboardtest::Log{"D0 Initial", "D2 Initial", "E1 Initial"}));
  const char* texts[] = {" \n Decoder0 Initial", " \n Decoder1 Initial", " \n Decoder2 Initial",
                         " \n Decoder3 Initial", " \n Encoder0 Initial", " \n Encoder1 Initial",
                         " \n Encoder2 Initial", " \n Encoder3 Initial"};
  ASSERT_EQ(iosdk::shimsim::debug_string_count(), 8u);
  for (size_t i = 0; i < 8; i++) EXPECT_TRUE(iosdk::shimsim::debug_string_starts_with(i, texts[i])) << texts[i];
}

TEST_F(XilinxBoardTest, CardDeviceUninitialShutsEncodersAndSwitchesEveryRelayOff) {
  OpenBoard();
  EXPECT_EQ(board_->CardDeviceUninitial(), 1u);
  EXPECT_EQ(log_, (xilinxboardtest::Log{"E0 Uninitial", "E1 Uninitial", "E2 Uninitial", "E3 Uninitial",
                                        "F VideoRelayOff 0", "F VideoRelayOff 1", "F VideoRelayOff 2",
                                        "F VideoRelayOff 3", "F AudioRelayOff 0", "F AudioRelayOff 1",
                                        "F AudioRelayOff 2", "F AudioRelayOff 3"}));
}

TEST_F(XilinxBoardTest, RestoreDefaultStoresTheFactorySettingsInOrder) {
  OpenBoard();
  card_->Eeprom().Erase();
  const uint32_t resets = card_->Resets();
  EXPECT_EQ(board_->RestoreDefault(), 1u);
  EXPECT_EQ(card_->Resets(), resets + 2);
  iosdk::CBoardEeprom& s = *eeprom_;
  uint32_t v = 0;
  auto got = [&](uint32_t ok) { return ok ? v : 0xDEADu; };
  EXPECT_EQ(got(s.GetSyncMode(&v)), 0x80u);
  EXPECT_EQ(got(s.GetVideoMode(0, &v)), 31u);
  EXPECT_EQ(got(s.GetVideoMode(1, &v)), 31u);
  EXPECT_EQ(got(s.GetVideoSource(0, &v)), 0x23u);
  for (uint32_t c = 0; c < 4; c++) {
    EXPECT_EQ(got(s.GetContrast(c, &v)), 128u) << c;
    EXPECT_EQ(got(s.GetBrightness(c, &v)), 128u) << c;
    EXPECT_EQ(got(s.GetHue(c, &v)), 128u) << c;
    EXPECT_EQ(got(s.GetSaturation(c, 0, &v)), 128u) << c;
  }
  EXPECT_EQ(got(s.GetSetting61(&v)), 50u);   // chroma phase
  EXPECT_EQ(got(s.GetSetting64(&v)), 146u);  // option
  EXPECT_EQ(got(s.GetSetting65(&v)), 1u);
  EXPECT_EQ(got(s.GetSetting60(&v)), 1u);  // lock mode
  EXPECT_EQ(got(s.GetLinePhase(&v)), 128u);
  EXPECT_EQ(got(s.GetFieldPhase(&v)), 130u);
  // The hardware follows: internal sync, fast lock, 1080i50 both ways, SDI on decoder 2.
  const xilinxboardtest::Log start(log_.begin(), log_.begin() + 5);
  EXPECT_EQ(start, (xilinxboardtest::Log{"F SyncInternal", "D1 DisableGenlockOutput", "D0 SetFastLockMode",
                                         "F VideoRoute 0 2", "D2 SelectSdiInput"}));
  EXPECT_EQ(log_.back(), "E0 SetChromaPhase 50");
  EXPECT_EQ(Peek(0x5004) & 0x3FF2u, 0x3032u);
  EXPECT_EQ(Peek(0x3004) & 0x7F0u, 0x030u);
  EXPECT_EQ(Peek(0x3004) >> 18 & 1u, 1u) << "CG option 87";
  EXPECT_EQ(Peek(0x3028), 146u);
  EXPECT_EQ(Peek(0x301C), 128u);
  EXPECT_EQ(Peek(0x3020), 130u);
}

// The open protocol runs the restore with the store flag cleared.
TEST_F(XilinxBoardTest, RestoreBackedValueReplaysTheStoreWithoutWritingIt) {
  OpenBoard();
  card_->Eeprom().Erase();
  board_->RestoreDefault();
  board_->SetLockMode(0, 0);  // VCR mode stored
  struct Timed : iosdk::CXilinxBoardSupport {
    using CXilinxBoardSupport::CXilinxBoardSupport;
    uint32_t SetSyncMode(uint32_t s) override {
      const uint32_t r = CXilinxBoardSupport::SetSyncMode(s);
      synced = kernelsim::now();
      return r;
    }
    uint32_t GetVideoMode(uint32_t* m, uint32_t c) override {
      if (first_mode == 0) first_mode = kernelsim::now();
      return CXilinxBoardSupport::GetVideoMode(m, c);
    }
    int64_t synced = 0, first_mode = 0;
  };
  Timed timed(0, device_, fpga_, locks_, eeprom_.get(), decoders_[0].get(), decoders_[1].get(), decoders_[2].get(),
              decoders_[3].get(), encoders_[0].get(), encoders_[1].get(), encoders_[2].get(), encoders_[3].get(),
              nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
  uint32_t v = 0;
  timed.GetFpgaVersion(&v);
  Poke(0x5004, 0);
  Poke(0x3004, 0);
  log_.clear();
  const uint32_t writes = EepromWrites();
  timed.m_uiStoreToEeprom = 0;
  EXPECT_EQ(timed.RestoreBackedValue(), 1u);
  EXPECT_EQ(EepromWrites(), writes) << "no byte written";
  EXPECT_EQ(timed.first_mode - timed.synced, 200 * 10000) << "200 ms after the sync";
  EXPECT_EQ(Count("D0 SetVcrMode"), 3u) << "lock modes of channels 0-2";
  EXPECT_EQ(Count("D0 SetFastLockMode"), 0u);
  EXPECT_EQ(Count("D2 SelectSdiInput"), 1u);
  EXPECT_EQ(Count("D3 SetSaturation 128"), 1u);
  EXPECT_EQ(Count("E0 SetChromaPhase 50"), 1u);
  EXPECT_EQ(timed.m_uiInputMode, 31u);
  EXPECT_EQ(timed.m_uiOutputMode, 31u);
  EXPECT_EQ(Peek(0x5004) & 0x3FF2u, 0x3032u);
  EXPECT_EQ(Peek(0x301C), 128u);
}

// One value word serves every getter and setter pair: a getter that leaves it alone hands the
// previous pair's value on. Video outputs are stored nowhere here, so their four setters get the
// audio source read before them.
TEST_F(XilinxBoardTest, RestoreBackedValueHandsAnUnreadValueOn) {
  OpenBoard();
  card_->Eeprom().Erase();
  board_->RestoreDefault();
  ASSERT_EQ(eeprom_->SetAudioSource(0, 0x12), 1u);  // encoder 1, kind 2 as an output code
  log_.clear();
  board_->m_uiStoreToEeprom = 0;
  board_->RestoreBackedValue();
  EXPECT_EQ(Count("F OutputRoute 0 1"), 4u);
  EXPECT_EQ(Count("E1 SelectYuvOutput"), 4u);
}

// A card gone from the bus: every read answers all ones, nothing is written; initialisation and
// restore still run to their end.
// Read directly: through the write-back area each read of the removed card costs three 20-ms tries
// until the driver's failure short cut, and the same calls take over 90 s.
TEST_F(XilinxBoardTest, ARemovedCardStillInitialisesAndRestores) {
  OpenBoard();
  ext_->read_reg_direct = 1;
  std::string error;
  ASSERT_TRUE(card_->SetFault("removed", "", &error));
  int64_t ms = Ms([&] {
    EXPECT_EQ(board_->CardDeviceInitial(), 1u);
    board_->m_uiStoreToEeprom = 0;
    EXPECT_EQ(board_->RestoreBackedValue(), 1u);
  });
  EXPECT_LT(ms, 60000) << ms;
  uint32_t v = 0;
  EXPECT_EQ(board_->GetCardVersion(&v), 1u);
  EXPECT_EQ(v, 0u) << "no board version read";
}

TEST_F(XilinxBoardTest, BoardVersionFromTheStore) {
  OpenBoard();
  card_->Eeprom().Erase();
  uint32_t v = 0;
  EXPECT_EQ(board_->GetBoardVersion(&v), 1u);
  EXPECT_EQ(v, 0x10000u) << "erased: the kept card version";
  v = 0;
  EXPECT_EQ(board_->GetCardVersion(&v), 1u);
  EXPECT_EQ(v, 0x10000u);

  EXPECT_EQ(board_->SetBoardVersion(0xAB123456), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(124), 0x56);
  EXPECT_EQ(card_->Eeprom().Peek(125), 0x34);
  EXPECT_EQ(card_->Eeprom().Peek(126), 0x12);
  EXPECT_EQ(card_->Eeprom().Peek(127), 0x00);
  EXPECT_EQ(board_->GetCardVersion(&v), 1u);
  EXPECT_EQ(v, 0x123456u);
  EXPECT_EQ(board_->m_uiCardVersion, 0x123456u);

  std::string error;
  ASSERT_TRUE(card_->SetFault("i2c-nak", "", &error));
  EXPECT_EQ(board_->SetBoardVersion(0x000102), 0u) << "nothing reads back";
}

TEST_F(XilinxBoardTest, WithoutAStoreGettersAnswerByTheirTable) {
  OpenBoard(0x60200, 0xF, 0xF, false);
  uint32_t v = 7;
  uint8_t b = 7;
  uint8_t bytes[4] = {};
  struct Case {
    const char* name;
    uint32_t result;
  } cases[] = {
      {"contrast", board_->GetVideoInputContrast(0, &v, 0)},
      {"brightness", board_->GetVideoInputBrightness(0, &v, 0)},
      {"hue", board_->GetVideoInputHue(0, &v, 0)},
      {"saturation ex", board_->GetVideoInputSaturationEx(0, 1, &v, 0)},
      {"saturation ex sub 2", board_->GetVideoInputSaturationEx(0, 2, &v, 0)},
      {"saturation", board_->GetVideoInputSaturation(0, &v)},
      {"auto start", board_->GetAutoStartFlag(&b)},
      {"verify user data", board_->VerifyUserData(0, 4, bytes)},
      {"user data", board_->SetUserData(0, 1)},
      {"video mode", board_->GetVideoMode(&v, 1)},
      {"video mode channel 2", board_->GetVideoMode(&v, 2)},
      {"sync", board_->GetSyncMode(&v)},
      {"video source", board_->GetVideoSource(0, &v)},
      {"audio source", board_->GetAudioSource(0, &v)},
      {"lock mode", board_->GetLockMode(0, &v)},
      {"chroma phase", board_->GetChromaPhase(&v)},
      {"line phase", board_->GetLinePhase(&v)},
      {"cg option 84", board_->GetCgOption84(&v)},
      {"cg option 86", board_->GetCgOption86(&v)},
      {"field phase", board_->GetFieldPhase(&v)},
      {"video output", board_->GetVideoOutput(0, 3, &v)},
      {"video output index 4", board_->GetVideoOutput(0, 4, &v)},
      {"audio output", board_->GetAudioOutput(0, 0, &v)},
      {"serial", board_->GetSerialNumber(&v)},
      {"identity", board_->GetBoardIdentity(&v, &v, &v, &v, &v)},
      {"eeprom test", board_->TestEeprom()},
  };
  const uint32_t expected[] = {0, 1, 1, 1, 0, 1, 1, 0, 0, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 0, 1, 0, 0, 0};
  ASSERT_EQ(std::size(cases), std::size(expected));
  for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(cases[i].result, expected[i]) << cases[i].name;
  EXPECT_EQ(v, 7u) << "no getter wrote a value";

  EXPECT_EQ(board_->GetBoardVersion(&v), 0u);
  EXPECT_EQ(v, 0u);
  v = 9;
  EXPECT_EQ(board_->GetCardVersion(&v), 1u);
  EXPECT_EQ(v, 0u);
  EXPECT_EQ(board_->m_uiCardVersion, 0u);
  EXPECT_EQ(board_->SetBoardVersion(0x01000000), 1u) << "compared with zeros";
  EXPECT_EQ(board_->SetBoardVersion(0x000001), 0u);
  // Setters still program the chips.
  EXPECT_EQ(board_->SetChannelHue(2, 90, 0), 1u);
  EXPECT_EQ(log_.back(), "D2 SetHue 90");
}

TEST_F(XilinxBoardTest, PictureControlsSkipAbsentDecodersAndCheckTheSaturationSubId) {
  OpenBoard(0x60200, 0xD /* decoder 1 absent */);
  const uint32_t writes = EepromWrites();
  EXPECT_EQ(board_->SetChannelContrast(1, 10, 0), 1u);
  EXPECT_EQ(board_->SetChannelBrightness(1, 10, 0), 1u);
  EXPECT_EQ(board_->SetChannelHue(1, 10, 0), 1u);
  EXPECT_EQ(board_->SetChannelSaturation(1, 10), 1u);
  EXPECT_EQ(board_->SetChannelSaturationEx(1, 0, 10, 0), 1u);
  EXPECT_TRUE(log_.empty());
  EXPECT_EQ(EepromWrites(), writes) << "an absent decoder's value is not stored";

  EXPECT_EQ(board_->SetChannelSaturationEx(2, 2, 33, 0), 0u);
  EXPECT_EQ(log_, (xilinxboardtest::Log{"D2 SetSaturationEx 33 2"}));
  EXPECT_EQ(EepromWrites(), writes);
  board_->m_uiStoreToEeprom = 0;
  EXPECT_EQ(board_->SetChannelSaturationEx(2, 2, 33, 0), 1u) << "not storing: no check";

  board_->m_uiStoreToEeprom = 1;
  EXPECT_EQ(board_->SetChannelSaturationEx(3, 1, 77, 0), 1u);
  uint32_t v = 0;
  EXPECT_EQ(eeprom_->GetSaturation(3, 1, &v), 1u);
  EXPECT_EQ(v, 77u);
  EXPECT_EQ(board_->SetChannelContrast(0, 99, 0), 1u);
  EXPECT_EQ(eeprom_->GetContrast(0, &v), 1u);
  EXPECT_EQ(v, 99u);
}

TEST_F(XilinxBoardTest, AutoStartFlagIsWrittenOnlyWhenAskedTo) {
  OpenBoard();
  const uint32_t writes = EepromWrites();
  EXPECT_EQ(board_->SetAutoStartFlag(1, 0), 1u);
  EXPECT_EQ(EepromWrites(), writes);
  EXPECT_EQ(board_->SetAutoStartFlag(1, 1), 1u);
  uint8_t flag = 0;
  EXPECT_EQ(board_->GetAutoStartFlag(&flag), 1u);
  EXPECT_EQ(flag, 1u);
}

TEST_F(XilinxBoardTest, SerialNumberTakesTheHalvesOfTheLastTwoIdentityWords) {
  OpenBoard();
  ASSERT_EQ(eeprom_->SetBoardIdentity(0x6000, 1, 0x0102, 0x12345678, 0xABCDEF01), 1u);
  uint32_t serial = 0;
  EXPECT_EQ(board_->GetSerialNumber(&serial), 1u);
  EXPECT_EQ(serial, 0x1234EF01u);
}

// The card-level operations the branch answers from the Xilinx register map.
TEST_F(XilinxBoardTest, FpgaForwardsReachTheirRegisters) {
  OpenBoard();
  EXPECT_EQ(board_->SetOutputChannelEnable(0, 1), 1u);
  EXPECT_EQ(Peek(0x305C) & 1u, 1u);
  EXPECT_EQ(board_->SetOutputChannelEnable(0, 0), 1u);
  EXPECT_EQ(Peek(0x305C) & 1u, 0u);
  EXPECT_EQ(board_->SetChannelEnableA(0, 1), 1u);
  EXPECT_EQ(Peek(0x2004) & 1u, 1u);
  EXPECT_EQ(board_->SetCaptureModeRegister(0, 1), 1u);
  EXPECT_EQ(Peek(0x505C), 8u);
  EXPECT_EQ(board_->SetPlaybackModeRegister(0, 1), 1u);
  EXPECT_EQ(Peek(0x3004) & 8u, 8u);
  uint32_t v = 0;
  EXPECT_EQ(board_->GetPlaybackModeRegister(0, &v), 1u);
  EXPECT_EQ(v, 1u);
  EXPECT_EQ(board_->SetLoopBackMode(1), 1u);
  EXPECT_EQ(Peek(0x3060) >> 27 & 1u, 1u);
  v = 0x55;
  EXPECT_EQ(board_->WriteFpgaRegister(0x3028, &v), 1u);
  EXPECT_EQ(Peek(0x3028), 0x55u);
  Poke(0x3028, 0x66);
  EXPECT_EQ(board_->ReadFpgaRegister(0x3028, &v), 1u);
  EXPECT_EQ(v, 0x66u);
  Poke(0x6008, 0x800);
  EXPECT_EQ(board_->ForwardFpga33(), 0u);
  Poke(0x6008, 0x801);
  EXPECT_EQ(board_->ForwardFpga33(), 1u);
  EXPECT_EQ(board_->TestFpgaRegisters(), 1u);
  board_->EnableSimulation();
  EXPECT_EQ(fpga_->m_uiXilinxNoHardware, 1u);
  EXPECT_EQ(device_->m_uiNoHardware, 1u);
  EXPECT_EQ(eeprom_->m_NoHardware, 1u);
}

// A model's device: the open calls and the board value it finds.
class OpenDevice : public iosdk::CXilinxCardDevice {
 public:
  uint32_t TryOpen(uint32_t index, uint32_t id) override {
    calls.push_back("TryOpen " + std::to_string(index) + " " + std::to_string(id));
    return try_ok;
  }
  uint32_t Open(uint32_t index, uint32_t id) override {
    calls.push_back("Open " + std::to_string(index) + " " + std::to_string(id));
    m_uiDeviceCardCode = 0x6000;
    return 1;
  }
  uint32_t ResetCard() override {
    calls.push_back("ResetCard");
    return 1;
  }
  std::vector<std::string> calls;
  uint32_t try_ok = 1;
};

TEST_F(XilinxBoardTest, OpenCardDeviceOpensResetsAndSettles) {
  OpenBoard();
  OpenDevice device;
  iosdk::CXilinxBoardSupport board(2, &device, fpga_, locks_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr);
  board.m_uiCardType = 0x6000;
  int64_t ms = Ms([&] { EXPECT_EQ(board.OpenCardDevice(1), 1u); });
  EXPECT_EQ(device.calls, (std::vector<std::string>{"TryOpen 2 24576", "Open 2 24576", "ResetCard"}));
  EXPECT_EQ(ms, 50);
  EXPECT_EQ(board.m_uiDeviceCardCode, 0x6000u);
  EXPECT_EQ(locks_->m_uiBoardValue, 0x6000u);
  device.calls.clear();
  EXPECT_EQ(board.OpenCardDevice(0), 1u);
  EXPECT_EQ(device.calls.size(), 2u) << "no reset";
  device.calls.clear();
  device.try_ok = 0;
  EXPECT_EQ(board.OpenCardDevice(1), 0u);
  EXPECT_EQ(device.calls, (std::vector<std::string>{"TryOpen 2 24576"}));
}

// The flash image starts at offset 0 whatever offset the programmer had.
class OffsetProgrammer : public iosdk::CXilinxSpiFlashProgrammer {
 public:
  explicit OffsetProgrammer(iosdk::CXilinxCardDevice* d) : CXilinxSpiFlashProgrammer(d) {}
  uint32_t Program() override { return seen(); }
  uint32_t Verify() override { return seen(); }
  uint32_t ReadToImage() override { return seen(); }
  uint32_t ProgramAndVerify() override { return seen(); }
  uint32_t BulkErase() override { return 7; }
  uint32_t seen() {
    GetStartOffset(&offset);
    return 5;
  }
  uint32_t offset = 99;
};

TEST_F(XilinxBoardTest, FlashImagesStartAtOffsetZero) {
  OpenBoard();
  OffsetProgrammer flash(device_);
  iosdk::CXilinxBoardSupport board(0, device_, fpga_, locks_, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, &flash, nullptr);
  uint8_t image[16] = {};
  using Op = uint32_t (*)(iosdk::CXilinxBoardSupport&, uint8_t*);
  const Op ops[] = {
      [](iosdk::CXilinxBoardSupport& b, uint8_t* i) { return b.ReadFlashToBuffer(i, 16); },
      [](iosdk::CXilinxBoardSupport& b, uint8_t* i) { return b.ProgramFlashFromBuffer(i, 16); },
      [](iosdk::CXilinxBoardSupport& b, uint8_t* i) { return b.VerifyFlashWithBuffer(i, 16); },
      [](iosdk::CXilinxBoardSupport& b, uint8_t* i) { return b.ProgramAndVerifyFlashFromBuffer(i, 16); },
  };
  for (Op op : ops) {
    flash.SetStartOffset(iosdk::kXilinxSecondRegion);
    flash.offset = 99;
    EXPECT_EQ(op(board, image), 5u);
    EXPECT_EQ(flash.offset, 0u);
  }
  EXPECT_EQ(board.EraseConfigurationFlash(), 7u);
}

}  // namespace
