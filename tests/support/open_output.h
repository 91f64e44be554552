// The playback output after a card's open: with the playback side built in, the open leaves one
// black frame and one silent block on the card's output, shown ahead of whatever is played next.
#pragma once

#include <gtest/gtest.h>

#include <vector>

#include "CardSim/Fpga/RingModel.h"

namespace simcard {

// Every sample of a card audio block (left in bytes 0-1, right in 4-5 of each 16-byte frame) is 0.
inline bool silent_card_block(const std::vector<uint8_t>& block) {
  if (block.size() != 30720) return false;
  for (size_t f = 0; f < block.size(); f += 16)
    if (block[f] | block[f + 1] | block[f + 4] | block[f + 5]) return false;
  return true;
}

// The output log past its first entry, which must be the open's black frame (a log keeping video
// bytes) or silent block.
inline std::vector<cardsim::RingModel::OutputEntry> after_open(std::vector<cardsim::RingModel::OutputEntry> log,
                                                               bool video) {
  EXPECT_FALSE(log.empty()) << "the open's entry";
  if (log.empty()) return log;
  if (video)
    EXPECT_TRUE(!log[0].bytes.empty() && log[0].bytes[0] == 0x10 && log[0].bytes.back() == 0x80)
        << "the open's black frame first";
  else
    EXPECT_TRUE(silent_card_block(log[0].bytes)) << "the open's silent block first";
  log.erase(log.begin());
  return log;
}

}  // namespace simcard
