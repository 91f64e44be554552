// What a card's output played against what the playback pins were handed, for `plivexhost play`:
// the frames in order, each once, before them only the black picture the output starts with (or
// buffers the card does not hold), the frames that never came out those the driver counted
// dropped; the audio placed by what the pins report (the start window's frames, the blocks handed
// over and those dropped), never by where its pattern first matches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace plivexhost {

uint64_t fnv1a(const uint8_t* bytes, size_t size);

class OutputCheck {
 public:
  // Audio frames of a card block (40 ms at 48 kHz).
  static constexpr uint64_t kCardAudioFrames = 1920;
  // A frame's key: its number, or what tells it by its bytes; -1 when it carries none.
  using Key = std::function<int64_t(const std::vector<uint8_t>& frame)>;
  // Audio frame `n` (4 bytes: left, right) of what was given.
  using Given = std::function<void(uint64_t n, uint8_t* out)>;

  explicit OutputCheck(Key key) : key_(std::move(key)) {}
  // The next frame handed over; `key` its key.
  void handed(int64_t key) { keys_.push_back(key); }
  // The next frame the output showed.
  void shown(const std::vector<uint8_t>& bytes);
  // The next audio block the output played, as 4-byte frames.
  void played(const uint8_t* pcm, size_t frames);
  uint32_t shown_frames() const { return matched_; }

  // "" when the output showed what it was given; else a line naming the first difference. `dropped`
  // frames were dropped. Of the `audio_total` frames given (`given`), the audio pin dropped the
  // first `audio_first` (its start window) and handed the rest over in card blocks; the card played
  // those blocks in order, but for `audio_lost` frames' worth the driver counted dropped (late, or
  // refused by the card) and the last block, which may still be on its way. A block played is the
  // next one handed, or a later one while blocks counted dropped are left.
  std::string difference(uint32_t dropped, uint64_t audio_total, uint64_t audio_first, uint64_t audio_lost,
                         const Given& given) const;

 private:
  struct PlayedBlock {
    uint64_t key;
    size_t frames;
    bool silent;
  };
  std::string audio_difference(uint64_t total, uint64_t first, uint64_t lost, const Given& given) const;

  Key key_;
  std::vector<int64_t> keys_;
  size_t next_ = 0, missing_ = 0, first_missing_ = 0;
  uint32_t shown_ = 0, matched_ = 0;
  std::string difference_;
  std::vector<PlayedBlock> played_;
};

}  // namespace plivexhost
