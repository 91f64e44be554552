/*
 * Drives BaseCard through opening and closing with a recording board support, a recording
 * streaming engine and a card subclass that records its own hooks, then compares the calls, state
 * fields and shared block with what is expected. Card::open hands the two doubles to
 * BaseCard::Open, which calls back into them; the overrides all go through Recorder::call, so one
 * list per card holds the order across the parts. A test makes a step fail by storing 0 under its
 * name before the call, and clears the list between phases to look at one open or close at a time.
 * The shared block is common to the process, so a test must close its cards before it can expect
 * the block to be gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "IOApi/Card/BaseCard.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CardMainFunc.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Core/foundation_fixture.h"

namespace {

using namespace iosdk;
using Calls = std::vector<std::string>;

// Records every call; the result of each operation can be set by name (default 1).
struct Recorder {
  // Call texts in order of arrival from the three doubles of one card. Nothing clears the list by
  // itself, so a test that compares a later phase clears it first.
  Calls calls;
  // Keyed by the bare name without arguments: 0 under "SetRelay" makes the call fail for every
  // relay index, not for one chosen index.
  std::map<std::string, uint32_t> results;
  // Uses find because operator[] would insert 0 for a name that was never set, and 0 means failure
  // here.
  uint32_t result(const std::string& name) {
    auto it = results.find(name);
    return it == results.end() ? 1 : it->second;
  }
  // The text is stored before the result is looked up, so a step set to fail still appears in the
  // list. With empty args no parentheses are written: "MapPciBar" stays as it is, while "SetRelay"
  // with "0,1" becomes "SetRelay(0,1)".
  uint32_t call(const std::string& name, const std::string& args = "") {
    calls.push_back(args.empty() ? name : name + "(" + args + ")");
    return result(name);
  }
};

// No space follows the comma, and expected strings must match that exactly: args(0, 1) gives
// "0,1".
std::string args(uint32_t a, uint32_t b) { return std::to_string(a) + "," + std::to_string(b); }

class FakeBoardSupport : public CBoardSupport {
 public:
  // The card code is set up front so that the first-open test can find the same 0x9054 in the
  // engine after the open.
  explicit FakeBoardSupport(Recorder& r) : r_(r) { m_uiDeviceCardCode = 0x9054; }
  uint32_t OpenDevice(CString) override { return r_.call("OpenDevice"); }
  uint32_t EnableSimulation() override { return r_.call("BS.EnableSimulation"); }
  uint32_t CardDeviceInitial() override { return r_.call("CardDeviceInitial"); }
  uint32_t CardDeviceUninitial() override { return r_.call("CardDeviceUninitial"); }
  // Records the store flag as it stands during the call. Open changes the flag only around the
  // restore and puts it back, so a check after the open could not see the 0.
  uint32_t RestoreBackedValue() override { return r_.call("RestoreBackedValue", "store=" + std::to_string(m_uiStoreToEeprom)); }
  // The output is filled even when the result is set to 0, so a failing case differs from a
  // passing one in its return value alone. The other getters here work the same way.
  uint32_t GetCardVersion(uint32_t* v) override {
    *v = 0x11;
    return r_.call("GetCardVersion");
  }
  uint32_t OpenCardDevice(uint32_t reset) override { return r_.call("OpenCardDevice", std::to_string(reset)); }
  uint32_t CloseCardDevice(uint32_t last) override { return r_.call("CloseCardDevice", std::to_string(last)); }
  uint32_t MapPciBar() override { return r_.call("MapPciBar"); }
  uint32_t GetMainBoardChipSetType(uint32_t* v) override {
    *v = 5000;
    return r_.call("GetMainBoardChipSetType");
  }
  uint32_t GetFpgaVersion(uint32_t* v) override {
    *v = 0x70300;
    return r_.call("GetFpgaVersion");
  }
  uint32_t GetDriverVersion(uint32_t* v) override {
    *v = 0x10000;
    return r_.call("GetDriverVersion");
  }
  uint32_t InitDmaOffset() override { return r_.call("InitDmaOffset"); }
  uint32_t GetBoardSerialNumber() override { return r_.call("GetBoardSerialNumber"); }
  uint32_t CorrectPci() override { return r_.call("CorrectPci"); }
  uint32_t CleanSdram() override { return r_.call("BS.CleanSdram"); }
  uint32_t SetRelay(uint32_t i, uint32_t m) override { return r_.call("SetRelay", args(i, m)); }
  uint32_t SetAudioRelay(uint32_t i, uint32_t m) override { return r_.call("SetAudioRelay", args(i, m)); }
  // The 16 lets the tests see that the mode read here is the one handed back through
  // SetSyncMode(16).
  uint32_t GetSyncMode(uint32_t* s) override {
    *s = 16;
    return r_.call("GetSyncMode");
  }
  uint32_t SetSyncMode(uint32_t s) override { return r_.call("SetSyncMode", std::to_string(s)); }
  uint32_t FlushSettingsCache() override { return r_.call("FlushSettingsCache"); }

 private:
  Recorder& r_;
};

class FakeMainFunc : public CardMainFunc {
 public:
  FakeMainFunc(Recorder& r, CBoardSupport* bs) : CardMainFunc(0, bs), r_(r) {}
  uint32_t Open(uint32_t fo, uint32_t fip) override { return r_.call("MF.Open", args(fo, fip)); }
  uint32_t Close(uint32_t lo, uint32_t lip) override { return r_.call("MF.Close", args(lo, lip)); }
  uint32_t OpenCG(uint32_t fo, uint32_t fip) override { return r_.call("MF.OpenCG", args(fo, fip)); }
  uint32_t CloseCG(uint32_t lo, uint32_t lip) override { return r_.call("MF.CloseCG", args(lo, lip)); }
  // The base method returns nothing, so a result stored under "MF.CleanSdram" has no effect.
  void CleanSdram() override { r_.call("MF.CleanSdram"); }
  uint32_t EnableSimulation() override { return r_.call("MF.EnableSimulation"); }

 private:
  Recorder& r_;
};

class TestCard : public BaseCard {
 public:
  TestCard(uint32_t number, Recorder& r) : BaseCard(number), r_(r) {}
  // Both overrides are hooks called from inside BaseCard; recording them in the same list shows
  // where they fall between the board support's steps.
  uint32_t BeforeProcessInitialEnd() override { return r_.call("BeforeProcessInitialEnd"); }
  uint32_t ProcessUninit() override { return r_.call("ProcessUninit"); }

 private:
  Recorder& r_;
};

// One card object with its board support and streaming engine.
struct Card {
  // Declared first because the doubles below keep references to it and it must be destroyed after
  // them.
  Recorder rec;
  FakeBoardSupport bs{rec};
  FakeMainFunc mf{rec, &bs};
  // Declared last, so it is destroyed first, while the board support and engine that Open was
  // given still exist.
  TestCard card;
  explicit Card(uint32_t number = 0) : card(number, rec) {}
  // The default type 0x5000 lies below 0x6000, so an open without arguments also runs the card
  // version and sync mode steps.
  uint32_t open(uint32_t type = 0x5000, uint32_t mode = 0) { return card.Open(type, mode, &mf, &bs); }
};

// Reads the first word of the shared block without a null check: call it only while some card
// still has the block mapped.
uint32_t shared_count() { return *static_cast<uint32_t*>(SharedMappingBlock()); }

class BaseCardTest : public FoundationTest {};

TEST_F(BaseCardTest, FirstOpenAndLastCloseRunInOrder) {
  Card c;
  // The low part of the mode is the open index: 0x0102 gives 2, and the 1 in the next byte does
  // not reach it.
  ASSERT_EQ(c.open(0x5000, 0x0102), 1u);
  // The full first open. "store=0" shows that the store flag is cleared while the restore runs,
  // and the engine is opened only after the device has been initialised and restored.
  EXPECT_EQ(c.rec.calls, (Calls{"OpenDevice", "BeforeProcessInitialEnd", "OpenCardDevice(1)", "MapPciBar",
                                "GetMainBoardChipSetType", "GetCardVersion", "GetFpgaVersion", "GetDriverVersion",
                                "InitDmaOffset", "CardDeviceInitial", "GetBoardSerialNumber",
                                "RestoreBackedValue(store=0)", "MF.Open(1,1)", "GetSyncMode", "SetSyncMode(16)"}));
  EXPECT_EQ(c.card.m_uiState, kCardStateOpen);
  EXPECT_EQ(c.card.m_uiOpenIndex, 2u);
  EXPECT_EQ(c.bs.m_uiCardIndex, 2u);
  EXPECT_EQ(c.mf.m_uiCardIndex, 2u);
  EXPECT_EQ(c.bs.m_uiCardType, 0x5000u);
  EXPECT_EQ(c.mf.m_uiCardType, 0x5000u);
  EXPECT_EQ(c.bs.m_uiStoreToEeprom, 1u);  // put back after the restore
  // Both version fields are filled from one read: GetCardVersion appears once in the list above.
  EXPECT_EQ(c.card.m_uiCardVersion, 0x11u);
  EXPECT_EQ(c.card.m_uiCardVersion2, 0x11u);
  EXPECT_EQ(c.card.m_uiFpgaVersion, 0x70300u);
  EXPECT_EQ(c.card.m_uiDriverVersion, 0x10000u);
  EXPECT_EQ(c.mf.m_uiDeviceCardCode, 0x9054u);
  EXPECT_EQ(c.mf.m_uiChipSetType, 5000u);
  EXPECT_EQ(shared_count(), 1u);
  EXPECT_EQ(SharedMappingViewCount(), 1u);
  EXPECT_EQ(SharedMappingBlockSize(), kCardMappingSize);
  EXPECT_TRUE(logged("BaseCard Open Out"));

  c.rec.calls.clear();
  ASSERT_EQ(c.card.Close(), 1u);
  // The closing order matters: the engine stops first, and the device is closed last, after the
  // settings cache has been flushed.
  EXPECT_EQ(c.rec.calls, (Calls{"MF.Close(1,1)", "ProcessUninit", "CardDeviceUninitial", "FlushSettingsCache",
                                "CloseCardDevice(1)"}));
  EXPECT_EQ(c.card.m_uiState, kCardStateClosed);
  EXPECT_EQ(c.card.m_pView, nullptr);
  EXPECT_EQ(c.card.m_pCardMutex, nullptr);
  EXPECT_EQ(SharedMappingBlock(), nullptr);
}

TEST_F(BaseCardTest, SimulationAndRelayFlags) {
  Card c;
  // The mode is 0xC005: 0x8000 asks for simulation, 0x4000 for the relays, and the low part 5 is
  // the open index.
  ASSERT_EQ(c.open(0x6000, 0x8000 | 0x4000 | 0x05), 1u);
  // Stops the test here on a short list, as indexing the first two entries would otherwise read
  // past its end.
  ASSERT_GE(c.rec.calls.size(), 2u);
  EXPECT_EQ(c.rec.calls[0], "BS.EnableSimulation");
  EXPECT_EQ(c.rec.calls[1], "MF.EnableSimulation");
  EXPECT_EQ(c.card.m_uiOpenIndex, 5u);
  EXPECT_EQ(c.card.m_uiSimulation, 1u);
  EXPECT_EQ(c.card.m_uiRelay, 1u);
  EXPECT_EQ(c.bs.m_uiRelayEnabled, 1u);
  // One engine open, four SetRelay and four SetAudioRelay calls make nine. Type 0x6000 skips the
  // sync mode step, which would otherwise add entries to the tail.
  const Calls tail(c.rec.calls.end() - 9, c.rec.calls.end());
  EXPECT_EQ(tail, (Calls{"MF.Open(1,1)", "SetRelay(0,1)", "SetRelay(1,1)", "SetRelay(2,1)", "SetRelay(3,1)",
                         "SetAudioRelay(0,1)", "SetAudioRelay(1,1)", "SetAudioRelay(2,1)", "SetAudioRelay(3,1)"}));
  EXPECT_EQ(c.card.Close(), 1u);
}

TEST_F(BaseCardTest, FailedRelayEndsTheOpenAtOnce) {
  for (const char* failing : {"SetRelay", "SetAudioRelay"}) {
    Card c;
    c.rec.results[failing] = 0;
    EXPECT_EQ(c.open(0x5000, 0x4000), 0u) << failing;
    // The open answers 0 but the state is already open, because the relays come after the engine
    // was opened. The caller still has to close the card.
    EXPECT_EQ(c.card.m_uiState, kCardStateOpen) << failing;
    // The last call is for index 0, which shows that the remaining indexes are not tried after the
    // first failure.
    EXPECT_EQ(c.rec.calls.back(), std::string(failing) + "(0,1)");
    EXPECT_FALSE(logged("BaseCard Open SetRelay out"));
    EXPECT_EQ(c.card.Close(), 1u);
    // The log lines belong to the fixture, not to the card, so they are cleared to keep one pass
    // from being judged by the lines of the pass before.
    log_lines_.clear();
  }
}

TEST_F(BaseCardTest, CardVersionAndSyncOnlyBelowType6000) {
  // The pair 0x5FFF and 0x6000 pins the limit: the first still counts as older, the second does
  // not.
  struct Case {
    uint32_t type;
    bool older;
  } cases[] = {{0x1000, true}, {0x5610, true}, {0x5FFF, true}, {0x6000, false}, {0x7170, false}, {0xFFFF, false}};
  for (auto& k : cases) {
    Card c;
    ASSERT_EQ(c.open(k.type), 1u);
    // Matches by prefix, since rfind with position 0 looks at the start only: "SetSyncMode" finds
    // "SetSyncMode(16)" whatever the argument is.
    auto has = [&](const std::string& name) {
      for (auto& call : c.rec.calls)
        if (call.rfind(name, 0) == 0) return true;
      return false;
    };
    EXPECT_EQ(has("GetCardVersion"), k.older) << std::hex << k.type;
    EXPECT_EQ(has("GetSyncMode"), k.older) << std::hex << k.type;
    EXPECT_EQ(has("SetSyncMode"), k.older) << std::hex << k.type;
    EXPECT_EQ(c.card.Close(), 1u);
  }
}

// Every open adds 1 to the shared count; only the last close in the process takes 1 off. The
// first close counts down in the object alone; the second unmaps and closes the device, and as
// the shared count still holds an open, the card stays initialised.
TEST_F(BaseCardTest, SecondOpenOfTheSameObjectOnlyCounts) {
  Card c;
  ASSERT_EQ(c.open(0x6000), 1u);
  c.rec.calls.clear();
  ASSERT_EQ(c.open(0x6000), 1u);
  // The arguments are first overall and first in process. The second open keeps 1 for the former
  // and gets 0 for the latter, and no device set-up step is repeated.
  EXPECT_EQ(c.rec.calls, (Calls{"OpenDevice", "MF.Open(1,0)"}));
  EXPECT_EQ(c.card.m_uiOpenCountInProcess, 2u);
  EXPECT_EQ(shared_count(), 2u);

  c.rec.calls.clear();
  ASSERT_EQ(c.card.Close(), 1u);
  // One open is still held in the process, so neither flag is set and the engine alone is told of
  // the close.
  EXPECT_EQ(c.rec.calls, (Calls{"MF.Close(0,0)"}));
  EXPECT_EQ(shared_count(), 2u);
  EXPECT_EQ(SharedMappingViewCount(), 1u);

  c.rec.calls.clear();
  ASSERT_EQ(c.card.Close(), 1u);
  // CardDeviceUninitial is missing and CloseCardDevice gets 0, because the shared count does not
  // reach 0 and this close is therefore last in the process but not overall.
  EXPECT_EQ(c.rec.calls, (Calls{"MF.Close(0,1)", "ProcessUninit", "FlushSettingsCache", "CloseCardDevice(0)"}));
  EXPECT_EQ(SharedMappingBlock(), nullptr);
  // Each open made a mutex and each close deleted one: the fixture finds no block left.
}

// Inside the driver all cards share one block: B's first open clears it, so A's close takes the
// shared count to 0. B's close then finds 0: the count stays 0, B's device is closed and the
// close is not the last overall.
TEST_F(BaseCardTest, TwoCardsShareOneBlockAndEachGetsItsCleanUp) {
  Card a(0), b(1);
  ASSERT_EQ(a.open(0x6000), 1u);
  ASSERT_EQ(b.open(0x6000), 1u);
  // Index 2 follows OpenDevice and BeforeProcessInitialEnd. The 1 shows that the second card also
  // takes itself for the first overall.
  EXPECT_EQ(b.rec.calls[2], "OpenCardDevice(1)");
  EXPECT_EQ(shared_count(), 1u);
  EXPECT_EQ(SharedMappingViewCount(), 2u);

  a.rec.calls.clear();
  ASSERT_EQ(a.card.Close(), 1u);
  EXPECT_EQ(a.rec.calls, (Calls{"MF.Close(1,1)", "ProcessUninit", "CardDeviceUninitial", "FlushSettingsCache",
                                "CloseCardDevice(1)"}));
  // The count can still be read after A has closed, because B's view keeps the block alive.
  EXPECT_EQ(shared_count(), 0u);

  b.rec.calls.clear();
  ASSERT_EQ(b.card.Close(), 1u);
  EXPECT_EQ(b.rec.calls, (Calls{"MF.Close(0,1)", "ProcessUninit", "FlushSettingsCache", "CloseCardDevice(0)"}));
  EXPECT_EQ(SharedMappingBlock(), nullptr);
}

TEST_F(BaseCardTest, FailingOpenStepsReportAndLeaveACloseableCard) {
  // An open whose process initialisation failed gave everything back itself: its close finds
  // nothing held. The close of an open that failed later, before the card was initialised, unmaps
  // and closes the device but uninitialises nothing; once the card was initialised, the close
  // uninitialises it.
  const Calls nothingHeld = {"MF.Close(0,0)"};
  // The first argument is 0, as in a close that is not the last overall, although no other card is
  // open; this is why CardDeviceUninitial does not run.
  const Calls notInitialised = {"MF.Close(0,1)", "ProcessUninit", "FlushSettingsCache", "CloseCardDevice(0)"};
  const Calls initialised = {"MF.Close(1,1)", "ProcessUninit", "CardDeviceUninitial", "FlushSettingsCache",
                             "CloseCardDevice(1)"};
  struct Case {
    const char* failing;
    const char* line;
    // Refers to one of the three lists above, which live as long as the table does.
    const Calls& close;
  } cases[] = {
      {"OpenCardDevice", "BaseCard Open Failed: ProcessInit", nothingHeld},
      {"MapPciBar", "ProcessInit failed:MapPciBar", nothingHeld},
      {"GetMainBoardChipSetType", "ProcessInit failed:GetMainBoardChipSetType", nothingHeld},
      {"GetCardVersion", "ProcessInit failed:GetCardVersion", nothingHeld},
      {"GetFpgaVersion", "ProcessInit failed:GetFpgaVersion", nothingHeld},
      {"GetDriverVersion", "ProcessInit failed:GetDriverVersion", nothingHeld},
      {"CardDeviceInitial", "BaseCard Open CardDeviceInitial failed", notInitialised},
      {"MF.Open", "BaseCard Open Failed: CardManiFunc Open", initialised},
  };
  for (auto& k : cases) {
    log_lines_.clear();
    {
      // The inner scope destroys the card before the block count is checked, so that whatever the
      // card frees in its destructor is not reported as left over.
      Card c;
      c.rec.results[k.failing] = 0;
      // Type 0x5000 is needed for the GetCardVersion case: from 0x6000 on that step is skipped and
      // could not fail.
      EXPECT_EQ(c.open(0x5000), 0u) << k.failing;
      EXPECT_TRUE(logged(k.line)) << k.failing;
      EXPECT_FALSE(logged("BaseCard Open Out")) << k.failing;
      c.rec.calls.clear();
      EXPECT_EQ(c.card.Close(), 1u) << k.failing;
      EXPECT_EQ(c.rec.calls, k.close) << k.failing;
    }
    EXPECT_EQ(SharedMappingBlock(), nullptr) << k.failing;
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << k.failing;
  }
}

// An open whose process initialisation failed after the view was mapped is not counted: it
// closes the device it opened and gives back the view and the handle, so the next open (without a
// close between) is again the first one and brings the card up.
TEST_F(BaseCardTest, OpenWhoseProcessInitFailedIsNotCounted) {
  for (const char* failing : {"OpenCardDevice", "MapPciBar", "GetFpgaVersion", "GetDriverVersion"}) {
    SCOPED_TRACE(failing);
    Card c;
    c.rec.results[failing] = 0;
    EXPECT_EQ(c.open(), 0u);
    // When OpenCardDevice itself fails there is no open device to close, so it is the last call.
    // The three later failures have to close the device they opened.
    EXPECT_EQ(c.rec.calls.back(), std::string(failing) == "OpenCardDevice" ? "OpenCardDevice(1)" : "CloseCardDevice(0)");
    EXPECT_EQ(c.card.m_uiOpenCountInProcess, 0u);
    EXPECT_EQ(c.card.m_pView, nullptr);
    EXPECT_EQ(c.card.m_hMapping, nullptr);
    EXPECT_EQ(SharedMappingBlock(), nullptr);

    c.rec.results.clear();
    c.rec.calls.clear();
    ASSERT_EQ(c.open(), 1u);
    // A repeated open of a counted card would go straight from OpenDevice to MF.Open. Finding
    // OpenCardDevice(1) at index 2 shows that the retry ran the whole first open.
    EXPECT_EQ(c.rec.calls[2], "OpenCardDevice(1)");
    EXPECT_NE(std::find(c.rec.calls.begin(), c.rec.calls.end(), "CardDeviceInitial"), c.rec.calls.end());
    EXPECT_EQ(c.card.m_uiOpenCountInProcess, 1u);
    EXPECT_EQ(shared_count(), 1u);
    c.rec.calls.clear();
    EXPECT_EQ(c.card.Close(), 1u);
    EXPECT_EQ(c.rec.calls, (Calls{"MF.Close(1,1)", "ProcessUninit", "CardDeviceUninitial", "FlushSettingsCache",
                                  "CloseCardDevice(1)"}));
  }
}

TEST_F(BaseCardTest, FailedBeforeProcessInitialEndGivesEverythingBack) {
  Card c;
  c.rec.results["BeforeProcessInitialEnd"] = 0;
  EXPECT_EQ(c.open(), 0u);
  EXPECT_TRUE(logged("ProcessInit failed:BeforeProcessInitialEnd"));
  EXPECT_EQ(c.card.m_uiOpenCountInProcess, 0u);
  EXPECT_EQ(c.card.m_pView, nullptr);
  EXPECT_EQ(c.card.m_hMapping, nullptr);
  EXPECT_EQ(SharedMappingBlock(), nullptr);

  c.rec.results.clear();
  c.rec.calls.clear();
  ASSERT_EQ(c.open(), 1u);
  // Index 1 comes right after OpenDevice. Seeing the hook there again means that the failed
  // attempt left no count behind.
  EXPECT_EQ(c.rec.calls[1], "BeforeProcessInitialEnd");
  EXPECT_EQ(c.card.Close(), 1u);
}

// A first open that fails before its view is mapped leaves no view: a close then touches no block
// and the next open starts again as the first one in the process.
TEST_F(BaseCardTest, OpenThatFailedBeforeMappingIsRecoverable) {
  Card c;
  // One allocation with this tag fails. The failure is then used up, which is why the second open
  // below succeeds without a reset.
  kernelsim::fail_allocations(PV_FOURCC("Shmb"), 1);  // the shared block
  EXPECT_EQ(c.open(), 0u);
  EXPECT_TRUE(logged("ProcessInit failed:MapViewOfFile"));
  EXPECT_EQ(c.card.m_pView, nullptr);

  c.rec.calls.clear();
  EXPECT_EQ(c.card.Close(), 1u);
  // The engine was already known to the card, so it is told of the close, but with no view held
  // nothing else runs.
  EXPECT_EQ(c.rec.calls, (Calls{"MF.Close(0,0)"}));

  c.rec.calls.clear();
  ASSERT_EQ(c.open(), 1u);
  EXPECT_EQ(c.rec.calls[2], "OpenCardDevice(1)");
  EXPECT_EQ(c.card.m_uiOpenCountInProcess, 1u);
  EXPECT_EQ(shared_count(), 1u);
  EXPECT_EQ(c.card.Close(), 1u);
  EXPECT_EQ(SharedMappingBlock(), nullptr);
}

TEST_F(BaseCardTest, CloseWithoutOpenCountsNothing) {
  Card c;
  ASSERT_EQ(c.open(), 1u);
  ASSERT_EQ(c.card.Close(), 1u);
  c.rec.calls.clear();
  EXPECT_EQ(c.card.Close(), 1u);
  // A surplus close must leave the count at 0; if it went lower, the next open would not be taken
  // for the first in the process.
  EXPECT_EQ(c.card.m_uiOpenCountInProcess, 0u);
  EXPECT_EQ(c.rec.calls, (Calls{"MF.Close(0,0)"}));
}

TEST_F(BaseCardTest, FailingCloseStepsKeepTheRest) {
  // Each expected list ends with the failing step itself: the close stops there and the later
  // steps do not run.
  struct Case {
    const char* failing;
    Calls calls;
  } cases[] = {
      {"MF.Close", {"MF.Close(1,1)"}},
      {"ProcessUninit", {"MF.Close(1,1)", "ProcessUninit"}},
      {"CardDeviceUninitial", {"MF.Close(1,1)", "ProcessUninit", "CardDeviceUninitial"}},
      {"CloseCardDevice",
       {"MF.Close(1,1)", "ProcessUninit", "CardDeviceUninitial", "FlushSettingsCache", "CloseCardDevice(1)"}},
  };
  for (auto& k : cases) {
    {
      Card c;
      ASSERT_EQ(c.open(0x6000), 1u);
      c.rec.calls.clear();
      c.rec.results[k.failing] = 0;
      EXPECT_EQ(c.card.Close(), 0u) << k.failing;
      EXPECT_EQ(c.rec.calls, k.calls) << k.failing;
      EXPECT_EQ(c.card.m_uiState, kCardStateClosing) << k.failing;
      // Some failures come before the view is unmapped. The card must then be closed once more, or
      // the block would outlive it.
      if (c.card.m_pView != nullptr) {
        c.rec.results.clear();
        // With the count back at 1 the next close is again the last in the process and unmaps the
        // view. At 0 it would do no more than call MF.Close(0,0).
        c.card.m_uiOpenCountInProcess = 1;
        EXPECT_EQ(c.card.Close(), 1u) << k.failing;
      }
    }
    // The card's destructor deletes the mutex a failed close left.
    EXPECT_EQ(SharedMappingBlock(), nullptr) << k.failing;
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << k.failing;
  }
}

TEST_F(BaseCardTest, CgStepsRunOnlyForTheCgCardType) {
  Card other;
  ASSERT_EQ(other.open(0x7000), 1u);
  other.rec.calls.clear();
  // A card of another type answers success without calling the engine, so a caller may use OpenCG
  // without checking the type first.
  EXPECT_EQ(other.card.OpenCG(0x7000), 1u);
  EXPECT_TRUE(other.rec.calls.empty());
  EXPECT_EQ(other.card.Close(), 1u);
  EXPECT_EQ(other.rec.calls.front(), "MF.Close(1,1)");
  other.rec.calls.clear();

  Card cg;
  ASSERT_EQ(cg.open(kCgCardType), 1u);
  EXPECT_EQ(cg.card.OpenCG(kCgCardType), 1u);
  // OpenCG passes on the first-open flags that the preceding Open worked out, so it has to follow
  // Open.
  EXPECT_EQ(cg.rec.calls.back(), "MF.OpenCG(1,1)");
  cg.rec.results["MF.OpenCG"] = 0;
  EXPECT_EQ(cg.card.OpenCG(kCgCardType), 0u);
  EXPECT_TRUE(logged("BaseCard Open Failed: CardManiFunc Open"));

  cg.rec.calls.clear();
  cg.rec.results["MF.CloseCG"] = 0;
  EXPECT_EQ(cg.card.Close(), 0u);
  // For this card type CloseCG comes before MF.Close, and its failure ends the close before
  // MF.Close is reached.
  EXPECT_EQ(cg.rec.calls, (Calls{"MF.CloseCG(1,1)"}));
  EXPECT_TRUE(logged("BaseCard CloseCG Failed"));

  cg.rec.results.clear();
  cg.rec.calls.clear();
  cg.card.m_uiOpenCountInProcess = 1;
  EXPECT_EQ(cg.card.Close(), 1u);
  // The failed close already took the shared count to 0: this one is not the last overall.
  EXPECT_EQ(cg.rec.calls[0], "MF.CloseCG(0,1)");
  EXPECT_EQ(cg.rec.calls[1], "MF.Close(0,1)");
}

TEST_F(BaseCardTest, RestoreFailureDoesNotFailTheOpen) {
  Card c;
  c.rec.results["RestoreBackedValue"] = 0;
  // A 7 differs both from the 0 used during the restore and from the usual 1, so finding it
  // afterwards proves that the old value is saved and put back, even when the restore fails.
  c.bs.m_uiStoreToEeprom = 7;
  EXPECT_EQ(c.open(), 1u);
  EXPECT_TRUE(logged("BaseCard Open Failed: RestoreBackedValue"));
  EXPECT_EQ(c.bs.m_uiStoreToEeprom, 7u);
  EXPECT_EQ(c.card.Close(), 1u);
}

TEST_F(BaseCardTest, SmallHelpers) {
  Card c;
  // Starts at a value that IsOpen cannot answer here, so the check below shows that the output was
  // written.
  uint32_t open = 9;
  c.card.m_uiOpen = 1;
  EXPECT_EQ(c.card.IsOpen(&open), 1u);
  EXPECT_EQ(open, 1u);
  EXPECT_EQ(c.card.OpenCard(0), 0u);
  EXPECT_EQ(c.card.GetCardDescription(0x6000, nullptr), 0u);
  EXPECT_EQ(c.card.Close(), 0u);  // never opened: no board support or engine to close

  ASSERT_EQ(c.open(), 1u);
  c.rec.calls.clear();
  EXPECT_EQ(c.card.CleanSdram(), 1u);
  c.card.correct_pci();
  // CleanSdram reaches the board support before the engine; correct_pci adds one call to the board
  // support.
  EXPECT_EQ(c.rec.calls, (Calls{"BS.CleanSdram", "MF.CleanSdram", "CorrectPci"}));
  EXPECT_TRUE(logged("call in CleanSdram"));
  EXPECT_EQ(c.card.Close(), 1u);

  EXPECT_EQ(c.open(0x5000, 0), 1u);
  BaseCard plain(0);
  EXPECT_EQ(plain.m_uiCardType, 0x1000u);
  // The bitwise AND gives 1 only if bit 0 is set in all four flags, so a new card starts out as
  // both first and last.
  EXPECT_EQ(plain.m_uiFirstOverall & plain.m_uiFirstInProcess & plain.m_uiLastOverall & plain.m_uiLastInProcess, 1u);
  EXPECT_EQ(c.card.Close(), 1u);
}

}  // namespace
