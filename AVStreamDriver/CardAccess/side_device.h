// The side control device of a card: a plain device object next to the KS device through which
// user-mode tools reach the card, and its extension, which also holds the card's hardware state.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/config.h"
#include "AVStreamDriver/CardAccess/dma_slots.h"
#include "Platform/Kernel/ntddk.h"

class CTolvaneAPI;

// Control code of the side device's requests (device type 0x22, function 0x801, buffered).
constexpr ULONG IOCTL_SIDE_DEVICE = 0x222004;
// Size of the request packet read from and written back to the system buffer.
constexpr ULONG kSideIoctlPacketSize = 24;
// Side devices per driver: indices 0 to 63.
constexpr uint32_t kMaxSideDevices = 64;

// The request packet; every field a little-endian 32-bit word.
struct SideIoctlPacket {
  uint32_t command;
  uint32_t error;
  uint32_t address;
  uint32_t value;
  uint32_t count;
  uint32_t target;
};
static_assert(sizeof(SideIoctlPacket) == kSideIoctlPacketSize);

enum SideIoctlCommand : uint32_t {
  IOCTL_WRITE_REGISTER = 1,
  IOCTL_READ_REGISTER = 2,
  IOCTL_NOTIFY_EVENT_DMA_READ = 3,
  IOCTL_NOTIFY_EVENT_DMA_WRITE = 4,
  IOCTL_DMA_READ = 5,
  IOCTL_DMA_READ_RELEASE = 6,
  IOCTL_DMA_WRITE = 7,
  IOCTL_DMA_WRITE_COPY = 8,
  IOCTL_GET_VERSION = 9,
  IOCTL_DMA_WRITE_DONE = 10,
  IOCTL_DMA_READ_DONE = 11,
  IOCTL_DMA_READ_FLAG = 256,
  IOCTL_DMA_WRITE_FLAG = 257,
  IOCTL_WRITE_REGISTER_REPEAT = 4096,
  IOCTL_READ_REGISTER_REPEAT = 4097,
};
enum SideIoctlError : uint32_t {
  kSideErrorNone = 0,
  kSideErrorEvent = 1,
  kSideErrorPlayback = 4,
  kSideErrorCapture = 7,
  kSideErrorUnlistedCommand = 8,
  kSideErrorOtherCode = 9,
};

// Version the side device reports.
constexpr uint32_t kSideDeviceVersion = 0x10000;
// Longest raw transfer.
constexpr ULONG kSideMaxTransfer = 6912000;
// Most repetitions of one repeat command.
constexpr uint32_t kSideMaxRepeat = 0x10000;
// Pseudo-registers of command 2.
constexpr uint32_t kPseudoInterruptCount = 0x7900;
constexpr uint32_t kPseudoUnused1 = 0x7901;
constexpr uint32_t kPseudoUnused2 = 0x7902;
constexpr uint32_t kPseudoPlaybackStatus = 0x7910;
constexpr uint32_t kPseudoPlaybackLastStatus = 0x7911;
constexpr uint32_t kPseudoCaptureStatus = 0x7920;
constexpr uint32_t kPseudoCaptureLastStatus = 0x7921;

// One direction of the raw transfers: the accepted request and the flags the poll routine sets.
struct SideTransfer {
  ULONG length;           // the caller's bytes of the accepted transfer (the card moves them rounded
                          // up to 512); 0 when none
  PMDL user_mdl;          // the user's buffer, locked until released
  ULONG register_offset;  // descriptor-address register
  ULONG card_address;
  volatile LONG busy;
  volatile LONG done;     // set by the poll routine, taken by commands 256/257
  ULONG shadow[4];        // values last written to the transfer registers (all ones at creation)
};

// Zeroed at creation.
struct SideDeviceExtension {
  PDEVICE_OBJECT physical_device;    // the card's physical device object
  PDEVICE_OBJECT device;             // the side device itself
  WCHAR link_name[256];              // its symbolic link, kept for the removal
  uint32_t dma_ready;                // set by the start once the DMA resources exist

  // Register write-back: the area in the first common buffer, its bus address, the lock that
  // serialises write-back reads.
  volatile uint8_t* write_back_area;
  uint32_t write_back_bus;
  KSPIN_LOCK write_back_lock;

  uint32_t bars[6];  // PCI base address registers as read from configuration space
  PVOID bar0_mapping;
  ULONG bar0_length;
  PVOID register_mapping;  // BAR2: every register access goes through it
  ULONG register_length;

  // DMA adapters and common buffers, playback side then capture side.
  PDMA_ADAPTER playback_adapter;
  ULONG playback_map_registers;
  PVOID playback_buffer;
  PHYSICAL_ADDRESS playback_logical;
  PMDL playback_mdl;
  PKEVENT playback_event;  // referenced user event (side device), released by the stop
  PKEVENT playback_wait_event;  // a first-generation playback transfer's own event while it waits
  PDMA_ADAPTER capture_adapter;
  ULONG capture_map_registers;
  PVOID capture_buffer;
  PHYSICAL_ADDRESS capture_logical;
  PMDL capture_mdl;
  PKEVENT capture_event;       // referenced user event (side device), released by the stop
  PKEVENT capture_wait_event;  // a first-generation DMA thread's own event while it waits; never a tool's

  // Interrupt.
  PKINTERRUPT interrupt;
  uint8_t irq_level;
  uint32_t irq_vector;
  KAFFINITY irq_affinity;
  uint32_t irq_present;
  volatile LONG interrupt_count;  // counted by the interrupt service routine

  // Poll timer of the DMA completions.
  KTIMER poll_timer;
  KDPC poll_dpc;
  volatile LONG poll_armed;

  // Register access state.
  volatile LONG card_reset;     // the card stopped answering: re-open at the next check
  volatile LONG fpga_mode;      // a tool owns the card: driver reads give all ones, writes are dropped
  uint32_t read_reg_direct;     // registers are read by plain loads
  volatile LONG read_failures;  // consecutive write-back reads that failed every try
  volatile LONGLONG failing_since;  // when the first of them began
  volatile LONG failed_reads;    // write-back reads that failed every try, all told
  volatile LONG card_gone;      // the card is gone (pulled, or let go by the removal): no register is touched
  volatile LONG inflight_requests;   // device-control requests being served
  volatile LONG refuse_requests;     // set by the stop: device control is refused
  CTolvaneAPI* owner;                // the card access object
  volatile uint8_t event_wait;       // the DMA loops wait on events instead of timers
  volatile uint8_t power_down;       // the card has left D0

  // Side device requests: serialised per device; the user events against the poll routine.
  KMUTEX request_mutex;
  KSPIN_LOCK event_lock;
  SideTransfer playback_transfer;
  SideTransfer capture_transfer;
  ULONG unused_words[2];  // pseudo-registers 0x7901 and 0x7902: nothing writes them
  // Written by the poll DPC, read by device control: atomic accesses only.
  ULONG last_playback_status;
  ULONG last_capture_status;

  // DMA slot records, each kind a ring, and the current record of each.
  VideoDmaSlotRecord video_slots[kMaxVideoSlots];  // the first get_dma_slot_count_video() in use
  AudioDmaSlotRecord audio_slots[kMaxAudioSlots];  // the first get_dma_slot_count_audio() in use
  VideoDmaSlotRecord* current_video;
  AudioDmaSlotRecord* current_audio;
  uint32_t aio_busy;  // register 0x1780 as the AIO loops read it at the top of each pass

  // Second DPC and its two notification events.
  KDPC side_dpc;
  KEVENT side_events[2];
};

// Refuses further device-control requests and waits, at most `timeout_ms`, until none is being
// served; false when some still was.
bool side_device_refuse_requests(SideDeviceExtension* ext, uint32_t timeout_ms = 2000);
// Whether a client outside the driver (a tool through this device, a chip-register request) may
// write register `offset`: never a register holding a host bus address, nor the DMA blocks but for
// the doorbell of a raw transfer this device prepared and the raw transfers' stop, each written
// alone (`single`). Reads of the registers holding host bus addresses are refused alike.
bool client_may_write(SideDeviceExtension* ext, ULONG offset, bool single);
// Releases the user buffers that raw transfers still hold locked.
void side_device_release_transfers(SideDeviceExtension* ext);

// Stores the status and the information count in the IRP and completes it without a boost.
NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information);
