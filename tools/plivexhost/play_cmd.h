// plivexhost play: renders a Y4M video and a WAV audio file (default: a band pattern and a tone)
// through a card's playback filters "VUZI2_VIDEO" and "VUZI2_AUDIO", prints what was handed over,
// dropped, shown and repeated, and writes what the card's output showed to played.y4m and
// played.wav.
#pragma once

#include <memory>

#include "tools/plivexhost/command.h"

namespace plivexhost {

std::unique_ptr<Command> play_command();

}  // namespace plivexhost
