// The host's accounts of a capture, held against each other once the run ends: the pin's drop
// count against the frame intervals missing from the time stamps, and the audio the WAV holds and
// the pin reports lost against the capture's span (from the first frame's stamp to the end of the
// last frame), with the audio's run on after the video's last frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace plivexhost {

// "" when the pin's drop count after the first frame (`reported`) equals the frame intervals
// missing between the time stamps (`missing`), else what disagrees; judged only where every frame
// was stamped (`all_stamped`).
std::string stamp_drops_difference(bool all_stamped, int64_t reported, int64_t missing);

// An audio pin's blocks as they go into the WAV, which starts where the video does (at its first
// frame's stamp): audio before it left out, silence from it up to the first block's stamp, which is
// audio lost, as is a stretch before a block the pin flagged as following a gap. Times in 100-ns
// units; 48 kHz stereo 16-bit PCM (4 bytes a frame).
class AudioSpan {
 public:
  static constexpr int64_t kBlock = 100000;  // one pin block, 10 ms

  // The WAV's and the span's start, the video's first frame's stamp; set before the first block
  // goes in (0 until then).
  void set_start(int64_t start) {
    if (!opened_) start_ = start;
  }
  int64_t start() const { return start_; }

  // The span's end, once known (0: not known, every block is the span's).
  void set_end(int64_t end) { end_ = end; }
  int64_t end() const { return end_; }

  // Where a block goes into the WAV: `silence` bytes before it, its first `skip` bytes (before
  // the WAV's start) left out.
  struct Placement {
    size_t silence = 0;
    size_t skip = 0;
  };
  // The next block of `bytes` bytes: its (unshifted) stamp and duration when `timed`, `gap` when the
  // pin flagged it as following a gap.
  Placement add(bool timed, int64_t stamp, int64_t duration, bool gap, size_t bytes);

  // The blocks have reached the span's end.
  bool reached_end() const { return timed_ > 0 && end_time_ >= end_; }
  // "" when the WAV's audio inside the span plus the audio lost make up the span within one block;
  // else the difference in words.
  std::string difference() const;

  uint64_t blocks() const { return blocks_; }
  uint64_t timed() const { return timed_; }
  int64_t first_time() const { return first_time_; }
  int64_t last_time() const { return last_time_; }
  // Audio lost inside the span: before the first block, and in the gaps the pin flagged.
  int64_t lost() const { return opening_ + flagged_lost_; }
  int64_t opening() const { return opening_; }
  int64_t flagged_lost() const { return flagged_lost_; }
  uint64_t flagged() const { return flagged_; }

 private:
  uint64_t blocks_ = 0;
  uint64_t timed_ = 0;
  int64_t first_time_ = 0;
  int64_t last_time_ = 0;
  int64_t end_time_ = 0;  // the last block's stamp plus its duration
  int64_t end_ = 0;
  int64_t start_ = 0;
  bool opened_ = false;       // a block reached past the start: the WAV has begun
  int64_t opening_ = 0;       // inside the span before the first block
  int64_t flagged_lost_ = 0;  // inside the span before the blocks the pin flagged
  uint64_t flagged_ = 0;
  uint64_t span_bytes_ = 0;  // WAV bytes of the blocks inside the span
};

// The audio's run on after the video's last frame, until its blocks reach the span's end: while
// blocks keep coming, at most `seconds` without a block and ten times that in all.
class TailWait {
 public:
  // From `start`, with `blocks` blocks taken by then.
  TailWait(int64_t start, uint64_t blocks, double seconds)
      : start_(start), last_(start), seconds_(seconds), seen_(blocks) {}
  // At `now`, with `blocks` blocks taken so far: true while the wait goes on.
  bool goes_on(int64_t now, uint64_t blocks);

 private:
  int64_t start_;
  int64_t last_;  // when the count last moved
  double seconds_;
  uint64_t seen_;
};

// A file's frame stamps against its rate: no two closer than the whole card frames its interval
// holds (the interval where the card's frame interval is not known), and their span the frames and
// the pin's drops after the first times the interval, within a tick of the card's clock a frame;
// each allowing for a receiver that takes a source for its 1000/1001 twin, and the span half a card
// frame where the interval holds no whole number of them (the card passes the frame nearest each
// due time). Times in 100-ns units.
class StampRate {
 public:
  static constexpr int64_t kTick = 100;  // the card clock's step, 10 us

  StampRate() = default;
  // The file's `interval`; the card's frames come `card_interval` apart (0: not known).
  StampRate(int64_t interval, int64_t card_interval);
  void add(int64_t stamp);
  // "" when the stamps keep the rate; else the difference in words. `reported`: the pin's drops
  // after the first frame; judged only where every frame was stamped (`all_stamped`).
  std::string difference(bool all_stamped, int64_t reported) const;

 private:
  int64_t interval_ = 0;
  int64_t card_ = 0;
  int64_t whole_ = 1;   // the card's frames in the interval
  int64_t least_ = 0;   // the least step two stamps may lie apart
  uint64_t count_ = 0;
  int64_t first_ = 0, last_ = 0;
  int64_t closest_ = 0;       // the least step seen (0: none)
  uint64_t closest_at_ = 0;   // the later frame of it
};

}  // namespace plivexhost
