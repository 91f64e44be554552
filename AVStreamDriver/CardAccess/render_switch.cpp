// The playback switch, set by the build.
#include "AVStreamDriver/CardAccess/config.h"

#ifndef PLIVEX_RENDER_ENABLED
#define PLIVEX_RENDER_ENABLED 0
#endif

bool render_enabled() { return PLIVEX_RENDER_ENABLED != 0; }
