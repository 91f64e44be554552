// Driver entry and the KS device context: registration, Add/Start/Stop/Remove, the check thread,
// power transitions, the side control device and failures while adding a card.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Platform/Ks/ks_sim.h"
#include "Runtime/pool_tags.h"
#include "tests/support/driver_fixture.h"

namespace {

// count_lines matches these two as prefixes, so anything printed after them is ignored. The tests
// expect one kThreadIn line for a check thread that has begun and one kThreadOut line for one that
// has ended.
const std::string kThreadIn = "tolvane  CMixDevice::check_thread --->  ";
const std::string kThreadOut = "tolvane  CMixDevice::check_thread <---  ";
// The card type is part of the prefix, so this counts only opens of a type 0x10 card; used on a
// card of another type it would count 0.
const std::string kOpenLine = "tolvane  CTolvaneAPI::TolvaneOpenCard  64  ---->  CardType:0x10  this:";

// Compares just the first prefix.size() characters. A line shorter than the prefix is compared
// whole and does not match, so short and empty lines are harmless.
size_t count_lines(const std::string& prefix) {
  auto lines = kernelsim::dbg_lines();
  return (size_t)std::count_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.compare(0, prefix.size(), prefix) == 0; });
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a plain char can hold.
std::string upper(std::string s) {
  for (auto& c : s) c = (char)std::toupper((unsigned char)c);
  return s;
}

bool has_device(const std::string& name) {
  auto v = kernelsim::device_names();
  return std::find(v.begin(), v.end(), name) != v.end();
}

// The simulator lists links in upper case, so the name is raised before the search. has_device
// compares the name exactly as given.
bool has_link(const std::string& name) {
  auto v = kernelsim::symbolic_links();
  return std::find(v.begin(), v.end(), upper(name)) != v.end();
}

class MixDevice : public DriverTest {
 protected:
  // 0x70B0 opens with the card-model double, which records the board calls.
  simcard::DoubleClass recording_{0x70B0};
  // Returns the live channel the check thread also works on, not a copy, so a test can post a
  // picture value by writing m_pending_color directly. The device must have its context, that is,
  // add must have succeeded.
  static CChannelConfig& channel0(PKSDEVICE d) { return mix(d)->m_tolvane->channel(0); }
  // Takes the card's API mutex (into `api`) with a colour change pending: the check thread then
  // waits for it.
  static void hold_up_check_thread(PKSDEVICE d, PKMUTEX* api) {
    // Lets the check thread finish what it is doing first, so that the mutex is free when it is
    // taken below.
    ASSERT_TRUE(kernelsim::settle());
    *api = mix(d)->m_tolvane->m_api_mutex;
    // The mutex exists only once the card has been opened, so a device added but not started with
    // resources stops here.
    ASSERT_NE(*api, nullptr);
    // The calling thread becomes the owner. A kernel mutex can be released only by its owner, so
    // the test that called this must call KeReleaseMutex itself, on the same thread.
    ASSERT_EQ(KeWaitForSingleObject(*api, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
    // The pending hue gives the thread a reason to go to the card. Two milliseconds cover at least
    // one of its 1 ms rounds, so on return it is already blocked on the mutex.
    channel0(d).m_pending_color[CConfig::kHue] = 40;
    kernelsim::advance_ms(2);
    ASSERT_TRUE(kernelsim::settle());
  }
};

TEST_F(MixDevice, DriverEntryRegistersTheDescriptorAndHooksCreateCloseAndDeviceControl) {
  const KSDEVICE_DESCRIPTOR* desc = kssim::device_descriptor(driver_);
  ASSERT_EQ(desc, &g_device_descriptor);
  EXPECT_EQ(desc->FilterDescriptorsCount, 0u);
  EXPECT_EQ(desc->FilterDescriptors, nullptr);
  EXPECT_EQ(desc->Version, 0u);
  const KSDEVICE_DISPATCH* d = desc->Dispatch;
  EXPECT_EQ(d->Add, CMixDevice::DispatchCreate);
  EXPECT_EQ(d->Start, CMixDevice::DispatchPnpStart);
  EXPECT_EQ(d->Stop, CMixDevice::DispatchPnpStop);
  EXPECT_EQ(d->Remove, CMixDevice::DispatchPnpRemove);
  EXPECT_EQ(d->SetPower, CMixDevice::DispatchSetPower);
  EXPECT_EQ(d->SurpriseRemoval, CMixDevice::DispatchSurpriseRemoval);
  EXPECT_TRUE(!d->PostStart && !d->QueryStop && !d->CancelStop && !d->QueryRemove && !d->CancelRemove &&
              !d->QueryCapabilities && !d->QueryPower && !d->QueryInterface);

  // These three are replaced because the side device's requests arrive through the same driver
  // object as those for KS; every other major code must still point at the class driver's handler.
  EXPECT_EQ(driver_->MajorFunction[IRP_MJ_CREATE], CTolvaneAPI::Tolvane_Dispatch_Create);
  EXPECT_EQ(driver_->MajorFunction[IRP_MJ_CLOSE], CTolvaneAPI::Tolvane_Dispatch_Close);
  EXPECT_EQ(driver_->MajorFunction[IRP_MJ_DEVICE_CONTROL], CTolvaneAPI::Tolvane_Dispatch_DeviceIoControl);
  // The bound is inclusive because MajorFunction has IRP_MJ_MAXIMUM_FUNCTION + 1 entries.
  for (int i = 0; i <= IRP_MJ_MAXIMUM_FUNCTION; i++) {
    if (i == IRP_MJ_CREATE || i == IRP_MJ_CLOSE || i == IRP_MJ_DEVICE_CONTROL) continue;
    EXPECT_EQ(driver_->MajorFunction[i], kssim::class_driver_handler((UCHAR)i)) << "major " << i;
  }
  EXPECT_EQ(driver_->DriverExtension->AddDevice, KsAddDevice);
  // "tolvane  AVS  DriverEntry  <build date> <build time>", then an empty line.
  auto lines = kernelsim::dbg_lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("tolvane  AVS  DriverEntry  ", 0), 0u);
  // Only the length is compared, since the driver and this test may be compiled at different
  // moments. __DATE__ is 11 characters and __TIME__ is 8, so with the space 20 characters follow
  // the prefix.
  EXPECT_EQ(lines[0].size(), std::string("tolvane  AVS  DriverEntry  ").size() + std::string(__DATE__ " " __TIME__).size());
  EXPECT_EQ(lines[1], "");
}

TEST_F(MixDevice, AddCreatesTheContextWithItsFifosCardAccessObjectAndSideDevice) {
  PKSDEVICE d = add_device();
  ASSERT_NE(d, nullptr);
  CMixDevice* m = mix(d);
  ASSERT_NE(m, nullptr);
  // One block is expected under each tag: the context, the card access object, and the capture
  // device with its audio and video parts. A second block would mean an object was built twice.
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("dxim")), 1u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("ipam")), 1u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("cdcc")), 1u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("dcua")), 1u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("dcdv")), 1u);
  EXPECT_FALSE(m->started);
  EXPECT_EQ(m->m_playback_device != nullptr, render_enabled());
  ASSERT_NE(m->m_capture_device, nullptr);
  EXPECT_EQ(get_capture_device(d), m->m_capture_device);
  EXPECT_EQ(m->m_capture_device->m_tolvane, m->m_tolvane);
  EXPECT_NE(m->m_capture_device->m_audio, nullptr);
  EXPECT_NE(m->m_capture_device->m_video, nullptr);

  // entry_size covers the payload and the fifo's own header, so the payload in a row must not
  // include kHeaderSize. The bound is a number of entries, not bytes.
  struct Fifo {
    const fifo& q;
    uint64_t payload, bound;
  } fifos[] = {{m->m_video_fifo_a, 6912000, 8}, {m->m_video_fifo_b, 9216000, 8}, {m->m_audio_fifo, 890880, 8}};
  for (auto& f : fifos) {
    EXPECT_TRUE(f.q.initialised());
    EXPECT_EQ(f.q.entry_size(), f.payload + fifo::kHeaderSize);
    EXPECT_EQ(f.q.max_count(), f.bound);
  }
  EXPECT_EQ(m->m_playback_fifo.initialised(), render_enabled());  // only with the playback side
  EXPECT_EQ(m->m_tolvane->playback_fifo(), &m->m_playback_fifo);

  EXPECT_EQ(m->m_side_index, 0u);
  EXPECT_TRUE(has_device("\\Device\\zEV6000_v100-0"));
  EXPECT_TRUE(has_link("\\DosDevices\\zEV6000_v100-0"));
  // The extension and the card access object point at each other, and both name the same side
  // device; the three pointer checks below catch a link that was left unset or crossed.
  SideDeviceExtension* ext = m->m_tolvane->side_extension();
  ASSERT_NE(ext, nullptr);
  EXPECT_EQ(ext->owner, m->m_tolvane);
  EXPECT_EQ(ext->physical_device, d->PhysicalDeviceObject);
  EXPECT_EQ(ext->device, m->m_tolvane->m_side_device);
  EXPECT_TRUE(ext->device->Flags & DO_BUFFERED_IO);
  // The I/O manager refuses to open a device while this flag is set, and it does not clear it for
  // devices a driver creates in its add routine, so the driver has to.
  EXPECT_FALSE(ext->device->Flags & DO_DEVICE_INITIALIZING);
}

// Each round's value reaches the card's board once, within the millisecond.
TEST_F(MixDevice, CheckThreadRunsEveryMillisecondAndStopWaitsForItToEnd) {
  // This type matters: recording_ registers the double for 0x70B0, and the cast to DoubleCard
  // below holds only for a card opened through it.
  PKSDEVICE d = add_card(0x70B0);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(kernelsim::live_system_threads(), 1u);
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_EQ(count_lines(kThreadIn), 1u);
  auto& calls = static_cast<simcard::DoubleCard*>(mix(d)->m_tolvane->io_api->GetCardObject())->m_board.m_picture_calls;
  // Drops whatever opening the card recorded, so calls.size() equals the number of completed
  // rounds in the loop.
  calls.clear();

  uint32_t& hue = channel0(d).m_pending_color[CConfig::kHue];
  for (uint32_t round = 0; round < 3; round++) {
    hue = 40 + round;
    // Time is in units of 100 ns, so 5000 is 0.5 ms and the two advances make up exactly one 1 ms
    // round. Nothing may be taken after the first of them.
    kernelsim::advance(5000);  // half a round
    ASSERT_TRUE(kernelsim::settle());
    EXPECT_EQ(hue, 40 + round) << "taken before the millisecond passed, round " << round;
    EXPECT_EQ(calls.size(), round) << "round " << round;
    kernelsim::advance(5000);
    ASSERT_TRUE(kernelsim::settle());
    // The thread puts kNoPendingColor back when it takes a value; that is why the same hue is not
    // sent again in the next round.
    EXPECT_EQ(hue, CConfig::kNoPendingColor) << "round " << round;
    ASSERT_EQ(calls.size(), round + 1) << "round " << round;
    EXPECT_EQ(calls.back().control, 'h');
    EXPECT_EQ(calls.back().value, 40 + round);
  }

  // The stop waits for the thread object: the thread ends within its next round.
  int64_t t0 = kernelsim::now();
  kssim::stop_device(d);
  // 10000 units are 1 ms, the length of one round.
  EXPECT_LE(kernelsim::now() - t0, 10000);
  EXPECT_EQ(kernelsim::live_system_threads(), 0u);
  EXPECT_EQ(count_lines(kThreadOut), 1u);
  // With the thread gone nobody takes pending values, so the hue must still read 7 after five more
  // rounds' worth of time.
  hue = 7;
  kernelsim::advance_ms(5);
  EXPECT_EQ(hue, 7u);
}

// A check thread held up in a card access (the API mutex taken elsewhere) does not hold up the
// stop beyond its bound; the thread ends once it gets the mutex, and the remove waits for that.
TEST_F(MixDevice, StopWaitsABoundedTimeForAHeldUpCheckThread) {
  PKSDEVICE d = add_card(0x70B0);
  ASSERT_NE(d, nullptr);
  PKMUTEX api = nullptr;
  ASSERT_NO_FATAL_FAILURE(hold_up_check_thread(d, &api));

  const int64_t t0 = kernelsim::now();
  // The thread is blocked on the mutex this test owns, so a stop that waited without a limit would
  // never return.
  kssim::stop_device(d);
  // 2000000 units of 100 ns are 200 ms of simulated time.
  EXPECT_LE(kernelsim::now() - t0, 2000000) << "the stop waited 200 ms at most";
  EXPECT_EQ(kernelsim::live_system_threads(), 1u) << "the check thread still waits for the mutex";
  EXPECT_EQ(count_lines(kThreadOut), 0u);
  KeReleaseMutex(api, FALSE);
  // The thread ends only after the release above. Waiting for it here lets the removal below start
  // with no check thread left.
  ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(10000000));
  EXPECT_EQ(count_lines(kThreadOut), 1u);
  remove(d);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

// A check thread held up past the removal's bound keeps what it uses: the removal returns within
// its second, the context and the open card stay until the thread has ended, and are then
// released and freed.
TEST_F(MixDevice, RemoveWaitsABoundedTimeAndLeavesTheCardToACheckThreadStillRunning) {
  // The same hold-up as in the stop test, but the mutex is kept through the whole removal, so both
  // bounded waits run out one after the other.
  PKSDEVICE d = add_card(0x7000);
  ASSERT_NE(d, nullptr);
  PKMUTEX api = nullptr;
  ASSERT_NO_FATAL_FAILURE(hold_up_check_thread(d, &api));

  const int64_t t0 = kernelsim::now();
  remove(d);
  // 200 ms for the stop plus 1 s for the removal is 1.2 s, or 12000000 units of 100 ns.
  EXPECT_LE(kernelsim::now() - t0, 12000000) << "the stop waited 200 ms and the removal a second at most";
  EXPECT_EQ(kernelsim::live_blocks(kTagMixDevice), 1u) << "the context stays while the thread runs";
  EXPECT_EQ(kernelsim::live_blocks(kTagIoApi), 1u) << "the card stays open while the thread runs";
  EXPECT_EQ(count_lines(kThreadOut), 0u);
  KeReleaseMutex(api, FALSE);
  ASSERT_TRUE(kernelsim::wait_system_threads_idle_exit(10000000)) << "the thread and the removal's own end";
  EXPECT_EQ(count_lines(kThreadOut), 1u);
  // remove() has long returned, so the context and the card were freed by the work left behind
  // once the thread ended. Code that frees either one earlier would pull it from under the running
  // thread.
  EXPECT_EQ(kernelsim::live_blocks(kTagMixDevice), 0u);
  EXPECT_EQ(kernelsim::live_blocks(kTagIoApi), 0u);
  EXPECT_EQ(kernelsim::live_io_mappings(), 0u);
  EXPECT_TRUE(kernelsim::irql_violations().empty());
}

// started tells that the card is open, not that the device is running: it stays true over a stop.
// The second start therefore prints no new open line and only adds a check thread.
TEST_F(MixDevice, StartOpensTheCardOnceAndStartAfterStopOnlyStartsAFreshCheckThread) {
  PKSDEVICE d = add_device();
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  EXPECT_TRUE(mix(d)->started);
  EXPECT_EQ(count_lines(kOpenLine), 1u);
  EXPECT_EQ(count_lines("tolvane  AVS  CCaptureDevice::DispatchPnpStart "), 1u);
  EXPECT_NE(mix(d)->m_tolvane->m_api_mutex, nullptr);

  kssim::stop_device(d);
  EXPECT_TRUE(mix(d)->started);  // the card stays open
  EXPECT_EQ(kernelsim::live_system_threads(), 0u);

  ASSERT_EQ(start(d), STATUS_SUCCESS);
  EXPECT_EQ(count_lines(kOpenLine), 1u);
  EXPECT_EQ(kernelsim::live_system_threads(), 1u);
  ASSERT_TRUE(kernelsim::settle());
  // Two entry lines in all but one live thread: the second start created a new thread, and the
  // first did not survive the stop.
  EXPECT_EQ(count_lines(kThreadIn), 2u);
}

// The card is opened only when both the raw and the translated list are there; one without the
// other counts as none. The start still reports success, so started is what shows whether a card
// was opened.
TEST_F(MixDevice, StartWithoutResourcesLeavesTheCardClosed) {
  struct Case {
    const char* name;
    bool raw, translated;
  } cases[] = {{"none", false, false}, {"raw only", true, false}, {"translated only", false, true}};
  for (auto& c : cases) {
    PKSDEVICE d = add_device_without_card();
    kssim::ResourceList raw, translated;
    raw.memory(0xF0000000, 0x10000);
    translated.memory(0xF0000000, 0x10000);
    // Each row adds and removes its own device, so the log is emptied to keep the previous row's
    // lines out of the counts.
    kernelsim::clear_dbg_lines();
    EXPECT_EQ(kssim::start_device(d, c.raw ? raw.get() : nullptr, c.translated ? translated.get() : nullptr),
              STATUS_SUCCESS)
        << c.name;
    EXPECT_FALSE(mix(d)->started) << c.name;
    EXPECT_EQ(count_lines(kOpenLine), 0u) << c.name;
    EXPECT_TRUE(kernelsim::dbg_contains(
        "tolvane  AVS  CCaptureDevice::DispatchPnpStart  Parameters.StartDevice.AllocatedResources == NULL "))
        << c.name;
    remove(d);
  }
}

// Removal has to cope with each stage a device can be in, from never started to already stopped.
// live_blocks() without a tag counts blocks of all tags, so one forgotten allocation fails the
// row.
TEST_F(MixDevice, RemoveFreesEverythingStartedOrNot) {
  struct Case {
    const char* name;
    int start;  // 0 never, 1 without resources, 2 with resources, 3 with resources and stopped
  } cases[] = {{"never started", 0}, {"started without resources", 1}, {"started", 2}, {"stopped", 3}};
  for (auto& c : cases) {
    PKSDEVICE d = c.start == 1 ? add_device_without_card() : add_device();
    if (c.start == 1) ASSERT_EQ(kssim::start_device(d), STATUS_SUCCESS);
    if (c.start >= 2) ASSERT_EQ(start(d), STATUS_SUCCESS);
    if (c.start == 3) kssim::stop_device(d);
    remove(d);
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << c.name;
    EXPECT_EQ(kernelsim::live_system_threads(), 0u) << c.name;
    EXPECT_TRUE(kernelsim::device_names().empty()) << c.name;
    EXPECT_TRUE(kernelsim::symbolic_links().empty()) << c.name;
  }
}

// Only a change that enters or leaves D0 does anything. D0 to D1 already counts as power down,
// while D1 to D3 and D2 to D3 print nothing and leave power_down as it was.
TEST_F(MixDevice, PowerTransitions) {
  PKSDEVICE d = add_device();
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  ASSERT_TRUE(kernelsim::settle());  // the check thread has printed its first line
  SideDeviceExtension* ext = mix(d)->m_tolvane->side_extension();
  struct Case {
    DEVICE_POWER_STATE from, to;
    uint8_t flag_before;
    const char* line;  // null: nothing printed
    uint8_t flag_after;
  } cases[] = {
      {PowerDeviceD0, PowerDeviceD3, 0, "tolvane  Power down!", 1},
      {PowerDeviceD3, PowerDeviceD0, 1, "tolvane  Power on!", 0},
      {PowerDeviceD0, PowerDeviceD1, 0, "tolvane  Power down!", 1},
      {PowerDeviceD1, PowerDeviceD3, 1, nullptr, 1},
      {PowerDeviceD2, PowerDeviceD3, 0, nullptr, 0},
      {PowerDeviceD1, PowerDeviceD0, 1, "tolvane  Power on!", 0},
  };
  for (auto& c : cases) {
    // The flag is set by hand so that a row does not depend on the one before. The D2 to D3 row
    // starts from 0 and stays 0, which shows the handler does not touch the flag there.
    ext->power_down = c.flag_before;
    kernelsim::clear_dbg_lines();
    kssim::set_power(d, c.to, c.from);
    auto lines = kernelsim::dbg_lines();
    // The reopen prints lines of its own, so only the last line is compared here; power down must
    // print its single line and nothing else.
    if (c.line && c.to == PowerDeviceD0) {
      // Power-on reopens the card first.
      ASSERT_FALSE(lines.empty());
      EXPECT_EQ(lines.back(), c.line) << c.from << "->" << c.to;
      EXPECT_EQ(count_lines("tolvane  CConfig::imp_open_card  6528  "), 1u) << c.from << "->" << c.to;
    } else if (c.line)
      EXPECT_EQ(lines, std::vector<std::string>{c.line}) << c.from << "->" << c.to;
    else
      EXPECT_TRUE(lines.empty()) << c.from << "->" << c.to;
    EXPECT_EQ(ext->power_down, c.flag_after) << c.from << "->" << c.to;
  }
}

TEST_F(MixDevice, PowerDownPausesPictureControlPollingAndPowerOnResumesIt) {
  PKSDEVICE d = add_device_without_card();
  ASSERT_EQ(kssim::start_device(d), STATUS_SUCCESS);
  ASSERT_TRUE(kernelsim::settle());
  kssim::set_power(d, PowerDeviceD3);
  // While powered down the pending value has to stay in place, not be dropped, so that it takes
  // effect after power-on. Five milliseconds would otherwise have been enough for several rounds.
  uint32_t& brightness = channel0(d).m_pending_color[CConfig::kBrightness];
  brightness = 90;
  kernelsim::advance_ms(5);
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_EQ(brightness, 90u);
  // This card was never opened: power-on has no card to reopen and no API mutex to take.
  kssim::set_power(d, PowerDeviceD0);
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  Power on!"));
  kernelsim::advance_ms(1);
  ASSERT_TRUE(kernelsim::settle());
  // One round after power-on is enough for the value to be taken, even on a card that was never
  // opened.
  EXPECT_EQ(brightness, CConfig::kNoPendingColor);
}

// Runs the power-on in a thread of its own. A kernel mutex can be taken again by the thread that
// owns it, so the same call from the test's thread would not wait at all.
VOID power_on_thread(PVOID device) { kssim::set_power(static_cast<PKSDEVICE>(device), PowerDeviceD0); }

// The card loses its FPGA state while powered down: it comes back with its identification reading
// 0 until one FPGA reset, which only a real reopen gives it.
TEST_F(MixDevice, PowerOnReopensUnderTheApiMutex) {
  PKSDEVICE d = add_device();
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  kssim::set_power(d, PowerDeviceD3);
  cardsim::Card* card = card_of(d);
  const uint32_t resets = card->Resets();
  std::string error;
  // The fault holds until the reset count reaches the number given: with 3 resets so far it is
  // "4", so one more reset clears it.
  ASSERT_TRUE(card->SetFault("id-zero", std::to_string(resets + 1), &error)) << error;
  const LONGLONG opened = mix(d)->m_tolvane->clock_ref.system_time;
  // Moves time on so that a clock reference taken at the reopen differs from the one taken at the
  // first open.
  kernelsim::advance_ms(50);
  PKMUTEX api = mix(d)->m_tolvane->m_api_mutex;
  ASSERT_NE(api, nullptr);
  ASSERT_EQ(KeWaitForSingleObject(api, Executive, KernelMode, FALSE, nullptr), STATUS_SUCCESS);
  HANDLE h = nullptr;
  ASSERT_EQ(PsCreateSystemThread(&h, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, power_on_thread, d), STATUS_SUCCESS);
  // Closes only the handle; the thread goes on running.
  ZwClose(h);
  ASSERT_TRUE(kernelsim::settle());  // the power thread now waits for the mutex
  EXPECT_FALSE(kernelsim::dbg_contains("tolvane  Power on!"));
  EXPECT_EQ(mix(d)->m_tolvane->side_extension()->power_down, 1u);
  EXPECT_EQ(card->Resets(), resets) << "nothing of the reopen before the mutex";
  // A clock reference at or after this moment proves that the reopen ran after the mutex was
  // released.
  const LONGLONG released = kernelsim::now();
  KeReleaseMutex(api, FALSE);
  kernelsim::advance_ms(400);  // the reopen's pauses
  ASSERT_TRUE(kernelsim::settle());
  EXPECT_TRUE(kernelsim::dbg_contains("tolvane  Power on!"));
  EXPECT_EQ(mix(d)->m_tolvane->side_extension()->power_down, 0u);
  // The card was opened again: its FPGA taken out of reset, the clock reference taken anew.
  EXPECT_GT(card->Resets(), resets);
  EXPECT_GE(mix(d)->m_tolvane->clock_ref.system_time, released);
  EXPECT_GT(mix(d)->m_tolvane->clock_ref.system_time, opened);
  EXPECT_EQ(kernelsim::live_system_threads(), 1u);  // the check thread only
}

// Each card has its own context, card access object, side device and check thread. The side-device
// index is the lowest one free: with index 1 still in use, the card added after the first is
// removed gets 0 again.
TEST_F(MixDevice, SecondCardGetsItsOwnContextAndTheNextSideDeviceIndex) {
  PKSDEVICE a = add_device();
  ASSERT_EQ(start(a), STATUS_SUCCESS);
  PKSDEVICE b = add_device();
  ASSERT_EQ(start(b), STATUS_SUCCESS);
  ASSERT_NE(mix(a), mix(b));
  EXPECT_NE(mix(a)->m_tolvane, mix(b)->m_tolvane);
  EXPECT_EQ(mix(a)->m_side_index, 0u);
  EXPECT_EQ(mix(b)->m_side_index, 1u);
  EXPECT_TRUE(has_device("\\Device\\zEV6000_v100-1"));
  EXPECT_TRUE(has_link("\\DosDevices\\zEV6000_v100-1"));
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("dxim")), 2u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("ipam")), 2u);
  EXPECT_EQ(kernelsim::live_system_threads(), 2u);

  // The first card's index is free again once it is removed.
  remove(a);
  PKSDEVICE c = add_device();
  EXPECT_EQ(mix(c)->m_side_index, 0u);
}

TEST_F(MixDevice, FailuresWhileAddingACardLeaveNothingBehind) {
  // Each row makes one step of the add fail. bag_skip is how many bag additions succeed first, so
  // 3 makes the fourth fail. After each failure nothing may remain: no pool block, device name or
  // link.
  struct Case {
    const char* name;
    ULONG tag;  // pool allocation that fails; 0: a bag addition fails
    int bag_skip;
  } cases[] = {
      {"context", PV_FOURCC("dxim"), 0},
      {"card access object", PV_FOURCC("ipam"), 0},
      {"capture device", PV_FOURCC("cdcc"), 0},
      {"audio capture device", PV_FOURCC("dcua"), 0},
      {"video capture device", PV_FOURCC("dcdv"), 0},
      {"bagging the context", 0, 0},
      {"bagging the capture device", 0, 1},
      {"bagging the video device", 0, 3},
  };
  for (auto& c : cases) {
    if (c.tag)
      kernelsim::fail_allocations(c.tag, 1);
    else
      kssim::fail_bag_additions(1, c.bag_skip);
    PKSDEVICE d = nullptr;
    EXPECT_EQ(kssim::add_device(driver_, &d), STATUS_INSUFFICIENT_RESOURCES) << c.name;
    EXPECT_EQ(d, nullptr) << c.name;
    EXPECT_EQ(kernelsim::live_blocks(), 0u) << c.name;
    EXPECT_TRUE(kernelsim::device_names().empty()) << c.name;
    EXPECT_TRUE(kernelsim::symbolic_links().empty()) << c.name;
  }
  // Nothing was left holding a side-device index.
  PKSDEVICE d = add_device();
  EXPECT_EQ(mix(d)->m_side_index, 0u);
}

TEST_F(MixDevice, AddCarriesOnWithoutASideDeviceWhenAllSixtyFourNamesAreTaken) {
  std::vector<PDEVICE_OBJECT> taken;
  // Takes the names ending in 0 to 63, so the driver finds no free index. The digits are plain
  // ASCII, so widening each char gives the right UTF-16 text.
  for (int i = 0; i < 64; i++) {
    std::u16string name = u"\\Device\\zEV6000_v100-";
    for (char ch : std::to_string(i)) name += (char16_t)ch;
    UNICODE_STRING u;
    RtlInitUnicodeString(&u, name.c_str());
    PDEVICE_OBJECT dev = nullptr;
    ASSERT_EQ(IoCreateDevice(nullptr, 0, &u, FILE_DEVICE_UNKNOWN, 0, FALSE, &dev), STATUS_SUCCESS);
    taken.push_back(dev);
  }
  PKSDEVICE d = add_device();
  ASSERT_NE(d, nullptr);
  // The add itself still succeeds and leaves m_side_device null, so code that uses the side device
  // has to allow for null.
  EXPECT_EQ(mix(d)->m_tolvane->m_side_device, nullptr);
  EXPECT_TRUE(kernelsim::symbolic_links().empty());
  // The card's hardware state lives in the side device's extension: without it the start fails.
  EXPECT_FALSE(NT_SUCCESS(start(d)));
  remove(d);
  EXPECT_EQ(kernelsim::live_blocks(), 0u);
  // The test created these devices, so it deletes them itself; removing the card does not.
  for (PDEVICE_OBJECT dev : taken) IoDeleteDevice(dev);
}

// The start succeeds without the thread, so pending picture values stay where they are. The stop
// must then neither wait for a thread nor close a handle that was never opened.
TEST_F(MixDevice, FailedCheckThreadCreationLeavesTheCardWithoutPolling) {
  PKSDEVICE d = add_device();
  kernelsim::fail_thread_creations(1);
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  EXPECT_EQ(kernelsim::live_system_threads(), 0u);
  uint32_t& hue = channel0(d).m_pending_color[CConfig::kHue];
  hue = 3;
  kernelsim::advance_ms(5);
  EXPECT_EQ(hue, 3u);
  kssim::stop_device(d);
  EXPECT_EQ(count_lines(kThreadIn), 0u);
  // TearDown checks that no unopened handle was closed.
}

TEST_F(MixDevice, SideDeviceServesItsOwnRequestsAndPassesOthersToKs) {
  PKSDEVICE d = add_device();
  CTolvaneAPI* tolvane = mix(d)->m_tolvane;
  PDEVICE_OBJECT side = tolvane->m_side_device;
  PDEVICE_OBJECT fdo = d->FunctionalDeviceObject;
  // Size covers the device object together with its extension. As even that is smaller than a
  // SideDeviceExtension, a handler must tell the two devices apart before it reads the extension,
  // or it would read past the end.
  ASSERT_LT(fdo->Size, sizeof(SideDeviceExtension));

  EXPECT_EQ(kssim::create(side).status, STATUS_INSUFFICIENT_RESOURCES);  // not started yet
  // Counts the creates that reached KS. It rises by one for the functional device and must not
  // move for the side device.
  uint64_t ks_creates = kssim::class_driver_requests(IRP_MJ_CREATE);
  EXPECT_EQ(kssim::create(fdo).status, STATUS_OBJECT_NAME_NOT_FOUND);
  EXPECT_EQ(kssim::class_driver_requests(IRP_MJ_CREATE), ks_creates + 1);

  ASSERT_EQ(start(d), STATUS_SUCCESS);
  EXPECT_EQ(kssim::create(side).status, STATUS_SUCCESS);
  EXPECT_EQ(kssim::class_driver_requests(IRP_MJ_CREATE), ks_creates + 1);
  uint64_t ks_closes = kssim::class_driver_requests(IRP_MJ_CLOSE);
  EXPECT_EQ(kssim::close(side).status, STATUS_SUCCESS);
  EXPECT_EQ(kssim::class_driver_requests(IRP_MJ_CLOSE), ks_closes);

  struct Case {
    const char* name;
    ULONG code;
    uint32_t command;
    ULONG length;
    NTSTATUS status;
    ULONG_PTR information;
    uint32_t error, value;
  } cases[] = {
      {"version", IOCTL_SIDE_DEVICE, IOCTL_GET_VERSION, 24, STATUS_SUCCESS, 24, 0, 0x10000},
      {"unlisted command", IOCTL_SIDE_DEVICE, 0x1010, 24, STATUS_SUCCESS, 24, 8, 5},
      {"other control code", 0x222008, IOCTL_GET_VERSION, 24, STATUS_NOT_IMPLEMENTED, 24, 9, 5},
      {"short packet", IOCTL_SIDE_DEVICE, IOCTL_GET_VERSION, 20, STATUS_BUFFER_TOO_SMALL, 0, 0x55, 5},
  };
  for (auto& c : cases) {
    SideIoctlPacket p = {c.command, 0x55, 0, 5, 0, 0};
    kssim::IoResult r = kssim::device_control(side, c.code, &p, c.length, c.length);
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(r.information, c.information) << c.name;
    EXPECT_EQ(p.error, c.error) << c.name;
    EXPECT_EQ(p.value, c.value) << c.name;
  }
  // The refused requests above are counted out again too; a count that stayed up would mean a path
  // that returns without its decrement.
  EXPECT_EQ(tolvane->side_extension()->inflight_requests, 0);

  // After this the side device still exists but refuses requests as it did before the start, and
  // it leaves the packet as sent.
  tolvane->TolvaneStopDevice();
  SideIoctlPacket p = {IOCTL_GET_VERSION, 0x55, 0, 5, 0, 0};
  kssim::IoResult r = kssim::device_control(side, IOCTL_SIDE_DEVICE, &p, 24, 24);
  EXPECT_EQ(r.status, STATUS_INSUFFICIENT_RESOURCES);
  EXPECT_EQ(r.information, 0u);
  EXPECT_EQ(p.error, 0x55u);
}

}  // namespace
