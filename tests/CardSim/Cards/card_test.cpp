// A simulated card through its doors only: PCI configuration, MMIO (big-endian registers, the
// write-back protocol, direct reads, the FPGA reset edge), bus-master DMA into common buffers,
// interrupts, the card clock, the faults and the catalogue.
#include "CardSim/Cards/Card.h"

#include <cstring>
#include <memory>
#include <vector>

#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Chips/Adv7180.h"
#include "CardSim/Chips/Adv7181.h"
#include "CardSim/Chips/Adv7341.h"
#include "CardSim/Chips/Adv7343.h"
#include "CardSim/Chips/Adv7393.h"
#include "CardSim/Chips/Adv7513.h"
#include "CardSim/Chips/Adv7611.h"
#include "CardSim/Chips/AudioCodec34.h"
#include "CardSim/Chips/Cs4265.h"
#include "CardSim/Chips/Genlock1983.h"
#include "CardSim/Chips/Gs2971.h"
#include "CardSim/Chips/Saa7113.h"
#include "CardSim/Chips/Saa7114.h"
#include "CardSim/Chips/Tvp5147.h"
#include "CardSim/Chips/Saa7128.h"
#include "tests/support/kernel_fixture.h"
#include "tests/support/signal_check.h"

namespace {

class CardDoors : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, u"\\Device\\TestPdo");
    ASSERT_EQ(IoCreateDevice(nullptr, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo_), STATUS_SUCCESS);
  }
  void TearDown() override {
    unmap();
    if (buffer_) adapter_->DmaOperations->FreeCommonBuffer(adapter_, kBuffer, logical_, buffer_, FALSE);
    if (adapter_) adapter_->DmaOperations->PutDmaAdapter(adapter_);
    card_.reset();
    IoDeleteDevice(pdo_);
    KernelTest::TearDown();
  }
  cardsim::Card& build(const std::string& row, cardsim::CardOverrides o = {}) {
    card_ = cardsim::BuildCard(row, o);
    const cardsim::CardConfig& c = card_->Config();
    regs_ = static_cast<volatile ULONG*>(MmMapIoSpace(PHYSICAL_ADDRESS{.QuadPart = (LONGLONG)c.bar_address[2]},
                                                      c.bar_length[2], MmNonCached));
    if (adapter_) return *card_;
    DEVICE_DESCRIPTION d = {};
    d.Master = TRUE;
    d.Dma32BitAddresses = TRUE;
    ULONG n = 0;
    adapter_ = IoGetDmaAdapter(pdo_, &d, &n);
    buffer_ = static_cast<uint8_t*>(adapter_->DmaOperations->AllocateCommonBuffer(adapter_, kBuffer, &logical_, FALSE));
    return *card_;
  }
  void unmap() {
    if (regs_) MmUnmapIoSpace((PVOID)regs_, card_->Config().bar_length[2]);
    regs_ = nullptr;
  }
  void write(uint32_t offset, uint32_t host) { WRITE_REGISTER_ULONG(regs_ + offset / 4, __builtin_bswap32(host)); }
  uint32_t load(uint32_t offset) { return __builtin_bswap32(READ_REGISTER_ULONG(regs_ + offset / 4)); }
  uint32_t bus() const { return (uint32_t)logical_.QuadPart; }
  // Arms the write-back area at byte 64 and asks for `offset`; the answer bytes after `wait` ms.
  void ask(uint32_t offset) {
    write(0x1030, bus() + 64 + 1);
    write(offset | 0x10000, 0);
  }
  uint32_t be(const uint8_t* p) { return (uint32_t)p[0] << 24 | p[1] << 16 | p[2] << 8 | p[3]; }

  static constexpr ULONG kBuffer = 0x100000;
  PDEVICE_OBJECT pdo_ = nullptr;
  std::unique_ptr<cardsim::Card> card_;
  volatile ULONG* regs_ = nullptr;
  PDMA_ADAPTER adapter_ = nullptr;
  uint8_t* buffer_ = nullptr;
  PHYSICAL_ADDRESS logical_{};
};

TEST_F(CardDoors, PciFunctionCarriesIdsBarsAndInterrupt) {
  cardsim::Card& c = build("0x7030");
  hwsim::PciFunction& f = c.Pci();
  EXPECT_EQ(f.read32(0), 0x703010EEu);
  EXPECT_EQ(f.read32(0x10), (uint32_t)c.Config().bar_address[0]);
  EXPECT_EQ(f.read32(0x18), (uint32_t)c.Config().bar_address[2]);
  EXPECT_GE(c.Config().bar_length[2], 128u * 1024);
  EXPECT_EQ(f.config[0x3C], (uint8_t)c.Config().interrupt_vector);
  c.SurpriseRemove();
  EXPECT_EQ(f.read32(0), 0xFFFFFFFFu);
}

TEST_F(CardDoors, WriteBackAnswerIsBigEndianWithEchoAndDoneByte) {
  cardsim::Card& c = build("virtual");
  // However late the host's threads and the card's events run, the FPGA answers at once.
  kernelsim::set_jitter_ms(20, 7);
  ask(0x600C);
  EXPECT_EQ(buffer_[64 + 7], 1) << "the answer is in host memory before the driver's first look";
  EXPECT_EQ(be(buffer_ + 64), 0x60100u);
  EXPECT_EQ(buffer_[68] << 8 | buffer_[69], 0x600C);
  EXPECT_EQ(buffer_[71], 1);
  EXPECT_EQ(c.WriteBackAnswers(), 1u);
  // 0x1030 reads back what was armed.
  std::memset(buffer_ + 64, 0, 8);
  ask(0x1030);
  kernelsim::advance(100);
  EXPECT_EQ(be(buffer_ + 64), bus() + 65);
  // A card without direct reads answers no plain load.
  EXPECT_EQ(READ_REGISTER_ULONG(regs_ + 0x600C / 4), 0xFFFFFFFFu);
}

TEST_F(CardDoors, WriteBackFaults) {
  cardsim::Card& c = build("virtual");
  std::string error;
  ASSERT_TRUE(c.SetFault("writeback-echo", "0x4321", &error));
  ask(0x6008);
  kernelsim::advance(100);
  EXPECT_EQ(buffer_[68] << 8 | buffer_[69], 0x4321);

  std::memset(buffer_ + 64, 0, 8);
  ASSERT_TRUE(c.SetFault("writeback-late", "30000", &error));
  ask(0x6008);
  kernelsim::advance_ms(29);
  EXPECT_EQ(buffer_[71], 0);
  kernelsim::advance_ms(2);
  EXPECT_EQ(buffer_[71], 1);

  std::memset(buffer_ + 64, 0, 8);
  ASSERT_TRUE(c.SetFault("writeback-never", "", &error));
  ask(0x6008);
  kernelsim::advance_ms(100);
  EXPECT_EQ(buffer_[71], 0);
  EXPECT_FALSE(c.SetFault("melt", "", &error));
  EXPECT_FALSE(c.SetFault("id-zero", "many", &error));
}

TEST_F(CardDoors, DirectReadsIdentificationAndResetEdges) {
  cardsim::Card& c = build("0x7080");
  EXPECT_EQ(load(0x600C), 0x70449u);
  EXPECT_EQ(load(0x6000), 0x7080u);
  EXPECT_EQ(load(0x6008) & 0x800, 0x800u);
  write(0x600C, 5);
  EXPECT_EQ(load(0x600C), 0x70449u) << "the version is read-only";

  std::string error;
  ASSERT_TRUE(c.SetFault("id-zero", "2", &error));
  ask(0x6008);
  kernelsim::advance(100);
  EXPECT_EQ(be(buffer_ + 64), 0u) << "the identification reads 0 until the resets";
  EXPECT_EQ(load(0x600C), 0xFFFFFFFFu) << "and without it no plain load is answered";
  uint32_t reset = c.Registers().Peek(0x6004);
  write(0x6004, reset & ~1u);  // falling edge
  EXPECT_EQ(c.Resets(), 1u);
  write(0x6004, reset & ~1u);  // no edge
  EXPECT_EQ(c.Resets(), 1u);
  write(0x6004, reset | 1u);  // rising edge
  EXPECT_EQ(c.Resets(), 2u);
  EXPECT_EQ(load(0x6008) & 0x800, 0x800u);
}

TEST_F(CardDoors, TypeRegisterDependsOnTheFpgaVersion) {
  cardsim::Card& c = build("0x7030", {.fpga_version = 0x70300});
  EXPECT_EQ(c.Registers().Peek(0x6000), 0x7030u);
  EXPECT_EQ(c.Registers().Peek(0x6010), 0u);
  unmap();
  cardsim::Card& d = build("0x7030", {.fpga_version = 0x702FF, .read_mode = cardsim::ReadMode::WriteBack});
  EXPECT_EQ(d.Registers().Peek(0x6010), 0x7030u);
  EXPECT_EQ(d.Registers().Peek(0x6008) & 0x800, 0u);
}

TEST_F(CardDoors, RawTransferMovesCardMemoryAfterItsTimeAndInterrupts) {
  cardsim::Card& c = build("virtual");
  std::vector<uint8_t> frame(8192);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 7);
  c.Memory().Write(0x4F1A000, frame.data(), frame.size());
  // Descriptor at byte 512: length in words, card address, 0, host address (big-endian words).
  auto put = [&](size_t at, uint32_t v) {
    uint32_t b = __builtin_bswap32(v);
    std::memcpy(buffer_ + at, &b, 4);
  };
  put(512, (uint32_t)frame.size() / 4);
  put(516, 0x4F1A000);
  put(520, 0);
  put(524, bus() + 4096);
  write(0x1008, bus());
  write(0x1000, 0x80000001);
  EXPECT_EQ(c.Registers().Peek(0x1000), 1u) << "the start bit clears itself";
  uint32_t status;
  std::memcpy(&status, buffer_, 4);
  EXPECT_EQ(status, 0u);
  kernelsim::advance_ms(1);
  std::memcpy(&status, buffer_, 4);
  EXPECT_EQ(status, 0x2000000u);
  EXPECT_EQ(std::memcmp(buffer_ + 4096, frame.data(), frame.size()), 0);
  EXPECT_EQ(c.DmaTransfers(), 1u);
  EXPECT_EQ(c.InterruptsRaised(), 1u);
  EXPECT_EQ(c.Registers().Peek(0x1004), 1u);
  write(0x1004, 1);
  EXPECT_EQ(c.Registers().Peek(0x1004), 0u) << "write one to clear";

  std::string error;
  ASSERT_TRUE(c.SetFault("dma-never", "", &error));
  std::memset(buffer_, 0, 4);
  write(0x1000, 0x80000001);
  kernelsim::advance_ms(10);
  std::memcpy(&status, buffer_, 4);
  EXPECT_EQ(status, 0u);
}

// Host to card: 0x80000001 in 0x1010 reads the descriptor at [0x1018] + 512 and the host bytes as
// it starts, writes card memory after the transfer time, then the status word; dma-never stops it.
TEST_F(CardDoors, HostToCardTransferWritesCardMemoryAfterItsTime) {
  cardsim::Card& c = build("px6050cg");
  constexpr uint32_t kCardAddress = 3 * 6220800;
  std::vector<uint8_t> frame(8192);
  for (size_t i = 0; i < frame.size(); i++) frame[i] = (uint8_t)(i * 3 + 1);
  std::memcpy(buffer_ + 4096, frame.data(), frame.size());
  auto put = [&](size_t at, uint32_t v) {
    uint32_t b = __builtin_bswap32(v);
    std::memcpy(buffer_ + at, &b, 4);
  };
  put(512, (uint32_t)frame.size() / 4);
  put(516, kCardAddress);
  put(520, 0);
  put(524, bus() + 4096);
  write(0x1018, bus());
  write(0x1010, 0x80000001);
  EXPECT_EQ(c.Registers().Peek(0x1010), 1u) << "the start bit clears itself";
  std::memset(buffer_ + 4096, 0xAA, frame.size());  // read as it started
  std::vector<uint8_t> on_card(frame.size());
  c.Memory().Read(kCardAddress, on_card.data(), on_card.size());
  EXPECT_NE(on_card, frame) << "not before its time";
  kernelsim::advance_ms(1);
  uint32_t status;
  std::memcpy(&status, buffer_, 4);
  EXPECT_EQ(status, 0x2000000u);
  ASSERT_TRUE(c.Memory().Read(kCardAddress, on_card.data(), on_card.size()));
  EXPECT_EQ(on_card, frame);
  EXPECT_EQ(c.DmaTransfers(), 1u);

  std::string error;
  ASSERT_TRUE(c.SetFault("dma-never", "", &error));
  std::memset(buffer_, 0, 4);
  put(516, kCardAddress + 6220800);
  write(0x1010, 0x80000001);
  kernelsim::advance_ms(10);
  std::memcpy(&status, buffer_, 4);
  EXPECT_EQ(status, 0u);
  EXPECT_EQ(c.DmaTransfers(), 1u);
}

// An A7 capture engine moves card memory at its link's usable rate (200 MB/s a lane at 2.5 GT/s,
// 400 MB/s at 5 GT/s), busy until length / rate; the slow-bus fault takes its place.
TEST_F(CardDoors, A7TransferTakesItsLinksTime) {
  constexpr uint32_t kLength = kBuffer;
  struct Case {
    const char* row;
    uint32_t link;      // register 0x6070
    uint64_t slow_bus;  // the fault's rate (0: none)
    uint64_t rate;      // bytes per second
  };
  const Case cases[] = {
      {"hdmiquad", 0x42, 0, 1600000000},     // 5 GT/s, four lanes
      {"sdiquad", 0x42, 0, 1600000000},      // 5 GT/s, four lanes
      {"hdmisdi", 0x12, 0, 400000000},       // 5 GT/s, one lane
      {"narvo", 0x11, 0, 200000000},         // 2.5 GT/s, one lane
      {"hdmiquad", 0x42, 30000000, 30000000},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.row) + (k.slow_bus ? " with a slow bus" : ""));
    unmap();
    cardsim::Card& c = build(k.row);
    EXPECT_EQ(load(0x6070), k.link);
    if (k.slow_bus) {
      std::string error;
      ASSERT_TRUE(c.SetFault("slow-bus", std::to_string(k.slow_bus), &error)) << error;
    }
    // Engine 1: card address, host address, length, start.
    write(0x1500, 0);
    write(0x1504, bus());
    write(0x1508, kLength);
    write(0x150C, 0x80000000);
    const int64_t duration = int64_t(uint64_t(kLength) * 10000000 / k.rate);
    kernelsim::advance(duration - 1);
    EXPECT_EQ(c.Registers().Peek(0x1780) >> 8 & 0xFF, 1u) << "busy before length / rate";
    kernelsim::advance(1);
    EXPECT_EQ(c.Registers().Peek(0x1780) >> 8 & 0xFF, 0u) << "done at length / rate";
  }
}

// Clearing a running A7 engine's start bit stops it: busy reads 0 at once and its transfer never
// lands, also one that dma-never held; the engine then starts the next one.
TEST_F(CardDoors, A7EngineStoppedByItsStartBitDropsItsTransfer) {
  for (bool never : {false, true}) {
    SCOPED_TRACE(never ? "a transfer dma-never held" : "a running transfer");
    unmap();
    cardsim::Card& c = build("hdmiquad");
    std::string error;
    if (never) ASSERT_TRUE(c.SetFault("dma-never", "", &error)) << error;
    std::memset(buffer_, 0x5A, 64);
    write(0x1500, 0);
    write(0x1504, bus());
    write(0x1508, kBuffer);
    write(0x150C, 0x80000000);
    EXPECT_EQ(c.Registers().Peek(0x1780) >> 8 & 0xFF, 1u);
    write(0x150C, 0);
    EXPECT_EQ(c.Registers().Peek(0x1780) >> 8 & 0xFF, 0u) << "stopped";
    cardsim::CardFaults none = c.Faults();
    none.dma_never_completes = false;
    c.SetFaults(none);
    kernelsim::advance_ms(100);
    EXPECT_EQ(buffer_[0], 0x5A) << "the stopped transfer never lands";
    write(0x150C, 0x80000000);
    EXPECT_EQ(c.Registers().Peek(0x1780) >> 8 & 0xFF, 1u) << "the next one starts";
    kernelsim::advance_ms(100);
    EXPECT_EQ(c.Registers().Peek(0x1780) >> 8 & 0xFF, 0u) << "and completes";
  }
}

TEST_F(CardDoors, DmaOutsideCommonBuffersIsRefused) {
  cardsim::Card& c = build("virtual");
  expect_violations_checked();
  write(0x1008, 0x0FFF0000);  // below every common buffer
  write(0x1000, 0x80000001);
  kernelsim::advance_ms(1);
  EXPECT_EQ(c.DmaTransfers(), 0u);
  auto v = kernelsim::irql_violations();
  ASSERT_EQ(v.size(), 1u);
  EXPECT_EQ(v[0], "bus-master read outside a common buffer");
  kernelsim::reset();
}

// A pulled card and a card whose FPGA hangs: registers read all ones, writes and answers are lost;
// only the hung card still answers on the PCI bus.
TEST_F(CardDoors, SurpriseRemovalAndAHungFpgaReadAllOnesAndDropWrites) {
  for (const char* fault : {"removed", "hung"}) {
    SCOPED_TRACE(fault);
    cardsim::Card& c = build("0x7080");
    std::string error;
    ASSERT_TRUE(c.SetFault(fault, "", &error)) << error;
    EXPECT_EQ(READ_REGISTER_ULONG(regs_ + 0x600C / 4), 0xFFFFFFFFu);
    write(0x1040, 9);
    EXPECT_EQ(c.Registers().Peek(0x1040), 0u);
    ask(0x600C);
    kernelsim::advance_ms(1);
    EXPECT_EQ(buffer_[71], 0);
    EXPECT_EQ(c.Pci().read32(0) != 0xFFFFFFFFu, std::string(fault) == "hung");
    unmap();
  }
}

TEST_F(CardDoors, CardClockFollowsTheKernelClockFromItsEpoch) {
  cardsim::Card& c = build("virtual");
  EXPECT_EQ(c.CardTime(), 0);
  kernelsim::advance_ms(40);
  EXPECT_EQ(c.CardTime(), 400000);
}

TEST_F(CardDoors, I2cNakDetachesTheEeprom) {
  cardsim::Card& c = build("virtual");
  c.I2c().Start();
  EXPECT_TRUE(c.I2c().WriteByte(0xA0));
  c.I2c().Stop();
  std::string error;
  ASSERT_TRUE(c.SetFault("i2c-nak", "", &error));
  c.I2c().Start();
  EXPECT_FALSE(c.I2c().WriteByte(0xA0));
  c.I2c().Stop();
}

// chip-nak silences one board chip, in both its address forms; the others and the EEPROM answer.
TEST_F(CardDoors, ChipNakSilencesOneChip) {
  cardsim::Card& c = build("px6000");
  auto answers = [&](uint8_t address) {
    c.I2c().Start();
    const bool ack = c.I2c().WriteByte(address);
    c.I2c().Stop();
    return ack;
  };
  for (uint8_t a : {0x42, 0x43, 0xCE, 0x9C, 0xA0}) EXPECT_TRUE(answers(a)) << int(a);
  std::string error;
  EXPECT_FALSE(c.SetFault("chip-nak", "0x1FF", &error));
  ASSERT_TRUE(c.SetFault("chip-nak", "0x42", &error)) << error;
  EXPECT_FALSE(answers(0x42));
  EXPECT_FALSE(answers(0x43));
  for (uint8_t a : {0xCE, 0x9C, 0xA0}) EXPECT_TRUE(answers(a)) << int(a);
  cardsim::CardFaults f = c.Faults();
  f.chip_nak = 0;
  c.SetFaults(f);
  EXPECT_TRUE(answers(0x42));
}

// The capture rings' card memory of an A7 row is backed when the card is built, so that no frame
// drawn later waits for storage; other rows back nothing until written.
TEST_F(CardDoors, A7RowsBackTheirRingMemoryWhenBuilt) {
  struct Case {
    const char* row;
    uint64_t backed;  // at least
  } cases[] = {{"grabix", 8 * 5184000ull + 8 * 30720ull}, {"narvo v.2 azid odi", 2 * (8 * 5184000ull + 8 * 30720ull)},
               {"virtual", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    build(c.row);
    EXPECT_GE(card_->Memory().BackedBytes(), c.backed);
    EXPECT_LT(card_->Memory().BackedBytes(), c.backed + 0x20000);
    uint8_t byte = 1;
    ASSERT_TRUE(card_->Memory().Read(c.backed / 2, &byte, 1));
    EXPECT_EQ(byte, 0);
    unmap();
    adapter_->DmaOperations->FreeCommonBuffer(adapter_, kBuffer, logical_, buffer_, FALSE);
    adapter_->DmaOperations->PutDmaAdapter(adapter_);
    buffer_ = nullptr;
    adapter_ = nullptr;
  }
}

// A board runs the capture rings of its capture channels only: the playback board built on the
// studio board's inputs fills nothing when channel 0's capture ring is enabled on a locked input,
// where the studio board fills its buffers.
TEST_F(CardDoors, A7RowsRunOnlyTheCaptureRingsTheyHave) {
  struct Case {
    const char* row;
    bool fills;
  } cases[] = {{"7120", true}, {"7170", false}};
  constexpr uint32_t kHdmiInput = 7;  // the input field's code of the HDMI input
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    build(c.row);
    card_->A7()->SetInput(0, true);
    // Load eight buffers and enable, the input field on the HDMI input.
    write(0x5000, 1u << 28 | 8u << 24 | kHdmiInput << 12 | 1u);
    kernelsim::advance(2000000);  // 200 ms: twelve periods of the 1080p60 source
    const uint32_t status = load(0x5004);
    EXPECT_EQ((status & 7u) != 0 || (status >> 31) != 0, c.fills) << std::hex << status;
    EXPECT_EQ((status >> 30 & 1u) == 0, c.fills) << std::hex << status;
    unmap();
  }
}

// A bridge card's serial configuration device: its lines are bits of the word index of a zero
// written into local space 0 (bit 2 configuration, 3 select, 4 clock, 5 enable, 6 data, 10 the
// flash choice); JTAG line words (bits 7-9 set) never reach it.
TEST_F(CardDoors, BridgeCardConfigurationDeviceLinesTravelInTheWordIndex) {
  cardsim::Card& c = build("px5000");
  ASSERT_NE(c.Epcs(), nullptr);
  uint32_t word = 0x132C;  // configuration 1, select 1, clock 0, enable 1, data 0
  auto line = [&](uint32_t bit, bool level) {
    word = level ? word | 1u << bit : word & ~(1u << bit);
    WRITE_REGISTER_ULONG(regs_ + word, 0);
  };
  auto send = [&](uint8_t byte) {
    for (int b = 7; b >= 0; b--) {
      line(6, (byte >> b) & 1);
      line(4, true);
      line(4, false);
    }
  };
  line(5, false);  // the device enabled
  EXPECT_FALSE(c.EpcsEnable());
  line(3, false);
  send(0x06);  // write enable
  line(3, true);
  line(3, false);
  for (uint8_t b : {0x02, 0x00, 0x01, 0x00, 0xA5, 0x3C}) send(b);  // program 0x100
  line(3, true);
  EXPECT_EQ(c.Epcs()->Flash().Peek(0x100), 0xA5);
  EXPECT_EQ(c.Epcs()->Flash().Peek(0x101), 0x3C);
  EXPECT_FALSE(c.EpcsSecondFlash());
  line(10, true);
  EXPECT_TRUE(c.EpcsSecondFlash());
  // A pulse of the configuration line reloads the FPGA once.
  line(2, false);
  line(2, true);
  EXPECT_EQ(c.Epcs()->Reloads(), 1u);
  // The JTAG rest word leaves the device's lines alone.
  WRITE_REGISTER_ULONG(regs_ + 0x13AC, 0);
  EXPECT_TRUE(c.EpcsSecondFlash());
  EXPECT_EQ(c.Epcs()->Reloads(), 1u);
}

// A bridge card's FPGA window (BAR 3), whose registers pass unswapped.
class BridgeDoors : public CardDoors {
 protected:
  void TearDown() override {
    if (fpga_) MmUnmapIoSpace((PVOID)fpga_, card_->Config().bar_length[3]);
    CardDoors::TearDown();
  }
  cardsim::Card& build_bridge(const std::string& row) {
    cardsim::Card& c = build(row);
    fpga_ = static_cast<volatile ULONG*>(MmMapIoSpace(PHYSICAL_ADDRESS{.QuadPart = (LONGLONG)c.Config().bar_address[3]},
                                                      c.Config().bar_length[3], MmNonCached));
    return c;
  }
  uint32_t fpga(uint32_t offset) { return READ_REGISTER_ULONG(fpga_ + offset / 4); }
  void fpga_write(uint32_t offset, uint32_t value) { WRITE_REGISTER_ULONG(fpga_ + offset / 4, value); }
  // A register of the driver's register file (BAR 2), through the write-back protocol.
  uint32_t answer(uint32_t offset) {
    ask(offset);
    return be(buffer_ + 64);
  }
  volatile ULONG* fpga_ = nullptr;
};

// The output of a bridge card runs from power-on whether or not anything plays: the frame-begin
// pair (0x158 low, 0x15C high, 10-us units) names the card time at which its current frame began,
// a frame period at a time: 25 frames a second, 30000/1001 with control A bit 12, whose change
// starts the output's timing again.
TEST_F(BridgeDoors, OutputFrameBeginMovesWhileNothingPlays) {
  build_bridge("px5000");
  auto begin = [&] { return uint64_t(fpga(0x15C)) << 32 | fpga(0x158); };
  const struct {
    int64_t advance;  // 100-ns units
    uint64_t begin;
  } pal[] = {{0, 0}, {399999, 0}, {1, 4000}, {1000000, 12000}};
  for (const auto& step : pal) {
    kernelsim::advance(step.advance);
    EXPECT_EQ(begin(), step.begin) << "at card time " << card_->CardTime();
  }
  fpga_write(0x10, 1u << 12);  // control A: NTSC, at card time 1,400,000
  EXPECT_EQ(begin(), 14000u);
  kernelsim::advance(333666);
  EXPECT_EQ(begin(), 17336u);
}

// The driver's first buffer request on a bridge card's capture ring (0x5004 bit 1 of its register
// file) finds the frames the ring took before it: the request is acknowledged (0x5008 bit 29) and
// the waiting frames, now where the driver reads (n x 5,184,000, lines 800 pixels apart), are the
// ring's first ones, in order.
TEST_F(BridgeDoors, DriversFirstRequestFindsTheFramesWaiting) {
  cardsim::Card& c = build_bridge("px5000");
  fpga_write(0x10, 1u << 2);  // control A: video capture of channel 0
  kernelsim::advance(3 * 400000 + 1000);  // three PAL frames
  EXPECT_EQ(answer(0x5008) >> 29 & 1u, 0u) << "nothing asked yet";
  write(0x5004, 1u << 1);
  const uint32_t status = answer(0x5008);
  EXPECT_EQ(status >> 29 & 1u, 1u) << "the request is acknowledged";
  const uint32_t r = status >> 8 & 7;
  ASSERT_EQ((status - r) & 7, 3u) << "three frames wait";
  const uint32_t pitch = c.Config().sd_pitch ? c.Config().sd_pitch : 720;
  std::vector<uint8_t> frame(size_t(pitch) * 576 * 2);
  for (uint32_t i = 0; i < 3; i++) {
    ASSERT_TRUE(c.Memory().Read(uint64_t((r + i) % 8) * 5184000, frame.data(), frame.size()));
    const signalcheck::Luma luma{frame.data(), 720, 576, pitch * 2, 2, 0, false};
    EXPECT_EQ(signalcheck::frame_number(luma), int64_t(i + 1)) << "buffer " << (r + i) % 8;
  }
}

TEST(Catalogue, RowsByCodeOrName) {
  struct Case {
    const char* key;
    uint32_t code;
  } cases[] = {{"0x0010", 0x0010}, {"virtual", 0x0010}, {"6000", 0x6000},       {"Px6000", 0x6000},
               {"0x7030", 0x7030}, {"narvo v.2 azid odi", 0x7030}, {"Grabix HDMI", 0x7080},
               {"GrabixHDMI", 0x7080}, {"GrabixSDI", 0x7070}};
  for (auto& c : cases) {
    const cardsim::CatalogueRow* r = cardsim::FindRow(c.key);
    ASSERT_NE(r, nullptr) << c.key;
    EXPECT_EQ(r->type_code, c.code) << c.key;
  }
  EXPECT_EQ(cardsim::FindRow("0x1234"), nullptr);
  EXPECT_EQ(cardsim::FindRow("0x7030")->fpga_version, 0x70449u);
  EXPECT_GE(cardsim::FindRow("0x7080")->fpga_version, 0x70300u);
}

// The multi-format receiver boards offer the inputs their board supports serve: the HDMI VGA board
// no component input, the HDMI Analog board no VGA input.
TEST(Catalogue, ReceiverBoardsOfferTheInputsTheyServe) {
  using K = cardsim::InputKind;
  struct Case {
    const char* row;
    std::vector<K> kinds;
  } cases[] = {
      {"grabixaio", {K::Hdmi, K::Vga, K::Component, K::Composite, K::SVideo, K::Sdi}},
      {"grabixvga", {K::Hdmi, K::Vga}},
      {"grabixanalog", {K::Hdmi, K::Component, K::Composite, K::SVideo}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    const std::unique_ptr<cardsim::Card> card = cardsim::BuildCard(c.row);
    std::vector<K> kinds;
    for (const auto& input : card->Config().inputs) kinds.push_back(input.kind);
    EXPECT_EQ(kinds, c.kinds);
  }
}

// Every chip row of the catalogue builds its model, found by type and reading the input it names.
TEST(Catalogue, ChipRowsBuildTheBoardsChips) {
  for (const cardsim::CatalogueRow& row : cardsim::Catalogue()) {
    SCOPED_TRACE(row.name);
    std::unique_ptr<cardsim::Card> card = cardsim::BuildCard(row);
    bool has[32] = {};
    size_t nth[32] = {};  // the chip's place among the row's chips of its kind
    for (const cardsim::ChipRow& chip : card->Config().chips) {
      has[(int)chip.kind] = true;
      const size_t n = nth[(int)chip.kind]++;
      const cardsim::SignalSource* input =
          chip.input == cardsim::ChipRow::kNoInput
              ? nullptr
              : &(card->Rings() ? card->Rings() : card->BridgeRings())->Source((uint32_t)chip.input);
      if (chip.kind == cardsim::ChipKind::Adv7611) EXPECT_EQ(card->Chip<cardsim::Adv7611>(n)->Source(), input);
      if (chip.kind == cardsim::ChipKind::Gs2971) EXPECT_EQ(card->Chip<cardsim::Gs2971>(n)->Source(), input);
      if (chip.kind == cardsim::ChipKind::Adv7181) EXPECT_EQ(card->Chip<cardsim::Adv7181>(n)->Source(), input);
      if (chip.kind == cardsim::ChipKind::Tvp5147) EXPECT_EQ(card->Chip<cardsim::Tvp5147>(n)->Source(), input);
      if (chip.kind == cardsim::ChipKind::Saa7114) EXPECT_EQ(card->Chip<cardsim::Saa7114>(n)->Source(), input);
    }
    EXPECT_EQ(card->Chip<cardsim::Adv7611>() != nullptr, has[(int)cardsim::ChipKind::Adv7611]);
    EXPECT_EQ(card->Chip<cardsim::Adv7513>() != nullptr, has[(int)cardsim::ChipKind::Adv7513]);
    EXPECT_EQ(card->Chip<cardsim::Gs2971>() != nullptr, has[(int)cardsim::ChipKind::Gs2971]);
    EXPECT_EQ(card->Chip<cardsim::AudioCodec34>() != nullptr, has[(int)cardsim::ChipKind::AudioCodec34]);
    EXPECT_EQ(card->Chip<cardsim::Adv7181>() != nullptr, has[(int)cardsim::ChipKind::Adv7181]);
    EXPECT_EQ(card->Chip<cardsim::Genlock1983>() != nullptr, has[(int)cardsim::ChipKind::Genlock1983]);
    EXPECT_EQ(card->Chip<cardsim::Cs4265>() != nullptr, has[(int)cardsim::ChipKind::Cs4265]);
    EXPECT_EQ(card->Chip<cardsim::Tvp5147>() != nullptr, has[(int)cardsim::ChipKind::Tvp5147]);
    EXPECT_EQ(card->Chip<cardsim::Saa7128>() != nullptr, has[(int)cardsim::ChipKind::Saa7128]);
    EXPECT_EQ(card->Chip<cardsim::Adv7341>() != nullptr, has[(int)cardsim::ChipKind::Adv7341]);
    EXPECT_EQ(card->Chip<cardsim::Saa7114>() != nullptr, has[(int)cardsim::ChipKind::Saa7114]);
    EXPECT_EQ(card->Chip<cardsim::Saa7113>() != nullptr, has[(int)cardsim::ChipKind::Saa7113]);
    EXPECT_EQ(card->Chip<cardsim::Adv7180>() != nullptr, has[(int)cardsim::ChipKind::Adv7180]);
  }
  EXPECT_EQ(cardsim::BuildCard("grabix")->Config().chips.size(), 3u);
  EXPECT_EQ(cardsim::BuildCard("grabixsdi")->Config().chips.size(), 2u);
  // The Xilinx I/O rows: decoder, genlock clock, codec and output encoder; the genlock clock alone.
  EXPECT_EQ(cardsim::BuildCard("px6000")->Config().chips.size(), 4u);
  EXPECT_EQ(cardsim::BuildCard("px6400")->Config().chips.size(), 1u);
  EXPECT_EQ(cardsim::BuildCard("px6500")->Config().chips.size(), 1u);
  // The CG rows: the Px6050Cg's decoder, encoder, genlock clock and codec; the Px6650Cg's decoder,
  // two output encoders, HDMI receiver and codec.
  std::unique_ptr<cardsim::Card> px6050 = cardsim::BuildCard("px6050cg");
  EXPECT_EQ(px6050->Config().type_code, 0x6050u);
  EXPECT_EQ(px6050->Config().fpga_version, 0x60300u);
  EXPECT_EQ(px6050->Config().chips.size(), 4u);
  EXPECT_EQ(px6050->Chip<cardsim::Adv7341>()->Address(), 0x56);
  EXPECT_EQ(px6050->Chip<cardsim::Genlock1983>()->Address(), 0xCE);
  std::unique_ptr<cardsim::Card> px6650 = cardsim::BuildCard("Plivex CG pro");
  EXPECT_EQ(px6650->Config().type_code, 0x6650u);
  EXPECT_EQ(px6650->Config().chips.size(), 5u);
  EXPECT_EQ(px6650->Chip<cardsim::Adv7393>()->Address(), 0x56);
  EXPECT_EQ(px6650->Chip<cardsim::Adv7513>()->Address(), 0x72);
  EXPECT_EQ(px6650->Chip<cardsim::Adv7611>()->Address(), 0x98);
  EXPECT_EQ(px6650->Chip<cardsim::Genlock1983>(), nullptr);
  // The Px5000's encoder where its software moves it; the second generation's two ADV7180s and the
  // ADV7343 at the address of the board version, and no TVP5147 or SAA7128.
  EXPECT_EQ(cardsim::BuildCard("px5000")->Chip<cardsim::Saa7128>()->Address(), 0x8C);
  for (uint32_t type : {0x5020u, 0x5024u, 0x5030u}) {
    SCOPED_TRACE(type);
    std::unique_ptr<cardsim::Card> second = cardsim::BuildCard("px5000", {.type_code = type});
    ASSERT_EQ(second->Config().chips.size(), 3u);
    EXPECT_EQ(second->Chip<cardsim::Adv7180>(0)->Address(), 0x40);
    EXPECT_EQ(second->Chip<cardsim::Adv7180>(1)->Address(), 0x42);
    EXPECT_EQ(second->Chip<cardsim::Adv7343>()->Address(), 0x54);
    EXPECT_EQ(second->Chip<cardsim::Tvp5147>(), nullptr);
    EXPECT_EQ(second->Chip<cardsim::Saa7128>(), nullptr);
  }
  // The bridge cards' analog decoders: the Px2000io's two beside its encoder, the Ru5000ZU's one.
  std::unique_ptr<cardsim::Card> px2000 = cardsim::BuildCard("px2000");
  EXPECT_EQ(px2000->Config().chips.size(), 3u);
  EXPECT_EQ(px2000->Chip<cardsim::Saa7114>()->Address(), 0x42);
  EXPECT_EQ(px2000->Chip<cardsim::Saa7113>()->Address(), 0x48);
  EXPECT_EQ(px2000->Chip<cardsim::Saa7128>()->Address(), 0x88);
  EXPECT_EQ(cardsim::BuildCard("ru5000")->Chip<cardsim::Adv7180>()->Address(), 0x40);
  EXPECT_EQ(cardsim::BuildCard("px6000")->Chip<cardsim::Adv7341>()->Address(), 0x56);
}

// The Xilinx I/O rows: their board inputs, factory settings (the restored defaults, SDI input and
// audio), the Px6500 pair's identification and serial, FPGA versions the models accept.
TEST(Catalogue, XilinxRowsCarryInputsSettingsAndPairs) {
  using Kind = cardsim::XilinxFpgaModel::InputKind;
  std::unique_ptr<cardsim::Card> px6000 = cardsim::BuildCard("px6000");
  const auto& inputs = px6000->Config().xilinx_inputs;
  ASSERT_EQ(inputs.size(), 2u);
  EXPECT_TRUE(inputs[0].kind == Kind::Sdi && inputs[0].route_field == 2 && inputs[0].audio_field == 2);
  EXPECT_TRUE(inputs[1].kind == Kind::Analog && inputs[1].route_field == 1 && inputs[1].audio_field == 1);
  EXPECT_EQ(px6000->Chip<cardsim::Adv7181>()->Source(), &px6000->Rings()->Source(1));
  struct Byte {
    uint32_t offset;
    uint8_t value;
  };
  for (const Byte& b : {Byte{56, 31}, Byte{227, 31}, Byte{57, 128}, Byte{58, 0x23}, Byte{89, 0x10}, Byte{66, 128},
                        Byte{124, 1}, Byte{242, 1}, Byte{243, 0x60}, Byte{244, 0x00}})
    EXPECT_EQ(px6000->Eeprom().Peek(b.offset), b.value) << b.offset;
  // The analog variant's stored sources.
  std::unique_ptr<cardsim::Card> analog = cardsim::BuildCard("px6000", {.video_source = 2, .audio_source = 0});
  EXPECT_EQ(analog->Eeprom().Peek(58), 2);
  EXPECT_EQ(analog->Eeprom().Peek(89), 0);

  for (const char* key : {"px6400", "px6500"}) {
    SCOPED_TRACE(key);
    std::unique_ptr<cardsim::Card> card = cardsim::BuildCard(key);
    EXPECT_LT(card->Config().fpga_version, 0x60400u);
    ASSERT_EQ(card->Config().xilinx_inputs.size(), 1u);
    EXPECT_TRUE(card->Config().xilinx_inputs[0].kind == Kind::Sdi && card->Config().xilinx_inputs[0].route_field == 2);
    EXPECT_EQ(card->Eeprom().Peek(58), 0x23);
    EXPECT_NE(card->Flash(), nullptr);
  }
  std::unique_ptr<cardsim::Card> first = cardsim::BuildCard("Plivex DUO");
  std::unique_ptr<cardsim::Card> second = cardsim::BuildCard("px6500", {.id_word = 0x00010000 | 2u << 7});
  EXPECT_EQ(first->Config().device, 0x6500);
  EXPECT_EQ(first->Registers().Peek(0x6008) >> 7 & 3, 1u);
  EXPECT_EQ(second->Registers().Peek(0x6008) >> 7 & 3, 2u);
  for (uint32_t a = 240; a < 253; a++) EXPECT_EQ(first->Eeprom().Peek(a), second->Eeprom().Peek(a)) << a;

  // Every row's default signal is a timing the sources know.
  for (const cardsim::CatalogueRow& row : cardsim::Catalogue()) {
    cardsim::SignalMode mode;
    EXPECT_TRUE(cardsim::SignalSource::NamedMode(row.signal, &mode)) << row.name;
  }
  EXPECT_STREQ(cardsim::FindRow("px6000")->signal, "1080i50");
  EXPECT_STREQ(cardsim::FindRow("grabix")->signal, "1080p60");
}

}  // namespace
