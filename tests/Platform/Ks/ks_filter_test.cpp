// The filter and pin level of the KS stand-in, driven through the graph client with a small test
// minidriver: factories, data ranges and intersection, format acceptance, property checks, state
// steps, the frame queue with clones, processing control and object bags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_filter_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/device_fixture.h"

namespace {

// Property set of get_answer; g_sets publishes it through the filter's automation table.
PV_GUID(kTestSet, 0x11111111, 0x2222, 0x3333, 0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55);
// Pool tag for the descriptor copy that pin_create makes, so the test can count live blocks of
// that kind alone.
constexpr ULONG kEditTag = PV_FOURCC("edit");

// What the test minidriver saw and how it answers.
struct Minidriver {
  std::vector<std::pair<KSSTATE, KSSTATE>> transitions;  // (to, from)
  std::vector<ULONG> offered;                            // SampleSize of each range offered by SetDataFormat
  int intersect_calls = 0;
  int process_calls = 0;
  // -1 equals no KSSTATE value, so set_state refuses nothing until a test stores a state here.
  int fail_to = -1;
  bool edit_descriptor = false;
  // Address of the descriptor after both edits, kept so the test can compare it with the constant
  // g_pins entry.
  const KSPIN_DESCRIPTOR_EX* edited = nullptr;
  // Entries stay here after their clone is deleted. That keeps the indexes stable, but each index
  // may be completed once and its pointer must not be used afterwards.
  std::vector<PKSSTREAM_POINTER> clones;
  // Set by pin_create and not cleared when the pin closes, so it is usable just while that pin is
  // open.
  PKSPIN pin = nullptr;
};
// The dispatch callbacks get no test context, so they reach the running test's record through this
// pointer. It must be set before a callback can run and stay set until the device is gone.
Minidriver* g_md = nullptr;

// KSDATARANGE and KSDATAFORMAT are the same structure, so the result also serves as a connection
// format, as in open_pin.
KSDATARANGE make_range(const GUID& sub, ULONG sample) {
  KSDATARANGE r{};
  r.FormatSize = sizeof(KSDATARANGE);
  r.SampleSize = sample;
  r.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
  r.SubFormat = sub;
  r.Specifier = KSDATAFORMAT_SPECIFIER_NONE;
  return r;
}
// A and B share a subtype and differ in SampleSize, the field by which set_format and intersect
// tell ranges apart. C has another subtype, so a YUY2 request must be turned away from it before
// the minidriver is asked.
KSDATARANGE g_rangeA = make_range(MEDIASUBTYPE_YUY2, 100);
KSDATARANGE g_rangeB = make_range(MEDIASUBTYPE_YUY2, 200);
KSDATARANGE g_rangeC = make_range(MEDIASUBTYPE_RGB24, 300);
const PKSDATARANGE g_ranges[] = {&g_rangeA, &g_rangeB, &g_rangeC};

// Accepts a range when its SampleSize equals that of the connection format already stored in the
// pin. STATUS_NO_MATCH sends the search on to the next range: a format of 200 is refused for range
// A (100) and accepted for B, leaving {100, 200} in offered.
NTSTATUS set_format(PKSPIN pin, PKSDATAFORMAT, PKSMULTIPLE_ITEM, const KSDATARANGE* range, const KSATTRIBUTE_LIST*) {
  g_md->offered.push_back(range->SampleSize);
  return pin->ConnectionFormat->SampleSize == range->SampleSize ? STATUS_SUCCESS : STATUS_NO_MATCH;
}

NTSTATUS set_state(PKSPIN, KSSTATE to, KSSTATE from) {
  // Refused before the push, so transitions holds just the steps that succeeded.
  if ((int)to == g_md->fail_to) return STATUS_INSUFFICIENT_RESOURCES;
  g_md->transitions.push_back({to, from});
  return STATUS_SUCCESS;
}

NTSTATUS pin_create(PKSPIN pin, PIRP irp) {
  EXPECT_EQ(KsGetPinFromIrp(irp), pin);
  EXPECT_EQ(KsGetFilterFromIrp(irp), KsPinGetParentFilter(pin));
  g_md->pin = pin;
  // Makes room for a KS_FRAME_INFO behind each stream header; without it the frame_info() check in
  // the frame test would have nothing to find.
  pin->StreamHeaderSize = sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO);
  if (g_md->edit_descriptor) {
    // The descriptor starts out as the shared constant in g_pins. The first _KsEdit puts a copy in
    // the pin's bag and points pin->Descriptor at it; the second must find that copy and leave the
    // pointer alone.
    EXPECT_EQ(STATUS_SUCCESS, _KsEdit(pin->Bag, (PVOID*)&pin->Descriptor, sizeof(KSPIN_DESCRIPTOR_EX),
                                      sizeof(KSPIN_DESCRIPTOR_EX), kEditTag));
    const KSPIN_DESCRIPTOR_EX* first = pin->Descriptor;
    EXPECT_EQ(STATUS_SUCCESS, _KsEdit(pin->Bag, (PVOID*)&pin->Descriptor, sizeof(KSPIN_DESCRIPTOR_EX),
                                      sizeof(KSPIN_DESCRIPTOR_EX), kEditTag));
    EXPECT_EQ(first, pin->Descriptor) << "an item already in the bag is edited in place";
    g_md->edited = pin->Descriptor;
  }
  return STATUS_SUCCESS;
}

// Clones every frame at the leading edge and leaves it to the test to complete the clones.
NTSTATUS process(PKSPIN pin) {
  g_md->process_calls++;
  // Null when no frame is waiting, in which case the loop is skipped and the call succeeds.
  PKSSTREAM_POINTER leading = KsPinGetLeadingEdgeStreamPointer(pin, KSSTREAM_POINTER_STATE_LOCKED);
  NTSTATUS status = STATUS_SUCCESS;
  while (NT_SUCCESS(status) && leading) {
    PKSSTREAM_POINTER clone = nullptr;
    // The clone keeps the frame from completing after the leading edge has moved on. The 16 bytes
    // are a per-clone context area allocated with it.
    status = KsStreamPointerClone(leading, nullptr, 16, &clone);
    if (!NT_SUCCESS(status)) break;
    // Fills the whole context, so the requested 16 bytes must really be there.
    std::memset(clone->Context, 0xAB, 16);
    // Marks the buffer as completely filled: a 64-byte frame comes back with DataUsed 64. It has
    // to be read before the advance below, while the clone still has its full count.
    clone->StreamHeader->DataUsed = clone->OffsetOut.Remaining;
    g_md->clones.push_back(clone);
    // Consuming all remaining bytes moves the leading edge to the next frame. With three frames
    // queued the loop makes three clones, and the third advance reports STATUS_DEVICE_NOT_READY
    // because nothing follows.
    status = KsStreamPointerAdvanceOffsets(leading, 0, leading->OffsetOut.Remaining, FALSE);
  }
  // Running out of frames is the normal way out of the loop, so it is not reported as an error;
  // other failures are passed on.
  if (status == STATUS_DEVICE_NOT_READY) status = STATUS_SUCCESS;
  return status;
}

// Compares SampleSize alone and leaves the subtype to its caller. The NV12 request with size 200
// depends on that: if it got here, it would match range B.
NTSTATUS intersect(PVOID context, PIRP irp, PKSP_PIN pin, PKSDATARANGE caller, PKSDATARANGE own, ULONG size, PVOID data,
                   PULONG dataSize) {
  g_md->intersect_calls++;
  EXPECT_EQ(KsGetFilterFromIrp(irp), static_cast<PKSFILTER>(context));
  EXPECT_EQ(pin->PinId, 0u);
  if (caller->SampleSize != own->SampleSize) return STATUS_NO_MATCH;
  *dataSize = sizeof(KSDATAFORMAT);
  // A zero size is a query for the length: dataSize is already set, and STATUS_BUFFER_OVERFLOW
  // tells the caller to come back with a buffer that large.
  if (size == 0) return STATUS_BUFFER_OVERFLOW;
  if (size < sizeof(KSDATAFORMAT)) return STATUS_BUFFER_TOO_SMALL;
  std::memcpy(data, own, sizeof(KSDATAFORMAT));
  return STATUS_SUCCESS;
}

// Writes a ULONG without looking at the buffer length, relying on the minimum data size declared
// in g_items.
NTSTATUS get_answer(PIRP irp, PKSIDENTIFIER, PVOID data) {
  *static_cast<ULONG*>(data) = 42;
  // The number of bytes returned; the property test reads it back as returned.
  irp->IoStatus.Information = sizeof(ULONG);
  return STATUS_SUCCESS;
}

const KSPIN_DISPATCH g_pinDispatch = {pin_create, nullptr, process, nullptr, set_format, set_state,
                                      nullptr,    nullptr, nullptr, nullptr};
// The minimum request is four bytes longer than a bare KSPROPERTY, so that a plain one is refused.
// The null set handler makes the property read-only.
const KSPROPERTY_ITEM g_items[] = {
    {0, get_answer, sizeof(KSPROPERTY) + 4, sizeof(ULONG), nullptr, nullptr, 0, nullptr, nullptr, 0}};
const KSPROPERTY_SET g_sets[] = {{&kTestSet, 1, g_items, 0, nullptr}};
const KSAUTOMATION_TABLE g_automation = {1, sizeof(KSPROPERTY_ITEM), g_sets, 0, 0, nullptr, 0, 0, nullptr};

KSPIN_DESCRIPTOR_EX make_pin() {
  KSPIN_DESCRIPTOR_EX d{};
  d.Dispatch = &g_pinDispatch;
  d.PinDescriptor.DataRangesCount = 3;
  d.PinDescriptor.DataRanges = g_ranges;
  d.PinDescriptor.DataFlow = KSPIN_DATAFLOW_OUT;
  d.PinDescriptor.Communication = KSPIN_COMMUNICATION_BOTH;
  d.PinDescriptor.Category = &PINNAME_VIDEO_CAPTURE;
  // Because of the run-state flag, frames queued in PAUSE wait without a call to process until the
  // pin reaches RUN.
  d.Flags = KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING | KSPIN_FLAG_ENFORCE_FIFO | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY;
  // While one pin is open a second open must fail; closing the first makes room again.
  d.InstancesPossible = 1;
  d.IntersectHandler = intersect;
  return d;
}
const KSPIN_DESCRIPTOR_EX g_pins[] = {make_pin()};
const GUID g_categories[] = {KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE};
const KSFILTER_DESCRIPTOR g_filter = {nullptr, &g_automation, KSFILTER_DESCRIPTOR_VERSION,
                                      0,       &KSNAME_Filter, 1,
                                      sizeof(KSPIN_DESCRIPTOR_EX), g_pins, 2,
                                      g_categories, 0, 0,
                                      nullptr, 0, nullptr,
                                      nullptr};

// Runs at each start, including a restart. KSCREATE_ITEM_FREEONSTOP removes the factory at stop;
// if it stayed, creating "TEST" again would end in a name collision.
NTSTATUS device_start(PKSDEVICE device, PIRP, PCM_RESOURCE_LIST, PCM_RESOURCE_LIST) {
  return KsCreateFilterFactory(device->FunctionalDeviceObject, &g_filter, u"TEST", nullptr, KSCREATE_ITEM_FREEONSTOP,
                               nullptr, nullptr, nullptr);
}
const KSDEVICE_DISPATCH g_deviceDispatch = {nullptr, device_start};
const KSDEVICE_DESCRIPTOR g_device = {&g_deviceDispatch, 0, nullptr, 0};

NTSTATUS test_entry(PDRIVER_OBJECT driver, PUNICODE_STRING registry) {
  return KsInitializeDriver(driver, registry, &g_device);
}

class KsFilterTest : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Must come before load and the device start, since opening the filter and pins leads to
    // callbacks that use g_md.
    g_md = &md_;
    ASSERT_EQ(STATUS_SUCCESS, load(test_entry));
    device_ = add_device();
    ASSERT_NE(device_, nullptr);
    ASSERT_EQ(STATUS_SUCCESS, kssim::start_device(device_));
    factory_ = ksgraph::find_factory(device_, "TEST");
    ASSERT_NE(factory_, nullptr);
    ASSERT_EQ(STATUS_SUCCESS, filter_.open(factory_));
  }
  void TearDown() override {
    // Children are closed before their parents: pin, filter, then the device. g_md is cleared last
    // because closing can still call set_state.
    pin_.close();
    filter_.close();
    DeviceTest::TearDown();
    g_md = nullptr;
  }
  // The sample size picks the outcome: 100 connects on range A, 200 on B, and a value such as 250
  // on neither. The subtype is YUY2 throughout, as the format is copied from g_rangeA.
  NTSTATUS open_pin(ULONG sample) {
    KSDATAFORMAT f = g_rangeA;
    f.SampleSize = sample;
    return pin_.open(filter_, 0, &f, sizeof f);
  }
  // Completes the test driver's clones (DataUsed already set) in the given order.
  void complete_clone(size_t i) { KsStreamPointerDelete(md_.clones.at(i)); }

  Minidriver md_;
  PKSDEVICE device_ = nullptr;
  PKSFILTERFACTORY factory_ = nullptr;
  ksgraph::Filter filter_;
  ksgraph::Pin pin_;
};

TEST_F(KsFilterTest, FactoriesBelongToTheirDeviceAndGoAtStop) {
  ASSERT_EQ(ksgraph::filter_factories(device_).size(), 1u);
  EXPECT_EQ(KsGetDevice(factory_), device_);
  EXPECT_EQ(KsGetDevice(filter_.get()), device_);
  EXPECT_EQ(KsFilterGetParentFilterFactory(filter_.get()), factory_);
  // The same reference string twice on one device collides.
  EXPECT_EQ(STATUS_OBJECT_NAME_COLLISION,
            KsCreateFilterFactory(device_->FunctionalDeviceObject, &g_filter, u"TEST", nullptr, 0, nullptr, nullptr,
                                  nullptr));
  // The open filter belongs to the factory that the stop is about to delete, so it is closed
  // first. From the stop on, factory_ is stale and just the list of factories is examined.
  filter_.close();
  kssim::stop_device(device_);
  EXPECT_TRUE(ksgraph::filter_factories(device_).empty()) << "created with KSCREATE_ITEM_FREEONSTOP";
  ASSERT_EQ(STATUS_SUCCESS, kssim::start_device(device_));
  EXPECT_EQ(ksgraph::filter_factories(device_).size(), 1u);
}

TEST_F(KsFilterTest, ListsRangesAndIntersectsThroughTheHandler) {
  EXPECT_EQ(filter_.pin_count(), 1u);
  std::vector<ksgraph::DataRange> ranges;
  ASSERT_EQ(STATUS_SUCCESS, filter_.pin_data_ranges(0, &ranges));
  ASSERT_EQ(ranges.size(), 3u);
  EXPECT_EQ(ranges[1].range().SampleSize, 200u);
  // No video details follow the base structure, as make_range sets the specifier to NONE.
  EXPECT_EQ(ranges[2].video(), nullptr);

  std::vector<uint8_t> format;
  // The handler refuses range A for a caller size of 200, then answers with a copy of B.
  ASSERT_EQ(STATUS_SUCCESS, filter_.intersect(0, &ranges[1].bytes[0], (ULONG)ranges[1].bytes.size(), &format));
  ASSERT_EQ(format.size(), sizeof(KSDATAFORMAT));
  EXPECT_EQ(reinterpret_cast<KSDATAFORMAT*>(format.data())->SampleSize, 200u);

  // The sample size fits range B, so the subtype alone must cause the refusal.
  KSDATARANGE none = make_range(MEDIASUBTYPE_NV12, 200);
  EXPECT_EQ(STATUS_NO_MATCH, filter_.intersect(0, &none, sizeof none, &format));
}

TEST_F(KsFilterTest, RefusesAMalformedIntersectionListBeforeTheHandlerSeesIt) {
  struct {
    KSP_PIN pin;
    KSMULTIPLE_ITEM item;
    KSDATARANGE range;
  } request{};
  // Starts from a well-formed request; the loop then changes its size and count fields.
  request.pin.Property = {KSPROPSETID_Pin, KSPROPERTY_PIN_DATAINTERSECTION, KSPROPERTY_TYPE_GET};
  request.item = {sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE), 1};
  request.range = g_rangeB;
  uint8_t out[64];
  ULONG returned = 0;
  struct Case {
    ULONG item_size, count, format_size;
  } cases[] = {
      {sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE), 1, sizeof(KSDATARANGE) + 8},  // range past the list
      {sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE) + 8, 1, sizeof(KSDATARANGE)},  // list past the request
      {sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE), 2, sizeof(KSDATARANGE)},      // second range missing
      {sizeof(KSMULTIPLE_ITEM) + sizeof(KSDATARANGE), 1, 16},                       // range too short
  };
  // A KSDATARANGE takes 64 bytes and the list header 8, so a correct list is 72. The first case
  // claims a 72-byte range, which would need 80; the second claims an 80-byte list where 72 were
  // sent.
  for (auto& c : cases) {
    request.item = {c.item_size, c.count};
    request.range.FormatSize = c.format_size;
    EXPECT_EQ(STATUS_INVALID_BUFFER_SIZE, filter_.property(&request, sizeof request, out, sizeof out, &returned));
  }
  // Shows that the errors came from the checks ahead of the handler, which does not validate lists
  // itself.
  EXPECT_EQ(md_.intersect_calls, 0);
}

TEST_F(KsFilterTest, PinTakesTheFirstRangeTheMinidriverAccepts) {
  ASSERT_EQ(STATUS_SUCCESS, open_pin(200));
  EXPECT_EQ(md_.offered, (std::vector<ULONG>{100, 200})) << "RGB24 range not offered for a YUY2 format";
  EXPECT_EQ(KsFilterGetChildPinCount(filter_.get(), 0), 1u);
  ksgraph::Pin second;
  KSDATAFORMAT f = g_rangeB;
  EXPECT_EQ(STATUS_UNSUCCESSFUL, second.open(filter_, 0, &f, sizeof f)) << "one instance possible";
  pin_.close();

  md_.offered.clear();
  // 250 equals neither YUY2 sample size, so A and B are both offered and both refused.
  EXPECT_EQ(STATUS_NO_MATCH, open_pin(250));
  EXPECT_EQ(md_.offered.size(), 2u);
  // Formats whose size fields do not fit their buffer never reach the minidriver.
  md_.offered.clear();
  // One byte more than the buffer holds. The next two calls claim 32 bytes, first in a full buffer
  // and then in one of exactly 32, which is consistent but too short for a KSDATAFORMAT.
  f.FormatSize = sizeof f + 1;
  EXPECT_EQ(STATUS_INVALID_BUFFER_SIZE, pin_.open(filter_, 0, &f, sizeof f));
  f.FormatSize = 32;
  EXPECT_EQ(STATUS_INVALID_BUFFER_SIZE, pin_.open(filter_, 0, &f, sizeof f));
  EXPECT_EQ(STATUS_INVALID_BUFFER_SIZE, pin_.open(filter_, 0, &f, 32));
  EXPECT_TRUE(md_.offered.empty());
  EXPECT_EQ(STATUS_INVALID_PARAMETER, pin_.open(filter_, 1, &g_rangeB, sizeof g_rangeB)) << "no pin 1";
}

TEST_F(KsFilterTest, ChecksMinPropertyAndMinDataBeforeTheHandler) {
  struct {
    KSPROPERTY p;
    ULONG extra;
  } request{{kTestSet, 0, KSPROPERTY_TYPE_GET}, 0};
  ULONG value = 0, returned = 0;
  // 24 bytes are sent where the item demands 28.
  EXPECT_EQ(STATUS_INVALID_BUFFER_SIZE, filter_.property(&request, sizeof(KSPROPERTY), &value, sizeof value));
  // With no buffer, the call reports the needed length instead of a value.
  EXPECT_EQ(STATUS_BUFFER_OVERFLOW, filter_.property(&request, sizeof request, nullptr, 0, &returned));
  EXPECT_EQ(returned, sizeof(ULONG));
  uint16_t small = 0;
  EXPECT_EQ(STATUS_BUFFER_TOO_SMALL, filter_.property(&request, sizeof request, &small, sizeof small));
  ASSERT_EQ(STATUS_SUCCESS, filter_.property(&request, sizeof request, &value, sizeof value, &returned));
  EXPECT_EQ(value, 42u);
  // The set has a single item with Id 0, so the set is found and the item is not.
  request.p.Id = 7;
  EXPECT_EQ(STATUS_NOT_FOUND, filter_.property(&request, sizeof request, &value, sizeof value));
  request.p.Id = 0;
  // The item exists but has no set handler, which gives a different error from an unknown Id.
  request.p.Flags = KSPROPERTY_TYPE_SET;
  EXPECT_EQ(STATUS_INVALID_DEVICE_REQUEST, filter_.property(&request, sizeof request, &value, sizeof value));
}

TEST_F(KsFilterTest, StateChangesStepThroughEveryState) {
  ASSERT_EQ(STATUS_SUCCESS, open_pin(100));
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_RUN));
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_STOP));
  using T = std::pair<KSSTATE, KSSTATE>;
  // Each request is a jump between STOP and RUN, yet the minidriver must see three single steps in
  // each direction.
  EXPECT_EQ(md_.transitions, (std::vector<T>{{KSSTATE_ACQUIRE, KSSTATE_STOP},
                                             {KSSTATE_PAUSE, KSSTATE_ACQUIRE},
                                             {KSSTATE_RUN, KSSTATE_PAUSE},
                                             {KSSTATE_PAUSE, KSSTATE_RUN},
                                             {KSSTATE_ACQUIRE, KSSTATE_PAUSE},
                                             {KSSTATE_STOP, KSSTATE_ACQUIRE}}));
  // From STOP the step to ACQUIRE succeeds and the one to PAUSE is refused, so RUN is not
  // attempted.
  md_.fail_to = KSSTATE_PAUSE;
  EXPECT_EQ(STATUS_INSUFFICIENT_RESOURCES, pin_.set_state(KSSTATE_RUN));
  EXPECT_EQ(pin_.state(), KSSTATE_ACQUIRE) << "a failed step leaves the pin where it got";
  md_.fail_to = -1;
}

TEST_F(KsFilterTest, FramesCompleteInOrderOnceTheirClonesAreDeleted) {
  ASSERT_EQ(STATUS_SUCCESS, open_pin(100));
  EXPECT_EQ(STATUS_INVALID_DEVICE_STATE, pin_.queue_frame(64)) << "no frames in STOP";
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_PAUSE));
  for (int i = 0; i < 3; i++) ASSERT_EQ(STATUS_SUCCESS, pin_.queue_frame(64));
  EXPECT_EQ(md_.process_calls, 0) << "the pin processes in RUN only";
  // Entering RUN starts processing of the three waiting frames without a further queue call.
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_RUN));
  ASSERT_EQ(md_.clones.size(), 3u);
  EXPECT_EQ(KsPinGetFirstCloneStreamPointer(md_.pin), md_.clones[0]);
  EXPECT_EQ(KsStreamPointerGetNextClone(md_.clones[0]), md_.clones[1]);
  // process has advanced past the last frame, so there is no leading edge although the clones
  // still hold all three frames.
  EXPECT_EQ(KsPinGetLeadingEdgeStreamPointer(md_.pin, KSSTREAM_POINTER_STATE_UNLOCKED), nullptr);

  complete_clone(1);
  EXPECT_TRUE(pin_.take_frames().empty()) << "the first frame still holds the queue";
  // Releases frame 0 and with it frame 1, whose clone is already gone. Frame 2 stays behind, held
  // by its own clone.
  complete_clone(0);
  auto frames = pin_.take_frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0].header().DataUsed, 64u);
  EXPECT_NE(frames[0].frame_info(), nullptr) << "the pin asked for 128-byte headers";

  // A new frame into the empty queue starts processing again.
  ASSERT_EQ(STATUS_SUCCESS, pin_.queue_frame(32));
  ASSERT_EQ(md_.clones.size(), 4u);
  complete_clone(2);
  complete_clone(3);
  EXPECT_TRUE(pin_.wait_frames(2, 10000));
  EXPECT_EQ(KspPinQueuedFrames(md_.pin), 0u);
}

// A frame queued in storage the client hands over (a frame taken back) uses that storage, cleared
// and sized to the frame.
TEST_F(KsFilterTest, AFrameQueuedInGivenStorageUsesIt) {
  ASSERT_EQ(STATUS_SUCCESS, open_pin(100));
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_PAUSE));
  // Larger than the frame and filled with a non-zero byte, so that both the clearing and the cut
  // to 64 bytes show in the result.
  std::vector<uint8_t> storage(256, 0x77);
  // Taken before the move; a vector that shrinks keeps its buffer, so the address must survive.
  const uint8_t* at = storage.data();
  ASSERT_EQ(STATUS_SUCCESS, pin_.queue_frame(64, std::move(storage)));
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_STOP));
  auto frames = pin_.take_frames();
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].data.data(), at);
  EXPECT_EQ(frames[0].data, std::vector<uint8_t>(64, 0));
}

TEST_F(KsFilterTest, StopReturnsFramesTheDriverNeverTook) {
  ASSERT_EQ(STATUS_SUCCESS, open_pin(100));
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_PAUSE));
  ASSERT_EQ(STATUS_SUCCESS, pin_.queue_frame(64));
  ASSERT_EQ(STATUS_SUCCESS, pin_.queue_frame(64));
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_STOP));
  auto frames = pin_.take_frames();
  ASSERT_EQ(frames.size(), 2u);
  // The pin stayed in PAUSE, so process did not run and the frames come back marked as holding no
  // data.
  EXPECT_EQ(frames[0].header().DataUsed, 0u);
}

TEST_F(KsFilterTest, ProcessingWaitsForTheProcessingMutex) {
  ASSERT_EQ(STATUS_SUCCESS, open_pin(100));
  ASSERT_EQ(STATUS_SUCCESS, pin_.set_state(KSSTATE_RUN));
  KsPinAcquireProcessingMutex(md_.pin);
  ASSERT_EQ(STATUS_SUCCESS, pin_.queue_frame(64));
  // Both the queued frame and this explicit attempt meet the held mutex. They must merge into one
  // later call, hence the count of 1 after the release.
  KsPinAttemptProcessing(md_.pin, FALSE);
  EXPECT_EQ(md_.process_calls, 0);
  KsPinReleaseProcessingMutex(md_.pin);
  // The postponed processing may run on another thread, so the test waits for it before reading
  // the counters.
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_EQ(md_.process_calls, 1) << "the held-back request runs after the release";
  EXPECT_EQ(md_.clones.size(), 1u);
  complete_clone(0);
}

TEST_F(KsFilterTest, EditedDescriptorLivesInThePinBag) {
  // Read by pin_create, so it has to be set before the pin is opened.
  md_.edit_descriptor = true;
  ASSERT_EQ(STATUS_SUCCESS, open_pin(100));
  EXPECT_NE(md_.edited, &g_pins[0]);
  // One block although pin_create edits twice; a second copy would raise the count to 2.
  EXPECT_EQ(kernelsim::live_blocks(kEditTag), 1u);
  EXPECT_EQ(md_.pin->Descriptor->InstancesPossible, 1u);
  pin_.close();
  // Closing the pin empties its bag, which frees the copy without help from the minidriver.
  EXPECT_EQ(kernelsim::live_blocks(kEditTag), 0u);
}

TEST_F(KsFilterTest, ReferenceClockOnlyWhenTheGraphHasOne) {
  ASSERT_EQ(STATUS_SUCCESS, open_pin(100));
  PIKSREFERENCECLOCK clock = nullptr;
  EXPECT_EQ(STATUS_DEVICE_NOT_READY, KsPinGetReferenceClockInterface(md_.pin, &clock));
  pin_.use_clock(true);
  ASSERT_EQ(STATUS_SUCCESS, KsPinGetReferenceClockInterface(md_.pin, &clock));
  kernelsim::advance_ms(5);
  // The clock counts in units of 100 ns, so 5 ms are 50,000.
  EXPECT_EQ(clock->GetTime(), 50000);
  // The interface was handed out with a reference that the caller has to give back.
  clock->Release();
}

}  // namespace
