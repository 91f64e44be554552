// The driver's frame queue: a bounded queue of fixed-size entries from a non-paged lookaside
// list. Each entry starts with a header (fifo_entry) in a 256-byte region in front of its payload,
// so a payload pointer alone finds its entry. Putting into a full queue drops the oldest entry.
// Every operation on the queue, the count and the free store holds the queue's spin lock.
#pragma once

#include <cstdint>

#include "Platform/Kernel/ntddk.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"

struct fifo_entry {
  LIST_ENTRY link;      // while queued
  uint8_t* payload;     // entry + header size
  uint64_t capacity;    // payload bytes
  uint64_t length;      // payload bytes in use, 0 when handed out
  // Filled by the producer and read by the consumer; the queue never touches them.
  uint32_t mode_changes;
  uint64_t time_stamp;
  uint64_t duration;
  void* ks_data;
};

class fifo : public PoolObject {
 public:
  static constexpr uint64_t kHeaderSize = 256;
  static constexpr ULONG kLookasideTag = kTagFifoEntry;
  static constexpr ULONG kPoolTag = kTagVideoFormat;

  fifo();
  ~fifo();
  fifo(const fifo&) = delete;
  fifo& operator=(const fifo&) = delete;

  // Sizes are fixed by the first call; later calls change nothing.
  void init(uint64_t payload_size, uint64_t max_count);
  void uninit();

  // Takes `count` entries (at most kMaxPrepared) from the free store and gives them back, so that a
  // store that keeps what it is given has them ready before the queue's first busy moments.
  static constexpr uint64_t kMaxPrepared = 16;
  void prepare(uint64_t count);
  fifo_entry* get_free();
  uint8_t* get_free_payload();
  // Queues the entry; when the queue then holds more than max_count, the oldest is freed and 1
  // is returned, else 0.
  int put(fifo_entry* entry);
  fifo_entry* get();
  void release(fifo_entry* entry);
  void release_payload(uint8_t* payload);
  void drop_all();

  bool initialised() const { return m_head_sz != 0; }
  uint64_t entry_size() const { return m_entry_size; }
  uint64_t max_count() const { return m_max_count; }
  uint64_t count() const;
  bool uses_pool() const { return m_use_pool != 0; }

 private:
  void free_entry_locked(fifo_entry* entry);

  uint64_t m_entry_size;
  uint64_t m_max_count;
  uint64_t m_head_sz;
  uint64_t m_count;
  NPAGED_LOOKASIDE_LIST m_lookaside;
  mutable KSPIN_LOCK m_lock;
  LIST_ENTRY m_queue;
  uint8_t m_use_pool;
};

static_assert(sizeof(fifo_entry) <= fifo::kHeaderSize, "m_head_sz >= sizeof(fifo_entry)");
