#include "Runtime/runtime.h"

void Sleep(uint32_t ms) {
  if (ms == 1) {
    for (int i = 0; i < 18; i++) KeStallExecutionProcessor(50);
    return;
  }
  delay_us(ms * 1000u);
}

NTSTATUS delay_us(uint32_t us) { return delay_us_imp(us); }

NTSTATUS delay_us_imp(uint32_t us) { return wait_timer_us(us); }

NTSTATUS wait_timer_us(uint32_t us) {
  LARGE_INTEGER due;
  due.QuadPart = -10 * (LONGLONG)us;  // relative, 100-ns units
  KTIMER timer;
  KeInitializeTimer(&timer);
  KeSetTimer(&timer, due, nullptr);
  return KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr);
}

LONGLONG now_100ns() {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}
