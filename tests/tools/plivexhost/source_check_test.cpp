// The host's check of a captured file against the source it connected: the source's size and
// rate, and its frames each once, in order.
#include "tools/plivexhost/source_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/signal_check.h"

namespace plivexhost {
namespace {

constexpr uint32_t kMode = 12;  // 720p30

// Starts `check` on 720p30 and gives it frames carrying `frames` (-1: a grey frame, no number).
void feed(SourceCheck* check, const cardsim::SignalMode& mode, const std::vector<int64_t>& frames) {
  check->start("720p30", mode, PixelFormat::YUY2, mode.width, mode.height, 333333, 0);
  for (int64_t n : frames) {
    std::vector<uint8_t> frame = signalcheck::reference(kMode, 16, uint32_t(n < 0 ? 0 : n));
    if (n < 0)
      for (size_t i = 0; i < frame.size(); i += 2) frame[i] = 128;
    check->frame(frame.data(), frame.size());
  }
}

struct Case {
  const char* what;
  std::vector<int64_t> frames;  // source frame numbers as the file holds them; -1: a grey frame
  const char* difference;       // "" when the file holds the source
};

TEST(SourceCheck, TheFileHoldsEachSourceFrameOnceInOrder) {
  cardsim::SignalMode mode;
  ASSERT_TRUE(cardsim::SignalSource::ModeOf(kMode, &mode));
  const Case cases[] = {
      {"in order", {1, 2, 3, 4}, ""},
      {"with frames missed", {1, 2, 5, 9}, ""},
      {"settling on the no-signal picture first", {-1, 0, 0, 3, 4}, ""},
      {"a frame repeated", {0, 1, 1, 2, 2, 3, 15}, "frame 2 repeats source frame 1"},
      {"a frame out of order", {1, 3, 2}, "frame 2 is source frame 2, after source frame 3"},
      {"a picture without the source's band", {1, 2, -1}, "frame 2 of the file carries no frame number of the source"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceCheck check;
    feed(&check, mode, c.frames);
    const std::string d = check.difference();
    if (*c.difference == 0) {
      EXPECT_EQ(d, "");
    } else {
      EXPECT_EQ(d, std::string("the input carries 720p30 (1280x720 at 30 fps); ") + c.difference);
    }
  }
}

TEST(SourceCheck, TheFileHasTheSourcesSizeAndRate) {
  cardsim::SignalMode mode;
  ASSERT_TRUE(cardsim::SignalSource::NamedMode("NTSC", &mode));
  const struct {
    uint32_t width, height;
    int64_t interval;
    uint32_t narrower;
    const char* difference;
    int64_t pin_interval = 0;  // the rate the pin asked (0: it follows the input)
    bool size_asked = false;   // the size the pin asked, which the card scales to
  } cases[] = {
      {720, 480, 333667, 0, ""},
      {720, 480, 333333, 0, ""},  // the 1000/1001 twin, as a receiver may report it
      {720, 576, 400000, 0, "the file holds 720x576 frames"},
      {1920, 1080, 333667, 0, "the file holds 1920x1080 frames"},
      {712, 480, 333667, 8, ""},  // a crop the run has said
      {712, 480, 333667, 0, "the file holds 712x480 frames"},
      {720, 480, 400000, 0, "the file runs at 25 fps"},
      // A size asked is the card's scaling; a slower rate asked, the pin's due times.
      {1280, 720, 333667, 0, "", 333667, true},
      {720, 480, 400000, 0, "", 400000},
      {720, 480, 333667, 0, "", 333333},
      // The card makes no frame twice: a pin faster than the input gets the input's rate.
      {720, 480, 200000, 0, "the file runs at 50 fps", 200000, true},
      {720, 480, 400000, 0, "the file runs at 25 fps", 333333},
  };
  for (const auto& c : cases) {
    SourceCheck check;
    check.start("NTSC", mode, PixelFormat::I420, c.width, c.height, c.interval, c.narrower, c.pin_interval,
                c.size_asked);
    const std::string d = check.difference();
    if (*c.difference == 0)
      EXPECT_EQ(d, "") << c.width << "x" << c.height << " " << c.interval;
    else
      EXPECT_EQ(d, std::string("the input carries NTSC (720x480 at 29.97 fps); ") + c.difference);
  }
}

// A file in which no frame carries the source while one is connected is a card that showed no
// signal; with the input unplugged no frame may carry one.
TEST(SourceCheck, TheNoSignalPictureAloneIsNoCaptureOfAConnectedSource) {
  cardsim::SignalMode mode;
  ASSERT_TRUE(cardsim::SignalSource::ModeOf(kMode, &mode));
  const char* kNoSignal = "the input carries 720p30 (1280x720 at 30 fps); no frame of the file carries it: the card "
                          "showed no signal";
  const struct {
    const char* what;
    std::vector<int64_t> frames;  // -1: a grey frame, 0: a black band
    const char* connected;        // the difference with the source connected
    const char* some_source;      // with some source on every input, which one not known
    const char* unplugged;        // with the input unplugged
  } cases[] = {
      {"the no-signal picture throughout", {-1, 0, 0, -1}, kNoSignal,
       "every input carries a source; no frame of the file carries one: the card showed no signal", ""},
      {"the source after the no-signal picture", {-1, 0, 3, 4}, "", "",
       "the input is unplugged, yet frame 2 of the file carries source frame 3"},
      {"the source throughout", {5, 6}, "", "", "the input is unplugged, yet frame 0 of the file carries source frame 5"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (int how = 0; how < 3; how++) {
      SourceCheck check;
      if (how == 0) check.start("720p30", mode, PixelFormat::YUY2, mode.width, mode.height, 333333, 0);
      if (how == 1) check.start_some_source(PixelFormat::YUY2, mode.width, mode.height);
      if (how == 2) check.start_unplugged(PixelFormat::YUY2, mode.width, mode.height);
      for (int64_t n : c.frames) {
        std::vector<uint8_t> frame = signalcheck::reference(kMode, 16, uint32_t(n < 0 ? 0 : n));
        if (n < 0)
          for (size_t i = 0; i < frame.size(); i += 2) frame[i] = 128;
        check.frame(frame.data(), frame.size());
      }
      EXPECT_EQ(check.difference(), how == 0 ? c.connected : how == 1 ? c.some_source : c.unplugged) << how;
    }
  }
}

// A pin at half the source's rate gets every second source frame: the numbers step by two with
// none missing; a step of four is one frame missing.
TEST(SourceCheck, APinSlowerThanTheSourceStepsOverTheFramesItsDueTimesPass) {
  cardsim::SignalMode mode;
  ASSERT_TRUE(cardsim::SignalSource::ModeOf(kMode, &mode));
  const struct {
    std::vector<int64_t> frames;
    int64_t missing;
  } cases[] = {{{1, 3, 5, 7}, 0}, {{2, 4, 8, 10}, 1}, {{1, 3, 9}, 2}};
  for (const auto& c : cases) {
    SourceCheck check;
    check.start("720p30", mode, PixelFormat::YUY2, mode.width, mode.height, 666667, 0, 666667);
    for (int64_t n : c.frames) {
      std::vector<uint8_t> frame = signalcheck::reference(kMode, 16, uint32_t(n));
      check.frame(frame.data(), frame.size());
    }
    EXPECT_EQ(check.difference(), "");
    EXPECT_EQ(check.missing_numbers(), c.missing) << c.frames[1];
    EXPECT_EQ(check.drops_difference(0, c.missing, 1, 1), "");
  }
}

// A pin slower than the source never gets two frames closer than the whole source frames its
// interval holds: a smaller step is a file faster than its rate, named.
TEST(SourceCheck, APinSlowerThanTheSourceFailsAFileFasterThanItsRate) {
  cardsim::SignalMode mode;
  ASSERT_TRUE(cardsim::SignalSource::ModeOf(kMode, &mode));
  const struct {
    int64_t interval;
    std::vector<int64_t> frames;
    const char* difference;  // "" when the file keeps its rate
  } cases[] = {
      {666667, {1, 3, 5, 7}, ""},
      {666667, {1, 3, 4, 6}, "frame 2 is source frame 4, 1 after source frame 3: the frames come faster than the "
                             "file's 15 fps, whose interval holds 2 of the source's frames"},
      {1000000, {1, 4, 7, 10}, ""},
      {1000000, {1, 4, 6, 9}, "frame 2 is source frame 6, 2 after source frame 4: the frames come faster than the "
                              "file's 10 fps, whose interval holds 3 of the source's frames"},
      // 25 of 30: the frame nearest each due time, one or two source frames apart.
      {400000, {1, 2, 3, 4, 6, 7}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.interval) + " from source frame " + std::to_string(c.frames[0]));
    SourceCheck check;
    check.start("720p30", mode, PixelFormat::YUY2, mode.width, mode.height, c.interval, 0, c.interval);
    for (int64_t n : c.frames) {
      std::vector<uint8_t> frame = signalcheck::reference(kMode, 16, uint32_t(n));
      check.frame(frame.data(), frame.size());
    }
    const std::string d = check.difference();
    if (*c.difference == 0)
      EXPECT_EQ(d, "");
    else
      EXPECT_NE(d.find(c.difference), std::string::npos) << d;
  }
}

// The pin's drop counts against the numbers the frames carry: the numbers missing between the
// frames are the drops the pin reports after its first frame, and the first frame's number is the
// card's first after the run plus the drops the pin reports before it.
TEST(SourceCheck, ThePinsDropsAreTheMissingFrameNumbers) {
  cardsim::SignalMode mode;
  ASSERT_TRUE(cardsim::SignalSource::ModeOf(kMode, &mode));
  const struct {
    const char* what;
    std::vector<int64_t> frames;  // source frame numbers as the file holds them; -1: a grey frame
    int64_t before, between;      // the pin's counts
    int64_t after_run, latest;    // the card's first frame after the run (0: not known), up to latest
    const char* difference;       // "" when they agree
  } cases[] = {
      {"none missing", {1, 2, 3, 4}, 0, 0, 1, 1, ""},
      {"missing ones counted", {7, 8, 11, 12, 14}, 3, 3, 4, 4, ""},
      {"the first after the run not known", {7, 8, 11}, 0, 2, 0, 0, ""},
      {"the card's frame number past the band's 16 bits", {2, 3}, 1, 0, 65537, 65537, ""},
      {"the no-signal picture first: no numbers to count", {0, 0, 5, 7}, 0, 0, 1, 1, ""},
      {"one missing between, uncounted", {1, 2, 4, 5}, 0, 0, 1, 1,
       "1 frame numbers are missing between the frames, the pin reports 0 dropped"},
      {"one counted between that is not missing", {1, 2, 3}, 0, 1, 1, 1,
       "0 frame numbers are missing between the frames, the pin reports 1 dropped"},
      {"those before the first uncounted", {5, 6, 7}, 0, 0, 1, 1,
       "the first frame is source frame 5 and the pin reports 0 dropped before it, but the card took frame 1 first "
       "after the run"},
      {"one too many counted before the first", {5, 6, 7}, 4, 0, 2, 2,
       "the first frame is source frame 5 and the pin reports 4 dropped before it, but the card took frame 2 first "
       "after the run"},
      // Frames the card took while the pin's run began may fall on either side of it.
      {"a frame taken as the run began, before it", {5, 6, 7}, 2, 0, 2, 3, ""},
      {"a frame taken as the run began, after it", {5, 6, 7}, 3, 0, 2, 3, ""},
      {"more uncounted than the run's start took", {5, 6, 7}, 1, 0, 2, 3,
       "the first frame is source frame 5 and the pin reports 1 dropped before it, but the card took frame 2 (up to 3 "
       "as the run began) first after the run"},
      {"too many counted past a run's start", {5, 6, 7}, 4, 0, 2, 3,
       "the first frame is source frame 5 and the pin reports 4 dropped before it, but the card took frame 2 (up to 3 "
       "as the run began) first after the run"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SourceCheck check;
    feed(&check, mode, c.frames);
    ASSERT_EQ(check.difference(), "");
    EXPECT_EQ(check.drops_difference(c.before, c.between, c.after_run, c.latest), c.difference);
    const std::string line = check.numbers_summary(c.before, c.between, c.after_run, c.latest);
    EXPECT_EQ(line.find(": they disagree") != std::string::npos, *c.difference != 0) << line;
  }
}

// The pin's audio stamps, shifted in turn by +10 us and -10 us, give back the times of the
// frames' samples, so the stretches missing between frames are what the pin left out.
TEST(AudioStampShift, TheFramesTimesComeBackFromTheShiftedStamps) {
  constexpr int64_t kBlock = 100000;  // 10 ms
  struct Row {
    const char* what;
    int64_t first;              // the first frame's time
    uint32_t run;               // frames in each run of contiguous frames
    std::vector<int64_t> gaps;  // blocks missing after each run
  } rows[] = {
      {"gaps after whole 40-ms reads: every gap on the same turn", 0, 4, {3, 1, 7, 2, 5}},
      {"gaps after an odd count of frames", 2500, 3, {1, 2, 1, 4}},
      {"stamps before zero and within 10 us of it", -2 * kBlock - 50, 2, {1, 1, 1}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    std::vector<int64_t> times;
    int64_t t = row.first, missing = 0;
    for (int64_t gap : row.gaps) {
      for (uint32_t i = 0; i < row.run; i++, t += kBlock) times.push_back(t);
      t += gap * kBlock;
      missing += gap * kBlock;
    }
    times.push_back(t);
    AudioStampShift shift;
    int64_t lost = 0, end = 0;
    for (size_t n = 0; n < times.size(); n++) {
      const int64_t by = n % 2 == 0 ? AudioStampShift::kShift : -AudioStampShift::kShift;
      const int64_t stamp = times[n] + by >= 0 ? times[n] + by : times[n];
      const int64_t back = shift.undo(stamp);
      EXPECT_EQ(back, times[n]) << "frame " << n;
      if (n > 0 && back > end) lost += back - end;
      end = back + kBlock;
    }
    EXPECT_EQ(lost, missing);
  }
}

}  // namespace
}  // namespace plivexhost
