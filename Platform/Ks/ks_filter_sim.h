// Controls of the filter and pin level of the KS stand-in, for the graph client (ks_graph.h) and the
// PnP harness: what the KS proxy and the I/O manager do on behalf of an application. Every call
// runs in the caller's thread at PASSIVE_LEVEL unless noted.
#pragma once

#include <vector>

#include "Platform/Ks/ks_filter.h"

// Filter factories of a device, in creation order.
std::vector<PKSFILTERFACTORY> KspGetFilterFactories(PKSDEVICE Device);
// Reference string a factory was created with (null-terminated).
const WCHAR* KspFilterFactoryReference(PKSFILTERFACTORY Factory);
// Frees the device's filter factories: on stop those created with KSCREATE_ITEM_FREEONSTOP,
// on removal all. Filters still open on a freed factory are closed first.
VOID KspDeviceStopped(PKSDEVICE Device);
VOID KspDeviceRemoved(PKSDEVICE Device);

// Opens a filter of the factory (the filter's Create dispatch runs) / closes it with its pins.
NTSTATUS KspCreateFilter(PKSFILTERFACTORY Factory, PKSFILTER* Filter);
VOID KspCloseFilter(PKSFILTER Filter);

// A property request to a filter or a pin, as IOCTL_KS_PROPERTY: `Property` (PropertyLength bytes,
// a KSPROPERTY at its start) and a data buffer of DataLength bytes (in for a set, out for a get).
// The class driver checks the item's MinProperty and MinData, serves its own sets (pin
// properties of a filter, connection properties of a pin) and calls the minidriver's handlers.
NTSTATUS KspPropertyRequest(PVOID Object, const VOID* Property, ULONG PropertyLength, PVOID Data, ULONG DataLength,
                            ULONG* BytesReturned);

// Creates a pin of the filter with the connection format `Format` (Length bytes).
NTSTATUS KspCreatePin(PKSFILTER Filter, ULONG PinId, const VOID* Format, ULONG Length, PKSPIN* Pin);
// Closes the pin; a pin that is not in KSSTATE_STOP is stopped first.
VOID KspClosePin(PKSPIN Pin);

// Queues a frame on the pin (a stream header of at least sizeof(KSSTREAM_HEADER) bytes whose
// Size, FrameExtent and Data the caller set). The header and its data must stay valid until the
// frame comes back through KspPinTakeCompleted.
NTSTATUS KspPinQueueFrame(PKSPIN Pin, PKSSTREAM_HEADER Header);
// Moves the completed frames' headers, in completion order, into `Headers`.
VOID KspPinTakeCompleted(PKSPIN Pin, std::vector<PKSSTREAM_HEADER>* Headers);
// Signalled while completed frames wait to be taken.
PKEVENT KspPinCompletionEvent(PKSPIN Pin);
// Frames queued on the pin and not yet completed.
ULONG KspPinQueuedFrames(PKSPIN Pin);
// Counted stream pointers currently cloned on the pin.
ULONG KspPinCloneCount(PKSPIN Pin);
// The pin's master clock (a counted reference is kept; null removes it).
VOID KspPinSetReferenceClock(PKSPIN Pin, PIKSREFERENCECLOCK Clock);
