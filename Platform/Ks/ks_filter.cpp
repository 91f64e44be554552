// The KS class driver at filter and pin level: filter factories per KS device, filters and pins
// with their object bags, property requests through automation tables (with the class driver's
// own pin and connection sets), data intersection, format acceptance, state changes, the frame
// queue with its leading edge and clones, and processing control.
#include <algorithm>
#include <cstring>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "Platform/Ks/ks_filter.h"
#include "Platform/Ks/ks_filter_sim.h"

namespace {

// Builds a tree in which a device's factories hold filters and filters hold pins, and finds each
// public structure's private object through a registry keyed by address. Property requests take
// the filter's control mutex, then go to the built-in pin or connection sets or to the
// minidriver's automation table. Queued frames wait on the pin; the leading edge and its clones
// walk over them, and a frame is completed once both have let go. Arrivals, state changes and
// explicit attempts lead to one processing loop per pin. Closing runs in a fixed order: stop,
// block processing, drain the DPC and worker, then free.
struct FactoryImpl;
struct FilterImpl;
struct PinImpl;

// What a file object's FsContext points to for a filter or a pin.
struct ObjHeader {
  KSOBJECTTYPE type;
  void* impl;
};

// Owns its filters: free_factory closes and deletes whatever is still listed before the factory
// itself goes. The public ks part is what callers hold, and its address is the registry key.
struct FactoryImpl {
  KSFILTERFACTORY ks{};
  PKSDEVICE device = nullptr;
  // Together with the device this is the factory's identity; a second factory with the same pair
  // is refused. A null reference string is stored as an empty one.
  std::u16string reference;
  // KSCREATE_ITEM_FREEONSTOP in here decides whether the factory goes when the device stops or
  // stays until removal.
  ULONG create_flags = 0;
  std::vector<FilterImpl*> filters;
};

struct FilterImpl {
  KSFILTER ks{};
  // The impl half stays null until the object exists and its creator fills it in. Synthetic IRPs
  // point FsContext here, which is how an IRP is traced back to the object.
  ObjHeader hdr{KsObjectTypeFilter, nullptr};
  FactoryImpl* factory = nullptr;
  KMUTEX control;  // serialises requests on the filter and its pins
  std::vector<PinImpl*> pins;
};

// Queue entry for one stream header. It refers to the header without owning it, so deleting a
// Frame leaves the header to whoever queued it.
struct Frame {
  PKSSTREAM_HEADER header;
  LONG clones = 0;      // clone stream pointers on the frame
  bool passed = false;  // the leading edge has left it
};

// Private side of a stream pointer, used for the leading edge and for clones. frame is null once
// the pointer has run off the end of the queue, and most operations then answer
// STATUS_DEVICE_NOT_READY.
struct StreamPtr {
  KSSTREAM_POINTER ks{};
  PinImpl* pin = nullptr;
  Frame* frame = nullptr;
  bool locked = false;
  bool clone = false;
  // Owned by the clone and freed with it; the same address is published as ks.Context.
  uint8_t* context = nullptr;
  // The clone's own place in the pin's clone list, so that it can be erased or its successor found
  // without a search. It is not set for the leading edge.
  std::list<StreamPtr*>::iterator where;
};

struct PinImpl {
  KSPIN ks{};
  ObjHeader hdr{KsObjectTypePin, nullptr};
  FilterImpl* filter = nullptr;
  uint8_t* format = nullptr;  // the connection format, exactly FormatSize bytes
  // processing control
  KMUTEX processing_mutex;
  // Guards the handshake between the processing loop, the processing mutex and later requests,
  // that is processing, mutex_held and retry. The frame queue has its own lock.
  KSPIN_LOCK control_lock = 0;
  bool processing = false;
  bool mutex_held = false;
  // Remembers a request that could not run at once. The running loop or the release of the
  // processing mutex picks it up.
  bool retry = false;
  // Set once during close; from then on can_process refuses, so no new Process call starts.
  bool closing = false;
  KEVENT idle;  // signalled while no processing runs
  KDPC dpc;     // asynchronous processing of dispatch-level pins
  HANDLE worker = nullptr;  // asynchronous processing of passive pins
  KEVENT work;
  volatile LONG worker_stop = 0;
  // frame queue
  KSPIN_LOCK queue_lock = 0;
  // Arrival order, which is also completion order, since frames leave from the front.
  std::deque<Frame*> frames;
  // Embedded in the pin rather than allocated, so it lives as long as the pin and is never put in
  // the clone list.
  StreamPtr leading;
  std::list<StreamPtr*> clones;  // creation order
  // Headers of finished frames, kept until KspPinTakeCompleted collects them.
  std::vector<PKSSTREAM_HEADER> completed;
  KEVENT completed_event;
  // The pin holds one reference, released at close or when another clock replaces it. The pointer
  // is swapped and read under queue_lock.
  PIKSREFERENCECLOCK clock = nullptr;
};

// Process-wide state. The lock is a plain non-recursive mutex, so code holding it must not call
// register_object, lookup or free_bag, which take it themselves.
struct Registry {
  std::mutex lock;
  std::vector<FactoryImpl*> factories;
  std::unordered_map<const void*, ObjHeader> objects;  // factory, filter and pin -> kind and impl
  std::unordered_map<KSOBJECT_BAG, std::unordered_set<void*>> edited;  // items _KsEdit put in a bag
};

// Allocated once and never deleted, so calls made during static destruction still find a live
// registry.
Registry& R() {
  static Registry* r = new Registry;
  return *r;
}

void register_object(const void* ks, KSOBJECTTYPE type, void* impl) {
  std::lock_guard<std::mutex> g(R().lock);
  R().objects[ks] = ObjHeader{type, impl};
}

void unregister_object(const void* ks) {
  std::lock_guard<std::mutex> g(R().lock);
  R().objects.erase(ks);
}

// Treats the pointer purely as a key and does not dereference it, so an unknown or already
// unregistered address yields false. The entry is copied out, because the map may change once the
// lock is released.
bool lookup(const void* ks, ObjHeader* out) {
  std::lock_guard<std::mutex> g(R().lock);
  auto it = R().objects.find(ks);
  if (it == R().objects.end()) return false;
  *out = it->second;
  return true;
}

// Checks the kind as well as the address, so a filter or pin pointer passed as a factory gives
// null instead of a wrong cast. filter_of and pin_of work the same way.
FactoryImpl* factory_of(PKSFILTERFACTORY f) {
  ObjHeader h;
  return lookup(f, &h) && h.type == KsObjectTypeFilterFactory ? static_cast<FactoryImpl*>(h.impl) : nullptr;
}
FilterImpl* filter_of(PKSFILTER f) {
  ObjHeader h;
  return lookup(f, &h) && h.type == KsObjectTypeFilter ? static_cast<FilterImpl*>(h.impl) : nullptr;
}
PinImpl* pin_of(PKSPIN p) {
  ObjHeader h;
  return lookup(p, &h) && h.type == KsObjectTypePin ? static_cast<PinImpl*>(h.impl) : nullptr;
}
// `ks` is the first member of StreamPtr.
StreamPtr* sp_of(PKSSTREAM_POINTER sp) { return reinterpret_cast<StreamPtr*>(sp); }

// The record of edited items must go along with the bag. If it stayed, a later bag that got the
// same handle value would inherit addresses that are no longer its items. The lock is dropped
// before the bag is freed.
void free_bag(KSOBJECT_BAG bag) {
  {
    std::lock_guard<std::mutex> g(R().lock);
    R().edited.erase(bag);
  }
  KsFreeObjectBag(bag);
}

// Holds the filter's control mutex for a scope. The destructor touches the filter again, so the
// scope has to end before the filter is deleted; that is why the closing functions use an inner
// block and delete after it.
class ControlLock {
 public:
  explicit ControlLock(FilterImpl* f) : f_(f) { KeWaitForSingleObject(&f_->control, Executive, KernelMode, FALSE, nullptr); }
  ~ControlLock() { KeReleaseMutex(&f_->control, FALSE); }
  ControlLock(const ControlLock&) = delete;
  ControlLock& operator=(const ControlLock&) = delete;

 private:
  FilterImpl* f_;
};

// ---------------------------------------------------------------- descriptors and formats
const KSPIN_DESCRIPTOR_EX* pin_descriptor(const KSFILTER_DESCRIPTOR* d, ULONG id) {
  // The id comes from callers, so it is bounded here and an unknown pin gives null.
  if (!d || id >= d->PinDescriptorsCount || !d->PinDescriptors) return nullptr;
  // Table entries may be larger than the structure known here. The descriptor's own size is then
  // the step between entries, and zero means the plain structure size.
  ULONG stride = d->PinDescriptorSize ? d->PinDescriptorSize : (ULONG)sizeof(KSPIN_DESCRIPTOR_EX);
  return reinterpret_cast<const KSPIN_DESCRIPTOR_EX*>(reinterpret_cast<const uint8_t*>(d->PinDescriptors) +
                                                      (size_t)stride * id);
}

// GUID_NULL on either side acts as a wildcard.
bool guid_matches(const GUID& a, const GUID& b) {
  return IsEqualGUID(a, b) || IsEqualGUID(a, GUID_NULL) || IsEqualGUID(b, GUID_NULL);
}

// Compares the three identifying GUIDs and nothing beyond them; details such as sizes or rates are
// left to the minidriver's handlers. accept_format also passes a connection format as the second
// argument.
bool ranges_match(const KSDATARANGE& a, const KSDATARANGE& b) {
  return guid_matches(a.MajorFormat, b.MajorFormat) && guid_matches(a.SubFormat, b.SubFormat) &&
         guid_matches(a.Specifier, b.Specifier);
}

// Rounds up to the next multiple of 8: 64 stays 64, 65 becomes 72.
ULONG align8(ULONG n) { return (n + 7u) & ~7u; }

// ---------------------------------------------------------------- frame queue (queue lock held)
void point_at(StreamPtr* sp, Frame* f) {
  sp->frame = f;
  sp->ks.StreamHeader = f ? f->header : nullptr;
  sp->ks.OffsetIn = KSSTREAM_POINTER_OFFSET{};
  sp->ks.OffsetOut = KSSTREAM_POINTER_OFFSET{};
  // Without a frame there is nothing to lock, so the lock flag goes too. The offsets were already
  // zeroed above.
  if (!f) {
    sp->locked = false;
    return;
  }
  PKSSTREAM_HEADER h = f->header;
  // On an input pin the frame's DataUsed bytes are there to be read; on an output pin its whole
  // FrameExtent is room to fill. The offset of the other direction stays zero, so advancing it by
  // a nonzero amount is refused later.
  if (sp->pin->ks.DataFlow == KSPIN_DATAFLOW_IN) {
    sp->ks.OffsetIn.Data = static_cast<PUCHAR>(h->Data);
    sp->ks.OffsetIn.Count = sp->ks.OffsetIn.Remaining = h->DataUsed;
  } else {
    sp->ks.OffsetOut.Data = static_cast<PUCHAR>(h->Data);
    sp->ks.OffsetOut.Count = sp->ks.OffsetOut.Remaining = h->FrameExtent;
  }
}

// Null both for the last frame and for one that is not in the queue.
Frame* next_frame(PinImpl* p, Frame* f) {
  auto it = std::find(p->frames.begin(), p->frames.end(), f);
  if (it == p->frames.end() || ++it == p->frames.end()) return nullptr;
  return *it;
}

// Completes the frames at the head of the queue that the leading edge has left and no clone holds.
void try_complete(PinImpl* p) {
  bool any = false;
  while (!p->frames.empty()) {
    Frame* f = p->frames.front();
    // Strictly in order: a held frame at the head blocks those behind it. If A has a clone and B
    // has none, and the leading edge has passed both, neither completes until A's clone moves on
    // or is deleted; then both complete in one pass.
    if (!f->passed || f->clones != 0) break;
    p->frames.pop_front();
    p->completed.push_back(f->header);
    delete f;
    any = true;
  }
  if (any) KeSetEvent(&p->completed_event, IO_NO_INCREMENT, FALSE);
}

// Moves a stream pointer to the frame after its own; STATUS_DEVICE_NOT_READY when there is none.
NTSTATUS move_next(StreamPtr* sp) {
  PinImpl* p = sp->pin;
  Frame* old = sp->frame;
  if (!old) return STATUS_DEVICE_NOT_READY;
  // The successor must be found before try_complete runs, because that call may remove and delete
  // the old frame.
  Frame* next = next_frame(p, old);
  bool locked = sp->locked;
  // A clone moves its hold from one frame to the next. The leading edge holds no count and instead
  // marks the frame as left behind.
  if (sp->clone) {
    old->clones--;
    if (next) next->clones++;
  } else {
    old->passed = true;
  }
  point_at(sp, next);
  // A locked pointer stays locked on its new frame. Off the end of the queue, point_at has already
  // cleared the flag.
  if (next) sp->locked = locked;
  // Runs last, when the old frame's marks are final and this pointer no longer refers to it.
  try_complete(p);
  return next ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
}

// After a stop: every queued frame is left behind by the leading edge.
void flush_queue(PinImpl* p) {
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  // Marking is not completing: a frame that a clone still holds stays queued, along with those
  // behind it, until the clone lets go.
  for (Frame* f : p->frames) f->passed = true;
  point_at(&p->leading, nullptr);
  try_complete(p);
  KeReleaseSpinLock(&p->queue_lock, irql);
}

bool leading_has_frame(PinImpl* p) {
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  bool has = p->leading.frame != nullptr;
  KeReleaseSpinLock(&p->queue_lock, irql);
  return has;
}

// ---------------------------------------------------------------- processing
bool can_process(PinImpl* p) {
  const KSPIN_DESCRIPTOR_EX* d = p->ks.Descriptor;
  // No further Process calls once the pin is closing, and none for a pin without a Process
  // dispatch.
  if (p->closing || !d || !d->Dispatch || !d->Dispatch->Process) return false;
  // With this flag a paused pin does not process; without it, pause is enough. Stop and acquire
  // never allow processing.
  if (d->Flags & KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY) return p->ks.DeviceState == KSSTATE_RUN;
  return p->ks.DeviceState >= KSSTATE_PAUSE;
}

bool dispatch_level(PinImpl* p) { return (p->ks.Descriptor->Flags & KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING) != 0; }

// Runs the pin's Process dispatch until it pends, fails or runs out of frames, unless processing
// already runs or the processing mutex is held (then the request is kept for later).
void run_processing(PinImpl* p) {
  KIRQL irql;
  KeAcquireSpinLock(&p->control_lock, &irql);
  // One loop per pin at a time. A second caller leaves its request in retry and returns, so
  // Process is not entered concurrently or recursively for the same pin.
  if (p->processing || p->mutex_held) {
    p->retry = true;
    KeReleaseSpinLock(&p->control_lock, irql);
    return;
  }
  p->processing = true;
  p->retry = false;
  // Cleared under the same lock that sets processing, so a thread that sees processing set and
  // then waits on idle really waits for this run.
  KeClearEvent(&p->idle);
  KeReleaseSpinLock(&p->control_lock, irql);
  for (;;) {
    // Stays pending if the pin cannot process, which makes the test for more work below fail.
    NTSTATUS status = STATUS_PENDING;
    if (can_process(p)) {
      KIRQL old = KeGetCurrentIrql();
      // A dispatch-level pin expects its Process call at DISPATCH_LEVEL even when the caller runs
      // lower, so the level is raised just around the call.
      bool raise = dispatch_level(p) && old < DISPATCH_LEVEL;
      if (raise) KeRaiseIrql(DISPATCH_LEVEL, &old);
      status = p->ks.Descriptor->Dispatch->Process(&p->ks);
      if (raise) KeLowerIrql(old);
    }
    // Another round needs a successful Process and a frame under the leading edge. STATUS_PENDING
    // or a failure ends the loop even with frames queued, unless a new request has arrived in the
    // meantime.
    bool more = status == STATUS_SUCCESS && can_process(p) && leading_has_frame(p);
    KeAcquireSpinLock(&p->control_lock, &irql);
    // Going on or stopping is decided under control_lock. A request racing with the end of the
    // loop either finds processing still set and leaves retry for this test, or finds it cleared
    // and runs the loop itself, so it is not lost. A held processing mutex stops the loop here
    // after the current Process call.
    if (!p->mutex_held && (p->retry || more) && can_process(p)) {
      p->retry = false;
      KeReleaseSpinLock(&p->control_lock, irql);
      continue;
    }
    p->processing = false;
    // Signalled while the lock is still held, so that a new run cannot clear the event first and
    // then have it set by this old one.
    KeSetEvent(&p->idle, IO_NO_INCREMENT, FALSE);
    KeReleaseSpinLock(&p->control_lock, irql);
    return;
  }
}

VOID processing_dpc(PKDPC, PVOID context, PVOID, PVOID) { run_processing(static_cast<PinImpl*>(context)); }

VOID processing_worker(PVOID context) {
  auto* p = static_cast<PinImpl*>(context);
  for (;;) {
    // The work event resets itself on each wake. Several requests before the thread wakes merge
    // into one, which is enough because run_processing loops while frames remain and Process
    // succeeds.
    KeWaitForSingleObject(&p->work, Executive, KernelMode, FALSE, nullptr);
    // Checked after each wake; stop_worker sets the flag and then the event to get here.
    if (p->worker_stop) break;
    run_processing(p);
  }
  PsTerminateSystemThread(STATUS_SUCCESS);
}

// Chooses the deferred path by the level the pin wants: a DPC for dispatch-level pins, the pin's
// own thread for passive ones.
void queue_processing(PinImpl* p) {
  if (dispatch_level(p)) {
    KeInsertQueueDpc(&p->dpc, nullptr, nullptr);
    return;
  }
  if (!p->worker) {
    KIRQL irql;
    KeAcquireSpinLock(&p->control_lock, &irql);
    p->retry = true;  // no worker (creation failed): the next synchronous attempt runs it
    KeReleaseSpinLock(&p->control_lock, irql);
    return;
  }
  KeSetEvent(&p->work, IO_NO_INCREMENT, FALSE);
}

void attempt(PinImpl* p, bool asynchronous) {
  if (!can_process(p)) return;
  // Deferred on request, and also when a passive pin is attempted from a raised IRQL, where its
  // Process must not run. A dispatch-level pin called at passive level still runs right here, with
  // run_processing raising the level.
  if (asynchronous || (!dispatch_level(p) && KeGetCurrentIrql() > PASSIVE_LEVEL)) {
    queue_processing(p);
    return;
  }
  run_processing(p);
}

// ---------------------------------------------------------------- state and format
NTSTATUS change_state(PinImpl* p, KSSTATE target) {
  // The value may come straight from a client's property data, so it is range-checked before it is
  // used as a state.
  if ((int)target < KSSTATE_STOP || (int)target > KSSTATE_RUN) return STATUS_INVALID_PARAMETER;
  p->ks.ClientState = target;
  const KSPIN_DISPATCH* d = p->ks.Descriptor->Dispatch;
  while (p->ks.DeviceState != target) {
    KSSTATE from = p->ks.DeviceState;
    // One step at a time in either direction. From stop to run the minidriver sees stop to
    // acquire, acquire to pause, pause to run; going back it sees the same steps reversed.
    KSSTATE to = (KSSTATE)(from < target ? from + 1 : from - 1);
    NTSTATUS status = d && d->SetDeviceState ? d->SetDeviceState(&p->ks, to, from) : STATUS_SUCCESS;
    if (!NT_SUCCESS(status)) {
      // Steps already made are kept, not undone. If pause to run fails, the pin stays in pause and
      // ClientState is set back to match.
      p->ks.ClientState = p->ks.DeviceState;
      return status;
    }
    p->ks.DeviceState = to;
    // Frames do not outlive the stop in the leading edge's view: they are marked as left, and
    // those without clones complete at once.
    if (to == KSSTATE_STOP) flush_queue(p);
    // Frames may have been queued before this state allowed processing, and no further arrival
    // might come to start it.
    if (leading_has_frame(p)) attempt(p, false);
  }
  return STATUS_SUCCESS;
}

// Offers the pin's new connection format to the minidriver against each data range of the
// pin that names the same format; a range it answers STATUS_NO_MATCH for makes way for the next.
NTSTATUS accept_format(PinImpl* p, PKSDATAFORMAT old_format) {
  const KSPIN_DESCRIPTOR_EX* d = p->ks.Descriptor;
  const KSDATAFORMAT* f = p->ks.ConnectionFormat;
  for (ULONG i = 0; i < d->PinDescriptor.DataRangesCount; i++) {
    const KSDATARANGE* r = d->PinDescriptor.DataRanges[i];
    // Empty slots and ranges of another format are passed over. If none is left, the format is
    // refused with STATUS_NO_MATCH.
    if (!r || !ranges_match(*r, *f)) continue;
    // Without a handler, matching GUIDs are enough to accept the format.
    if (!d->Dispatch || !d->Dispatch->SetDataFormat) return STATUS_SUCCESS;
    NTSTATUS status = d->Dispatch->SetDataFormat(&p->ks, old_format, nullptr, r, nullptr);
    if (status == STATUS_NO_MATCH) continue;
    return status;
  }
  return STATUS_NO_MATCH;
}

uint8_t* copy_format(const VOID* format, ULONG length, NTSTATUS* status) {
  auto* f = static_cast<const KSDATAFORMAT*>(format);
  // Length is what the caller supplied, FormatSize what the data claims. The claim must cover at
  // least the fixed header and fit in the buffer; surplus bytes after it are ignored.
  if (!format || length < sizeof(KSDATAFORMAT) || f->FormatSize < sizeof(KSDATAFORMAT) || f->FormatSize > length) {
    *status = STATUS_INVALID_BUFFER_SIZE;
    return nullptr;
  }
  // The copy belongs to the caller, who must release it with delete[].
  auto* copy = new (std::nothrow) uint8_t[f->FormatSize];
  if (!copy) {
    *status = STATUS_INSUFFICIENT_RESOURCES;
    return nullptr;
  }
  std::memcpy(copy, format, f->FormatSize);
  *status = STATUS_SUCCESS;
  return copy;
}

// Installs the new format first, because the minidriver reads it from the pin while deciding, and
// keeps the old one alive, because the handler receives it too. A refusal puts the old pointers
// back, so a failed change leaves the connection format as it was.
NTSTATUS set_format(PinImpl* p, const VOID* format, ULONG length) {
  NTSTATUS status;
  uint8_t* copy = copy_format(format, length, &status);
  if (!copy) return status;
  uint8_t* old = p->format;
  p->format = copy;
  p->ks.ConnectionFormat = reinterpret_cast<PKSDATAFORMAT>(copy);
  status = accept_format(p, reinterpret_cast<PKSDATAFORMAT>(old));
  if (!NT_SUCCESS(status)) {
    p->format = old;
    p->ks.ConnectionFormat = reinterpret_cast<PKSDATAFORMAT>(old);
    delete[] copy;
    return status;
  }
  delete[] old;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- property requests
struct Request {
  PIRP irp;
  const KSPROPERTY* property;
  ULONG property_length;
  uint8_t* data;
  ULONG data_length;
  ULONG_PTR& information() { return irp->IoStatus.Information; }
};

// Common answer for fixed-size values. The needed size is reported in each case, so a caller can
// ask with an empty buffer, get STATUS_BUFFER_OVERFLOW and the size, and call again. A nonzero
// buffer that is too small gets STATUS_BUFFER_TOO_SMALL and no data.
NTSTATUS reply(Request& r, const void* value, ULONG size) {
  r.information() = size;
  if (r.data_length == 0) return STATUS_BUFFER_OVERFLOW;
  if (r.data_length < size) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(r.data, value, size);
  return STATUS_SUCCESS;
}

NTSTATUS pin_data_ranges(Request& r, const KSPIN_DESCRIPTOR_EX* d) {
  // Header plus each range rounded up to 8 bytes, the last one included. Ranges of 64 and 84 bytes
  // need 8 + 64 + 88 = 160.
  ULONG size = sizeof(KSMULTIPLE_ITEM);
  for (ULONG i = 0; i < d->PinDescriptor.DataRangesCount; i++) size += align8(d->PinDescriptor.DataRanges[i]->FormatSize);
  r.information() = size;
  if (r.data_length == 0) return STATUS_BUFFER_OVERFLOW;
  if (r.data_length < size) return STATUS_BUFFER_TOO_SMALL;
  auto* item = reinterpret_cast<KSMULTIPLE_ITEM*>(r.data);
  item->Size = size;
  item->Count = d->PinDescriptor.DataRangesCount;
  uint8_t* out = r.data + sizeof(KSMULTIPLE_ITEM);
  for (ULONG i = 0; i < d->PinDescriptor.DataRangesCount; i++) {
    const KSDATARANGE* range = d->PinDescriptor.DataRanges[i];
    std::memcpy(out, range, range->FormatSize);
    // The padding is zeroed, so no leftover buffer contents travel back with the answer.
    std::memset(out + range->FormatSize, 0, align8(range->FormatSize) - range->FormatSize);
    out += align8(range->FormatSize);
  }
  return STATUS_SUCCESS;
}

// KSP_PIN, then a KSMULTIPLE_ITEM with the caller's ranges (each 8-byte aligned).
NTSTATUS pin_data_intersection(Request& r, FilterImpl* f, const KSPIN_DESCRIPTOR_EX* d) {
  if (r.property_length < sizeof(KSP_PIN) + sizeof(KSMULTIPLE_ITEM)) return STATUS_INVALID_BUFFER_SIZE;
  auto* pin = reinterpret_cast<PKSP_PIN>(const_cast<KSPROPERTY*>(r.property));
  auto* base = reinterpret_cast<uint8_t*>(pin) + sizeof(KSP_PIN);
  // The list must fit in what really follows KSP_PIN, whatever its own Size field says.
  ULONG avail = r.property_length - (ULONG)sizeof(KSP_PIN);
  auto* item = reinterpret_cast<KSMULTIPLE_ITEM*>(base);
  if (item->Size < sizeof(KSMULTIPLE_ITEM) || item->Size > avail) return STATUS_INVALID_BUFFER_SIZE;
  // Validate the whole list before the minidriver sees any of it.
  std::vector<PKSDATARANGE> callers;
  ULONG offset = sizeof(KSMULTIPLE_ITEM);
  for (ULONG i = 0; i < item->Count; i++) {
    // Rounding can carry offset past the end, and the unsigned subtraction would then wrap, so
    // that case is tested first. With Size 73 and a first range of 65 bytes at 8, the next offset
    // is 80; a second range is refused here. With Size 72, one 64-byte range and Count 2, zero
    // bytes remain, which is refused as well.
    if (offset > item->Size || item->Size - offset < sizeof(KSDATARANGE)) return STATUS_INVALID_BUFFER_SIZE;
    auto* range = reinterpret_cast<PKSDATARANGE>(base + offset);
    if (range->FormatSize < sizeof(KSDATARANGE) || range->FormatSize > item->Size - offset)
      return STATUS_INVALID_BUFFER_SIZE;
    callers.push_back(range);
    offset += align8(range->FormatSize);
  }
  if (!d->IntersectHandler) return STATUS_NOT_FOUND;
  // The caller's order comes first, the pin's own order second, so an earlier caller range wins
  // over a later one.
  for (PKSDATARANGE caller : callers) {
    for (ULONG i = 0; i < d->PinDescriptor.DataRangesCount; i++) {
      PKSDATARANGE own = d->PinDescriptor.DataRanges[i];
      if (!ranges_match(*caller, *own)) continue;
      ULONG size = 0;
      NTSTATUS status = d->IntersectHandler(&f->ks, r.irp, pin, caller, own, r.data_length,
                                            r.data_length ? r.data : nullptr, &size);
      // Only this status moves on to the next pair. Success, a size query's answer or a real
      // failure ends the search, with the handler's size reported.
      if (status == STATUS_NO_MATCH) continue;
      r.information() = size;
      return status;
    }
  }
  return STATUS_NO_MATCH;
}

NTSTATUS pin_property(Request& r, FilterImpl* f) {
  const KSFILTER_DESCRIPTOR* fd = f->ks.Descriptor;
  // The topology bit is masked off and does not influence the choice of operation.
  ULONG flags = r.property->Flags & ~(ULONG)KSPROPERTY_TYPE_TOPOLOGY;
  if (flags != KSPROPERTY_TYPE_GET) return STATUS_INVALID_DEVICE_REQUEST;
  // Answered before the KSP_PIN length check, since the number of pin types needs no pin id and a
  // bare KSPROPERTY is enough.
  if (r.property->Id == KSPROPERTY_PIN_CTYPES) {
    ULONG count = fd->PinDescriptorsCount;
    return reply(r, &count, sizeof count);
  }
  if (r.property_length < sizeof(KSP_PIN)) return STATUS_INVALID_BUFFER_SIZE;
  ULONG id = reinterpret_cast<const KSP_PIN*>(r.property)->PinId;
  const KSPIN_DESCRIPTOR_EX* d = pin_descriptor(fd, id);
  if (!d) return STATUS_INVALID_PARAMETER;
  switch (r.property->Id) {
    case KSPROPERTY_PIN_CINSTANCES: {
      // Possible instances first, current instances second; the count includes pins of this id
      // that are in the filter's list.
      ULONG v[2] = {d->InstancesPossible, 0};
      for (PinImpl* p : f->pins)
        if (p->ks.Id == id) v[1]++;
      return reply(r, v, sizeof v);
    }
    case KSPROPERTY_PIN_DATAFLOW: {
      ULONG v = d->PinDescriptor.DataFlow;
      return reply(r, &v, sizeof v);
    }
    case KSPROPERTY_PIN_COMMUNICATION: {
      ULONG v = d->PinDescriptor.Communication;
      return reply(r, &v, sizeof v);
    }
    case KSPROPERTY_PIN_CATEGORY:
      if (!d->PinDescriptor.Category) return STATUS_NOT_FOUND;
      return reply(r, d->PinDescriptor.Category, sizeof(GUID));
    case KSPROPERTY_PIN_NAME:
      if (!d->PinDescriptor.Name) return STATUS_NOT_FOUND;
      return reply(r, d->PinDescriptor.Name, sizeof(GUID));
    case KSPROPERTY_PIN_DATARANGES:
      return pin_data_ranges(r, d);
    case KSPROPERTY_PIN_DATAINTERSECTION:
      return pin_data_intersection(r, f, d);
    default:
      return STATUS_NOT_FOUND;
  }
}

NTSTATUS connection_property(Request& r, PinImpl* p) {
  ULONG flags = r.property->Flags & ~(ULONG)KSPROPERTY_TYPE_TOPOLOGY;
  switch (r.property->Id) {
    case KSPROPERTY_CONNECTION_STATE:
      if (flags == KSPROPERTY_TYPE_GET) {
        // Reports the state the minidriver has actually reached, not the one last asked for.
        ULONG v = p->ks.DeviceState;
        return reply(r, &v, sizeof v);
      }
      if (flags == KSPROPERTY_TYPE_SET) {
        if (r.data_length < sizeof(ULONG)) return STATUS_BUFFER_TOO_SMALL;
        ULONG v;
        std::memcpy(&v, r.data, sizeof v);
        return change_state(p, (KSSTATE)v);
      }
      return STATUS_INVALID_DEVICE_REQUEST;
    case KSPROPERTY_CONNECTION_DATAFORMAT:
      if (flags == KSPROPERTY_TYPE_GET) return reply(r, p->ks.ConnectionFormat, p->ks.ConnectionFormat->FormatSize);
      if (flags == KSPROPERTY_TYPE_SET) return set_format(p, r.data, r.data_length);
      return STATUS_INVALID_DEVICE_REQUEST;
    case KSPROPERTY_CONNECTION_ALLOCATORFRAMING_EX: {
      const KSALLOCATOR_FRAMING_EX* fr = p->ks.Descriptor->AllocatorFraming;
      if (!fr) return STATUS_NOT_FOUND;
      if (flags != KSPROPERTY_TYPE_GET) return STATUS_INVALID_DEVICE_REQUEST;
      // The structure ends in a variable-length array. A CountItems of zero is treated as one
      // item, so the answer always carries a framing item.
      ULONG count = fr->CountItems ? fr->CountItems : 1;
      ULONG size = (ULONG)(offsetof(KSALLOCATOR_FRAMING_EX, FramingItem) + count * sizeof(KS_FRAMING_ITEM));
      return reply(r, fr, size);
    }
    default:
      return STATUS_NOT_FOUND;
  }
}

// Basic support from the item's value table: a 4-byte buffer gets the access flags; a description-
// sized one the description (DescriptionSize tells the whole size); a buffer of the whole size
// also each member list's header and members. No buffer: the whole size.
NTSTATUS basic_support(Request& r, const KSPROPERTY_ITEM* item) {
  ULONG access = KSPROPERTY_TYPE_BASICSUPPORT;
  if (item->GetPropertyHandler) access |= KSPROPERTY_TYPE_GET;
  if (item->SetPropertyHandler) access |= KSPROPERTY_TYPE_SET;
  const KSPROPERTY_VALUES* values = item->Values;
  ULONG lists = values ? values->MembersListCount : 0;
  // The total is the description plus, per list, its header and members. With one list of 12
  // member bytes that is 40 + 16 + 12 = 68: a buffer of 40 to 67 bytes gets the description alone,
  // 68 or more gets everything.
  ULONG total = sizeof(KSPROPERTY_DESCRIPTION);
  for (ULONG i = 0; i < lists; i++)
    total += (ULONG)sizeof(KSPROPERTY_MEMBERSHEADER) + values->MembersList[i].MembersHeader.MembersSize;
  if (r.data_length == 0) {
    r.information() = total;
    return STATUS_BUFFER_OVERFLOW;
  }
  if (r.data_length == sizeof(ULONG)) return reply(r, &access, sizeof access);
  if (r.data_length < sizeof(KSPROPERTY_DESCRIPTION)) return STATUS_BUFFER_TOO_SMALL;
  KSPROPERTY_DESCRIPTION d;
  std::memset(&d, 0, sizeof d);
  d.AccessFlags = access;
  d.DescriptionSize = total;
  if (values) d.PropTypeSet = values->PropTypeSet;
  else d.PropTypeSet.Set = KSPROPTYPESETID_General;
  d.MembersListCount = lists;
  std::memcpy(r.data, &d, sizeof d);
  // For a partial answer the byte count covers the description alone; DescriptionSize inside it
  // tells the caller how much to ask for next.
  r.information() = sizeof d;
  if (r.data_length < total) return STATUS_SUCCESS;
  uint8_t* out = r.data + sizeof d;
  for (ULONG i = 0; i < lists; i++) {
    const KSPROPERTY_MEMBERSLIST& list = values->MembersList[i];
    std::memcpy(out, &list.MembersHeader, sizeof list.MembersHeader);
    out += sizeof list.MembersHeader;
    std::memcpy(out, list.Members, list.MembersHeader.MembersSize);
    out += list.MembersHeader.MembersSize;
  }
  r.information() = total;
  return STATUS_SUCCESS;
}

// Default value from the item's value table: the members of the list flagged as the default.
NTSTATUS default_values(Request& r, const KSPROPERTY_ITEM* item) {
  const KSPROPERTY_VALUES* values = item->Values;
  // Also covers an item without a value table, which then has no default. The first flagged list
  // wins.
  for (ULONG i = 0; values && i < values->MembersListCount; i++) {
    const KSPROPERTY_MEMBERSLIST& list = values->MembersList[i];
    if (list.MembersHeader.Flags & KSPROPERTY_MEMBER_FLAG_DEFAULT)
      return reply(r, list.Members, list.MembersHeader.MembersSize);
  }
  return STATUS_NOT_FOUND;
}

// The minidriver's sets: checks of the item's MinProperty and MinData, then its handler.
NTSTATUS automation_property(Request& r, const KSAUTOMATION_TABLE* table) {
  if (!table) return STATUS_NOT_FOUND;
  const KSPROPERTY_SET* set = nullptr;
  // The scan does not stop at a match, so with duplicate sets the last one is used. The same holds
  // for the items below.
  for (ULONG i = 0; i < table->PropertySetsCount; i++)
    if (table->PropertySets[i].Set && IsEqualGUID(*table->PropertySets[i].Set, r.property->Set))
      set = &table->PropertySets[i];
  if (!set) return STATUS_NOT_FOUND;
  // As with pin descriptors, the table may state its own item size, and zero means the plain
  // structure.
  ULONG stride = table->PropertyItemSize ? table->PropertyItemSize : (ULONG)sizeof(KSPROPERTY_ITEM);
  const KSPROPERTY_ITEM* item = nullptr;
  for (ULONG i = 0; i < set->PropertiesCount; i++) {
    auto* it = reinterpret_cast<const KSPROPERTY_ITEM*>(reinterpret_cast<const uint8_t*>(set->PropertyItem) +
                                                        (size_t)stride * i);
    if (it->PropertyId == r.property->Id) item = it;
  }
  if (!item) return STATUS_NOT_FOUND;
  ULONG flags = r.property->Flags & ~(ULONG)KSPROPERTY_TYPE_TOPOLOGY;
  PFNKSHANDLER handler = nullptr;
  switch (flags) {
    case KSPROPERTY_TYPE_GET:
      handler = item->GetPropertyHandler;
      break;
    case KSPROPERTY_TYPE_SET:
      handler = item->SetPropertyHandler;
      break;
    // Succeeds for an item that exists; neither lengths nor handlers are looked at.
    case KSPROPERTY_TYPE_SETSUPPORT:
      return STATUS_SUCCESS;
    case KSPROPERTY_TYPE_BASICSUPPORT:
      handler = item->SupportHandler;
      // A minidriver's own support handler takes precedence; without one the answer is built from
      // the item's handlers and values.
      if (!handler) {
        if (r.property_length < item->MinProperty) return STATUS_INVALID_BUFFER_SIZE;
        return basic_support(r, item);
      }
      break;
    case KSPROPERTY_TYPE_DEFAULTVALUES:
      if (r.property_length < item->MinProperty) return STATUS_INVALID_BUFFER_SIZE;
      return default_values(r, item);
    default:
      return STATUS_INVALID_DEVICE_REQUEST;
  }
  if (!handler) return STATUS_INVALID_DEVICE_REQUEST;
  if (r.property_length < item->MinProperty) return STATUS_INVALID_BUFFER_SIZE;
  // An empty buffer is a size query and gets MinData back. Basic support is exempt, because its
  // answers have sizes unrelated to the value's.
  if (flags != KSPROPERTY_TYPE_BASICSUPPORT && r.data_length < item->MinData) {
    if (r.data_length == 0) {
      r.information() = item->MinData;
      return STATUS_BUFFER_OVERFLOW;
    }
    return STATUS_BUFFER_TOO_SMALL;
  }
  // Preset so that a get handler with a fixed-size value need not set the count itself; a handler
  // with variable data overwrites it.
  r.information() = flags == KSPROPERTY_TYPE_GET ? item->MinData : 0;
  return handler(r.irp, const_cast<PKSIDENTIFIER>(r.property), r.data_length ? r.data : nullptr);
}

// ---------------------------------------------------------------- object teardown
void close_pin_locked(PinImpl* p);

// The caller holds the control mutex and deletes the filter afterwards. The factory list and the
// registry entry are cleared here, the memory is not.
void close_filter_locked(FilterImpl* f) {
  // Pins still open go with their filter (the device removed under them).
  while (!f->pins.empty()) {
    // close_pin_locked takes the pin out of this list, which is what makes the loop end.
    PinImpl* p = f->pins.back();
    close_pin_locked(p);
    delete p;
  }
  const KSFILTER_DISPATCH* d = f->ks.Descriptor ? f->ks.Descriptor->Dispatch : nullptr;
  if (d && d->Close) {
    // The Close dispatch expects an IRP, so a minimal one is built on the stack with FsContext
    // set, which lets the minidriver get from the IRP to the filter.
    FILE_OBJECT fo{};
    fo.FsContext = &f->hdr;
    IRP irp{};
    irp.Stack.MajorFunction = IRP_MJ_CLOSE;
    irp.Stack.FileObject = &fo;
    d->Close(&f->ks, &irp);
  }
  free_bag(f->ks.Bag);
  auto& list = f->factory->filters;
  list.erase(std::remove(list.begin(), list.end(), f), list.end());
  unregister_object(&f->ks);
}

// Ends the worker thread and waits until it is gone, since it uses the pin's memory right up to
// its exit.
void stop_worker(PinImpl* p) {
  if (!p->worker) return;
  // The flag goes before the event. In the other order the thread could wake, find the flag clear
  // and go back to waiting.
  InterlockedExchange(&p->worker_stop, 1);
  KeSetEvent(&p->work, IO_NO_INCREMENT, FALSE);
  PVOID thread = nullptr;
  // The handle is turned into a thread object to wait on; the reference is dropped after the wait
  // and the handle closed separately.
  if (NT_SUCCESS(ObReferenceObjectByHandle(p->worker, SYNCHRONIZE, nullptr, KernelMode, &thread, nullptr))) {
    KeWaitForSingleObject(thread, Executive, KernelMode, FALSE, nullptr);
    ObDereferenceObject(thread);
  }
  ZwClose(p->worker);
  p->worker = nullptr;
}

void close_pin_locked(PinImpl* p) {
  // Steps down through the states, so the minidriver gets its usual stop sequence. The result is
  // not checked; closing goes on even if the minidriver refuses a step.
  if (p->ks.DeviceState != KSSTATE_STOP) change_state(p, KSSTATE_STOP);
  {
    KIRQL irql;
    KeAcquireSpinLock(&p->control_lock, &irql);
    // Set before the drain below, so that a DPC or worker pass still on its way finds can_process
    // false and does not call Process.
    p->closing = true;
    KeReleaseSpinLock(&p->control_lock, irql);
  }
  // Removes a DPC that is still queued, then waits for one that may already be running. Together
  // with the worker stop and the idle wait, this ends processing before Close is called and memory
  // is freed.
  KeRemoveQueueDpc(&p->dpc);
  KeFlushQueuedDpcs();
  stop_worker(p);
  KeWaitForSingleObject(&p->idle, Executive, KernelMode, FALSE, nullptr);
  const KSPIN_DISPATCH* d = p->ks.Descriptor->Dispatch;
  if (d && d->Close) {
    FILE_OBJECT fo{};
    fo.FsContext = &p->hdr;
    IRP irp{};
    irp.Stack.MajorFunction = IRP_MJ_CLOSE;
    irp.Stack.FileObject = &fo;
    d->Close(&p->ks, &irp);
  }
  free_bag(p->ks.Bag);
  {
    KIRQL irql;
    KeAcquireSpinLock(&p->queue_lock, &irql);
    // Clones the minidriver did not delete are freed with their contexts. Frames they still held
    // are dropped too, without being reported as completed; their headers are not freed.
    for (StreamPtr* c : p->clones) {
      delete[] c->context;
      delete c;
    }
    p->clones.clear();
    for (Frame* f : p->frames) delete f;
    p->frames.clear();
    KeReleaseSpinLock(&p->queue_lock, irql);
  }
  if (p->clock) p->clock->Release();
  auto& list = p->filter->pins;
  list.erase(std::remove(list.begin(), list.end(), p), list.end());
  unregister_object(&p->ks);
  delete[] p->format;
}

void free_factory(FactoryImpl* fi) {
  while (!fi->filters.empty()) {
    FilterImpl* f = fi->filters.back();
    {
      // The block ends before the delete, because the guard releases a mutex that lives inside the
      // filter.
      ControlLock g(f);
      close_filter_locked(f);
    }
    delete f;
  }
  free_bag(fi->ks.Bag);
  unregister_object(&fi->ks);
  delete fi;
}

void free_factories(PKSDEVICE device, bool all) {
  // Factories are taken off the list under the lock but freed after it is released: free_factory
  // takes the registry lock itself and calls into the minidriver.
  std::vector<FactoryImpl*> victims;
  {
    std::lock_guard<std::mutex> g(R().lock);
    auto& list = R().factories;
    for (auto it = list.begin(); it != list.end();) {
      if ((*it)->device == device && (all || ((*it)->create_flags & KSCREATE_ITEM_FREEONSTOP))) {
        victims.push_back(*it);
        it = list.erase(it);
      } else {
        ++it;
      }
    }
  }
  for (FactoryImpl* fi : victims) free_factory(fi);
}

}  // namespace

// ---------------------------------------------------------------- factories
NTSTATUS KsCreateFilterFactory(PDEVICE_OBJECT DeviceObject, const KSFILTER_DESCRIPTOR* Descriptor, PCWSTR RefString,
                               PVOID, ULONG CreateItemFlags, PFNKSFILTERFACTORYPOWER, PFNKSFILTERFACTORYPOWER,
                               PKSFILTERFACTORY* FilterFactory) {
  if (FilterFactory) *FilterFactory = nullptr;
  PKSDEVICE device = KsGetDeviceForDeviceObject(DeviceObject);
  if (!device || !Descriptor) return STATUS_INVALID_PARAMETER;
  std::u16string ref = RefString ? std::u16string(RefString) : std::u16string();
  {
    std::lock_guard<std::mutex> g(R().lock);
    // Reference strings must be unique per device; two devices may use the same one.
    for (FactoryImpl* f : R().factories)
      if (f->device == device && f->reference == ref) return STATUS_OBJECT_NAME_COLLISION;
  }
  auto* fi = new (std::nothrow) FactoryImpl;
  if (!fi) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = KsAllocateObjectBag(device, &fi->ks.Bag);
  if (!NT_SUCCESS(status)) {
    delete fi;
    return status;
  }
  fi->ks.FilterDescriptor = Descriptor;
  fi->device = device;
  fi->reference = ref;
  fi->create_flags = CreateItemFlags;
  // Takes the registry lock itself, so it has to stay outside the locked block that follows.
  register_object(&fi->ks, KsObjectTypeFilterFactory, fi);
  {
    std::lock_guard<std::mutex> g(R().lock);
    R().factories.push_back(fi);
  }
  if (FilterFactory) *FilterFactory = &fi->ks;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- relations
PKSDEVICE KsGetDevice(PVOID Object) {
  ObjHeader h;
  if (!lookup(Object, &h)) return nullptr;
  switch (h.type) {
    case KsObjectTypeFilterFactory:
      return static_cast<FactoryImpl*>(h.impl)->device;
    case KsObjectTypeFilter:
      return static_cast<FilterImpl*>(h.impl)->factory->device;
    case KsObjectTypePin:
      return static_cast<PinImpl*>(h.impl)->filter->factory->device;
    default:
      return nullptr;
  }
}

// Goes one level up: a pin's parent is its filter, a filter's its factory, a factory's its device.
// Unknown objects give null.
PVOID KsGetParent(PVOID Object) {
  ObjHeader h;
  if (!lookup(Object, &h)) return nullptr;
  switch (h.type) {
    case KsObjectTypeFilterFactory:
      return static_cast<FactoryImpl*>(h.impl)->device;
    case KsObjectTypeFilter:
      return &static_cast<FilterImpl*>(h.impl)->factory->ks;
    case KsObjectTypePin:
      return &static_cast<PinImpl*>(h.impl)->filter->ks;
    default:
      return nullptr;
  }
}

PKSFILTERFACTORY KsFilterGetParentFilterFactory(PKSFILTER Filter) {
  FilterImpl* f = filter_of(Filter);
  return f ? &f->factory->ks : nullptr;
}

PKSFILTER KsPinGetParentFilter(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  return p ? &p->filter->ks : nullptr;
}

ULONG KsFilterGetChildPinCount(PKSFILTER Filter, ULONG PinId) {
  FilterImpl* f = filter_of(Filter);
  if (!f) return 0;
  ULONG n = 0;
  for (PinImpl* p : f->pins)
    if (p->ks.Id == PinId) n++;
  return n;
}

// Pins are listed in creation order, so this is the oldest open pin of the id.
PKSPIN KsFilterGetFirstChildPin(PKSFILTER Filter, ULONG PinId) {
  FilterImpl* f = filter_of(Filter);
  if (!f) return nullptr;
  for (PinImpl* p : f->pins)
    if (p->ks.Id == PinId) return &p->ks;
  return nullptr;
}

PKSPIN KsPinGetNextSiblingPin(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  if (!p) return nullptr;
  auto& pins = p->filter->pins;
  auto it = std::find(pins.begin(), pins.end(), p);
  for (++it; it != pins.end(); ++it)
    if ((*it)->ks.Id == p->ks.Id) return &(*it)->ks;
  return nullptr;
}

static ObjHeader* header_of_irp(PIRP Irp) {
  if (!Irp) return nullptr;
  PFILE_OBJECT fo = IoGetCurrentIrpStackLocation(Irp)->FileObject;
  return fo ? static_cast<ObjHeader*>(fo->FsContext) : nullptr;
}

// Works for pin IRPs as well, returning the filter that owns the pin.
PKSFILTER KsGetFilterFromIrp(PIRP Irp) {
  ObjHeader* h = header_of_irp(Irp);
  if (!h) return nullptr;
  if (h->type == KsObjectTypeFilter) return &static_cast<FilterImpl*>(h->impl)->ks;
  if (h->type == KsObjectTypePin) return &static_cast<PinImpl*>(h->impl)->filter->ks;
  return nullptr;
}

PKSPIN KsGetPinFromIrp(PIRP Irp) {
  ObjHeader* h = header_of_irp(Irp);
  return h && h->type == KsObjectTypePin ? &static_cast<PinImpl*>(h->impl)->ks : nullptr;
}

// An IRP without a file object or context is taken as addressed to the device itself.
KSOBJECTTYPE KsGetObjectTypeFromIrp(PIRP Irp) {
  ObjHeader* h = header_of_irp(Irp);
  return h ? h->type : KsObjectTypeDevice;
}

// Makes an item writable by replacing it with a copy owned by the bag. An item not yet edited,
// such as a constant descriptor, is copied even if it need not grow; one already copied is
// replaced only when it must be larger. Going from 32 to 48 bytes copies 32 and leaves 16 zero.
NTSTATUS _KsEdit(KSOBJECT_BAG ObjectBag, PVOID* PointerToPointerToItem, ULONG NewSize, ULONG OldSize, ULONG Tag) {
  if (!ObjectBag || !PointerToPointerToItem) return STATUS_INVALID_PARAMETER;
  void* old = *PointerToPointerToItem;
  bool in_bag;
  {
    std::lock_guard<std::mutex> g(R().lock);
    auto it = R().edited.find(ObjectBag);
    in_bag = old && it != R().edited.end() && it->second.count(old);
  }
  // Already a private copy and big enough, so the pointer stays as it is.
  if (in_bag && NewSize <= OldSize) return STATUS_SUCCESS;
  void* copy = ExAllocatePoolWithTag(NonPagedPool, NewSize, Tag);
  if (!copy) return STATUS_INSUFFICIENT_RESOURCES;
  std::memset(copy, 0, NewSize);
  if (old) std::memcpy(copy, old, std::min(NewSize, OldSize));
  NTSTATUS status = KsAddItemToObjectBag(ObjectBag, copy, nullptr);
  if (!NT_SUCCESS(status)) {
    // The bag did not take the copy, so it is still ours to free; the caller's pointer has not
    // been touched.
    ExFreePool(copy);
    return status;
  }
  {
    std::lock_guard<std::mutex> g(R().lock);
    auto& set = R().edited[ObjectBag];
    set.insert(copy);
    if (in_bag) set.erase(old);
  }
  *PointerToPointerToItem = copy;
  // The old copy is freed last, once the caller's pointer refers to the new one. An original that
  // never belonged to the bag is left alone.
  if (in_bag) KsRemoveItemFromObjectBag(ObjectBag, old, TRUE);
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- processing control
VOID KsPinAcquireProcessingMutex(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  if (!p) return;
  KeWaitForSingleObject(&p->processing_mutex, Executive, KernelMode, FALSE, nullptr);
  KIRQL irql;
  KeAcquireSpinLock(&p->control_lock, &irql);
  // Raised before waiting, so a running loop stops after its current Process call instead of
  // taking the next frame. Calling this from inside Process would wait for an idle event that is
  // set only after Process returns.
  p->mutex_held = true;
  bool busy = p->processing;
  KeReleaseSpinLock(&p->control_lock, irql);
  if (busy) KeWaitForSingleObject(&p->idle, Executive, KernelMode, FALSE, nullptr);
}

VOID KsPinReleaseProcessingMutex(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  if (!p) return;
  KIRQL irql;
  KeAcquireSpinLock(&p->control_lock, &irql);
  p->mutex_held = false;
  // Requests made while the mutex was held were parked in retry. They are collected here and
  // handed to the DPC or worker rather than run on the releasing thread.
  bool pending = p->retry;
  p->retry = false;
  KeReleaseSpinLock(&p->control_lock, irql);
  KeReleaseMutex(&p->processing_mutex, FALSE);
  if (pending && can_process(p)) queue_processing(p);
}

VOID KsPinAttemptProcessing(PKSPIN Pin, BOOLEAN Asynchronous) {
  PinImpl* p = pin_of(Pin);
  if (p) attempt(p, Asynchronous != FALSE);
}

NTSTATUS KsPinGetReferenceClockInterface(PKSPIN Pin, PIKSREFERENCECLOCK* Interface) {
  PinImpl* p = pin_of(Pin);
  if (!p || !Interface) return STATUS_INVALID_PARAMETER;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  PIKSREFERENCECLOCK c = p->clock;
  // The reference is added under the lock, so a clock being replaced at the same moment cannot
  // lose its last reference first. The caller must release it.
  if (c) c->AddRef();
  KeReleaseSpinLock(&p->queue_lock, irql);
  *Interface = c;
  return c ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
}

// ---------------------------------------------------------------- stream pointers
PKSSTREAM_POINTER KsPinGetLeadingEdgeStreamPointer(PKSPIN Pin, KSSTREAM_POINTER_STATE State) {
  PinImpl* p = pin_of(Pin);
  if (!p) return nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  PKSSTREAM_POINTER result = nullptr;
  if (p->leading.frame) {
    // Asking for the unlocked state does not unlock a pointer that is already locked.
    if (State == KSSTREAM_POINTER_STATE_LOCKED) p->leading.locked = true;
    result = &p->leading.ks;
  }
  KeReleaseSpinLock(&p->queue_lock, irql);
  return result;
}

NTSTATUS KsStreamPointerClone(PKSSTREAM_POINTER StreamPointer, PFNKSSTREAMPOINTER, ULONG ContextSize,
                              PKSSTREAM_POINTER* CloneStreamPointer) {
  if (!StreamPointer || !CloneStreamPointer) return STATUS_INVALID_PARAMETER;
  StreamPtr* src = sp_of(StreamPointer);
  PinImpl* p = src->pin;
  // Both allocations happen before the spin lock is taken. If one fails, the other is freed, and
  // deleting null does nothing.
  auto* c = new (std::nothrow) StreamPtr;
  uint8_t* context = ContextSize ? new (std::nothrow) uint8_t[ContextSize]() : nullptr;
  if (!c || (ContextSize && !context)) {
    delete c;
    delete[] context;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  if (!src->frame) {
    KeReleaseSpinLock(&p->queue_lock, irql);
    delete c;
    delete[] context;
    return STATUS_DEVICE_NOT_READY;
  }
  c->pin = p;
  c->clone = true;
  c->frame = src->frame;
  c->locked = src->locked;
  // Takes over the source's current position, partly used offsets included, not the start of the
  // frame.
  c->ks = src->ks;
  c->ks.Context = context;
  // The copied Offset still points into the source pointer, so it is aimed at the clone's own
  // offsets.
  c->ks.Offset = p->ks.DataFlow == KSPIN_DATAFLOW_IN ? &c->ks.OffsetIn : &c->ks.OffsetOut;
  c->context = context;
  // This count keeps the frame from completing after the leading edge has moved past it.
  c->frame->clones++;
  c->where = p->clones.insert(p->clones.end(), c);
  KeReleaseSpinLock(&p->queue_lock, irql);
  *CloneStreamPointer = &c->ks;
  return STATUS_SUCCESS;
}

// Leaving the last frame also returns STATUS_DEVICE_NOT_READY, although the frame has been left
// and may have completed; the status tells whether there is a new frame, not whether the move took
// place.
NTSTATUS KsStreamPointerAdvance(PKSSTREAM_POINTER StreamPointer) {
  if (!StreamPointer) return STATUS_INVALID_PARAMETER;
  StreamPtr* sp = sp_of(StreamPointer);
  KIRQL irql;
  KeAcquireSpinLock(&sp->pin->queue_lock, &irql);
  NTSTATUS status = move_next(sp);
  KeReleaseSpinLock(&sp->pin->queue_lock, irql);
  return status;
}

NTSTATUS KsStreamPointerAdvanceOffsets(PKSSTREAM_POINTER StreamPointer, ULONG InUsed, ULONG OutUsed, BOOLEAN Eject) {
  if (!StreamPointer) return STATUS_INVALID_PARAMETER;
  StreamPtr* sp = sp_of(StreamPointer);
  PinImpl* p = sp->pin;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  NTSTATUS status = STATUS_SUCCESS;
  KSSTREAM_POINTER_OFFSET& in = sp->ks.OffsetIn;
  KSSTREAM_POINTER_OFFSET& out = sp->ks.OffsetOut;
  if (!sp->frame) {
    status = STATUS_DEVICE_NOT_READY;
  } else if (InUsed > in.Remaining || OutUsed > out.Remaining) {
    status = STATUS_INVALID_PARAMETER;
  } else {
    // Count keeps the full size while Remaining shrinks and Data moves on: after 40 of 100 bytes,
    // Count is 100 and Remaining 60.
    in.Remaining -= InUsed;
    if (in.Data) in.Data += InUsed;
    out.Remaining -= OutUsed;
    if (out.Data) out.Data += OutUsed;
    // Only the pin's own direction counts. A frame that starts with nothing in it is used up at
    // once, even with zero amounts.
    bool used_up = p->ks.DataFlow == KSPIN_DATAFLOW_IN ? in.Remaining == 0 : out.Remaining == 0;
    if (used_up || Eject) status = move_next(sp);
  }
  KeReleaseSpinLock(&p->queue_lock, irql);
  return status;
}

NTSTATUS KsStreamPointerLock(PKSSTREAM_POINTER StreamPointer) {
  if (!StreamPointer) return STATUS_INVALID_PARAMETER;
  StreamPtr* sp = sp_of(StreamPointer);
  KIRQL irql;
  KeAcquireSpinLock(&sp->pin->queue_lock, &irql);
  NTSTATUS status = sp->frame ? STATUS_SUCCESS : STATUS_DEVICE_NOT_READY;
  if (sp->frame) sp->locked = true;
  KeReleaseSpinLock(&sp->pin->queue_lock, irql);
  return status;
}

VOID KsStreamPointerUnlock(PKSSTREAM_POINTER StreamPointer, BOOLEAN Eject) {
  if (!StreamPointer) return;
  StreamPtr* sp = sp_of(StreamPointer);
  KIRQL irql;
  KeAcquireSpinLock(&sp->pin->queue_lock, &irql);
  // Cleared before a possible eject, so move_next carries the unlocked state over to the next
  // frame.
  sp->locked = false;
  if (Eject) move_next(sp);
  KeReleaseSpinLock(&sp->pin->queue_lock, irql);
}

VOID KsStreamPointerDelete(PKSSTREAM_POINTER StreamPointer) {
  if (!StreamPointer) return;
  StreamPtr* sp = sp_of(StreamPointer);
  if (!sp->clone) return;  // the leading edge is not deleted
  PinImpl* p = sp->pin;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  // Taken off the list and its hold dropped before try_complete, which may then finish this frame
  // and passed ones behind it.
  p->clones.erase(sp->where);
  if (sp->frame) sp->frame->clones--;
  try_complete(p);
  KeReleaseSpinLock(&p->queue_lock, irql);
  delete[] sp->context;
  delete sp;
}

PKSSTREAM_POINTER KsPinGetFirstCloneStreamPointer(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  if (!p) return nullptr;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  PKSSTREAM_POINTER result = p->clones.empty() ? nullptr : &p->clones.front()->ks;
  KeReleaseSpinLock(&p->queue_lock, irql);
  return result;
}

PKSSTREAM_POINTER KsStreamPointerGetNextClone(PKSSTREAM_POINTER StreamPointer) {
  if (!StreamPointer) return nullptr;
  StreamPtr* sp = sp_of(StreamPointer);
  if (!sp->clone) return nullptr;
  PinImpl* p = sp->pin;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  // The list is in creation order, so starting from the first clone this visits them oldest to
  // newest. The successor must be fetched before a clone is deleted.
  auto it = std::next(sp->where);
  PKSSTREAM_POINTER result = it == p->clones.end() ? nullptr : &(*it)->ks;
  KeReleaseSpinLock(&p->queue_lock, irql);
  return result;
}

// ---------------------------------------------------------------- controls
std::vector<PKSFILTERFACTORY> KspGetFilterFactories(PKSDEVICE Device) {
  std::vector<PKSFILTERFACTORY> out;
  std::lock_guard<std::mutex> g(R().lock);
  for (FactoryImpl* f : R().factories)
    if (f->device == Device) out.push_back(&f->ks);
  return out;
}

const WCHAR* KspFilterFactoryReference(PKSFILTERFACTORY Factory) {
  FactoryImpl* f = factory_of(Factory);
  return f ? f->reference.c_str() : nullptr;
}

// Frees the factories created with KSCREATE_ITEM_FREEONSTOP and leaves the others for removal.
VOID KspDeviceStopped(PKSDEVICE Device) { free_factories(Device, false); }
VOID KspDeviceRemoved(PKSDEVICE Device) { free_factories(Device, true); }

NTSTATUS KspCreateFilter(PKSFILTERFACTORY Factory, PKSFILTER* Filter) {
  *Filter = nullptr;
  FactoryImpl* fi = factory_of(Factory);
  if (!fi) return STATUS_INVALID_PARAMETER;
  auto* f = new (std::nothrow) FilterImpl;
  if (!f) return STATUS_INSUFFICIENT_RESOURCES;
  NTSTATUS status = KsAllocateObjectBag(fi->device, &f->ks.Bag);
  if (!NT_SUCCESS(status)) {
    delete f;
    return status;
  }
  f->ks.Descriptor = fi->ks.FilterDescriptor;
  f->hdr.impl = f;
  f->factory = fi;
  KeInitializeMutex(&f->control, 0);
  // Registered before Create is called, so the minidriver can already use lookups such as
  // KsGetParent on the new filter.
  register_object(&f->ks, KsObjectTypeFilter, f);
  const KSFILTER_DISPATCH* d = f->ks.Descriptor->Dispatch;
  if (d && d->Create) {
    FILE_OBJECT fo{};
    fo.FsContext = &f->hdr;
    IRP irp{};
    irp.Stack.MajorFunction = IRP_MJ_CREATE;
    irp.Stack.FileObject = &fo;
    status = d->Create(&f->ks, &irp);
    if (!NT_SUCCESS(status)) {
      free_bag(f->ks.Bag);
      unregister_object(&f->ks);
      delete f;
      return status;
    }
  }
  // Joins the factory's list once Create has succeeded, so the failure path above has no list
  // entry to undo.
  fi->filters.push_back(f);
  *Filter = &f->ks;
  return STATUS_SUCCESS;
}

VOID KspCloseFilter(PKSFILTER Filter) {
  FilterImpl* f = filter_of(Filter);
  if (!f) return;
  {
    ControlLock g(f);
    close_filter_locked(f);
  }
  delete f;
}

NTSTATUS KspPropertyRequest(PVOID Object, const VOID* Property, ULONG PropertyLength, PVOID Data, ULONG DataLength,
                            ULONG* BytesReturned) {
  if (BytesReturned) *BytesReturned = 0;
  ObjHeader h;
  if (!lookup(Object, &h) || (h.type != KsObjectTypeFilter && h.type != KsObjectTypePin))
    return STATUS_INVALID_HANDLE;
  if (!Property || PropertyLength < sizeof(KSPROPERTY)) return STATUS_INVALID_BUFFER_SIZE;
  if (DataLength && !Data) return STATUS_INVALID_PARAMETER;
  // Exact-size system copies, so a handler that reads past a buffer is caught.
  std::unique_ptr<uint8_t[]> prop(new uint8_t[PropertyLength]);
  std::memcpy(prop.get(), Property, PropertyLength);
  std::unique_ptr<uint8_t[]> data(DataLength ? new uint8_t[DataLength] : nullptr);
  if (DataLength) std::memcpy(data.get(), Data, DataLength);

  FilterImpl* filter = h.type == KsObjectTypeFilter ? static_cast<FilterImpl*>(h.impl)
                                                    : static_cast<PinImpl*>(h.impl)->filter;
  FILE_OBJECT fo{};
  // Handlers find their filter or pin through this context, by way of KsGetFilterFromIrp or
  // KsGetPinFromIrp.
  fo.FsContext = h.type == KsObjectTypeFilter ? &filter->hdr : &static_cast<PinImpl*>(h.impl)->hdr;
  IRP irp{};
  irp.Stack.MajorFunction = IRP_MJ_DEVICE_CONTROL;
  irp.Stack.FileObject = &fo;
  irp.RequestorMode = UserMode;  // a client's request through the KS proxy
  irp.Stack.Parameters.DeviceIoControl.IoControlCode = IOCTL_KS_PROPERTY;
  irp.Stack.Parameters.DeviceIoControl.InputBufferLength = PropertyLength;
  irp.Stack.Parameters.DeviceIoControl.OutputBufferLength = DataLength;
  irp.Stack.Parameters.DeviceIoControl.Type3InputBuffer = prop.get();
  irp.UserBuffer = data.get();
  irp.AssociatedIrp.SystemBuffer = data.get();
  Request r{&irp, reinterpret_cast<const KSPROPERTY*>(prop.get()), PropertyLength, data.get(), DataLength};
  ULONG flags = r.property->Flags & ~(ULONG)KSPROPERTY_TYPE_TOPOLOGY;

  NTSTATUS status;
  {
    // Pins use their filter's mutex too, so requests on a filter and on its pins run one after
    // another.
    ControlLock g(filter);
    if (h.type == KsObjectTypeFilter) {
      if (IsEqualGUID(r.property->Set, KSPROPSETID_Pin))
        status = pin_property(r, filter);
      else
        status = automation_property(r, filter->ks.Descriptor->AutomationTable);
    } else {
      auto* pin = static_cast<PinImpl*>(h.impl);
      if (IsEqualGUID(r.property->Set, KSPROPSETID_Connection))
        status = connection_property(r, pin);
      else
        status = automation_property(r, pin->ks.Descriptor->AutomationTable);
    }
  }
  irp.IoStatus.Status = status;
  ULONG_PTR info = irp.IoStatus.Information;
  // Data goes back for reading operations only. For a set, the client's buffer stays untouched,
  // even if the handler changed the copy.
  const bool answers = flags == KSPROPERTY_TYPE_GET || flags == KSPROPERTY_TYPE_BASICSUPPORT ||
                       flags == KSPROPERTY_TYPE_DEFAULTVALUES;
  // The reported size may exceed the buffer, for instance on an overflow, so the copy is limited
  // to DataLength. BytesReturned still gets the full figure.
  if (answers && (NT_SUCCESS(status) || status == STATUS_BUFFER_OVERFLOW) && DataLength)
    std::memcpy(Data, data.get(), std::min<ULONG_PTR>(info, DataLength));
  if (BytesReturned) *BytesReturned = (ULONG)info;
  return status;
}

NTSTATUS KspCreatePin(PKSFILTER Filter, ULONG PinId, const VOID* Format, ULONG Length, PKSPIN* Pin) {
  *Pin = nullptr;
  FilterImpl* f = filter_of(Filter);
  if (!f) return STATUS_INVALID_HANDLE;
  ControlLock g(f);
  const KSPIN_DESCRIPTOR_EX* d = pin_descriptor(f->ks.Descriptor, PinId);
  if (!d) return STATUS_INVALID_PARAMETER;
  ULONG instances = 0;
  for (PinImpl* p : f->pins)
    if (p->ks.Id == PinId) instances++;
  // With one instance possible and one open, a second pin of the same id is refused until the
  // first is closed.
  if (instances >= d->InstancesPossible) return STATUS_UNSUCCESSFUL;
  NTSTATUS status;
  uint8_t* format = copy_format(Format, Length, &status);
  if (!format) return status;

  auto* p = new (std::nothrow) PinImpl;
  if (!p) {
    delete[] format;
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  status = KsAllocateObjectBag(f->factory->device, &p->ks.Bag);
  if (!NT_SUCCESS(status)) {
    delete[] format;
    delete p;
    return status;
  }
  p->hdr.impl = p;
  p->filter = f;
  p->format = format;
  p->ks.Descriptor = d;
  p->ks.Id = PinId;
  p->ks.Communication = d->PinDescriptor.Communication;
  p->ks.ConnectionIsExternal = TRUE;
  p->ks.ConnectionInterface.Set = KSINTERFACESETID_Standard;
  p->ks.ConnectionMedium.Set = KSMEDIUMSETID_Standard;
  p->ks.ConnectionFormat = reinterpret_cast<PKSDATAFORMAT>(format);
  p->ks.DataFlow = d->PinDescriptor.DataFlow;
  p->ks.DeviceState = KSSTATE_STOP;
  p->ks.ClientState = KSSTATE_STOP;
  KeInitializeMutex(&p->processing_mutex, 0);
  KeInitializeSpinLock(&p->control_lock);
  KeInitializeSpinLock(&p->queue_lock);
  // Starts signalled, since no processing runs yet; otherwise closing an unused pin would wait
  // forever.
  KeInitializeEvent(&p->idle, NotificationEvent, TRUE);
  KeInitializeEvent(&p->work, SynchronizationEvent, FALSE);
  KeInitializeEvent(&p->completed_event, NotificationEvent, FALSE);
  KeInitializeDpc(&p->dpc, processing_dpc, p);
  p->leading.pin = p;
  p->leading.ks.Pin = &p->ks;
  p->leading.ks.Offset = p->ks.DataFlow == KSPIN_DATAFLOW_IN ? &p->leading.ks.OffsetIn : &p->leading.ks.OffsetOut;
  register_object(&p->ks, KsObjectTypePin, p);

  // Undoes the steps so far. The worker and the filter's list entry come after the last use of it,
  // so neither needs handling here.
  auto undo = [&](NTSTATUS s) {
    free_bag(p->ks.Bag);
    unregister_object(&p->ks);
    delete[] p->format;
    delete p;
    return s;
  };
  // The format is offered before Create is called, with a null old format to mark the first one.
  status = accept_format(p, nullptr);
  if (!NT_SUCCESS(status)) return undo(status);
  if (d->Dispatch && d->Dispatch->Create) {
    FILE_OBJECT fo{};
    fo.FsContext = &p->hdr;
    IRP irp{};
    irp.Stack.MajorFunction = IRP_MJ_CREATE;
    irp.Stack.FileObject = &fo;
    status = d->Dispatch->Create(&p->ks, &irp);
    if (!NT_SUCCESS(status)) return undo(status);
  }
  // Needed only by passive pins that have a Process dispatch. If the thread cannot be created the
  // pin still opens, and queue_processing then parks requests in retry.
  if (!(d->Flags & KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING) && d->Dispatch && d->Dispatch->Process) {
    if (!NT_SUCCESS(PsCreateSystemThread(&p->worker, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, processing_worker,
                                         p)))
      p->worker = nullptr;
  }
  f->pins.push_back(p);
  *Pin = &p->ks;
  return STATUS_SUCCESS;
}

VOID KspClosePin(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  if (!p) return;
  {
    ControlLock g(p->filter);
    close_pin_locked(p);
  }
  delete p;
}

NTSTATUS KspPinQueueFrame(PKSPIN Pin, PKSSTREAM_HEADER Header) {
  PinImpl* p = pin_of(Pin);
  if (!p || !Header) return STATUS_INVALID_PARAMETER;
  if (Header->Size < sizeof(KSSTREAM_HEADER)) return STATUS_INVALID_BUFFER_SIZE;
  // A stopped pin takes no frames; they may be queued from acquire on and wait there until the
  // state allows processing.
  if (p->ks.DeviceState == KSSTATE_STOP || p->closing) return STATUS_INVALID_DEVICE_STATE;
  auto* f = new (std::nothrow) Frame;
  if (!f) return STATUS_INSUFFICIENT_RESOURCES;
  f->header = Header;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  p->frames.push_back(f);
  // This asks whether the leading edge has a frame, not whether the queue is empty. Older frames
  // held by clones may still be queued, but the leading edge has passed them all, so the new frame
  // is its next one.
  bool arrived_empty = p->leading.frame == nullptr;
  if (arrived_empty) point_at(&p->leading, f);
  KeReleaseSpinLock(&p->queue_lock, irql);
  const KSPIN_DESCRIPTOR_EX* d = p->ks.Descriptor;
  // By default, processing starts just when a frame reaches an idle leading edge; while it still
  // has one, later arrivals simply wait in the queue. The two flags turn this off or extend it to
  // every arrival.
  if (!(d->Flags & KSPIN_FLAG_DO_NOT_INITIATE_PROCESSING) &&
      (arrived_empty || (d->Flags & KSPIN_FLAG_INITIATE_PROCESSING_ON_EVERY_ARRIVAL)))
    attempt(p, false);
  return STATUS_SUCCESS;
}

VOID KspPinTakeCompleted(PKSPIN Pin, std::vector<PKSSTREAM_HEADER>* Headers) {
  PinImpl* p = pin_of(Pin);
  if (!p) return;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  // Appends, keeping what the caller's vector already holds.
  Headers->insert(Headers->end(), p->completed.begin(), p->completed.end());
  p->completed.clear();
  // Cleared under the lock that try_complete runs under, so a completion right after this sets the
  // event again and is not missed.
  KeClearEvent(&p->completed_event);
  KeReleaseSpinLock(&p->queue_lock, irql);
}

PKEVENT KspPinCompletionEvent(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  return p ? &p->completed_event : nullptr;
}

ULONG KspPinQueuedFrames(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  if (!p) return 0;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  ULONG n = (ULONG)p->frames.size();
  KeReleaseSpinLock(&p->queue_lock, irql);
  return n;
}

ULONG KspPinCloneCount(PKSPIN Pin) {
  PinImpl* p = pin_of(Pin);
  if (!p) return 0;
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  ULONG n = (ULONG)p->clones.size();
  KeReleaseSpinLock(&p->queue_lock, irql);
  return n;
}

VOID KspPinSetReferenceClock(PKSPIN Pin, PIKSREFERENCECLOCK Clock) {
  PinImpl* p = pin_of(Pin);
  if (!p) return;
  // The new reference is taken before the old one is released, so setting the same clock again
  // does not destroy it. A null Clock just removes the current one.
  if (Clock) Clock->AddRef();
  KIRQL irql;
  KeAcquireSpinLock(&p->queue_lock, &irql);
  PIKSREFERENCECLOCK old = p->clock;
  p->clock = Clock;
  KeReleaseSpinLock(&p->queue_lock, irql);
  if (old) old->Release();
}
