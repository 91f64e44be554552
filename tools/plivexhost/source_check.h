// The host's check of a capture against the source it connected to the card's input: a capture
// that follows the input must hold frames of the source's size at its rate, each a later frame of
// the source than the one before (a frame repeated or out of order is no frame the source sent
// once). The first difference fails the run, named.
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
  std::string first_;  // the first frame that is no later frame of the source
};

}  // namespace plivexhost
