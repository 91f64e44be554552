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
  volatile LONG inflight_requests;   // device-control requests being served
  volatile LONG refuse_requests;     // set by the stop: device control is refused
  CTolvaneAPI* owner;                // the card access object
  volatile uint8_t event_wait;       // the DMA loops wait on events instead of timers
  volatile uint8_t power_down;       // the card has left D0
};

// Stores the status and the information count in the IRP and completes it without a boost.
NTSTATUS CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information);
