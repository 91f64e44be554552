// Plug and Play harness of the KS stand-in, for tests and the host program: creates driver
// objects, adds devices (each with its own physical device object), starts, stops and removes
// them, changes their power state, and sends create, close and device-control requests to a
// device object through its driver's major-function table. Every call runs the driver's code
// on the calling thread at PASSIVE_LEVEL, as the PnP manager and the I/O manager would.
#pragma once

#include <cstdint>
#include <vector>

#include "Platform/Kernel/hw_sim.h"
#include "Platform/Ks/ks.h"

namespace kssim {

// A zeroed driver object with its extension, named `name`. delete_driver frees it; its devices
// must have been removed.
PDRIVER_OBJECT create_driver(const char16_t* name = u"\\Driver\\plivexcap");
void delete_driver(PDRIVER_OBJECT driver);
// Registry path handed to DriverEntry.
PUNICODE_STRING registry_path();
// The device descriptor KsInitializeDriver registered for the driver (null when none).
const KSDEVICE_DESCRIPTOR* device_descriptor(PDRIVER_OBJECT driver);
// The class driver's own handler for major function `major` (what KsInitializeDriver installs).
PDRIVER_DISPATCH class_driver_handler(UCHAR major);
// Requests of major function `major` that reached the class driver's handler since load.
uint64_t class_driver_requests(UCHAR major);
// Makes the next `count` KsAddItemToObjectBag calls fail with STATUS_INSUFFICIENT_RESOURCES,
// after `skip` that succeed.
void fail_bag_additions(int count, int skip = 0);

// Resource list of a start request, built one partial descriptor at a time (one PCI bus).
class ResourceList {
 public:
  ResourceList& port(uint64_t start, ULONG length);
  ResourceList& memory(uint64_t start, ULONG length);
  ResourceList& interrupt(ULONG level, ULONG vector, KAFFINITY affinity);
  PCM_RESOURCE_LIST get();

 private:
  std::vector<CM_PARTIAL_RESOURCE_DESCRIPTOR> partial_;
  std::vector<uint64_t> storage_;  // 8-byte aligned backing of the list
};

// Creates a physical device object and calls the driver's add-device routine. On success
// *device is the new KS device; on failure the physical device object is gone again. With a PCI
// function the physical device object is that function: the bus answers its configuration
// requests and a start without lists gets its resources.
NTSTATUS add_device(PDRIVER_OBJECT driver, PKSDEVICE* device, hwsim::PciFunction* function = nullptr);
// The start resources of a PCI function: its memory BARs in order, then its interrupt.
void pci_resources(const hwsim::PciFunction& function, ResourceList& raw, ResourceList& translated);
// IRP_MN_START_DEVICE; null lists start the device with the resources of its PCI function, or
// without resources when it has none.
NTSTATUS start_device(PKSDEVICE device, PCM_RESOURCE_LIST raw = nullptr, PCM_RESOURCE_LIST translated = nullptr);
NTSTATUS start_device(PKSDEVICE device, ResourceList& raw, ResourceList& translated);
NTSTATUS query_stop(PKSDEVICE device);
void stop_device(PKSDEVICE device);
NTSTATUS query_remove(PKSDEVICE device);
void surprise_removal(PKSDEVICE device);
// IRP_MN_REMOVE_DEVICE (a started device is stopped first); the KS device, its bag and its
// functional and physical device objects are gone afterwards.
void remove_device(PKSDEVICE device);
// Device power IRP to `to`; `from` overrides the state the class driver has recorded.
void set_power(PKSDEVICE device, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from = PowerDeviceUnspecified);

// Requests to any device object, through its driver's major-function table.
struct IoResult {
  NTSTATUS status;
  ULONG_PTR information;
};
// Who opens a device: the I/O manager checks the device's security descriptor against the
// caller's groups before the driver sees the create.
enum class Caller { System, Administrator, User };
IoResult create(PDEVICE_OBJECT device, PFILE_OBJECT file = nullptr, Caller caller = Caller::Administrator);
IoResult close(PDEVICE_OBJECT device, PFILE_OBJECT file = nullptr);
// Buffered I/O: `buffer` is copied into a system buffer of max(in, out) bytes; the first
// min(information, out) bytes are copied back.
IoResult device_control(PDEVICE_OBJECT device, ULONG code, void* buffer, ULONG inLength, ULONG outLength);

}  // namespace kssim
