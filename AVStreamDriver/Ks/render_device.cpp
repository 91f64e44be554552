#include "AVStreamDriver/Ks/render_device.h"

#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/Ks/property_sets.h"
#include "AVStreamDriver/Ks/video_capture_pin.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

namespace {


template <class T>
NTSTATUS bag(PKSDEVICE device, T* item) {
  KsAcquireDevice(device);
  NTSTATUS status = KsAddItemToObjectBag(device->Bag, item, delete_bag_item<T>);
  KsReleaseDevice(device);
  if (!NT_SUCCESS(status)) delete item;
  return status;
}

NTSTATUS create_audio_filter(PKSFILTER filter, PIRP) { return create_filter_object(filter, kTagAudioRenderFilter); }
NTSTATUS create_video_filter(PKSFILTER filter, PIRP) { return create_filter_object(filter, kTagVideoRenderFilter); }

const KSFILTER_DISPATCH kAudioRenderFilterDispatch = {create_audio_filter, nullptr, nullptr, nullptr};
const KSFILTER_DISPATCH kVideoRenderFilterDispatch = {create_video_filter, nullptr, nullptr, nullptr};

KSALLOCATOR_FRAMING_EX make_framing(ULONG flags, ULONG frames, ULONG min_size, ULONG max_size) {
  KSALLOCATOR_FRAMING_EX f;
  std::memset(&f, 0, sizeof f);
  f.CountItems = 1;
  f.OutputCompression = {1, 1, 0};
  KS_FRAMING_ITEM& i = f.FramingItem[0];
  i.MemoryType = KSMEMORY_TYPE_KERNEL_NONPAGED;
  i.BusType = KS_TYPE_DONT_CARE;
  i.Flags = flags;
  i.Frames = frames;
  i.FileAlignment = FILE_BYTE_ALIGNMENT;
  i.PhysicalRange = {0, 0xFFFFFFFF, 1};
  i.FramingRange = {{min_size, max_size, 1}, 0, 0};
  return f;
}

const KSALLOCATOR_FRAMING_EX kAudioRenderFraming =
    make_framing(KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY | KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY, 8, 7680, 7680);
const KSALLOCATOR_FRAMING_EX kVideoRenderFraming =
    make_framing(KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY | KSALLOCATOR_REQUIREMENTF_FRAME_INTEGRITY |
                     KSALLOCATOR_REQUIREMENTF_MUST_ALLOCATE,
                 4, 1048576, 4194304);

KSDATARANGE_AUDIO make_audio_range() {
  KSDATARANGE_AUDIO r;
  std::memset(&r, 0, sizeof r);
  r.DataRange.FormatSize = sizeof(KSDATARANGE_AUDIO);
  r.DataRange.SampleSize = 1920;
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  r.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  r.MaximumChannels = 2;
  r.MinimumBitsPerSample = r.MaximumBitsPerSample = 16;
  r.MinimumSampleFrequency = r.MaximumSampleFrequency = 48000;
  return r;
}
const KSDATARANGE_AUDIO kAudioRenderRange = make_audio_range();

// Video: any uncompressed video; the pin's SetDataFormat does the real check.
KS_DATARANGE_VIDEO make_video_range() {
  KS_DATARANGE_VIDEO r;
  std::memset(&r, 0, sizeof r);
  r.DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO);
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
  return r;
}
const KS_DATARANGE_VIDEO kVideoRenderRange = make_video_range();

const PKSDATARANGE kAudioRanges[] = {const_cast<PKSDATARANGE>(&kAudioRenderRange.DataRange)};
const PKSDATARANGE kVideoRanges[] = {const_cast<PKSDATARANGE>(&kVideoRenderRange.DataRange)};

KSPIN_DESCRIPTOR_EX make_pin(const KSPIN_DISPATCH* dispatch, const PKSDATARANGE* ranges,
                             const KSALLOCATOR_FRAMING_EX* framing, KSPIN_DATAFLOW flow,
                             KSPIN_COMMUNICATION communication, ULONG possible, ULONG necessary) {
  KSPIN_DESCRIPTOR_EX d;
  std::memset(&d, 0, sizeof d);
  d.Dispatch = dispatch;
  d.PinDescriptor.DataRangesCount = 1;
  d.PinDescriptor.DataRanges = ranges;
  d.PinDescriptor.DataFlow = flow;
  d.PinDescriptor.Communication = communication;
  d.PinDescriptor.Category = &PINNAME_CAPTURE;
  d.PinDescriptor.Name = &PINNAME_CAPTURE;
  d.Flags = KSPIN_FLAG_ENFORCE_FIFO | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY;
  d.InstancesPossible = possible;
  d.InstancesNecessary = necessary;
  d.AllocatorFraming = framing;
  return d;
}

const KSPIN_DESCRIPTOR_EX kAudioRenderPins[2] = {
    make_pin(&CAudioRenderPin::kDispatch, kAudioRanges, &kAudioRenderFraming, KSPIN_DATAFLOW_IN,
             KSPIN_COMMUNICATION_BOTH, 1, 0),
    make_pin(nullptr, kAudioRanges, &kAudioRenderFraming, KSPIN_DATAFLOW_OUT, KSPIN_COMMUNICATION_NONE, 0, 0),
};
const KSPIN_DESCRIPTOR_EX kVideoRenderPins[1] = {
    make_pin(&CVideoRenderPin::kDispatch, kVideoRanges, &kVideoRenderFraming, KSPIN_DATAFLOW_IN,
             KSPIN_COMMUNICATION_BOTH, 1, 1),
};
const KSNODE_DESCRIPTOR kAudioRenderNodes[1] = {{nullptr, &KSNODETYPE_DAC, nullptr}};
const KSTOPOLOGY_CONNECTION kAudioRenderConnections[2] = {
    {KSFILTER_NODE, 0, 0, 1},
    {0, 0, KSFILTER_NODE, 1},
};
const GUID kAudioRenderCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_RENDER};
const GUID kVideoRenderCategories[] = {KSCATEGORY_VIDEO, KSCATEGORY_RENDER};

NTSTATUS create_factory(PKSDEVICE device, const KSFILTER_DESCRIPTOR* descriptor, PCWSTR name) {
  if (device->Started) return STATUS_SUCCESS;
  KsAcquireDevice(device);
  NTSTATUS status = KsCreateFilterFactory(device->FunctionalDeviceObject, descriptor, name, nullptr,
                                          KSCREATE_ITEM_FREEONSTOP, nullptr, nullptr, nullptr);
  KsReleaseDevice(device);
  return status;
}

}  // namespace

const KSFILTER_DESCRIPTOR kAudioRenderFilterDescriptor = {
    &kAudioRenderFilterDispatch, &kRenderFilterAutomation, KSFILTER_DESCRIPTOR_VERSION, 0, &KSNAME_Filter,
    2, sizeof(KSPIN_DESCRIPTOR_EX), kAudioRenderPins, 2, kAudioRenderCategories,
    1, sizeof(KSNODE_DESCRIPTOR), kAudioRenderNodes, 2, kAudioRenderConnections,
    nullptr};

const KSFILTER_DESCRIPTOR kVideoRenderFilterDescriptor = {
    &kVideoRenderFilterDispatch, &kRenderFilterAutomation, KSFILTER_DESCRIPTOR_VERSION, 0, &KSNAME_Filter,
    1, sizeof(KSPIN_DESCRIPTOR_EX), kVideoRenderPins, 2, kVideoRenderCategories,
    0, sizeof(KSNODE_DESCRIPTOR), nullptr, 0, nullptr,
    nullptr};

// ---------------------------------------------------------------- CRenderDevice
NTSTATUS CRenderDevice::DispatchCreate(PKSDEVICE device) {
  CMixDevice* mix = get_device_context(device);
  auto* render = new (NonPagedPool, kTagRenderDevice) CRenderDevice;
  if (!render || !NT_SUCCESS(bag(device, render))) return STATUS_INSUFFICIENT_RESOURCES;
  mix->m_playback_device = render;
  render->m_device = device;
  render->m_tolvane = mix->m_tolvane;

  RTL_OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  RtlGetVersion(&version);
  render->m_os_flag = version.dwBuildNumber >= kOsBuild2004 ? kOsFlag2004 : 0;
  ExSetTimerResolution(10000, TRUE);
  DbgPrint("tolvane  %s  OSVer: %d, %d, %d, %d\n\n", "CRenderDevice::DispatchCreate", version.dwMajorVersion,
           version.dwMinorVersion, version.dwBuildNumber, render->m_os_flag);

  auto* audio = new (NonPagedPool, kTagAudioRenderDevice) CAudioRenderDevice;
  if (!audio || !NT_SUCCESS(bag(device, audio))) return STATUS_INSUFFICIENT_RESOURCES;
  audio->m_device = device;
  audio->m_owner = render;
  render->m_audio = audio;
  auto* video = new (NonPagedPool, kTagVideoRenderDevice) CVideoRenderDevice(device, render);
  if (!video || !NT_SUCCESS(bag(device, video))) return STATUS_INSUFFICIENT_RESOURCES;
  render->m_video = video;
  return STATUS_SUCCESS;
}

NTSTATUS CRenderDevice::DispatchPnpStart(PKSDEVICE device, PIRP, PCM_RESOURCE_LIST translated,
                                         PCM_RESOURCE_LIST untranslated) {
  CMixDevice* mix = get_device_context(device);
  CTolvaneAPI* tolvane = mix->m_tolvane;
  {
    KMutexGuard guard(&g_start_stop_mutex);
    if (!mix->started) {
      mix->started = true;
      if (translated && untranslated && translated->Count && untranslated->Count) {
        if (tolvane->TolvaneStartDevice(&untranslated->List[0].PartialResourceList,
                                        &translated->List[0].PartialResourceList) != STATUS_SUCCESS)
          return STATUS_INSUFFICIENT_RESOURCES;
        if (!tolvane->TolvaneOpenCard()) return STATUS_ADAPTER_HARDWARE_ERROR;
      } else {
        DbgPrint("tolvane  AVS  %s  Parameters.StartDevice.AllocatedResources == NULL \n\n",
                 "CRenderDevice::DispatchPnpStart");
        mix->started = false;
      }
    }
  }
  if (!NT_SUCCESS(create_factory(device, &kAudioRenderFilterDescriptor, u"VUZI2_AUDIO")) ||
      !NT_SUCCESS(create_factory(device, &kVideoRenderFilterDescriptor, u"VUZI2_VIDEO")))
    return STATUS_INSUFFICIENT_RESOURCES;
  return STATUS_SUCCESS;
}

void CRenderDevice::DispatchPnpRemove(PKSDEVICE device, PIRP) { get_device_context(device)->release_card(); }

// ---------------------------------------------------------------- CVideoRenderDevice
CVideoRenderDevice::CVideoRenderDevice(PKSDEVICE device, CRenderDevice* owner) : m_device(device), m_owner(owner) {
  KeInitializeMutex(&m_mutex, 0);
}

NTSTATUS CVideoRenderDevice::acquire(CVideoRenderPin* pin, const KS_VIDEOINFOHEADER* format) {
  if (InterlockedCompareExchange(&m_owned, 1, 0) != 0) return STATUS_SHARING_VIOLATION;
  m_format = format;
  const KS_BITMAPINFOHEADER& b = format->bmiHeader;
  const bool rgb = b.biCompression == 0 && (b.biBitCount == 24 || b.biBitCount == 32);
  const bool yuy2 = b.biCompression == FOURCC_YUY2 && b.biBitCount == 16;
  if (!rgb && !yuy2) {
    release();
    return STATUS_INVALID_PARAMETER;
  }
  m_pin = pin;
  return STATUS_SUCCESS;
}

void CVideoRenderDevice::release() {
  m_pin = nullptr;
  m_format = nullptr;
  InterlockedExchange(&m_owned, 0);
}

void CVideoRenderDevice::Start() {
  m_passes = m_out = m_empty = m_full = 0;
  if (m_format)
    DbgPrint("tolvane  %s  %d %d %I64d \n\n", "CVideoRenderDevice::Start", m_format->bmiHeader.biWidth,
             m_format->bmiHeader.biHeight, m_format->AvgTimePerFrame);
  KMutexGuard guard(&m_mutex);
  start_work();
}

void CVideoRenderDevice::start_work() {
  DbgPrint("tolvane  %s  %d\n", "CVideoRenderDevice::start_work", m_worker.m_stop);
  m_worker.start(work, this, "CVideoRenderDevice::start_work");
}

void CVideoRenderDevice::stop_work() { m_worker.stop(); }

void RenderWorker::start(PKSTART_ROUTINE routine, PVOID context, const char* owner) {
  if (!m_stop) return;
  m_stop = 0;
  HANDLE thread = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&thread, THREAD_ALL_ACCESS, nullptr, nullptr, nullptr, routine, context))) {
    m_stop = 1;
    return;
  }
  PVOID object = nullptr;
  if (NT_SUCCESS(ObReferenceObjectByHandle(thread, SYNCHRONIZE, *PsThreadType, KernelMode, &object, nullptr)))
    m_thread = object;
  else
    DbgPrint("tolvane  %s  ObReferenceObjectByHandle  fail...\n", owner);
  ZwClose(thread);
}

void RenderWorker::stop() {
  InterlockedExchange(&m_stop, 1);
  if (!m_thread) return;
  KeWaitForSingleObject(m_thread, Executive, KernelMode, FALSE, nullptr);
  ObDereferenceObject(m_thread);
  m_thread = nullptr;
}

VOID CVideoRenderDevice::work(PVOID context) {
  auto* self = static_cast<CVideoRenderDevice*>(context);
  CTolvaneAPI* t = self->m_owner->m_tolvane;
  {
    KMutexGuard api(t->m_api_mutex);
    uint32_t mode = 0;
    if (!t->io_api || t->io_api->Io_GetVideoMode(&mode, t->get_playback_channel()) != iosdk::IOAPI_OK)
      mode = self->m_format ? get_video_mode(self->m_format) : t->playback_video_mode;
    t->TolvaneStartDmaReadVideo(mode);
  }
  const LONGLONG start = KeQueryInterruptTime();
  LONGLONG next_watch = start + 5000000, next_report = start + 100000000;
  bool reset_due = true;
  while (!self->m_worker.stopping()) {
    CVideoRenderPin* pin = self->m_pin;
    const int result = pin ? pin->work() : kRenderNothing;
    self->m_passes++;
    if (result == kRenderHandedOver) self->m_out++;
    if (result == kRenderNothing) self->m_empty++;
    if (result == kRenderRefused) self->m_full++;
    // Nothing follows the last frame yet: it is handed over once its transfer is done.
    if (result == kRenderNothing) t->finish_playback_transfers(false);
    wait_timer_us(1000);
    const LONGLONG now = KeQueryInterruptTime();
    if (now >= next_watch && t->io_api) {
      KMutexGuard api(t->m_api_mutex);
      if (reset_due) {
        t->io_api->Io_ResetVideoOutput();
        reset_due = false;
        next_watch = now + 20000000;
      } else if (t->io_api->Io_IsVideoOutputChanged()) {
        reset_due = true;
        next_watch = now + 5000000;
      } else {
        next_watch = now + 20000000;
      }
    }
    if (now >= next_report) {
      const CTolvaneAPI::PlaybackStats& s = t->video_stats;
      DbgPrint("tolvane  %s   run_count %d out_count %d  skip %d  resync %d  hw_full %d   hw_empty %d  move %d fast "
               "%d  late %d  data_nr %d  card_nr %d  o:%I64d-%I64d  f:%I64d  l:%I64d  %I64d adj:%I64d\n",
               "CVideoRenderDevice::work", self->m_passes, self->m_out, s.skip, s.resync, self->m_full, self->m_empty,
               0, s.fast, s.late, 0, 0, s.min_lead, s.max_lead, 0LL, 0LL, 0LL, 0LL);
      self->m_passes = self->m_out = self->m_empty = self->m_full = 0;
      next_report = now + 100000000;
    }
  }
  // The stream's last frame is on the card: hand it over, as no later transfer will.
  t->finish_playback_transfers();
  DbgPrint("tolvane  %s  exit  %d\n", "CVideoRenderDevice::work", self->m_worker.stopping());
  PsTerminateSystemThread(STATUS_SUCCESS);
}
