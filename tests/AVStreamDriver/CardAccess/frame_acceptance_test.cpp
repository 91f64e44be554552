// The rate rules of a slower target: the channel's and the second pin's pass one frame a due
// period on a grid fixed from the first frame, the one nearest each due time; a due time with no
// frame near it passes nothing, late frames do not move the grid.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/capture_request.h"
#include "AVStreamDriver/CardAccess/config.h"
#include "tests/support/kernel_fixture.h"

namespace {

struct GridRow {
  const char* name;
  double period;             // the card's frames, 100-ns units (stamps rounded)
  LONGLONG interval;         // the target's
  std::set<int> lost;        // source frames never offered
  int shift_from;            // from this source frame on the stamps lie `shift` later (0: none)
  double shift;
  std::vector<int> passed;   // the source frames passed, the first of them
};

void PrintTo(const GridRow& row, std::ostream* os) { *os << row.name; }

const GridRow kGridRows[] = {
    {"50 to 25", 200000, 400000, {}, 0, 0, {0, 2, 4, 6, 8, 10}},
    {"60 to 30", 1e7 / 60, 333333, {}, 0, 0, {0, 2, 4, 6, 8, 10}},
    // A lost frame at a due time leaves its due period empty: the frame after it is no substitute.
    {"60 to 30, a due frame lost", 1e7 / 60, 333333, {4}, 0, 0, {0, 2, 6, 8, 10}},
    {"50 to 25, two due frames lost", 200000, 400000, {2, 4}, 0, 0, {0, 6, 8, 10}},
    // Not a whole number of the card's frames: the frame nearest each due time.
    {"60 to 25", 1e7 / 60, 400000, {}, 0, 0, {0, 2, 5, 7, 10, 12, 14, 17}},
    // Frames lost for three due periods, the first seen after them between due times: the grid
    // holds.
    {"60 to 25, three due periods lost", 1e7 / 60, 400000, {3, 4, 5, 6, 7, 8, 9, 10}, 0, 0, {0, 2, 12, 14, 17}},
    // The stamps a few units off the grid still fall to their due times.
    {"50 to 25, stamps 300 units early", 200000, 400000, {}, 1, -300, {0, 2, 4, 6}},
    // Frames lost for three due periods, the first seen after them between due times: the grid
    // holds, the next frame near a due time passes.
    {"50 to 25, three due periods lost", 200000, 400000, {2, 3, 4, 5, 6}, 0, 0, {0, 8, 10, 12}},
    // No frame seen for more than eight due periods (a late thread), the first seen after them
    // between due times on the input's frame grid: the grid holds.
    {"50 to 25, frames unseen for ten due periods", 200000, 400000,
     {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22}, 0, 0, {0, 24, 26, 28}},
    // The input stopped for more than eight due periods and came back off the grid: the grid starts
    // anew on its first frame.
    {"50 to 25, input back moved", 200000, 400000, {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21},
     22, 120000, {0, 2, 22, 24, 26}},
    {"25 at 25", 400000, 400000, {}, 0, 0, {0, 1, 2, 3, 4, 5}},
};

// The source frames of `count` the rule passes; `pin`: the second pin's rule, else the channel's.
std::vector<int> passed(const GridRow& row, bool pin, int count) {
  CConfig ch;
  ch.card_frame_interval = ch.card_frame_period = (uint32_t)std::llround(row.period);
  CaptureRequest request{};
  if (pin) {
    // The channel's target is the card's own rate: only the pin's rule thins.
    ch.set_target_time(nullptr, (LONG)ch.card_frame_period);
    request.frame_interval = row.interval;
  } else {
    ch.set_target_time(nullptr, (LONG)row.interval);
  }
  LONGLONG due = 0;
  std::vector<int> out;
  for (int n = 0; n < count; n++) {
    if (row.lost.count(n)) continue;
    const double shift = row.shift_from != 0 && n >= row.shift_from ? row.shift : 0;
    const LONGLONG t = 10000000 + std::llround(n * row.period + shift);
    request.card.frame_time = t;
    if (!(pin ? ch.is_pin_rate_skip(&request) : ch.skip_rule(&due, t))) out.push_back(n);
  }
  return out;
}

class GridRule : public KernelTest, public ::testing::WithParamInterface<GridRow> {};

TEST_P(GridRule, PassesOneFrameADuePeriod) {
  const GridRow& row = GetParam();
  for (bool pin : {false, true}) {
    SCOPED_TRACE(pin ? "the second pin's rule" : "the channel's rule");
    const int span = row.passed.back() + 1;
    std::vector<int> got = passed(row, pin, span);
    EXPECT_EQ(got, row.passed);
  }
}

// Over an hour of frames the grid stays on the input's: 60 to 30 takes every second frame though
// the target's 333333 against the two frames' 333333.3 moves the grid 0.3 units a frame.
class GridRuleLongRun : public KernelTest {};

TEST_F(GridRuleLongRun, StaysOnTheInputsFrames) {
  const GridRow row{"60 to 30", 1e7 / 60, 333333, {}, 0, 0, {0}};
  for (bool pin : {false, true}) {
    SCOPED_TRACE(pin ? "the second pin's rule" : "the channel's rule");
    const std::vector<int> got = passed(row, pin, 60 * 3600);
    ASSERT_EQ(got.size(), 30u * 3600u);
    for (size_t i = 1; i < got.size(); i++) ASSERT_EQ(got[i] - got[i - 1], 2) << "after source frame " << got[i - 1];
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, GridRule, ::testing::ValuesIn(kGridRows),
                         [](const ::testing::TestParamInfo<GridRow>& info) {
                           std::string out;
                           for (const char* c = info.param.name; *c; c++)
                             if (std::isalnum(static_cast<unsigned char>(*c))) out += *c;
                           return out;
                         });

}  // namespace
