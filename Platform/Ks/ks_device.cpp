// The KS class driver at device level: driver registration, the KS device behind each
// functional device object, its object bag and mutex, and the PnP and power requests that
// reach the minidriver's device dispatch.
#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <new>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Platform/Ks/ks.h"
#include "Platform/Ks/ks_filter_sim.h"
#include "Platform/Ks/ks_internal.h"

namespace {

// Backs each KSOBJECT_BAG handle. The lock covers the vector only; free callbacks run outside it.
// Entries are not deduplicated, so an item added twice is also freed twice when the bag is
// emptied.
struct KsBag {
  std::mutex lock;
  std::vector<std::pair<PVOID, PFNKSFREE>> items;  // in the order they were added
};

// The minidriver sees only pub; pub.Bag points at the bag member here. That bag lives and dies
// with the block, so its handle must not go to KsFreeObjectBag, which would delete a member.
struct KsDeviceBlock {
  KSDEVICE pub{};
  KMUTEX mutex{};
  KsBag bag;
};

// One lock guards both maps and both counters. It is not recursive, so it must be released before
// calling into a minidriver, whose callbacks come back through block_of.
struct Registry {
  std::mutex lock;
  std::map<PDRIVER_OBJECT, const KSDEVICE_DESCRIPTOR*> drivers;
  std::unordered_map<PDEVICE_OBJECT, KsDeviceBlock*> devices;
  int fail_bag_adds = 0;
  int skip_bag_adds = 0;
};

Registry& R() {
  // Allocated once and never deleted, so it stays usable while other static objects are being
  // destroyed.
  static Registry* r = new Registry;
  return *r;
}

std::atomic<uint64_t> g_requests[IRP_MJ_MAXIMUM_FUNCTION + 1];

// The lock is dropped before the caller uses the result and nothing pins the block, so the pointer
// is good only until the device is removed.
KsDeviceBlock* block_of(PDEVICE_OBJECT fdo) {
  std::lock_guard<std::mutex> g(R().lock);
  auto it = R().devices.find(fdo);
  return it == R().devices.end() ? nullptr : it->second;
}

// KsInitializeDriver accepts a null descriptor, so null is a normal result here and means that the
// defaults apply throughout.
const KSDEVICE_DISPATCH* dispatch_of(KsDeviceBlock* b) {
  return b->pub.Descriptor ? b->pub.Descriptor->Dispatch : nullptr;
}

void free_item(PVOID item, PFNKSFREE free) {
  if (free)
    free(item);
  else
    ExFreePool(item);
}

// Frees the bag's items, last added first.
void free_items(KsBag* bag) {
  // Takes one item per pass and drops the lock before its callback, which may therefore use the
  // same bag without deadlock. With A and B in the bag, B goes first; if its callback adds C, C is
  // freed next and then A.
  for (;;) {
    std::pair<PVOID, PFNKSFREE> item;
    {
      std::lock_guard<std::mutex> g(bag->lock);
      if (bag->items.empty()) break;
      item = bag->items.back();
      bag->items.pop_back();
    }
    free_item(item.first, item.second);
  }
}

// Frees the device's bag, detaches and deletes the functional device object.
void destroy(KsDeviceBlock* b) {
  // The bag is emptied while the device is still registered, so free callbacks can still look it
  // up and take its mutex.
  free_items(&b->bag);
  PDEVICE_OBJECT fdo = b->pub.FunctionalDeviceObject;
  if (b->pub.PhysicalDeviceObject) b->pub.PhysicalDeviceObject->AttachedDevice = nullptr;
  {
    std::lock_guard<std::mutex> g(R().lock);
    // Unregistered before deletion, so no lookup can return a block for a device object that is
    // already gone.
    R().devices.erase(fdo);
  }
  IoDeleteDevice(fdo);
  delete b;
}

NTSTATUS pnp(KsDeviceBlock* b, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const KSDEVICE_DISPATCH* d = dispatch_of(b);
  PKSDEVICE dev = &b->pub;
  NTSTATUS status = STATUS_SUCCESS;
  switch (stack->MinorFunction) {
    case IRP_MN_START_DEVICE:
      if (d && d->Start)
        status = d->Start(dev, irp, stack->Parameters.StartDevice.AllocatedResourcesTranslated,
                          stack->Parameters.StartDevice.AllocatedResources);
      // PostStart runs only if Start succeeded or is absent. If either fails, Started and the
      // power state keep their earlier values.
      if (NT_SUCCESS(status) && d && d->PostStart) status = d->PostStart(dev);
      if (NT_SUCCESS(status)) {
        dev->Started = TRUE;
        dev->DevicePowerState = PowerDeviceD0;
      }
      return status;
    case IRP_MN_QUERY_STOP_DEVICE:
      return d && d->QueryStop ? d->QueryStop(dev, irp) : STATUS_SUCCESS;
    case IRP_MN_CANCEL_STOP_DEVICE:
      if (d && d->CancelStop) d->CancelStop(dev, irp);
      return STATUS_SUCCESS;
    case IRP_MN_STOP_DEVICE:
      // The callback runs before Started is cleared, so it still sees the device as started.
      if (d && d->Stop) d->Stop(dev, irp);
      dev->Started = FALSE;
      KspDeviceStopped(dev);
      return STATUS_SUCCESS;
    case IRP_MN_QUERY_REMOVE_DEVICE:
      return d && d->QueryRemove ? d->QueryRemove(dev, irp) : STATUS_SUCCESS;
    case IRP_MN_CANCEL_REMOVE_DEVICE:
      if (d && d->CancelRemove) d->CancelRemove(dev, irp);
      return STATUS_SUCCESS;
    case IRP_MN_SURPRISE_REMOVAL:
      // Started is left alone here, so the remove request that follows a surprise removal still
      // goes through the stop steps.
      if (d && d->SurpriseRemoval) d->SurpriseRemoval(dev, irp);
      return STATUS_SUCCESS;
    case IRP_MN_REMOVE_DEVICE:
      // A device removed while started is stopped first.
      if (dev->Started) {
        if (d && d->Stop) d->Stop(dev, irp);
        dev->Started = FALSE;
        KspDeviceStopped(dev);
      }
      if (d && d->Remove) d->Remove(dev, irp);
      KspDeviceRemoved(dev);  // factories go before the bag that may hold their descriptors
      // Deletes the block, so b and dev are dangling from here on; the caller may touch only the
      // IRP afterwards.
      destroy(b);
      return STATUS_SUCCESS;
    case IRP_MN_QUERY_CAPABILITIES:
      return d && d->QueryCapabilities
                 ? d->QueryCapabilities(dev, irp, static_cast<PDEVICE_CAPABILITIES>(stack->Parameters.Others.Argument1))
                 : STATUS_SUCCESS;
    case IRP_MN_QUERY_INTERFACE:
      return d && d->QueryInterface ? d->QueryInterface(dev, irp) : STATUS_NOT_SUPPORTED;
    default:
      return STATUS_NOT_SUPPORTED;
  }
}

NTSTATUS power(KsDeviceBlock* b, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  const KSDEVICE_DISPATCH* d = dispatch_of(b);
  PKSDEVICE dev = &b->pub;
  bool device_state = stack->Parameters.Power.Type == DevicePowerState;
  switch (stack->MinorFunction) {
    case IRP_MN_SET_POWER:
      if (device_state) {
        DEVICE_POWER_STATE to = stack->Parameters.Power.State.DeviceState;
        DEVICE_POWER_STATE from = dev->DevicePowerState;
        // SetPower returns no status and cannot refuse. The stored state changes after the call,
        // so during it the device still reports the old state.
        if (d && d->SetPower) d->SetPower(dev, irp, to, from);
        dev->DevicePowerState = to;
      } else {
        dev->SystemPowerState = stack->Parameters.Power.State.SystemState;
      }
      return STATUS_SUCCESS;
    case IRP_MN_QUERY_POWER:
      if (!d || !d->QueryPower) return STATUS_SUCCESS;
      // A request names either a device or a system state; the other pair is filled with the
      // current value on both sides. Querying D3 from D0 in the working state passes D3, D0,
      // working, working.
      return d->QueryPower(dev, irp, device_state ? stack->Parameters.Power.State.DeviceState : dev->DevicePowerState,
                           dev->DevicePowerState,
                           device_state ? dev->SystemPowerState : stack->Parameters.Power.State.SystemState,
                           dev->SystemPowerState, stack->Parameters.Power.ShutdownType);
    default:
      return STATUS_NOT_SUPPORTED;
  }
}

}  // namespace

namespace ksinternal {

NTSTATUS dispatch(PDEVICE_OBJECT device, PIRP irp) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
  UCHAR major = stack->MajorFunction;
  // Counted before the device lookup, so requests that are then rejected are included.
  if (major <= IRP_MJ_MAXIMUM_FUNCTION) g_requests[major]++;
  KsDeviceBlock* b = block_of(device);
  NTSTATUS status;
  if (!b) {
    status = STATUS_INVALID_DEVICE_REQUEST;
  } else {
    switch (major) {
      case IRP_MJ_PNP:
        status = pnp(b, irp);
        break;
      case IRP_MJ_POWER:
        status = power(b, irp);
        break;
      case IRP_MJ_CREATE:
        status = STATUS_OBJECT_NAME_NOT_FOUND;  // no filter factory to create through
        break;
      case IRP_MJ_CLOSE:
        status = STATUS_SUCCESS;
        break;
      default:
        status = STATUS_INVALID_DEVICE_REQUEST;
        break;
    }
  }
  irp->IoStatus.Status = status;
  // The IRP must not be touched after completion, and a remove request has already deleted the
  // block, so the return value comes from the local.
  IoCompleteRequest(irp, IO_NO_INCREMENT);
  return status;
}

uint64_t requests(UCHAR major) { return major <= IRP_MJ_MAXIMUM_FUNCTION ? g_requests[major].load() : 0; }

const KSDEVICE_DESCRIPTOR* descriptor(PDRIVER_OBJECT driver) {
  std::lock_guard<std::mutex> g(R().lock);
  auto it = R().drivers.find(driver);
  return it == R().drivers.end() ? nullptr : it->second;
}

// Devices already added keep the descriptor pointer they copied in KsAddDevice; only later
// additions are affected.
void forget_driver(PDRIVER_OBJECT driver) {
  std::lock_guard<std::mutex> g(R().lock);
  R().drivers.erase(driver);
}

// The next skip additions to any bag pass, then count of them fail. With count 2 and skip 3,
// additions one to three succeed, four and five fail, and the sixth succeeds. A count of 0 turns
// this off.
void fail_bag_additions(int count, int skip) {
  std::lock_guard<std::mutex> g(R().lock);
  R().fail_bag_adds = count;
  R().skip_bag_adds = skip;
}

}  // namespace ksinternal

NTSTATUS KsInitializeDriver(PDRIVER_OBJECT driver, PUNICODE_STRING, const KSDEVICE_DESCRIPTOR* descriptor) {
  if (!driver) return STATUS_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> g(R().lock);
    // The pointer is stored, not the descriptor, so it must outlive the driver's devices.
    // Registering again replaces it.
    R().drivers[driver] = descriptor;
  }
  if (driver->DriverExtension) driver->DriverExtension->AddDevice = KsAddDevice;
  for (auto& entry : driver->MajorFunction) entry = ksinternal::dispatch;
  return STATUS_SUCCESS;
}

NTSTATUS KsAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo) {
  const KSDEVICE_DESCRIPTOR* descriptor = ksinternal::descriptor(driver);
  PDEVICE_OBJECT fdo = nullptr;
  NTSTATUS status =
      IoCreateDevice(driver, sizeof(KsDeviceBlock*), nullptr, FILE_DEVICE_KS, FILE_DEVICE_SECURE_OPEN, FALSE, &fdo);
  if (!NT_SUCCESS(status)) return status;
  // The device extension holds just a pointer, because the block has C++ members that need
  // construction and destruction.
  auto* b = new (std::nothrow) KsDeviceBlock;
  if (!b) {
    IoDeleteDevice(fdo);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  *static_cast<KsDeviceBlock**>(fdo->DeviceExtension) = b;
  KeInitializeMutex(&b->mutex, 0);
  b->pub.Descriptor = descriptor;
  b->pub.Bag = &b->bag;
  b->pub.FunctionalDeviceObject = fdo;
  b->pub.PhysicalDeviceObject = pdo;
  b->pub.NextDeviceObject = pdo;
  b->pub.Started = FALSE;
  b->pub.SystemPowerState = PowerSystemWorking;
  b->pub.DevicePowerState = PowerDeviceD0;
  if (pdo) pdo->AttachedDevice = fdo;
  {
    std::lock_guard<std::mutex> g(R().lock);
    // Registered before Add runs, so that Add can already acquire the device and find it by its
    // device object.
    R().devices[fdo] = b;
  }
  const KSDEVICE_DISPATCH* d = dispatch_of(b);
  if (d && d->Add) {
    status = d->Add(&b->pub);
    if (!NT_SUCCESS(status)) {
      // Also frees whatever Add had put in the bag before failing. The Remove callback is not
      // called on this path.
      destroy(b);
      return status;
    }
  }
  fdo->Flags &= ~(ULONG)DO_DEVICE_INITIALIZING;
  return STATUS_SUCCESS;
}

PKSDEVICE KsGetDeviceForDeviceObject(PDEVICE_OBJECT fdo) {
  KsDeviceBlock* b = block_of(fdo);
  return b ? &b->pub : nullptr;
}

VOID KsAcquireDevice(PKSDEVICE device) {
  // Goes through the registry, so a device that is not registered is silently not locked.
  KsDeviceBlock* b = block_of(device->FunctionalDeviceObject);
  if (b) KeWaitForSingleObject(&b->mutex, Executive, KernelMode, FALSE, nullptr);
}

VOID KsReleaseDevice(PKSDEVICE device) {
  KsDeviceBlock* b = block_of(device->FunctionalDeviceObject);
  if (b) KeReleaseMutex(&b->mutex, FALSE);
}

// The bag owns the item only on success; after a failure the caller must still free it. With a
// null callback the item must be pool memory, since ExFreePool releases it.
NTSTATUS KsAddItemToObjectBag(KSOBJECT_BAG bag, PVOID item, PFNKSFREE free) {
  auto* b = static_cast<KsBag*>(bag);
  if (!b || !item) return STATUS_INVALID_PARAMETER;
  {
    std::lock_guard<std::mutex> g(R().lock);
    if (R().fail_bag_adds > 0) {
      if (R().skip_bag_adds > 0) {
        R().skip_bag_adds--;
      } else {
        R().fail_bag_adds--;
        return STATUS_INSUFFICIENT_RESOURCES;
      }
    }
  }
  std::lock_guard<std::mutex> g(b->lock);
  b->items.emplace_back(item, free);
  return STATUS_SUCCESS;
}

ULONG KsRemoveItemFromObjectBag(KSOBJECT_BAG bag, PVOID item, BOOLEAN free) {
  auto* b = static_cast<KsBag*>(bag);
  if (!b) return 0;
  PFNKSFREE callback = nullptr;
  {
    std::lock_guard<std::mutex> g(b->lock);
    // Matches by address and takes the oldest entry; later duplicates stay.
    auto it = std::find_if(b->items.begin(), b->items.end(), [&](auto& e) { return e.first == item; });
    if (it == b->items.end()) return 0;
    callback = it->second;
    b->items.erase(it);
  }
  // Without free, the callback is dropped and the item belongs to the caller again.
  if (free) free_item(item, callback);
  return 0;
}

NTSTATUS KsAllocateObjectBag(PKSDEVICE, KSOBJECT_BAG* bag) {
  auto* b = new (std::nothrow) KsBag;
  *bag = b;
  return b ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

VOID KsFreeObjectBag(KSOBJECT_BAG bag) {
  auto* b = static_cast<KsBag*>(bag);
  if (!b) return;
  for (;;) {
    std::pair<PVOID, PFNKSFREE> item;
    {
      std::lock_guard<std::mutex> g(b->lock);
      // Leaving the loop here releases the guard first, so the mutex is unlocked before the bag is
      // deleted.
      if (b->items.empty()) break;
      item = b->items.back();
      b->items.pop_back();
    }
    free_item(item.first, item.second);
  }
  delete b;
}
