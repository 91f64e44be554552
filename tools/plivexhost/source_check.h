// The host's check of a capture against the source it connected to the card's input: the file
// must hold frames of the source's size (or of the size the run asked, which the card scales to)
// at the source's rate (or at the slower rate the pin asked, the card passing the frame nearest
// each of its due times, never two closer than the whole source frames the file's interval holds),
// each a later frame of the source than the one before (a frame
// repeated or out of order is no frame the source sent once), and at least one frame must carry
// the source (a file of nothing but the no-signal picture is a card that showed no signal). With
// the input unplugged the file must hold no frame of a source. The first difference fails the run,
// named. The numbers the frames carry are held against the pin's drop counts.
#pragma once

#include <cstdint>
#include <string>

#include "CardSim/Signal/SignalSource.h"
#include "tools/plivexhost/media_writers.h"

namespace plivexhost {

class SourceCheck {
 public:
  // The source (its --signal name and mode) against a file of `format` frames of width x height
  // at `interval` (100-ns units); `narrower` pixels less width are a crop the run has said. The
  // pin asked `pin_interval` (0: it follows the source's rate) and, with `size_asked`, the size.
  void start(const std::string& name, const cardsim::SignalMode& source, PixelFormat format, uint32_t width,
             uint32_t height, int64_t interval, uint32_t narrower, int64_t pin_interval = 0,
             bool size_asked = false);
  // The input is unplugged: the file must hold the no-signal picture, no frame of a source.
  void start_unplugged(PixelFormat format, uint32_t width, uint32_t height);
  // Every input carries a source, which one the capture takes is not known: some frame must carry one.
  void start_some_source(PixelFormat format, uint32_t width, uint32_t height);
  bool active() const { return active_; }
  bool unplugged() const { return unplugged_; }
  // The source is known: its frames' numbers are read.
  bool named() const { return active_ && !unplugged_ && !name_.empty(); }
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

  // The pin passes the source's frames at its own slower rate: the numbers step by more than one.
  bool decimated() const;
  // The whole source frames in the file's interval: the least step between two frames' numbers.
  int64_t least_step() const;
  // The file holds the source's rows, a few columns narrower.
  bool cropped() const;

  bool active_ = false;
  bool unplugged_ = false;
  bool size_asked_ = false;
  bool carried_ = false;  // a frame carried a number of the source
  bool read_ = false;     // the frames' format is one whose numbers are read
  std::string name_;
  cardsim::SignalMode source_;
  PixelFormat format_ = PixelFormat::YUY2;
  uint32_t width_ = 0, height_ = 0, narrower_ = 0;
  int64_t interval_ = 0;
  int64_t pin_interval_ = 0;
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
