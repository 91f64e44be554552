// Stand-in for the Windows kernel interfaces the driver uses: types, status codes, pool,
// dispatcher objects, spin locks and IRQL, DPCs, system threads, time, device objects and IRPs.
// Implemented in Platform/Kernel/kernel.cpp (library pvplatform); tests steer it through kernel_sim.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---------------------------------------------------------------- basic types
typedef void VOID;
typedef void* PVOID;
typedef uint8_t UCHAR, *PUCHAR;
typedef uint8_t BOOLEAN, *PBOOLEAN;
typedef char CHAR, *PCHAR;
typedef int16_t SHORT;
typedef uint16_t USHORT, *PUSHORT;
typedef int32_t LONG, *PLONG;
typedef uint32_t ULONG, *PULONG;
typedef int32_t INT;
typedef uint32_t UINT;
typedef uint32_t DWORD;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uintptr_t ULONG_PTR;
typedef intptr_t LONG_PTR;
typedef size_t SIZE_T;
typedef char16_t WCHAR, *PWCHAR;
typedef const WCHAR* PCWSTR;
typedef const char* PCSTR;
typedef void* HANDLE, **PHANDLE;
typedef int32_t NTSTATUS;
typedef uint8_t KIRQL, *PKIRQL;
typedef uint32_t ACCESS_MASK;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif

union LARGE_INTEGER {
  struct {
    ULONG LowPart;
    LONG HighPart;
  } u;
  struct {
    ULONG LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
};
typedef LARGE_INTEGER* PLARGE_INTEGER;
static_assert(sizeof(LARGE_INTEGER) == 8);

// ---------------------------------------------------------------- status codes
#define STATUS_SUCCESS ((NTSTATUS)0x00000000L)
#define STATUS_WAIT_0 ((NTSTATUS)0x00000000L)
#define STATUS_ALERTED ((NTSTATUS)0x00000101L)
#define STATUS_TIMEOUT ((NTSTATUS)0x00000102L)
#define STATUS_PENDING ((NTSTATUS)0x00000103L)
#define STATUS_MORE_ENTRIES ((NTSTATUS)0x00000105L)
#define STATUS_BUFFER_OVERFLOW ((NTSTATUS)0x80000005L)
#define STATUS_NO_MORE_ENTRIES ((NTSTATUS)0x8000001AL)
#define STATUS_UNSUCCESSFUL ((NTSTATUS)0xC0000001L)
#define STATUS_NOT_IMPLEMENTED ((NTSTATUS)0xC0000002L)
#define STATUS_INVALID_HANDLE ((NTSTATUS)0xC0000008L)
#define STATUS_INVALID_PARAMETER ((NTSTATUS)0xC000000DL)
#define STATUS_NO_SUCH_DEVICE ((NTSTATUS)0xC000000EL)
#define STATUS_INVALID_DEVICE_REQUEST ((NTSTATUS)0xC0000010L)
#define STATUS_ACCESS_DENIED ((NTSTATUS)0xC0000022L)
#define STATUS_BUFFER_TOO_SMALL ((NTSTATUS)0xC0000023L)
#define STATUS_OBJECT_NAME_COLLISION ((NTSTATUS)0xC0000035L)
#define STATUS_INSUFFICIENT_RESOURCES ((NTSTATUS)0xC000009AL)
#define STATUS_NOT_SUPPORTED ((NTSTATUS)0xC00000BBL)
#define STATUS_INVALID_DEVICE_STATE ((NTSTATUS)0xC0000184L)
#define STATUS_DEVICE_NOT_READY ((NTSTATUS)0xC00000A3L)
#define STATUS_IO_DEVICE_ERROR ((NTSTATUS)0xC0000185L)
#define STATUS_NO_MORE_MATCHES ((NTSTATUS)0xC0000273L)
#define STATUS_NOT_FOUND ((NTSTATUS)0xC0000225L)
#define STATUS_CANCELLED ((NTSTATUS)0xC0000120L)
#define STATUS_INTEGER_OVERFLOW ((NTSTATUS)0xC0000095L)
#define STATUS_OBJECT_NAME_NOT_FOUND ((NTSTATUS)0xC0000034L)
#define STATUS_ADAPTER_HARDWARE_ERROR ((NTSTATUS)0xC00000C2L)
#define STATUS_DATATYPE_MISALIGNMENT ((NTSTATUS)0x80000002L)
#define STATUS_ACCESS_VIOLATION ((NTSTATUS)0xC0000005L)
#define STATUS_OBJECT_TYPE_MISMATCH ((NTSTATUS)0xC0000024L)
#define NT_SUCCESS(s) (((NTSTATUS)(s)) >= 0)

// ---------------------------------------------------------------- IRQL
#define PASSIVE_LEVEL 0
#define APC_LEVEL 1
#define DISPATCH_LEVEL 2
#define HIGH_LEVEL 15

KIRQL KeGetCurrentIrql();
VOID KeRaiseIrql(KIRQL newIrql, PKIRQL oldIrql);
VOID KeLowerIrql(KIRQL newIrql);
KIRQL KeRaiseIrqlToDpcLevel();

// ---------------------------------------------------------------- pool
enum POOL_TYPE { NonPagedPool = 0, PagedPool = 1, NonPagedPoolNx = 512 };

PVOID ExAllocatePoolWithTag(POOL_TYPE pool, SIZE_T size, ULONG tag);
VOID ExFreePool(PVOID p);
VOID ExFreePoolWithTag(PVOID p, ULONG tag);

inline VOID RtlZeroMemory(PVOID d, SIZE_T n) { std::memset(d, 0, n); }
inline VOID RtlFillMemory(PVOID d, SIZE_T n, UCHAR v) { std::memset(d, v, n); }
inline VOID RtlCopyMemory(PVOID d, const void* s, SIZE_T n) { std::memcpy(d, s, n); }
inline VOID RtlMoveMemory(PVOID d, const void* s, SIZE_T n) { std::memmove(d, s, n); }

// ---------------------------------------------------------------- spin locks
typedef ULONG_PTR KSPIN_LOCK, *PKSPIN_LOCK;
VOID KeInitializeSpinLock(PKSPIN_LOCK lock);
VOID KeAcquireSpinLock(PKSPIN_LOCK lock, PKIRQL oldIrql);
KIRQL KeAcquireSpinLockRaiseToDpc(PKSPIN_LOCK lock);
VOID KeReleaseSpinLock(PKSPIN_LOCK lock, KIRQL newIrql);
VOID KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK lock);
VOID KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK lock);

// ---------------------------------------------------------------- interlocked
LONG InterlockedIncrement(LONG volatile* p);
LONG InterlockedDecrement(LONG volatile* p);
LONG InterlockedExchange(LONG volatile* p, LONG v);
LONG InterlockedExchangeAdd(LONG volatile* p, LONG v);
LONG InterlockedCompareExchange(LONG volatile* p, LONG exchange, LONG comparand);
LONG InterlockedOr(LONG volatile* p, LONG v);
LONG InterlockedAnd(LONG volatile* p, LONG v);
PVOID InterlockedExchangePointer(PVOID volatile* p, PVOID v);
PVOID InterlockedCompareExchangePointer(PVOID volatile* p, PVOID exchange, PVOID comparand);

// ---------------------------------------------------------------- dispatcher objects
// Every waitable object starts with a dispatcher header; the stand-in keeps its state there.
struct DISPATCHER_HEADER {
  UCHAR Type;      // kernel object kind
  UCHAR Absolute;
  UCHAR Size;
  UCHAR Inserted;
  LONG SignalState;
  PVOID WaitListHead;  // stand-in bookkeeping
};

enum EVENT_TYPE { NotificationEvent = 0, SynchronizationEvent = 1 };
enum TIMER_TYPE { NotificationTimer = 0, SynchronizationTimer = 1 };
enum KWAIT_REASON { Executive = 0, UserRequest = 6, DelayExecution = 4 };
enum KPROCESSOR_MODE_ENUM { KernelMode = 0, UserMode = 1 };
typedef CHAR KPROCESSOR_MODE;
enum WAIT_TYPE { WaitAll = 0, WaitAny = 1 };
typedef LONG KPRIORITY;
#define IO_NO_INCREMENT 0
#define MAXIMUM_WAIT_OBJECTS 64

struct KEVENT {
  DISPATCHER_HEADER Header;
};
typedef KEVENT *PKEVENT, *PRKEVENT;

struct KTHREAD;
typedef KTHREAD *PKTHREAD, *PETHREAD;

struct KMUTEX {
  DISPATCHER_HEADER Header;
  PKTHREAD OwnerThread;
  ULONG Level;
};
typedef KMUTEX *PKMUTEX, *PRKMUTEX;

struct KSEMAPHORE {
  DISPATCHER_HEADER Header;
  LONG Limit;
};
typedef KSEMAPHORE* PKSEMAPHORE;

struct KDPC;
typedef VOID KDEFERRED_ROUTINE(KDPC* dpc, PVOID context, PVOID arg1, PVOID arg2);
typedef KDEFERRED_ROUTINE* PKDEFERRED_ROUTINE;
struct KDPC {
  UCHAR Type;
  UCHAR Importance;
  volatile UCHAR Inserted;
  PKDEFERRED_ROUTINE DeferredRoutine;
  PVOID DeferredContext;
  PVOID SystemArgument1;
  PVOID SystemArgument2;
};
typedef KDPC *PKDPC, *PRKDPC;

struct KTIMER {
  DISPATCHER_HEADER Header;
  LONGLONG DueTime;  // absolute system time, 100-ns units
  LONGLONG Late;     // expires this much after DueTime (the stand-in's scheduling delay)
  LONG Period;       // milliseconds, 0 = one-shot
  PKDPC Dpc;
  TIMER_TYPE TimerType;
};
typedef KTIMER *PKTIMER, *PRKTIMER;

VOID KeInitializeEvent(PRKEVENT e, EVENT_TYPE type, BOOLEAN state);
LONG KeSetEvent(PRKEVENT e, KPRIORITY increment, BOOLEAN wait);
LONG KeResetEvent(PRKEVENT e);
VOID KeClearEvent(PRKEVENT e);
LONG KeReadStateEvent(PRKEVENT e);

VOID KeInitializeMutex(PRKMUTEX m, ULONG level);
LONG KeReleaseMutex(PRKMUTEX m, BOOLEAN wait);
LONG KeReadStateMutex(PRKMUTEX m);

VOID KeInitializeSemaphore(PKSEMAPHORE s, LONG count, LONG limit);
LONG KeReleaseSemaphore(PKSEMAPHORE s, KPRIORITY increment, LONG adjustment, BOOLEAN wait);

VOID KeInitializeTimer(PKTIMER t);
VOID KeInitializeTimerEx(PKTIMER t, TIMER_TYPE type);
BOOLEAN KeSetTimer(PKTIMER t, LARGE_INTEGER dueTime, PKDPC dpc);
BOOLEAN KeSetTimerEx(PKTIMER t, LARGE_INTEGER dueTime, LONG periodMs, PKDPC dpc);
BOOLEAN KeCancelTimer(PKTIMER t);
BOOLEAN KeReadStateTimer(PKTIMER t);

VOID KeInitializeDpc(PRKDPC dpc, PKDEFERRED_ROUTINE routine, PVOID context);
BOOLEAN KeInsertQueueDpc(PRKDPC dpc, PVOID arg1, PVOID arg2);
BOOLEAN KeRemoveQueueDpc(PRKDPC dpc);
// Waits until every DPC queued before the call has run.
VOID KeFlushQueuedDpcs();

// Timeout: null waits for ever; negative is relative, positive absolute (100-ns units).
NTSTATUS KeWaitForSingleObject(PVOID object, KWAIT_REASON reason, KPROCESSOR_MODE mode, BOOLEAN alertable,
                               PLARGE_INTEGER timeout);
NTSTATUS KeWaitForMultipleObjects(ULONG count, PVOID objects[], WAIT_TYPE waitType, KWAIT_REASON reason,
                                  KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER timeout,
                                  PVOID waitBlocks);
NTSTATUS KeDelayExecutionThread(KPROCESSOR_MODE mode, BOOLEAN alertable, PLARGE_INTEGER interval);
VOID KeStallExecutionProcessor(ULONG microseconds);

// ---------------------------------------------------------------- threads
typedef VOID KSTART_ROUTINE(PVOID context);
typedef KSTART_ROUTINE* PKSTART_ROUTINE;
struct OBJECT_ATTRIBUTES;
typedef OBJECT_ATTRIBUTES* POBJECT_ATTRIBUTES;
struct CLIENT_ID;
typedef CLIENT_ID* PCLIENT_ID;
struct OBJECT_TYPE;
typedef OBJECT_TYPE* POBJECT_TYPE;
#define THREAD_ALL_ACCESS 0x001FFFFFu
#define EVENT_MODIFY_STATE 0x0002u
#define SYNCHRONIZE 0x00100000u
extern POBJECT_TYPE* PsThreadType;
extern POBJECT_TYPE* ExEventObjectType;

NTSTATUS PsCreateSystemThread(PHANDLE threadHandle, ULONG access, POBJECT_ATTRIBUTES attributes, HANDLE process,
                              PCLIENT_ID clientId, PKSTART_ROUTINE start, PVOID context);
[[noreturn]] NTSTATUS PsTerminateSystemThread(NTSTATUS exitStatus);
PKTHREAD KeGetCurrentThread();
KPRIORITY KeSetPriorityThread(PKTHREAD thread, KPRIORITY priority);
NTSTATUS ZwClose(HANDLE h);
NTSTATUS ObReferenceObjectByHandle(HANDLE h, ACCESS_MASK access, POBJECT_TYPE type, KPROCESSOR_MODE mode,
                                   PVOID* object, PVOID handleInfo);
VOID ObReferenceObject(PVOID object);
VOID ObDereferenceObject(PVOID object);
#define ObfDereferenceObject ObDereferenceObject

// ---------------------------------------------------------------- time and version
VOID KeQuerySystemTime(PLARGE_INTEGER t);
VOID KeQuerySystemTimePrecise(PLARGE_INTEGER t);
ULONGLONG KeQueryInterruptTime();
LARGE_INTEGER KeQueryPerformanceCounter(PLARGE_INTEGER frequency);
ULONG ExSetTimerResolution(ULONG desiredTime, BOOLEAN set);

struct RTL_OSVERSIONINFOW {
  ULONG dwOSVersionInfoSize;
  ULONG dwMajorVersion;
  ULONG dwMinorVersion;
  ULONG dwBuildNumber;
  ULONG dwPlatformId;
  WCHAR szCSDVersion[128];
};
typedef RTL_OSVERSIONINFOW* PRTL_OSVERSIONINFOW;
NTSTATUS RtlGetVersion(PRTL_OSVERSIONINFOW info);

// ---------------------------------------------------------------- debug output
// printf-style, with the kernel's %I64d, %ws, %S and %wZ conversions.
ULONG DbgPrint(PCSTR format, ...);
// A failed assertion of a checked build: the stand-in records it and returns.
VOID RtlAssert(PVOID VoidFailedAssertion, PVOID VoidFileName, ULONG LineNumber, char* MutableMessage);

// ---------------------------------------------------------------- strings
struct UNICODE_STRING {
  USHORT Length;         // bytes, without terminator
  USHORT MaximumLength;  // bytes
  PWCHAR Buffer;
};
typedef UNICODE_STRING* PUNICODE_STRING;
typedef const UNICODE_STRING* PCUNICODE_STRING;
VOID RtlInitUnicodeString(PUNICODE_STRING dest, PCWSTR source);
LONG RtlCompareUnicodeString(PCUNICODE_STRING a, PCUNICODE_STRING b, BOOLEAN caseInsensitive);

// ---------------------------------------------------------------- device objects and IRPs
#define IRP_MJ_CREATE 0x00
#define IRP_MJ_CLOSE 0x02
#define IRP_MJ_READ 0x03
#define IRP_MJ_WRITE 0x04
#define IRP_MJ_DEVICE_CONTROL 0x0e
#define IRP_MJ_INTERNAL_DEVICE_CONTROL 0x0f
#define IRP_MJ_CLEANUP 0x12
#define IRP_MJ_POWER 0x16
#define IRP_MJ_SYSTEM_CONTROL 0x17
#define IRP_MJ_PNP 0x1b
#define IRP_MJ_MAXIMUM_FUNCTION 0x1b

// Minor functions of IRP_MJ_PNP and IRP_MJ_POWER.
#define IRP_MN_START_DEVICE 0x00
#define IRP_MN_QUERY_REMOVE_DEVICE 0x01
#define IRP_MN_REMOVE_DEVICE 0x02
#define IRP_MN_CANCEL_REMOVE_DEVICE 0x03
#define IRP_MN_STOP_DEVICE 0x04
#define IRP_MN_QUERY_STOP_DEVICE 0x05
#define IRP_MN_CANCEL_STOP_DEVICE 0x06
#define IRP_MN_QUERY_INTERFACE 0x08
#define IRP_MN_QUERY_CAPABILITIES 0x09
#define IRP_MN_READ_CONFIG 0x0F
#define IRP_MN_WRITE_CONFIG 0x10
#define IRP_MN_SURPRISE_REMOVAL 0x17
#define IRP_MN_SET_POWER 0x02
#define IRP_MN_QUERY_POWER 0x03

// Power states.
enum DEVICE_POWER_STATE {
  PowerDeviceUnspecified = 0,
  PowerDeviceD0,
  PowerDeviceD1,
  PowerDeviceD2,
  PowerDeviceD3,
  PowerDeviceMaximum
};
enum SYSTEM_POWER_STATE {
  PowerSystemUnspecified = 0,
  PowerSystemWorking,
  PowerSystemSleeping1,
  PowerSystemSleeping2,
  PowerSystemSleeping3,
  PowerSystemHibernate,
  PowerSystemShutdown,
  PowerSystemMaximum
};
enum POWER_STATE_TYPE { SystemPowerState = 0, DevicePowerState = 1 };
enum POWER_ACTION { PowerActionNone = 0, PowerActionSleep = 2, PowerActionHibernate = 3, PowerActionShutdown = 4 };
union POWER_STATE {
  SYSTEM_POWER_STATE SystemState;
  DEVICE_POWER_STATE DeviceState;
};

// Hardware resources of a started device (one full descriptor per bus, then its partial descriptors).
enum INTERFACE_TYPE { InterfaceTypeUndefined = -1, Internal = 0, Isa, Eisa, MicroChannel, TurboChannel, PCIBus };
#define CmResourceTypeNull 0
#define CmResourceTypePort 1
#define CmResourceTypeInterrupt 2
#define CmResourceTypeMemory 3
#define CmResourceTypeDma 4
#define CmResourceShareDeviceExclusive 1
#define CmResourceShareShared 3
typedef LARGE_INTEGER PHYSICAL_ADDRESS;
typedef ULONG_PTR KAFFINITY;
struct CM_PARTIAL_RESOURCE_DESCRIPTOR {
  UCHAR Type;
  UCHAR ShareDisposition;
  USHORT Flags;
  union {
    struct {
      PHYSICAL_ADDRESS Start;
      ULONG Length;
    } Generic, Port, Memory;
    struct {
      ULONG Level;
      ULONG Vector;
      KAFFINITY Affinity;
    } Interrupt;
  } u;
};
typedef CM_PARTIAL_RESOURCE_DESCRIPTOR* PCM_PARTIAL_RESOURCE_DESCRIPTOR;
struct CM_PARTIAL_RESOURCE_LIST {
  USHORT Version;
  USHORT Revision;
  ULONG Count;
  CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];  // Count entries
};
typedef CM_PARTIAL_RESOURCE_LIST* PCM_PARTIAL_RESOURCE_LIST;
struct CM_FULL_RESOURCE_DESCRIPTOR {
  INTERFACE_TYPE InterfaceType;
  ULONG BusNumber;
  CM_PARTIAL_RESOURCE_LIST PartialResourceList;
};
typedef CM_FULL_RESOURCE_DESCRIPTOR* PCM_FULL_RESOURCE_DESCRIPTOR;
struct CM_RESOURCE_LIST {
  ULONG Count;
  CM_FULL_RESOURCE_DESCRIPTOR List[1];  // Count entries
};
typedef CM_RESOURCE_LIST* PCM_RESOURCE_LIST;

#define FILE_DEVICE_UNKNOWN 0x00000022
#define FILE_DEVICE_KS 0x0000002f
#define FILE_DEVICE_SECURE_OPEN 0x00000100
#define DO_BUFFERED_IO 0x00000004
#define DO_DIRECT_IO 0x00000010
#define DO_DEVICE_INITIALIZING 0x00000080

struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
struct IRP;
typedef DRIVER_OBJECT* PDRIVER_OBJECT;
typedef DEVICE_OBJECT* PDEVICE_OBJECT;
typedef IRP* PIRP;
typedef NTSTATUS DRIVER_DISPATCH(PDEVICE_OBJECT device, PIRP irp);
typedef DRIVER_DISPATCH* PDRIVER_DISPATCH;
typedef NTSTATUS DRIVER_ADD_DEVICE(PDRIVER_OBJECT driver, PDEVICE_OBJECT pdo);
typedef DRIVER_ADD_DEVICE* PDRIVER_ADD_DEVICE;
typedef VOID DRIVER_UNLOAD(PDRIVER_OBJECT driver);
typedef DRIVER_UNLOAD* PDRIVER_UNLOAD;

struct DRIVER_EXTENSION {
  PDRIVER_OBJECT DriverObject;
  PDRIVER_ADD_DEVICE AddDevice;
};

struct DRIVER_OBJECT {
  SHORT Type;
  SHORT Size;
  PDEVICE_OBJECT DeviceObject;  // first of the driver's device objects
  ULONG Flags;
  DRIVER_EXTENSION* DriverExtension;
  UNICODE_STRING DriverName;
  PDRIVER_UNLOAD DriverUnload;
  PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
  DRIVER_EXTENSION ExtensionStorage;  // stand-in: DriverExtension points here
};

struct DEVICE_OBJECT {
  SHORT Type;
  USHORT Size;  // of the device object and its extension
  PDRIVER_OBJECT DriverObject;
  PDEVICE_OBJECT NextDevice;
  PDEVICE_OBJECT AttachedDevice;
  ULONG Flags;
  ULONG Characteristics;
  PVOID DeviceExtension;
  ULONG DeviceType;
  UNICODE_STRING Name;  // stand-in: the name the device was created with
  DEVICE_POWER_STATE PowerState;  // stand-in: the state last reported with PoSetPowerState
};

struct IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
};
typedef IO_STATUS_BLOCK* PIO_STATUS_BLOCK;

struct FILE_OBJECT {
  PDEVICE_OBJECT DeviceObject;
  PVOID FsContext;
  PVOID FsContext2;
};
typedef FILE_OBJECT* PFILE_OBJECT;

struct IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  UCHAR Flags;
  UCHAR Control;
  union {
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
    struct {
      ULONG Length;
      ULONG Key;
      LARGE_INTEGER ByteOffset;
    } Read;
    struct {
      PCM_RESOURCE_LIST AllocatedResources;
      PCM_RESOURCE_LIST AllocatedResourcesTranslated;
    } StartDevice;
    struct {
      ULONG SystemContext;
      POWER_STATE_TYPE Type;
      POWER_STATE State;
      POWER_ACTION ShutdownType;
    } Power;
    struct {
      ULONG WhichSpace;
      PVOID Buffer;
      ULONG Offset;
      ULONG Length;
    } ReadWriteConfig;
    struct {
      PVOID Argument1;
      PVOID Argument2;
      PVOID Argument3;
      PVOID Argument4;
    } Others;
  } Parameters;
  PDEVICE_OBJECT DeviceObject;
  PFILE_OBJECT FileObject;
};
typedef IO_STACK_LOCATION* PIO_STACK_LOCATION;

struct MDL;
typedef MDL* PMDL;

struct IRP {
  SHORT Type;
  USHORT Size;
  PMDL MdlAddress;
  ULONG Flags;
  union {
    PVOID SystemBuffer;
  } AssociatedIrp;
  IO_STATUS_BLOCK IoStatus;
  KPROCESSOR_MODE RequestorMode;
  BOOLEAN PendingReturned;
  BOOLEAN Cancel;
  PVOID UserBuffer;
  PIO_STATUS_BLOCK UserIosb;  // synchronous requests: status copied here at completion
  PKEVENT UserEvent;          // synchronous requests: set at completion
  IO_STACK_LOCATION Stack;    // the stand-in's single stack location
};

PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp);
// The stand-in's requests have one stack location: the next location is that one.
PIO_STACK_LOCATION IoGetNextIrpStackLocation(PIRP irp);
// Requests built by IoBuildSynchronousFsdRequest are freed here after their status block and
// event are set.
VOID IoCompleteRequest(PIRP irp, CHAR priorityBoost);
// The top of the device stack `device` belongs to, referenced (ObDereferenceObject drops it).
PDEVICE_OBJECT IoGetAttachedDeviceReference(PDEVICE_OBJECT device);
// A request for `device` whose completion sets `event` and fills `status`; null when no request
// can be allocated.
PIRP IoBuildSynchronousFsdRequest(ULONG majorFunction, PDEVICE_OBJECT device, PVOID buffer, ULONG length,
                                  PLARGE_INTEGER startingOffset, PKEVENT event, PIO_STATUS_BLOCK status);
// Sends the request down the stack of `device`: configuration-space reads and writes are answered
// by the bus (the simulated PCI function of the stack's physical device object); everything else
// goes to the device's driver.
NTSTATUS IoCallDriver(PDEVICE_OBJECT device, PIRP irp);
NTSTATUS IoCreateDevice(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, ULONG type,
                        ULONG characteristics, BOOLEAN exclusive, PDEVICE_OBJECT* device);
VOID IoDeleteDevice(PDEVICE_OBJECT device);
// Reports the device's new power state to the power manager; returns the state reported before.
// A system power state is taken and not kept.
POWER_STATE PoSetPowerState(PDEVICE_OBJECT device, POWER_STATE_TYPE type, POWER_STATE state);
struct GUID;
// As IoCreateDevice, with a security descriptor in SDDL form that the I/O manager checks at every
// create (the PnP harness plays the caller).
NTSTATUS IoCreateDeviceSecure(PDRIVER_OBJECT driver, ULONG extensionSize, PUNICODE_STRING name, ULONG type,
                              ULONG characteristics, BOOLEAN exclusive, PCUNICODE_STRING sddl,
                              const GUID* classGuid, PDEVICE_OBJECT* device);
NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING link, PUNICODE_STRING target);
NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING link);

// ---------------------------------------------------------------- doubly linked lists
struct LIST_ENTRY {
  LIST_ENTRY* Flink;
  LIST_ENTRY* Blink;
};
typedef LIST_ENTRY* PLIST_ENTRY;

#define CONTAINING_RECORD(address, type, field) ((type*)((char*)(address) - offsetof(type, field)))

inline VOID InitializeListHead(PLIST_ENTRY head) { head->Flink = head->Blink = head; }
inline BOOLEAN IsListEmpty(const LIST_ENTRY* head) { return head->Flink == head; }
inline VOID InsertTailList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  PLIST_ENTRY last = head->Blink;
  entry->Flink = head;
  entry->Blink = last;
  last->Flink = entry;
  head->Blink = entry;
}
inline VOID InsertHeadList(PLIST_ENTRY head, PLIST_ENTRY entry) {
  PLIST_ENTRY first = head->Flink;
  entry->Flink = first;
  entry->Blink = head;
  first->Blink = entry;
  head->Flink = entry;
}
// Returns true when the list is empty afterwards.
inline BOOLEAN RemoveEntryList(PLIST_ENTRY entry) {
  PLIST_ENTRY next = entry->Flink;
  PLIST_ENTRY prev = entry->Blink;
  prev->Flink = next;
  next->Blink = prev;
  return next == prev;
}
// On an empty list both return the head itself.
inline PLIST_ENTRY RemoveHeadList(PLIST_ENTRY head) {
  PLIST_ENTRY entry = head->Flink;
  RemoveEntryList(entry);
  return entry;
}
inline PLIST_ENTRY RemoveTailList(PLIST_ENTRY head) {
  PLIST_ENTRY entry = head->Blink;
  RemoveEntryList(entry);
  return entry;
}

// ---------------------------------------------------------------- lookaside lists
// The stand-in caches nothing: every entry is its own pool block (so pool accounting sees every
// entry), allocated and freed through the list's routines or the pool with the list's tag.
typedef PVOID ALLOCATE_FUNCTION(POOL_TYPE pool, SIZE_T size, ULONG tag);
typedef ALLOCATE_FUNCTION* PALLOCATE_FUNCTION;
typedef VOID FREE_FUNCTION(PVOID buffer);
typedef FREE_FUNCTION* PFREE_FUNCTION;

struct NPAGED_LOOKASIDE_LIST {
  PALLOCATE_FUNCTION Allocate;
  PFREE_FUNCTION Free;
  SIZE_T Size;
  ULONG Tag;
  USHORT Depth;
};
typedef NPAGED_LOOKASIDE_LIST* PNPAGED_LOOKASIDE_LIST;

inline VOID ExInitializeNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list, PALLOCATE_FUNCTION allocate,
                                            PFREE_FUNCTION free, ULONG /*flags*/, SIZE_T size, ULONG tag,
                                            USHORT depth) {
  list->Allocate = allocate;
  list->Free = free;
  list->Size = size;
  list->Tag = tag;
  list->Depth = depth;
}
inline PVOID ExAllocateFromNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list) {
  return list->Allocate != nullptr ? list->Allocate(NonPagedPool, list->Size, list->Tag)
                                   : ExAllocatePoolWithTag(NonPagedPool, list->Size, list->Tag);
}
inline VOID ExFreeToNPagedLookasideList(PNPAGED_LOOKASIDE_LIST list, PVOID entry) {
  if (list->Free != nullptr) {
    list->Free(entry);
  } else {
    ExFreePool(entry);
  }
}
inline VOID ExDeleteNPagedLookasideList(PNPAGED_LOOKASIDE_LIST /*list*/) {}


// ---------------------------------------------------------------- PCI configuration space
#define PCI_WHICHSPACE_CONFIG 0x0
#define PCI_WHICHSPACE_ROM 0x52696350

// ---------------------------------------------------------------- memory-mapped registers
enum MEMORY_CACHING_TYPE { MmNonCached = 0, MmCached = 1, MmWriteCombined = 2 };
// Maps a device's physical range. The address returned faults on a plain load or store: registers
// are reached only through READ_REGISTER_ULONG and WRITE_REGISTER_ULONG, which the stand-in routes
// to the simulated device that owns the physical address. Null when the range cannot be mapped.
PVOID MmMapIoSpace(PHYSICAL_ADDRESS physical, SIZE_T length, MEMORY_CACHING_TYPE cache);
VOID MmUnmapIoSpace(PVOID base, SIZE_T length);
ULONG READ_REGISTER_ULONG(volatile ULONG* reg);
// A 32-bit store followed by a full memory barrier.
VOID WRITE_REGISTER_ULONG(volatile ULONG* reg, ULONG value);
inline ULONG RtlUlongByteSwap(ULONG v) { return __builtin_bswap32(v); }

// ---------------------------------------------------------------- I/O ports
// PCI configuration mechanism #1: port 0xCF8 holds the address (bit 31 enable, bus in bits 16-23,
// device 11-15, function 8-10, register 2-7), port 0xCFC carries the addressed dword. Bus 0 only:
// device n is the n-th PCI function attached to the stand-in, function 0. An absent function
// reads all ones; dword writes reach configuration space at registers 0x40-0xFC. Other ports read
// all ones and drop writes.
ULONG READ_PORT_ULONG(PULONG port);
VOID WRITE_PORT_ULONG(PULONG port, ULONG value);

// ---------------------------------------------------------------- interrupts
struct KINTERRUPT;
typedef KINTERRUPT* PKINTERRUPT;
typedef BOOLEAN KSERVICE_ROUTINE(PKINTERRUPT interrupt, PVOID context);
typedef KSERVICE_ROUTINE* PKSERVICE_ROUTINE;
enum KINTERRUPT_MODE { LevelSensitive = 0, Latched = 1 };
NTSTATUS IoConnectInterrupt(PKINTERRUPT* interrupt, PKSERVICE_ROUTINE routine, PVOID context, PKSPIN_LOCK spinLock,
                            ULONG vector, KIRQL irql, KIRQL synchronizeIrql, KINTERRUPT_MODE mode,
                            BOOLEAN shareVector, KAFFINITY affinity, BOOLEAN floatingSave);
VOID IoDisconnectInterrupt(PKINTERRUPT interrupt);

// ---------------------------------------------------------------- DMA adapters
enum DMA_WIDTH { Width8Bits = 0, Width16Bits, Width32Bits, MaximumDmaWidth };
enum DMA_SPEED { Compatible = 0, TypeA, TypeB, TypeC, TypeF, MaximumDmaSpeed };
#define DEVICE_DESCRIPTION_VERSION 0
#define DEVICE_DESCRIPTION_VERSION1 1
struct DEVICE_DESCRIPTION {
  ULONG Version;
  BOOLEAN Master;
  BOOLEAN ScatterGather;
  BOOLEAN DemandMode;
  BOOLEAN AutoInitialize;
  BOOLEAN Dma32BitAddresses;
  BOOLEAN IgnoreCount;
  BOOLEAN Reserved1;
  BOOLEAN Dma64BitAddresses;
  ULONG BusNumber;
  ULONG DmaChannel;
  INTERFACE_TYPE InterfaceType;
  DMA_WIDTH DmaWidth;
  DMA_SPEED DmaSpeed;
  ULONG MaximumLength;
  ULONG DmaPort;
};
typedef DEVICE_DESCRIPTION* PDEVICE_DESCRIPTION;

struct DMA_ADAPTER;
typedef DMA_ADAPTER* PDMA_ADAPTER;
typedef VOID PUT_DMA_ADAPTER(PDMA_ADAPTER adapter);
typedef PVOID ALLOCATE_COMMON_BUFFER(PDMA_ADAPTER adapter, ULONG length, PHYSICAL_ADDRESS* logicalAddress,
                                     BOOLEAN cacheEnabled);
typedef VOID FREE_COMMON_BUFFER(PDMA_ADAPTER adapter, ULONG length, PHYSICAL_ADDRESS logicalAddress,
                                PVOID virtualAddress, BOOLEAN cacheEnabled);
struct DMA_OPERATIONS {
  ULONG Size;
  PUT_DMA_ADAPTER* PutDmaAdapter;
  ALLOCATE_COMMON_BUFFER* AllocateCommonBuffer;
  FREE_COMMON_BUFFER* FreeCommonBuffer;
};
typedef DMA_OPERATIONS* PDMA_OPERATIONS;
struct DMA_ADAPTER {
  USHORT Version;
  USHORT Size;
  PDMA_OPERATIONS DmaOperations;
};
// An adapter for the bus-master device below `physicalDevice`; common buffers of the stand-in's
// adapters have 32-bit bus addresses (logical addresses) that the simulated devices reach through
// the bus-master door. Null when no adapter can be made.
PDMA_ADAPTER IoGetDmaAdapter(PDEVICE_OBJECT physicalDevice, PDEVICE_DESCRIPTION description,
                             PULONG numberOfMapRegisters);

// ---------------------------------------------------------------- memory descriptor lists
enum LOCK_OPERATION { IoReadAccess = 0, IoWriteAccess = 1, IoModifyAccess = 2 };
#define MDL_PAGES_LOCKED 0x0002
#define MDL_SOURCE_IS_NONPAGED_POOL 0x0004
struct MDL {
  MDL* Next;
  SHORT Size;
  SHORT MdlFlags;
  PVOID MappedSystemVa;
  PVOID StartVa;
  ULONG ByteCount;
  ULONG ByteOffset;
};
PMDL IoAllocateMdl(PVOID virtualAddress, ULONG length, BOOLEAN secondaryBuffer, BOOLEAN chargeQuota, PIRP irp);
VOID MmBuildMdlForNonPagedPool(PMDL mdl);
// Locks the pages of the MDL's range. A range of user memory (mode UserMode) must lie inside a
// range the test registered as user memory (writable for write and modify access); otherwise the
// kernel would raise an access violation: the guarded form returns that status instead, the plain
// form records a violation of the stand-in (a fault outside a guarded block).
VOID MmProbeAndLockPages(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation);
NTSTATUS MmProbeAndLockPagesGuarded(PMDL mdl, KPROCESSOR_MODE mode, LOCK_OPERATION operation);
VOID MmUnlockPages(PMDL mdl);
VOID IoFreeMdl(PMDL mdl);
// Formed as an integer: the range may start in the first page, where no object lies.
inline PVOID MmGetMdlVirtualAddress(PMDL mdl) {
  return reinterpret_cast<PVOID>(reinterpret_cast<uintptr_t>(mdl->StartVa) + mdl->ByteOffset);
}
inline ULONG MmGetMdlByteCount(PMDL mdl) { return mdl->ByteCount; }
enum MM_PAGE_PRIORITY { LowPagePriority = 0, NormalPagePriority = 16, HighPagePriority = 32 };
PVOID MmGetSystemAddressForMdlSafe(PMDL mdl, ULONG priority);

// User-mode buffer checks against the ranges registered as user memory; the guarded forms return
// the status the kernel would raise (STATUS_ACCESS_VIOLATION, STATUS_DATATYPE_MISALIGNMENT).
VOID ProbeForRead(const volatile VOID* address, SIZE_T length, ULONG alignment);
VOID ProbeForWrite(volatile VOID* address, SIZE_T length, ULONG alignment);
NTSTATUS ProbeForReadGuarded(const volatile VOID* address, SIZE_T length, ULONG alignment);
NTSTATUS ProbeForWriteGuarded(volatile VOID* address, SIZE_T length, ULONG alignment);
// A guarded block that probes a user range and copies from or to it: a fault at any point, also
// one of a range the user unmapped after the probe, ends the block with STATUS_ACCESS_VIOLATION.
NTSTATUS CopyFromUserGuarded(PVOID destination, const volatile VOID* userSource, SIZE_T length);
NTSTATUS CopyToUserGuarded(volatile VOID* userDestination, const VOID* source, SIZE_T length);

// ---------------------------------------------------------------- privileges
#ifndef STATUS_PRIVILEGE_NOT_HELD
#define STATUS_PRIVILEGE_NOT_HELD ((NTSTATUS)0xC0000061L)
#endif
struct LUID {
  ULONG LowPart;
  LONG HighPart;
};
inline LUID RtlConvertLongToLuid(LONG value) { return LUID{(ULONG)value, 0}; }
#define SE_LOAD_DRIVER_PRIVILEGE 10L
#define SE_TCB_PRIVILEGE 7L
// TRUE when a request of `mode` comes with the privilege: kernel-mode requests always do; a
// user-mode requester does when its thread acts as an administrator (kernel_sim.h).
BOOLEAN SeSinglePrivilegeCheck(LUID privilege, KPROCESSOR_MODE mode);

// A second open of an object that allows one owner.
#define STATUS_SHARING_VIOLATION ((NTSTATUS)0xC0000043L)
