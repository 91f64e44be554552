#include "tools/plivexhost/play_check.h"

#include <algorithm>

namespace plivexhost {
namespace {

// The black picture (YUY2: Y 16, Cb and Cr 128).
bool black(const std::vector<uint8_t>& bytes) {
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    if (bytes[i] != 16 || bytes[i + 1] != 128) return false;
  return !bytes.empty();
}

bool silent(const uint8_t* pcm, size_t frames) {
  for (size_t i = 0; i < frames * 4; i++)
    if (pcm[i]) return false;
  return true;
}

}  // namespace

uint64_t fnv1a(const uint8_t* bytes, size_t size) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < size; i++) h = (h ^ bytes[i]) * 1099511628211ull;
  return h;
}

void OutputCheck::shown(const std::vector<uint8_t>& bytes) {
  shown_++;
  if (!difference_.empty()) return;
  const int64_t key = key_(bytes);
  const auto from = keys_.begin() + std::ptrdiff_t(next_);
  const auto at = key < 0 ? keys_.end() : std::find(from, keys_.end(), key);
  if (at != keys_.end()) {
    if (at != from && !first_missing_) first_missing_ = next_ + 1;
    missing_ += size_t(at - from);
    next_ = size_t(at - keys_.begin()) + 1;
    matched_++;
    return;
  }
  // Before the stream: the black picture, or a buffer the card's memory does not hold.
  if (!matched_ && (bytes.empty() || black(bytes))) return;
  const auto before = key < 0 ? from : std::find(keys_.begin(), from, key);
  difference_ = "output frame " + std::to_string(shown_) + " shows " +
                (before != from ? "frame " + std::to_string(before - keys_.begin() + 1) + " again"
                                : std::string("no frame it was handed")) +
                " (after frame " + std::to_string(next_) + ")";
}

void OutputCheck::played(const uint8_t* pcm, size_t frames) {
  played_.push_back({fnv1a(pcm, frames * 4), frames, silent(pcm, frames)});
}

std::string OutputCheck::difference(uint32_t dropped, uint64_t audio_total, uint64_t audio_first,
                                    uint64_t audio_lost, const Given& given) const {
  if (!difference_.empty()) return difference_;
  const size_t missing = missing_ + keys_.size() - next_;
  if (missing < dropped)
    return std::to_string(dropped) + " frames were dropped, " + std::to_string(missing) + " never came out";
  if (missing > dropped) {
    const size_t first = first_missing_ ? first_missing_ : next_ + 1;
    return "frame " + std::to_string(first) + " never came out (" + std::to_string(matched_) + " of " +
           std::to_string(keys_.size()) + " frames shown, " + std::to_string(dropped) + " dropped)";
  }
  return audio_difference(audio_total, audio_first, audio_lost, given);
}

std::string OutputCheck::audio_difference(uint64_t total, uint64_t first, uint64_t lost, const Given& given) const {
  const uint64_t handed = total > first ? (total - first) / kCardAudioFrames : 0;
  // Block n of those handed over, as a key.
  std::vector<uint8_t> block(kCardAudioFrames * 4);
  const auto handed_key = [&](uint64_t n) {
    for (uint64_t i = 0; i < kCardAudioFrames; i++) given(first + n * kCardAudioFrames + i, &block[4 * i]);
    return fnv1a(block.data(), block.size());
  };
  // Silent blocks before the first handed block that played are the output's opening; handed
  // blocks of silence at the stream's start may be among them.
  uint64_t opening = 0;
  while (opening < played_.size() && played_[opening].silent) opening++;
  uint64_t silent_start = 0;  // handed blocks of silence at the start, counted as far as needed
  bool silent_counted = false;
  const auto silent_handed = [&](uint64_t upto) {
    if (!silent_counted) {
      std::vector<uint8_t> frame(4);
      for (; silent_start < handed && silent_start < opening; silent_start++) {
        bool quiet = true;
        for (uint64_t i = 0; i < kCardAudioFrames && quiet; i++) {
          given(first + silent_start * kCardAudioFrames + i, frame.data());
          quiet = !frame[0] && !frame[1] && !frame[2] && !frame[3];
        }
        if (!quiet) break;
      }
      silent_counted = true;
    }
    return std::min(silent_start, upto);
  };
  uint64_t next = 0, skipped = 0;  // the next block handed; frames of the blocks passed over
  for (size_t k = opening; k < played_.size(); k++) {
    const PlayedBlock& b = played_[k];
    if (next >= handed) {
      if (b.silent) continue;
      return "the output played audio after the " + std::to_string(handed) + " blocks handed over (block " +
             std::to_string(k + 1) + " of the " + std::to_string(played_.size()) + " it played)";
    }
    // The blocks between `next` and `at` did not play: dropped, or for the first block placed
    // silence that played as part of the opening.
    const bool first_placed = k == opening;
    const auto passed_over = [&](uint64_t at) {
      const uint64_t as_opening = first_placed ? std::min(opening, silent_handed(at)) : 0;
      return (at - next - as_opening) * kCardAudioFrames;
    };
    uint64_t at = next;
    bool found = false;
    for (; at < handed && skipped + passed_over(at) <= lost; at++) {
      if (b.frames == kCardAudioFrames && handed_key(at) == b.key) {
        found = true;
        break;
      }
    }
    if (!found) {
      const uint64_t from = first + next * kCardAudioFrames;
      return "audio block " + std::to_string(k + 1) + " the output played is not audio frames " +
             std::to_string(from) + " to " + std::to_string(from + kCardAudioFrames) + " of what was given" +
             (lost > skipped ? " nor a later block within the " + std::to_string(lost / kCardAudioFrames) +
                                   " blocks dropped"
                             : std::string());
    }
    skipped += passed_over(at);
    next = at + 1;
  }
  // Only silence played: the silent blocks handed over at the start may be in it.
  if (opening == played_.size()) next = silent_handed(opening);
  // The blocks handed over that did not come out are those dropped.
  const uint64_t never = skipped + (handed - next) * kCardAudioFrames;
  if (never > lost)
    return std::to_string(never) + " audio frames never came out, " + std::to_string(lost) + " were dropped (" +
           std::to_string(next) + " of the " + std::to_string(handed) + " blocks handed over played)";
  return "";
}

}  // namespace plivexhost
