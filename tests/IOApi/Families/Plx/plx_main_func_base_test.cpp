// The bridge family's engine base: the 720-pixel CG layers in the card-memory window and their
// bounds, the screen clear, the on-card frame, the field-event registry with its notifier, and the
// bounded field wait.
#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Families/Plx/CPlxMainFuncBase.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

constexpr uint32_t kWindowWords = 8294400 / 4;

// A board support with a card-memory window of 2,880 rows of 720 words and scripted answers.
class WindowBoard : public CBoardSupport {
 public:
  explicit WindowBoard(bool window = true) : memory(kWindowWords, 0xEEEEEEEE) {
    if (window) m_ullCardMemoryAddress = reinterpret_cast<uintptr_t>(memory.data());
  }
  uint32_t RegisterCardInterrupt() override {
    ++registers;
    return register_result;
  }
  uint32_t EnableCardInterrupt() override {
    ++enables;
    return 1;
  }
  uint32_t WaitCardInterrupt() override {
    if (interrupts.empty()) return 0;
    const uint32_t fired = interrupts.front();
    interrupts.pop_front();
    return fired;
  }
  uint32_t GetFpgaStatusWord(uint32_t* word) override {
    ++status_reads;
    if (!status.empty()) {
      status_last = status.front();
      status.pop_front();
    }
    *word = status_last;
    return 1;
  }
  uint32_t GetVideoStandard(uint32_t* standard) override {
    *standard = m_uiPalFlag;
    return 1;
  }
  uint32_t PulseCgControl() override { return 7; }
  uint32_t GetCgControlState(uint32_t* state) override {
    *state = 0x55;
    return 8;
  }

  std::vector<uint32_t> memory;
  uint32_t register_result = 1;
  int registers = 0;
  int enables = 0;
  std::deque<uint32_t> interrupts;
  std::deque<uint32_t> status;
  uint32_t status_last = 0;
  int status_reads = 0;
};

// The base with a current layer the test chooses.
class LayeredBase : public CPlxMainFuncBase {
 public:
  using CPlxMainFuncBase::CPlxMainFuncBase;
  uint64_t layer_offset = 0;

 protected:
  uint64_t CurrentLayerOffset() const override { return layer_offset; }
};

class PlxMainFuncBaseTest : public EngineTest {
 protected:
  void open(CPlxMainFuncBase& engine) { ASSERT_EQ(engine.Open(0, 1), 1u); }
};

TEST_F(PlxMainFuncBaseTest, OpenMapsTheWindowClearsOnFirstOverallAndCloseForgetsIt) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  EXPECT_EQ(engine.Open(1, 0), 1u);
  EXPECT_EQ(engine.m_pCgBuffer, nullptr);
  EXPECT_EQ(engine.m_pEventTable, nullptr);

  ASSERT_EQ(engine.Open(1, 1), 1u);
  EXPECT_EQ(engine.m_pCgBuffer, board.memory.data());
  ASSERT_NE(engine.m_pEventTable, nullptr);
  for (uint32_t i = 0; i < CPlxMainFuncBase::kFieldEvents; ++i) EXPECT_EQ(engine.m_pEventTable[i], nullptr);
  // The four layers black, the on-card frame plane 0x808010.
  for (uint32_t row : {0u, 1000u, 2303u}) EXPECT_EQ(board.memory[row * 720 + 719], 0u) << row;
  for (uint32_t row : {2304u, 2879u}) EXPECT_EQ(board.memory[row * 720], 0x808010u) << row;

  uint32_t* buffer = nullptr;
  EXPECT_EQ(engine.GetCgBuffer(&buffer), 1u);
  EXPECT_EQ(buffer, board.memory.data());
  EXPECT_EQ(engine.Close(1, 0), 1u);
  EXPECT_NE(engine.m_pEventTable, nullptr);
  EXPECT_EQ(engine.Close(1, 1), 1u);
  EXPECT_EQ(engine.m_pEventTable, nullptr);
  EXPECT_EQ(engine.m_pCgBuffer, nullptr);
}

TEST_F(PlxMainFuncBaseTest, OpenWithoutFirstOverallLeavesTheMemory) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  ASSERT_EQ(engine.Open(0, 1), 1u);
  EXPECT_EQ(board.memory[0], 0xEEEEEEEEu);
  EXPECT_EQ(board.memory[kWindowWords - 1], 0xEEEEEEEEu);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, SegmentBoundsFollowTheFixedGeometry) {
  WindowBoard board;
  board.m_uiPalFlag = 0;  // NTSC
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  std::vector<uint32_t> pixels(720 * 576, 3);
  struct Case {
    const char* what;
    uint32_t result;
    uint32_t got;
  } cases[] = {
      {"row segment (700, 20)", 1, engine.GetCgRowSegment(700, 5, 20, pixels.data())},
      {"row segment (700, 21)", 0, engine.GetCgRowSegment(700, 5, 21, pixels.data())},
      {"row segment x 720", 0, engine.GetCgRowSegment(720, 5, 0, pixels.data())},
      {"set row segment (700, 20)", 1, engine.SetCgRowSegment(700, 5, 20, pixels.data())},
      {"set row segment (700, 21)", 0, engine.SetCgRowSegment(700, 5, 21, pixels.data())},
      {"column segment (500, 76)", 1, engine.GetCgColumnSegment(3, 500, 76, pixels.data())},
      {"column segment (500, 77) on NTSC", 0, engine.GetCgColumnSegment(3, 500, 77, pixels.data())},
      {"set column segment (500, 77)", 0, engine.SetCgColumnSegment(3, 500, 77, pixels.data())},
      {"column x 720", 0, engine.GetCgColumn(720, pixels.data())},
      {"column x 719", 1, engine.GetCgColumn(719, pixels.data())},
      {"layer 4", 0, engine.GetCgLayer(pixels.data(), 4)},
      {"set layer 4", 0, engine.SetCgLayer(pixels.data(), 4)},
      {"rect to row 2304", 1, engine.GetCgRect(0, 2300, 2, 4, pixels.data())},
      {"rect past row 2304", 0, engine.GetCgRect(0, 2300, 2, 5, pixels.data())},
      {"rect past the width", 0, engine.GetCgRect(700, 0, 21, 1, pixels.data())},
      {"set rect to row 576", 1, engine.SetCgRect(0, 570, 4, 6, pixels.data())},
      {"set rect past row 576", 0, engine.SetCgRect(0, 570, 4, 7, pixels.data())},
      {"set rect past the width", 0, engine.SetCgRect(717, 0, 4, 1, pixels.data())},
  };
  for (const Case& c : cases) EXPECT_EQ(c.got, c.result) << c.what;
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, ColumnsAndLayersTakeTheLineCountFromThePalFlag) {
  for (uint32_t pal : {0u, 1u}) {
    WindowBoard board;
    board.m_uiPalFlag = pal;
    CPlxMainFuncBase engine(0, &board);
    open(engine);
    const uint32_t lines = pal ? 576 : 488;
    std::vector<uint32_t> in(720 * 576);
    for (uint32_t i = 0; i < in.size(); ++i) in[i] = i + 1;
    ASSERT_EQ(engine.SetCgLayer(in.data(), 2), 1u);
    const uint32_t* layer = board.memory.data() + 2 * 414720;
    EXPECT_EQ(layer[lines * 720 - 1], lines * 720) << pal;
    // Bytes past the standard's lines stay as they were: 1,405,440 bytes on NTSC.
    EXPECT_EQ(layer[lines * 720], 0xEEEEEEEEu) << pal;
    std::vector<uint32_t> out(720 * 576, 0);
    ASSERT_EQ(engine.GetCgLayer(out.data(), 2), 1u);
    EXPECT_EQ(out[lines * 720 - 1], lines * 720);

    std::vector<uint32_t> column(576, 9);
    ASSERT_EQ(engine.SetCgColumn(5, column.data()), 1u);
    EXPECT_EQ(board.memory[(lines - 1) * 720 + 5], 9u);
    EXPECT_NE(board.memory[lines * 720 + 5], 9u);
    engine.Close(1, 1);
  }
}

TEST_F(PlxMainFuncBaseTest, RectanglesReadFromTheCurrentLayerAndWriteFromTheStart) {
  WindowBoard board;
  LayeredBase engine(0, &board);
  open(engine);
  engine.layer_offset = 414720;  // layer 1
  board.memory[414720 + 10 * 720 + 4] = 0xAB;
  board.memory[10 * 720 + 4] = 0xCD;
  uint32_t got[2] = {};
  ASSERT_EQ(engine.GetCgRect(4, 10, 1, 2, got), 1u);
  EXPECT_EQ(got[0], 0xABu);
  const uint32_t in[2] = {0x11, 0x22};
  ASSERT_EQ(engine.SetCgRect(4, 10, 2, 1, in), 1u);
  EXPECT_EQ(board.memory[10 * 720 + 4], 0x11u);
  EXPECT_EQ(board.memory[10 * 720 + 5], 0x22u);
  EXPECT_EQ(board.memory[414720 + 10 * 720 + 4], 0xABu);
  uint32_t pixel = 0;
  ASSERT_EQ(engine.GetCgPixel(4, 10, &pixel), 1u);
  EXPECT_EQ(pixel, 0xABu);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, AccessesOutsideTheWindowAreRefused) {
  WindowBoard board;
  LayeredBase engine(0, &board);
  open(engine);
  std::vector<uint32_t> pixels(720 * 576, 1);
  uint32_t value = 0;
  EXPECT_EQ(engine.GetCgPixel(719, 2879, &value), 1u);
  EXPECT_EQ(engine.GetCgPixel(0, 2880, &value), 0u);
  EXPECT_EQ(engine.GetCgPixel(-1, 0, &value), 0u);
  EXPECT_EQ(engine.SetCgPixel(0, 2880, 1), 0u);
  EXPECT_EQ(engine.GetCgRow(2879, pixels.data()), 1u);
  EXPECT_EQ(engine.GetCgRow(2880, pixels.data()), 0u);
  EXPECT_EQ(engine.SetCgRow(0xFFFFFFFF, pixels.data()), 0u);
  // From layer 3 a rectangle and a layer run past the frame plane's end.
  engine.layer_offset = 3 * 414720;
  EXPECT_EQ(engine.GetCgRect(0, 1100, 1, 1, pixels.data()), 1u);
  EXPECT_EQ(engine.GetCgRect(0, 1152, 1, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.GetCgLayer(pixels.data(), 1), 1u);
  EXPECT_EQ(engine.GetCgLayer(pixels.data(), 2), 0u);
  EXPECT_EQ(engine.SetCgLayer(pixels.data(), 2), 0u);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, WithoutAWindowEveryCgOperationFails) {
  WindowBoard board(false);
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  std::vector<uint32_t> pixels(720 * 576, 1);
  uint32_t value = 0;
  EXPECT_EQ(engine.GetCgPixel(0, 0, &value), 0u);
  EXPECT_EQ(engine.SetCgPixel(0, 0, 1), 0u);
  EXPECT_EQ(engine.GetCgRow(0, pixels.data()), 0u);
  EXPECT_EQ(engine.SetCgRow(0, pixels.data()), 0u);
  EXPECT_EQ(engine.GetCgRowSegment(0, 0, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.SetCgRowSegment(0, 0, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.GetCgColumn(0, pixels.data()), 0u);
  EXPECT_EQ(engine.SetCgColumn(0, pixels.data()), 0u);
  EXPECT_EQ(engine.GetCgColumnSegment(0, 0, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.SetCgColumnSegment(0, 0, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.GetCgLayer(pixels.data(), 0), 0u);
  EXPECT_EQ(engine.SetCgLayer(pixels.data(), 0), 0u);
  EXPECT_EQ(engine.GetCgRect(0, 0, 1, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.SetCgRect(0, 0, 1, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.UpdateCgRect(0, 0, 1, 1, pixels.data()), 0u);
  EXPECT_EQ(engine.ClearCurrentScreen(), 0u);
  EXPECT_EQ(engine.ReadCardFrame(pixels.data()), 0u);
  EXPECT_EQ(pixels[0], 1u);
  // A first overall open clears, and so fails, without a window.
  CPlxMainFuncBase first(0, &board);
  EXPECT_EQ(first.Open(1, 1), 0u);
  engine.Close(1, 1);
  first.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, ReadCardFrameCopiesTheFramePlaneByTheStandard) {
  for (uint32_t pal : {0u, 1u}) {
    WindowBoard board;
    board.m_uiPalFlag = pal;
    CPlxMainFuncBase engine(0, &board);
    open(engine);
    for (uint32_t i = 0; i < 576 * 720; ++i) board.memory[0x654000 / 4 + i] = i;
    std::vector<uint32_t> frame(576 * 720, 0xFFFFFFFF);
    ASSERT_EQ(engine.ReadCardFrame(frame.data()), 1u);
    const uint32_t words = (pal ? 576 : 488) * 720;
    EXPECT_EQ(frame[words - 1], words - 1);
    if (!pal) EXPECT_EQ(frame[words], 0xFFFFFFFFu);
    engine.Close(1, 1);
  }
}

TEST_F(PlxMainFuncBaseTest, CgControlForwardsToTheBoardSupport) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  EXPECT_EQ(engine.PulseCgControl(), 7u);
  uint32_t state = 0;
  EXPECT_EQ(engine.GetCgControlState(&state), 8u);
  EXPECT_EQ(state, 0x55u);
  EXPECT_EQ(engine.EnableSimulation(), 1u);
  EXPECT_EQ(engine.m_uiNoHardware, 1u);
}

// ---------------------------------------------------------------- field-event registry

std::u16string name_of(int n) {
  std::u16string name = u"Field";
  for (char c : std::to_string(n)) name.push_back(static_cast<char16_t>(c));
  return name;
}

TEST_F(PlxMainFuncBaseTest, TheFirstEventOpensTheRegistryAndStartsTheNotifier) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  HANDLE first = nullptr, second = nullptr;
  ASSERT_EQ(engine.InitialFieldEvent(u"A", &first), 1u);
  ASSERT_EQ(engine.InitialFieldEvent(u"B", &second), 1u);
  EXPECT_EQ(board.registers, 1);
  EXPECT_EQ(engine.m_uiRegistryOpen, 1u);
  EXPECT_TRUE(shimsim::is_event(engine.m_hExitEvent));
  ASSERT_EQ(shimsim::thread_start_count(), 1u);
  EXPECT_EQ(shimsim::thread_start(0).argument, &engine);
  EXPECT_EQ(shimsim::thread_start(0).handle, engine.m_hNotifierThread);
  EXPECT_EQ(engine.m_pEventTable[0], first);
  EXPECT_EQ(engine.m_pEventTable[1], second);
  HANDLE found = nullptr;
  EXPECT_EQ(engine.GetFieldInterruptEvent(u"B", &found), 1u);
  EXPECT_EQ(found, second);
  EXPECT_EQ(engine.GetFieldInterruptEvent(u"C", &found), 0u);

  // Closing one event clears its entry after the 30 ms wait; the last one stops the notifier.
  const int64_t start = kernelsim::now();
  ASSERT_EQ(engine.CloseFieldEvent(first), 1u);
  EXPECT_GE(ms_since(start), 30);
  EXPECT_EQ(engine.m_pEventTable[0], nullptr);
  EXPECT_TRUE(shimsim::event_closed(first));
  EXPECT_EQ(engine.m_uiRegistryOpen, 1u);
  HANDLE exit = engine.m_hExitEvent;
  ASSERT_EQ(engine.CloseFieldEvent(second), 1u);
  EXPECT_EQ(engine.m_uiRegistryOpen, 0u);
  EXPECT_TRUE(shimsim::event_closed(exit));
  EXPECT_EQ(engine.m_hExitEvent, nullptr);
  EXPECT_EQ(engine.m_hNotifierThread, nullptr);
  // A closed registry refuses closes and queries.
  EXPECT_EQ(engine.CloseFieldEvent(second), 0u);
  EXPECT_EQ(engine.CloseNamedFieldEvent(u"B"), 0u);
  EXPECT_EQ(engine.GetFieldInterruptEvent(u"B", &found), 0u);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, TheTableHoldsTwoHundredFiftySixEvents) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  std::vector<HANDLE> events(256);
  for (int i = 0; i < 256; ++i) ASSERT_EQ(engine.InitialFieldEvent(name_of(i).c_str(), &events[i]), 1u) << i;
  HANDLE extra = nullptr;
  EXPECT_EQ(engine.InitialFieldEvent(u"Extra", &extra), 0u);
  EXPECT_EQ(extra, nullptr);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(engine.m_pEventTable[i], events[i]);
  EXPECT_EQ(engine.m_NamedEvents.Count(), 256u);
  // The refused event is not left open: 256 events and the exit event.
  EXPECT_EQ(shimsim::live_events(), 257u);
  EXPECT_EQ(engine.CloseFieldEvent(nullptr), 1u);
  EXPECT_EQ(shimsim::live_events(), 0u);
  EXPECT_EQ(engine.m_NamedEvents.Count(), 0u);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, AnUnknownNameClosesTheRegistryAndLeavesTheTable) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  HANDLE a = nullptr, b = nullptr;
  engine.InitialFieldEvent(u"A", &a);
  engine.InitialFieldEvent(u"B", &b);
  ASSERT_EQ(engine.CloseNamedFieldEvent(u"A"), 1u);
  EXPECT_EQ(engine.m_pEventTable[0], nullptr);
  EXPECT_TRUE(shimsim::event_closed(a));
  EXPECT_EQ(engine.m_uiRegistryOpen, 1u);
  ASSERT_EQ(engine.CloseNamedFieldEvent(u"Unknown"), 1u);
  EXPECT_EQ(engine.m_uiRegistryOpen, 0u);
  EXPECT_EQ(engine.m_pEventTable[1], b);
  EXPECT_FALSE(shimsim::event_closed(b));
  // The next event opens the registry again.
  HANDLE c = nullptr;
  ASSERT_EQ(engine.InitialFieldEvent(u"C", &c), 1u);
  EXPECT_EQ(board.registers, 2);
  EXPECT_EQ(engine.m_pEventTable[0], c);
  EXPECT_EQ(engine.CloseNamedFieldEvent(nullptr), 1u);
  EXPECT_TRUE(shimsim::event_closed(b));
  EXPECT_EQ(engine.m_pEventTable[1], nullptr);
  EXPECT_EQ(engine.m_uiRegistryOpen, 0u);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, AFailedInterruptRegistrationFailsAndLeavesTheFlagSet) {
  WindowBoard board;
  board.register_result = 0;
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  HANDLE event = nullptr;
  EXPECT_EQ(engine.InitialFieldEvent(u"A", &event), 0u);
  EXPECT_EQ(engine.m_uiRegistryOpen, 1u);
  EXPECT_EQ(shimsim::thread_start_count(), 0u);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, CloseFreesTheTableWithoutClosingEvents) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  HANDLE event = nullptr;
  engine.InitialFieldEvent(u"A", &event);
  const size_t closed = shimsim::handles_closed();
  ASSERT_EQ(engine.Close(1, 1), 1u);
  EXPECT_EQ(shimsim::handles_closed(), closed);
  EXPECT_EQ(engine.m_uiRegistryOpen, 0u);
  EXPECT_EQ(engine.m_hExitEvent, nullptr);
  EXPECT_EQ(engine.m_hNotifierThread, nullptr);
}

TEST_F(PlxMainFuncBaseTest, TheNotifierSignalsEveryEventOnACardInterruptUntilTheExitEvent) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  open(engine);
  HANDLE a = nullptr, b = nullptr;
  engine.InitialFieldEvent(u"A", &a);
  engine.InitialFieldEvent(u"B", &b);
  board.interrupts = {0, 1};
  const int64_t start = kernelsim::now();
  EXPECT_EQ(engine.FieldEventPass(), 1u);
  EXPECT_FALSE(shimsim::event_signaled(a));
  EXPECT_GE(ms_since(start), 5);
  EXPECT_EQ(engine.FieldEventPass(), 1u);
  EXPECT_TRUE(shimsim::event_signaled(a));
  EXPECT_TRUE(shimsim::event_signaled(b));
  // With the exit event set the thread's routine enables the interrupt and ends at once.
  SetEvent(engine.m_hExitEvent);
  const auto routine = shimsim::thread_start(0).routine;
  ASSERT_NE(routine, nullptr);
  EXPECT_EQ(routine(&engine), 0u);
  EXPECT_EQ(board.enables, 1);
  EXPECT_EQ(engine.CloseFieldEvent(nullptr), 1u);
  engine.Close(1, 1);
}

TEST_F(PlxMainFuncBaseTest, WaitFieldWaitsForTheFieldBitToChangeAtMostOneSecond) {
  WindowBoard board;
  CPlxMainFuncBase engine(0, &board);
  board.status = {0x10, 0x10, 0x11};
  uint32_t state = 0;
  ASSERT_EQ(engine.WaitField(&state), 1u);
  EXPECT_EQ(state, 0x11u);
  EXPECT_EQ(engine.m_uiLastFieldState, 0x11u);
  EXPECT_EQ(board.status_reads, 3);
  // The bit never changes: 0 after the bound, the last state kept.
  state = 7;
  board.status_reads = 0;
  EXPECT_EQ(engine.WaitField(&state), 0u);
  EXPECT_EQ(state, 7u);
  EXPECT_EQ(board.status_reads, 1001);
  EXPECT_EQ(engine.m_uiLastFieldState, 0x11u);
}

}  // namespace
