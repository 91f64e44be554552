// DMA slot records: building the rings, claiming, completing and releasing records.
#include "AVStreamDriver/CardAccess/dma_slots.h"

#include "Platform/Kernel/ntddk.h"
#include "Runtime/runtime.h"

// Carries each slot record from free to programmed to complete and back to free, and recovers
// records whose transfer was lost. A record is claimed through a ring cursor, completed by
// reap_and_check once its engine's busy byte clears, and freed when enough readers have called
// slot_reader_done. A dma_channel other than 0xFFFFFFFF marks a transfer in flight, and
// channel_index names the owner whose transfers the reap and give-up passes look at. These steps
// change shared fields without locking here, so calls for one ring must be serialised.
void build_dma_slot_ring(DmaSlotRecord* records, uint32_t count, uint32_t first, uint32_t stride, CTolvaneAPI* owner,
                         volatile LONG* readers) {
  for (uint32_t i = 0; i < count; i++) {
    DmaSlotRecord& r = records[i];
    r = DmaSlotRecord{};
    r.status = kSlotFree;
    r.offset = first + i * stride;
    r.index = i;
    r.channel_index = 0xFFFFFFFF;
    r.dma_channel = 0xFFFFFFFF;
    // The modulo closes the ring: with four records, record 3 points back to record 0.
    r.next = &records[(i + 1) % count];
    r.th = readers;
    r.owner = owner;
  }
}

namespace {
void free_record(DmaSlotRecord* r) {
  r->status = kSlotFree;
  r->readed = 0;
  r->reading = 0;
  r->hw_valid = 0;
  r->channel_index = 0xFFFFFFFF;
  r->unanswered = 0;
}
}  // namespace

// With two readers and readed at 1 the record stays. If one pin then stops, the count falls to 1,
// but a reading of 2 still exceeds readed and keeps it.
void release_when_read(DmaSlotRecord* r) {
  // A reader still busy with the contents keeps the record, though the reader count fell (a pin
  // stopping while its worker reads): the record is not rewritten under it. Pins starting and
  // stopping change the count on their own threads.
  if (!r->th || (LONG)r->readed < InterlockedCompareExchange(r->th, 0, 0) || r->reading > r->readed) return;
  free_record(r);
}

// Walks at most n records from the cursor, releasing read ones on the way, so a record whose
// readers have just finished can be claimed in the same pass. Returns kNoSlot when none is free.
uint32_t get_dma_frame_write_index(DmaSlotRecord** cursor, uint32_t n, volatile LONG* readers) {
  DmaSlotRecord* r = *cursor;
  uint32_t index = kNoSlot;
  for (uint32_t i = 0; i < n; i++, r = r->next) {
    release_when_read(r);
    if (r->status != kSlotFree) continue;
    r->status = kSlotProgrammed;
    r->th = readers;
    r->start_time = now_100ns();
    r->unanswered = 0;
    index = r->index;
    break;
  }
  if (index == kNoSlot) DbgPrint("tolvane  ### %s  %d\n", "get_dma_frame_write_index", __LINE__);
  *cursor = (*cursor)->next;
  return index;
}

void mark_slot_complete(DmaSlotRecord* r) {
  // A record freed while its transfer ran stays free here.
  if (r->status != kSlotProgrammed) return;
  r->status = kSlotComplete;
  r->hw_valid = 1;
  r->reading = 0;
  r->readed = 0;
  r->completion_time = now_100ns();
}

void free_unfilled_slot(DmaSlotRecord* r) {
  if (r->status == kSlotProgrammed) free_record(r);
}

void slot_reader_done(DmaSlotRecord* r) {
  r->readed++;
  release_when_read(r);
}

namespace {
// Null when the owner has nothing in flight; of equal time codes the lower index wins.
DmaSlotRecord* oldest_in_flight(DmaSlotRecord* records, uint32_t count, uint32_t owner) {
  DmaSlotRecord* oldest = nullptr;
  for (uint32_t i = 0; i < count; i++) {
    DmaSlotRecord* r = &records[i];
    if (r->dma_channel == 0xFFFFFFFF || r->channel_index != owner) continue;
    if (!oldest || r->time_code < oldest->time_code) oldest = r;
  }
  return oldest;
}
// Each engine has one byte of the busy word: engine 2 is tested in bits 16-23. The range test
// comes first, so 0xFFFFFFFF counts as idle and is never used as a shift.
bool engine_busy(uint32_t busy, uint32_t engine) { return engine < 4 && ((busy >> (8 * engine)) & 0xFF) != 0; }
}  // namespace

uint32_t give_up_lost_transfer(DmaSlotRecord* records, uint32_t count, uint32_t owner, uint32_t busy, uint32_t first,
                               uint32_t last, int64_t now, int64_t bound, uint32_t* given_up) {
  *given_up = 0;
  DmaSlotRecord* oldest = oldest_in_flight(records, count, owner);
  const bool overdue = oldest && engine_busy(busy, oldest->dma_channel) && now - oldest->start_time >= bound;
  if (overdue || (oldest && oldest->unanswered && !engine_busy(busy, oldest->dma_channel))) {
    free_unfilled_slot(oldest);
    // With its record detached, a still busy engine counts as a stray below: engine 1, if in range
    // and waited for by no other record, adds mask 2.
    oldest->dma_channel = 0xFFFFFFFF;
    *given_up = 1;
  }
  uint32_t stray = 0;
  for (uint32_t engine = first; engine <= last; engine++) {
    if (!engine_busy(busy, engine)) continue;
    bool waited_for = false;
    for (uint32_t i = 0; i < count && !waited_for; i++) waited_for = records[i].dma_channel == engine;
    if (!waited_for) stray |= 1u << engine;
  }
  return stray;
}

// The mark stops reap_and_check from taking an idle engine as proof of completion; it lasts until
// the record is freed or claimed again.
void note_unanswered(DmaSlotRecord* records, uint32_t count, uint32_t owner) {
  for (uint32_t i = 0; i < count; i++)
    if (records[i].dma_channel != 0xFFFFFFFF && records[i].channel_index == owner) records[i].unanswered = 1;
}

bool reap_and_check(DmaSlotRecord* records, uint32_t count, uint32_t owner, uint32_t most, uint32_t busy,
                    uint32_t* completed, int64_t* took) {
  DmaSlotRecord* oldest = oldest_in_flight(records, count, owner);
  *completed = 0;
  if (oldest && !oldest->unanswered && oldest->dma_channel < 4 && ((busy >> (8 * oldest->dma_channel)) & 0xFF) == 0) {
    mark_slot_complete(oldest);
    oldest->dma_channel = 0xFFFFFFFF;
    *completed = 1;
    if (took) *took = oldest->completion_time - oldest->start_time;
  }
  bool any_free = false;
  uint32_t held = 0;
  for (uint32_t i = 0; i < count; i++) {
    DmaSlotRecord* r = &records[i];
    // Releasing before the tests lets a record freed in this pass count as free and no longer as
    // held.
    release_when_read(r);
    if (r->channel_index == owner) held++;
    if (r->status == kSlotFree) any_free = true;
  }
  return any_free && held < most;
}
