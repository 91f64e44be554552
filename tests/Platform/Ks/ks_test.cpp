// The KS stand-in at device level and its Plug and Play harness, driven with a recording
// minidriver; also the kernel stand-in's device-object size, thread-creation failure and handle checks.
#include <string>
#include <vector>

#include "Platform/Ks/ks_sim.h"
#include "tests/support/device_fixture.h"

namespace {

// A minidriver whose device dispatch records every call.
struct Recorder {
  std::vector<std::string> calls;
  NTSTATUS add_status = STATUS_SUCCESS;
  NTSTATUS start_status = STATUS_SUCCESS;
  // Borrowed from the start call, not copied. The test reads them while its own resource lists are
  // still in scope.
  PCM_RESOURCE_LIST translated = nullptr;
  PCM_RESOURCE_LIST untranslated = nullptr;
  DEVICE_POWER_STATE to = PowerDeviceUnspecified, from = PowerDeviceUnspecified;
  std::vector<int> freed;
};
// The dispatch functions and free_item find the current test's Recorder here, so it must outlive
// the device and its bag.
Recorder* g_rec = nullptr;

struct Item {
  int id;
};
void free_item(PVOID p) {
  // The id is noted before the delete, as it lives in the item itself. The order of the entries is
  // the order in which the bag let go.
  g_rec->freed.push_back(static_cast<Item*>(p)->id);
  delete static_cast<Item*>(p);
}

// Fills the bag before returning add_status, so that an injected failure still leaves items for
// the class driver to clean up.
NTSTATUS rec_add(PKSDEVICE d) {
  g_rec->calls.push_back("add");
  // Two items with callbacks and one pool block freed by the class driver's default.
  KsAddItemToObjectBag(d->Bag, new Item{1}, free_item);
  KsAddItemToObjectBag(d->Bag, new Item{2}, free_item);
  KsAddItemToObjectBag(d->Bag, ExAllocatePoolWithTag(NonPagedPool, 16, PV_FOURCC("bagT")), nullptr);
  return g_rec->add_status;
}
NTSTATUS rec_start(PKSDEVICE d, PIRP, PCM_RESOURCE_LIST translated, PCM_RESOURCE_LIST untranslated) {
  // The flag must still be clear during the start callback and still be set during stop. A wrong
  // value changes the recorded text and so breaks the comparison of calls.
  g_rec->calls.push_back(d->Started ? "start(started)" : "start");
  g_rec->translated = translated;
  g_rec->untranslated = untranslated;
  return g_rec->start_status;
}
void rec_stop(PKSDEVICE d, PIRP) { g_rec->calls.push_back(d->Started ? "stop" : "stop(not started)"); }
void rec_remove(PKSDEVICE, PIRP) { g_rec->calls.push_back("remove"); }
void rec_power(PKSDEVICE, PIRP, DEVICE_POWER_STATE to, DEVICE_POWER_STATE from) {
  g_rec->calls.push_back("power");
  g_rec->to = to;
  g_rec->from = from;
}

// The table is positional: stop is the sixth entry, remove the ninth and set-power the thirteenth.
// Null entries are callbacks this minidriver leaves out.
const KSDEVICE_DISPATCH kDispatch = {rec_add, rec_start, nullptr, nullptr, nullptr, rec_stop, nullptr,
                                     nullptr, rec_remove, nullptr, nullptr, nullptr, rec_power, nullptr};
const KSDEVICE_DESCRIPTOR kDescriptor = {&kDispatch, 0, nullptr, 0};

NTSTATUS recorder_entry(PDRIVER_OBJECT driver, PUNICODE_STRING registry) {
  return KsInitializeDriver(driver, registry, &kDescriptor);
}

// Devices are added and removed by hand: the tests watch each step of their life.
class KsStandIn : public DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    // Set before the driver is loaded and cleared after the base teardown, because removing a
    // leftover device can still call into the recorder.
    g_rec = &rec_;
    ASSERT_EQ(load(recorder_entry, u"\\Driver\\recorder"), STATUS_SUCCESS);
  }
  void TearDown() override {
    DeviceTest::TearDown();
    g_rec = nullptr;
  }
  Recorder rec_;
};

TEST_F(KsStandIn, InitializeDriverInstallsAddDeviceAndEveryMajorFunction) {
  EXPECT_EQ(kssim::device_descriptor(driver_), &kDescriptor);
  EXPECT_EQ(driver_->DriverExtension->AddDevice, KsAddDevice);
  // The bound is inclusive, as IRP_MJ_MAXIMUM_FUNCTION is itself the last valid index.
  for (int i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; i++)
    EXPECT_EQ(driver_->MajorFunction[i], kssim::class_driver_handler((UCHAR)i)) << "major " << i;
}

TEST_F(KsStandIn, PnpLifeReachesTheDispatchInOrderAndFreesTheBagLastInFirstOut) {
  PKSDEVICE d = nullptr;
  ASSERT_EQ(kssim::add_device(driver_, &d), STATUS_SUCCESS);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->Descriptor, &kDescriptor);
  EXPECT_EQ(d->NextDeviceObject, d->PhysicalDeviceObject);
  EXPECT_EQ(KsGetDeviceForDeviceObject(d->FunctionalDeviceObject), d);
  EXPECT_FALSE(d->FunctionalDeviceObject->Flags & DO_DEVICE_INITIALIZING);
  EXPECT_FALSE(d->Started);

  kssim::ResourceList raw, translated;
  // The raw and translated lists carry different interrupt vectors, 11 and 0x51, so lists passed
  // in the wrong order would be noticed.
  raw.memory(0xF0000000, 0x10000).interrupt(11, 11, 1);
  translated.memory(0xF0000000, 0x10000).interrupt(5, 0x51, 1);
  ASSERT_EQ(kssim::start_device(d, raw, translated), STATUS_SUCCESS);
  EXPECT_TRUE(d->Started);
  ASSERT_NE(rec_.untranslated, nullptr);
  ASSERT_NE(rec_.translated, nullptr);
  EXPECT_EQ(rec_.untranslated->List[0].PartialResourceList.Count, 2u);
  EXPECT_EQ(rec_.translated->List[0].PartialResourceList.PartialDescriptors[1].u.Interrupt.Vector, 0x51u);

  kssim::stop_device(d);
  EXPECT_FALSE(d->Started);
  ASSERT_EQ(kssim::start_device(d), STATUS_SUCCESS);
  // A start without resource lists hands the minidriver null, which also overwrites the pointer
  // left from the first start.
  EXPECT_EQ(rec_.translated, nullptr);
  kssim::remove_device(d);  // started: stopped first
  EXPECT_EQ(rec_.calls, (std::vector<std::string>{"add", "start", "stop", "start", "stop", "remove"}));
  // Item 2 was added after item 1 and goes first. The pool block has no callback and so leaves no
  // entry.
  EXPECT_EQ(rec_.freed, (std::vector<int>{2, 1}));
  EXPECT_TRUE(kernelsim::device_names().empty());
}

TEST_F(KsStandIn, FailedAddOrStartLeavesNothingBehind) {
  rec_.add_status = STATUS_INSUFFICIENT_RESOURCES;
  PKSDEVICE d = nullptr;
  EXPECT_EQ(kssim::add_device(driver_, &d), STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(d, nullptr);
  // The add callback failed after filling the bag, so the items must be released even though no
  // device is returned.
  EXPECT_EQ(rec_.freed, (std::vector<int>{2, 1}));
  EXPECT_TRUE(kernelsim::device_names().empty());

  rec_.add_status = STATUS_SUCCESS;
  rec_.start_status = STATUS_UNSUCCESSFUL;
  ASSERT_EQ(kssim::add_device(driver_, &d), STATUS_SUCCESS);
  EXPECT_EQ(kssim::start_device(d), STATUS_UNSUCCESSFUL);
  EXPECT_FALSE(d->Started);
  kssim::remove_device(d);  // not started: no stop
  EXPECT_EQ(rec_.calls.back(), "remove");
  // With "start" directly before "remove", no stop was sent to a device whose start had failed.
  EXPECT_EQ(rec_.calls[rec_.calls.size() - 2], "start");
}

TEST_F(KsStandIn, SetPowerPassesTheRecordedStateAsFrom) {
  PKSDEVICE d = nullptr;
  ASSERT_EQ(kssim::add_device(driver_, &d), STATUS_SUCCESS);
  ASSERT_EQ(kssim::start_device(d), STATUS_SUCCESS);
  // The cases build on each other. PowerDeviceUnspecified means that the recorded state is used,
  // so the second expects the D3 left by the first. The third finds the device in D0 but passes D1
  // as an override.
  struct Case {
    DEVICE_POWER_STATE to, from_override, expect_from;
  } cases[] = {
      {PowerDeviceD3, PowerDeviceUnspecified, PowerDeviceD0},
      {PowerDeviceD0, PowerDeviceUnspecified, PowerDeviceD3},
      {PowerDeviceD3, PowerDeviceD1, PowerDeviceD1},
  };
  for (auto& c : cases) {
    kssim::set_power(d, c.to, c.from_override);
    EXPECT_EQ(rec_.to, c.to);
    EXPECT_EQ(rec_.from, c.expect_from);
    EXPECT_EQ(d->DevicePowerState, c.to);
  }
  kssim::remove_device(d);
}

TEST_F(KsStandIn, BagItemsCanBeTakenBackWithOrWithoutFreeing) {
  PKSDEVICE d = nullptr;
  ASSERT_EQ(kssim::add_device(driver_, &d), STATUS_SUCCESS);
  auto* kept = new Item{7};
  auto* freed = new Item{8};
  ASSERT_EQ(KsAddItemToObjectBag(d->Bag, kept, free_item), STATUS_SUCCESS);
  ASSERT_EQ(KsAddItemToObjectBag(d->Bag, freed, free_item), STATUS_SUCCESS);
  // FALSE takes the item out without calling free_item, so the test owns it again and can add it
  // back below. TRUE on the next line frees at once.
  KsRemoveItemFromObjectBag(d->Bag, kept, FALSE);
  KsRemoveItemFromObjectBag(d->Bag, freed, TRUE);
  EXPECT_EQ(rec_.freed, (std::vector<int>{8}));

  // Lets one addition through and fails the one after it.
  kssim::fail_bag_additions(1, 1);
  EXPECT_EQ(KsAddItemToObjectBag(d->Bag, kept, free_item), STATUS_SUCCESS);
  auto* refused = new Item{9};
  EXPECT_EQ(KsAddItemToObjectBag(d->Bag, refused, free_item), STATUS_INSUFFICIENT_RESOURCES);
  // A refused addition leaves ownership with the caller, so the bag will not free this one.
  delete refused;
  kssim::remove_device(d);
  // 8 was freed on removal. The rest goes in reverse order of addition, and 7 leads because it was
  // added again last.
  EXPECT_EQ(rec_.freed, (std::vector<int>{8, 7, 2, 1}));
}

TEST_F(KsStandIn, RequestsToTheKsDeviceReachTheClassDriver) {
  PKSDEVICE d = nullptr;
  ASSERT_EQ(kssim::add_device(driver_, &d), STATUS_SUCCESS);
  PDEVICE_OBJECT fdo = d->FunctionalDeviceObject;
  // The counters are compared as differences, so requests made earlier do not matter.
  uint64_t creates = kssim::class_driver_requests(IRP_MJ_CREATE);
  uint64_t ioctls = kssim::class_driver_requests(IRP_MJ_DEVICE_CONTROL);
  // Refused, yet it still has to be counted: the test is about the request arriving, not about its
  // success.
  EXPECT_EQ(kssim::create(fdo).status, STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(kssim::close(fdo).status, STATUS_SUCCESS);
  uint32_t word = 0;
  EXPECT_EQ(kssim::device_control(fdo, 0x222004, &word, 4, 4).status, STATUS_INVALID_DEVICE_REQUEST);
  EXPECT_EQ(kssim::class_driver_requests(IRP_MJ_CREATE), creates + 1);
  EXPECT_EQ(kssim::class_driver_requests(IRP_MJ_DEVICE_CONTROL), ioctls + 1);
  kssim::remove_device(d);
}

TEST_F(KsStandIn, KsAcquireDeviceIsARecursiveDeviceMutex) {
  PKSDEVICE d = nullptr;
  ASSERT_EQ(kssim::add_device(driver_, &d), STATUS_SUCCESS);
  KsAcquireDevice(d);
  // The same thread acquires again while holding the mutex; a non-recursive one would block here.
  // Each acquire needs its own release.
  KsAcquireDevice(d);
  KsReleaseDevice(d);
  KsReleaseDevice(d);
  kssim::remove_device(d);
}

// Kernel stand-in behaviour the KS stand-in and the driver rely on.
TEST_F(KernelTest, DeviceObjectSizeCountsItsExtension) {
  PDEVICE_OBJECT dev = nullptr;
  ASSERT_EQ(IoCreateDevice(nullptr, 600, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &dev), STATUS_SUCCESS);
  EXPECT_EQ(dev->Size, sizeof(DEVICE_OBJECT) + 600);
  IoDeleteDevice(dev);
}

// Returns at once, so the created thread ends by itself and needs no stop signal.
void idle_thread(PVOID) {}

TEST_F(KernelTest, InjectedThreadCreationFailureAndClosingAnUnopenedHandle) {
  // Just the next creation fails; the handle must stay null then, and the second attempt goes
  // through.
  kernelsim::fail_thread_creations(1);
  HANDLE h = nullptr;
  EXPECT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, idle_thread, nullptr),
            STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(h, nullptr);
  ASSERT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, idle_thread, nullptr),
            STATUS_SUCCESS);
  EXPECT_EQ(ZwClose(h), STATUS_SUCCESS);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
  // The address of a local variable is non-null but was not handed out as a handle. Closing it
  // must give an error and record one violation, where the valid close before it recorded none.
  int not_a_handle = 0;
  EXPECT_EQ(ZwClose(&not_a_handle), STATUS_INVALID_HANDLE);
  EXPECT_EQ(kernelsim::irql_violations().size(), 1u);
  expect_violations_checked();
}

}  // namespace
