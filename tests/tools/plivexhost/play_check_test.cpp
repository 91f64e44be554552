// The check of what a card's output played against what the playback pins were handed: the audio
// is placed by the pins' counts, so that signals whose blocks repeat (a sine whose period divides
// the block, a sawtooth) pass when they played right and fail when a block went missing uncounted,
// came twice or came from elsewhere.
#include "tools/plivexhost/play_check.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace plivexhost {
namespace {

constexpr uint64_t kBlock = OutputCheck::kCardAudioFrames;
constexpr uint64_t kGiven = 96000;  // 2 s
constexpr uint64_t kFirst = 9600;   // the pins' start window: 0.2 s
constexpr uint64_t kHanded = (kGiven - kFirst) / kBlock;

struct Signal {
  const char* name;
  std::function<int16_t(uint64_t)> sample;
};

int16_t sine(double hz, uint64_t n) { return int16_t(std::lround(12000.0 * std::sin(2.0 * M_PI * hz * double(n) / 48000.0))); }

const Signal kSignals[] = {
    {"440 Hz", [](uint64_t n) { return sine(440, n); }},
    {"1 kHz", [](uint64_t n) { return sine(1000, n); }},
    {"997 Hz", [](uint64_t n) { return sine(997, n); }},
    {"1-ms sawtooth", [](uint64_t n) { return int16_t(int64_t(n % 48) * 1000 - 24000); }},
    {"noise", [](uint64_t n) { return int16_t((n * 2654435761u ^ (n >> 7) * 40503u) >> 3); }},
    {"silence", [](uint64_t) { return int16_t(0); }},
    {"0.35 s of silence, then a ramp", [](uint64_t n) { return int16_t(n < 16800 ? 0 : 1 + n % 30000); }},
};

// One case: the blocks the output played (indices of the blocks handed over; -1 a silent block,
// -2 a block one frame short), the frames counted dropped, and whether the check passes; of
// silence, which the output's opening and end hold too, whether it passes.
struct Case {
  const char* what;
  std::vector<int64_t> played;
  uint64_t lost;
  bool passes;
  bool silence_passes;
};

std::vector<int64_t> blocks(std::initializer_list<std::pair<int64_t, int64_t>> runs) {
  std::vector<int64_t> out;
  for (auto [from, to] : runs)
    for (int64_t b = from; b < to; b++) out.push_back(b);
  return out;
}

TEST(PlayCheck, TheAudioIsPlacedByThePinsCountsForAnySignal) {
  const int64_t h = int64_t(kHanded);
  const Case cases[] = {
      {"every block", blocks({{0, h}}), 0, true, true},
      {"every block, silence after", [&] { auto b = blocks({{0, h}}); b.insert(b.end(), {-1, -1}); return b; }(), 0,
       true, true},
      {"the output's opening silence, then every block",
       [&] { auto b = blocks({{0, h}}); b.insert(b.begin(), {-1, -1}); return b; }(), 0, true, true},
      {"block 7 dropped and counted", blocks({{0, 7}, {8, h}}), kBlock, true, true},
      {"blocks 3 and 30 dropped and counted", blocks({{0, 3}, {4, 30}, {31, h}}), 2 * kBlock, true, true},
      {"block 7 lost uncounted", blocks({{0, 7}, {8, h}}), 0, false, false},
      {"opening silence, then block 7 lost uncounted",
       [&] { auto b = blocks({{0, 7}, {8, h}}); b.insert(b.begin(), -1); return b; }(), 0, false, true},
      {"the first block lost uncounted", blocks({{1, h}}), 0, false, false},
      {"two blocks lost, one counted", blocks({{0, 7}, {8, 20}, {21, h}}), kBlock, false, false},
      {"block 7 twice", blocks({{0, 8}, {7, h}}), 0, false, true},
      {"block 7 twice, one block counted dropped", blocks({{0, 8}, {7, h}}), kBlock, false, true},
      {"a block one frame short", [&] { auto b = blocks({{0, h}}); b[5] = -2; return b; }(), 0, false, true},
  };
  for (const Signal& s : kSignals) {
    SCOPED_TRACE(s.name);
    const OutputCheck::Given given = [&](uint64_t n, uint8_t* out) {
      const int16_t v = n < kGiven ? s.sample(n) : 0, w = int16_t(-v);
      std::memcpy(out, &v, 2);
      std::memcpy(out + 2, &w, 2);
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      OutputCheck check([](const std::vector<uint8_t>&) { return int64_t(-1); });
      for (int64_t b : c.played) {
        std::vector<uint8_t> pcm(kBlock * 4, 0);
        if (b >= 0)
          for (uint64_t i = 0; i < kBlock; i++) given(kFirst + uint64_t(b) * kBlock + i, &pcm[4 * i]);
        if (b == -2) pcm.resize(pcm.size() - 4);
        check.played(pcm.data(), pcm.size() / 4);
      }
      const std::string difference = check.difference(0, kGiven, kFirst, c.lost, given);
      const bool passes = std::string(s.name) == "silence" ? c.silence_passes : c.passes;
      if (passes)
        EXPECT_EQ(difference, "");
      else
        EXPECT_NE(difference, "");
    }
  }
}

// The frames: each handed frame shown once, in order, after the black picture; one that never
// came out is a difference unless it was counted dropped, and one shown twice always is.
TEST(PlayCheck, EveryFrameNotDroppedIsShownOnceInOrder) {
  const auto frame = [](uint8_t level) { return std::vector<uint8_t>(64, level); };
  const OutputCheck::Key key = [](const std::vector<uint8_t>& f) { return f.empty() || f[0] == 16 ? -1 : int64_t(f[0]); };
  const OutputCheck::Given silence = [](uint64_t, uint8_t* out) { std::memset(out, 0, 4); };
  const struct {
    std::vector<uint8_t> shown;  // levels; 16 with chroma 128: the black picture
    uint32_t dropped;
    const char* says;  // "" when the check passes
  } cases[] = {
      {{16, 40, 41, 42, 43}, 0, ""},
      {{16, 40, 42, 43}, 1, ""},
      {{16, 40, 42, 43}, 0, "frame 2 never came out (3 of 4 frames shown, 0 dropped)"},
      {{40, 41, 41, 42, 43}, 0, "output frame 3 shows frame 2 again (after frame 2)"},
      {{40, 41, 42, 43}, 1, "1 frames were dropped, 0 never came out"},
  };
  for (const auto& c : cases) {
    OutputCheck check(key);
    for (uint8_t level : {40, 41, 42, 43}) check.handed(level);
    for (uint8_t level : c.shown) {
      std::vector<uint8_t> f = frame(level);
      if (level == 16)
        for (size_t i = 1; i < f.size(); i += 2) f[i] = 128;
      check.shown(f);
    }
    EXPECT_EQ(check.difference(c.dropped, 0, 0, 0, silence), c.says);
  }
}

}  // namespace
}  // namespace plivexhost
