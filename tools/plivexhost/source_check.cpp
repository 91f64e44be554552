#include "tools/plivexhost/source_check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace plivexhost {

namespace {

std::string size_text(uint32_t w, uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

std::string rate_text(double fps) {
  char b[32];
  std::snprintf(b, sizeof b, "%.4g fps", fps);
  return b;
}

}  // namespace

void SourceCheck::start(const std::string& name, const cardsim::SignalMode& source, PixelFormat format,
                        uint32_t width, uint32_t height, int64_t interval, uint32_t narrower, int64_t pin_interval,
                        bool size_asked) {
  active_ = true;
  name_ = name;
  source_ = source;
  format_ = format;
  width_ = width;
  height_ = height;
  interval_ = interval;
  narrower_ = narrower;
  pin_interval_ = pin_interval;
  size_asked_ = size_asked;
}

void SourceCheck::start_unplugged(PixelFormat format, uint32_t width, uint32_t height) {
  start_some_source(format, width, height);
  unplugged_ = true;
}

void SourceCheck::start_some_source(PixelFormat format, uint32_t width, uint32_t height) {
  active_ = true;
  format_ = format;
  width_ = width;
  height_ = height;
}

namespace {
// The source's frame interval, 100-ns units.
double source_interval(const cardsim::SignalMode& m) { return 1e7 * double(m.rate_den) / double(m.rate_num); }
// Two intervals within a receiver's 1000/1001 twin of each other.
bool same_rate(double a, double b) { return std::fabs(a - b) <= b * 2e-3; }
}  // namespace

bool SourceCheck::cropped() const {
  return height_ == source_.height && width_ <= source_.width && width_ + narrower_ >= source_.width;
}

bool SourceCheck::decimated() const {
  const double source = source_interval(source_);
  return double(pin_interval_) > source && !same_rate(double(pin_interval_), source);
}

int64_t SourceCheck::least_step() const {
  const double whole = std::floor(double(interval_) / source_interval(source_) + 2e-3);
  return std::max<int64_t>((int64_t)whole, 1);
}

int64_t SourceCheck::number(const uint8_t* data, size_t size) const {
  using S = cardsim::SignalSource;
  // A frame scaled from the source's size carries the band where the scaler put it; a cropped one
  // where the source drew it.
  const bool scaled = !name_.empty() && (width_ != source_.width || height_ != source_.height) && !cropped();
  const uint32_t dw = scaled ? source_.width : 0, dh = scaled ? source_.height : 0;
  // The luma of a pixel: YUY2 packs it every second byte, the planar formats lead with the plane.
  if (format_ == PixelFormat::YUY2)
    return S::ReadFrameNumber(cardsim::PictureLuma::Yuy2(data, width_, height_, size), dw, dh);
  if (format_ == PixelFormat::NV12 || format_ == PixelFormat::I420 || format_ == PixelFormat::YV12)
    return S::ReadFrameNumber(cardsim::PictureLuma::Planar(data, width_, height_, size), dw, dh);
  return -2;  // the RGB formats are not read
}

void SourceCheck::frame(const uint8_t* data, size_t size) {
  if (!active_) return;
  const uint64_t index = frames_++;
  if (!first_.empty()) return;
  const int64_t n = number(data, size);
  if (n == -2) return;
  read_ = true;
  if (unplugged_) {
    if (n >= 1)
      first_ = "frame " + std::to_string(index) + " of the file carries source frame " + std::to_string(n);
    return;
  }
  if (n >= 1) carried_ = true;
  if (name_.empty()) return;
  const bool scaled = width_ != source_.width || height_ != source_.height;
  if (scaled && !size_asked_) return;
  // Until the card has reported the input locked the pins may show the no-signal picture, whose
  // band reads 0 or not at all; a band scaled small may not read.
  if ((last_ < 1 && n < 1) || (scaled && n < 0)) return;
  if (index == 0) first_number_ = n;
  if (first_number_ > 0 && last_ > 0 && n > last_) {
    // A pin slower than the source gets the frame nearest each of its due times.
    const int64_t periods =
        decimated() ? std::llround(double(n - last_) * source_interval(source_) / double(interval_)) : n - last_;
    missing_ += std::max<int64_t>(periods - 1, 0);
  }
  if (n < 0)
    first_ = "frame " + std::to_string(index) + " of the file carries no frame number of the source";
  else if (last_ >= 0 && n == last_)
    first_ = "frame " + std::to_string(index) + " repeats source frame " + std::to_string(n);
  else if (last_ >= 0 && n < last_)
    first_ = "frame " + std::to_string(index) + " is source frame " + std::to_string(n) + ", after source frame " +
             std::to_string(last_);
  else if (last_ > 0 && n - last_ < least_step())
    first_ = "frame " + std::to_string(index) + " is source frame " + std::to_string(n) + ", " +
             std::to_string(n - last_) + " after source frame " + std::to_string(last_) + ": the frames come faster " +
             "than the file's " + rate_text(1e7 / double(interval_)) + ", whose interval holds " +
             std::to_string(least_step()) + " of the source's frames";
  last_ = n;
}

std::string SourceCheck::difference() const {
  if (!active_) return "";
  if (unplugged_) return first_.empty() ? "" : "the input is unplugged, yet " + first_;
  if (name_.empty())
    return read_ && frames_ > 0 && !carried_
               ? "every input carries a source; no frame of the file carries one: the card showed no signal"
               : "";
  const std::string source = "the input carries " + name_ + " (" + size_text(source_.width, source_.height) + " at " +
                             rate_text(double(source_.rate_num) / source_.rate_den) + ")";
  if ((width_ != source_.width || height_ != source_.height) && !cropped() && !size_asked_)
    return source + "; the file holds " + size_text(width_, height_) + " frames";
  // A band scaled small may not read: only a file of the source's size tells no signal.
  if (read_ && frames_ > 0 && !carried_ && width_ == source_.width && height_ == source_.height)
    return source + "; no frame of the file carries it: the card showed no signal";
  // The frames come at the source's rate, or at the pin's where the pin asked a slower one.
  const double wanted = std::max(source_interval(source_), double(pin_interval_));
  if (!same_rate(double(interval_), wanted)) return source + "; the file runs at " + rate_text(1e7 / double(interval_));
  if (!first_.empty()) return source + "; " + first_;
  return "";
}

namespace {
std::string after_run_text(int64_t after_run, int64_t latest) {
  return "the card took frame " + std::to_string(after_run) +
         (latest > after_run ? " (up to " + std::to_string(latest) + " as the run began)" : "") + " first after the run";
}
}  // namespace

std::string SourceCheck::drops_difference(int64_t before, int64_t between, int64_t after_run, int64_t latest) const {
  if (!numbered()) return "";
  if (between != missing_)
    return std::to_string(missing_) + " frame numbers are missing between the frames, the pin reports " +
           std::to_string(between) + " dropped";
  // The band carries the low 16 bits of the card's frame number.
  constexpr int64_t kBand = 1 << 16;
  // A pin slower than the source lets the card's frames before its first due time go uncounted.
  if (after_run <= 0 || decimated()) return "";
  const int64_t past = ((first_number_ - before - after_run) % kBand + kBand) % kBand;
  if (past <= std::max<int64_t>(latest - after_run, 0)) return "";
  return "the first frame is source frame " + std::to_string(first_number_) + " and the pin reports " +
         std::to_string(before) + " dropped before it, but " + after_run_text(after_run, latest);
}

std::string SourceCheck::numbers_summary(int64_t before, int64_t between, int64_t after_run, int64_t latest) const {
  if (!numbered()) return "frame numbers: not carried by the first frame";
  std::string s = "frame numbers: the first frame is source frame " + std::to_string(first_number_) + " (" +
                  std::to_string(before) + " reported by the pin before it; ";
  s += after_run > 0 ? after_run_text(after_run, latest) + ")" : "the card's first frame after the run is not known)";
  s += ", " + std::to_string(missing_) + " missing between the frames (" + std::to_string(between) +
       " reported by the pin)";
  if (!drops_difference(before, between, after_run, latest).empty()) s += ": they disagree";
  return s;
}

}  // namespace plivexhost
