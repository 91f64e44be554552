// The multi-channel switch, set by the build.
#include "AVStreamDriver/CardAccess/config.h"

#ifndef PLIVEX_MULTI_CHANNEL_ENABLED
#define PLIVEX_MULTI_CHANNEL_ENABLED 0
#endif

uint32_t get_channel_count() { return PLIVEX_MULTI_CHANNEL_ENABLED != 0 ? kMaxCaptureChannels : 1; }
