// Card bring-up through the simulated card's doors: PCI configuration, BAR mapping, DMA buffers,
// the write-back handshake, the read mode, the card type, the SDK open and the take-down.
#include <cstdio>
#include <string>

#include "AVStreamDriver/CardAccess/frame_sizes.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "tests/support/sim_card.h"

namespace {

using simcard::CardTest;

int64_t elapsed_ms(int64_t since) { return (kernelsim::now() - since) / 10000; }

size_t count_prefix(const std::string& prefix) {
  size_t n = 0;
  for (auto& l : kernelsim::dbg_lines()) n += l.compare(0, prefix.size(), prefix) == 0;
  return n;
}

class BringUpTest : public CardTest {};

// An A7 type code no card model registers.
constexpr uint32_t kTypeWithoutModel = 0x70F0;

TEST_F(BringUpTest, EachPresetStartsThroughThePciDoor) {
  struct Case {
    const char* row;
    uint32_t direct;
  } cases[] = {{"virtual", 0}, {"0x6000", 0}, {"0x7030", 1}, {"0x7080", 1}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.row);
    kernelsim::clear_dbg_lines();
    cardsim::Card& card = make_card(c.row);
    simcard::DoubleClass double_class(card.Config().type_code);
    PKSDEVICE d = add_and_start(card);
    ASSERT_NE(d, nullptr);
    SideDeviceExtension* e = ext(d);
    EXPECT_EQ(e->bars[0], (uint32_t)card.Config().bar_address[0]);
    EXPECT_EQ(e->bars[2], (uint32_t)card.Config().bar_address[2]);
    EXPECT_NE(e->register_mapping, nullptr);
    EXPECT_EQ(e->register_length, card.Config().bar_length[2]);
    EXPECT_NE(e->bar0_mapping, nullptr);
    EXPECT_NE(e->interrupt, nullptr);
    EXPECT_EQ(e->dma_ready, 1u);
    // With the playback side built in, a playback buffer comes first and holds the area.
    EXPECT_EQ(kernelsim::live_common_buffers(), render_enabled() ? 2u : 1u);
    // Two video slots of 7043072 bytes for each channel the build serves.
    EXPECT_EQ(e->capture_mdl->ByteCount, 14086144u * get_channel_count());
    uint8_t* area_buffer = static_cast<uint8_t*>(render_enabled() ? e->playback_buffer : e->capture_buffer);
    const uint32_t area_bus = (uint32_t)(render_enabled() ? e->playback_logical : e->capture_logical).QuadPart;
    // The area: byte 64 of that buffer, its armed value in bytes 60-63.
    EXPECT_EQ(e->write_back_area, area_buffer + 64);
    EXPECT_EQ(e->write_back_bus, area_bus + 64);
    EXPECT_EQ(*reinterpret_cast<uint32_t*>(area_buffer + 60), e->write_back_bus + 1);
    // 0x1030: written 0, then bus + 1, and read back by write-back.
    cardsim::RegisterFile& regs = card.Registers();
    std::vector<uint32_t> arm;
    for (auto& a : regs.Log())
      if (a.offset == 0x1030) arm.push_back(a.write ? a.value : ~a.value);
    ASSERT_GE(arm.size(), 3u);
    EXPECT_EQ(arm[0], 0u);
    EXPECT_EQ(arm[1], e->write_back_bus + 1);
    EXPECT_EQ(arm[2], ~(e->write_back_bus + 1)) << "then read back";
    EXPECT_GE(card.WriteBackAnswers(), 2u);
    EXPECT_EQ(e->read_reg_direct, c.direct);
    EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CTolvaneAPI::TolvaneStartDevice  4804  read_reg_direct:" +
                                        std::to_string(c.direct)));
    EXPECT_EQ(tolvane(d)->card_type, card.Config().type_code);
    EXPECT_EQ(e->card_reset, 0);
    remove(d);
  }
}

TEST_F(BringUpTest, CardTypeRegisterFollowsTheFpgaVersion) {
  struct Case {
    uint32_t version;
    uint32_t reg;
  } cases[] = {{0x702FF, 0x6010}, {0x70300, 0x6000}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.version);
    cardsim::Card& card = make_card("0x7030", {.fpga_version = c.version});
    simcard::DoubleClass double_class(0x7030);
    PKSDEVICE d = add_and_start(card);
    EXPECT_EQ(tolvane(d)->card_type, 0x7030u);
    EXPECT_EQ(tolvane(d)->fpga_version, c.version);
    EXPECT_EQ(card.Registers().CountReads(c.reg), 1u);
    EXPECT_EQ(card.Registers().CountReads(c.reg == 0x6000 ? 0x6010 : 0x6000), 0u);
    remove(d);
  }
}

TEST_F(BringUpTest, DirectReadsOnlyWithBit0x800AndNotFromAllOnes) {
  cardsim::Card& wb = make_card("0x7080", {.read_mode = cardsim::ReadMode::WriteBack});
  simcard::DoubleClass double_class(0x7080);
  PKSDEVICE d = add_and_start(wb);
  EXPECT_EQ(ext(d)->read_reg_direct, 0u);
  remove(d);

  // A card that does not answer the 0x6008 request: the read gives all ones, bit 0x800 included.
  cardsim::Card& direct = make_card("0x7080");
  PKSDEVICE d2 = add(direct);
  cardsim::CardFaults f;
  f.write_back = cardsim::CardFaults::WriteBack::Never;
  direct.SetFaults(f);
  BringUpTest::start(d2, direct);
  EXPECT_EQ(ext(d2)->read_reg_direct, 0u);
}

TEST_F(BringUpTest, OpenTimesAndTheCardWithoutAClass) {
  cardsim::Card& virt = make_card("virtual");
  PKSDEVICE d = add(virt);
  int64_t t0 = kernelsim::now();
  ASSERT_EQ(start(d, virt), STATUS_SUCCESS);
  EXPECT_GE(elapsed_ms(t0), 200);
  EXPECT_LT(elapsed_ms(t0), 300);
  CTolvaneAPI* t = tolvane(d);
  EXPECT_NE(t->io_api, nullptr);
  EXPECT_EQ(t->deinterlace, 1u);
  EXPECT_EQ(t->hdmi_status, 1u);
  EXPECT_EQ(t->clock_ref.valid, 1u);
  EXPECT_EQ(t->channel(0).io_api, t->io_api);
  remove(d);

  cardsim::Card& narvo = make_card("0x7030", {}, false);
  {
    simcard::DoubleClass double_class(0x7030);
    PKSDEVICE d2 = add(narvo);
    t0 = kernelsim::now();
    ASSERT_EQ(start(d2, narvo), STATUS_SUCCESS);
    EXPECT_GE(elapsed_ms(t0), 1200);
    EXPECT_LT(elapsed_ms(t0), 1300);
    remove(d2);
  }
  // No card class for the type (a code no model has, on the same board): the SDK open fails and so
  // does the start.
  cardsim::Card& unknown = make_card("0x7030", {.type_code = kTypeWithoutModel}, false);
  PKSDEVICE d3 = add(unknown);
  EXPECT_FALSE(NT_SUCCESS(start(d3, unknown)));
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CConfig::imp_open_card  failed"));
  EXPECT_EQ(count_prefix("tolvane  AVS  CCaptureDevice::DispatchPnpStart  "), 1u) << "the open failed";
}

// The Grabix HDMI's own model with its I2C engine dead from the first command: the receiver's
// initialisation fails as a whole, the open and the start fail and the trace names the chip. A
// single lost transaction is tolerated.
TEST_F(BringUpTest, AnOpenWhoseChipsNeverAnswerFails) {
  cardsim::Card& dead = make_card("grabix", {}, false);
  dead.WordEngine()->SetNeverDone(true);
  PKSDEVICE d = add(dead);
  EXPECT_FALSE(NT_SUCCESS(start(d, dead)));
  EXPECT_TRUE(
      kernelsim::dbg_contains("tolvane  CardDeviceInitial failed: receiver ADV7611 does not answer on the I2C bus"));
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CConfig::imp_open_card  failed"));
  remove(d);

  kernelsim::clear_dbg_lines();
  cardsim::Card& lossy = make_card("grabix", {}, false);
  lossy.WordEngine()->LoseDoneOfCommand(3);
  PKSDEVICE d2 = add(lossy);
  EXPECT_EQ(start(d2, lossy), STATUS_SUCCESS);
  EXPECT_EQ(count_prefix("tolvane  CardDeviceInitial failed"), 0u);
  remove(d2);
}

// The Xilinx I/O cards' own models with the I2C bus their second master shares: held for good, the
// open fails within seconds and the trace names the bus; held for half a second, the card opens.
TEST_F(BringUpTest, AnOpenOnASharedBusHeldForGoodFailsNamingTheBus) {
  struct Case {
    const char* row;
    const char* held_ms;  // "": for good
    bool opens;
  } cases[] = {{"0x6000", "", false}, {"0x6000", "500", true}, {"0x6100", "", false}, {"0x6100", "500", true}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " bus-held=" + c.held_ms);
    kernelsim::clear_dbg_lines();
    cardsim::Card& card = make_card(c.row, {}, false);
    std::string error;
    ASSERT_TRUE(card.SetFault("bus-held", c.held_ms, &error)) << error;
    PKSDEVICE d = add(card);
    const int64_t t0 = kernelsim::now();
    EXPECT_EQ(NT_SUCCESS(start(d, card)), c.opens);
    if (!c.opens) EXPECT_LT(elapsed_ms(t0), 3000);
    EXPECT_EQ(kernelsim::dbg_contains("tolvane  CardDeviceInitial failed: the card's I2C bus stays held"), !c.opens);
    remove(d);
  }
}

// The Grabix SDI's own model with its I2C engine dead from the first command: its receiver is on
// the chip SPI engine and is not blamed, but the codec's initialisation after the open fails as a
// whole, so the open gives the card back and the start fails with the codec named. A single lost
// transaction is tolerated.
TEST_F(BringUpTest, AnSdiOpenWhoseCodecNeverAnswersFails) {
  cardsim::Card& dead = make_card("0x7070", {}, false);
  dead.WordEngine()->SetNeverDone(true);
  PKSDEVICE d = add(dead);
  EXPECT_FALSE(NT_SUCCESS(start(d, dead)));
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  AfterCardOpen failed: codec WM8731 does not answer on the I2C bus"));
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CConfig::imp_open_card  failed"));
  remove(d);

  kernelsim::clear_dbg_lines();
  cardsim::Card& lossy = make_card("0x7070", {}, false);
  lossy.WordEngine()->LoseDoneOfCommand(3);
  PKSDEVICE d2 = add(lossy);
  EXPECT_EQ(start(d2, lossy), STATUS_SUCCESS);
  EXPECT_EQ(count_prefix("tolvane  AfterCardOpen failed"), 0u);
  remove(d2);
}

TEST_F(BringUpTest, RemoveLeavesNothingBehind) {
  cardsim::Card& card = make_card("virtual");
  PKSDEVICE d = add_and_start(card);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(kernelsim::live_io_mappings(), 2u);
  EXPECT_EQ(kernelsim::connected_interrupts(), 1u);
  remove(d);
  EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
  EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
  EXPECT_EQ(kernelsim::live_dma_adapters(), 0u);
  EXPECT_EQ(kernelsim::live_mdls(), 0u);
  EXPECT_EQ(kernelsim::connected_interrupts(), 0u);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
  for (auto& name : kernelsim::device_names()) EXPECT_EQ(name.find("zEV6000"), std::string::npos) << name;
}

TEST_F(BringUpTest, ArmingThatNeverEchoesFlagsAResetAndStillStarts) {
  cardsim::Card& card = make_card("virtual");
  cardsim::CardFaults f;
  f.write_back = cardsim::CardFaults::WriteBack::Never;
  card.SetFaults(f);
  PKSDEVICE d = add(card);
  int64_t t0 = kernelsim::now();
  // The device start succeeds; the open that follows cannot read the card.
  EXPECT_FALSE(NT_SUCCESS(start(d, card)));
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  set register 0x1030 failed! "));
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CTolvaneAPI::TolvaneStartDevice  4804  read_reg_direct:0"));
  // 100 attempts 10 ms apart, each a failed read of three 20-ms tries re-arming 0x1030.
  EXPECT_GE(elapsed_ms(t0), 100 * (10 + 60));
  EXPECT_GE(card.Registers().CountWrites(0x1030), 2u + 100u + 300u);
  EXPECT_EQ(ext(d)->card_reset, 1);
}

TEST_F(BringUpTest, StartWithoutTheRegisterRangeFailsBeforeAllocating) {
  cardsim::Card& card = make_card("virtual");
  PKSDEVICE d = add(card);
  kssim::ResourceList raw, translated;
  raw.memory(card.Config().bar_address[0], card.Config().bar_length[0]).interrupt(5, 0x51, 1);
  translated.memory(card.Config().bar_address[0], card.Config().bar_length[0]).interrupt(5, 0x51, 1);
  EXPECT_EQ(kssim::start_device(d, raw, translated), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
  EXPECT_EQ(kernelsim::live_dma_adapters(), 0u);
  EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
}

// A register range too short for the registers and their read requests (offset | 0x10000) fails
// the start before any register is touched; the kernel stand-in records no access past a mapping.
TEST_F(BringUpTest, ShortRegisterRangeFailsTheStartWithNothingWritten) {
  struct Case {
    const char* row;
    ULONG length;
    NTSTATUS status;
  } cases[] = {{"0x7080", 0x8000, STATUS_INSUFFICIENT_RESOURCES},
               {"0x6000", 0x8000, STATUS_INSUFFICIENT_RESOURCES},
               {"0x6000", 0x17FFC, STATUS_INSUFFICIENT_RESOURCES},
               {"0x6000", 0x18000, STATUS_SUCCESS}};
  for (auto& c : cases) {
    SCOPED_TRACE(std::string(c.row) + " " + std::to_string(c.length));
    kernelsim::clear_dbg_lines();
    cardsim::Card& card = make_card(c.row);
    card.Registers().ClearLog();
    PKSDEVICE d = add(card);
    kssim::ResourceList raw, translated;
    for (kssim::ResourceList* list : {&raw, &translated})
      list->memory(card.Config().bar_address[0], card.Config().bar_length[0])
          .memory(card.Config().bar_address[2], c.length)
          .interrupt(5, card.Config().interrupt_vector, 1);
    EXPECT_EQ(kssim::start_device(d, raw, translated), c.status);
    if (c.status != STATUS_SUCCESS) {
      char line[96];
      std::snprintf(line, sizeof line, "tolvane  CTolvaneAPI::TolvaneStartDevice  register range too short: 0x%x",
                    (unsigned)c.length);
      EXPECT_TRUE(kernelsim::dbg_contains(line));
      EXPECT_TRUE(card.Registers().Log().empty());
      EXPECT_EQ(card.WriteBackAnswers(), 0u);
      EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
      EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
    }
    EXPECT_TRUE(kernelsim::irql_violations().empty());
    remove(d);
  }
}

// The FPGA proxy lives in the SDK facade: the close clears every pointer to it with the facade.
TEST_F(BringUpTest, CloseClearsTheFpgaProxyWithTheFacade) {
  PKSDEVICE d = add_card(0x7080);
  ASSERT_NE(d, nullptr);
  CTolvaneAPI* t = tolvane(d);
  ASSERT_NE(t->fpga_proxy, nullptr);
  EXPECT_EQ(t->channel(0).fpga_proxy, t->fpga_proxy);
  t->TolvaneCloseCard();
  EXPECT_EQ(t->io_api, nullptr);
  EXPECT_EQ(t->fpga_proxy, nullptr);
  EXPECT_EQ(t->channel(0).io_api, nullptr);
  EXPECT_EQ(t->channel(0).fpga_proxy, nullptr);
}

TEST_F(BringUpTest, NoCommonBufferFailsTheStart) {
  cardsim::Card& card = make_card("virtual");
  PKSDEVICE d = add(card);
  kernelsim::set_common_buffer_limit(1u << 20);
  EXPECT_EQ(start(d, card), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  AllocateDmaResource  == FALSE"));
  // The probe reports the first size of each series that failed.
  EXPECT_EQ(count_prefix("tolvane  probe_dma "), 4u);
  EXPECT_EQ(kernelsim::live_common_buffers(), 0u);
}

TEST_F(BringUpTest, NinthCardIsRefused) {
  std::vector<PKSDEVICE> started;
  for (int i = 0; i < 8; i++) {
    cardsim::Card& card = make_card("virtual");
    started.push_back(add_and_start(card));
  }
  for (uint32_t i = 0; i < 8; i++) EXPECT_EQ(tolvane(started[i])->card_num, i);
  cardsim::Card& ninth = make_card("virtual");
  PKSDEVICE d = add(ninth);
  EXPECT_FALSE(NT_SUCCESS(start(d, ninth)));
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  CTolvaneAPI::TolvaneOpenCard  no card number left"));
  EXPECT_EQ(tolvane(d)->io_api, nullptr);
  // A card number given back is taken by the next card.
  remove(started[3]);
  cardsim::Card& tenth = make_card("virtual");
  PKSDEVICE d2 = add_and_start(tenth);
  EXPECT_EQ(tolvane(d2)->card_num, 3u);
}

TEST_F(BringUpTest, InterruptsAreCountedNeverClaimed) {
  cardsim::Card& card = make_card("virtual");
  PKSDEVICE d = add_and_start(card);
  EXPECT_FALSE(hwsim::raise_interrupt(card.Config().interrupt_vector));
  EXPECT_FALSE(hwsim::raise_interrupt(card.Config().interrupt_vector));
  EXPECT_EQ(ext(d)->interrupt_count, 2);
}

TEST_F(BringUpTest, FramePeriodTable) {
  CConfig c;
  struct Case {
    uint32_t mode, frame, period;
  } cases[] = {{0, 1, 333667}, {11, 1, 400000}, {88, 1, 200000}, {112, 1, 166667}, {45, 1, 416667},
               {34, 1, 333333}, {16, 1, 166834}, {46, 1, 417083}, {42, 1, 400000}, {42, 0, 200000},
               {43, 1, 333667}, {43, 0, 166834}, {44, 1, 333333}, {44, 0, 166667}, {119, 0, 133334}};
  for (auto& k : cases) EXPECT_EQ(c.CalcFramePeriod(k.mode, k.frame), k.period) << k.mode;
  // Without a facade an unlisted mode keeps the record's default period.
  EXPECT_EQ(c.CalcFramePeriod(kModeDetected, 1), 400000u);
}

}  // namespace
