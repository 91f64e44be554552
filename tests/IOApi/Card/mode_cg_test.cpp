// The mode-sized CG bases: geometry of the CG video mode, bounds of the layer operations, the A7
// rectangle copy and accesses kept inside the mapped view.
#include <gtest/gtest.h>

#include <vector>

#include "IOApi/Families/A7/CPxRaRevevoZOMainFuncBase.h"
#include "IOApi/Families/Xilinx/XilinxCardMainFunc.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

class ModeCgTest : public EngineTest {};

// Gives a base a buffer of five planes of the current geometry (or `words` words).
template <typename Engine>
std::vector<uint32_t> attach(Engine& engine, uint64_t words = 0) {
  // The size comes from the geometry, so a video mode must be set before this call. In mode 0 of
  // the A7 base it gives 5 x 720 x 488 = 1,756,800 words.
  const uint64_t planes = 5ull * engine.m_uiCgWidth * engine.m_uiCgHeight;
  std::vector<uint32_t> buffer(words ? words : planes, 0);
  // The engine keeps a bare pointer into the vector. Returning the vector elides or moves it, so
  // the storage stays at the same address, but the caller must hold the result for as long as the
  // engine uses the buffer.
  engine.m_pCgBuffer = buffer.data();
  engine.m_ullCgViewWords = buffer.size();
  return buffer;
}

TEST_F(ModeCgTest, VideoModesSetTheGeometry) {
  ScriptedA7Board board;
  CPxRaRevevoZOMainFuncBase a7(0, &board);
  XilinxCardMainFunc xilinx(0, &board);
  struct Case {
    uint32_t mode, width, height;
  } a7cases[] = {{0, 720, 488}, {1, 720, 576}, {10, 1280, 720}, {15, 1280, 720}, {30, 1920, 1080},
                 {36, 1920, 1080}, {12, 1280, 720}, {37, 1280, 720}, {16, 1280, 720}};
  for (auto& c : a7cases) {
    EXPECT_EQ(a7.SetCgVideoMode(c.mode), 1u);
    EXPECT_EQ(a7.m_uiCgWidth, c.width) << c.mode;
    EXPECT_EQ(a7.m_uiCgHeight, c.height) << c.mode;
    EXPECT_EQ(a7.m_uiCgVideoMode, c.mode);
  }
  // Mode 12 comes before mode 1 on the same object, so the interlaced flag is seen to go from 0 to
  // 1 and not just to keep its first value.
  EXPECT_EQ(xilinx.SetCgVideoMode(12), 1u);
  EXPECT_EQ(xilinx.m_uiCgWidth, 1280u);
  EXPECT_EQ(xilinx.m_uiCgHeight, 720u);
  EXPECT_EQ(xilinx.m_uiInterlaced, 0u);
  EXPECT_EQ(xilinx.SetCgVideoMode(1), 1u);
  EXPECT_EQ(xilinx.m_uiInterlaced, 1u);
  EXPECT_EQ(xilinx.m_uiCgHeight, 576u);
}

TEST_F(ModeCgTest, RowSegmentsEndAtTheWidthAndRectanglesAtTheirBounds) {
  ScriptedA7Board board;
  CPxRaRevevoZOMainFuncBase a7(0, &board);
  XilinxCardMainFunc xilinx(0, &board);
  a7.SetCgVideoMode(0);
  xilinx.SetCgVideoMode(0);
  auto a7buffer = attach(a7);
  auto xbuffer = attach(xilinx);
  std::vector<uint32_t> pixels(4 * 720 * 488, 7);
  const uint32_t w = 720, h = 488;
  // Columns 700 to 719 end exactly at the width. One pixel more would end at 721, and the call is
  // refused rather than shortened.
  EXPECT_EQ(a7.GetModeCgRowSegment(w - 20, 3, 20, pixels.data()), 1u);
  EXPECT_EQ(a7.GetModeCgRowSegment(w - 20, 3, 21, pixels.data()), 0u);
  EXPECT_EQ(a7.SetModeCgRowSegment(w - 20, 3, 20, pixels.data()), 1u);
  EXPECT_EQ(a7.SetModeCgRowSegment(w - 20, 3, 21, pixels.data()), 0u);
  // A start at the width is refused even for a count of 0, so checking the end alone would not be
  // enough.
  EXPECT_EQ(a7.GetModeCgRowSegment(w, 3, 0, pixels.data()), 0u);
  EXPECT_EQ(xilinx.GetModeCgRowSegment(w - 20, 3, 20, pixels.data()), 1u);
  EXPECT_EQ(xilinx.GetModeCgRowSegment(w - 20, 3, 21, pixels.data()), 0u);
  EXPECT_EQ(a7.GetModeCgColumnSegment(5, h - 10, 10, pixels.data()), 1u);
  EXPECT_EQ(a7.GetModeCgColumnSegment(5, h - 10, 11, pixels.data()), 0u);
  EXPECT_EQ(a7.GetModeCgColumn(w, pixels.data()), 0u);
  EXPECT_EQ(a7.GetModeCgLayer(pixels.data(), 4), 0u);
  // Rectangles read down through the four layers but write within one.
  EXPECT_EQ(a7.GetModeCgRect(0, 0, 8, 4 * h, pixels.data()), 1u);
  // 1 + 4 x 488 = 1,953 rows, one past the 1,952 of the four layers.
  EXPECT_EQ(a7.GetModeCgRect(0, 1, 8, 4 * h, pixels.data()), 0u);
  EXPECT_EQ(a7.GetModeCgRect(w - 8, 0, 9, 1, pixels.data()), 0u);
  EXPECT_EQ(a7.SetModeCgRect(0, 0, 8, h, pixels.data()), 1u);
  EXPECT_EQ(a7.SetModeCgRect(0, 1, 8, h, pixels.data()), 0u);
  // In mode 0 the two bases differ in height, so the Xilinx bounds have to come from the object
  // and not from h, which is 488.
  const uint32_t xh = xilinx.m_uiCgHeight;  // 480 lines from the SDK's frame-size helper
  EXPECT_EQ(xilinx.GetModeCgRect(0, 0, 8, 4 * xh, pixels.data()), 1u);
  EXPECT_EQ(xilinx.GetModeCgRect(0, 1, 8, 4 * xh, pixels.data()), 0u);
  EXPECT_EQ(xilinx.SetModeCgRect(0, 1, 8, xh, pixels.data()), 0u);
  EXPECT_EQ(xilinx.UpdateModeCgRect(0, 0, 8, xh, pixels.data(), 99), 1u);
}

TEST_F(ModeCgTest, A7RectangleOfTwoRowsCopiesOneBlockToTheStart) {
  ScriptedA7Board board;
  CPxRaRevevoZOMainFuncBase a7(0, &board);
  a7.SetCgVideoMode(0);
  auto buffer = attach(a7);
  const uint32_t w = 6;
  std::vector<uint32_t> pixels(2 * w);
  for (uint32_t i = 0; i < pixels.size(); ++i) pixels[i] = 100 + i;
  // With two rows the A7 base copies 6 x 2 = 12 words in one run to words 0 to 11; x and y play no
  // part in the address.
  EXPECT_EQ(a7.SetModeCgRect(30, 40, w, 2, pixels.data()), 1u);
  for (uint32_t i = 0; i < 2 * w; ++i) EXPECT_EQ(buffer[i], 100 + i);
  // (30, 40) is word 40 x 720 + 30 = 28,830, which the two-row copy must leave alone.
  EXPECT_EQ(buffer[40 * 720 + 30], 0u);
  // One row goes to (x, y) from the start of the buffer.
  EXPECT_EQ(a7.SetModeCgRect(30, 40, w, 1, pixels.data()), 1u);
  EXPECT_EQ(buffer[40 * 720 + 30], 100u);

  // The Xilinx base copies row by row to (x, y).
  XilinxCardMainFunc xilinx(0, &board);
  xilinx.SetCgVideoMode(0);
  auto xbuffer = attach(xilinx);
  EXPECT_EQ(xilinx.SetModeCgRect(30, 40, w, 2, pixels.data()), 1u);
  EXPECT_EQ(xbuffer[0], 0u);
  EXPECT_EQ(xbuffer[40 * 720 + 30], 100u);
  // The second row lands one full line of 720 words further on, at word 29,550, and starts with
  // the seventh source pixel, 106.
  EXPECT_EQ(xbuffer[41 * 720 + 30], 100u + w);
}

TEST_F(ModeCgTest, AccessesStayInsideTheMappedViewOrFail) {
  ScriptedA7Board board;
  CPxRaRevevoZOMainFuncBase a7(0, &board);
  a7.SetCgVideoMode(0);
  // A 4,096-byte view: the first rows only.
  auto buffer = attach(a7, 1024);
  std::vector<uint32_t> pixels(720 * 576, 1);
  uint32_t value = 0;
  // A pixel is addressed as y x 720 + x, and x is not held to the width: 1023 in row 0 is accepted
  // as the last word of the view. The read below reaches the same word as 720 + 303.
  EXPECT_EQ(a7.SetModeCgPixel(1023, 0, 5), 1u);
  EXPECT_EQ(a7.GetModeCgPixel(303, 1, &value), 1u);  // word 1023
  EXPECT_EQ(value, 5u);
  EXPECT_EQ(a7.SetModeCgPixel(304, 1, 5), 0u);  // word 1024
  EXPECT_EQ(a7.GetModeCgPixel(-1, 0, &value), 0u);
  // Row 1 covers words 720 to 1,439. It starts inside the view but ends past word 1,023, so the
  // whole row is refused.
  EXPECT_EQ(a7.SetModeCgRow(1, pixels.data()), 0u);
  EXPECT_EQ(a7.GetModeCgLayer(pixels.data(), 0), 0u);
  EXPECT_EQ(a7.SetModeCgRect(0, 0, 720, 2, pixels.data()), 0u);
  // The column steps 720 words per row, so row 2 at word 1,440 is already outside the view.
  EXPECT_EQ(a7.GetModeCgColumn(0, pixels.data()), 0u);
  EXPECT_EQ(a7.ClearCurrentScreen(), 1u);

  // No buffer: every access fails.
  a7.m_pCgBuffer = nullptr;
  EXPECT_EQ(a7.GetModeCgPixel(0, 0, &value), 0u);
  EXPECT_EQ(a7.SetModeCgRect(0, 0, 1, 1, pixels.data()), 0u);

  // Past the five planes of a full-size buffer.
  a7.m_pCgBuffer = buffer.data();
  // The view is declared far larger than the vector, so only the limit of five planes can refuse
  // the read. Row 5 x 488 starts at word 1,756,800, the first one past them.
  a7.m_ullCgViewWords = 1ull << 40;
  EXPECT_EQ(a7.GetModeCgPixel(0, 5 * 488, &value), 0u);
}

TEST_F(ModeCgTest, A7BaseDiffersFromTheRootOnFieldEventsAndReadsNoUnmappedFrame) {
  ScriptedA7Board board;
  CPxRaRevevoZOMainFuncBase a7(0, &board);
  // A marker value, not a real handle: it must still be there after the refused request.
  HANDLE event = reinterpret_cast<HANDLE>(0x9);
  EXPECT_EQ(a7.CloseFieldEvent(nullptr), 1u);
  EXPECT_EQ(a7.GetFieldInterruptEvent(u"x", &event), 0u);
  EXPECT_EQ(event, reinterpret_cast<HANDLE>(0x9));
  uint32_t frame[4] = {};
  EXPECT_EQ(a7.ReadCardFrame(frame), 0u);
  EXPECT_EQ(a7.EnableSimulation(), 1u);
  EXPECT_EQ(a7.m_uiNoHardware, 1u);
}

}  // namespace
