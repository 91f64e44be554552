// Allocation of the driver's and the SDK's classes from the kernel pool.
//
// A class derives from PoolObject at its root. `new (pool, tag) T` is the KS layer's tagged form
// that zero-fills the block; a plain `new T` is the card SDK's allocation (non-paged pool, tag "106t",
// no zero fill). One operator delete frees both. Every form returns null when the pool is exhausted.
#pragma once

#include <cstddef>

#include "Platform/Kernel/ntddk.h"
#include "Runtime/pool_tags.h"

// Tagged, zero-filling allocation (also usable for blocks that are not objects).
void* operator new(size_t size, POOL_TYPE pool, ULONG tag) noexcept;
void* operator new[](size_t size, POOL_TYPE pool, ULONG tag) noexcept;

// The SDK's plain allocation: non-paged, tag "106t", contents undefined. Keeps a running byte total.
void* sdk_pool_alloc(size_t size) noexcept;
// Bytes requested through sdk_pool_alloc since load.
unsigned long long sdk_pool_allocated_bytes();
// The single deallocation routine: ExFreePool for any non-null pointer.
void pool_free(void* p) noexcept;

struct PoolObject {
  static void* operator new(size_t size, POOL_TYPE pool, ULONG tag) noexcept { return ::operator new(size, pool, tag); }
  static void* operator new[](size_t size, POOL_TYPE pool, ULONG tag) noexcept {
    return ::operator new(size, pool, tag);
  }
  static void* operator new(size_t size) noexcept { return sdk_pool_alloc(size); }
  static void* operator new[](size_t size) noexcept { return sdk_pool_alloc(size); }
  static void* operator new(size_t, void* where) noexcept { return where; }
  static void operator delete(void* p) noexcept { pool_free(p); }
  static void operator delete[](void* p) noexcept { pool_free(p); }
  // Called only when a constructor of a tagged allocation throws; the system throws nothing.
  static void operator delete(void* p, POOL_TYPE, ULONG) noexcept { pool_free(p); }
  static void operator delete(void*, void*) noexcept {}
};
