/*
 * Pool allocation, waits and a checked multiplication for kernel code. The waits form a chain:
 * Sleep turns milliseconds into microseconds and delay_us passes them down to wait_timer_us, which
 * blocks on a kernel timer.
 */
#include "AVStreamDriver/kernel_helpers.h"

#include <atomic>
#include <cstring>

// Being noexcept, a null result makes the new expression skip the constructor and yield null,
// which callers must test.
void* operator new(size_t size, POOL_TYPE pool, ULONG tag) noexcept {
  void* p = ExAllocatePoolWithTag(pool, size, tag);
  if (p) std::memset(p, 0, size);
  return p;
}

void* operator new[](size_t size, POOL_TYPE pool, ULONG tag) noexcept { return ::operator new(size, pool, tag); }

namespace {
std::atomic<unsigned long long> g_sdk_bytes{0};
}

void* sdk_pool_alloc(size_t size) noexcept {
  void* p = ExAllocatePoolWithTag(NonPagedPool, size, kSdkPoolTag);
  // Adds up successful requests; pool_free does not subtract, so this is a running total and not
  // the amount in use.
  if (p) g_sdk_bytes += size;
  return p;
}

unsigned long long sdk_pool_allocated_bytes() { return g_sdk_bytes.load(); }

void pool_free(void* p) noexcept {
  if (p) ExFreePool(p);
}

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
  // A negative due time is relative, in units of 100 ns: 2000 us gives -20000.
  due.QuadPart = (LONGLONG)(int32_t)(uint32_t)(0u - 10u * us);  // formed in 32 bits, then sign-extended
  KTIMER timer;
  KeInitializeTimer(&timer);
  KeSetTimer(&timer, due, nullptr);
  return KeWaitForSingleObject(&timer, Executive, KernelMode, FALSE, nullptr);
}

// `out` gets the wrapped product even on failure. For 0x10000 x 0x10000 it is 0, and 0 / 0x10000
// differs from b, so the result is false. Testing a == 0 first avoids a division by zero.
bool checked_multiply(uint32_t a, uint32_t b, uint32_t& out) {
  out = a * b;
  return a == 0 || out / a == b;
}
