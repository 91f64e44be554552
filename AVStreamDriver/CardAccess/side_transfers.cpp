#include "AVStreamDriver/CardAccess/side_transfers.h"

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/dma_slots.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "Runtime/byte_order.h"
#include "Runtime/lock_guards.h"

namespace {

// Registers of the raw transfers.
constexpr ULONG kRegCaptureCardAddress = 0x1040;   // then host address, length, buffer address
constexpr ULONG kRegPlaybackCardAddress = 0x1050;  // likewise
constexpr ULONG kRegCaptureBusy = 0x1780;
constexpr ULONG kRegPlaybackBusy = 0x1B80;
constexpr LONGLONG kPollFirst = -20000;  // 2 ms, relative
constexpr LONGLONG kPollNext = -10000;   // 1 ms, relative

// The card moves whole 512-byte blocks; the tail past the caller's bytes is the zeroed buffer.
ULONG card_length(ULONG length) { return (length + 511u) & ~511u; }

volatile ULONG* status_word(PVOID buffer) {
  return reinterpret_cast<volatile ULONG*>(static_cast<uint8_t*>(buffer) + kDmaStatusOffset);
}

// Descriptor, descriptor-address register, then the four transfer registers each only when it
// changed since this operation last wrote it.
void program_raw(SideDeviceExtension* ext, PVOID buffer, ULONG bus, SideTransfer& t, ULONG firstRegister) {
  __atomic_store_n(status_word(buffer), 0u, __ATOMIC_RELEASE);
  volatile uint8_t* d = static_cast<volatile uint8_t*>(buffer) + kDmaDescriptorOffset;
  const ULONG length = card_length(t.length);
  store_be32(d, (length / 4) & 0x3FFFFF);
  store_be32(d + 4, t.card_address);
  store_be32(d + 8, 0);
  store_be32(d + 12, bus + kDmaDataOffset);
  write_register_imp(register_address(ext, t.register_offset), RtlUlongByteSwap(bus));
  const ULONG values[4] = {t.card_address, bus + kDmaDataOffset, length, bus};
  for (int i = 0; i < 4; i++) {
    if (t.shadow[i] == values[i]) continue;
    write_register_imp(register_address(ext, firstRegister + 4 * i), RtlUlongByteSwap(values[i]));
    t.shadow[i] = values[i];
  }
}

bool is_aio_card(SideDeviceExtension* ext) {
  return ext->owner && ext->owner->card_type >= 0x7000 && ext->owner->card_type <= 0x7FFF;
}

// The tool's registered event and the waiting DMA thread's own event are kept apart; a completion
// sets both.
void set_events(SideDeviceExtension* ext, PKEVENT* event, PKEVENT* waitEvent) {
  CSpinLockGuard guard(&ext->event_lock);
  if (*event) KeSetEvent(*event, 0, FALSE);
  if (waitEvent && *waitEvent) KeSetEvent(*waitEvent, 0, FALSE);
}

// One half of the poll: with direct reads the busy register tells; otherwise the status word the
// card wrote into the common buffer.
void poll_half(SideDeviceExtension* ext, PVOID buffer, SideTransfer& t, ULONG* lastStatus, PKEVENT* event,
               PKEVENT* waitEvent, ULONG busyRegister) {
  if (ext->read_reg_direct) {
    if (read_register_imp(ext, busyRegister) != 0) set_events(ext, event, waitEvent);
    return;
  }
  if (!buffer) return;
  const ULONG status = __atomic_load_n(status_word(buffer), __ATOMIC_ACQUIRE);
  if (status == 0) return;
  __atomic_store_n(lastStatus, status, __ATOMIC_RELAXED);
  if (status == kDmaTransferComplete) InterlockedExchange(&t.done, 1);
  __atomic_store_n(status_word(buffer), 0u, __ATOMIC_RELEASE);
  InterlockedExchange(&t.busy, 0);
  set_events(ext, event, waitEvent);
}

}  // namespace

void arm_poll_timer(SideDeviceExtension* ext) {
  if (is_aio_card(ext)) return;
  if (InterlockedCompareExchange(&ext->poll_armed, 1, 0) != 0) return;
  LARGE_INTEGER due;
  due.QuadPart = kPollFirst;
  KeSetTimer(&ext->poll_timer, due, &ext->poll_dpc);
}

VOID poll_dma_completion(KDPC* /*dpc*/, PVOID context, PVOID /*arg1*/, PVOID /*arg2*/) {
  auto* ext = static_cast<SideDeviceExtension*>(context);
  if (render_enabled())
    poll_half(ext, ext->playback_buffer, ext->playback_transfer, &ext->last_playback_status, &ext->playback_event,
              &ext->playback_wait_event,
              kRegPlaybackBusy);
  if (capture_enabled())
    poll_half(ext, ext->capture_buffer, ext->capture_transfer, &ext->last_capture_status, &ext->capture_event,
              &ext->capture_wait_event, kRegCaptureBusy);
  // A stopping device cancels the timer after it refuses requests: do not arm it again.
  if (InterlockedCompareExchange(&ext->refuse_requests, 0, 0)) return;
  LARGE_INTEGER due;
  due.QuadPart = kPollNext;
  KeSetTimer(&ext->poll_timer, due, &ext->poll_dpc);
}

VOID signal_side_events(KDPC* /*dpc*/, PVOID context, PVOID arg1, PVOID /*arg2*/) {
  auto* ext = static_cast<SideDeviceExtension*>(context);
  const uintptr_t kind = reinterpret_cast<uintptr_t>(arg1);
  if (kind == 2 || kind == 1) KeSetEvent(&ext->side_events[0], 0, FALSE);
  if (kind == 3 || kind == 1) KeSetEvent(&ext->side_events[1], 0, FALSE);
}

void dma_raw_capture(SideDeviceExtension* ext) {
  program_raw(ext, ext->capture_buffer, (ULONG)ext->capture_logical.QuadPart, ext->capture_transfer,
              kRegCaptureCardAddress);
  InterlockedExchange(&ext->capture_transfer.busy, 1);
  arm_poll_timer(ext);
}

void dma_raw_playback(SideDeviceExtension* ext) {
  InterlockedExchange(&ext->playback_transfer.busy, 0);
  program_raw(ext, ext->playback_buffer, (ULONG)ext->playback_logical.QuadPart, ext->playback_transfer,
              kRegPlaybackCardAddress);
  InterlockedExchange(&ext->playback_transfer.busy, 1);
  arm_poll_timer(ext);
}

void read_register_repeat(SideDeviceExtension* ext, SideIoctlPacket* packet) {
  for (uint32_t i = 0; i < packet->count && !InterlockedCompareExchange(&ext->refuse_requests, 0, 0); i++)
    packet->value = read_register(ext, packet->address);
}

void write_register_repeat(SideDeviceExtension* ext, SideIoctlPacket* packet) {
  for (uint32_t i = 0; i < packet->count && !InterlockedCompareExchange(&ext->refuse_requests, 0, 0); i++)
    write_register(register_address(ext, packet->address), RtlUlongByteSwap(i), ext);
}
