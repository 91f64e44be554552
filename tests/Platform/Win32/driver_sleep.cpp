// The driver's Sleep, called from its own source: its declaration and the Win32 one cannot meet.
#include "Runtime/runtime.h"

void driver_sleep(uint32_t ms) { Sleep(ms); }
