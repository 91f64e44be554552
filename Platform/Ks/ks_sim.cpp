// The Plug and Play harness: plays the PnP manager, the power manager and the I/O manager
// against a driver loaded into the stand-in kernel.
#include "Platform/Ks/ks_sim.h"

#include <algorithm>
#include <atomic>
#include <iterator>
#include <cstdio>
#include <cstring>
#include <string>

#include "Platform/Kernel/kernel_internal.h"
#include "Platform/Plx/plx_sim.h"
#include "Platform/Ks/ks_internal.h"

namespace kssim {

namespace {

// Drives a loaded driver from outside by building IRPs and passing them straight to its dispatch
// table. A driver object is created first, add_device then makes a physical device object and lets
// the driver attach to it, and the PnP, power and I/O functions address the device that results.
// Each request is an IRP on the stack, prepared by init_irp and delivered by call within the
// caller's thread. PnP and power requests also hold a dispatch scope that ties them to the
// device's PCI function. Removing the devices comes before deleting their driver.
struct DriverBlock {
  DRIVER_OBJECT obj;  // first: the driver object's address is the block's
  char16_t name[128];
};

// Numbers the physical devices and is never reset, so names are not reused, even after a failed
// add.
std::atomic<unsigned> g_pdo_number{0};

// Goes through unsigned char so that bytes above 127 are not sign-extended.
std::u16string widen(const char* s) {
  std::u16string w;
  while (*s) w += (char16_t)(unsigned char)*s++;
  return w;
}

NTSTATUS call(PDEVICE_OBJECT device, IRP& irp) {
  irp.Stack.DeviceObject = device;
  // A null device, a device without a driver and an empty table entry all end as
  // STATUS_INVALID_DEVICE_REQUEST. The IRP belongs to the caller's stack frame, so a handler must
  // be finished with it when it returns.
  PDRIVER_OBJECT driver = device ? device->DriverObject : nullptr;
  PDRIVER_DISPATCH handler = driver ? driver->MajorFunction[irp.Stack.MajorFunction] : nullptr;
  if (!handler) return STATUS_INVALID_DEVICE_REQUEST;
  return handler(device, &irp);
}

void init_irp(IRP& irp, UCHAR major, UCHAR minor) {
  std::memset(&irp, 0, sizeof irp);
  irp.Type = 6;
  irp.Size = sizeof(IRP);
  irp.RequestorMode = KernelMode;
  // The status a PnP request keeps when no driver handles it.
  irp.IoStatus.Status = STATUS_NOT_SUPPORTED;
  irp.Stack.MajorFunction = major;
  irp.Stack.MinorFunction = minor;
}

// A PnP or power request runs for its device's PCI function: a bridge-API device search made
// meanwhile finds that card only.
plxsim::DispatchScope dispatching(PKSDEVICE device) {
  return plxsim::DispatchScope(hwsim::pci_function_of(device->PhysicalDeviceObject));
}

NTSTATUS pnp(PKSDEVICE device, UCHAR minor) {
  // The scope must outlive the call, so it is a named local; a temporary would end before the
  // request is sent.
  const plxsim::DispatchScope scope = dispatching(device);
  IRP irp;
  init_irp(irp, IRP_MJ_PNP, minor);
  return call(device->FunctionalDeviceObject, irp);
}

}  // namespace

PDRIVER_OBJECT create_driver(const char16_t* name) {
  auto* b = new DriverBlock{};
  size_t n = 0;
  // Stops at 127 characters, which leaves the last element of the zeroed block as terminator. A
  // null name gives an empty one.
  while (name && name[n] && n + 1 < std::size(b->name)) {
    b->name[n] = name[n];
    n++;
  }
  PDRIVER_OBJECT d = &b->obj;
  d->Type = 4;
  d->Size = sizeof(DRIVER_OBJECT);
  d->DriverExtension = &d->ExtensionStorage;
  d->ExtensionStorage.DriverObject = d;
  d->DriverName.Buffer = b->name;
  // Lengths are in bytes and leave out the terminator: 5 characters give 10.
  d->DriverName.Length = (USHORT)(n * 2);
  d->DriverName.MaximumLength = d->DriverName.Length;
  return d;
}

void delete_driver(PDRIVER_OBJECT driver) {
  if (!driver) return;
  if (driver->DeviceObject) std::fprintf(stderr, "kssim::delete_driver: the driver still has device objects\n");
  // The unload routine runs while the driver object and its class driver record still exist; only
  // then is the record dropped and the memory freed.
  if (driver->DriverUnload) driver->DriverUnload(driver);
  ksinternal::forget_driver(driver);
  // Valid because `obj` is the first member, so both addresses are the same. The driver must
  // therefore come from create_driver.
  delete reinterpret_cast<DriverBlock*>(driver);
}

PUNICODE_STRING registry_path() {
  static char16_t path[] = u"\\Registry\\Machine\\System\\CurrentControlSet\\Services\\plivexcap";
  // Length leaves out the 2-byte terminator and MaximumLength includes it. Both objects are
  // static, so the pointer stays good after the return.
  static UNICODE_STRING s = {(USHORT)(sizeof path - 2), (USHORT)sizeof path, path};
  return &s;
}

const KSDEVICE_DESCRIPTOR* device_descriptor(PDRIVER_OBJECT driver) { return ksinternal::descriptor(driver); }

// One handler serves all major functions, so the argument is not used.
PDRIVER_DISPATCH class_driver_handler(UCHAR) { return ksinternal::dispatch; }

uint64_t class_driver_requests(UCHAR major) { return ksinternal::requests(major); }

void fail_bag_additions(int count, int skip) { ksinternal::fail_bag_additions(count, skip); }

// ---------------------------------------------------------------- resource lists
ResourceList& ResourceList::port(uint64_t start, ULONG length) {
  CM_PARTIAL_RESOURCE_DESCRIPTOR d{};
  d.Type = CmResourceTypePort;
  // Ports and memory are claimed exclusively, while the interrupt below is marked shared.
  d.ShareDisposition = CmResourceShareDeviceExclusive;
  d.u.Port.Start.QuadPart = (LONGLONG)start;
  d.u.Port.Length = length;
  partial_.push_back(d);
  return *this;
}

ResourceList& ResourceList::memory(uint64_t start, ULONG length) {
  CM_PARTIAL_RESOURCE_DESCRIPTOR d{};
  d.Type = CmResourceTypeMemory;
  d.ShareDisposition = CmResourceShareDeviceExclusive;
  d.u.Memory.Start.QuadPart = (LONGLONG)start;
  d.u.Memory.Length = length;
  partial_.push_back(d);
  return *this;
}

ResourceList& ResourceList::interrupt(ULONG level, ULONG vector, KAFFINITY affinity) {
  CM_PARTIAL_RESOURCE_DESCRIPTOR d{};
  d.Type = CmResourceTypeInterrupt;
  d.ShareDisposition = CmResourceShareShared;
  d.u.Interrupt.Level = level;
  d.u.Interrupt.Vector = vector;
  d.u.Interrupt.Affinity = affinity;
  partial_.push_back(d);
  return *this;
}

PCM_RESOURCE_LIST ResourceList::get() {
  // CM_RESOURCE_LIST already contains one descriptor, so only n - 1 more are added: 3 resources
  // need room for 2 extra. An empty list still takes the full structure, with a Count of 0.
  size_t n = partial_.empty() ? 1 : partial_.size();
  size_t bytes = sizeof(CM_RESOURCE_LIST) + (n - 1) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  // Rebuilds the list in the object's own storage, so the pointer returned is good until the next
  // get() or the end of this object.
  storage_.assign((bytes + 7) / 8, 0);
  auto* list = reinterpret_cast<PCM_RESOURCE_LIST>(storage_.data());
  list->Count = 1;
  list->List[0].InterfaceType = PCIBus;
  list->List[0].BusNumber = 0;
  list->List[0].PartialResourceList.Version = 1;
  list->List[0].PartialResourceList.Revision = 1;
  list->List[0].PartialResourceList.Count = (ULONG)partial_.size();
  CM_PARTIAL_RESOURCE_DESCRIPTOR* out = list->List[0].PartialResourceList.PartialDescriptors;
  for (size_t i = 0; i < partial_.size(); i++) std::memcpy(&out[i], &partial_[i], sizeof partial_[i]);
  return list;
}

// ---------------------------------------------------------------- Plug and Play
NTSTATUS add_device(PDRIVER_OBJECT driver, PKSDEVICE* device, hwsim::PciFunction* function) {
  *device = nullptr;
  if (!driver || !driver->DriverExtension || !driver->DriverExtension->AddDevice) return STATUS_INVALID_DEVICE_REQUEST;
  char name[64];
  std::snprintf(name, sizeof name, "\\Device\\NTPNP_PCI%04u", g_pdo_number++);
  std::u16string wname = widen(name);
  UNICODE_STRING uname;
  RtlInitUnicodeString(&uname, wname.c_str());
  PDEVICE_OBJECT pdo = nullptr;
  NTSTATUS status = IoCreateDevice(nullptr, 0, &uname, FILE_DEVICE_UNKNOWN, 0, FALSE, &pdo);
  if (!NT_SUCCESS(status)) return status;
  pdo->Flags &= ~(ULONG)DO_DEVICE_INITIALIZING;
  // The PCI function is attached before AddDevice runs, so the driver can already reach it there.
  if (function) hwsim::attach_pci_function(pdo, function);
  status = driver->DriverExtension->AddDevice(driver, pdo);
  if (NT_SUCCESS(status) && pdo->AttachedDevice) *device = KsGetDeviceForDeviceObject(pdo->AttachedDevice);
  // Covers both a failed AddDevice and one that succeeded without giving a KS device. The physical
  // device object was made here, so it is deleted here.
  if (!*device) {
    if (NT_SUCCESS(status)) status = STATUS_UNSUCCESSFUL;  // nothing attached to the device
    IoDeleteDevice(pdo);
  }
  return status;
}

void pci_resources(const hwsim::PciFunction& function, ResourceList& raw, ResourceList& translated) {
  for (int i = 0; i < 6; i++) {
    // A length of 0 marks an address register that is not in use.
    if (!function.bar_length[i]) continue;
    raw.memory(function.bar_address[i], function.bar_length[i]);
    // Raw and translated lists receive the same values, as bus addresses and interrupts are not
    // remapped here.
    translated.memory(function.bar_address[i], function.bar_length[i]);
  }
  // Level 0 stands for no interrupt, and then none is listed.
  if (function.interrupt_level) {
    raw.interrupt(function.interrupt_level, function.interrupt_vector, function.interrupt_affinity);
    translated.interrupt(function.interrupt_level, function.interrupt_vector, function.interrupt_affinity);
  }
}

NTSTATUS start_device(PKSDEVICE device, PCM_RESOURCE_LIST raw, PCM_RESOURCE_LIST translated) {
  hwsim::PciFunction* function = hwsim::pci_function_of(device->PhysicalDeviceObject);
  // With no lists given, they are built from the attached PCI function. The nested call gets two
  // non-null lists and so does not come back here, and `r` and `t` own the memory until it
  // returns. Without a function the request goes out with null lists.
  if (!raw && !translated && function) {
    ResourceList r, t;
    pci_resources(*function, r, t);
    return start_device(device, r.get(), t.get());
  }
  const plxsim::DispatchScope scope = dispatching(device);
  IRP irp;
  init_irp(irp, IRP_MJ_PNP, IRP_MN_START_DEVICE);
  irp.Stack.Parameters.StartDevice.AllocatedResources = raw;
  irp.Stack.Parameters.StartDevice.AllocatedResourcesTranslated = translated;
  return call(device->FunctionalDeviceObject, irp);
}

NTSTATUS start_device(PKSDEVICE device, ResourceList& raw, ResourceList& translated) {
  return start_device(device, raw.get(), translated.get());
}

NTSTATUS query_stop(PKSDEVICE device) { return pnp(device, IRP_MN_QUERY_STOP_DEVICE); }
// Stop and surprise removal return nothing, so a failing status from the driver is dropped.
void stop_device(PKSDEVICE device) { pnp(device, IRP_MN_STOP_DEVICE); }
NTSTATUS query_remove(PKSDEVICE device) { return pnp(device, IRP_MN_QUERY_REMOVE_DEVICE); }
void surprise_removal(PKSDEVICE device) { pnp(device, IRP_MN_SURPRISE_REMOVAL); }

void remove_device(PKSDEVICE device) {
  // Read before the request, because removal can tear down `device`. The physical device object is
  // deleted last, once the driver has let go of it.
  PDEVICE_OBJECT pdo = device->PhysicalDeviceObject;
  pnp(device, IRP_MN_REMOVE_DEVICE);
  if (pdo) IoDeleteDevice(pdo);
}

void set_power(PKSDEVICE device, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from) {
  // Lets a caller set the state the transition starts from; PowerDeviceUnspecified keeps the
  // current one.
  if (from != PowerDeviceUnspecified) device->DevicePowerState = from;
  const plxsim::DispatchScope scope = dispatching(device);
  IRP irp;
  init_irp(irp, IRP_MJ_POWER, IRP_MN_SET_POWER);
  irp.Stack.Parameters.Power.Type = DevicePowerState;
  irp.Stack.Parameters.Power.State.DeviceState = to;
  irp.Stack.Parameters.Power.ShutdownType = PowerActionNone;
  call(device->FunctionalDeviceObject, irp);
}

// ---------------------------------------------------------------- I/O requests
namespace {
// Whether the device's SDDL grants the caller access: one of the caller's groups must have an
// allow entry.
bool access_granted(PDEVICE_OBJECT device, Caller caller) {
  std::u16string sddl = kernelinternal::device_sddl(device);
  // A device without an SDDL string is open to all callers.
  if (sddl.empty()) return true;
  static const char* const kSystem[] = {"SY", "WD", "AU", nullptr};
  static const char* const kAdmin[] = {"BA", "WD", "AU", "BU", "IU", nullptr};
  static const char* const kUser[] = {"BU", "WD", "AU", "IU", nullptr};
  const char* const* groups = caller == Caller::System ? kSystem : caller == Caller::Administrator ? kAdmin : kUser;
  std::string text(sddl.begin(), sddl.end());
  // Walks the allow entries; others do not match "(A;". In "(A;;GA;;;BA)" the last semicolon is at
  // 8 and the bracket at 11, so the two characters from 9 on, "BA", name the group. The rights
  // field is not looked at: a matching group is enough.
  for (size_t at = text.find("(A;"); at != std::string::npos; at = text.find("(A;", at + 1)) {
    size_t end = text.find(')', at);
    // An entry without its closing bracket ends the search.
    if (end == std::string::npos) break;
    size_t sid = text.rfind(';', end);
    std::string who = text.substr(sid + 1, end - sid - 1);
    for (const char* const* g = groups; *g; g++)
      if (who == *g) return true;
  }
  return false;
}
}  // namespace

IoResult create(PDEVICE_OBJECT device, PFILE_OBJECT file, Caller caller) {
  // Access is decided before the driver sees anything, so a refused caller causes no create
  // request.
  if (!access_granted(device, caller)) return {STATUS_ACCESS_DENIED, 0};
  FILE_OBJECT local{};
  // The local file object lasts for this call only. A caller whose driver keeps state in the file
  // object must pass its own, and the same one to close().
  if (!file) file = &local;
  file->DeviceObject = device;
  IRP irp;
  init_irp(irp, IRP_MJ_CREATE, 0);
  irp.Stack.FileObject = file;
  NTSTATUS status = call(device, irp);
  return {status, irp.IoStatus.Information};
}

IoResult close(PDEVICE_OBJECT device, PFILE_OBJECT file) {
  FILE_OBJECT local{};
  if (!file) file = &local;
  file->DeviceObject = device;
  IRP irp;
  init_irp(irp, IRP_MJ_CLOSE, 0);
  irp.Stack.FileObject = file;
  NTSTATUS status = call(device, irp);
  return {status, irp.IoStatus.Information};
}

IoResult device_control(PDEVICE_OBJECT device, ULONG code, void* buffer, ULONG inLength, ULONG outLength) {
  // Input and output share one system buffer, as in buffered I/O, so it has the larger of the two
  // lengths: 4 bytes in and 16 out take 16. What the input does not fill is zero.
  std::vector<uint8_t> system(std::max(inLength, outLength));
  if (inLength && buffer) std::memcpy(system.data(), buffer, inLength);
  IRP irp;
  init_irp(irp, IRP_MJ_DEVICE_CONTROL, 0);
  irp.AssociatedIrp.SystemBuffer = system.empty() ? nullptr : system.data();
  irp.Stack.Parameters.DeviceIoControl.IoControlCode = code;
  irp.Stack.Parameters.DeviceIoControl.InputBufferLength = inLength;
  irp.Stack.Parameters.DeviceIoControl.OutputBufferLength = outLength;
  NTSTATUS status = call(device, irp);
  // The copy back is limited to the output length, but the result reports Information unchanged. A
  // driver that answers 40 for a 16-byte buffer has 16 bytes copied and 40 reported, so a size
  // query still learns the full size.
  ULONG_PTR back = std::min<ULONG_PTR>(irp.IoStatus.Information, outLength);
  if (back && buffer) std::memcpy(buffer, system.data(), back);
  return {status, irp.IoStatus.Information};
}

}  // namespace kssim
