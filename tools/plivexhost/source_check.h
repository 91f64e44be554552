// The host's check of a capture against the source it connected to the card's input: a capture
// that follows the input must hold frames of the source's size at its rate, each a later frame of
// the source than the one before (a frame repeated or out of order is no frame the source sent
// once). The first difference fails the run, named. The numbers the frames carry are held
// against the pin's drop counts.
#pragma once

#include <cstdint>
#include <string>

#include "CardSim/Signal/SignalSource.h"
#include "tools/plivexhost/media_writers.h"

namespace plivexhost {

class SourceCheck {
 public:
  // The source (its --signal name and mode) against a file of `format` frames of width x height
  // at `interval` (100-ns units); `narrower` pixels less width are a crop the run has said.
  void start(const std::string& name, const cardsim::SignalMode& source, PixelFormat format, uint32_t width,
             uint32_t height, int64_t interval, uint32_t narrower);
  bool active() const { return active_; }
  // One frame as the file gets it (`size` bytes).
  void frame(const uint8_t* data, size_t size);
  // "" when the file holds the source, else the first difference.
  std::string difference() const;

  // The frame numbers are known when the file's first frame carries one (the input was locked
  // from the start): the first frame's, and how many are missing between the frames.
  bool numbered() const { return first_number_ > 0; }
  int64_t first_number() const { return first_number_; }
  int64_t missing_numbers() const { return missing_; }
  // The pin's drop counts against the frame numbers: `before` the pin reports before the first
  // frame, `between` after it; the card's first frame after the run is `after_run` or, where the
  // card took frames while the run began, one up to `latest` (after_run 0: not known). "" when
  // they agree, else what disagrees.
  std::string drops_difference(int64_t before, int64_t between, int64_t after_run, int64_t latest) const;
  // One line of the numbers beside the pin's counts (without its indent and newline).
  std::string numbers_summary(int64_t before, int64_t between, int64_t after_run, int64_t latest) const;

 private:
  // The frame number the source's band carries in a YUV frame; -1 when it cannot be read.
  int64_t number(const uint8_t* data, size_t size) const;

  bool active_ = false;
  std::string name_;
  cardsim::SignalMode source_;
  PixelFormat format_ = PixelFormat::YUY2;
  uint32_t width_ = 0, height_ = 0, narrower_ = 0;
  int64_t interval_ = 0;
  uint64_t frames_ = 0;
  int64_t last_ = -1;
  int64_t first_number_ = 0;  // the first frame's number; 0 when it carries none
  int64_t missing_ = 0;       // numbers missing between the numbered frames
  std::string first_;         // the first frame that is no later frame of the source
};

// The audio pin shifts the stamps of the frames it completes by +10 us and -10 us in turn (the
// first +10 us; none where that would make a stamp negative). The time of a frame's samples is its
// stamp without the shift: gaps measured between shifted stamps are each up to 20 us off, always
// the same way when the gaps fall on the same turn.
class AudioStampShift {
 public:
  static constexpr int64_t kShift = 100;  // 100-ns units
  // The next frame's stamp, frames in the order the pin completed them.
  int64_t undo(int64_t stamp) {
    const int64_t shift = frames_++ % 2 == 0 ? kShift : -kShift;
    return stamp < 0 ? stamp : stamp - shift;
  }

 private:
  uint64_t frames_ = 0;
};

}  // namespace plivexhost
