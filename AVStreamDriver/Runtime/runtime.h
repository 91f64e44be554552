// Waits both the KS layer and the card SDK use: millisecond sleep and microsecond delay, on the
// kernel's timer.
#pragma once

#include <cstdint>

#include "Platform/Kernel/ntddk.h"

// Milliseconds: exactly 1 is a busy stall of 18 x 50 us; anything else a timer wait.
void Sleep(uint32_t ms);
NTSTATUS delay_us(uint32_t us);
NTSTATUS delay_us_imp(uint32_t us);
NTSTATUS wait_timer_us(uint32_t us);
