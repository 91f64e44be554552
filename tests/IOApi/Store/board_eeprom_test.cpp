/*
 * Checks the board settings store, CBoardEeprom, against a simulated 24C16 chip. A call on the
 * store goes through one of three bus masters to a shared I2C bus and the chip model, and the
 * tests then compare the chip's memory, the master's transaction log and the virtual time used.
 * Use() picks the master and rebuilds the store, but it leaves the chip's contents alone, so loops
 * that reuse addresses erase the chip themselves. The tests go from byte, block and bit-field
 * access through the checked user area to the individual settings, whose addresses, limits and
 * byte order they pin down. Changing one of those addresses would make boards that are already
 * programmed read differently.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/eeprom_bus_adapter.h"
#include "tests/support/kernel_fixture.h"

using iosdk::CBoardEeprom;
using sdktest::Transaction;

namespace {

// The virtual clock counts in 100 ns units, so 10000 of them make one millisecond.
constexpr int64_t kMs = 10000;  // 100-ns units

// The kind decides more than the transport: it also changes the address of the bit-field read, the
// place of the second channel's source settings and the width of the phase settings.
enum class BusKind { A7, IicOper, Gpio };

// A store over one of the three masters, connected to a 24C16 model on the kernel's clock.
class BoardEepromTest : public KernelTest {
 protected:
  // The chip runs on the same virtual clock that the store's pauses advance, so its busy time can
  // pass without any real waiting.
  BoardEepromTest() : eeprom([] { return kernelsim::now(); }, 5 * kMs) { bus.Attach(&eeprom); }

  void Use(BusKind kind) {
    switch (kind) {
      case BusKind::A7:
        // The A7 constructor takes both device addresses, while the other two constructors leave
        // them to be set through the members.
        store = std::make_unique<CBoardEeprom>(&a7, 0xA0, 0xA1);
        log = &a7.driver.log;
        break;
      case BusKind::IicOper:
        store = std::make_unique<CBoardEeprom>(&iicOper);
        store->m_WriteDevice = 0xA0;
        store->m_ReadDevice = 0xA1;
        log = &iicOper.driver.log;
        break;
      case BusKind::Gpio:
        store = std::make_unique<CBoardEeprom>(&gpio);
        store->m_WriteDevice = 0xA0;
        // Here the read address equals the write address, so reads appear in this master's log
        // under an even device address, such as 0xA8 for block 4.
        store->m_ReadDevice = 0xA0;
        log = &gpio.driver.log;
        break;
    }
    // The log belongs to the master and outlives the store, so entries from an earlier Use() would
    // otherwise be counted again.
    log->clear();
  }

  void SetUp() override {
    KernelTest::SetUp();
    Use(BusKind::A7);
  }
  void TearDown() override {
    // The store is destroyed while the simulated kernel is still up; left to the member
    // destructors, it would go only after KernelTest::TearDown().
    store.reset();
    KernelTest::TearDown();
  }

  // Every byte of the device that differs from `before`, as "address=value" items.
  std::string Changes(const std::array<uint8_t, 2048>& before) const {
    std::string out;
    // Items come out in ascending address order, each followed by a space, so one changed byte
    // reads "87=242 " and an untouched chip gives an empty string.
    for (uint32_t a = 0; a < 2048; ++a) {
      if (eeprom.Peek(a) != before[a]) out += std::to_string(a) + "=" + std::to_string(eeprom.Peek(a)) + " ";
    }
    return out;
  }
  // Returns a copy, so writes made after the call do not alter the reference that Changes()
  // compares with.
  std::array<uint8_t, 2048> Snapshot() const { return eeprom.Memory(); }

  // Declaration order matters: the masters hold a reference to the bus and the store holds a
  // pointer to a master, so each must be built after, and destroyed before, what it refers to.
  cardsim::Eeprom24c16 eeprom;
  cardsim::I2cBus bus;
  sdktest::TestA7Iic a7{bus};
  sdktest::TestIicOper iicOper{bus};
  sdktest::TestGpioMaster gpio{bus};
  std::unique_ptr<CBoardEeprom> store;
  // Points into the log of the master chosen by Use() and owns nothing; it must be switched
  // together with the store.
  std::vector<Transaction>* log = nullptr;
};

// ---- primitives ---------------------------------------------------------------------------------

TEST_F(BoardEepromTest, EachWrittenByteIsOneTransactionFollowedBy20ms) {
  const uint8_t data[5] = {1, 2, 3, 4, 5};
  const int64_t start = kernelsim::now();
  EXPECT_EQ(store->WriteBytes(0x310, data, 5), 1u);
  // Each byte costs its own 20 ms pause, so five bytes take 100 ms.
  EXPECT_EQ(kernelsim::now() - start, 5 * 20 * kMs);
  ASSERT_EQ(log->size(), 5u);
  for (uint8_t i = 0; i < 5; ++i) {
    // Address 0x310 lies in block 3 at offset 0x10. The block number moves into the device
    // address, 0xA0 | 3 << 1 = 0xA6, and the offset becomes the sub-address.
    EXPECT_EQ((*log)[i], (Transaction{true, 0xA6, static_cast<uint8_t>(0x10 + i), 1}));
    EXPECT_EQ(eeprom.Peek(0x310 + i), i + 1);
  }
  EXPECT_EQ(eeprom.BusyNacks(), 0u);  // every write cycle had ended before the next byte

  uint8_t back[5] = {};
  const int64_t readStart = kernelsim::now();
  EXPECT_EQ(store->ReadBytes(0x310, back, 5), 1u);
  EXPECT_EQ(kernelsim::now(), readStart);  // reads do not pause
  EXPECT_EQ(std::vector<uint8_t>(back, back + 5), std::vector<uint8_t>(data, data + 5));
  // The last byte read is 0x314, so block 3 turns the read address 0xA1 into 0xA7 and the
  // sub-address is 0x14.
  EXPECT_EQ(log->back(), (Transaction{false, 0xA7, 0x14, 1}));
}

// A 24C16 takes just 8 bits of sub-address, so its 2048 bytes are reached as eight blocks of 256
// with the block number in the device address. Address 1287 is block 5, offset 7: it is written
// through 0xAA and read through 0xAB.
TEST_F(BoardEepromTest, BlockNumberGoesIntoDeviceAddressBits1To3) {
  for (uint32_t block = 0; block < 8; ++block) {
    // The value differs per block, so a block number lost on the way would show up as a wrong byte
    // in the chip, even though the read-back through the store would still match.
    const uint8_t v = static_cast<uint8_t>(0xB0 + block);
    store->WriteBytes(block * 256 + 7, &v, 1);
    EXPECT_EQ(log->back().device, 0xA0 | block << 1);
    EXPECT_EQ(log->back().sub, 7);
    uint8_t r = 0;
    store->ReadBytes(block * 256 + 7, &r, 1);
    EXPECT_EQ(log->back().device, 0xA1 | block << 1);
    EXPECT_EQ(r, v);
    EXPECT_EQ(eeprom.Peek(block * 256 + 7), v);
  }
}

TEST_F(BoardEepromTest, Block1024IsOnePageAtDeviceA8AndTakesOver5Seconds) {
  Use(BusKind::Gpio);  // read device 0xA0
  std::array<uint8_t, 256> block;
  // The falling pattern differs from the offset at every position, so bytes stored under the wrong
  // address are noticed.
  for (int i = 0; i < 256; ++i) block[i] = static_cast<uint8_t>(255 - i);
  const int64_t start = kernelsim::now();
  EXPECT_EQ(store->WriteBlock1024(block.data()), 1u);
  // 256 bytes at 20 ms each are 5.12 seconds, a blocking time that callers of this function have
  // to allow for.
  EXPECT_EQ(kernelsim::now() - start, 256 * 20 * kMs);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(eeprom.Peek(1024 + i), block[i]);

  log->clear();
  std::array<uint8_t, 256> back{};
  EXPECT_EQ(store->ReadBlock1024(back.data()), 1u);
  EXPECT_EQ(back, block);
  ASSERT_EQ(log->size(), 256u);
  for (int i = 0; i < 256; ++i) {
    // Address 1024 is the start of block 4, and 0xA0 | 4 << 1 is 0xA8.
    EXPECT_EQ((*log)[i].device, 0xA8);
    EXPECT_EQ((*log)[i].sub, i);
  }
}

TEST_F(BoardEepromTest, RunsThatLeaveTheirBlockOrTheDeviceAreRefused) {
  uint8_t data[2] = {1, 2};
  const auto before = Snapshot();
  // The sub-address has 8 bits and would wrap to the start of the same block, so a run has to end
  // inside the block it starts in. The refusal comes before the first byte, and nothing is partly
  // written.
  EXPECT_EQ(store->WriteBytes(255, data, 2), 0u);
  EXPECT_EQ(store->WriteBytes(2048, data, 1), 0u);
  // 0xFFFFFFFF + 1 wraps to 0 in 32 bits, so a check of the end address alone would let this run
  // pass.
  EXPECT_EQ(store->WriteBytes(0xFFFFFFFF, data, 1), 0u);
  EXPECT_EQ(store->ReadBytes(2047, data, 2), 0u);
  EXPECT_EQ(store->WriteBytes(0, nullptr, 1), 0u);
  EXPECT_TRUE(log->empty());
  EXPECT_EQ(Changes(before), "");
  EXPECT_EQ(store->WriteBytes(254, data, 2), 1u);  // ends exactly at the block's last byte
  // The last byte of the device is still in range for a run of one.
  EXPECT_EQ(store->ReadBytes(2047, data, 1), 1u);
}

// A failed write is not reported; a failed read is, so that its caller keeps what it had.
TEST_F(BoardEepromTest, BusFailuresOfWritesAreNotReportedThoseOfReadsAre) {
  bus.Detach(&eeprom);
  uint8_t v = 0x42;
  const int64_t start = kernelsim::now();
  EXPECT_EQ(store->WriteBytes(10, &v, 1), 1u);
  EXPECT_EQ(kernelsim::now() - start, 20 * kMs);  // the pause is kept without a device
  uint8_t r = 0x42;
  EXPECT_EQ(store->ReadBytes(10, &r, 1), 0u);
  EXPECT_EQ(r, 0x42);  // what the master left there
  uint32_t mode = 0;
  // The getter returns 1 although its read failed, so its caller cannot tell a missing chip from
  // an erased byte.
  EXPECT_EQ(store->GetSyncMode(&mode), 1u);
  EXPECT_EQ(mode, 0xFFu);  // a getter's unread byte reads as an erased one
}

TEST_F(BoardEepromTest, StoreWithoutBusStillPauses) {
  CBoardEeprom none(static_cast<iosdk::CA7Iic*>(nullptr), 0xA0, 0xA1);
  const int64_t start = kernelsim::now();
  // A store with a null master still reports success for a write and spends the pause, so timing
  // does not depend on a bus being there.
  EXPECT_EQ(none.SetSyncMode(3), 1u);
  EXPECT_EQ(kernelsim::now() - start, 20 * kMs);
}

TEST_F(BoardEepromTest, BitFieldReplacesOnlyItsBits) {
  eeprom.Poke(87, 0xF1);
  const auto before = Snapshot();
  uint32_t value = 2;
  const int64_t start = kernelsim::now();
  // 0xF1 is 11110001 in binary. Replacing its two lowest bits with 2 gives 11110010, which is 0xF2
  // or 242.
  EXPECT_EQ(store->WriteBitField(87, &value, 0, 2), 1u);
  // The update is a read followed by a write, and only the write pauses.
  EXPECT_EQ(kernelsim::now() - start, 20 * kMs);
  EXPECT_EQ(Changes(before), "87=242 ");
  EXPECT_EQ(value, 2u);
  // The A7 master is addressed with the write device address for the read as well.
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ((*log)[0], (Transaction{false, 0xA0, 87, 1}));
  EXPECT_EQ((*log)[1], (Transaction{true, 0xA0, 87, 1}));

  value = 0xFF;  // only the low `width` bits count
  // 0xFF is cut to three bits, 7, and placed at bits 4 to 6, which were already set, so the byte
  // stays 0xF2.
  EXPECT_EQ(store->WriteBitField(87, &value, 4, 3), 1u);
  EXPECT_EQ(eeprom.Peek(87), 0xF2);
  value = 0;
  // Of the eight-bit field only its lowest bit fits at bit 7; clearing it turns 0xF2 into 0x72.
  EXPECT_EQ(store->WriteBitField(87, &value, 7, 8), 1u);  // bits past bit 7 are dropped
  EXPECT_EQ(eeprom.Peek(87), 0x72);

  log->clear();
  // Widths outside 1 to 8, a shift past bit 7 and an address past the first block are refused
  // before the read, so the log stays empty.
  EXPECT_EQ(store->WriteBitField(87, &value, 0, 0), 0u);
  EXPECT_EQ(store->WriteBitField(87, &value, 0, 9), 0u);
  EXPECT_EQ(store->WriteBitField(87, &value, 8, 1), 0u);
  EXPECT_EQ(store->WriteBitField(256, &value, 0, 1), 0u);
  EXPECT_TRUE(log->empty());
}

// This master reads the old byte through 0xA1, where the A7 store uses 0xA0 for both halves of the
// update.
TEST_F(BoardEepromTest, BitFieldReadUsesTheReadAddressOnIicOper) {
  Use(BusKind::IicOper);
  uint32_t value = 1;
  store->WriteBitField(3, &value, 0, 1);
  ASSERT_EQ(log->size(), 2u);
  EXPECT_EQ((*log)[0], (Transaction{false, 0xA1, 3, 1}));
  EXPECT_EQ((*log)[1], (Transaction{true, 0xA0, 3, 1}));
  // Setting bit 0 of an erased byte changes nothing, yet the write above is still sent: the update
  // does not skip equal values.
  EXPECT_EQ(eeprom.Peek(3), 0xFF);
}

TEST_F(BoardEepromTest, UserAreaSelfTestLeavesErasedBytes) {
  const auto before = Snapshot();
  // A non-erased byte inside the user area shows that the self test overwrites user data instead
  // of saving and restoring it.
  eeprom.Poke(5, 0);
  const int64_t start = kernelsim::now();
  EXPECT_EQ(store->TestUserArea(), 1u);
  // 96 pauses mean 96 written bytes, twice the 48 bytes of the user area.
  EXPECT_EQ(kernelsim::now() - start, 96 * 20 * kMs);
  EXPECT_EQ(Changes(before), "");
  EXPECT_EQ(store->m_CacheEnabled, 0u);

  // The flag is tried as 0 with a passing test and as 1 with a failing one, so both ways out have
  // to leave the caller's value in place.
  store->m_CacheEnabled = 1;
  bus.Detach(&eeprom);
  EXPECT_EQ(store->TestUserArea(), 0u);
  EXPECT_EQ(store->m_CacheEnabled, 1u);
}

// ---- user data ----------------------------------------------------------------------------------

TEST_F(BoardEepromTest, UserDataBounds) {
  uint8_t data[48];
  for (int i = 0; i < 48; ++i) data[i] = static_cast<uint8_t>(i * 3);
  struct {
    uint32_t offset, count;
    uint32_t ok;
  } cases[] = {{40, 8, 1}, {40, 9, 0}, {0, 48, 1}, {47, 1, 1}, {48, 1, 0},
               {0, 0, 0},  {2, 0xFFFFFFFF, 0}, {0xFFFFFFFF, 2, 0}};
  for (auto c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.count));
    log->clear();
    EXPECT_EQ(store->WriteUserData(c.offset, data, c.count), c.ok);
    EXPECT_EQ(store->ReadUserData(c.offset, data, c.count), c.ok);
    EXPECT_EQ(store->VerifyUserData(c.offset, data, c.count), c.ok);
    if (!c.ok) EXPECT_TRUE(log->empty());
  }
}

TEST_F(BoardEepromTest, UserDataWriteReadAndVerify) {
  const uint8_t data[8] = {9, 8, 7, 6, 5, 4, 3, 2};
  EXPECT_EQ(store->WriteUserData(40, data, 8), 1u);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(eeprom.Peek(40 + i), data[i]);
  // Eight writes and eight reads: a write round reads each byte back once and ends as soon as the
  // whole run matches.
  EXPECT_EQ(log->size(), 16u);  // one write round and its read-back
  uint8_t back[8] = {};
  EXPECT_EQ(store->ReadUserData(40, back, 8), 1u);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 8), std::vector<uint8_t>(data, data + 8));
  EXPECT_EQ(store->VerifyUserData(40, data, 8), 1u);

  // A mismatch fails the verify, but every byte is still compared.
  eeprom.Poke(41, 0);
  log->clear();
  EXPECT_EQ(store->VerifyUserData(40, data, 8), 0u);
  // The verify reads each byte twice, so eight bytes make 16 reads, and the wrong second byte does
  // not end it early.
  EXPECT_EQ(log->size(), 16u);
}

TEST_F(BoardEepromTest, UserDataWriteGivesUpAfterFourAttempts) {
  bus.Detach(&eeprom);
  const uint8_t data[3] = {1, 2, 3};
  EXPECT_EQ(store->WriteUserData(0, data, 3), 0u);
  size_t writes = 0;
  for (auto& t : *log) writes += t.write;
  // Three bytes in four rounds. Single writes do not report a missing chip, so it is the read-back
  // that makes each round fail. The log holds those reads as well, hence the filter on writes.
  EXPECT_EQ(writes, 12u);
}

// A master whose reads of one address alternate between two values.
class FlakyA7Iic : public iosdk::CA7Iic {
 public:
  // The counter is lowered before it is tested, so an even start gives 0x00 first and 0xFF second
  // and the two reads of each pair differ. Once it reaches 0, the address reads back as its own
  // number, like the others.
  uint32_t Read(uint8_t, uint8_t sub, uint8_t* data, uint8_t) override {
    ++reads;
    if (sub == flakySub && flakyReads > 0) {
      --flakyReads;
      *data = (flakyReads & 1) ? 0x00 : 0xFF;
    } else {
      *data = sub;
    }
    return 1;
  }
  // Sub-address that misbehaves, for as many reads as flakyReads still holds.
  uint8_t flakySub = 0xFF;
  int flakyReads = 0;
  int reads = 0;
};

TEST_F(BoardEepromTest, VerifyRereadsUnstableBytes) {
  FlakyA7Iic flaky;
  CBoardEeprom s(&flaky, 0xA0, 0xA1);
  const uint8_t expected[3] = {4, 5, 6};  // the flaky master reads the sub-address back

  flaky.flakySub = 5;
  flaky.flakyReads = 6;  // three unstable pairs, then stable
  EXPECT_EQ(s.VerifyUserData(4, expected, 3), 1u);
  // Bytes 4 and 6 take one pair each. Byte 5 takes three unequal pairs and one equal pair, which
  // is 8 reads.
  EXPECT_EQ(flaky.reads, 2 + 8 + 2);

  flaky.reads = 0;
  flaky.flakyReads = 100;  // never stable: give up after ten pairs, at once
  EXPECT_EQ(s.VerifyUserData(4, expected, 3), 0u);
  // Byte 4 takes 2 reads and byte 5 uses up ten pairs. Byte 6 is not read at all: unlike a plain
  // mismatch, an unstable byte ends the verify.
  EXPECT_EQ(flaky.reads, 2 + 20);
}

// Without a device on the bus (or without any bus) nothing is read: the erased-looking 0xFF that
// a failed read leaves behind neither verifies nor passes for a stored output key.
TEST_F(BoardEepromTest, FailedReadsAreFailures) {
  bus.Detach(&eeprom);
  // The expected bytes are chosen to equal what a failed read leaves behind, so comparing data
  // without looking at the read result would wrongly succeed.
  const uint8_t erased[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  CBoardEeprom noBus(static_cast<iosdk::CA7Iic*>(nullptr), 0xA0, 0xA1);
  for (CBoardEeprom* s : {store.get(), &noBus}) {
    EXPECT_EQ(s->VerifyUserData(0, erased, 4), 0u);
    uint32_t v = 7;
    // 0xFF is also the key an erased entry would hold, so a failed key read must not be taken for
    // a match. The caller's variable keeps its 7.
    EXPECT_EQ(s->GetVideoOutput(0xFF, 1, &v), 0u);
    EXPECT_EQ(s->GetAudioOutput(0xFF, 1, &v), 0u);
    EXPECT_EQ(v, 7u);
  }
}

// ---- settings ----------------------------------------------------------------------------------

// Settings of one byte at a fixed address read back as a 32-bit number.
struct NumberCase {
  const char* name;
  std::function<uint32_t(CBoardEeprom&, uint32_t)> set;
  std::function<uint32_t(CBoardEeprom&, uint32_t*)> get;
  uint32_t address;
  uint32_t in;      // value set
  uint8_t stored;   // byte it leaves in the device
  uint8_t raw;      // byte placed in the device for the get
  uint32_t got;     // what the get reports for it
};

TEST_F(BoardEepromTest, NumberSettings) {
  using S = CBoardEeprom;
  // Most rows store a value that is too large as the setting's maximum: 300 becomes 255 for
  // setting 61, and 7 becomes 3 for setting 59. Sync mode differs and keeps the low byte, so 0x123
  // is stored as 0x23. The auto start flag reads as on for exactly 1, so a raw 2 gives 0.
  // SetVideoMode uses byte 227 for channel 0 and byte 56 for channel 3, both in block 0, while the
  // capture and playback modes move into the channel's own block.
  const NumberCase cases[] = {
      {"sync", &S::SetSyncMode, &S::GetSyncMode, 57, 0x123, 0x23, 0x99, 0x99},
      {"59", &S::SetSetting59, &S::GetSetting59, 59, 7, 3, 9, 3},
      {"59 in range", &S::SetSetting59, &S::GetSetting59, 59, 2, 2, 1, 1},
      {"60", &S::SetSetting60, &S::GetSetting60, 60, 5, 1, 0x80, 1},
      {"61", &S::SetSetting61, &S::GetSetting61, 61, 300, 255, 0xF0, 0xF0},
      {"64", &S::SetSetting64, &S::GetSetting64, 64, 256, 255, 0x40, 0x40},
      {"70", &S::SetSetting70, &S::GetSetting70, 70, 6, 5, 0x30, 5},
      {"70 in range", &S::SetSetting70, &S::GetSetting70, 70, 4, 4, 2, 2},
      {"65", &S::SetSetting65, &S::GetSetting65, 65, 2, 1, 7, 1},
      {"94", &S::SetSetting94, &S::GetSetting94, 94, 1000, 255, 0x12, 0x12},
      {"95", &S::SetSetting95, &S::GetSetting95, 95, 77, 77, 0xFE, 0xFE},
      {"standard", &S::SetVideoStandard, &S::GetVideoStandard, 56, 3, 1, 0x22, 1},
      {"auto start on", &S::SetAutoStartFlag, &S::GetAutoStartFlag, 123, 0x100, 1, 1, 1},
      {"auto start off", &S::SetAutoStartFlag, &S::GetAutoStartFlag, 123, 0, 0, 2, 0},
      {"video mode ch0",
       [](S& s, uint32_t v) { return s.SetVideoMode(0, v); },
       [](S& s, uint32_t* p) { return s.GetVideoMode(0, p); }, 227, 44, 44, 45, 45},
      {"video mode ch3",
       [](S& s, uint32_t v) { return s.SetVideoMode(3, v); },
       [](S& s, uint32_t* p) { return s.GetVideoMode(3, p); }, 56, 12, 12, 13, 13},
      {"cap mode ch2",
       [](S& s, uint32_t v) { return s.SetCapVideoMode(2, v); },
       [](S& s, uint32_t* p) { return s.GetCapVideoMode(2, p); }, 2 * 256 + 227, 0x1FF, 0xFF, 9, 9},
      {"play mode ch1",
       [](S& s, uint32_t v) { return s.SetPlayVideoMode(1, v); },
       [](S& s, uint32_t* p) { return s.GetPlayVideoMode(1, p); }, 256 + 56, 33, 33, 34, 34},
      {"contrast ch0",
       [](S& s, uint32_t v) { return s.SetContrast(0, v); },
       [](S& s, uint32_t* p) { return s.GetContrast(0, p); }, 67, 300, 255, 0x81, 0x81},
      {"contrast ch3",
       [](S& s, uint32_t v) { return s.SetContrast(3, v); },
       [](S& s, uint32_t* p) { return s.GetContrast(3, p); }, 185, 100, 100, 1, 1},
      {"brightness ch1",
       [](S& s, uint32_t v) { return s.SetBrightness(1, v); },
       [](S& s, uint32_t* p) { return s.GetBrightness(1, p); }, 176, 256, 255, 2, 2},
      {"brightness ch0",
       [](S& s, uint32_t v) { return s.SetBrightness(0, v); },
       [](S& s, uint32_t* p) { return s.GetBrightness(0, p); }, 66, 10, 10, 3, 3},
      {"hue ch2",
       [](S& s, uint32_t v) { return s.SetHue(2, v); },
       [](S& s, uint32_t* p) { return s.GetHue(2, p); }, 183, 128, 128, 4, 4},
      {"hue ch0",
       [](S& s, uint32_t v) { return s.SetHue(0, v); },
       [](S& s, uint32_t* p) { return s.GetHue(0, p); }, 69, 12, 12, 5, 5},
      {"saturation ch2 sub0",
       [](S& s, uint32_t v) { return s.SetSaturation(2, 0, v); },
       [](S& s, uint32_t* p) { return s.GetSaturation(2, 0, p); }, 182, 999, 255, 6, 6},
      {"saturation ch0 sub0",
       [](S& s, uint32_t v) { return s.SetSaturation(0, 0, v); },
       [](S& s, uint32_t* p) { return s.GetSaturation(0, 0, p); }, 68, 1, 1, 6, 6},
      {"saturation ch3 sub1",
       [](S& s, uint32_t v) { return s.SetSaturation(3, 1, v); },
       [](S& s, uint32_t* p) { return s.GetSaturation(3, 1, p); }, 195, 20, 20, 7, 7},
      {"saturation ch0 sub7",
       [](S& s, uint32_t v) { return s.SetSaturation(0, 7, v); },
       [](S& s, uint32_t* p) { return s.GetSaturation(0, 7, p); }, 192, 21, 21, 8, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = Snapshot();
    EXPECT_EQ(c.set(*store, c.in), 1u);
    // Rows share one chip without erasing it, and Changes() lists differences only. Setting 61
    // stores 255 on an erased byte, for example, and so shows no change.
    std::string expected = c.stored == before[c.address]
                               ? ""
                               : std::to_string(c.address) + "=" + std::to_string(c.stored) + " ";
    EXPECT_EQ(Changes(before), expected);
    // Placing the byte directly bypasses the setter's limit, so the getter has to apply its own: a
    // raw 9 in setting 59 is reported as 3.
    eeprom.Poke(c.address, c.raw);
    // The start value has all four bytes filled, so a getter that wrote just one byte would be
    // caught.
    uint32_t v = 0xDEADBEEF;
    EXPECT_EQ(c.get(*store, &v), 1u);
    EXPECT_EQ(v, c.got);
  }
}

TEST_F(BoardEepromTest, VideoModeGetterReadsByte227ForChannel0AndByte56Otherwise) {
  uint32_t v;
  store->GetVideoMode(0, &v);
  // The log is checked instead of the value because both bytes are erased here and would read
  // alike.
  EXPECT_EQ(log->back(), (Transaction{false, 0xA1, 227, 1}));
  store->GetVideoMode(1, &v);
  EXPECT_EQ(log->back(), (Transaction{false, 0xA1, 56, 1}));
}

TEST_F(BoardEepromTest, NoHardwareVideoModeGettersReport1WithoutTheBus) {
  // With this flag set, the video mode and standard getters answer 1 as their result and 1 as the
  // value, whatever the channel.
  store->m_NoHardware = 1;
  uint32_t v[4] = {7, 7, 7, 7};
  EXPECT_EQ(store->GetVideoMode(2, &v[0]), 1u);
  EXPECT_EQ(store->GetCapVideoMode(0, &v[1]), 1u);
  EXPECT_EQ(store->GetPlayVideoMode(1, &v[2]), 1u);
  EXPECT_EQ(store->GetVideoStandard(&v[3]), 1u);
  for (uint32_t x : v) EXPECT_EQ(x, 1u);
  EXPECT_TRUE(log->empty());
  uint32_t sync;
  store->GetSyncMode(&sync);  // other getters still read the device
  EXPECT_EQ(log->size(), 1u);
}

TEST_F(BoardEepromTest, ChannelOutOfRangeFailsWithoutBusTraffic) {
  uint32_t v = 5;
  uint8_t b = 5;
  // The A7 layout accepts source settings for channel 3, so the refusal of channel 2 below holds
  // for the IicOper layout, which has room for two channels.
  Use(BusKind::IicOper);
  EXPECT_EQ(store->SetContrast(4, 1), 0u);
  EXPECT_EQ(store->GetContrast(4, &v), 0u);
  EXPECT_EQ(store->SetBrightness(4, 1), 0u);
  EXPECT_EQ(store->SetHue(7, 1), 0u);
  EXPECT_EQ(store->SetSaturation(4, 1, 1), 0u);
  EXPECT_EQ(store->GetSaturation(4, 0, &v), 0u);
  EXPECT_EQ(store->SetVideoSource(2, 1), 0u);
  EXPECT_EQ(store->GetVideoSource(2, &v), 0u);
  EXPECT_EQ(store->SetAudioSource(2, 1), 0u);
  EXPECT_EQ(store->GetAudioSource(2, &v), 0u);
  // Per-channel settings exist for the eight blocks of the device only.
  EXPECT_EQ(store->SetDeinterlace(8, 1), 0u);
  // 0x01000000 * 256 wraps to 0 in 32 bits, so without a check on the channel itself this call
  // would read channel 0's byte.
  EXPECT_EQ(store->GetDeinterlace(0x01000000, &b), 0u);
  EXPECT_EQ(store->SetCapVideoMode(8, 1), 0u);
  EXPECT_EQ(store->GetPlayVideoMode(9, &v), 0u);
  EXPECT_EQ(store->SetAudioDelay(8, 1), 0u);
  // Refused getters leave the caller's variables as they were.
  EXPECT_EQ(v, 5u);
  EXPECT_EQ(b, 5u);
  EXPECT_TRUE(log->empty());
  EXPECT_EQ(store->SetDeinterlace(7, 1), 1u);
  // Channel 7 is the last one accepted; its byte is at 7 * 256 + 97 = 1889.
  EXPECT_EQ(eeprom.Peek(7 * 256 + 97), 1);
}

// On A7 each channel keeps its sources in its own block, at 58 and 89. The other two layouts put
// channel 1 into the first block instead, at 208 and 213.
TEST_F(BoardEepromTest, SourceAddressesDependOnTheLayout) {
  struct {
    BusKind kind;
    uint32_t channel;
    uint32_t video, audio;
  } cases[] = {
      {BusKind::A7, 0, 58, 89},           {BusKind::A7, 1, 256 + 58, 256 + 89},
      {BusKind::A7, 3, 3 * 256 + 58, 3 * 256 + 89},
      {BusKind::IicOper, 0, 58, 89},      {BusKind::IicOper, 1, 208, 213},
      {BusKind::Gpio, 1, 208, 213},
  };
  for (auto c : cases) {
    SCOPED_TRACE(c.channel);
    Use(c.kind);
    // Use() keeps the chip's contents, and channel 0 has the same addresses on A7 and IicOper, so
    // an old value could hide a missing write.
    eeprom.Erase();
    EXPECT_EQ(store->SetVideoSource(c.channel, 0x111), 1u);
    EXPECT_EQ(store->SetAudioSource(c.channel, 0x122), 1u);
    // Sources keep the low byte, so 0x111 is stored as 0x11, not limited to 255.
    EXPECT_EQ(eeprom.Peek(c.video), 0x11);
    EXPECT_EQ(eeprom.Peek(c.audio), 0x22);
    uint32_t v = 0, a = 0;
    EXPECT_EQ(store->GetVideoSource(c.channel, &v), 1u);
    EXPECT_EQ(store->GetAudioSource(c.channel, &a), 1u);
    EXPECT_EQ(v, 0x11u);
    EXPECT_EQ(a, 0x22u);
  }
}

TEST_F(BoardEepromTest, OutputsAreKeyed) {
  // An output entry is a key byte and a value byte in two separate tables of four. Index 2 of the
  // video outputs has its key at 211 and its value at 92. A get returns the value only if the
  // stored key matches the one asked for.
  struct {
    const char* name;
    std::function<uint32_t(CBoardEeprom&, uint32_t, uint32_t, uint32_t)> set;
    std::function<uint32_t(CBoardEeprom&, uint32_t, uint32_t, uint32_t*)> get;
    uint32_t keyAddress, valueAddress;
  } cases[] = {
      {"video", &CBoardEeprom::SetVideoOutput, &CBoardEeprom::GetVideoOutput, 209, 90},
      {"audio", &CBoardEeprom::SetAudioOutput, &CBoardEeprom::GetAudioOutput, 218, 214},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    log->clear();
    EXPECT_EQ(c.set(*store, 0x17, 2, 0x33), 1u);
    EXPECT_EQ(eeprom.Peek(c.keyAddress + 2), 0x17);
    EXPECT_EQ(eeprom.Peek(c.valueAddress + 2), 0x33);
    ASSERT_EQ(log->size(), 2u);  // key first, then the value
    EXPECT_EQ((*log)[0].sub, c.keyAddress + 2);
    EXPECT_EQ((*log)[1].sub, c.valueAddress + 2);

    uint32_t v = 0;
    EXPECT_EQ(c.get(*store, 0x17, 2, &v), 1u);
    EXPECT_EQ(v, 0x33u);
    v = 0xAB;
    EXPECT_EQ(c.get(*store, 0x18, 2, &v), 0u);
    // A wrong key leaves the caller's variable alone, so a default set beforehand survives.
    EXPECT_EQ(v, 0xABu);
    EXPECT_EQ(c.get(*store, 0x117, 2, &v), 0u);  // the key is compared as a 32-bit number
    EXPECT_EQ(v, 0xABu);

    log->clear();
    // Index 4 would reach past the table: for video, the key would land on 213, the audio source
    // byte of channel 1 in the IicOper layout.
    EXPECT_EQ(c.set(*store, 1, 4, 1), 0u);
    EXPECT_EQ(c.get(*store, 1, 4, &v), 0u);
    EXPECT_TRUE(log->empty());
  }
}

// IicOper stores a phase as ten bits in two bytes: 700 is 2 * 256 + 188, and 5000 is limited to
// 1023, stored as 3 and 255. The other masters have one byte, so 700 is limited to 255.
TEST_F(BoardEepromTest, PhasesUseTheHighByteOnlyOnIicOper) {
  struct {
    BusKind kind;
    uint32_t in;
    int high;  // byte expected at the high address, -1: untouched
    uint8_t low;
  } cases[] = {
      {BusKind::IicOper, 700, 2, 188},
      {BusKind::IicOper, 5000, 3, 255},
      {BusKind::A7, 700, -1, 255},
      {BusKind::Gpio, 200, -1, 200},
  };
  for (auto c : cases) {
    for (int field = 0; field < 2; ++field) {
      SCOPED_TRACE(std::to_string(c.in) + (field ? " field" : " line"));
      Use(c.kind);
      // The untouched high byte is recognised by reading 0xFF, which needs a chip without the
      // previous case's values.
      eeprom.Erase();
      const uint32_t lowAddress = field ? 63 : 62, highAddress = field ? 254 : 253;
      EXPECT_EQ(field ? store->SetFieldPhase(c.in) : store->SetLinePhase(c.in), 1u);
      EXPECT_EQ(eeprom.Peek(lowAddress), c.low);
      EXPECT_EQ(eeprom.Peek(highAddress), c.high < 0 ? 0xFF : c.high);
      if (c.high >= 0) {
        ASSERT_EQ(log->size(), 2u);
        EXPECT_EQ((*log)[0].sub, highAddress);  // high part first
      } else {
        EXPECT_EQ(log->size(), 1u);
      }
      uint32_t v = 0;
      EXPECT_EQ(field ? store->GetFieldPhase(&v) : store->GetLinePhase(&v), 1u);
      // The getter joins the bytes in the same way as they were split, so 2 and 188 come back as
      // 700; without a high byte the result is the low byte alone.
      EXPECT_EQ(v, c.high < 0 ? c.low : (static_cast<uint32_t>(c.high) << 8 | c.low));
    }
  }
}

TEST_F(BoardEepromTest, IdentityRecord) {
  const auto before = Snapshot();
  // A marker of 0 is refused before any bus traffic, so an existing record is not overwritten.
  EXPECT_EQ(store->SetBoardIdentity(0x1234, 0, 1, 2, 3), 0u);
  EXPECT_TRUE(log->empty());
  EXPECT_EQ(store->SetBoardIdentity(0x51234, 1, 0xABCD, 0x11223344, 0x55667788), 1u);
  // The record is 13 bytes from address 240, most significant byte first: a 16-bit number, the
  // marker at 242, another 16-bit number and two 32-bit numbers. The first number is cut to 16
  // bits, so 0x51234 is stored as 0x1234.
  const uint8_t expected[13] = {0x12, 0x34, 1, 0xAB, 0xCD, 0x11, 0x22,
                                0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
  for (int i = 0; i < 13; ++i) EXPECT_EQ(eeprom.Peek(240 + i), expected[i]) << i;
  EXPECT_EQ(eeprom.Peek(239), before[239]);
  // The record ends at 252. Byte 253 is the high part of the line phase on IicOper, so writing one
  // byte too many would damage that setting.
  EXPECT_EQ(eeprom.Peek(253), before[253]);

  uint32_t a = 0, valid = 0, b = 0, c = 0, d = 0;
  log->clear();
  EXPECT_EQ(store->GetBoardIdentity(&a, &valid, &b, &c, &d), 1u);
  EXPECT_EQ((*log)[0].sub, 242);  // the marker is read first
  EXPECT_EQ(a, 0x1234u);
  EXPECT_EQ(valid, 1u);
  EXPECT_EQ(b, 0xABCDu);
  EXPECT_EQ(c, 0x11223344u);
  EXPECT_EQ(d, 0x55667788u);

  // An erased marker makes the get fail. The marker itself is still handed out, while the first
  // number keeps the caller's 9.
  eeprom.Poke(242, 0xFF);
  a = 9;
  EXPECT_EQ(store->GetBoardIdentity(&a, &valid, &b, &c, &d), 0u);
  EXPECT_EQ(valid, 0xFFu);
  EXPECT_EQ(a, 9u);
}

// Per-channel byte settings whose getters read straight into the caller's buffer.
TEST_F(BoardEepromTest, ChannelByteSettings) {
  using S = CBoardEeprom;
  struct Case {
    const char* name;
    std::function<uint32_t(S&, uint32_t, uint32_t)> set;
    std::function<uint32_t(S&, uint32_t, uint8_t*)> get;
    uint32_t address;
  };
  // The address is an offset within the channel's block. The last argument of the pin settings
  // picks the pin: 0 is capture, and both 1 and 3 reach the preview byte. The row without a getter
  // checks the setter alone.
  const Case cases[] = {
      {"deinterlace", &S::SetDeinterlace, &S::GetDeinterlace, 97},
      {"flip", &S::SetFlip, &S::GetFlip, 98},
      {"hw colour space", &S::SetHwColorSpace, &S::GetHwColorSpace, 235},
      {"102", &S::SetSetting102, &S::GetSetting102, 102},
      {"101", &S::SetSetting101, &S::GetSetting101, 101},
      {"output sync", &S::SetOutputSyncType, &S::GetOutputSyncType, 236},
      {"loop-back", &S::SetLoopBackMode, &S::GetLoopBackMode, 237},
      {"239", &S::SetChannelSetting239, &S::GetChannelSetting239, 239},
      {"ddc still frame", &S::SetDdcStillFrame, nullptr, 174},
      {"capture pin colour space",
       [](S& s, uint32_t ch, uint32_t v) { return s.SetPinColorSpace(ch, v, 0); },
       [](S& s, uint32_t ch, uint8_t* p) { return s.GetPinColorSpace(ch, p, 0); }, 224},
      {"preview pin colour space",
       [](S& s, uint32_t ch, uint32_t v) { return s.SetPinColorSpace(ch, v, 1); },
       [](S& s, uint32_t ch, uint8_t* p) { return s.GetPinColorSpace(ch, p, 1); }, 228},
      {"capture pin resolution",
       [](S& s, uint32_t ch, uint32_t v) { return s.SetPinResolution(ch, v, 0); },
       [](S& s, uint32_t ch, uint8_t* p) { return s.GetPinResolution(ch, p, 0); }, 225},
      {"preview pin resolution",
       [](S& s, uint32_t ch, uint32_t v) { return s.SetPinResolution(ch, v, 3); },
       [](S& s, uint32_t ch, uint8_t* p) { return s.GetPinResolution(ch, p, 3); }, 229},
      {"capture pin rate",
       [](S& s, uint32_t ch, uint32_t v) { return s.SetPinFrameRate(ch, v, 0); },
       [](S& s, uint32_t ch, uint8_t* p) { return s.GetPinFrameRate(ch, p, 0); }, 226},
      {"preview pin rate",
       [](S& s, uint32_t ch, uint32_t v) { return s.SetPinFrameRate(ch, v, 1); },
       [](S& s, uint32_t ch, uint8_t* p) { return s.GetPinFrameRate(ch, p, 1); }, 230},
  };
  for (const auto& c : cases) {
    // Channel 7 is the top block of the chip, where a wrong block calculation would run off its
    // end.
    for (uint32_t ch : {0u, 2u, 7u}) {
      SCOPED_TRACE(std::string(c.name) + " ch" + std::to_string(ch));
      const uint32_t at = ch * 256 + c.address;
      const auto before = Snapshot();
      EXPECT_EQ(c.set(*store, ch, 0x3A5), 1u);
      // 0x3A5 is cut to its low byte 0xA5, which is 165, and not limited to 255 as many of the
      // numeric settings are.
      EXPECT_EQ(Changes(before), std::to_string(at) + "=165 ");
      if (!c.get) continue;
      eeprom.Poke(at, 0x5C);
      uint8_t buffer[4] = {0x11, 0x22, 0x33, 0x44};
      EXPECT_EQ(c.get(*store, ch, buffer), 1u);
      EXPECT_EQ(buffer[0], 0x5C);
      EXPECT_EQ(buffer[1], 0x22);  // only the setting's byte is written
    }
  }
}

TEST_F(BoardEepromTest, TwoByteChannelSettingsAreLeastSignificantFirst) {
  using S = CBoardEeprom;
  struct Case {
    const char* name;
    std::function<uint32_t(S&, uint32_t, uint32_t)> set;
    std::function<uint32_t(S&, uint32_t, uint8_t*)> get;
    uint32_t address;
  };
  const Case cases[] = {
      {"cut top x", &S::SetVideoCutTopX, &S::GetVideoCutTopX, 71},
      {"cut bottom x", &S::SetVideoCutBottomX, &S::GetVideoCutBottomX, 73},
      {"cut top y", &S::SetVideoCutTopY, &S::GetVideoCutTopY, 75},
      {"cut bottom y", &S::SetVideoCutBottomY, &S::GetVideoCutBottomY, 77},
      {"audio delay", &S::SetAudioDelay, &S::GetAudioDelay, 172},
  };
  for (const auto& c : cases) {
    for (uint32_t ch : {0u, 3u}) {
      SCOPED_TRACE(std::string(c.name) + " ch" + std::to_string(ch));
      const uint32_t at = ch * 256 + c.address;
      const auto before = Snapshot();
      EXPECT_EQ(c.set(*store, ch, 0x71234), 1u);
      // Of 0x71234 the low 16 bits are kept: 0x34, or 52, at the first address and 0x12, or 18, at
      // the next.
      EXPECT_EQ(Changes(before), std::to_string(at) + "=52 " + std::to_string(at + 1) + "=18 ");
      uint32_t value = 0xAA000000;
      EXPECT_EQ(c.get(*store, ch, reinterpret_cast<uint8_t*>(&value)), 1u);
      // The getter writes two bytes into the caller's buffer. On a little-endian machine they form
      // the low half of the number, and the 0xAA on top must survive.
      EXPECT_EQ(value, 0xAA001234u);
    }
  }
}

TEST_F(BoardEepromTest, FixedByteSettings) {
  // Setting 96, 100, 239 and the table bytes: one byte, read straight into the buffer.
  struct {
    const char* name;
    std::function<uint32_t(CBoardEeprom&, uint32_t)> set;
    std::function<uint32_t(CBoardEeprom&, uint8_t*)> get;
    uint32_t address;
  } cases[] = {
      {"96", &CBoardEeprom::SetSetting96, &CBoardEeprom::GetSetting96, 96},
      {"100", &CBoardEeprom::SetSetting100, &CBoardEeprom::GetSetting100, 100},
      {"239", &CBoardEeprom::SetSetting239, &CBoardEeprom::GetSetting239, 239},
      {"table 0", [](CBoardEeprom& s, uint32_t v) { return s.SetTableByte(0, v); },
       [](CBoardEeprom& s, uint8_t* p) { return s.GetTableByte(0, p); }, 140},
      {"table 31", [](CBoardEeprom& s, uint32_t v) { return s.SetTableByte(31, v); },
       [](CBoardEeprom& s, uint8_t* p) { return s.GetTableByte(31, p); }, 171},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = Snapshot();
    EXPECT_EQ(c.set(*store, 0x2C7), 1u);
    // 0x2C7 is cut to 0xC7, which is 199.
    EXPECT_EQ(Changes(before), std::to_string(c.address) + "=199 ");
    uint8_t buffer[2] = {0, 0x66};
    EXPECT_EQ(c.get(*store, buffer), 1u);
    EXPECT_EQ(buffer[0], 0xC7);
    EXPECT_EQ(buffer[1], 0x66);
  }
  uint8_t b = 0;
  log->clear();
  // The table has 32 bytes from address 140 to 171. Index 32 would hit the audio delay at 172 and
  // index -1 the last byte of setting 136, so both ends need the check.
  EXPECT_EQ(store->SetTableByte(32, 1), 0u);
  EXPECT_EQ(store->SetTableByte(-1, 1), 0u);
  EXPECT_EQ(store->GetTableByte(-5, &b), 0u);
  EXPECT_TRUE(log->empty());
}

TEST_F(BoardEepromTest, MultiByteSettingsKeepMemoryOrder) {
  struct {
    const char* name;
    std::function<uint32_t(CBoardEeprom&, const uint8_t*)> set;
    std::function<uint32_t(CBoardEeprom&, uint8_t*)> get;
    uint32_t address, size;
  } cases[] = {
      {"board version", &CBoardEeprom::SetBoardVersion, &CBoardEeprom::GetBoardVersion, 124, 4},
      {"136", &CBoardEeprom::SetSetting136, &CBoardEeprom::GetSetting136, 136, 4},
      {"222", &CBoardEeprom::SetSetting222, &CBoardEeprom::GetSetting222, 222, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // On a little-endian machine this number lies in memory as 1, 2, 3, 4, so the byte at position
    // i is i + 1 and a swapped order shows at once.
    const uint32_t value = 0x04030201;
    const auto before = Snapshot();
    EXPECT_EQ(c.set(*store, reinterpret_cast<const uint8_t*>(&value)), 1u);
    std::string expected;
    for (uint32_t i = 0; i < c.size; ++i)
      expected += std::to_string(c.address + i) + "=" + std::to_string(i + 1) + " ";
    EXPECT_EQ(Changes(before), expected);
    uint32_t back = 0xEEEEEEEE;
    EXPECT_EQ(c.get(*store, reinterpret_cast<uint8_t*>(&back)), 1u);
    // The two-byte setting fills the low half and leaves the 0xEEEE above it.
    EXPECT_EQ(back, c.size == 4 ? value : 0xEEEE0201u);
  }
}

TEST_F(BoardEepromTest, Settings103RecordUsesItsOwnChannel) {
  // The fields are flag, value A, channel and value B. Channel 2 places the record at 2 * 256 +
  // 103 = 615. The flag 7 is stored as 1, and the two values keep their low bytes, 254 and 69. The
  // channel itself is not stored.
  const iosdk::Settings103Record in = {7, 0x1FE, 2, 0x345};
  const auto before = Snapshot();
  EXPECT_EQ(store->SetSettings103(&in), 1u);
  EXPECT_EQ(Changes(before), "615=1 616=254 617=69 ");
  // The channel is an input of the get as well, so it must be filled in before the call.
  iosdk::Settings103Record out = {0, 0, 2, 0};
  EXPECT_EQ(store->GetSettings103(&out), 1u);
  EXPECT_EQ(out.flag, 1u);
  EXPECT_EQ(out.valueA, 0xFEu);
  EXPECT_EQ(out.channel, 2u);
  EXPECT_EQ(out.valueB, 0x45u);

  const iosdk::Settings103Record off = {0, 1, 0, 2};
  EXPECT_EQ(store->SetSettings103(&off), 1u);
  EXPECT_EQ(eeprom.Peek(103), 0);
  const iosdk::Settings103Record bad = {1, 1, 8, 1};
  EXPECT_EQ(store->SetSettings103(&bad), 0u);
}

TEST_F(BoardEepromTest, FlushWritesNothing) {
  // Settings go to the chip as they are set, so flushing has nothing left to send and still
  // reports success.
  log->clear();
  EXPECT_EQ(store->FlushCache(), 1u);
  EXPECT_TRUE(log->empty());
}

}  // namespace
