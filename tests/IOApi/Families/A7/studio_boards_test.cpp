// PlivexDevadeRO, PlivexRARevevoZO, PlivexSDIII, RT200 and DedazurUV card objects on their simulated
// cards: the open and its replayed output mode, input measurement per source, the analog output,
// the auto-source toggle, cached sources, the chip pass-through's limits, the CG card's controls,
// timing and field counter, and the playback boards' hot-plug supervision.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "CardSim/Chips/Adv7181.h"
#include "CardSim/Chips/Adv7341.h"
#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/Cs4265.h"
#include "CardSim/Chips/Genlock1983.h"
#include "CardSim/Chips/Gv7600.h"
#include "IOApi/Bus/CSpiFlashAccessEx.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CGv7600.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/A7/Models/DedazurUV/CDedazurUVCard.h"
#include "IOApi/Families/A7/Models/PlivexDevadeRO/CPlivexDevadeROCard.h"
#include "IOApi/Families/A7/Models/PlivexRARevevoZO/CPlivexRARevevoZOCard.h"
#include "IOApi/Families/A7/Models/PlivexSDIII/CPlivexSDIIICard.h"
#include "IOApi/Families/A7/Models/RT200/CRT200Card.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Families/A7/a7_fixture.h"

namespace {

constexpr int64_t kMs = 10000;
constexpr uint32_t kCvbs = 0, kYc = 1, kYuv = 2, kSdi = 35, kHdmi = 53;

class StudioBoardsTest : public a7test::A7FpgaTest {
 protected:
  void TearDown() override {
    Drop();
    a7test::A7FpgaTest::TearDown();
  }
  template <class Card>
  Card* Build(const char* row, uint32_t version = 0) {
    Open(row, version);
    auto* c = new Card(0);
    obj_ = c;
    if (c->m_pA7BoardSupport) c->m_pA7BoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
    return c;
  }
  template <class Card>
  Card* Opened(const char* row) {
    Card* c = Build<Card>(row);
    EXPECT_EQ(c->OpenCard(0), 1u);
    return c;
  }
  void Drop() {
    if (obj_ && obj_->m_pMainFunc && obj_->m_uiState != iosdk::kCardStateClosed) obj_->Close();
    delete obj_;
    obj_ = nullptr;
  }
  void Next() {
    Drop();
    A7FpgaTest::Close();
  }
  // The board input's source in `name` mode, connected.
  void Signal(const char* name) {
    cardsim::SignalMode m;
    ASSERT_TRUE(cardsim::SignalSource::NamedMode(name, &m)) << name;
    // Every board input carries it.
    const size_t inputs = std::max<size_t>(1, Model().Inputs().size());
    for (uint32_t n = 0; n < inputs; n++) {
      Model().SetMode(n, m);
      Model().SetInput(n, true);
    }
  }
  // Accesses every board chip on the I2C bus has seen.
  size_t ChipAccesses() {
    size_t n = 0;
    if (auto* c = card_->Chip<cardsim::Adv7181>()) n += c->Log().size();
    if (auto* c = card_->Chip<cardsim::Adv7611>()) n += c->Log().size();
    if (auto* c = card_->Chip<cardsim::Adv7513>()) n += c->Log().size();
    if (auto* c = card_->Chip<cardsim::Adv7341>()) n += c->Log().size();
    if (auto* c = card_->Chip<cardsim::Cs4265>()) n += c->Log().size();
    if (auto* c = card_->Chip<cardsim::Genlock1983>()) n += c->Log().size();
    if (auto* c = card_->Chip<cardsim::Gv7600>()) n += c->Writes().size();
    return n;
  }
  // The HDMI receiver's writes from the `from`th on, each as address, register and value.
  std::vector<uint32_t> ReceiverWrites(size_t from) {
    std::vector<uint32_t> out;
    const auto& writes = card_->Chip<cardsim::Adv7611>()->Writes();
    for (size_t i = from; i < writes.size(); ++i)
      out.push_back(uint32_t(writes[i].address) << 16 | uint32_t(writes[i].reg) << 8 | writes[i].value);
    return out;
  }
  // Rising edges of output channel 0's reset bit (0x6408 bit 0) in the register log from `from`.
  size_t ResetPulses(size_t from = 0) {
    size_t n = 0;
    const auto& log = card_->Registers().Log();
    for (size_t i = from; i < log.size(); ++i)
      n += log[i].write && log[i].offset == 0x6408 && (log[i].value & 1) != 0;
    return n;
  }
  iosdk::CA7CardObject* obj_ = nullptr;
};

// ---- PlivexDevadeRO

TEST_F(StudioBoardsTest, DevadeRoOpensReplaysItsPlaybackModeAndWritesTheStartupWordLast) {
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  const iosdk::ChannelCardMemoryLayout& l = card->m_pCardDevice->m_ChannelLayout[0];
  EXPECT_EQ(l.words[0], 0u);
  EXPECT_EQ(l.words[1], 5184000u);
  EXPECT_EQ(l.words[2], 41472000u);
  EXPECT_EQ(l.words[3], 30720u);
  EXPECT_EQ(l.words[4], 41717760u);
  EXPECT_EQ(l.words[5], 5184000u);
  EXPECT_EQ(l.words[6], 83189760u);
  EXPECT_EQ(l.words[7], 30720u);

  // The startup word comes 10 ms after everything the base initialisation did.
  const auto& log = card_->Registers().Log();
  size_t at = 0;
  while (at < log.size() && !(log[at].write && log[at].offset == 0x1034 && log[at].value == 0x7000)) at++;
  ASSERT_LT(at, log.size());
  ASSERT_GT(at, 0u);
  EXPECT_GE(log[at].time - log[at - 1].time, 10 * kMs);

  // The stored playback mode 1080i50 was programmed into every output chip and the timing.
  EXPECT_EQ(bs->m_aRenderModes[0], 31u);
  EXPECT_EQ(card_->Chip<cardsim::Genlock1983>()->Peek(0x07), 0x16);
  EXPECT_EQ(card_->Chip<cardsim::Genlock1983>()->Peek(0x09), 0x12);
  EXPECT_EQ(card_->Chip<cardsim::Adv7513>()->Peek(0x30), 0x84);
  EXPECT_EQ(card_->Chip<cardsim::Adv7341>()->Peek(0x30), 0x74);
  EXPECT_EQ(card_->Chip<cardsim::Adv7341>()->OutputStandard(), cardsim::EncoderStandard::k1080i50);
  EXPECT_EQ(Peek(0x3040), 0x09900A50u);

  // The same mode again touches nothing.
  const size_t chips = ChipAccesses();
  const size_t regs = card_->Registers().Log().size();
  EXPECT_EQ(bs->SetPlayVideoMode(31, 0), 1u);
  EXPECT_EQ(ChipAccesses(), chips);
  EXPECT_EQ(card_->Registers().Log().size(), regs);
  // Another mode reprograms the chips and the timing.
  EXPECT_EQ(bs->SetPlayVideoMode(14, 0), 1u);
  EXPECT_GT(ChipAccesses(), chips);
  EXPECT_EQ(bs->m_aRenderModes[0], 14u);
  EXPECT_EQ(card_->Eeprom().Peek(56), 14);
}

TEST_F(StudioBoardsTest, DevadeRoStoredLoopBackSetsTheLoopModeAfterTheOpen) {
  for (uint8_t loop : {0, 1}) {
    SCOPED_TRACE(int(loop));
    auto* card = Build<iosdk::CPlivexDevadeROCard>("devadero");
    card_->Eeprom().Poke(237, loop);
    ASSERT_EQ(card->OpenCard(0), 1u);
    // Loop mode lays the capture ring over the playback buffers.
    EXPECT_EQ(card->m_pCardDevice->m_ChannelLayout[0].words[0], loop ? 41717760u : 0u);
    Next();
  }
}

TEST_F(StudioBoardsTest, DevadeRoMeasuresEachSourceOnItsReceiver) {
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  struct Case {
    uint32_t source;
    const char* signal;
    uint32_t mode;
  } cases[] = {
      {kHdmi, "1080p60", 44}, {kYuv, "1080i50", 31}, {kYuv, "PAL", 1}, {kCvbs, "NTSC", 0},
      {kYc, "PAL", 1},        {kSdi, "1080i50", 31},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.source << " " << c.signal);
    Signal(c.signal);
    ASSERT_EQ(bs->SetVideoSource(0, c.source, 1), 1u);
    uint32_t mode = 0xEE, answered = 0xEE;
    EXPECT_EQ(bs->GetCapVideoMode(&mode, 0, &answered), 1u);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(answered, 1u);
  }
}

TEST_F(StudioBoardsTest, DevadeRoProgramsTheHdmiReceiverAndTheAnalogDecoderOnlyOnAChange) {
  // The writes SetVideoMode(44) makes on a freshly opened board's receiver, HDMI selected.
  std::vector<uint32_t> mode44;
  {
    auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
    Signal("1080p60");
    ASSERT_EQ(card->Board()->SetVideoSource(0, kHdmi, 1), 1u);
    const size_t from = card_->Chip<cardsim::Adv7611>()->Writes().size();
    card->Board()->m_pAdv7611->SetVideoMode(44);
    mode44 = ReceiverWrites(from);
    ASSERT_FALSE(mode44.empty());
    Next();
  }
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  Signal("1080p60");
  ASSERT_EQ(bs->SetVideoSource(0, kHdmi, 1), 1u);
  const size_t before = card_->Chip<cardsim::Adv7611>()->Writes().size();
  uint32_t mode = 0;
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 44u);
  const size_t between = card_->Chip<cardsim::Adv7611>()->Writes().size();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 44u);
  EXPECT_EQ(bs->m_uiHdmiMode, 44u);
  // Both queries measure and re-arm the receiver alike; the first also programs the mode, once.
  std::vector<uint32_t> first = ReceiverWrites(before);
  first.resize(between - before);
  std::vector<uint32_t> expected = ReceiverWrites(between);
  expected.insert(expected.end(), mode44.begin(), mode44.end());
  EXPECT_EQ(first, expected);

  // Component 1080i50: the ADV7181 is programmed and the change logged once over two queries.
  Signal("1080i50");
  ASSERT_EQ(bs->SetVideoSource(0, kYuv, 1), 1u);
  a7test::LoggedLines().clear();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 31u);
  EXPECT_EQ(Logged("DevadeRO GetVideoModeFromDecoder  uiGetMode=31"), 1u);
  // 0x5004 (the capture ring's status on this FPGA, so nothing reads back) is written with bit 8 set
  // and then bit 9 clear for PAL and NTSC component, never for HD component.
  auto writes_5004 = [&](size_t from) {
    std::vector<uint32_t> values;
    const auto& log = card_->Registers().Log();
    for (size_t i = from; i < log.size(); ++i)
      if (log[i].write && log[i].offset == 0x5004) values.push_back(log[i].value);
    return values;
  };
  size_t from = card_->Registers().Log().size();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_TRUE(writes_5004(from).empty());
  Signal("PAL");
  from = card_->Registers().Log().size();
  ASSERT_EQ(bs->GetCapVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 1u);
  const std::vector<uint32_t> pal = writes_5004(from);
  ASSERT_EQ(pal.size(), 2u);
  EXPECT_EQ(pal[0] & 0x100, 0x100u);
  EXPECT_EQ(pal[1] & 0x200, 0u);
}

TEST_F(StudioBoardsTest, DevadeRoWithoutLockOrAnUnservedSourceAnswersTheStoredMode) {
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  Model().SetInput(0, false);
  for (uint32_t source : {kHdmi, kSdi, kYuv, kCvbs}) {
    SCOPED_TRACE(source);
    ASSERT_EQ(bs->SetVideoSource(0, source, 1), 1u);
    uint32_t mode = 0, answered = 0;
    EXPECT_EQ(bs->GetCapVideoMode(&mode, 0, &answered), 1u);
    EXPECT_EQ(mode, 44u);  // the stored capture mode
    EXPECT_EQ(answered, 1u);
  }
  // A source the board does not serve: the stored mode, not answered, logged.
  card_->Eeprom().Poke(58, 5);
  a7test::LoggedLines().clear();
  uint32_t mode = 0, answered = 7;
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 0, &answered), 1u);
  EXPECT_EQ(mode, 44u);
  EXPECT_EQ(answered, 0u);
  EXPECT_EQ(Logged("11111111111"), 1u);
  // Channel 1 does not exist.
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 1), 0u);
  EXPECT_EQ(Logged("TolvanePlivexDevadeRO GetCapVideoMode failed: channel 1"), 1u);
}

TEST_F(StudioBoardsTest, DevadeRoAnalogOutputKindDependsOnThePlaybackMode) {
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  auto* enc = card_->Chip<cardsim::Adv7341>();
  const uint8_t before = enc->Peek(0x82);
  a7test::LoggedLines().clear();
  EXPECT_EQ(bs->SetVideoOutput(0, 17), 0u);
  EXPECT_EQ(Logged("Ru7120 SetVideoOutput Failed:Output = 17,VideoMode = 31"), 1u);
  EXPECT_EQ(enc->Peek(0x82), before);
  EXPECT_EQ(card_->Eeprom().Peek(91), 0xFF);

  EXPECT_EQ(bs->SetVideoOutput(0, 18), 1u);
  EXPECT_EQ(enc->Peek(0x82), 0xC9);
  EXPECT_EQ(card_->Eeprom().Peek(210), 0);
  EXPECT_EQ(card_->Eeprom().Peek(91), 18);

  EXPECT_EQ(bs->SetVideoOutput(0, 19), 0u);
  EXPECT_EQ(Logged("devade RO SetVideoOutput Failed:Output = 19"), 1u);

  // In PAL composite and S-video are allowed.
  card_->Eeprom().Poke(56, 1);
  EXPECT_EQ(bs->SetVideoOutput(0, 16), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(91), 16);
  EXPECT_EQ(bs->SetVideoOutput(0, 17), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(91), 17);
}

TEST_F(StudioBoardsTest, DevadeRoAutoSourceSelectsCompositeComponentSvideoThenStartsOver) {
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  const uint32_t steps[] = {0, 0, 2, 2, 1, 1, 0};
  std::vector<uint32_t> selected;
  for (uint32_t s : steps) {
    const uint32_t before = bs->m_auiVideoSource[0];
    bs->m_auiVideoSource[0] = 99;
    EXPECT_EQ(bs->StepAutoSource(0, s), 0u);
    if (bs->m_auiVideoSource[0] != 99) selected.push_back(bs->m_auiVideoSource[0]);
    else bs->m_auiVideoSource[0] = before;
  }
  EXPECT_EQ(selected, (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(bs->m_uiCvbsSteps + bs->m_uiYuvSteps + bs->m_uiYcSteps, 0u);
  EXPECT_EQ(bs->StepAutoSource(0, 35), 4u);
  EXPECT_EQ(bs->ResetAutoSource(0), 0u);
}

TEST_F(StudioBoardsTest, DevadeRoCachesItsSourcesAndRetriesARefusedAudioSource) {
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  auto* codec = card_->Chip<cardsim::Cs4265>();
  codec->ClearWrites();
  EXPECT_EQ(bs->SetAudioSource(0, 17), 1u);
  const size_t rows = codec->Writes().size();
  EXPECT_GT(rows, 0u);
  EXPECT_EQ(bs->SetAudioSource(0, 17), 1u);
  EXPECT_EQ(codec->Writes().size(), rows);
  EXPECT_EQ((Peek(0x4000) >> 12) & 0x3F, 2u);
  // A source the board refuses is not remembered: asked again, it is tried again.
  EXPECT_EQ(bs->SetAudioSource(0, 4), 0u);
  const size_t refused = codec->Writes().size();
  EXPECT_GT(refused, rows);
  EXPECT_EQ(bs->SetAudioSource(0, 4), 0u);
  EXPECT_GT(codec->Writes().size(), refused);

  // The three-argument selection: the same source twice selects once while the channel keeps it.
  ASSERT_EQ(bs->SetVideoSource(0, kYuv, 0), 1u);
  const size_t regs = card_->Registers().Log().size();
  EXPECT_EQ(bs->SetVideoSource(0, kYuv, 0), 1u);
  EXPECT_EQ(card_->Registers().Log().size(), regs);
  EXPECT_EQ(bs->m_auiVideoSource[0], kYuv);
}

TEST_F(StudioBoardsTest, DevadeRoChipRequestsReachOnlyTheHdmiReceiversMaps) {
  auto* card = Opened<iosdk::CPlivexDevadeROCard>("devadero");
  auto* bs = card->Board();
  const uint8_t eeprom_byte = card_->Eeprom().Peek(16);
  for (uint32_t chip : {3u, 131u})
    for (uint32_t device : {0xA0u, 0x42u, 0x72u, 0x92u}) {
      iosdk::ChipRegisterRequest r = {chip, 16, 0x77, 0xDEAD, device};
      EXPECT_EQ(bs->ChipRegisterAccess(&r, 1), 0u) << chip << " " << device;
      EXPECT_EQ(r.uiResult, 0xDEADu);
    }
  EXPECT_EQ(card_->Eeprom().Peek(16), eeprom_byte);
  iosdk::ChipRegisterRequest write = {3, 0x20, 0x5A, 0, 0x98};
  EXPECT_EQ(bs->ChipRegisterAccess(&write, 1), 1u);
  EXPECT_EQ(write.uiResult, 0x5Au);
  EXPECT_EQ(card_->Chip<cardsim::Adv7611>()->Peek(cardsim::Adv7611::kIo, 0x20), 0x5A);
  iosdk::ChipRegisterRequest read = {131, 0x20, 0, 0, 0x98};
  EXPECT_EQ(bs->ChipRegisterAccess(&read, 1), 1u);
  EXPECT_EQ(read.uiResult, 0x5Au);
}

// ---- PlivexRARevevoZO

TEST_F(StudioBoardsTest, RaRevevoZoOpenSetsTheCgControlAndTheCgTimingOfTheReplayedMode) {
  auto* card = Opened<iosdk::CPlivexRARevevoZOCard>("rarevevozo");
  auto* bs = card->Board();
  const iosdk::ChannelCardMemoryLayout& l = card->m_pCardDevice->m_ChannelLayout[0];
  EXPECT_EQ(l.words[4], 0u);
  EXPECT_EQ(l.words[5], 10368000u);
  EXPECT_EQ(l.words[6], 82944000u);
  EXPECT_EQ(l.words[7], 30720u);
  EXPECT_EQ(Peek(0x306C) & 0xFFFF, 127u);
  EXPECT_EQ(bs->m_aRenderModes[0], 31u);
  EXPECT_EQ(Peek(0x3048), 0x1E000780u);
  EXPECT_EQ(Peek(0x3040), 0x07C00A50u);
  EXPECT_EQ(Peek(0x3068), 0x0014080Fu);
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 400000u);
  EXPECT_NE(bs->m_uiFieldTimerId, 0u);
  EXPECT_EQ(Peek(0x1034), 0x7000u);

  EXPECT_EQ(bs->SetPlayVideoMode(30, 0), 1u);
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 800000u);
  EXPECT_EQ(bs->SetPlayVideoMode(14, 0), 1u);
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 400000u);
  // PAL's phase offset.
  EXPECT_EQ(bs->SetPlayVideoMode(1, 0), 1u);
  EXPECT_EQ(Peek(0x3068) & 0xFFFF, (Peek(0x3048) & 0xFFFF) + 0x112);

  // Sync type 3: 0x3068 keeps what the output timing wrote, 0x3048 and 0x3040 are still adjusted.
  card_->Eeprom().Poke(236, 3);
  Poke(0x3068, 0x12345678);
  EXPECT_EQ(bs->SetPlayVideoMode(31, 0), 1u);
  EXPECT_EQ(Peek(0x3068), 0x12345678u);
  EXPECT_EQ(Peek(0x3048), 0x1E000780u);
  EXPECT_EQ(Peek(0x3040), 0x07C00A50u);

  // 0xFFFFFFFF programs the stored mode.
  card_->Eeprom().Poke(56, 14);
  EXPECT_EQ(bs->SetPlayVideoMode(0xFFFFFFFF, 0), 1u);
  EXPECT_EQ(bs->m_aRenderModes[0], 14u);
}

TEST_F(StudioBoardsTest, RaRevevoZoFieldCounterTicksOnlyPastEachHalfPeriod) {
  // Timers recorded under their own ids, fired by the test.
  iosdk::shimsim::enable(true);
  struct Off {
    ~Off() { iosdk::shimsim::enable(false); }
  } off;
  auto* card = Opened<iosdk::CPlivexRARevevoZOCard>("rarevevozo");
  auto* bs = card->Board();
  HANDLE event = nullptr;
  ASSERT_EQ(bs->CreateInterruptEvent(&event), 1u);
  ASSERT_NE(event, nullptr);
  // Frame-begin stamp of playback channel 0 restarts with the mode.
  ASSERT_EQ(bs->SetPlayVideoMode(14, 0), 1u);
  ASSERT_EQ(bs->SetPlayVideoMode(31, 0), 1u);
  uint32_t count = 99;
  ASSERT_EQ(bs->GetFpgaStatusWord(&count), 1u);
  EXPECT_EQ(count, 0u);
  struct Step {
    uint64_t delta;
    uint32_t count;
    bool signalled;
  } steps[] = {{0, 0, false}, {1, 1, true}, {200000, 1, false}, {200001, 2, true}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.delta);
    // The stamp the timer reads stays; the start moves back by the step's delta.
    uint64_t now = 0;
    bs->GetVideoPlaybackFrameBeginTimeStamp(&now, 0);
    bs->m_ullStartStamp = now - s.delta;
    iosdk::ResetEvent(event);
    EXPECT_TRUE(iosdk::shimsim::fire_timer(bs->m_uiFieldTimerId));
    bs->GetFpgaStatusWord(&count);
    EXPECT_EQ(count, s.count);
    EXPECT_EQ(iosdk::shimsim::event_signaled(event), s.signalled);
  }
  // Another timer's call is ignored.
  bs->m_ullStartStamp = 0;
  iosdk::CPlivexRARevevoZOBoardSupport::FieldTimerProc(bs->m_uiFieldTimerId + 1, 0, reinterpret_cast<iosdk::DWORD_PTR>(bs), 0,
                                                       0);
  bs->GetFpgaStatusWord(&count);
  EXPECT_EQ(count, 2u);
  const iosdk::shimsim::TimerRecord timer = iosdk::shimsim::timer(bs->m_uiFieldTimerId);
  EXPECT_EQ(timer.delay, 5u);
  // The last close stops the timer.
  const UINT id = bs->m_uiFieldTimerId;
  Drop();
  EXPECT_TRUE(iosdk::shimsim::timer(id).killed);
}

TEST_F(StudioBoardsTest, RaRevevoZoCgControlsClampWhatTheyStore) {
  auto* card = Opened<iosdk::CPlivexRARevevoZOCard>("rarevevozo");
  auto* bs = card->Board();
  Poke(0x306C, 0x00250000 | 127);
  EXPECT_EQ(bs->CgFunction176(7), 1u);
  EXPECT_EQ(card_->Eeprom().Peek(59), 3);
  EXPECT_EQ((Peek(0x306C) >> 16) & 0xF, 5u);
  EXPECT_EQ(bs->CgFunction176(2), 1u);
  EXPECT_EQ((Peek(0x306C) >> 16) & 0xF, 2u);
  EXPECT_EQ(bs->CgFunction179(9), 1u);
  EXPECT_EQ((Peek(0x306C) >> 20) & 0xF, 0u);
  EXPECT_EQ(card_->Eeprom().Peek(70), 5);
  EXPECT_EQ(bs->CgFunction179(4), 1u);
  EXPECT_EQ((Peek(0x306C) >> 20) & 0xF, 4u);
  EXPECT_EQ(bs->SetCgOption87(2), 1u);
  EXPECT_EQ((Peek(0x306C) >> 24) & 1, 1u);
  EXPECT_EQ(card_->Eeprom().Peek(65), 1);
  EXPECT_EQ(bs->SetCgOption87(0), 1u);
  EXPECT_EQ((Peek(0x306C) >> 24) & 1, 0u);
  EXPECT_EQ(bs->SetCgOption85(300), 1u);
  EXPECT_EQ(Peek(0x306C) & 0xFFFF, 300u);
  EXPECT_EQ(card_->Eeprom().Peek(64), 255);
  uint32_t v = 0;
  EXPECT_EQ(bs->CgFunction177(&v), 1u);
  EXPECT_EQ(v, 2u);
  EXPECT_EQ(bs->CgFunction178(&v), 1u);
  EXPECT_EQ(v, 4u);
  // The control value is answered only while settings are stored.
  bs->m_uiStoreToEeprom = 0;
  EXPECT_EQ(bs->GetCgOption84(&v), 0u);
}

TEST_F(StudioBoardsTest, RaRevevoZoRoutesNewSourcesAndPulsesTheResetOnALockChange) {
  auto* card = Opened<iosdk::CPlivexRARevevoZOCard>("rarevevozo");
  auto* bs = card->Board();
  size_t from = card_->Registers().Log().size();
  EXPECT_EQ(bs->SetVideoSource(0, kHdmi, 0), 1u);
  EXPECT_EQ(Peek(0x6800) & 0x3F, 7u);
  EXPECT_EQ(ResetPulses(from), 1u);
  EXPECT_EQ(bs->SetAudioSource(0, 17), 1u);
  EXPECT_EQ((Peek(0x6800) >> 6) & 0x3F, 2u);
  EXPECT_EQ(Peek(0x6800) & 0x3F, 7u);
  uint32_t route = 0;
  EXPECT_EQ(bs->GetInputRoute(0, &route), 1u);
  EXPECT_EQ(route, Peek(0x6800));

  Signal("1080i50");
  from = card_->Registers().Log().size();
  uint32_t status = 0;
  EXPECT_EQ(bs->GetVideoInputStatus(kHdmi, &status), 1u);
  EXPECT_EQ(status, 1u);
  EXPECT_EQ(bs->GetVideoInputStatus(kHdmi, &status), 1u);
  EXPECT_EQ(ResetPulses(from), 1u);
}

TEST_F(StudioBoardsTest, RaRevevoZoOutputFollowsTheInputWithSyncTypeOne) {
  auto* card = Opened<iosdk::CPlivexRARevevoZOCard>("rarevevozo");
  auto* bs = card->Board();
  ASSERT_EQ(bs->SetPlayVideoMode(14, 0), 1u);
  Signal("1080i50");
  uint32_t mode = 0;
  // Sync type 0: the mode is answered, the output stays.
  EXPECT_EQ(bs->GetVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 31u);
  EXPECT_EQ(bs->m_aRenderModes[0], 14u);
  card_->Eeprom().Poke(236, 1);
  EXPECT_EQ(bs->GetVideoMode(&mode, 0), 1u);
  EXPECT_EQ(mode, 31u);
  EXPECT_EQ(bs->m_aRenderModes[0], 31u);
  EXPECT_EQ(bs->m_uiDoubleFieldPeriod, 400000u);
  // An unserved source answers nothing and the output does not follow.
  ASSERT_EQ(bs->SetPlayVideoMode(14, 0), 1u);
  card_->Eeprom().Poke(58, 5);
  mode = 0xAB;
  EXPECT_EQ(bs->GetVideoMode(&mode, 0), 0u);
  EXPECT_EQ(mode, 0xABu);
  EXPECT_EQ(bs->m_aRenderModes[0], 14u);
  // Channel 1 answers its stored mode, channel 2 nothing.
  EXPECT_EQ(bs->GetVideoMode(&mode, 1), 1u);
  a7test::LoggedLines().clear();
  EXPECT_EQ(bs->GetVideoMode(&mode, 2), 0u);
  EXPECT_EQ(Logged("PlivexRARevevoZO GetVideoMode failed: channel 2"), 1u);
  // No capture channel: the capture queries answer 0.
  uint32_t answered = 9;
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 0, &answered), 0u);
  EXPECT_EQ(answered, 0u);
}

TEST_F(StudioBoardsTest, RaRevevoZoRestoreStopsAtTheFirstCgSettingThatFails) {
  auto* card = Opened<iosdk::CPlivexRARevevoZOCard>("rarevevozo");
  auto* bs = card->Board();
  card_->Eeprom().Poke(59, 2);
  card_->Eeprom().Poke(70, 3);
  card_->Eeprom().Poke(65, 1);
  EXPECT_EQ(bs->RestoreBackedValue(), 1u);
  EXPECT_EQ((Peek(0x306C) >> 16) & 0xF, 2u);
  EXPECT_EQ((Peek(0x306C) >> 20) & 0xF, 3u);
  EXPECT_EQ((Peek(0x306C) >> 24) & 1, 1u);
  // Without a settings store the first read fails: nothing after it is applied.
  Poke(0x306C, 0x01230000);
  iosdk::CBoardEeprom* store = bs->m_pEeprom;
  bs->m_pEeprom = nullptr;
  EXPECT_EQ(bs->RestoreBackedValue(), 0u);
  bs->m_pEeprom = store;
  EXPECT_EQ(Peek(0x306C), 0x01230000u);
}

// ---- PlivexSDIII

TEST_F(StudioBoardsTest, SdiiiMeasuresEverySdiCodeOnItsReceiver) {
  auto* card = Opened<iosdk::CPlivexSDIIICard>("sdiii");
  auto* bs = card->Board();
  EXPECT_EQ(card->m_pCardDevice->m_ChannelLayout[0].words[4], 41717760u);
  EXPECT_EQ(bs->m_aRenderModes[0], 31u);
  Signal("1080i50");
  struct Case {
    uint32_t source;
    uint32_t mode;
    uint32_t answered;
  } cases[] = {{19, 44, 0}, {3, 44, 0}, {16, 44, 0}, {35, 31, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    card_->Eeprom().Poke(58, static_cast<uint8_t>(c.source));
    uint32_t mode = 0, answered = 9;
    EXPECT_EQ(bs->GetCapVideoMode(&mode, 0, &answered), 1u);
    EXPECT_EQ(mode, c.mode);
    EXPECT_EQ(answered, c.answered);
  }
  const size_t chips = ChipAccesses();
  EXPECT_EQ(bs->SetPlayVideoMode(31, 0), 1u);
  EXPECT_EQ(ChipAccesses(), chips);
}

// The 1983 locks to a 625-line reference once the board programs it for PAL playback under an
// external sync, and again after every sync change, which drops the chip's format.
TEST_F(StudioBoardsTest, SdiiiProgramsThe1983ForThePlaybackModeAfterEverySyncChange) {
  auto* card = Opened<iosdk::CPlivexSDIIICard>("sdiii");
  auto* bs = card->Board();
  cardsim::Genlock1983& chip = *card_->Chip<cardsim::Genlock1983>();
  chip.ConnectReference(cardsim::Genlock1983::Reference::k625);
  EXPECT_EQ(bs->SetPlayVideoMode(1, 0), 1u);
  EXPECT_FALSE(chip.Locked()) << "internal sync";
  EXPECT_EQ(bs->SetSyncMode(16), 1u);
  EXPECT_TRUE(chip.Locked()) << "genlock on, PAL programmed again";
  EXPECT_EQ(bs->SetSyncMode(128), 1u);
  EXPECT_FALSE(chip.Locked());
  EXPECT_EQ(bs->SetSyncMode(17), 1u);
  EXPECT_TRUE(chip.Locked());
  // An NTSC playback under the 625-line reference cannot lock; PAL again can.
  EXPECT_EQ(bs->SetPlayVideoMode(0, 0), 1u);
  EXPECT_FALSE(chip.Locked());
  EXPECT_EQ(bs->SetPlayVideoMode(1, 0), 1u);
  EXPECT_TRUE(chip.Locked());
}

// Raw requests read the sensor only and never write; transmitter requests reach its own map.
TEST_F(StudioBoardsTest, PlayoutBoardsChipRequestsAreLimitedToTheSensorAndTheTransmitter) {
  for (const char* row : {"sdiii", "rt200", "dedazuruv"}) {
    SCOPED_TRACE(row);
    const std::string r = row;
    iosdk::CA7CardObject* card = nullptr;
    if (r == "sdiii") card = Opened<iosdk::CPlivexSDIIICard>(row);
    if (r == "rt200") card = Opened<iosdk::CRT200Card>(row);
    if (r == "dedazuruv") card = Opened<iosdk::CDedazurUVCard>(row);
    ASSERT_NE(card, nullptr);
    iosdk::CBoardSupport* bs = card->m_pA7BoardSupport;
    Model().Sensor().Poke(0x05, 0x21);
    iosdk::ChipRegisterRequest sensor = {0x80, 5, 0, 0, 0x92};
    EXPECT_EQ(bs->ChipRegisterAccess(&sensor, 1), 1u);
    EXPECT_EQ(sensor.uiResult, 0x21u);
    const uint8_t eeprom_byte = card_->Eeprom().Peek(0x1A);
    iosdk::ChipRegisterRequest other = {0x80, 0x1A, 0, 0xDEAD, 0xA0};
    EXPECT_EQ(bs->ChipRegisterAccess(&other, 1), 0u);
    EXPECT_EQ(other.uiResult, 0xDEADu);
    iosdk::ChipRegisterRequest raw = {0, 0x1A, 0x1234, 0xDEAD, 0xA0};
    EXPECT_EQ(bs->ChipRegisterAccess(&raw, 1), 0u);
    EXPECT_EQ(raw.uiResult, 0xDEADu);
    EXPECT_EQ(card_->Eeprom().Peek(0x1A), eeprom_byte);
    if (r != "dedazuruv") {
      iosdk::ChipRegisterRequest tx = {0x10, 0x16, 0x19, 0, 0x72};
      EXPECT_EQ(bs->ChipRegisterAccess(&tx, 1), 1u);
      EXPECT_EQ(tx.uiResult, 0x19u);
      EXPECT_EQ(card_->Chip<cardsim::Adv7513>()->Peek(0x16), 0x19);
      const uint8_t stored = card_->Eeprom().Peek(0x16);
      iosdk::ChipRegisterRequest elsewhere = {0x10, 0x16, 0x19, 0xDEAD, 0xA0};
      EXPECT_EQ(bs->ChipRegisterAccess(&elsewhere, 1), 0u);
      EXPECT_EQ(elsewhere.uiResult, 0xDEADu);
      EXPECT_EQ(card_->Eeprom().Peek(0x16), stored);
    }
    Next();
  }
}

// ---- RT200 and DedazurUV

TEST_F(StudioBoardsTest, PlaybackBoardsProgramTheTransmitterOnceAndTheSdiTransmitterOnlyAtItsStart) {
  // The writes a fresh GV7600's Initial makes, on a transmitter model of its own behind the chip
  // SPI engine of another A7 card.
  std::vector<cardsim::Gv7600::Write> initial;
  {
    cardsim::Gv7600 reference;
    Open("grabix");
    Model().ChipSpi().Attach(&reference);
    {
      iosdk::CSpiFlashAccessEx spi(device_, fpga_);
      iosdk::CGv7600 tx(&spi);
      EXPECT_EQ(tx.Initial(), 1u);
    }
    initial = reference.Writes();
    ASSERT_FALSE(initial.empty());
    A7FpgaTest::Close();
  }
  for (const char* row : {"rt200", "dedazuruv"}) {
    SCOPED_TRACE(row);
    const std::string r = row;
    iosdk::CA7CardObject* card = nullptr;
    if (r == "rt200") card = Opened<iosdk::CRT200Card>(row);
    if (r == "dedazuruv") card = Opened<iosdk::CDedazurUVCard>(row);
    ASSERT_NE(card, nullptr);
    auto* bs = static_cast<iosdk::CA7BoardSupport*>(card->m_pA7BoardSupport);
    const iosdk::ChannelCardMemoryLayout& l = card->m_pCardDevice->m_ChannelLayout[0];
    EXPECT_EQ(l.words[4], 0u);
    EXPECT_EQ(l.words[6], 41472000u);
    EXPECT_EQ(bs->m_aRenderModes[0], 31u);
    EXPECT_EQ(Peek(0x3040), 0x09900A50u);
    const size_t chips = ChipAccesses();
    EXPECT_EQ(bs->SetPlayVideoMode(31, 0), 1u);
    EXPECT_EQ(ChipAccesses(), chips);
    if (r == "rt200") {
      // The GV7600 got its Initial and nothing else, nothing per mode either.
      auto* gv = card_->Chip<cardsim::Gv7600>();
      ASSERT_NE(gv, nullptr);
      EXPECT_EQ(gv->Writes(), initial);
      EXPECT_EQ(bs->SetPlayVideoMode(14, 0), 1u);
      EXPECT_EQ(gv->Writes(), initial);
    } else {
      EXPECT_EQ(card_->Chip<cardsim::Gv7600>(), nullptr);
    }
    Next();
  }
}

TEST_F(StudioBoardsTest, DedazurUvReappliesTheOutputAfterADisplayIsReplugged) {
  auto* card = Opened<iosdk::CDedazurUVCard>("dedazuruv");
  auto* bs = card->Board();
  auto* tx = card_->Chip<cardsim::Adv7513>();
  EXPECT_EQ(bs->BoardFunction142(), 0u);
  tx->SetDisplay(false);
  tx->SetDisplay(true);
  EXPECT_EQ(bs->BoardFunction142(), 1u);
  EXPECT_EQ(bs->BoardFunction143(), 1u);
  EXPECT_EQ(tx->Peek(0x30), 0x84);
  EXPECT_EQ(bs->BoardFunction142(), 0u);
  // Register 0x02 at 0x18: no reconfiguration needed.
  tx->SetDisplay(false);
  tx->SetDisplay(true);
  tx->Poke(0x02, 0x18);
  EXPECT_EQ(bs->BoardFunction142(), 0u);
  EXPECT_EQ(bs->BoardFunction141(), 1u);
  // No capture channel: the queries answer 0.
  uint32_t mode = 0, answered = 9;
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 0, &answered), 0u);
  EXPECT_EQ(answered, 0u);
  EXPECT_EQ(bs->GetCapVideoMode(&mode, 0), 0u);
}

// ---- every model

TEST_F(StudioBoardsTest, EveryFailedAllocationOpensOrRefusesCleanly) {
  struct Case {
    const char* row;
    uint32_t type;
  } cases[] = {{"devadero", 0x7120}, {"rarevevozo", 0x7170}, {"sdiii", 0x7130}, {"rt200", 0x7020},
               {"dedazuruv", 0x7110}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    Open(c.row);
    const iosdk::CardClass* cls = iosdk::FindCardClass(c.type);
    ASSERT_NE(cls, nullptr);
    const size_t before = kernelsim::live_blocks(kSdkPoolTag);
    const size_t counted = kernelsim::allocations(kSdkPoolTag);
    iosdk::BaseCard* probe = cls->Create(0, c.type);
    delete probe;
    const int total = static_cast<int>(kernelsim::allocations(kSdkPoolTag) - counted);
    ASSERT_GT(total, 10);
    for (int skip = 0; skip < total; skip++) {
      kernelsim::fail_allocations(kSdkPoolTag, 1, skip);
      auto* card = static_cast<iosdk::CA7CardObject*>(cls->Create(0, c.type));
      kernelsim::fail_allocations(kSdkPoolTag, 0);
      if (card == nullptr) continue;
      if (card->m_pA7BoardSupport) card->m_pA7BoardSupport->SetHardwareContext(&ext_ptr_, nullptr);
      const uint32_t opened = card->OpenCard(0);
      if (!card->Complete()) EXPECT_EQ(opened, 0u) << skip;
      if (opened) {
        // A board with a chip missing still answers its mode operations.
        uint32_t mode = 0;
        card->m_pA7BoardSupport->SetPlayVideoMode(14, 0);
        card->m_pA7BoardSupport->SetSyncMode(0);
        card->m_pA7BoardSupport->GetCapVideoMode(&mode, 0);
        card->Close();
      }
      delete card;
      EXPECT_EQ(kernelsim::live_blocks(kSdkPoolTag), before) << skip;
    }
    A7FpgaTest::Close();
  }
}

}  // namespace
