// The commands of the side control device's one control code: register reads and writes, raw
// transfers between a user buffer and card memory, completion events and flags.
//
// Tools reach registers 0x1000-0x7FFF only, at 32-bit aligned offsets; registers that hold host
// bus addresses are never written from outside and read as 0; the DMA blocks are read-only to
// tools, except the doorbell of a raw transfer the device prepared and the transfers' stop; the
// raw transfers place their buffer address only in their own descriptor-address register.
#include <cstring>

#include "AVStreamDriver/CardAccess/dma_slots.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/CardAccess/side_transfers.h"
#include "Runtime/lock_guards.h"

namespace {

constexpr ULONG kWindowStart = 0x1000;
constexpr ULONG kWindowEnd = 0x8000;
constexpr ULONG kRegCaptureDescriptor = 0x1008;
constexpr ULONG kRegPlaybackDescriptor = 0x1018;

constexpr ULONG kRegCaptureDoorbell = 0x1000;
constexpr ULONG kRegPlaybackDoorbell = 0x1010;
constexpr ULONG kRegRawStop = 0x1020;

bool in_window(ULONG offset) { return offset >= kWindowStart && offset < kWindowEnd; }

bool is_pseudo_register(ULONG offset) {
  switch (offset) {
    case kPseudoInterruptCount:
    case kPseudoUnused1:
    case kPseudoUnused2:
    case kPseudoPlaybackStatus:
    case kPseudoPlaybackLastStatus:
    case kPseudoCaptureStatus:
    case kPseudoCaptureLastStatus:
      return true;
    default:
      return false;
  }
}

// A 32-bit register of the window; command 2 also reads the pseudo-registers.
bool valid_offset(ULONG offset, bool pseudo) {
  return in_window(offset) && ((offset & 3) == 0 || (pseudo && is_pseudo_register(offset)));
}

// The raw transfers' registers and the DMA engines with their start bits.
bool in_dma_block(ULONG offset) {
  return (offset >= 0x1000 && offset < 0x1060) || (offset >= 0x1400 && offset < 0x1C00);
}

bool transfer_prepared(const SideTransfer& t) { return t.length && t.user_mdl; }

ULONG first_word(PVOID buffer) {
  return buffer ? __atomic_load_n(static_cast<volatile ULONG*>(buffer), __ATOMIC_ACQUIRE) : 0;
}

// The user's buffer of one direction: an MDL for its 32-bit address, its pages locked.
bool lock_user_buffer(SideTransfer& t, SideIoctlPacket* packet, LOCK_OPERATION operation) {
  PVOID address = reinterpret_cast<PVOID>(static_cast<uintptr_t>(packet->address));
  PMDL mdl = IoAllocateMdl(address, packet->value, FALSE, FALSE, nullptr);
  if (!mdl) return false;
  if (!NT_SUCCESS(MmProbeAndLockPagesGuarded(mdl, UserMode, operation))) {
    IoFreeMdl(mdl);
    return false;
  }
  t.user_mdl = mdl;
  t.register_offset = packet->count;
  t.card_address = packet->target;
  return true;
}

void free_user_buffer(SideTransfer& t) {
  if (!t.user_mdl) return;
  MmUnlockPages(t.user_mdl);
  IoFreeMdl(t.user_mdl);
  t.user_mdl = nullptr;
}

// Commands 3 and 4: a user-mode event handle, referenced for modify access. A new event
// replaces the one registered before, whose reference is dropped.
NTSTATUS register_event(SideDeviceExtension* ext, PKEVENT* slot, SideIoctlPacket* packet) {
  uint64_t raw;
  std::memcpy(&raw, &packet->address, sizeof raw);
  PVOID object = nullptr;
  NTSTATUS status = ObReferenceObjectByHandle(reinterpret_cast<HANDLE>(static_cast<uintptr_t>(raw)),
                                              EVENT_MODIFY_STATE, *ExEventObjectType, UserMode, &object, nullptr);
  if (!NT_SUCCESS(status)) {
    packet->error = kSideErrorEvent;
    return status;
  }
  PKEVENT previous;
  {
    CSpinLockGuard guard(&ext->event_lock);
    previous = *slot;
    *slot = static_cast<PKEVENT>(object);
  }
  if (previous) ObDereferenceObject(previous);
  return status;
}

NTSTATUS read_register_command(SideDeviceExtension* ext, SideIoctlPacket* packet) {
  const ULONG offset = packet->address;
  if (holds_host_address(offset)) {
    packet->value = 0;
    return STATUS_SUCCESS;
  }
  packet->value = read_register_imp(ext, offset);
  switch (offset) {
    case kPseudoInterruptCount:
      packet->value = (ULONG)InterlockedCompareExchange(&ext->interrupt_count, 0, 0);
      break;
    case kPseudoUnused1:
      packet->value = ext->unused_words[0];
      break;
    case kPseudoUnused2:
      packet->value = ext->unused_words[1];
      break;
    case kPseudoPlaybackStatus:
      packet->value = first_word(ext->playback_buffer);
      break;
    case kPseudoCaptureStatus:
      packet->value = first_word(ext->capture_buffer);
      break;
    case kPseudoPlaybackLastStatus:
      packet->value = __atomic_load_n(&ext->last_playback_status, __ATOMIC_RELAXED);
      break;
    case kPseudoCaptureLastStatus:
      packet->value = __atomic_load_n(&ext->last_capture_status, __ATOMIC_RELAXED);
      break;
    default:
      break;
  }
  return STATUS_SUCCESS;
}

// Command 5: host to card. Without a playback buffer there is nothing to transfer from.
NTSTATUS playback_transfer(SideDeviceExtension* ext, SideIoctlPacket* packet) {
  SideTransfer& t = ext->playback_transfer;
  if (!ext->playback_buffer) {
    packet->error = kSideErrorUnlistedCommand;
    return STATUS_NOT_SUPPORTED;
  }
  if (packet->value > kSideMaxTransfer) {
    packet->error = kSideErrorPlayback;
    return STATUS_BUFFER_TOO_SMALL;
  }
  if (packet->count != kRegPlaybackDescriptor) return STATUS_INVALID_PARAMETER;
  if (packet->value == 0) {
    t.length = 0;
    return STATUS_SUCCESS;
  }
  free_user_buffer(t);
  t.length = 0;
  if (!lock_user_buffer(t, packet, IoModifyAccess)) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(ext->playback_buffer, 0, kDmaBufferHalf);
  // Probe and copy in one guarded block: the user may unmap the buffer between them.
  const void* source = MmGetMdlVirtualAddress(t.user_mdl);
  if (!NT_SUCCESS(CopyFromUserGuarded(static_cast<uint8_t*>(ext->playback_buffer) + kDmaDataOffset, source,
                                      packet->value))) {
    packet->error = kSideErrorPlayback;
    return STATUS_SUCCESS;
  }
  t.length = packet->value;
  dma_raw_playback(ext);
  return STATUS_SUCCESS;
}

// Command 7: card to host into the capture buffer's data area, for the user buffer that command
// 8 fills. Only an accepted length is kept, together with its buffer.
NTSTATUS capture_transfer(SideDeviceExtension* ext, SideIoctlPacket* packet) {
  SideTransfer& t = ext->capture_transfer;
  if (!ext->capture_buffer) return STATUS_INSUFFICIENT_RESOURCES;
  if (packet->value > kSideMaxTransfer) {
    packet->error = kSideErrorCapture;
    return STATUS_BUFFER_TOO_SMALL;
  }
  if (packet->count != kRegCaptureDescriptor) return STATUS_INVALID_PARAMETER;
  if (packet->value == 0) {
    t.length = 0;
    return STATUS_SUCCESS;
  }
  free_user_buffer(t);
  t.length = 0;
  if (!lock_user_buffer(t, packet, IoModifyAccess)) return STATUS_INSUFFICIENT_RESOURCES;
  t.length = packet->value;
  // The data area only: the page before it holds the status word, the descriptor and the
  // register write-back area.
  std::memset(static_cast<uint8_t*>(ext->capture_buffer) + kDmaDataOffset, 0, kDmaDataBytes);
  dma_raw_capture(ext);
  return STATUS_SUCCESS;
}

// Command 8: the captured bytes into the locked user buffer, then release it.
NTSTATUS capture_copy(SideDeviceExtension* ext, SideIoctlPacket* packet) {
  SideTransfer& t = ext->capture_transfer;
  if (t.length && t.user_mdl && ext->capture_buffer) {
    ULONG length = t.length;
    if (length > MmGetMdlByteCount(t.user_mdl)) length = MmGetMdlByteCount(t.user_mdl);
    if (length > kDmaDataBytes) length = kDmaDataBytes;
    // Probe and copy in one guarded block: the user may unmap the buffer between them.
    void* target = MmGetMdlVirtualAddress(t.user_mdl);
    if (!NT_SUCCESS(CopyToUserGuarded(target, static_cast<uint8_t*>(ext->capture_buffer) + kDmaDataOffset, length)))
      packet->error = kSideErrorOtherCode;
  }
  t.length = 0;
  free_user_buffer(t);
  return STATUS_SUCCESS;
}

}  // namespace

// A client's write must not program a transfer: a doorbell starts only a raw transfer whose
// descriptor this device wrote (command 5 or 7), and the raw transfers' stop stays open.
bool client_may_write(SideDeviceExtension* ext, ULONG offset, bool single) {
  if (holds_host_address(offset)) return false;
  if (!in_dma_block(offset)) return true;
  if (!single || !ext) return false;
  if (offset == kRegCaptureDoorbell) return transfer_prepared(ext->capture_transfer);
  if (offset == kRegPlaybackDoorbell) return transfer_prepared(ext->playback_transfer);
  return offset == kRegRawStop;
}

void side_device_release_transfers(SideDeviceExtension* ext) {
  free_user_buffer(ext->playback_transfer);
  free_user_buffer(ext->capture_transfer);
  ext->playback_transfer.length = 0;
  ext->capture_transfer.length = 0;
}

NTSTATUS serve_side_command(SideDeviceExtension* ext, SideIoctlPacket* packet) {
  switch (packet->command) {
    case IOCTL_WRITE_REGISTER:
      if (!valid_offset(packet->address, false)) return STATUS_INVALID_PARAMETER;
      if (!client_may_write(ext, packet->address, true)) return STATUS_ACCESS_DENIED;
      set_fpga_mode(ext);
      write_register_imp(register_address(ext, packet->address), RtlUlongByteSwap(packet->value));
      return STATUS_SUCCESS;
    case IOCTL_READ_REGISTER:
      if (!valid_offset(packet->address, true)) return STATUS_INVALID_PARAMETER;
      return read_register_command(ext, packet);
    case IOCTL_NOTIFY_EVENT_DMA_READ:
      return register_event(ext, &ext->playback_event, packet);
    case IOCTL_NOTIFY_EVENT_DMA_WRITE:
      return register_event(ext, &ext->capture_event, packet);
    case IOCTL_DMA_READ:
      return playback_transfer(ext, packet);
    case IOCTL_DMA_READ_RELEASE:
      free_user_buffer(ext->playback_transfer);
      ext->playback_transfer.length = 0;
      return STATUS_SUCCESS;
    case IOCTL_DMA_WRITE:
      return capture_transfer(ext, packet);
    case IOCTL_DMA_WRITE_COPY:
      return capture_copy(ext, packet);
    case IOCTL_GET_VERSION:
      packet->value = kSideDeviceVersion;
      return STATUS_SUCCESS;
    case IOCTL_DMA_WRITE_DONE:
      packet->address = (ext->capture_buffer && first_word(ext->capture_buffer) == 0) ? 1 : 0;
      return STATUS_SUCCESS;
    case IOCTL_DMA_READ_DONE:
      packet->address = (ext->playback_buffer && first_word(ext->playback_buffer) == 0) ? 1 : 0;
      return STATUS_SUCCESS;
    case IOCTL_DMA_READ_FLAG:
      packet->value = (ULONG)InterlockedExchange(&ext->playback_transfer.done, 0);
      return STATUS_SUCCESS;
    case IOCTL_DMA_WRITE_FLAG:
      packet->value = (ULONG)InterlockedExchange(&ext->capture_transfer.done, 0);
      return STATUS_SUCCESS;
    case IOCTL_WRITE_REGISTER_REPEAT:
      if (!valid_offset(packet->address, false) || packet->count > kSideMaxRepeat) return STATUS_INVALID_PARAMETER;
      if (!client_may_write(ext, packet->address, false)) return STATUS_ACCESS_DENIED;
      write_register_repeat(ext, packet);
      return STATUS_SUCCESS;
    case IOCTL_READ_REGISTER_REPEAT:
      if (!valid_offset(packet->address, false) || packet->count > kSideMaxRepeat) return STATUS_INVALID_PARAMETER;
      if (holds_host_address(packet->address)) {
        if (packet->count) packet->value = 0;
        return STATUS_SUCCESS;
      }
      read_register_repeat(ext, packet);
      return STATUS_SUCCESS;
    default:
      packet->error = kSideErrorUnlistedCommand;
      return STATUS_SUCCESS;
  }
}
