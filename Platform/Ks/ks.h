// Stand-in for the AVStream class driver (KS) as a minidriver sees it: the device descriptor and
// its dispatch table, the KS device, object bags, the device mutex and driver initialisation.
// Implemented in Platform/Ks/ks_device.cpp (library pvplatform); the Plug and Play harness that
// drives it is "Platform/Ks/ks_sim.h".
#pragma once

#include "Platform/Kernel/ntddk.h"

struct KSDEVICE;
typedef KSDEVICE* PKSDEVICE;
struct KSFILTER_DESCRIPTOR;
struct DEVICE_CAPABILITIES;
typedef DEVICE_CAPABILITIES* PDEVICE_CAPABILITIES;

// ---------------------------------------------------------------- object bags
// A bag owns items; each goes with its free callback (ExFreePool when none) when the bag's
// owner is freed, or earlier through KsRemoveItemFromObjectBag.
typedef PVOID KSOBJECT_BAG;
typedef VOID (*PFNKSFREE)(PVOID data);

NTSTATUS KsAddItemToObjectBag(KSOBJECT_BAG bag, PVOID item, PFNKSFREE free);
// Returns the number of bags that still hold the item (0 or 1 here); frees it when `free` is set.
ULONG KsRemoveItemFromObjectBag(KSOBJECT_BAG bag, PVOID item, BOOLEAN free);
// A bag of its own (filters and pins have one each); freeing it frees its items, last added first.
NTSTATUS KsAllocateObjectBag(PKSDEVICE device, KSOBJECT_BAG* bag);
VOID KsFreeObjectBag(KSOBJECT_BAG bag);

// ---------------------------------------------------------------- device
typedef NTSTATUS (*PFNKSDEVICECREATE)(PKSDEVICE device);
typedef NTSTATUS (*PFNKSDEVICEPNPSTART)(PKSDEVICE device, PIRP irp, PCM_RESOURCE_LIST translatedResources,
                                        PCM_RESOURCE_LIST untranslatedResources);
typedef NTSTATUS (*PFNKSDEVICE)(PKSDEVICE device);
typedef NTSTATUS (*PFNKSDEVICEIRP)(PKSDEVICE device, PIRP irp);
typedef VOID (*PFNKSDEVICEIRPVOID)(PKSDEVICE device, PIRP irp);
typedef NTSTATUS (*PFNKSDEVICEQUERYCAPABILITIES)(PKSDEVICE device, PIRP irp, PDEVICE_CAPABILITIES capabilities);
typedef NTSTATUS (*PFNKSDEVICEQUERYPOWER)(PKSDEVICE device, PIRP irp, DEVICE_POWER_STATE deviceTo,
                                          DEVICE_POWER_STATE deviceFrom, SYSTEM_POWER_STATE systemTo,
                                          SYSTEM_POWER_STATE systemFrom, POWER_ACTION action);
typedef VOID (*PFNKSDEVICESETPOWER)(PKSDEVICE device, PIRP irp, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from);

// Callbacks of the minidriver; a null entry leaves the class driver's default in place.
struct KSDEVICE_DISPATCH {
  PFNKSDEVICECREATE Add;
  PFNKSDEVICEPNPSTART Start;
  PFNKSDEVICE PostStart;
  PFNKSDEVICEIRP QueryStop;
  PFNKSDEVICEIRPVOID CancelStop;
  PFNKSDEVICEIRPVOID Stop;
  PFNKSDEVICEIRP QueryRemove;
  PFNKSDEVICEIRPVOID CancelRemove;
  PFNKSDEVICEIRPVOID Remove;
  PFNKSDEVICEQUERYCAPABILITIES QueryCapabilities;
  PFNKSDEVICEIRPVOID SurpriseRemoval;
  PFNKSDEVICEQUERYPOWER QueryPower;
  PFNKSDEVICESETPOWER SetPower;
  PFNKSDEVICEIRP QueryInterface;
};
typedef KSDEVICE_DISPATCH* PKSDEVICE_DISPATCH;

struct KSDEVICE_DESCRIPTOR {
  const KSDEVICE_DISPATCH* Dispatch;
  ULONG FilterDescriptorsCount;
  const KSFILTER_DESCRIPTOR* const* FilterDescriptors;
  ULONG Version;
};
typedef KSDEVICE_DESCRIPTOR* PKSDEVICE_DESCRIPTOR;
#define KSDEVICE_DESCRIPTOR_VERSION 0x100

struct KSDEVICE {
  const KSDEVICE_DESCRIPTOR* Descriptor;
  KSOBJECT_BAG Bag;
  PVOID Context;  // the minidriver's
  PDEVICE_OBJECT FunctionalDeviceObject;
  PDEVICE_OBJECT PhysicalDeviceObject;
  PDEVICE_OBJECT NextDeviceObject;
  BOOLEAN Started;  // between a successful start and the next stop or removal
  SYSTEM_POWER_STATE SystemPowerState;
  DEVICE_POWER_STATE DevicePowerState;
};

// Registers the minidriver: keeps the descriptor for the driver object, installs the class
// driver's add-device routine and its handlers in all major-function entries.
NTSTATUS KsInitializeDriver(PDRIVER_OBJECT driver, PUNICODE_STRING registryPath, const KSDEVICE_DESCRIPTOR* descriptor);
// The add-device routine KsInitializeDriver installs: creates the functional device object and
// the KS device and calls the descriptor's Add.
NTSTATUS KsAddDevice(PDRIVER_OBJECT driver, PDEVICE_OBJECT physicalDeviceObject);
// The KS device of a functional device object the class driver created; null for other objects.
PKSDEVICE KsGetDeviceForDeviceObject(PDEVICE_OBJECT functionalDeviceObject);

// The device mutex: serialises changes to the device's object hierarchy and its bag.
VOID KsAcquireDevice(PKSDEVICE device);
VOID KsReleaseDevice(PKSDEVICE device);
