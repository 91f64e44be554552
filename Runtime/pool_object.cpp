#include "Runtime/pool_object.h"

#include <atomic>
#include <cstring>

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
  if (p) g_sdk_bytes += size;
  return p;
}

unsigned long long sdk_pool_allocated_bytes() { return g_sdk_bytes.load(); }

void pool_free(void* p) noexcept {
  if (p) ExFreePool(p);
}
