/*
 * Judges a capture by running totals, giving an empty string when its accounts agree and a
 * sentence with the figures when they don't. AudioSpan::add tells the caller where each block goes
 * in the WAV and in the same pass updates the byte and loss totals that difference() later weighs.
 * StampRate keeps just the first, last and closest stamps, so its memory doesn't grow with the
 * capture. Both add methods measure against the previous call, so blocks and stamps must come in
 * order.
 */
#include "tools/plivexhost/capture_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plivexhost {
namespace {

// Bytes of 48 kHz stereo 16-bit PCM in `t` (100-ns units), whole frames.
size_t pcm_bytes(int64_t t) { return (size_t)(t * 48000 / 10000000) * 4; }

}  // namespace

std::string stamp_drops_difference(bool all_stamped, int64_t reported, int64_t missing) {
  if (!all_stamped || reported == missing) return "";
  return "the pin's drop count disagrees with the time stamps (" + std::to_string(reported) +
         " dropped after the first frame, " + std::to_string(missing) + " intervals missing)";
}

AudioSpan::Placement AudioSpan::add(bool timed, int64_t t, int64_t duration, bool gap, size_t bytes) {
  Placement p;
  const int64_t limit = end_ ? end_ : INT64_MAX;
  // The first block that reaches past the WAV's start opens the WAV: the stretch before it is
  // silence in the file and audio lost in the account, not a flagged gap as well.
  const bool opens = timed && !opened_ && t + duration > start_;
  // The first timed block has no predecessor to measure from. A previous end at 1100000 and a
  // stamp of 1300000 lose 200000 units, 20 ms, clipped to the span.
  if (timed && timed_ > 0 && gap) {
    flagged_++;
    const int64_t from = std::max(end_time_, start_), to = std::min(t, limit);
    if (to > from && !opens) flagged_lost_ += to - from;
  }
  // Must follow the gap account above, which still needs the previous block's end_time_.
  if (timed) {
    if (timed_ == 0) first_time_ = t;
    last_time_ = t;
    end_time_ = t + duration;
    timed_++;
  }
  blocks_++;
  if (opens) {
    opened_ = true;
    if (t > start_) {
      p.silence = pcm_bytes(t - start_);
      opening_ = std::max<int64_t>(std::min(t, limit) - start_, 0);
    }
  }
  // A block stamped 40000 units (4 ms) before the start skips 192 frames, 768 bytes.
  if (timed && t < start_) p.skip = std::min(bytes, pcm_bytes(start_ - t));  // before the WAV's start
  // The WAV keeps the whole block; what lies past the span's end is not the span's.
  size_t in_span = bytes;
  // The floor of p.skip keeps the unsigned subtraction below from wrapping when the span ends
  // before the kept bytes begin.
  if (timed && end_ && t + duration > end_) in_span = t >= end_ ? p.skip : std::max(p.skip, pcm_bytes(end_ - t));
  span_bytes_ += in_span - p.skip;
  return p;
}

std::string AudioSpan::difference() const {
  if (end_ == 0) return "";
  const double wav = (double)span_bytes_ / 192000.0, lost = (double)this->lost() / 1e7,
               span = (double)(end_ - start_) / 1e7;
  if (std::fabs(wav + lost - span) <= kBlock / 1e7 + 1e-4) return "";
  char b[160];
  std::snprintf(b, sizeof b,
                "the WAV's %.3f s plus the %.3f s of audio lost differ from the capture's %.3f s span", 
                wav, lost, span);
  return b;
}

bool TailWait::goes_on(int64_t now, uint64_t blocks) {
  if (blocks != seen_) {
    seen_ = blocks;
    last_ = now;
  }
  // New blocks renew only the first limit; start_ stays put, so a steady trickle still ends.
  return (double)(now - last_) / 1e7 <= seconds_ && (double)(now - start_) / 1e7 <= 10 * seconds_;
}

namespace {
std::string ms_text(int64_t t) {
  char b[32];
  std::snprintf(b, sizeof b, "%.3f ms", (double)t / 1e4);
  return b;
}
}  // namespace

StampRate::StampRate(int64_t interval, int64_t card_interval) : interval_(interval), card_(card_interval) {
  if (card_ > 0 && interval_ > 0) {
    // A 1000/1001 twin of the card's rate holds one card frame.
    whole_ = std::max<int64_t>((interval_ + interval_ / 500) / card_, 1);
    // For an interval of 333333 and card frames of 166833, the allowance makes whole_ 2 instead of
    // 1, and least_ is 2 * (166833 - 333 - 100) = 332800.
    least_ = whole_ * (card_ - card_ / 500 - kTick);
  } else {
    least_ = interval_ - interval_ / 500 - kTick;
  }
}

void StampRate::add(int64_t stamp) {
  if (count_ == 0) first_ = stamp;
  if (count_ > 0 && (closest_ == 0 || stamp - last_ < closest_)) {
    closest_ = stamp - last_;
    closest_at_ = count_;
  }
  last_ = stamp;
  count_++;
}

std::string StampRate::difference(bool all_stamped, int64_t reported) const {
  if (!all_stamped || count_ < 2 || interval_ <= 0) return "";
  if (closest_ < least_) {
    std::string s = "frames come faster than the file's rate: frames " + std::to_string(closest_at_ - 1) + " and " +
                    std::to_string(closest_at_) + " are stamped " + ms_text(closest_) + " apart, the file's interval is " +
                    ms_text(interval_);
    if (card_ > 0) s += " (" + std::to_string(whole_) + " of the card's frames of " + ms_text(card_) + ")";
    return s;
  }
  const int64_t frames = (int64_t)count_, span = last_ - first_;
  // N frames span N - 1 intervals, and each reported drop adds one: 60 frames and 2 drops make 61.
  const int64_t due = (frames - 1 + reported) * interval_;
  // An interval of 400000 over card frames of 166666 gives whole_ 2 and a remainder of 66668, far
  // above the 866 allowed, so half a card frame joins the slack.
  const bool whole = card_ <= 0 || std::llabs(interval_ - whole_ * card_) <= whole_ * (kTick + card_ / 500);
  const int64_t slack = frames * (kTick + interval_ / 500) + (whole ? 0 : card_ / 2);
  if (std::llabs(span - due) <= slack) return "";
  char b[200];
  std::snprintf(b, sizeof b,
                "the stamps span %.4f s over %lld frames; %lld frames and %lld dropped after the first at the "
                "file's %s make %.4f s",
                (double)span / 1e7, (long long)frames, (long long)frames, (long long)reported, ms_text(interval_).c_str(),
                (double)due / 1e7);
  return b;
}

}  // namespace plivexhost
