// What each command does on a catalogue row: the one answer the commands refuse a row with and
// `plivexhost cards` lists, so that the list and the commands agree on every row.
#pragma once

#include <string>

#include "CardSim/Cards/Card.h"

namespace plivexhost {

// Why a command refuses a row of the catalogue ("" when it runs on it), from the row alone:
// - capture: a board without a capture channel, or a card type whose SDK starts no video capture;
// - play: a card type the SDK gives no playback channel, or a simulated card whose output keeps no
//   log of what it showed (the bridge cards, the virtual card), so what it played cannot be checked;
// - cg: a card without a CG output the SDK writes frames to;
// - ts: a card without ASI ports.
// A command that needs the driver's playback side (play, cg on the Xilinx CG cards) also refuses a
// driver built without it, whatever the row.
// Every command refuses a row whose card does not start (start_refusal, which the others include).
std::string start_refusal(const cardsim::CardConfig& config);
std::string capture_refusal(const cardsim::CardConfig& config);
std::string play_refusal(const cardsim::CardConfig& config);
std::string cg_refusal(const cardsim::CardConfig& config);
std::string ts_refusal(const cardsim::CardConfig& config);

}  // namespace plivexhost
