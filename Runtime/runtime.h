// Time and waits both the KS layer and the card SDK use: the system time, millisecond sleep and
// microsecond delay on the kernel's timer.
#pragma once

#include <cstdint>

#include "Platform/Kernel/ntddk.h"

// Milliseconds: exactly 1 is a busy stall of 18 x 50 us; anything else a timer wait.
void Sleep(uint32_t ms);
NTSTATUS delay_us(uint32_t us);
NTSTATUS delay_us_imp(uint32_t us);
NTSTATUS wait_timer_us(uint32_t us);

// The driver's OS flag: kOsFlag2004 on Windows builds from kOsBuild2004 on, else 0. With it set the
// pump's 1-ms wait is a delay, without it a timer wait.
constexpr uint32_t kOsFlag2004 = 2004;
constexpr ULONG kOsBuild2004 = 19041;

// The kernel's system time, 100-ns units.
LONGLONG now_100ns();
