// The doors through which simulated hardware meets the kernel stand-in; the only part of the
// platform the card simulator sees.
//
// - PCI: a function (configuration space, memory BARs, interrupt) attached to a physical device
//   object; the bus answers configuration reads from it and the PnP harness turns it into start
//   resources.
// - MMIO: a device claims a physical range; READ_REGISTER_ULONG / WRITE_REGISTER_ULONG on a
//   mapping of that range reach it with the physical address. Values pass as the CPU sees them
//   (little-endian loads and stores).
// - Bus master: reads and writes by 32-bit bus address, inside live common buffers of the DMA
//   adapters only; anything else is refused and recorded as a violation.
// - Hardware events: callbacks at deadlines of the kernel clock, run one at a time outside every
//   system thread (at PASSIVE_LEVEL): on the clock thread, or on a thread about to block on the
//   virtual clock while nothing else could run; on the virtual clock time jumps to them like to
//   any deadline.
// - Interrupts: a device raises its vector; every service routine connected to it runs at its IRQL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "Platform/Kernel/ntddk.h"

namespace hwsim {

// ---------------------------------------------------------------- PCI
struct PciFunction {
  uint8_t config[256] = {};     // configuration space as the bus reads it
  uint64_t bar_address[6] = {};  // memory BARs: physical start and length (0: none)
  uint32_t bar_length[6] = {};
  ULONG interrupt_level = 0;  // 0: no interrupt resource
  ULONG interrupt_vector = 0;
  KAFFINITY interrupt_affinity = 1;
  bool present = true;  // false once the function is gone: configuration reads give all ones
  uint32_t port_writes = 0;  // configuration dwords written through the ports (WRITE_PORT_ULONG at 0xCFC)

  // Fills the identification words and the BAR and interrupt-line registers from the fields.
  void set_ids(uint16_t vendor, uint16_t device, uint16_t subsystemVendor, uint16_t subsystem, uint8_t revision);
  void sync_bars();
  uint32_t read32(uint32_t offset) const;
};

// Attaches `function` to the physical device object (null detaches); the function must outlive
// the attachment or be detached. IoDeleteDevice of the object detaches it.
void attach_pci_function(PDEVICE_OBJECT physicalDevice, PciFunction* function);
PciFunction* pci_function_of(PDEVICE_OBJECT physicalDevice);

// ---------------------------------------------------------------- MMIO
class MmioDevice {
 public:
  virtual ~MmioDevice() = default;
  virtual uint32_t mmio_read32(uint64_t physical) = 0;
  virtual void mmio_write32(uint64_t physical, uint32_t value) = 0;
};
// Claims [physical, physical + length) for `device` until release_mmio.
void claim_mmio(uint64_t physical, uint64_t length, MmioDevice* device);
void release_mmio(MmioDevice* device);

// ---------------------------------------------------------------- bus master
// Copies between a device and host memory at a bus address; false (nothing copied, a violation
// recorded) unless the whole range lies inside one live common buffer.
bool bus_read(uint32_t busAddress, void* out, size_t length);
bool bus_write(uint32_t busAddress, const void* data, size_t length);
// The same from pieces laid end to end, checked as one range.
struct BusPiece {
  const void* data;
  size_t length;
};
bool bus_write(uint32_t busAddress, const BusPiece* pieces, size_t count);

// ---------------------------------------------------------------- hardware events
using EventId = uint64_t;
// Runs `action` when the kernel clock reaches `when` (100-ns units, system time); `owner` groups
// events for cancel_owner. 0 (nothing armed) while the owner is being cancelled.
EventId schedule_at(int64_t when, const void* owner, std::function<void()> action);
// Removes every pending event of `owner` and waits until none of its events is running, refusing
// meanwhile to arm the owner again (its running event re-arming it); on return the owner has
// nothing pending or running. An event may cancel its own owner's others.
void cancel_owner(const void* owner);
size_t pending_events(const void* owner);
// True on a thread while it runs a hardware event.
bool in_event();

// ---------------------------------------------------------------- interrupts
// Calls the service routines connected to `vector`; returns true when one claimed the interrupt.
bool raise_interrupt(ULONG vector);

}  // namespace hwsim
