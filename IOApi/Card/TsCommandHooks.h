// The transport-stream operations of the ASI cards' command facades, as the SDK facade reaches
// them through the card class (CardClass::TsCommands). Each hook gets the card object's command
// facade and the channel; a one-channel card's facade takes no channel in most of them and gets 0
// there. Nonzero on success. A null hook is an operation the card does not serve.
#pragma once

#include <cstdint>

namespace iosdk {

class CCardCommands;

struct TsCommandHooks {
  uint32_t (*TsSetAsiOutputMode)(CCardCommands* commands, uint32_t mode, uint32_t channel);
  uint32_t (*TsGetAsiOutputMode)(CCardCommands* commands, uint32_t* mode, uint32_t channel);
  uint32_t (*TsSetAsiPacketLength)(CCardCommands* commands, uint32_t length, uint32_t channel);
  uint32_t (*TsGetAsiPacketLength)(CCardCommands* commands, uint32_t* lengthMode, uint32_t channel);
  uint32_t (*TsGetAsiStatus)(CCardCommands* commands, uint32_t* status, uint32_t channel);
  uint32_t (*TsCaptureEnable)(CCardCommands* commands, uint32_t channel);
  uint32_t (*TsCaptureDisable)(CCardCommands* commands, uint32_t channel);
  uint32_t (*TsCaptureGetFillBufferNum)(CCardCommands* commands, uint32_t* count, uint32_t channel);
  uint32_t (*TsCaptureReadPacketsFromBuffer)(CCardCommands* commands, uint8_t* buffer, uint32_t count,
                                             uint32_t channel);
  uint32_t (*TsPlaybackEnable)(CCardCommands* commands, uint32_t channel);
  uint32_t (*TsPlaybackDisable)(CCardCommands* commands, uint32_t channel);
  uint32_t (*TsPlaybackSetBitRate)(CCardCommands* commands, uint32_t rate, uint32_t channel);
  uint32_t (*TsPlaybackGetEmptyBufferNum)(CCardCommands* commands, uint32_t* count, uint32_t channel);
  // One-channel cards only.
  uint32_t (*TsPlaybackGetActualEmptyBufferNum)(CCardCommands* commands, uint32_t* count, uint32_t channel);
  uint32_t (*TsPlaybackWritePacketsToBuffer)(CCardCommands* commands, const uint8_t* buffer, uint32_t count,
                                             uint32_t channel);
  uint32_t (*TsSetAsiCodeRateTrackStart)(CCardCommands* commands, uint32_t mode, uint32_t channel);
};

}  // namespace iosdk
