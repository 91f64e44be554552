// The capture's accounts fed with runs that agree and runs that do not: the pin's drop count
// against the missing intervals of the time stamps, the WAV and the audio lost against the span
// (the late start of the audio counted lost), and the audio's run on after the video's last frame.
#include "tools/plivexhost/capture_checks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace plivexhost {
namespace {

constexpr int64_t kMs = 10000;  // 100-ns units
constexpr int64_t kBlock = AudioSpan::kBlock;
constexpr size_t kBlockBytes = 1920;  // 10 ms of 48 kHz stereo 16-bit PCM

TEST(CaptureChecks, ThePinsDropCountMustEqualTheIntervalsMissingFromTheStamps) {
  const struct {
    bool all_stamped;
    int64_t reported, missing;
    bool agree;
  } cases[] = {
      {true, 0, 0, true},  {true, 3, 3, true},  {true, 0, 2, false},
      {true, 4, 1, false}, {false, 0, 2, true},  // frames without stamps: nothing to hold the count against
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.reported) + " reported, " + std::to_string(c.missing) + " missing");
    const std::string d = stamp_drops_difference(c.all_stamped, c.reported, c.missing);
    EXPECT_EQ(d.empty(), c.agree) << d;
    if (!c.agree) EXPECT_NE(d.find("disagrees with the time stamps"), std::string::npos) << d;
  }
}

// The stamps against the file's rate: no two closer than the whole card frames its interval holds,
// and their span the frames and the pin's drops after the first times the interval.
TEST(CaptureChecks, TheStampsKeepTheFilesRateAndSpanItsDuePeriods) {
  // Stamps of card frames `period` apart (rounded), the numbers given.
  auto card_frames = [](double period, std::vector<int64_t> numbers) {
    std::vector<int64_t> out;
    for (int64_t n : numbers) out.push_back(std::llround(double(n) * period));
    return out;
  };
  auto every = [](int64_t from, int64_t step, int count) {
    std::vector<int64_t> out;
    for (int i = 0; i < count; i++) out.push_back(from + i * step);
    return out;
  };
  std::vector<int64_t> sixty_at_thirty;
  for (int64_t n = 0; n < 120; n += 2) sixty_at_thirty.push_back(n);
  std::vector<int64_t> fifty_at_25_mixed;  // steps of one and two card frames, the file at 25 fps
  for (int64_t n = 0, i = 0; i < 60; i++, n += i % 3 == 0 ? 1 : 2) fifty_at_25_mixed.push_back(n);
  const struct {
    const char* what;
    int64_t interval, card;
    std::vector<int64_t> stamps;
    int64_t reported;         // the pin's drops after the first frame
    const char* difference;   // "" when the stamps keep the rate
  } cases[] = {
      {"50 at 25", 400000, 200000, every(0, 400000, 60), 0, ""},
      {"60 at 30", 333333, 166667, card_frames(1e7 / 60, sixty_at_thirty), 0, ""},
      {"50 at 25, a due period dropped", 400000, 200000, {0, 400000, 1200000, 1600000}, 1, ""},
      {"60 at 25, the frame nearest each due time", 400000, 166667, card_frames(1e7 / 60, {0, 2, 5, 7, 10, 12}), 0,
       ""},
      {"25 at 25, the card's interval not known", 400000, 0, every(0, 400000, 10), 0, ""},
      {"50 at 25, steps of one card frame", 400000, 200000, card_frames(200000, fifty_at_25_mixed), 0,
       "frames come faster than the file's rate: frames 2 and 3 are stamped 20.000 ms apart, the file's interval is "
       "40.000 ms (2 of the card's frames of 20.000 ms)"},
      {"60 at 30, a step of one card frame", 333333, 166667, card_frames(1e7 / 60, {0, 2, 3, 5}), 0,
       "frames 1 and 2 are stamped 16.667 ms apart"},
      {"25 at 25, the card's interval not known, a short step", 400000, 0, {0, 400000, 700000}, 0,
       "frames 1 and 2 are stamped 30.000 ms apart, the file's interval is 40.000 ms"},
      {"50 at 25, a dropped due period not counted", 400000, 200000, {0, 400000, 1200000, 1600000}, 0,
       "the stamps span 0.1600 s over 4 frames; 4 frames and 0 dropped after the first at the file's 40.000 ms make "
       "0.1200 s"},
      // Three card frames a step: each rounds to two due periods, one dropped, yet the file runs slow.
      {"50 at 25, steps of a due period and a half", 400000, 200000, every(0, 600000, 5), 4,
       "the stamps span 0.2400 s over 5 frames; 5 frames and 4 dropped after the first"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    StampRate rate(c.interval, c.card);
    for (int64_t t : c.stamps) rate.add(t + 123456789);
    const std::string d = rate.difference(true, c.reported);
    if (*c.difference == 0)
      EXPECT_EQ(d, "");
    else
      EXPECT_NE(d.find(c.difference), std::string::npos) << d;
    EXPECT_EQ(rate.difference(false, c.reported), "") << "frames without stamps: nothing to hold them against";
  }
}

// One run of blocks into a span: each stretch [from, to) of 10-ms blocks, flagged or not as
// following a gap at its first block.
struct Stretch {
  int64_t from, to;
  bool flagged;
};

struct Fed {
  AudioSpan span;
  size_t wav_bytes = 0;
};

Fed feed(int64_t end, const std::vector<Stretch>& stretches, int64_t start = 0) {
  Fed f;
  f.span.set_start(start);
  f.span.set_end(end);
  for (const Stretch& s : stretches)
    for (int64_t t = s.from; t < s.to; t += kBlock) {
      const AudioSpan::Placement p = f.span.add(true, t, kBlock, s.flagged && t == s.from, kBlockBytes);
      f.wav_bytes += p.silence + (kBlockBytes - std::min(p.skip, kBlockBytes));
    }
  return f;
}

TEST(CaptureChecks, TheWavAndTheAudioLostMakeUpTheSpan) {
  constexpr int64_t kSpan = 3000 * kMs;
  const struct Case {
    const char* what;
    std::vector<Stretch> stretches;
    bool accounted;
    int64_t lost, opening;
  } cases[] = {
      {"every block", {{0, kSpan, false}}, true, 0, 0},
      {"blocks on past the span's end", {{0, kSpan + 50 * kMs, false}}, true, 0, 0},
      {"blocks from before the span", {{-30 * kMs, kSpan, false}}, true, 0, 0},
      {"the first block 1.44 s late", {{1440 * kMs, kSpan, false}}, true, 1440 * kMs, 1440 * kMs},
      {"a flagged gap", {{0, 1000 * kMs, false}, {1500 * kMs, kSpan, true}}, true, 500 * kMs, 0},
      {"a late start and a flagged gap", {{200 * kMs, 1000 * kMs, false}, {1500 * kMs, kSpan, true}}, true,
       700 * kMs, 200 * kMs},
      {"a gap the pin did not flag", {{0, 1000 * kMs, false}, {1500 * kMs, kSpan, false}}, false, 0, 0},
      {"the blocks end before the span", {{0, kSpan - 100 * kMs, false}}, false, 0, 0},
      {"one block short of the span's end", {{0, kSpan - kBlock, false}}, true, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fed f = feed(kSpan, c.stretches);
    const std::string d = f.span.difference();
    EXPECT_EQ(d.empty(), c.accounted) << d;
    EXPECT_EQ(f.span.lost(), c.lost);
    EXPECT_EQ(f.span.opening(), c.opening);
  }
  // The late start is silence in the WAV, which starts where the video does.
  const Fed late = feed(kSpan, {{1440 * kMs, kSpan, false}});
  EXPECT_EQ(late.wav_bytes, size_t(kSpan / kBlock) * kBlockBytes);
  EXPECT_EQ(late.span.first_time(), 1440 * kMs);
  // Without a span's end nothing is held against it.
  Fed open;
  open.span.add(true, 1440 * kMs, kBlock, false, kBlockBytes);
  EXPECT_EQ(open.span.difference(), "");
}

// The video's first frame is stamped 0.509 s: the WAV starts there, whatever came before it left
// out (the block it falls in cut at it), the stretch from it to the first block after it silence
// and lost, and a gap the pin flagged counted from the WAV's start on, never twice.
TEST(CaptureChecks, TheWavStartsAtTheFirstFramesStamp) {
  constexpr int64_t kStart = 509 * kMs, kEnd = 3000 * kMs;
  const struct Case {
    const char* what;
    std::vector<Stretch> stretches;
    int64_t opening, flagged_lost;
  } cases[] = {
      {"blocks from time 0", {{0, kEnd, false}}, 0, 0},
      {"the first block after the first frame", {{700 * kMs, kEnd, false}}, 191 * kMs, 0},
      {"blocks before it, then a flagged gap across it", {{0, 300 * kMs, false}, {800 * kMs, kEnd, true}}, 291 * kMs, 0},
      {"a flagged gap after it", {{0, 600 * kMs, false}, {800 * kMs, kEnd, true}}, 0, 200 * kMs},
      {"a flagged gap before it", {{0, 200 * kMs, false}, {400 * kMs, kEnd, true}}, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Fed f = feed(kEnd, c.stretches, kStart);
    EXPECT_EQ(f.span.difference(), "");
    EXPECT_EQ(f.span.opening(), c.opening);
    EXPECT_EQ(f.span.flagged_lost(), c.flagged_lost);
    // What the WAV holds and what was lost inside it are the span from the first frame on.
    const size_t gap_bytes = size_t(c.flagged_lost / kBlock) * kBlockBytes;
    const size_t span_bytes = size_t((kEnd - kStart) * 48000 / 10000000) * 4;
    EXPECT_EQ(f.wav_bytes + gap_bytes, span_bytes);
  }
  // The WAV's samples: each block carries the source's sample numbers (its stamp x 48 kHz on),
  // placed as the span says. From the first frame's stamp on each WAV sample is the one due at its
  // time: silence up to the first block, then the source's numbers from there.
  for (const int64_t first_block : {int64_t{0}, 300 * kMs, 509 * kMs, 700 * kMs}) {
    SCOPED_TRACE("the first block at " + std::to_string(first_block / kMs) + " ms");
    AudioSpan span;
    span.set_start(kStart);
    span.set_end(kEnd);
    std::vector<int64_t> wav;  // the source's sample number of each WAV sample, -1 for silence
    for (int64_t t = first_block; t < kEnd; t += kBlock) {
      const AudioSpan::Placement p = span.add(true, t, kBlock, false, kBlockBytes);
      wav.insert(wav.end(), p.silence / 4, -1);
      for (size_t i = p.skip / 4; i < kBlockBytes / 4; i++) wav.push_back(t * 48000 / 10000000 + int64_t(i));
    }
    const int64_t start = kStart * 48000 / 10000000, opening = std::max<int64_t>(first_block * 48000 / 10000000 - start, 0);
    // At least the span, the last block kept whole.
    const size_t samples = size_t((kEnd - kStart) * 48000 / 10000000);
    ASSERT_GE(wav.size(), samples);
    ASSERT_LT(wav.size(), samples + kBlockBytes / 4);
    for (size_t k = 0; k < wav.size(); k++)
      ASSERT_EQ(wav[k], int64_t(k) < opening ? -1 : start + int64_t(k)) << "WAV sample " << k;
  }
  // A start set once a block opened the WAV moves nothing.
  Fed f = feed(kEnd, {{0, kEnd, false}}, kStart);
  f.span.set_start(0);
  EXPECT_EQ(f.span.start(), kStart);
}

TEST(CaptureChecks, TheAudioRunsOnAfterTheVideoWhileBlocksComeBoundedInAll) {
  // At `now`, the blocks taken come every `every` from the start up to `until` (0: none come).
  const auto waits_at = [](int64_t now, int64_t every, int64_t until) {
    TailWait wait(0, 5, 1.0);
    bool on = true;
    for (int64_t t = 0; t <= now && on; t += 10 * kMs) {
      const uint64_t blocks = 5 + (every ? uint64_t(std::min(t, until) / every) : 0);
      on = wait.goes_on(t, blocks);
    }
    return on;
  };
  // No block after the video's end: a second.
  EXPECT_TRUE(waits_at(1000 * kMs, 0, 0));
  EXPECT_FALSE(waits_at(1010 * kMs, 0, 0));
  // Blocks for 2.5 s: a second after the last.
  EXPECT_TRUE(waits_at(3400 * kMs, kBlock, 2500 * kMs));
  EXPECT_FALSE(waits_at(3600 * kMs, kBlock, 2500 * kMs));
  // Blocks that keep coming: ten seconds in all.
  EXPECT_TRUE(waits_at(10000 * kMs, kBlock, INT64_MAX));
  EXPECT_FALSE(waits_at(10010 * kMs, kBlock, INT64_MAX));

  // The wait is over once the blocks reach the span's end.
  AudioSpan span;
  span.set_end(100 * kMs);
  EXPECT_FALSE(span.reached_end());
  for (int64_t t = 0; t < 90 * kMs; t += kBlock) span.add(true, t, kBlock, false, kBlockBytes);
  EXPECT_FALSE(span.reached_end());
  span.add(true, 90 * kMs, kBlock, false, kBlockBytes);
  EXPECT_TRUE(span.reached_end());
}

}  // namespace
}  // namespace plivexhost
