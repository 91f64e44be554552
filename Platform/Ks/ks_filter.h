// Stand-in for the filter and pin level of the KS class driver: filter factories, filter and pin
// descriptors, automation tables, pin dispatch, data ranges and intersection, stream pointers,
// processing control and the reference clock interface. Device-level services are in ks.h;
// the controls that the graph client and the PnP harness use are in ks_filter_sim.h.
#pragma once

#include "Platform/Kernel/ntddk.h"
#include "Platform/Ks/ks.h"
#include "Platform/Ks/ksmedia.h"

#ifndef STATUS_INVALID_BUFFER_SIZE
// The guards leave a definition from the kernel headers in place. The leading 0xC sets the
// severity bits, so after the NTSTATUS cast the value is negative and NT_SUCCESS is false for it.
#define STATUS_INVALID_BUFFER_SIZE ((NTSTATUS)0xC0000206L)
#endif
#ifndef STATUS_NO_MATCH
#define STATUS_NO_MATCH ((NTSTATUS)0xC0000272L)
#endif
#define IOCTL_KS_PROPERTY 0x002F0003u

#ifndef STATUS_ADAPTER_HARDWARE_ERROR
#define STATUS_ADAPTER_HARDWARE_ERROR ((NTSTATUS)0xC00000C2L)
#endif

// Declared ahead of their definitions because the callback types and dispatch tables below take
// pointers to these objects, while the objects in turn point at descriptors that hold those
// tables.
struct KSFILTERFACTORY;
struct KSFILTER;
struct KSPIN;
struct KSSTREAM_POINTER;
typedef KSFILTERFACTORY* PKSFILTERFACTORY;
typedef KSFILTER* PKSFILTER;
typedef KSPIN* PKSPIN;
typedef KSSTREAM_POINTER* PKSSTREAM_POINTER;

// ---------------------------------------------------------------- automation tables
typedef NTSTATUS (*PFNKSHANDLER)(PIRP Irp, PKSIDENTIFIER Request, PVOID Data);

struct KSPROPERTY_MEMBERSHEADER {
  ULONG MembersFlags;
  ULONG MembersSize;
  ULONG MembersCount;
  ULONG Flags;
};
// Members is untyped, so MembersHeader.MembersFlags has to be read first: it decides whether the
// entries are ranges, stepped ranges or plain values. The list only points at its data, which must
// outlive every table that refers to it.
struct KSPROPERTY_MEMBERSLIST {
  KSPROPERTY_MEMBERSHEADER MembersHeader;
  const VOID* Members;
};
struct KSPROPERTY_VALUES {
  KSIDENTIFIER PropTypeSet;
  ULONG MembersListCount;
  const KSPROPERTY_MEMBERSLIST* MembersList;
};
struct KSPROPERTY_BOUNDS_LONG {
  LONG SignedMinimum;
  LONG SignedMaximum;
};
// A stepped range allows the minimum plus whole multiples of SteppingDelta. With bounds 1 to 10
// and a delta of 3, the values are 1, 4, 7 and 10.
struct KSPROPERTY_STEPPING_LONG {
  ULONG SteppingDelta;
  ULONG Reserved;
  KSPROPERTY_BOUNDS_LONG Bounds;
};
// These three are alternatives and not bits to combine: 3 equals 1 | 2, so testing MembersFlags
// with & would take a values list for a range. Compare with ==.
#define KSPROPERTY_MEMBER_RANGES 0x00000001
#define KSPROPERTY_MEMBER_STEPPEDRANGES 0x00000002
#define KSPROPERTY_MEMBER_VALUES 0x00000003
// Belongs in the header's Flags field. It has the same value as KSPROPERTY_MEMBER_RANGES, so
// placing it in MembersFlags compiles but changes how the list is read.
#define KSPROPERTY_MEMBER_FLAG_DEFAULT 0x00000001

struct KSPROPERTY_ITEM {
  ULONG PropertyId;
  PFNKSHANDLER GetPropertyHandler;
  // Counts the whole request structure, including the KSPROPERTY at its start. A handler may read
  // this many bytes of Request; anything longer, such as a variable tail, it has to check against
  // the length in the IRP.
  ULONG MinProperty;
  // One minimum covers both get and set. If the two directions need different buffer sizes, use
  // the smaller here and check the larger in its handler.
  ULONG MinData;
  PFNKSHANDLER SetPropertyHandler;
  const KSPROPERTY_VALUES* Values;
  ULONG RelationsCount;
  const KSPROPERTY* Relations;
  PFNKSHANDLER SupportHandler;
  ULONG SerializedSize;
};
typedef KSPROPERTY_ITEM* PKSPROPERTY_ITEM;

struct KSPROPERTY_SET {
  const GUID* Set;
  ULONG PropertiesCount;
  const KSPROPERTY_ITEM* PropertyItem;
  ULONG FastIoCount;
  const VOID* FastIoTable;
};
typedef KSPROPERTY_SET* PKSPROPERTY_SET;

struct KSMETHOD_SET;
struct KSEVENT_SET;

// Each group pairs a count with an array, and the item size gives the stride within a set's item
// array, so it must match the item type used there. Method and event sets are only
// forward-declared in this header, so a table can point at them but not define them from here
// alone.
struct KSAUTOMATION_TABLE {
  ULONG PropertySetsCount;
  ULONG PropertyItemSize;
  const KSPROPERTY_SET* PropertySets;
  ULONG MethodSetsCount;
  ULONG MethodItemSize;
  const KSMETHOD_SET* MethodSets;
  ULONG EventSetsCount;
  ULONG EventItemSize;
  const KSEVENT_SET* EventSets;
};
typedef KSAUTOMATION_TABLE* PKSAUTOMATION_TABLE;

// ---------------------------------------------------------------- dispatch tables
typedef NTSTATUS (*PFNKSFILTERIRP)(PKSFILTER Filter, PIRP Irp);
typedef NTSTATUS (*PFNKSFILTERPROCESS)(PKSFILTER Filter, PVOID ProcessPinsIndex);
typedef NTSTATUS (*PFNKSFILTERVOID)(PKSFILTER Filter);
struct KSFILTER_DISPATCH {
  PFNKSFILTERIRP Create;
  PFNKSFILTERIRP Close;
  PFNKSFILTERPROCESS Process;
  PFNKSFILTERVOID Reset;
};

typedef NTSTATUS (*PFNKSPINIRP)(PKSPIN Pin, PIRP Irp);
typedef NTSTATUS (*PFNKSPIN)(PKSPIN Pin);
typedef void (*PFNKSPINVOID)(PKSPIN Pin);
typedef void (*PFNKSPINPOWER)(PKSPIN Pin, ULONG State);
typedef NTSTATUS (*PFNKSPINSETDATAFORMAT)(PKSPIN Pin, PKSDATAFORMAT OldFormat, PKSMULTIPLE_ITEM OldAttributeList,
                                          const KSDATARANGE* DataRange, const KSATTRIBUTE_LIST* AttributeRange);
// The target state comes first and the current one second. Both are KSSTATE, so a handler that
// swaps them still compiles and runs its transitions backwards.
typedef NTSTATUS (*PFNKSPINSETDEVICESTATE)(PKSPIN Pin, KSSTATE ToState, KSSTATE FromState);
typedef BOOLEAN (*PFNKSPINSETTIMER)(PKSPIN Pin, PKTIMER Timer, LARGE_INTEGER DueTime, PKDPC Dpc);
struct KSCLOCK_DISPATCH;
struct KSALLOCATOR_DISPATCH;

struct KSPIN_DISPATCH {
  PFNKSPINIRP Create;
  PFNKSPINIRP Close;
  PFNKSPIN Process;
  PFNKSPINVOID Reset;
  // There is no parameter for the new format: by KS convention the handler finds it in
  // Pin->ConnectionFormat and judges it against DataRange. OldFormat is null when the pin is being
  // created, so check it before comparing.
  PFNKSPINSETDATAFORMAT SetDataFormat;
  PFNKSPINSETDEVICESTATE SetDeviceState;
  PFNKSPIN Connect;
  PFNKSPINVOID Disconnect;
  const KSCLOCK_DISPATCH* Clock;
  const KSALLOCATOR_DISPATCH* Allocator;
};

// Data intersection: Context is the filter; Data may be written up to DataBufferSize bytes.
typedef NTSTATUS (*PFNKSINTERSECTHANDLEREX)(PVOID Context, PIRP Irp, PKSP_PIN Pin, PKSDATARANGE DataRange,
                                            PKSDATARANGE MatchingDataRange, ULONG DataBufferSize, PVOID Data,
                                            PULONG DataSize);

// ---------------------------------------------------------------- descriptors
struct KSPIN_DESCRIPTOR {
  ULONG InterfacesCount;
  const KSPIN_INTERFACE* Interfaces;
  ULONG MediumsCount;
  const KSPIN_MEDIUM* Mediums;
  ULONG DataRangesCount;
  // An array of pointers, because ranges that extend KSDATARANGE differ in size and could not be
  // indexed as one inline array.
  const PKSDATARANGE* DataRanges;
  KSPIN_DATAFLOW DataFlow;
  KSPIN_COMMUNICATION Communication;
  const GUID* Category;
  const GUID* Name;
  // Reserved comes first, so a positional initialiser sets it and not the constrained ranges. On a
  // little-endian machine a Reserved of 0 also reads as a ConstrainedDataRangesCount of 0.
  union {
    LONGLONG Reserved;
    struct {
      ULONG ConstrainedDataRangesCount;
      PKSDATARANGE* ConstrainedDataRanges;
    };
  };
};

struct KSPIN_DESCRIPTOR_EX {
  const KSPIN_DISPATCH* Dispatch;
  const KSAUTOMATION_TABLE* AutomationTable;
  KSPIN_DESCRIPTOR PinDescriptor;
  ULONG Flags;
  ULONG InstancesPossible;
  ULONG InstancesNecessary;
  const KSALLOCATOR_FRAMING_EX* AllocatorFraming;
  // By KS convention a call with DataBufferSize 0 only asks for the size: the handler stores the
  // bytes needed in DataSize and returns STATUS_BUFFER_OVERFLOW. STATUS_NO_MATCH lets the search
  // go on to the next range.
  PFNKSINTERSECTHANDLEREX IntersectHandler;
};
typedef KSPIN_DESCRIPTOR_EX* PKSPIN_DESCRIPTOR_EX;

// Pin flags are separate bits, combined with |. With this one Process may run at DISPATCH_LEVEL,
// so it must not touch pageable code or data, or wait.
#define KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING 0x00000001
#define KSPIN_FLAG_CRITICAL_PROCESSING 0x00000002
#define KSPIN_FLAG_HYPERCRITICAL_PROCESSING 0x00000004
#define KSPIN_FLAG_ASYNCHRONOUS_PROCESSING 0x00000008
// Arriving frames no longer start processing, so the driver has to call KsPinAttemptProcessing
// itself or queued frames stay where they are.
#define KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING 0x00000010
#define KSPIN_FLAG_INITIATE_PROCESSING_ON_EVERY_ARRIVAL 0x00000020
#define KSPIN_FLAG_FRAMES_NOT_REQUIRED_FOR_PROCESSING 0x00000040
#define KSPIN_FLAG_ENFORCE_FIFO 0x00000080
#define KSPIN_FLAG_GENERATE_MAPPINGS 0x00000100
#define KSPIN_FLAG_DISTINCT_TRAILING_EDGE 0x00000200
#define KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY 0x00010000
#define KSPIN_FLAG_SPLITTER 0x00020000
#define KSPIN_FLAG_USE_STANDARD_TRANSPORT 0x00040000
#define KSPIN_FLAG_DO_NOT_USE_STANDARD_TRANSPORT 0x00080000
#define KSPIN_FLAG_FIXED_FORMAT 0x00100000
#define KSPIN_FLAG_GENERATE_EOS_EVENTS 0x00200000
#define KSPIN_FLAG_RENDERER 0x00400000
#define KSPIN_FLAG_SOME_FRAMES_REQUIRED_FOR_PROCESSING 0x00800000
#define KSPIN_FLAG_PROCESS_IF_ANY_IN_RUN_STATE 0x01000000

struct KSNODE_DESCRIPTOR {
  const KSAUTOMATION_TABLE* AutomationTable;
  const GUID* Type;
  const GUID* Name;
};
struct KSCOMPONENTID;

struct KSFILTER_DESCRIPTOR {
  const KSFILTER_DISPATCH* Dispatch;
  const KSAUTOMATION_TABLE* AutomationTable;
  ULONG Version;
  ULONG Flags;
  const GUID* ReferenceGuid;
  ULONG PinDescriptorsCount;
  // Stride of the PinDescriptors array, normally sizeof(KSPIN_DESCRIPTOR_EX). A pin's Id is its
  // index in that array, so reordering the descriptors renumbers the pins that clients ask for.
  ULONG PinDescriptorSize;
  const KSPIN_DESCRIPTOR_EX* PinDescriptors;
  ULONG CategoriesCount;
  const GUID* Categories;
  ULONG NodeDescriptorsCount;
  ULONG NodeDescriptorSize;
  const KSNODE_DESCRIPTOR* NodeDescriptors;
  ULONG ConnectionsCount;
  const KSTOPOLOGY_CONNECTION* Connections;
  const KSCOMPONENTID* ComponentId;
};
typedef KSFILTER_DESCRIPTOR* PKSFILTER_DESCRIPTOR;

#define KSFILTER_DESCRIPTOR_VERSION ((ULONG)-1)
#define KSFILTER_FLAG_DISPATCH_LEVEL_PROCESSING 0x00000001
#define KSFILTER_FLAG_CRITICAL_PROCESSING 0x00000002

#define KSCREATE_ITEM_SECURITYCHANGED 0x00000001
#define KSCREATE_ITEM_WILDCARD 0x00000002
#define KSCREATE_ITEM_NOPARAMETERS 0x00000004
#define KSCREATE_ITEM_FREEONSTOP 0x00000008

// ---------------------------------------------------------------- objects
struct KSFILTERFACTORY {
  const KSFILTER_DESCRIPTOR* FilterDescriptor;
  // KsEdit expands to (Object)->Bag, so factory, filter and pin must all keep a member of this
  // name.
  KSOBJECT_BAG Bag;
  PVOID Context;
};

struct KSFILTER {
  const KSFILTER_DESCRIPTOR* Descriptor;
  KSOBJECT_BAG Bag;
  PVOID Context;
};

struct KSPIN {
  const KSPIN_DESCRIPTOR_EX* Descriptor;
  KSOBJECT_BAG Bag;
  PVOID Context;
  ULONG Id;
  KSPIN_COMMUNICATION Communication;
  BOOLEAN ConnectionIsExternal;
  KSPIN_INTERFACE ConnectionInterface;
  KSPIN_MEDIUM ConnectionMedium;
  KSPRIORITY ConnectionPriority;
  // Points at the base of a format that is often longer. Check FormatSize and the format GUIDs
  // before casting to a larger structure.
  PKSDATAFORMAT ConnectionFormat;
  PKSMULTIPLE_ITEM AttributeList;
  ULONG StreamHeaderSize;
  KSPIN_DATAFLOW DataFlow;
  KSSTATE DeviceState;
  KSRESET ResetState;
  KSSTATE ClientState;
};

enum KSOBJECTTYPE {
  KsObjectTypeDevice = 0,
  KsObjectTypeFilterFactory = 1,
  KsObjectTypeFilter = 2,
  KsObjectTypePin = 3,
};

// ---------------------------------------------------------------- stream pointers
struct KSSTREAM_POINTER_OFFSET {
  // For a pin with KSPIN_FLAG_GENERATE_MAPPINGS, Mappings is the valid member, and Count and
  // Remaining count mappings. Otherwise Data is valid and they count bytes.
  union {
    PUCHAR Data;
    PVOID Mappings;
  };
  ULONG Count;
  ULONG Remaining;
};
typedef KSSTREAM_POINTER_OFFSET* PKSSTREAM_POINTER_OFFSET;

struct KSSTREAM_POINTER {
  PVOID Context;
  PKSPIN Pin;
  PKSSTREAM_HEADER StreamHeader;
  // Points at OffsetIn or OffsetOut of this same structure, whichever suits the pin's data flow. A
  // copy made by assignment would still point into the original, so duplicate with
  // KsStreamPointerClone.
  PKSSTREAM_POINTER_OFFSET Offset;
  KSSTREAM_POINTER_OFFSET OffsetIn;
  KSSTREAM_POINTER_OFFSET OffsetOut;
};

enum KSSTREAM_POINTER_STATE { KSSTREAM_POINTER_STATE_UNLOCKED = 0, KSSTREAM_POINTER_STATE_LOCKED = 1 };
typedef void (*PFNKSSTREAMPOINTER)(PKSSTREAM_POINTER StreamPointer);

// ---------------------------------------------------------------- reference clock
struct KSRESOLUTION {
  LONGLONG Granularity;
  LONGLONG Error;
};
typedef KSRESOLUTION* PKSRESOLUTION;

// The pin's reference clock as the class driver hands it out (counted reference).
class IKsReferenceClock {
 public:
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
  virtual LONGLONG GetTime() = 0;
  virtual LONGLONG GetPhysicalTime() = 0;
  virtual LONGLONG GetCorrelatedTime(LONGLONG* SystemTime) = 0;
  virtual LONGLONG GetCorrelatedPhysicalTime(LONGLONG* SystemTime) = 0;
  virtual NTSTATUS GetResolution(PKSRESOLUTION Resolution) = 0;
  virtual NTSTATUS GetState(PKSSTATE State) = 0;

 protected:
  // Protected and non-virtual, so a holder cannot delete the clock through this interface and has
  // to give up its reference with Release.
  ~IKsReferenceClock() = default;
};
typedef IKsReferenceClock* PIKSREFERENCECLOCK;

// ---------------------------------------------------------------- services
typedef NTSTATUS (*PFNKSFILTERFACTORYPOWER)(PKSFILTERFACTORY FilterFactory, ULONG State);

// Creates a filter factory on the KS device of `DeviceObject`; the factory is published under
// `RefString`. With KSCREATE_ITEM_FREEONSTOP it is freed when the device stops.
NTSTATUS KsCreateFilterFactory(PDEVICE_OBJECT DeviceObject, const KSFILTER_DESCRIPTOR* Descriptor, PCWSTR RefString,
                               PVOID SecurityDescriptor, ULONG CreateItemFlags, PFNKSFILTERFACTORYPOWER SleepCallback,
                               PFNKSFILTERFACTORYPOWER WakeCallback, PKSFILTERFACTORY* FilterFactory);

// Object relations. Each works on a factory, filter or pin.
PKSDEVICE KsGetDevice(PVOID Object);
PVOID KsGetParent(PVOID Object);
PKSFILTERFACTORY KsFilterGetParentFilterFactory(PKSFILTER Filter);
PKSFILTER KsPinGetParentFilter(PKSPIN Pin);
// These wrappers add type checking: KsGetDevice takes a PVOID and would accept a pointer to
// anything.
inline PKSDEVICE KsFilterFactoryGetDevice(PKSFILTERFACTORY FilterFactory) { return KsGetDevice(FilterFactory); }
inline PKSDEVICE KsFilterGetDevice(PKSFILTER Filter) { return KsGetDevice(Filter); }
inline PKSDEVICE KsPinGetDevice(PKSPIN Pin) { return KsGetDevice(Pin); }
ULONG KsFilterGetChildPinCount(PKSFILTER Filter, ULONG PinId);
PKSPIN KsFilterGetFirstChildPin(PKSFILTER Filter, ULONG PinId);
PKSPIN KsPinGetNextSiblingPin(PKSPIN Pin);

// The filter or pin a request is addressed to (a pin request also yields the pin's filter).
PKSFILTER KsGetFilterFromIrp(PIRP Irp);
PKSPIN KsGetPinFromIrp(PIRP Irp);
KSOBJECTTYPE KsGetObjectTypeFromIrp(PIRP Irp);

// Makes the item `*PointerToPointerToItem` editable: unless it already is an item of `ObjectBag`,
// it is replaced by a copy (NewSize bytes, OldSize copied, the rest zero) that joins the bag.
NTSTATUS _KsEdit(KSOBJECT_BAG ObjectBag, PVOID* PointerToPointerToItem, ULONG NewSize, ULONG OldSize, ULONG Tag);
// Both sizes come from the static type, so the copy is no larger than that type. For a longer
// item, such as an extended ConnectionFormat, this would cut off the tail; call _KsEdit with real
// sizes. With NewSize 120 and OldSize 64, 64 bytes are copied and 56 zeroed.
#define KsEdit(Object, PointerToPointer, Tag) \
  _KsEdit((Object)->Bag, (PVOID*)(PointerToPointer), sizeof(**(PointerToPointer)), sizeof(**(PointerToPointer)), (Tag))

// Processing control.
VOID KsPinAcquireProcessingMutex(PKSPIN Pin);
VOID KsPinReleaseProcessingMutex(PKSPIN Pin);
VOID KsPinAttemptProcessing(PKSPIN Pin, BOOLEAN Asynchronous);
// The clock comes with a counted reference, so each successful call needs one Release.
NTSTATUS KsPinGetReferenceClockInterface(PKSPIN Pin, PIKSREFERENCECLOCK* Interface);

// Stream pointers.
PKSSTREAM_POINTER KsPinGetLeadingEdgeStreamPointer(PKSPIN Pin, KSSTREAM_POINTER_STATE State);
// A clone keeps its frame from completing until it is deleted or advanced past it, which lets
// hardware go on using the buffer after the leading edge has moved on. ContextSize bytes are
// reserved for the caller behind the clone's Context.
NTSTATUS KsStreamPointerClone(PKSSTREAM_POINTER StreamPointer, PFNKSSTREAMPOINTER CancelCallback, ULONG ContextSize,
                              PKSSTREAM_POINTER* CloneStreamPointer);
NTSTATUS KsStreamPointerAdvance(PKSSTREAM_POINTER StreamPointer);
// Moves within the frame: with Count 1000 and Remaining 1000, using 400 leaves Remaining 600 and
// Data 400 bytes further on.
NTSTATUS KsStreamPointerAdvanceOffsets(PKSSTREAM_POINTER StreamPointer, ULONG InUsed, ULONG OutUsed,
                                       BOOLEAN Eject);
// Can fail, for instance when the frame has been cancelled, so check the status before touching
// StreamHeader or the offsets. They are valid only while the pointer is locked.
NTSTATUS KsStreamPointerLock(PKSSTREAM_POINTER StreamPointer);
VOID KsStreamPointerUnlock(PKSSTREAM_POINTER StreamPointer, BOOLEAN Eject);
VOID KsStreamPointerDelete(PKSSTREAM_POINTER StreamPointer);
PKSSTREAM_POINTER KsPinGetFirstCloneStreamPointer(PKSPIN Pin);
// When deleting clones in a loop, fetch the next one before calling KsStreamPointerDelete, since
// the current pointer is gone afterwards.
PKSSTREAM_POINTER KsStreamPointerGetNextClone(PKSSTREAM_POINTER StreamPointer);
