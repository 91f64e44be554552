// The graphics-overlay (CG) operations the SDK facade reaches through a CG card's class
// (CardClass::CgCommands): the command facade's four mode forwarders and the CG frame write and
// playback-full query of the card's engine or board support. Each hook gets the card object.
// Nonzero on success (the full query: 1 when full). A null hook is an operation the card does not
// serve.
#pragma once

#include <cstdint>

namespace iosdk {

class BaseCard;

struct CgCommandHooks {
  uint32_t (*SetCgModeA)(BaseCard* card, uint32_t mode);
  uint32_t (*GetCgModeA)(BaseCard* card, uint32_t* mode);
  uint32_t (*GetCgModeB)(BaseCard* card, uint32_t* mode);
  uint32_t (*SetCgModeB)(BaseCard* card, uint32_t mode);
  uint32_t (*WriteCgVideoFrame)(BaseCard* card, const void* frame, uint32_t size, uint32_t channel);
  uint32_t (*IsCgPlaybackFull)(BaseCard* card, uint32_t channel);
};

}  // namespace iosdk
