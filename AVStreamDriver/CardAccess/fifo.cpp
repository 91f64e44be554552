/*
 * A bounded first-in, first-out queue that also owns the store its entries come from. A producer
 * takes an entry with get_free, fills it and hands it over with put; a consumer takes it with get
 * and gives it back with release. A nonzero m_head_sz marks the queue as initialised, and until
 * init sets it these calls do nothing.
 */
#include "AVStreamDriver/CardAccess/fifo.h"

#include "Runtime/lock_guards.h"

fifo::fifo()
    : m_entry_size(0), m_max_count(0), m_head_sz(0), m_count(0), m_lookaside(), m_lock(0), m_queue(), m_use_pool(1) {
  InitializeListHead(&m_queue);
}

fifo::~fifo() { uninit(); }

void fifo::init(uint64_t payload_size, uint64_t max_count) {
  if (initialised()) return;
  // A larger payload would wrap the sum below to a tiny entry size.
  if (payload_size > UINT64_MAX - kHeaderSize) return;
  m_head_sz = kHeaderSize;
  m_entry_size = payload_size + kHeaderSize;
  m_max_count = max_count;
  m_count = 0;
  InitializeListHead(&m_queue);
  ExInitializeNPagedLookasideList(&m_lookaside, nullptr, nullptr, 0, m_entry_size, kLookasideTag, 0);
  KeInitializeSpinLock(&m_lock);
  m_use_pool = 1;
  // The trial allocation chooses the store: the pool stays in use unless the lookaside list
  // delivers. Allocation and freeing both follow m_use_pool, so it must not change while entries
  // are out.
  void* test = ExAllocateFromNPagedLookasideList(&m_lookaside);
  DbgPrint("tolvane  %s  sz:%d  pval:%p  %p\n", "fifo::init", static_cast<int>(m_entry_size), test,
           static_cast<void*>(&m_lookaside));
  if (test != nullptr) {
    ExFreeToNPagedLookasideList(&m_lookaside, test);
    m_use_pool = 0;
  }
}

void fifo::uninit() {
  if (!initialised()) return;
  // Must run while m_head_sz is still set, since get and release do nothing once it is 0. Entries
  // held by callers have to be released before uninit for the same reason.
  drop_all();
  {
    CSpinLockGuard guard(&m_lock);
    ExDeleteNPagedLookasideList(&m_lookaside);
  }
  m_head_sz = 0;
}

// Sets payload, capacity and length; the other header fields hold whatever the block contained. A
// 1000-byte payload gives a 1256-byte block with the payload at byte 256.
fifo_entry* fifo::get_free() {
  if (!initialised()) return nullptr;
  void* block;
  {
    CSpinLockGuard guard(&m_lock);
    block = m_use_pool ? ExAllocatePoolWithTag(NonPagedPool, m_entry_size, kPoolTag)
                       : ExAllocateFromNPagedLookasideList(&m_lookaside);
  }
  if (block == nullptr) return nullptr;
  auto* entry = static_cast<fifo_entry*>(block);
  entry->payload = static_cast<uint8_t*>(block) + m_head_sz;
  entry->capacity = m_entry_size - m_head_sz;
  entry->length = 0;
  return entry;
}

void fifo::prepare(uint64_t count) {
  fifo_entry* taken[kMaxPrepared] = {};
  if (count > kMaxPrepared) count = kMaxPrepared;
  for (uint64_t i = 0; i < count; i++) taken[i] = get_free();
  // Releasing starts after the last take, because a block given back at once could be handed out
  // again as the next one. Failed allocations are null, which release ignores.
  for (uint64_t i = 0; i < count; i++) release(taken[i]);
}

uint8_t* fifo::get_free_payload() {
  fifo_entry* entry = get_free();
  return entry != nullptr ? entry->payload : nullptr;
}

int fifo::put(fifo_entry* entry) {
  if (entry == nullptr || !initialised()) return 0;
  CSpinLockGuard guard(&m_lock);
  InsertTailList(&m_queue, &entry->link);
  ++m_count;
  // With a maximum of 2, the third put raises the count to 3, frees the head and returns 1. With a
  // maximum of 0 the entry just queued is itself freed.
  if (m_count <= m_max_count) return 0;
  fifo_entry* oldest = CONTAINING_RECORD(RemoveHeadList(&m_queue), fifo_entry, link);
  free_entry_locked(oldest);
  --m_count;
  return 1;
}

fifo_entry* fifo::get() {
  if (!initialised()) return nullptr;
  CSpinLockGuard guard(&m_lock);
  if (IsListEmpty(&m_queue)) return nullptr;
  --m_count;
  return CONTAINING_RECORD(RemoveHeadList(&m_queue), fifo_entry, link);
}

uint64_t fifo::count() const {
  CSpinLockGuard guard(&m_lock);
  return m_count;
}

void fifo::release(fifo_entry* entry) {
  if (entry == nullptr || !initialised()) return;
  CSpinLockGuard guard(&m_lock);
  free_entry_locked(entry);
}

void fifo::release_payload(uint8_t* payload) {
  if (payload == nullptr || !initialised()) return;
  // The pointer must be the exact start of the payload, as the header is found by stepping back
  // 256 bytes.
  release(reinterpret_cast<fifo_entry*>(payload - m_head_sz));
}

// Each get and release takes the spin lock itself, so the caller must not hold it.
void fifo::drop_all() {
  while (fifo_entry* entry = get()) release(entry);
}

// The caller holds m_lock.
void fifo::free_entry_locked(fifo_entry* entry) {
  if (m_use_pool) {
    ExFreePool(entry);
  } else {
    ExFreeToNPagedLookasideList(&m_lookaside, entry);
  }
}
