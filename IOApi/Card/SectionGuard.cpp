/*
 * Defines the per-thread pointer that guards set, save and restore.
 */
#include "IOApi/Card/SectionGuard.h"

namespace iosdk {

thread_local const CCriticalSection* CSectionGuard::t_pHeld = nullptr;

}  // namespace iosdk
