// The raw transfers and repeat register commands that the side control device offers user-mode
// tools, and the poll timer whose DPC finds DMA completions on cards without completion bits.
#pragma once

#include "Platform/Kernel/ntddk.h"

struct SideDeviceExtension;
struct SideIoctlPacket;

// Poll timer: first run 2 ms after arming, then every 1 ms until the device stops. Never armed
// for card types 0x7000 to 0x7FFF, whose DMA threads poll the card themselves.
void arm_poll_timer(SideDeviceExtension* ext);
KDEFERRED_ROUTINE poll_dma_completion;
// Second DPC of the side device: sets its events by the kind in the first system argument.
KDEFERRED_ROUTINE signal_side_events;

// Serves the command of one request packet; the completion status.
NTSTATUS serve_side_command(SideDeviceExtension* ext, SideIoctlPacket* packet);

// Program and start the raw transfers with the extension's transfer fields.
void dma_raw_capture(SideDeviceExtension* ext);
void dma_raw_playback(SideDeviceExtension* ext);

// `count` reads of the packet's register, the last value in the packet; `count` writes of 0, 1,
// ... Both stop early once the device refuses requests.
void read_register_repeat(SideDeviceExtension* ext, SideIoctlPacket* packet);
void write_register_repeat(SideDeviceExtension* ext, SideIoctlPacket* packet);
