// The A7 streaming engine: channel objects of Open and Close, the CG buffer of OpenCG and CloseCG,
// the field-event registry and its notifier, frame times.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Families/A7/PxRaRevevoZOMainFunc.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

// Runs the streaming engine against a scripted board that logs its calls with their times and can
// refuse a stop, so call order, spacing on the virtual clock and return values can be checked
// without a card. Tests that need an engine get it from make(), and the base fixture is torn down
// only after the engine is gone. Channel tests go through Open and Close. CG and registry tests go
// through OpenCG, which sets up the event table that named field events are registered in, and end
// with CloseCG. Thread starts are recorded, so a test can run a routine or a notifier pass by
// hand.
class A7MainFuncTest : public EngineTest {
 protected:
  void TearDown() override {
    // The engine holds a pointer to board_ and may still own channels, so it goes before the base
    // fixture does. Deleting null is harmless for tests that never made one.
    delete engine_;
    engine_ = nullptr;
    EngineTest::TearDown();
  }
  // Call it once per test: a second call would overwrite engine_ and leak the first engine. A test
  // that deletes the engine itself must null engine_, or teardown deletes it twice.
  PxRaRevevoZOMainFunc* make() {
    engine_ = new PxRaRevevoZOMainFunc(1, &board_);
    return engine_;
  }
  // Counts the non-null slots in all four channel arrays, so it shows both what Open built and
  // what a failed Close left behind.
  static uint32_t objects(const PxRaRevevoZOMainFunc& e) {
    uint32_t n = 0;
    for (uint32_t c = 0; c < PxRaRevevoZOMainFunc::kMaxChannels; ++c)
      n += (e.m_ppAudioCapture[c] != nullptr) + (e.m_ppVideoCapture[c] != nullptr) +
           (e.m_ppAudioPlayback[c] != nullptr) + (e.m_ppVideoPlayback[c] != nullptr);
    return n;
  }
  ScriptedA7Board board_;
  PxRaRevevoZOMainFunc* engine_ = nullptr;
};

// The driver's form of the substitutes: no host buffers, no threads.
class A7MainFuncInertTest : public A7MainFuncTest {
 protected:
  void SetUp() override {
    A7MainFuncTest::SetUp();
    // Switched off after the base set-up has run, so nothing done there can turn the substitutes
    // on again.
    shimsim::enable(false);
  }
};

TEST_F(A7MainFuncInertTest, OpenBuildsChannelsOnlyWithBothFlags) {
  PxRaRevevoZOMainFunc* e = make();
  // One flag alone is accepted and reported as success, yet builds nothing; Close below treats a
  // single flag the same way.
  EXPECT_EQ(e->Open(1, 0), 1u);
  EXPECT_EQ(e->Open(0, 1), 1u);
  EXPECT_EQ(objects(*e), 0u);
  e->m_uiAudioCaptureChannels = 4;
  e->m_uiVideoCaptureChannels = 4;
  EXPECT_EQ(e->Open(1, 1), 1u);
  // 4 audio and 4 video capture channels plus 2 playback objects make 10. The playback share does
  // not follow the capture counts: 2 and 2 give 6 in a later test.
  EXPECT_EQ(objects(*e), 10u);
  EXPECT_EQ(e->Close(1, 0), 1u);
  EXPECT_EQ(objects(*e), 10u);
  EXPECT_EQ(e->Close(1, 1), 1u);
  EXPECT_EQ(objects(*e), 0u);
}

TEST_F(A7MainFuncInertTest, CloseStopsEachCaptureChannelTwentyMillisecondsApart) {
  PxRaRevevoZOMainFunc* e = make();
  e->m_uiAudioCaptureChannels = 2;
  e->m_uiVideoCaptureChannels = 2;
  ASSERT_EQ(e->Open(1, 1), 1u);
  // Dropping what Open logged leaves only the calls made by Close. Both lists are cleared together
  // because they are read by the same index.
  board_.calls.clear();
  board_.times.clear();
  EXPECT_EQ(e->Close(1, 1), 1u);
  std::vector<int64_t> stops;
  std::vector<std::string> order;
  for (size_t i = 0; i < board_.calls.size(); ++i) {
    if (board_.calls[i].find("Stop") != std::string::npos) {
      stops.push_back(board_.times[i]);
      order.push_back(board_.calls[i]);
    }
  }
  EXPECT_EQ(order, (std::vector<std::string>{"StopPlaybackChannel(0)", "StopPlaybackChannel(1)",
                                             "StopCaptureChannel(0)", "StopCaptureChannel(1)"}));
  ASSERT_EQ(stops.size(), 4u);
  // The clock counts 100 ns units, so dividing by 10000 gives milliseconds: neighbouring stops lie
  // 200,000 units apart, also across the change from playback to capture.
  for (size_t i = 1; i < stops.size(); ++i) EXPECT_EQ((stops[i] - stops[i - 1]) / 10000, 20) << i;
}

TEST_F(A7MainFuncInertTest, CloseFailsOnAFailedStopAndKeepsTheRest) {
  PxRaRevevoZOMainFunc* e = make();
  ASSERT_EQ(e->Open(1, 1), 1u);
  board_.refuse_stop = true;
  EXPECT_EQ(e->Close(1, 1), 0u);
  // The refused stop ends Close with all four objects still in place, which is what lets the
  // second Close succeed once the board gives way.
  EXPECT_EQ(objects(*e), 4u);
  board_.refuse_stop = false;
  EXPECT_EQ(e->Close(1, 1), 1u);
}

TEST_F(A7MainFuncInertTest, ChannelsARefusedStopLeftGoWithTheEngine) {
  // Taken before the engine exists, so the final comparison covers the engine's own blocks as well
  // as the six channels its destructor has to free.
  const size_t before = kernelsim::live_blocks();
  PxRaRevevoZOMainFunc* e = make();
  e->m_uiAudioCaptureChannels = 2;
  e->m_uiVideoCaptureChannels = 2;
  ASSERT_EQ(e->Open(1, 1), 1u);
  ASSERT_EQ(objects(*e), 6u);
  board_.refuse_stop = true;
  EXPECT_EQ(e->Close(1, 1), 0u);
  delete e;
  engine_ = nullptr;
  EXPECT_EQ(kernelsim::live_blocks(), before);
}

TEST_F(A7MainFuncTest, OpenCgMapsTheSectionAndCloseCgLeavesNoViewNorFieldEvent) {
  PxRaRevevoZOMainFunc* e = make();
  board_.m_uiCardType = 0x7010;
  EXPECT_EQ(e->OpenCG(1, 1), 1u);
  EXPECT_EQ(e->m_uiRaRevevoZO, 0u);
  EXPECT_EQ(e->m_uiCgOpen, 1u);
  ASSERT_NE(e->m_pCgBuffer, nullptr);
  EXPECT_EQ(SharedMappingViewCount(), 1u);
  EXPECT_EQ(e->m_ullCgViewWords, PxRaRevevoZOMainFunc::kCgSectionBytes / 4);
  EXPECT_EQ(e->m_ullFrameBeginTime, 777u);
  // Copied now because the handle is checked again after CloseCG, when the engine's member can no
  // longer be relied on.
  HANDLE field = e->m_hCgFieldEvent;
  EXPECT_TRUE(shimsim::is_event(field));
  EXPECT_EQ(e->m_uiRegistryOpen, 1u);
  e->m_pCgBuffer[0] = 5;
  EXPECT_EQ(e->ClearCurrentScreen(), 1u);
  EXPECT_EQ(e->m_pCgBuffer[0], 0u);

  EXPECT_EQ(e->CloseCG(1, 1), 1u);
  EXPECT_EQ(SharedMappingViewCount(), 0u);
  EXPECT_EQ(SharedMappingBlock(), nullptr);
  EXPECT_EQ(e->m_pCgBuffer, nullptr);
  EXPECT_EQ(e->m_uiCgOpen, 0u);
  EXPECT_TRUE(shimsim::event_closed(field));
  EXPECT_TRUE(shimsim::event_closed(board_.interrupt_event));

  // Not the first open overall: the section exists already (another opener mapped it), the table
  // is allocated all the same and the CG field event registered in it.
  HANDLE other = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0x7F8000, nullptr);
  void* otherView = MapViewOfFile(other, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  // The card type decides m_uiRaRevevoZO at open: 0x7010 gave 0 above, 0x7170 gives 1 here.
  board_.m_uiCardType = 0x7170;
  EXPECT_EQ(e->OpenCG(0, 1), 1u);
  EXPECT_EQ(e->m_uiRaRevevoZO, 1u);
  EXPECT_TRUE(shimsim::is_event(e->m_hCgFieldEvent));
  EXPECT_EQ(e->m_pEventTable[0], e->m_hCgFieldEvent);
  EXPECT_EQ(e->CloseCG(1, 1), 1u);
  UnmapViewOfFile(otherView);
}

TEST_F(A7MainFuncInertTest, CgAccessesStayInsideTheDriversSmallSharedBlock) {
  // The base card mapped first: the one shared block holds 4,096 bytes.
  HANDLE first = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, nullptr);
  void* view = MapViewOfFile(first, FILE_MAP_ALL_ACCESS, 0, 0, 0);
  ASSERT_NE(view, nullptr);
  PxRaRevevoZOMainFunc* e = make();
  EXPECT_EQ(e->OpenCG(1, 1), 1u);
  // The view is sized by the block that exists, not by the section size asked for: 4096 bytes / 4
  // bytes per word = 1024 words.
  EXPECT_EQ(e->m_ullCgViewWords, 1024u);
  EXPECT_EQ(e->ClearCurrentScreen(), 1u);
  // In row 0 the first argument is the word index, so 1023 is the last word of the view and 1024
  // the first one refused.
  EXPECT_EQ(e->SetModeCgPixel(1023, 0, 1), 1u);
  EXPECT_EQ(e->SetModeCgPixel(1024, 0, 1), 0u);
  EXPECT_EQ(e->CloseCG(1, 1), 1u);
  // CloseCG gave up only the engine's view. The shared block lives until this last view is
  // unmapped, hence the check that follows.
  UnmapViewOfFile(view);
  EXPECT_EQ(SharedMappingBlock(), nullptr);
}

TEST_F(A7MainFuncTest, FrameTimeStampOneCasePerRateRow) {
  struct Case {
    uint32_t mode;
    uint64_t expected;
  } cases[] = {
      {1, 3200000},   {0, 2669333},  {2, 1600000},   {3, 1333333}, {105, 1333333},
      {9, 3336666},   {10, 3333333}, {12, 2666666},  {16, 1334666}, {89, 1066666},
  };
  for (auto& c : cases) EXPECT_EQ(PxRaRevevoZOMainFunc::FrameTimeStamp(0, 0, c.mode), c.expected) << c.mode;
  // Mode 1 runs at 25 frames a second, or 400,000 units of 100 ns a frame. Frame 2 lies 2 + 8
  // periods after the start: 10 x 400,000 = 4,000,000.
  EXPECT_EQ(PxRaRevevoZOMainFunc::FrameTimeStamp(2, 1000, 1), 1000u + 4000000u);
}

// Every mode of every rate row: the stamp of frame 0 lies eight frame periods after the start.
TEST_F(A7MainFuncTest, FrameTimeStampEveryModeOfEveryRateRow) {
  // The numerator is one second in 100 ns units, or 1.001 seconds for the fractional rates, so 30
  // with 10010000 means 29.97 frames a second.
  struct Row {
    uint64_t rate, numerator;
    std::vector<uint32_t> modes;
  } rows[] = {
      {30, 10010000, {0, 13, 33, 35}},
      {50, 10000000, {2, 14, 42, 88}},
      {60, 10000000, {3, 15, 44, 90, 91, 114, 115, 116, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112}},
      {24, 10010000, {9, 37, 46}},
      {24, 10000000, {10, 36, 45}},
      {30, 10000000, {12, 32, 34}},
      {60, 10010000, {16, 43}},
      {75, 10000000, {89, 117, 118, 119}},
      {25, 10000000, {1, 11, 30, 31, 113, 120}},
  };
  // Multiplying by 8 before dividing matters: 10010000 * 8 / 30 is 2669333, while dividing first
  // would give 333666 * 8 = 2669328.
  for (const Row& r : rows)
    for (uint32_t mode : r.modes)
      EXPECT_EQ(PxRaRevevoZOMainFunc::FrameTimeStamp(0, 500, mode), 500 + r.numerator * 8 / r.rate) << mode;
}

TEST_F(A7MainFuncTest, RegistryHoldsTwoHundredFiftySixEvents) {
  PxRaRevevoZOMainFunc* e = make();
  ASSERT_EQ(e->OpenCG(1, 1), 1u);  // registers the CG field event
  std::vector<std::u16string> names;
  // Two letters keep all 256 names distinct: index 0 gives evAa and index 255 gives evJv.
  for (int i = 0; i < 256; ++i) names.push_back(u"ev" + std::u16string(1, char16_t(u'A' + i / 26)) +
                                                std::u16string(1, char16_t(u'a' + i % 26)));
  HANDLE event = nullptr;
  // The CG field event already holds one of the 256 slots, so 255 more registrations fill the
  // table and the next must fail.
  for (int i = 0; i < 255; ++i) ASSERT_EQ(e->InitialFieldEvent(names[i].c_str(), &event), 1u) << i;
  const HANDLE last = event;
  // Cleared so that the check after the refused call proves no handle was handed out.
  event = nullptr;
  EXPECT_EQ(e->InitialFieldEvent(names[255].c_str(), &event), 0u);
  EXPECT_EQ(event, nullptr);
  for (uint32_t i = 0; i < 256; ++i) EXPECT_NE(e->m_pEventTable[i], nullptr) << i;
  EXPECT_EQ(e->m_pEventTable[255], last);
  HANDLE found = nullptr;
  EXPECT_EQ(e->GetFieldInterruptEvent(names[254].c_str(), &found), 1u);
  EXPECT_EQ(found, last);
  EXPECT_EQ(e->GetFieldInterruptEvent(u"missing", &found), 0u);
  EXPECT_EQ(e->CloseCG(1, 1), 1u);
}

TEST_F(A7MainFuncTest, ClosingAnUnregisteredNameClosesTheRegistry) {
  PxRaRevevoZOMainFunc* e = make();
  ASSERT_EQ(e->OpenCG(1, 1), 1u);
  HANDLE a = nullptr;
  ASSERT_EQ(e->InitialFieldEvent(u"a", &a), 1u);
  const HANDLE exit = e->m_hExitEvent;
  // An unknown name still returns 1 and shuts the whole registry. From then on closing by name or
  // by handle returns 0, even for an event that is still in the table.
  EXPECT_EQ(e->CloseNamedFieldEvent(u"nobody"), 1u);
  EXPECT_EQ(e->m_uiRegistryOpen, 0u);
  EXPECT_TRUE(shimsim::event_closed(exit));
  EXPECT_FALSE(shimsim::event_closed(a));  // still in the table
  EXPECT_EQ(e->CloseNamedFieldEvent(u"a"), 0u);
  EXPECT_EQ(e->CloseFieldEvent(a), 0u);
  EXPECT_EQ(e->CloseCG(1, 1), 1u);
  // The closed registry no longer closes this event, so the test does it.
  CloseHandle(a);
}

TEST_F(A7MainFuncTest, ClosingTheLastEventEndsTheNotifierWithoutWaiting) {
  PxRaRevevoZOMainFunc* e = make();
  ASSERT_EQ(e->OpenCG(1, 1), 1u);
  HANDLE a = nullptr;
  ASSERT_EQ(e->InitialFieldEvent(u"a", &a), 1u);
  ASSERT_EQ(shimsim::thread_start_count(), 1u);
  const HANDLE notifier = shimsim::thread_start(0).handle;
  EXPECT_EQ(e->m_hNotifierThread, notifier);
  const int64_t start = kernelsim::now();
  EXPECT_EQ(e->CloseFieldEvent(a), 1u);  // the CG field event is still registered
  // Removing one entry while others remain costs 30 ms of virtual time and leaves the registry
  // open.
  EXPECT_EQ(ms_since(start), 30);
  EXPECT_EQ(e->m_uiRegistryOpen, 1u);
  EXPECT_EQ(e->CloseFieldEvent(e->m_hCgFieldEvent), 1u);
  EXPECT_EQ(e->m_uiRegistryOpen, 0u);
  DWORD code = 0;
  GetExitCodeThread(notifier, &code);
  EXPECT_EQ(code, STILL_ACTIVE);  // not waited for
  // The handle was closed through the registry just above, so the member is cleared before CloseCG
  // can come across it.
  e->m_hCgFieldEvent = nullptr;
  EXPECT_EQ(e->CloseCG(1, 1), 1u);
}

TEST_F(A7MainFuncTest, NotifierPassSignalsEveryEntryWhenTheInterruptEventIsSet) {
  PxRaRevevoZOMainFunc* e = make();
  ASSERT_EQ(e->OpenCG(1, 1), 1u);
  EXPECT_EQ(board_.count("CreateInterruptEvent"), 1u);
  HANDLE a = nullptr, b = nullptr;
  ASSERT_EQ(e->InitialFieldEvent(u"a", &a), 1u);
  ASSERT_EQ(e->InitialFieldEvent(u"b", &b), 1u);
  // The interrupt event is made once, during OpenCG; later registrations share it.
  EXPECT_EQ(board_.count("CreateInterruptEvent"), 1u);
  // A pass returns 1 to carry on, whether or not it signalled anything, and 0 once the exit event
  // is set.
  EXPECT_EQ(e->NotifierPass(), 1u);
  EXPECT_FALSE(shimsim::event_signaled(a));
  SetEvent(board_.interrupt_event);
  EXPECT_EQ(e->NotifierPass(), 1u);
  EXPECT_TRUE(shimsim::event_signaled(a));
  EXPECT_TRUE(shimsim::event_signaled(b));
  EXPECT_TRUE(shimsim::event_signaled(e->m_hCgFieldEvent));
  SetEvent(e->m_hExitEvent);
  EXPECT_EQ(e->NotifierPass(), 0u);
  EXPECT_EQ(e->CloseFieldEvent(nullptr), 1u);  // closes all
  EXPECT_TRUE(shimsim::event_closed(a));
  EXPECT_TRUE(shimsim::event_closed(b));
  e->m_hCgFieldEvent = nullptr;
  EXPECT_EQ(e->CloseCG(1, 1), 1u);
}

TEST_F(A7MainFuncTest, RegistrationWithoutTheCgTableFailsInsteadOfWritingThroughNull) {
  PxRaRevevoZOMainFunc* e = make();
  HANDLE event = nullptr;
  EXPECT_EQ(e->InitialFieldEvent(u"a", &event), 0u);
  EXPECT_EQ(event, nullptr);
  // The event made for the refused registration is closed again.
  const size_t live = shimsim::live_events();
  // The count is taken after a first refusal, so anything a first call might set up and keep does
  // not blur the comparison.
  EXPECT_EQ(e->InitialFieldEvent(u"b", &event), 0u);
  EXPECT_EQ(shimsim::live_events(), live);
}

TEST_F(A7MainFuncTest, WaitFieldReadsTheStatusWordOnce) {
  PxRaRevevoZOMainFunc* e = make();
  uint32_t state = 0;
  EXPECT_EQ(e->WaitField(&state), 1u);
  EXPECT_EQ(state, 0x11u);
}

TEST_F(A7MainFuncTest, CgThreadsStartTwoHundredMillisecondsApartAndStop) {
  PxRaRevevoZOMainFunc* e = make();
  const int64_t start = kernelsim::now();
  EXPECT_EQ(e->StartCgThreads(), 1u);
  EXPECT_EQ(ms_since(start), 200);
  EXPECT_EQ(e->StartCgThreads(), 0u);
  ASSERT_EQ(shimsim::thread_start_count(), 2u);
  // With the flag already set the routine returns on the test's own thread and clears the flag on
  // the way.
  e->m_uiCgThreadFlagA = 1;
  EXPECT_EQ(shimsim::thread_start(0).routine(e), 0u);
  EXPECT_EQ(e->m_uiCgThreadFlagA, 0u);
  EXPECT_EQ(e->StopCgThreads(), 1u);
  EXPECT_EQ(e->m_hCgThreadA, nullptr);
  // Stopping again with no threads left still succeeds.
  EXPECT_EQ(e->StopCgThreads(), 1u);
}

}  // namespace
