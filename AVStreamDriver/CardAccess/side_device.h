// The side control device of a card: a plain device object next to the KS device through which
// user-mode tools reach the card, and its extension, which also holds the card's hardware state.
#pragma once

#include <cstdint>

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

enum SideIoctlCommand : uint32_t { IOCTL_GET_VERSION = 9 };
enum SideIoctlError : uint32_t { kSideErrorNone = 0, kSideErrorUnlistedCommand = 8, kSideErrorOtherCode = 9 };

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
  PDMA_ADAPTER capture_adapter;
  ULONG capture_map_registers;
  PVOID capture_buffer;
  PHYSICAL_ADDRESS capture_logical;
  PMDL capture_mdl;
  PKEVENT capture_event;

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
  volatile LONG inflight_requests;   // device-control requests being served
  volatile LONG refuse_requests;     // set by the stop: device control is refused
  CTolvaneAPI* owner;                // the card access object
  volatile uint8_t event_wait;       // the DMA loops wait on events instead of timers
  volatile uint8_t power_down;       // the card has left D0
};

// Stores the status and the information count in the IRP and completes it without a boost.
NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information);
