// The seven bridge-card classes as the card template over their rows, with logging doubles for
// every component (the models' own components come with their models): build and close orders,
// the open and close tables, the MainFunc fields and the card descriptions.
#include <gtest/gtest.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/CardMainFunc.h"
#include "IOApi/Families/Plx/CPlxCardDevice.h"
#include "IOApi/Families/Plx/CPlxFpga.h"
#include "IOApi/Families/Plx/CPlxModelCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

using namespace iosdk;

namespace {

using Log = std::vector<std::string>;
Log g_log;
uint32_t g_fail_initial = 0;
// The component whose allocation fails.
std::string g_fail_part;

int64_t now_ms() { return kernelsim::now() / 10000; }

// A component that logs its construction and destruction.
#define PLX_LOGGED(Name, Base, Args, BaseArgs)                  \
  struct D##Name : Base {                                       \
    static void* operator new(size_t n) noexcept { return g_fail_part == #Name ? nullptr : sdk_pool_alloc(n); } \
    explicit D##Name Args : Base BaseArgs { g_log.push_back("+" #Name); } \
    ~D##Name() override { g_log.push_back("-" #Name); }         \
  };

struct Part : PoolObject {
  virtual ~Part() {}
};

struct DLockSet : CCardLockSet {
  explicit DLockSet(uint32_t n) : CCardLockSet(n) { g_log.push_back("+LockSet"); }
  ~DLockSet() override { g_log.push_back("-LockSet"); }
  uint32_t Open(uint32_t i) override {
    g_log.push_back("LockSet.Open");
    return CCardLockSet::Open(i);
  }
  uint32_t Close() override {
    g_log.push_back("LockSet.Close");
    return CCardLockSet::Close();
  }
};
PLX_LOGGED(Device, CPlx8311CardDevice, (), ())
PLX_LOGGED(Fpga, CPlxFpga, (CPlxCardDevice* d, CCardLockSet* l), (d, l))
PLX_LOGGED(Iic, Part, (CPlxFpga*, CCardLockSet*), ())
PLX_LOGGED(Eeprom, Part, (Part*), ())
PLX_LOGGED(Epcs, Part, (uint32_t, CPlxCardDevice*), ())
PLX_LOGGED(Jtag, Part, (uint32_t, CPlxCardDevice*), ())
PLX_LOGGED(ShadowAudio, Part, (), ())
PLX_LOGGED(Saa7114, Part, (), ())
PLX_LOGGED(Saa7113, Part, (), ())
PLX_LOGGED(Saa7128, Part, (), ())

// The board support of the base open, its calls answered 1; ReconfigureFpga logged with its time.
struct DBoard : CBoardSupport {
  DBoard() { g_log.push_back("+Board"); }
  ~DBoard() override { g_log.push_back("-Board"); }
  uint32_t OpenDevice(CString) override {
    g_log.push_back("BaseOpen@" + std::to_string(now_ms()));
    return 1;
  }
  uint32_t ReconfigureFpga() override {
    g_log.push_back("Reconfigure@" + std::to_string(now_ms()));
    return 1;
  }
  uint32_t CardDeviceInitial() override { return 1; }
  uint32_t CardDeviceUninitial() override { return 1; }
  uint32_t RestoreBackedValue() override { return 1; }
  uint32_t GetCardVersion(uint32_t* v) override {
    *v = 1;
    return 1;
  }
  uint32_t OpenCardDevice(uint32_t) override { return g_fail_initial ? 0 : 1; }
  uint32_t CloseCardDevice(uint32_t) override {
    g_log.push_back("BaseClose");
    return 1;
  }
  uint32_t MapPciBar() override { return 1; }
  uint32_t GetMainBoardChipSetType(uint32_t* v) override {
    *v = 0;
    return 1;
  }
  uint32_t GetFpgaVersion(uint32_t* v) override {
    *v = 5;
    return 1;
  }
  uint32_t GetDriverVersion(uint32_t* v) override {
    *v = 0x060301;
    return 1;
  }
  uint32_t InitDmaOffset() override { return 1; }
  uint32_t GetSyncMode(uint32_t* s) override {
    *s = 0x80;
    return 1;
  }
  uint32_t SetSyncMode(uint32_t) override { return 1; }
  uint32_t FlushSettingsCache() override { return 1; }
};

struct DMain : CardMainFunc {
  DMain(uint32_t n, CBoardSupport* b, CDmaRequestQueue*) : CardMainFunc(n, b) { g_log.push_back("+Main"); }
  ~DMain() override { g_log.push_back("-Main"); }
  uint32_t Close(uint32_t, uint32_t) override {
    g_log.push_back("MainClose");
    return 1;
  }
  uint32_t m_uiAudioCaptureCount = 1, m_uiVideoCaptureCount = 1, m_uiAudioPlaybackCount = 1,
           m_uiVideoPlaybackCount = 1, m_uiAudioResample = 1;
};
PLX_LOGGED(Commands, CCardCommands, (CardMainFunc* m, CBoardSupport* b), (m, b))

// The Px2000io's further parts: the SAA7113 only when the components are opened on their own.
struct DExtras {
  template <class Card>
  void Build(Card&, bool openComponents) {
    shadow = new DShadowAudio();
    saa7114 = new DSaa7114();
    if (openComponents) saa7113 = new DSaa7113();
    saa7128 = new DSaa7128();
  }
  void Destroy() {
    for (Part** p : {&shadow, &saa7114, &saa7113, &saa7128}) {
      delete *p;
      *p = nullptr;
    }
  }
  bool Complete() const { return shadow && saa7114 && saa7128; }
  Part* shadow = nullptr;
  Part* saa7114 = nullptr;
  Part* saa7113 = nullptr;
  Part* saa7128 = nullptr;
};

template <uint32_t Type>
struct TestParts {
  using Base = std::conditional_t<Type == 0x5050, BaseCard, CIoCardBase>;
  static constexpr uint32_t kType = Type;
  using LockSet = DLockSet;
  using Device = DDevice;
  using Fpga = DFpga;
  using Iic = DIic;
  using Eeprom = DEeprom;
  using Epcs = DEpcs;
  using Jtag = std::conditional_t<Type == 0x5050, void, DJtag>;
  using BoardSupport = DBoard;
  using MainFunc = DMain;
  using Commands = DCommands;
  using Extras = std::conditional_t<Type == 0x2000, DExtras, PlxNoExtras>;
  static DEeprom* NewEeprom(DIic* iic) { return new DEeprom(iic); }
  template <class Card>
  static DBoard* NewBoardSupport(uint32_t, Card&) {
    return new DBoard();
  }
};

template <uint32_t Type>
using TestCard = CPlxModelCard<TestParts<Type>>;

// The operations the tests call, whatever the row.
struct AnyCard {
  virtual ~AnyCard() {}
  virtual uint32_t Open() = 0;
  virtual uint32_t CloseIt(uint32_t closeBase) = 0;
  virtual uint32_t OpenComponents() = 0;
  virtual uint32_t CloseComponents() = 0;
  virtual uint32_t IsOpen() = 0;
  virtual uint32_t Describe(CardDescription* d) = 0;
  virtual DMain* Main() = 0;
  // The base card's close alone (an open counted twice).
  virtual uint32_t BaseClose() = 0;
};

template <uint32_t Type>
struct CardOf : AnyCard {
  TestCard<Type> card{0};
  uint32_t Open() override { return card.OpenCard(0); }
  // Close() for the rows that replace it, CloseCard(closeBase) for the others.
  uint32_t CloseIt(uint32_t closeBase) override {
    const PlxClose c = TestCard<Type>::Row().close;
    return c == PlxClose::Always || c == PlxClose::WhenOpen ? card.Close() : card.CloseCard(closeBase);
  }
  uint32_t OpenComponents() override { return card.OpenComponents(); }
  uint32_t CloseComponents() override { return card.CloseComponents(); }
  uint32_t IsOpen() override {
    uint32_t open = 7;
    card.IsOpen(&open);
    return open;
  }
  uint32_t Describe(CardDescription* d) override { return card.GetCardDescription(Type, d); }
  DMain* Main() override { return card.m_pMainFunc; }
  uint32_t BaseClose() override { return card.BaseCard::Close(); }
};

AnyCard* MakeCard(uint32_t type) {
  switch (type) {
    case 0x2000: return new CardOf<0x2000>();
    case 0x5000: return new CardOf<0x5000>();
    case 0x5050: return new CardOf<0x5050>();
    case 0x5100: return new CardOf<0x5100>();
    case 0x5500: return new CardOf<0x5500>();
    case 0x5510: return new CardOf<0x5510>();
    default: return new CardOf<0x5610>();
  }
}

Log Built(const Log& log) {
  Log out;
  for (const auto& l : log)
    if (l[0] == '+' || l[0] == '-' || l.rfind("LockSet", 0) == 0) out.push_back(l);
  return out;
}

const Log kStandardBuild = {"+LockSet", "LockSet.Open", "+Device", "+Fpga", "+Iic", "+Eeprom", "+Epcs",
                            "+Jtag",    "+Board",       "+Main",   "+Commands"};
const Log kStandardClose = {"LockSet.Close", "-LockSet", "-Device", "-Fpga", "-Iic",      "-Eeprom",
                            "-Epcs",         "-Jtag",    "-Board",  "-Main", "-Commands"};

}  // namespace

class PlxModelCardTest : public KernelTest {
 protected:
  void SetUp() override {
    KernelTest::SetUp();
    g_log.clear();
    g_fail_initial = 0;
  }
};

TEST_F(PlxModelCardTest, BuildAndCloseOrders) {
  const struct {
    uint32_t type;
    Log build, close;
  } rows[] = {
      {0x2000,
       {"+LockSet", "LockSet.Open", "+Device", "+Fpga", "+Iic", "+Eeprom", "+Epcs", "+Jtag", "+ShadowAudio",
        "+Saa7114", "+Saa7113", "+Saa7128", "+Board", "+Main", "+Commands"},
       {"LockSet.Close", "-LockSet", "-Device", "-Fpga", "-Iic", "-Eeprom", "-Epcs", "-Jtag", "-ShadowAudio",
        "-Saa7114", "-Saa7113", "-Saa7128", "-Board", "-Main", "-Commands"}},
      {0x5000, kStandardBuild, kStandardClose},
      {0x5050,
       {"+LockSet", "LockSet.Open", "+Device", "+Fpga", "+Iic", "+Eeprom", "+Epcs", "+Board", "+Main", "+Commands"},
       {"LockSet.Close", "-LockSet", "-Device", "-Fpga", "-Iic", "-Eeprom", "-Epcs", "-Board", "-Main", "-Commands"}},
      {0x5100, kStandardBuild, kStandardClose},
      {0x5500, kStandardBuild, kStandardClose},
      {0x5510, kStandardBuild, kStandardClose},
      {0x5610, kStandardBuild, kStandardClose},
  };
  for (const auto& row : rows) {
    std::unique_ptr<AnyCard> card(MakeCard(row.type));
    g_log.clear();
    EXPECT_EQ(card->OpenComponents(), 1u);
    EXPECT_EQ(Built(g_log), row.build) << std::hex << row.type;
    g_log.clear();
    EXPECT_EQ(card->CloseComponents(), 1u);
    EXPECT_EQ(Built(g_log), row.close) << std::hex << row.type;
  }
  // OpenCard builds the Px2000io without its SAA7113.
  CardOf<0x2000> px2000;
  g_log.clear();
  ASSERT_EQ(px2000.Open(), 1u);
  EXPECT_TRUE(px2000.card.m_extras.saa7114 != nullptr && px2000.card.m_extras.saa7113 == nullptr);
  EXPECT_EQ(px2000.CloseIt(1), 1u);
}

TEST_F(PlxModelCardTest, OpenTable) {
  const struct {
    uint32_t type;
    Log firstOpen;  // Reconfigure and base open, at their virtual times from the start
    uint32_t again;
    bool reopens;   // a second OpenCard runs the base open again
  } rows[] = {
      {0x2000, {"Reconfigure@0", "BaseOpen@0"}, 1, true},
      {0x5000, {"Reconfigure@100", "BaseOpen@400"}, 1, false},
      {0x5050, {"Reconfigure@100", "BaseOpen@400"}, 1, false},
      {0x5100, {"BaseOpen@0"}, 1, false},
      {0x5500, {"BaseOpen@0"}, 0, false},
      {0x5510, {"BaseOpen@0"}, 0, false},
      {0x5610, {"BaseOpen@0"}, 1, false},
  };
  for (const auto& row : rows) {
    std::unique_ptr<AnyCard> card(MakeCard(row.type));
    EXPECT_EQ(card->IsOpen(), 0u);
    const int64_t start = now_ms();
    g_log.clear();
    ASSERT_EQ(card->Open(), 1u) << std::hex << row.type;
    Log steps;
    for (const auto& l : g_log) {
      const size_t at = l.find('@');
      if (at != std::string::npos) steps.push_back(l.substr(0, at + 1) + std::to_string(std::stoll(l.substr(at + 1)) - start));
    }
    EXPECT_EQ(steps, row.firstOpen) << std::hex << row.type;
    EXPECT_EQ(card->IsOpen(), 1u);
    // A second open never builds a second set.
    g_log.clear();
    EXPECT_EQ(card->Open(), row.again) << std::hex << row.type;
    EXPECT_TRUE(Built(g_log).empty()) << std::hex << row.type;
    bool baseOpen = false;
    for (const auto& l : g_log) baseOpen = baseOpen || l.rfind("BaseOpen", 0) == 0;
    EXPECT_EQ(baseOpen, row.reopens) << std::hex << row.type;
    if (row.reopens) card->BaseClose();
    EXPECT_EQ(card->CloseIt(1), 1u);
    EXPECT_EQ(card->IsOpen(), 0u);
  }
}

TEST_F(PlxModelCardTest, MainFuncFields) {
  const struct {
    uint32_t type;
    uint32_t audioCapture, videoCapture, audioPlayback, videoPlayback, resample;
  } rows[] = {{0x2000, 1, 1, 1, 1, 1}, {0x5000, 1, 1, 1, 2, 0}, {0x5050, 1, 1, 1, 1, 1}, {0x5100, 1, 1, 1, 1, 0},
              {0x5500, 2, 2, 2, 2, 0}, {0x5510, 1, 1, 1, 1, 0}, {0x5610, 1, 1, 1, 1, 0}};
  for (const auto& row : rows) {
    std::unique_ptr<AnyCard> card(MakeCard(row.type));
    card->OpenComponents();
    DMain* m = card->Main();
    ASSERT_NE(m, nullptr);
    EXPECT_EQ((std::vector<uint32_t>{m->m_uiAudioCaptureCount, m->m_uiVideoCaptureCount, m->m_uiAudioPlaybackCount,
                                     m->m_uiVideoPlaybackCount, m->m_uiAudioResample}),
              (std::vector<uint32_t>{row.audioCapture, row.videoCapture, row.audioPlayback, row.videoPlayback,
                                     row.resample}))
        << std::hex << row.type;
    card->CloseComponents();
  }
}

TEST_F(PlxModelCardTest, CloseTable) {
  // A card closed with `closeBase` (Close() on the rows that replace it): whether the base close
  // runs; every row deletes its set and reports closed. The closes that skip the base close leave
  // the base open, so those rows close a card whose components alone were opened.
  const struct {
    uint32_t type;
    uint32_t closeBase;
    bool baseClose;
  } rows[] = {{0x2000, 1, true}, {0x5500, 1, true}, {0x5510, 1, true}, {0x5000, 1, true}, {0x5000, 0, false},
              {0x5100, 1, true}, {0x5100, 0, false}, {0x5610, 0, true}, {0x5050, 1, true}, {0x5050, 0, false}};
  for (const auto& row : rows) {
    std::unique_ptr<AnyCard> card(MakeCard(row.type));
    ASSERT_EQ(row.baseClose ? card->Open() : card->OpenComponents(), 1u);
    g_log.clear();
    EXPECT_EQ(card->CloseIt(row.closeBase), 1u);
    bool base = false;
    for (const auto& l : g_log) base = base || l == "BaseClose";
    EXPECT_EQ(base, row.baseClose) << std::hex << row.type << " " << row.closeBase;
    EXPECT_EQ(g_log.back(), "-Commands") << std::hex << row.type;
    EXPECT_EQ(card->IsOpen(), 0u) << std::hex << row.type;
  }
  // The two rows that close the base only while open: a closed card deletes nothing.
  for (uint32_t type : {0x5500u, 0x5510u}) {
    std::unique_ptr<AnyCard> card(MakeCard(type));
    g_log.clear();
    EXPECT_EQ(card->CloseIt(1), 1u);
    EXPECT_TRUE(g_log.empty()) << std::hex << type;
  }
}

// A second close of a closed card finds no engine: the rows whose close reaches the base close
// answer 0 there (the base close fails on a card it has closed) and touch nothing; a later open
// builds a new set and closes as before.
TEST_F(PlxModelCardTest, ASecondCloseFindsNothingOpen) {
  const struct {
    uint32_t type;
    uint32_t second;
  } rows[] = {{0x2000, 0}, {0x5000, 0}, {0x5100, 0}, {0x5050, 1}, {0x5500, 1}, {0x5610, 1}};
  for (const auto& row : rows) {
    std::unique_ptr<AnyCard> card(MakeCard(row.type));
    for (int round = 0; round < 2; round++) {
      ASSERT_EQ(card->Open(), 1u) << std::hex << row.type;
      ASSERT_EQ(card->CloseIt(1), 1u) << std::hex << row.type;
      g_log.clear();
      EXPECT_EQ(card->CloseIt(1), row.second) << std::hex << row.type;
      EXPECT_TRUE(g_log.empty()) << std::hex << row.type << " " << ::testing::PrintToString(g_log);
      EXPECT_EQ(card->IsOpen(), 0u) << std::hex << row.type;
    }
  }
}

TEST_F(PlxModelCardTest, AFailedBaseOpenLeavesTheCardClosed) {
  g_fail_initial = 1;
  for (uint32_t type : {0x5000u, 0x5610u}) {
    std::unique_ptr<AnyCard> card(MakeCard(type));
    EXPECT_EQ(card->Open(), 0u);
    EXPECT_EQ(card->IsOpen(), 0u) << std::hex << type;
    g_log.clear();
    g_fail_initial = 0;
    EXPECT_EQ(card->Open(), 1u);
    bool baseOpen = false;
    for (const auto& l : g_log) baseOpen = baseOpen || l.rfind("BaseOpen", 0) == 0;
    EXPECT_TRUE(baseOpen) << std::hex << type;  // the open is tried again
    EXPECT_TRUE(Built(g_log).empty()) << ::testing::PrintToString(g_log);
    // The base card counts the failed open too: one base close for it, then the card's close.
    card->BaseClose();
    EXPECT_EQ(card->CloseIt(1), 1u);
    g_fail_initial = 1;
  }
}

// The rows that close the base only while open: the base close after a failed base open runs
// once, and the card opens again.
TEST_F(PlxModelCardTest, AFailedBaseOpenIsClosedOnce) {
  for (uint32_t type : {0x5500u, 0x5510u}) {
    std::unique_ptr<AnyCard> card(MakeCard(type));
    g_fail_initial = 1;
    g_log.clear();
    EXPECT_EQ(card->Open(), 0u);
    EXPECT_EQ(std::count(g_log.begin(), g_log.end(), "MainClose"), 1) << std::hex << type << " "
                                                                       << ::testing::PrintToString(g_log);
    g_fail_initial = 0;
    EXPECT_EQ(card->Open(), 1u) << std::hex << type;
    EXPECT_EQ(card->CloseIt(1), 1u) << std::hex << type;
  }
}

TEST_F(PlxModelCardTest, AnIncompleteSetNeverReachesTheBaseOpen) {
  for (const char* part : {"Device", "Fpga", "Iic", "Epcs", "Jtag", "Commands"}) {
    CardOf<0x5000> card;
    g_log.clear();
    g_fail_part = part;
    EXPECT_EQ(card.Open(), 0u) << part;
    g_fail_part.clear();
    for (const auto& l : g_log) EXPECT_EQ(l.rfind("BaseOpen", 0), std::string::npos) << part;
    EXPECT_EQ(card.IsOpen(), 0u);
    // The later parts were built on what there was; the close skips the missing one.
    EXPECT_NE(card.card.m_pMainFunc, nullptr) << part;
    EXPECT_EQ(card.CloseIt(0), 1u);
    EXPECT_EQ(card.card.m_pMainFunc, nullptr);
  }
}

// The descriptions, typed from the model table's source (not from the code's table).
TEST_F(PlxModelCardTest, DescriptionsAreByteExact) {
  struct Entry {
    uint8_t id, facade;
    uint32_t kind, second;
    int32_t third;
    uint32_t direction;
    bool any;
  };
  struct Expected {
    uint32_t type;
    std::vector<Entry> entries;
    std::vector<std::vector<uint8_t>> lists;  // {0xFF}: none
  };
  const std::vector<Entry> four = {{0, 0, 1, 5, -1, 0, true}, {1, 0, 0, 0, 0, 0, false},
                                   {2, 0, 1, 5, -1, 1, true}, {3, 0, 0, 0, 0, 1, false}};
  auto plus = [&](std::vector<Entry> more) {
    std::vector<Entry> all = four;
    all.insert(all.end(), more.begin(), more.end());
    return all;
  };
  const std::vector<uint8_t> none = {0xFF};
  const Expected rows[] = {
      {0x2000, four, {{128, 0}, {0, 16, 1}, {0}, {10}, none, none}},
      {0x5000, four, {{128, 32, 0, 4}, {0, 2, 1, 4}, {0, 2, 1}, {10, 11, 0, 1}, none, none}},
      {0x5050, {{0, 0, 4, 2, 0, 0, false}, {1, 0, 4, 2, 0, 1, false}},
       {{128, 32, 0, 4}, {0, 2, 1, 4}, {0, 2, 1}, {10, 11, 0, 1}, none, none}},
      {0x5100, plus({{4, 0, 2, 4, 0, 0, true}, {5, 0, 2, 4, 0, 1, true}}),
       {{128, 32, 0}, {0, 2, 1, 5}, {0, 2}, {10, 20, 0, 1}, none, none}},
      {0x5500, plus({{4, 1, 1, 5, -1, 1, true}, {5, 1, 0, 0, 0, 1, false}}),
       {{128, 4}, {4}, {1}, {11}, {1, 17}, {2, 18}}},
      {0x5510, {{0, 0, 2, 4, -1, 0, true}, {1, 0, 2, 4, -1, 1, true}, {2, 1, 2, 4, -1, 0, true}},
       {none, {5, 18}, none, {20}, none, none}},
      {0x5610,
       {{0, 0, 2, 4, -1, 0, true}, {1, 0, 2, 4, -1, 1, true}, {2, 1, 2, 4, -1, 0, true}, {3, 1, 2, 4, -1, 1, true}},
       {none, {5, 18}, none, {20, 21}, none, none}},
  };
  auto u32 = [](const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
  };
  for (const auto& row : rows) {
    std::unique_ptr<AnyCard> card(MakeCard(row.type));
    uint8_t bytes[sizeof(CardDescription)];
    std::memset(bytes, 0xEE, sizeof bytes);
    ASSERT_EQ(card->Describe(reinterpret_cast<CardDescription*>(bytes)), 1u);
    EXPECT_EQ(u32(bytes + 8), row.entries.size()) << std::hex << row.type;
    for (size_t n = 0; n < row.entries.size(); n++) {
      const uint8_t* e = bytes + 20 + 72 * n;
      const Entry& x = row.entries[n];
      EXPECT_EQ(e[0], x.id);
      EXPECT_EQ(e[1], x.facade) << std::hex << row.type << " " << n;
      EXPECT_EQ(u32(e + 4), x.kind);
      EXPECT_EQ(u32(e + 8), x.second);
      EXPECT_EQ(static_cast<int32_t>(u32(e + 12)), x.third);
      EXPECT_EQ(u32(e + 16), x.direction);
      EXPECT_EQ(e[20], 0xEE);  // left as the facade zeroed it
      EXPECT_EQ(e[21], x.any ? 255 : 2) << std::hex << row.type << " " << n;
      if (!x.any) EXPECT_TRUE(e[22] == 0 && e[23] == 1);
    }
    for (size_t l = 0; l < 6; l++) {
      const uint8_t* list = bytes + 596 + 12 * l;
      if (row.lists[l] == none) {
        EXPECT_EQ(u32(list), 0xFFFFFFFFu) << std::hex << row.type << " list " << l;
        continue;
      }
      EXPECT_EQ(u32(list), row.lists[l].size()) << std::hex << row.type << " list " << l;
      EXPECT_EQ(std::vector<uint8_t>(list + 4, list + 4 + row.lists[l].size()), row.lists[l]);
    }
    EXPECT_EQ(u32(bytes + 16), 0xEEEEEEEEu);  // the card number is the facade's
  }
}
