// DMA slot records: where a captured frame or audio block waits in the capture common buffer
// until every reader of its channel has taken it. Two video and four audio records per card, each
// kind a ring in index order, kept in the side device's extension.
#pragma once

#include <cstdint>

#include "Platform/Kernel/ntddk.h"

class CTolvaneAPI;

// Capture common buffer: status word at 0, descriptor at 512, data from 4096.
constexpr ULONG kDmaStatusOffset = 0;
constexpr ULONG kDmaDescriptorOffset = 512;
constexpr ULONG kDmaDataOffset = 4096;
constexpr ULONG kAudioSlotBytes = 30720;
constexpr ULONG kVideoSlotBytes = 6912000;
// One common buffer half: the data area plus its header page.
constexpr ULONG kDmaBufferHalf = 7043072;
constexpr ULONG kDmaDataBytes = kDmaBufferHalf - kDmaDataOffset;
// The status word the card writes when a transfer completed.
constexpr ULONG kDmaTransferComplete = 0x2000000;

// No record or no channel.
constexpr uint32_t kNoSlot = 0xFFFFFFFF;

enum DmaSlotStatus : uint32_t { kSlotFree = 0, kSlotProgrammed = 1, kSlotComplete = 2 };

struct DmaSlotRecord {
  uint32_t status;
  uint32_t offset;  // from byte 4096 of the capture common buffer
  uint32_t length;  // bytes of the last transfer
  uint8_t hw_valid;
  uint32_t reading;
  uint32_t readed;
  int64_t time_code;     // the card's time stamp of the contents, 100-ns units
  uint32_t dma_channel;  // 0xFFFFFFFF while no transfer is in flight
  DmaSlotRecord* next;
  uint32_t index;
  volatile LONG* th;       // the owning channel's reader count
  uint32_t channel_index;  // 0xFFFFFFFF while free
  CTolvaneAPI* owner;
  int64_t start_time;
  int64_t completion_time;
  uint8_t unanswered;  // the card read all ones while the transfer was in flight
};
using VideoDmaSlotRecord = DmaSlotRecord;
using AudioDmaSlotRecord = DmaSlotRecord;

// Builds `count` records as a ring at `first` + i * `stride` bytes of data, all free.
void build_dma_slot_ring(DmaSlotRecord* records, uint32_t count, uint32_t first, uint32_t stride, CTolvaneAPI* owner,
                         volatile LONG* readers);

// Record bookkeeping (callers hold the slot lock of the kind). A record is released when its
// readers are done (readed reaches the count th points to) and none is still reading it.
void release_when_read(DmaSlotRecord* record);
uint32_t get_dma_frame_write_index(DmaSlotRecord** cursor, uint32_t n, volatile LONG* readers);
void mark_slot_complete(DmaSlotRecord* record);
// Frees a programmed record whose transfer never completed.
void free_unfilled_slot(DmaSlotRecord* record);
void slot_reader_done(DmaSlotRecord* record);
// Completes at most one finished transfer of `owner` (smallest time code, its busy byte 0 in
// `busy`, the card answering throughout), releases read records; *completed gets the count. True when a record is free and the
// owner holds fewer than `most`.
// `took` (when given) gets the completed transfer's time from its start, 100-ns units.
bool reap_and_check(DmaSlotRecord* records, uint32_t count, uint32_t owner, uint32_t most, uint32_t busy,
                    uint32_t* completed, int64_t* took = nullptr);
// Gives up `owner`'s oldest transfer in flight when it started `bound` (100-ns units) or more before
// `now` and its engine is still busy in `busy`: its record is freed, its contents lost; *given_up
// gets the count (at most one). Returns the mask (bit c) of the engines `first`..`last` busy in
// `busy` on which no record of `records` waits: transfers nobody takes any more, to be stopped.
// A transfer in flight while the card did not answer, its engine idle after, may never have
// started (its start written to a card that dropped it): it is given up too, never completed.
uint32_t give_up_lost_transfer(DmaSlotRecord* records, uint32_t count, uint32_t owner, uint32_t busy, uint32_t first,
                               uint32_t last, int64_t now, int64_t bound, uint32_t* given_up);
// Marks `owner`'s transfers in flight as met by a card that read all ones.
void note_unanswered(DmaSlotRecord* records, uint32_t count, uint32_t owner);
