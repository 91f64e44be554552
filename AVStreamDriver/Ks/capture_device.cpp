/*
 * Builds and runs the capture half of the device: a capture object, its audio and video devices,
 * and the KS filter factories through which their pins are opened. Creation has to come first,
 * because the PnP start finds the capture object through the mix device, brings the card up once,
 * loads the picture controls and then lets each half create its factories. When streaming starts,
 * the halves hand a pin's capture request to the shared card object's DMA threads, and a pause
 * takes it back. The video half also owns private pin descriptors, so that stored preferences can
 * shorten the list of formats offered.
 */
#include "AVStreamDriver/Ks/capture_device.h"

#include <algorithm>
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/frame_pump.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"

namespace {

// The line number the open-failure log line reports.
constexpr int kOpenFailedLogLine = 76;

// Adds `item` to the device's bag; an item the bag does not take is freed.
template <class T>
NTSTATUS bag(PKSDEVICE device, T* item) {
  // The object bag may only be changed while the device mutex is held. After a failure the item is
  // already freed, so callers just return and must not touch or delete it again.
  KsAcquireDevice(device);
  NTSTATUS status = KsAddItemToObjectBag(device->Bag, item, delete_bag_item<T>);
  KsReleaseDevice(device);
  if (!NT_SUCCESS(status)) delete item;
  return status;
}

// Creates the filter factories of one capture half, one per channel pair, each over its own copy
// of `descriptor`; keeps their pointers by channel.
NTSTATUS create_factories(PKSDEVICE device, CTolvaneAPI* tolvane, bool video, const KSFILTER_DESCRIPTOR& descriptor,
                          KSFILTER_DESCRIPTOR (&copies)[kMaxCaptureChannels],
                          PKSFILTERFACTORY (&factories)[kMaxCaptureChannels]) {
  // Slots past the last factory created, or after a failure, stay null and so match no real
  // factory in later lookups.
  for (PKSFILTERFACTORY& f : factories) f = nullptr;
  const uint32_t pairs = capture_filter_pairs(tolvane);
  NTSTATUS status = STATUS_SUCCESS;
  KsAcquireDevice(device);
  for (uint32_t ch = 0; ch < pairs && NT_SUCCESS(status); ch++) {
    // The copy is shallow: every channel's descriptor points to the same pin descriptors, so a
    // change to the video half's pin table concerns all its channels.
    copies[ch] = descriptor;
    status = KsCreateFilterFactory(device->FunctionalDeviceObject, &copies[ch], capture_filter_name(video, ch),
                                   nullptr, KSCREATE_ITEM_FREEONSTOP, nullptr, nullptr, &factories[ch]);
  }
  KsReleaseDevice(device);
  return status;
}

}  // namespace

// With several channels configured the card's own count decides, held between 1 and
// kMaxCaptureChannels; a null card or a count of 0 gives 1. With a single channel, enabled
// rendering raises the number to the maximum.
uint32_t capture_filter_pairs(const CTolvaneAPI* tolvane) {
  if (get_channel_count() > 1) {
    const uint32_t n = tolvane ? tolvane->channel_count : 1;
    return n < 1 ? 1 : (n > kMaxCaptureChannels ? kMaxCaptureChannels : n);
  }
  return render_enabled() ? kMaxCaptureChannels : 1;
}

// The condition mirrors the two cases in which capture_filter_pairs can exceed 1. Keep both in
// step, or several factories would be created under one name.
bool capture_filter_names_suffixed() { return get_channel_count() > 1 || render_enabled(); }

// Without suffixes the channel is ignored. With them, a channel outside the table takes the first
// name instead of reading past the end. The strings are literals, so the caller never frees them.
const char16_t* capture_filter_name(bool video, uint32_t channel) {
  static const char16_t* const kVideo[kMaxCaptureChannels] = {u"VUZI_VIDEO_C1", u"VUZI_VIDEO_C2", u"VUZI_VIDEO_C3",
                                                              u"VUZI_VIDEO_C4"};
  static const char16_t* const kAudio[kMaxCaptureChannels] = {u"VUZI_AUDIO_C1", u"VUZI_AUDIO_C2", u"VUZI_AUDIO_C3",
                                                              u"VUZI_AUDIO_C4"};
  if (!capture_filter_names_suffixed()) return video ? u"VUZI_VIDEO" : u"VUZI_AUDIO";
  if (channel >= kMaxCaptureChannels) channel = 0;
  return video ? kVideo[channel] : kAudio[channel];
}

// ---------------------------------------------------------------- CCaptureDevice
CCaptureDevice::CCaptureDevice()
    : m_analog_standard(0), m_procamp{}, m_stream_lock(0), m_audio(nullptr), m_video(nullptr), m_tolvane(nullptr) {
  // Kernel lock objects must stay resident in memory, which the nonpaged allocation in
  // DispatchCreate provides.
  KeInitializeSpinLock(&m_stream_lock);
  for (auto& control : m_procamp)
    for (uint32_t ch = 0; ch < get_channel_count(); ch++) {
      // reset_videoprocamp later replaces only Value, so the manual-only flags set here stay in
      // force.
      control[ch].Value = 128;
      control[ch].Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
      control[ch].Capabilities = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
    }
}

// Needs the mix device's card pointer to be set already, since it is copied here and given to both
// halves. Each object enters the bag before its pointer is published, so an early return leaks
// nothing: what was built is freed with the bag.
NTSTATUS CCaptureDevice::DispatchCreate(PKSDEVICE device) {
  CMixDevice* mix = get_device_context(device);
  auto* capture = new (NonPagedPool, kTagCaptureDevice) CCaptureDevice;
  if (!capture || !NT_SUCCESS(bag(device, capture))) return STATUS_INSUFFICIENT_RESOURCES;
  mix->m_capture_device = capture;
  capture->m_tolvane = mix->m_tolvane;

  auto* audio = new (NonPagedPool, kTagAudioCaptureDevice) CAudioCaptureDevice(device, capture->m_tolvane);
  if (!audio || !NT_SUCCESS(bag(device, audio))) return STATUS_INSUFFICIENT_RESOURCES;
  capture->m_audio = audio;

  auto* video = new (NonPagedPool, kTagVideoCaptureDevice) CVideoCaptureDevice(device, capture->m_tolvane);
  if (!video || !NT_SUCCESS(bag(device, video))) return STATUS_INSUFFICIENT_RESOURCES;
  capture->m_video = video;
  return STATUS_SUCCESS;
}

NTSTATUS CCaptureDevice::DispatchPnpStart(PKSDEVICE device, PIRP, PCM_RESOURCE_LIST translated,
                                          PCM_RESOURCE_LIST untranslated) {
  DbgPrint("tolvane  AVS  %s %d\n\n", "CCaptureDevice::DispatchPnpStart", __LINE__);
  CMixDevice* mix = get_device_context(device);
  CCaptureDevice* capture = mix->m_capture_device;
  CTolvaneAPI* tolvane = mix->m_tolvane;

  {
    // The flag is tested and set under this mutex, so a second start dispatch skips the card's
    // bring-up and goes straight on to the controls and factories.
    KMutexGuard guard(&g_start_stop_mutex);
    if (!mix->started) {
      mix->started = true;
      // A list without a full descriptor carries no resources either.
      if (translated && untranslated && translated->Count && untranslated->Count) {
        // The argument order flips here: the card takes the untranslated list first, while this
        // dispatch receives the translated one first. Only the first full descriptor of each list
        // is used.
        if (tolvane->TolvaneStartDevice(&untranslated->List[0].PartialResourceList,
                                        &translated->List[0].PartialResourceList) != STATUS_SUCCESS) {
          DbgPrint("tolvane  AVS  %s  %d   TolvaneStartDevice  Failed!!!!!\n\n", "CCaptureDevice::DispatchPnpStart",
                   __LINE__);
          return STATUS_INSUFFICIENT_RESOURCES;
        }
        if (!tolvane->TolvaneOpenCard()) {
          DbgPrint("tolvane  AVS  %s  %d   OpenCard Failed!!!!!\n\n", "CCaptureDevice::DispatchPnpStart",
                   kOpenFailedLogLine);
          return STATUS_ADAPTER_HARDWARE_ERROR;
        }
      } else {
        DbgPrint("tolvane  AVS  %s  Parameters.StartDevice.AllocatedResources == NULL \n\n",
                 "CCaptureDevice::DispatchPnpStart");
        // Clearing the flag lets a later start that does carry resources bring the card up.
        mix->started = false;
      }
    }
  }

  // Runs after the start mutex is released; each call takes the card's API mutex itself and turns
  // away channels beyond the table.
  for (uint32_t ch = 0; ch < tolvane->channel_count; ch++) capture->reset_videoprocamp(ch);

  // Audio goes first, and if it fails the video half is not started. Either failure is reported as
  // insufficient resources, whatever the original status was.
  if (!NT_SUCCESS(capture->m_audio->DispatchPnpStart()) || !NT_SUCCESS(capture->m_video->DispatchPnpStart()))
    return STATUS_INSUFFICIENT_RESOURCES;
  return STATUS_SUCCESS;
}

void CCaptureDevice::DispatchPnpRemove(PKSDEVICE device, PIRP) { get_device_context(device)->release_card(); }

// Loads the records from the card's current source rather than setting defaults. The API mutex is
// held for the whole pass, so the source lookup and the four controls are not interleaved with
// other holders.
void CCaptureDevice::reset_videoprocamp(uint32_t channel) {
  CTolvaneAPI* t = m_tolvane;
  // Without the card's SDK object there is no source to read; the records keep their values.
  if (!t || !t->io_api || channel >= kMaxCaptureChannels) return;
  KMutexGuard api(t->m_api_mutex);
  iosdk::CIoAPI* io = t->io_api;
  // Channels map to odd SDK numbers: channel 0 gives 1, channel 1 gives 3, channel 3 gives 7.
  const uint32_t sdk = 2 * channel + 1;
  uint32_t source = 0;
  io->Io_GetVideoSource(sdk, &source);
  for (uint32_t c = 0; c < 4; c++) {
    uint32_t value = 0;
    uint32_t read = iosdk::IOAPI_OK;
    switch (c) {
      case CConfig::kBrightness:
        read = io->Io_GetVideoInputBrightness(source, &value, sdk);
        // A value other than 128 is written back to the same source and channel. The outcome of
        // the write is not checked; the record takes the value read.
        if (read == iosdk::IOAPI_OK && value != 128) io->Io_SetVideoInputBrightness(source, value, sdk);
        break;
      case CConfig::kContrast:
        read = io->Io_GetVideoInputContrast(source, &value, sdk);
        if (read == iosdk::IOAPI_OK && value != 128) io->Io_SetVideoInputContrast(source, value, sdk);
        break;
      case CConfig::kHue:
        read = io->Io_GetVideoInputHue(source, &value, sdk);
        if (read == iosdk::IOAPI_OK && value != 128) io->Io_SetVideoInputHue(source, value, sdk);
        break;
      // The index left over by the three cases is saturation, which goes through CConfig's helpers
      // instead of direct SDK calls.
      default:
        read = CConfig::get_saturation(io, source, &value, sdk);
        if (read == iosdk::IOAPI_OK && value != 128) CConfig::set_saturation(io, source, value, sdk);
        break;
    }
    // A control the card does not serve keeps the record's value.
    if (read == iosdk::IOAPI_OK) m_procamp[c][channel].Value = (LONG)value;
  }
}

// ---------------------------------------------------------------- CAudioCaptureDevice
CAudioCaptureDevice::CAudioCaptureDevice(PKSDEVICE device, CTolvaneAPI* tolvane)
    : m_device(device),
      m_tolvane(tolvane),
      m_count(0),
      m_hardware(nullptr),
      m_stored(nullptr),
      m_read_length(kReadLength),
      m_block_length(kBlockLength),
      m_factories{},
      m_filters{} {
  KeInitializeMutex(&m_pin_mutex, 0);
}

NTSTATUS CAudioCaptureDevice::DispatchPnpStart() {
  // On a device already started the factories exist, and creating them again would register a
  // second set.
  if (m_device->Started) return STATUS_SUCCESS;
  return create_factories(m_device, m_tolvane, false, kAudioFilterDescriptor, m_filters, m_factories);
}

// Returns 0 for an unknown factory too, so the result cannot tell "first channel" from "not
// found". The search is bounded by the card's channels, not by the factories made: on a
// one-channel card with rendering enabled, the additional factories all map to channel 0.
uint32_t CAudioCaptureDevice::channel_of(PKSFILTERFACTORY factory) const {
  const uint32_t n = m_tolvane ? m_tolvane->channel_count : 1;
  for (uint32_t i = 0; i < n && i < kMaxCaptureChannels; i++)
    if (m_factories[i] == factory) return i;
  return 0;
}

void CAudioCaptureDevice::DispatchPnpStop() {
  // The capture side holds no hardware object.
  m_hardware = nullptr;
}

bool CAudioCaptureDevice::GetCardTime(LONGLONG* time) { return m_tolvane->get_card_time(time); }

// The value lives on the shared card object, so it shifts the video stamps made in GetFrame as
// well as the audio ones.
void CAudioCaptureDevice::SetAdjTime(LONGLONG t) { m_tolvane->set_adj_time(t); }

// The request stays with the DMA thread until Pause(true) withdraws it, so it must outlive that
// span. The audio pin calls this before starting its pump and withdraws the request if the pump
// fails.
NTSTATUS CAudioCaptureDevice::Start(CaptureRequest* request) {
  m_read_length = kReadLength;
  {
    KMutexGuard api(m_tolvane->m_api_mutex);
    m_tolvane->TolvaneStartDmaWriteAudioThread(request);
  }
  m_count = 0;
  return STATUS_SUCCESS;
}

// Resuming hands the request back with the same card call as Start, but leaves m_count and
// m_read_length alone. The API mutex is taken only on that path.
NTSTATUS CAudioCaptureDevice::Pause(bool pause, CaptureRequest* request) {
  if (pause) {
    m_tolvane->TolvaneStopDmaWriteAudioThread(request);
  } else {
    KMutexGuard api(m_tolvane->m_api_mutex);
    m_tolvane->TolvaneStartDmaWriteAudioThread(request);
  }
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- CVideoCaptureDevice
CVideoCaptureDevice::CVideoCaptureDevice(PKSDEVICE device, CTolvaneAPI* tolvane)
    : m_device(device),
      m_tolvane(tolvane),
      m_count(0),
      m_hardware(nullptr),
      m_stored(nullptr),
      m_factories{},
      m_current{},
      m_running{},
      m_filters{} {
  KeInitializeMutex(&m_pin_mutex, 0);
  // Builds a private chain from m_filter to m_pins, m_range_list and m_ranges, because
  // prune_data_ranges rewrites it per card. The chain points into this object, so the object must
  // not be copied or moved.
  m_filter = kVideoFilterDescriptor;
  for (uint32_t pin = 0; pin < kVideoPinCount; pin++) {
    m_pins[pin] = kVideoFilterDescriptor.PinDescriptors[pin];
    std::memcpy(m_ranges[pin], video_data_ranges(), sizeof m_ranges[pin]);
    // These pointers stay fixed for good: pruning moves range contents between slots and changes
    // only the count.
    for (uint32_t i = 0; i < kVideoRangeCount; i++) m_range_list[pin][i] = &m_ranges[pin][i].DataRange;
    m_pins[pin].PinDescriptor.DataRanges = m_range_list[pin];
    m_pins[pin].PinDescriptor.DataRangesCount = kVideoRangeCount;
  }
  m_filter.PinDescriptors = m_pins;
}

NTSTATUS CVideoCaptureDevice::DispatchPnpStart() {
  // Must precede create_factories, so that the factories are created over lists already cut down.
  prune_data_ranges();
  if (m_device->Started) return STATUS_SUCCESS;
  return create_factories(m_device, m_tolvane, true, m_filter, m_filters, m_factories);
}

void CVideoCaptureDevice::DispatchPnpStop() { m_hardware = nullptr; }

namespace {

// Whether a range is of the colour space a preference index names.
bool matches_color_space(const KS_BITMAPINFOHEADER& b, uint32_t index) {
  // BI_RGB covers several depths, so the RGB cases test the bit count too. Index 0, no preference,
  // falls to the default and accepts every range.
  switch (index) {
    case 1:
      return b.biCompression == BI_RGB && b.biBitCount == 32;
    case 2:
      return b.biCompression == FOURCC_YUY2;
    case 3:
      return b.biCompression == FOURCC_NV12;
    case 4:
      return b.biCompression == BI_RGB && b.biBitCount == 24;
    case 5:
      return b.biCompression == FOURCC_I420;
    case 6:
      return b.biCompression == FOURCC_YV12;
    default:
      return true;
  }
}

}  // namespace

// For each pin, restores the full list, reads its three preferences and compacts the matching
// ranges to the front of the same array.
void CVideoCaptureDevice::prune_data_ranges() {
  for (uint32_t pin = 0; pin < kVideoPinCount; pin++) {
    // Each start prunes this card's full lists afresh.
    std::memcpy(m_ranges[pin], video_data_ranges(), sizeof m_ranges[pin]);
    // Needed for the early continue below: without it, a pin shortened by an earlier start would
    // keep the old count once its preferences are cleared.
    m_pins[pin].PinDescriptor.DataRangesCount = kVideoRangeCount;

    // Stored preferences come from the card's EEPROM: an index outside its table counts as 0.
    uint32_t space = m_tolvane->pin_preferences[CConfig::kColorSpaceCapture + pin];
    // Each preference kind stores its pins' entries side by side, so adding the pin number to the
    // capture index selects this pin's own.
    uint32_t resolution = m_tolvane->pin_preferences[CConfig::kResolutionCapture + pin];
    uint32_t rate = m_tolvane->pin_preferences[CConfig::kFrameRateCapture + pin];
    if (space > 6) space = 0;
    if (resolution >= 22) resolution = 0;
    if (rate >= 6) rate = 0;
    // Has to follow the bounds checks: on such a card a stored rate of 9 first becomes 0 and then
    // 2. The rate is therefore never 0 here, and these cards always go through the filter loop.
    if (m_tolvane->card_type < 0x7000 && rate < 2) rate = 2;
    if (space == 0 && resolution == 0 && rate == 0) continue;

    uint32_t write = 0;
    for (uint32_t read = 0; read < kVideoRangeCount; read++) {
      // Works on a copy that is stored only if it passes every test. Frame times are in 100-ns
      // units, so the larger one is the slower: a preferred 166667 against a range minimum of
      // 333667 becomes 333667.
      KS_DATARANGE_VIDEO r = m_ranges[pin][read];
      // A preferred rate faster than the range allows gives way to the range's own minimum.
      if (rate != 0)
        r.VideoInfoHeader.AvgTimePerFrame = std::max(kFrameRatePreferences[rate], r.ConfigCaps.MinFrameInterval);
      const KS_BITMAPINFOHEADER& b = r.VideoInfoHeader.bmiHeader;
      if (pin >= m_filter.PinDescriptorsCount) continue;
      if (resolution != 0 &&
          (b.biWidth != kResolutionPreferences[resolution].width || b.biHeight != kResolutionPreferences[resolution].height))
        continue;
      if (!matches_color_space(b, space)) continue;
      // The write index never passes the read index, so no unread range is overwritten. If ranges
      // 0, 2 and 5 match, they land in slots 0, 1 and 2.
      m_ranges[pin][write++] = r;
    }
    // Slots from here on still hold old ranges; the count is what hides them from KS.
    m_pins[pin].PinDescriptor.DataRangesCount = write;
  }
}

uint32_t CVideoCaptureDevice::channel_of(PKSFILTERFACTORY factory) const {
  const uint32_t n = m_tolvane ? m_tolvane->channel_count : 1;
  for (uint32_t i = 0; i < n && i < kMaxCaptureChannels; i++)
    if (m_factories[i] == factory) return i;
  return 0;
}

// Unlike channel_of, this gives a clear answer for a foreign factory. It checks every slot
// regardless of the channel count, and the null test keeps a null factory from matching an empty
// slot.
bool CVideoCaptureDevice::owns(PKSFILTERFACTORY factory) const {
  for (PKSFILTERFACTORY f : m_factories)
    if (f && f == factory) return true;
  return false;
}

// A card time of 0 means there is no frame to deliver. The stamp, duration and mode count are set
// only on success, so after false the caller must not rely on them.
bool CVideoCaptureDevice::GetFrame(CaptureRequest* request) {
  if (!request->destination) return false;
  LONGLONG time = m_tolvane->TolvaneDmaWriteVideo(request);
  if (time == 0) return false;
  CConfig& channel = m_tolvane->channel_config(request);
  // The audio device sets the adjustment on the card's own part.
  request->time_stamp = time + m_tolvane->get_adj_time();
  request->duration = m_tolvane->get_frame_interval(request);
  request->mode_change_count = channel.mode_change_count;
  return true;
}

bool CVideoCaptureDevice::GetCardTime(LONGLONG* time) { return m_tolvane->get_card_time(time); }
bool CVideoCaptureDevice::GetCaptureStart(CaptureRequest* request, LONGLONG* time, LONGLONG* discarded) {
  return m_tolvane->channel_config(request).video_capture_start(time, discarded);
}

NTSTATUS CVideoCaptureDevice::Start(CaptureRequest* request) {
  {
    // The pin mutex is taken before the API mutex. Code that needs both must keep this order, or
    // two threads could each wait for the other.
    KMutexGuard pins(&m_pin_mutex);
    KMutexGuard api(m_tolvane->m_api_mutex);
    m_tolvane->TolvaneStartDmaWriteVideoThread(request);
  }
  m_count = 0;
  return STATUS_SUCCESS;
}

// A resume takes only the API mutex, not the pin mutex as Start does, and leaves m_count running
// on.
NTSTATUS CVideoCaptureDevice::Pause(bool pause, CaptureRequest* request) {
  if (pause) {
    m_tolvane->TolvaneStopDmaWriteVideoThread(request);
  } else {
    KMutexGuard api(m_tolvane->m_api_mutex);
    m_tolvane->TolvaneStartDmaWriteVideoThread(request);
  }
  return STATUS_SUCCESS;
}

// State 2 makes the pin current and enters it in the running table; any other state removes it and
// passes the current role to the first pin left. With A and B entered and B current, removing B
// makes A current.
void CVideoCaptureDevice::update_pins(uint32_t preview, CVideoCapturePin* pin, uint32_t state) {
  if (preview >= kVideoPinCount) return;
  KMutexGuard pins(&m_pin_mutex);
  CVideoCapturePin** table = m_running[preview];
  if (state == 2) {
    // Repeating the state for the current pin must not use up another slot.
    if (m_current[preview] == pin) return;
    m_current[preview] = pin;
    // If the table is full the pin still becomes current, but without a slot it cannot be chosen
    // again as a fallback.
    for (uint32_t i = 0; i < kMaxRunningPins; i++)
      if (!table[i]) {
        table[i] = pin;
        break;
      }
    return;
  }
  m_current[preview] = nullptr;
  // Clears every match, not just the first: a pin made current again after another one holds two
  // slots. Entering A, B, A fills three, and removing A must leave only B.
  for (uint32_t i = 0; i < kMaxRunningPins; i++)
    if (table[i] == pin) table[i] = nullptr;
  // Takes the lowest occupied slot, which need not be the latest pin. With an empty table the
  // current pin stays null.
  for (uint32_t i = 0; i < kMaxRunningPins; i++)
    if (table[i]) {
      m_current[preview] = table[i];
      break;
    }
}
