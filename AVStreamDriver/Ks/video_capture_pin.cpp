/*
 * Negotiates the capture and preview pins' video formats and turns finished card frames into
 * stamped KS frames; its last part holds the state, clone and time-base logic of CCapturePinBase.
 * Process() clones the leading frame and hands its memory to the pump, and Interrupt() later turns
 * the pump's completed count into clones to stamp and delete. Both paths walk the same clone list
 * under the capture device's m_stream_lock. Frame times count from a base shared by the running
 * pins of a channel, which a pin must join before its pump starts and leave once it has paused.
 */
#include "AVStreamDriver/Ks/video_capture_pin.h"

#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

namespace {

constexpr ULONG kFormatHeaderSize = sizeof(KSDATAFORMAT);                       // 64
constexpr ULONG kVideoInfoFixed = offsetof(KS_VIDEOINFOHEADER, bmiHeader);      // 48
constexpr ULONG kVideoInfo2Fixed = offsetof(KS_VIDEOINFOHEADER2, bmiHeader);    // 72
constexpr ULONG kRangeHeaderSize = offsetof(KS_DATARANGE_VIDEO, VideoInfoHeader);  // 208
constexpr ULONG kOptionsFlags = KSSTREAM_HEADER_OPTIONSF_SPLICEPOINT | KSSTREAM_HEADER_OPTIONSF_TIMEVALID |
                                KSSTREAM_HEADER_OPTIONSF_DURATIONVALID;  // 0x111

// Subtracting as unsigned keeps the most negative LONG defined: -2147483648 becomes 2147483648,
// while a signed negation would overflow.
uint32_t magnitude(LONG v) { return v < 0 ? 0u - (uint32_t)v : (uint32_t)v; }

const char* format_name(DWORD compression) {
  switch (compression) {
    case FOURCC_YUY2:
      return "YUY2";
    case FOURCC_NV12:
      return "NV12";
    case FOURCC_YV12:
      return "YV12";
    case FOURCC_I420:
      return "I420";
    default:
      return "";
  }
}

// Length of a video-info header of `fixed` bytes before a bitmap header of `biSize` bytes, when
// that bitmap header is whole and the header fits in `available` bytes; 0 otherwise.
ULONG header_length(ULONG fixed, DWORD biSize, ULONG available) {
  // The second test stops the sum from wrapping. With fixed at 48, a biSize of 0xFFFFFFF0 would
  // add up to 32 and seem to fit.
  if (biSize < sizeof(KS_BITMAPINFOHEADER) || biSize > 0xFFFFFFFFu - fixed) return 0;
  ULONG length = fixed + biSize;
  return length <= available ? length : 0;
}


CVideoCapturePin* pin_object(PKSPIN pin) { return static_cast<CVideoCapturePin*>(pin->Context); }

}  // namespace

const KSPIN_DISPATCH CVideoCapturePin::kCaptureDispatch = {
    CVideoCapturePin::DispatchCreate,    nullptr, CVideoCapturePin::DispatchProcess, nullptr,
    CVideoCapturePin::DispatchSetFormat, CVideoCapturePin::DispatchSetState,
    nullptr,                             nullptr, nullptr,
    nullptr};
// Differs from the capture table in its create routine alone, which marks the object as a preview
// pin after the common creation.
const KSPIN_DISPATCH CVideoCapturePin::kPreviewDispatch = {
    CVideoCapturePin::DispatchCreate_preview, nullptr, CVideoCapturePin::DispatchProcess, nullptr,
    CVideoCapturePin::DispatchSetFormat,      CVideoCapturePin::DispatchSetState,
    nullptr,                                  nullptr, nullptr,
    nullptr};

// ---------------------------------------------------------------- construction
CVideoCapturePin::CVideoCapturePin(PKSPIN pin, CMixDevice* mix, CCaptureDevice* capture)
    : CCapturePinBase(pin, capture),
      m_video(capture ? capture->m_video : nullptr),
      m_fifo_a(&mix->m_video_fifo_a),
      m_fifo_b(&mix->m_video_fifo_b),
      m_fifo_audio(&mix->m_audio_fifo),
      m_preview(0),
      m_header(nullptr),
      m_synthesis_buffer(nullptr),
      m_first_completion(false),
      m_drop_count(0),
      m_discontinuities(0),
      m_time_base_set(false),
      m_first_time(0),
      m_last_time(0),
      m_run_start(0) {
  KeInitializeMutex(&m_state_mutex, 0);
  m_pump.set_stores(m_fifo_b, m_fifo_a);
  m_pump.init(this, kMaxFrameSize);
  if (CTolvaneAPI* t = capture ? capture->m_tolvane : nullptr) {
    // The preferences are copied into the request once, at creation. A later change of the
    // device's table does not reach this pin through here.
    CaptureRequest& r = m_pump.request();
    for (uint32_t i = 0; i < 6; i++) r.preferences[i] = t->pin_preferences[i];
  }
}

CVideoCapturePin::~CVideoCapturePin() {
  // A pin destroyed while it still counts as running must leave, or the channel's count would not
  // return to zero and the next run would keep the old base. After a normal STOP this does
  // nothing.
  leave_time_base();
  if (m_synth) delete m_synth;
  if (m_clock) m_clock->Release();
}

NTSTATUS CVideoCapturePin::DispatchCreate(PKSPIN pin, PIRP) {
  PKSFILTER filter = KsPinGetParentFilter(pin);
  PKSFILTERFACTORY factory = KsFilterGetParentFilterFactory(filter);
  DbgPrint("tolvane  %s  PKSFILTERFACTORY:%p  PKSFILTER:%p  PKSPIN:%p\n", "CVideoCapturePin::DispatchCreate",
           (void*)factory, (void*)filter, (void*)pin);
  PKSDEVICE device = KsPinGetDevice(pin);
  CMixDevice* mix = get_device_context(device);
  CCaptureDevice* capture = get_capture_device(device);
  if (card_let_go(capture ? capture->m_tolvane : nullptr)) return STATUS_NO_SUCH_DEVICE;
  auto* object = new (NonPagedPool, kTagVideoPin) CVideoCapturePin(pin, mix, capture);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  // The request's channel comes from the filter factory the pin belongs to. It later selects the
  // time base that this pin shares.
  if (capture && capture->m_video) object->m_pump.request().channel = capture->m_video->channel_of(factory);

  NTSTATUS status = KsAddItemToObjectBag(pin->Bag, object, delete_bag_item<CVideoCapturePin>);
  if (!NT_SUCCESS(status)) {
    // The bag did not take the object, so it is freed here. The failures further down return
    // without a delete because the bag owns it by then.
    delete object;
    return status;
  }
  pin->Context = object;
  // Without both pump buffers the pin could never run: it is not created.
  if (!object->m_pump.buffer_a() || !object->m_pump.buffer_b()) return STATUS_INSUFFICIENT_RESOURCES;
  // Must succeed before the framing below, which reads biSizeImage through m_header.
  if (!object->CaptureVideoInfoHeader()) return STATUS_INSUFFICIENT_RESOURCES;

  // The pin's own framing: two frames of exactly the negotiated image size.
  status = set_exact_framing(pin, object->m_header->bmiHeader.biSizeImage);
  if (!NT_SUCCESS(status)) return status;

  pin->StreamHeaderSize = kStreamHeaderSize;
  return STATUS_SUCCESS;
}

NTSTATUS CVideoCapturePin::DispatchCreate_preview(PKSPIN pin, PIRP irp) {
  NTSTATUS status = DispatchCreate(pin, irp);
  if (!NT_SUCCESS(status)) return status;
  // Set after the shared creation, which leaves 0. The mark makes CompleteMappings() send frames
  // without time stamps and tells update_pins() which kind of pin it is given.
  pin_object(pin)->m_preview = 1;
  DbgPrint("tolvane  %s  %d\n", "CVideoCapturePin::DispatchCreate_preview", __LINE__);
  return status;
}

// The object bag's free routine for the header copies. KS calls it when the bag lets go of a
// block.
VOID CVideoCapturePin::Cleanup_header(PVOID block) {
  DbgPrint("tolvane  AVS ExFree %s, %d, 0x%p\n", "CVideoCapturePin::Cleanup_header", __LINE__, block);
  ExFreePool(block);
}

// Brings both video-info forms to the shorter one, so the rest of the pin reads a single layout. A
// format of another kind leaves m_header as it is, which on a new pin is null and makes creation
// fail. Null also stands for a truncated header or lack of memory; m_header then keeps its old
// value.
KS_VIDEOINFOHEADER* CVideoCapturePin::CaptureVideoInfoHeader() {
  const KSDATAFORMAT* format = m_pin->ConnectionFormat;
  const auto* base = reinterpret_cast<const uint8_t*>(format);
  const ULONG available = format->FormatSize > kFormatHeaderSize ? format->FormatSize - kFormatHeaderSize : 0;
  const bool info2 = IsEqualGUID(format->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO2);
  if (!info2 && !IsEqualGUID(format->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO)) return m_header;

  const ULONG fixed = info2 ? kVideoInfo2Fixed : kVideoInfoFixed;
  if (available < fixed + sizeof(KS_BITMAPINFOHEADER)) return nullptr;
  const auto* bmi = reinterpret_cast<const KS_BITMAPINFOHEADER*>(base + kFormatHeaderSize + fixed);
  const ULONG length = header_length(fixed, bmi->biSize, available);
  if (!length) return nullptr;
  // The longer form's extra fields are left out: with a biSize of 40 the source header takes 72 +
  // 40 = 112 bytes and the copy 48 + 40 = 88.
  const ULONG size = kVideoInfoFixed + bmi->biSize;
  auto* copy = static_cast<KS_VIDEOINFOHEADER*>(ExAllocatePoolWithTag(NonPagedPool, size, kTagVideoFormat));
  if (!copy) return nullptr;
  // rcSource, rcTarget, dwBitRate, dwBitErrorRate and AvgTimePerFrame share their place in both forms.
  std::memcpy(copy, base + kFormatHeaderSize, kVideoInfoFixed);
  // Copied separately because the bitmap header starts at 72 in the longer form and at 48 in the
  // copy.
  std::memcpy(&copy->bmiHeader, bmi, bmi->biSize);
  if (info2) DbgPrint("tolvane  %s  VIDEOINFOHEADER2\n", "CVideoCapturePin::CaptureVideoInfoHeader");
  // Earlier copies are not freed on a change of format but stay in the bag, so a pointer such as
  // the request's video_info does not dangle when m_header moves on.
  if (!NT_SUCCESS(KsAddItemToObjectBag(m_pin->Bag, copy, Cleanup_header))) {
    DbgPrint("tolvane  AVS  ExFree %s, %d, 0x%p\n\n", "CVideoCapturePin::CaptureVideoInfoHeader", __LINE__,
             (void*)copy);
    ExFreePool(copy);
    return nullptr;
  }
  m_header = copy;
  return copy;
}

// ---------------------------------------------------------------- format negotiation
NTSTATUS CVideoCapturePin::DispatchSetFormat(PKSPIN pin, PKSDATAFORMAT oldFormat, PKSMULTIPLE_ITEM,
                                             const KSDATARANGE* dataRange, const KSATTRIBUTE_LIST*) {
  const KSDATAFORMAT* format = pin->ConnectionFormat;
  const auto* base = reinterpret_cast<const uint8_t*>(format);
  // The size test belongs to the kind: a format that names a specifier but is shorter than its
  // structure matches neither and is turned down before a field behind the KS header is read.
  const bool info = IsEqualGUID(format->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO) &&
                    format->FormatSize >= sizeof(KS_DATAFORMAT_VIDEOINFOHEADER);
  const bool info2 = IsEqualGUID(format->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO2) &&
                     format->FormatSize >= sizeof(KS_DATAFORMAT_VIDEOINFOHEADER2);
  if (!info && !info2) return STATUS_NO_MATCH;

  const ULONG fixed = info ? kVideoInfoFixed : kVideoInfo2Fixed;
  const auto* bmi = reinterpret_cast<const KS_BITMAPINFOHEADER*>(base + kFormatHeaderSize + fixed);
  // biSize comes from the caller and decides how much CaptureVideoInfoHeader() copies. FormatSize
  // minus 64 cannot wrap, as the size was tested above.
  if (!header_length(fixed, bmi->biSize, format->FormatSize - kFormatHeaderSize)) return STATUS_INVALID_PARAMETER;

  // The matched range must be of the same kind, whole.
  const KS_BITMAPINFOHEADER* range_bmi;
  if (info) {
    if (dataRange->FormatSize < sizeof(KS_DATARANGE_VIDEO) ||
        !IsEqualGUID(dataRange->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO))
      return STATUS_NO_MATCH;
    range_bmi = &reinterpret_cast<const KS_DATARANGE_VIDEO*>(dataRange)->VideoInfoHeader.bmiHeader;
  } else {
    if (dataRange->FormatSize < sizeof(KS_DATARANGE_VIDEO2) ||
        !IsEqualGUID(dataRange->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO2))
      return STATUS_NO_MATCH;
    range_bmi = &reinterpret_cast<const KS_DATARANGE_VIDEO2*>(dataRange)->VideoInfoHeader.bmiHeader;
  }
  // Size and compression must equal the matched range's exactly; no scaling is offered here.
  if (bmi->biWidth != range_bmi->biWidth || bmi->biHeight != range_bmi->biHeight ||
      bmi->biCompression != range_bmi->biCompression)
    return STATUS_NO_MATCH;
  // The frame interval must lie in the range's: 0 or a tiny one would spin the frame worker, a
  // huge one overflow its waits. A format that followed the input keeps the follow request's
  // interval whatever size it took.
  const KS_VIDEO_STREAM_CONFIG_CAPS& caps = info ? reinterpret_cast<const KS_DATARANGE_VIDEO*>(dataRange)->ConfigCaps
                                                 : reinterpret_cast<const KS_DATARANGE_VIDEO2*>(dataRange)->ConfigCaps;
  // Read through the shorter form for both kinds, which works because the interval sits at the
  // same offset in each.
  const LONGLONG interval = reinterpret_cast<const KS_VIDEOINFOHEADER*>(base + kFormatHeaderSize)->AvgTimePerFrame;
  const LONGLONG shortest = caps.MinFrameInterval < kFollowInputInterval ? caps.MinFrameInterval : kFollowInputInterval;
  if (interval < shortest || interval > caps.MaxFrameInterval) return STATUS_INVALID_PARAMETER;

  uint32_t pixels = 0, bytes = 0;
  // Each product is checked for 32-bit overflow before the next uses it. 1920 x 1080 gives 2073600
  // pixels and, at 16 bits, 4147200 bytes; a smaller biSizeImage is refused, as the frames are
  // sized by that field.
  if (!checked_multiply((uint32_t)bmi->biWidth, magnitude(bmi->biHeight), pixels) ||
      !checked_multiply(pixels, bmi->biBitCount / 8u, bytes) || bmi->biSizeImage < bytes)
    return STATUS_INVALID_PARAMETER;

  // An old format means an open pin is changing. It must be stopped, since a running pump works
  // from the header. At opening there is no object yet, and DispatchCreate makes the first copy.
  if (oldFormat) {
    if (pin->DeviceState != KSSTATE_STOP) return STATUS_INVALID_DEVICE_STATE;
    CVideoCapturePin* object = pin_object(pin);
    if (object && !object->CaptureVideoInfoHeader()) return STATUS_INSUFFICIENT_RESOURCES;
  }
  const auto* fixed_part = reinterpret_cast<const KS_VIDEOINFOHEADER*>(base + kFormatHeaderSize);
  if (info)
    DbgPrint("tolvane  %s  %s  %d %d %I64d \n\n", "CVideoCapturePin::DispatchSetFormat",
             format_name(bmi->biCompression), (int)bmi->biWidth, (int)bmi->biHeight,
             (long long)(fixed_part->AvgTimePerFrame / 10000));
  else
    DbgPrint("tolvane  %s  %d %d %I64d \n\n", "CVideoCapturePin::DispatchSetFormat", (int)bmi->biWidth,
             (int)bmi->biHeight, (long long)(fixed_part->AvgTimePerFrame / 10000));
  return STATUS_SUCCESS;
}

// Both handlers do the same work. The last argument picks which preference, capture or preview,
// decides on following the input.
NTSTATUS CVideoCapturePin::IntersectHandler_capture(PVOID filter, PIRP irp, PKSP_PIN pin, PKSDATARANGE callerRange,
                                                    PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data,
                                                    PULONG dataLength) {
  return IntersectHandler(filter, irp, pin, callerRange, descriptorRange, bufferLength, data, dataLength, 0);
}

NTSTATUS CVideoCapturePin::IntersectHandler_preview(PVOID filter, PIRP irp, PKSP_PIN pin, PKSDATARANGE callerRange,
                                                    PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data,
                                                    PULONG dataLength) {
  return IntersectHandler(filter, irp, pin, callerRange, descriptorRange, bufferLength, data, dataLength, 1);
}

// Answers with a format made of the descriptor's 64-byte header and the caller's own video-info
// header, once the two ranges agree in kind, flags and capabilities. If the caller asks to follow
// the input, the card's current mode replaces its size. The image size is then worked out here,
// not taken from the caller.
NTSTATUS CVideoCapturePin::IntersectHandler(PVOID filter, PIRP, PKSP_PIN, PKSDATARANGE callerRange,
                                            PKSDATARANGE descriptorRange, ULONG bufferLength, PVOID data,
                                            PULONG dataLength, uint32_t preview) {
  const bool info = IsEqualGUID(callerRange->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO) &&
                    callerRange->FormatSize >= sizeof(KS_DATARANGE_VIDEO);
  const bool info2 = IsEqualGUID(callerRange->Specifier, KSDATAFORMAT_SPECIFIER_VIDEOINFO2) &&
                     callerRange->FormatSize >= sizeof(KS_DATARANGE_VIDEO2);
  if (!info && !info2) return STATUS_NO_MATCH;
  // The descriptor's range must be of the caller's kind, whole.
  if (descriptorRange->FormatSize < (info ? sizeof(KS_DATARANGE_VIDEO) : sizeof(KS_DATARANGE_VIDEO2)) ||
      !IsEqualGUID(descriptorRange->Specifier, callerRange->Specifier))
    return STATUS_NO_MATCH;

  // Both kinds share the layout up to their video-info header.
  const auto* caller = reinterpret_cast<const KS_DATARANGE_VIDEO*>(callerRange);
  const auto* own = reinterpret_cast<const KS_DATARANGE_VIDEO*>(descriptorRange);
  if (caller->bFixedSizeSamples != own->bFixedSizeSamples ||
      caller->bTemporalCompression != own->bTemporalCompression ||
      caller->StreamDescriptionFlags != own->StreamDescriptionFlags ||
      caller->MemoryAllocationFlags != own->MemoryAllocationFlags ||
      std::memcmp(&caller->ConfigCaps, &own->ConfigCaps, sizeof(KS_VIDEO_STREAM_CONFIG_CAPS)) != 0)
    return STATUS_NO_MATCH;

  const auto* caller_base = reinterpret_cast<const uint8_t*>(callerRange);
  const ULONG fixed = info ? kVideoInfoFixed : kVideoInfo2Fixed;
  const auto* caller_bmi = reinterpret_cast<const KS_BITMAPINFOHEADER*>(caller_base + kRangeHeaderSize + fixed);
  // The offset of 208 can be taken off without wrapping, since the caller's range was found to be
  // at least a whole structure. The length then covers the fixed part and the bitmap header: 48 +
  // 40 = 88 for the common form, giving a result of 152 bytes.
  const ULONG length = header_length(fixed, caller_bmi->biSize, callerRange->FormatSize - kRangeHeaderSize);
  if (!length) return STATUS_INVALID_PARAMETER;
  const ULONG result_length = kFormatHeaderSize + length;

  *dataLength = result_length;
  // An empty buffer is KS asking for the size. The length was stored just before, and
  // STATUS_BUFFER_OVERFLOW tells it to call again with that much room.
  if (bufferLength == 0) return STATUS_BUFFER_OVERFLOW;
  if (bufferLength < result_length) return STATUS_BUFFER_TOO_SMALL;

  auto* out = static_cast<uint8_t*>(data);
  std::memcpy(out, descriptorRange, kFormatHeaderSize);
  auto* result = reinterpret_cast<KSDATAFORMAT*>(out);
  // The copied header still holds the range's size, which is larger than the format built here, so
  // it is replaced.
  result->FormatSize = result_length;
  std::memcpy(out + kFormatHeaderSize, caller_base + kRangeHeaderSize, length);
  auto* bmi = reinterpret_cast<KS_BITMAPINFOHEADER*>(out + kFormatHeaderSize + fixed);
  // AvgTimePerFrame sits at the same place in both header forms.
  auto* fixed_part = reinterpret_cast<KS_VIDEOINFOHEADER*>(out + kFormatHeaderSize);

  // The follow interval asks for the input's mode. If the card gives none, the caller's width,
  // height and interval stay as they were.
  if (info && fixed_part->AvgTimePerFrame == kFollowInputInterval) {
    iosdk::VideoModeInfo mode;
    mode.width = (uint32_t)bmi->biWidth;
    mode.height = (uint32_t)bmi->biHeight;
    mode.frame_period = (uint32_t)fixed_part->AvgTimePerFrame;
    if (get_card_video_mode(static_cast<PKSFILTER>(filter), &mode, preview)) {
      bmi->biWidth = (LONG)mode.width;
      bmi->biHeight = (LONG)mode.height;
      fixed_part->AvgTimePerFrame = mode.frame_period;
    }
  }

  // A caller's header may name any size: one whose image does not fit 32 bits is refused.
  // Every product is checked before it is formed.
  if (bmi->biWidth < 0) return STATUS_INVALID_PARAMETER;
  // Rows are rounded up to 4 bytes. A width of 1366 at 24 bits is 32784 bits, rounded to 32800, so
  // 4100 bytes instead of 4098. The product is formed in 64 bits, where it fits for the 16-bit
  // depth.
  const int64_t stride = (((int64_t)bmi->biWidth * bmi->biBitCount + 31) & ~(int64_t)31) / 8;
  const int64_t height = (int64_t)magnitude(bmi->biHeight);
  // Divides instead of multiplying, so the test itself cannot overflow. The height is tested first
  // because an empty image would divide by zero.
  if (height != 0 && stride > 0xFFFFFFFFll / height) return STATUS_INVALID_PARAMETER;
  const int64_t image = stride * height;
  if (image > 0xFFFFFFFFll) return STATUS_INVALID_PARAMETER;
  bmi->biSizeImage = (DWORD)image;
  result->SampleSize = (ULONG)image;
  return STATUS_SUCCESS;
}

// Fills in the mode of the live input and returns true, or returns false when the preference fixes
// a resolution, the card is absent or no usable signal is there. On false the caller's values in
// info are unchanged.
bool get_card_video_mode(PKSFILTER filter, iosdk::VideoModeInfo* info, uint32_t preview) {
  if (!filter) {
    DbgPrint("tolvane  %s\n", "Filter");
    return false;
  }
  CCaptureDevice* capture = get_capture_device(KsFilterGetDevice(filter));
  if (!capture || !capture->m_tolvane) return false;
  CTolvaneAPI* t = capture->m_tolvane;
  const uint32_t kind = preview ? 1 : 0;
  // The pruning's rule: an index outside the table (22 or more) counts as 0, "follow the input".
  const uint32_t resolution = t->pin_preferences[CConfig::kResolutionCapture + kind];
  if (resolution != 0 && resolution < 22) return false;
  if (!t->io_api) return false;

  // Held until the function returns, so the source, status and mode below are asked in one
  // unbroken sequence.
  KMutexGuard api(t->m_api_mutex);
  const uint32_t channel = capture->m_video ? capture->m_video->channel_of(KsFilterGetParentFilterFactory(filter)) : 0;
  // Channel 0 becomes 1, channel 1 becomes 3: the calls below take the odd numbers for capture.
  const uint32_t sdk = 2 * channel + 1;
  iosdk::CIoAPI* io = t->io_api;
  uint32_t source = 0, status = 0, ready = 0;
  // The source comes first, as the input status is asked for that source. Without a signal or
  // before the capture is ready, the mode is not read.
  io->Io_GetVideoSource(sdk, &source);
  io->Io_GetChannelInputStatus(source, sdk, &status);
  io->Io_IsVideoCaptureReady(sdk, &ready);
  if (!status || !ready) return false;
  uint32_t mode = 0;
  io->Io_GetVideoMode(&mode, sdk);
  // Saved because GetVideoModeInfo writes into the same structure.
  const uint32_t requested = info->frame_period;
  io->GetVideoModeInfo(mode, sdk, info);
  uint32_t rate = t->pin_preferences[CConfig::kFrameRateCapture + kind];
  // A rate preference from 1 to 5 picks a frame period from the table. With 0 or an index outside
  // it, the caller's period is put back, so the size follows the input while the interval stays
  // the requested one.
  info->frame_period = rate != 0 && rate < 6 ? (uint32_t)kFrameRatePreferences[rate] : requested;
  return true;
}

// ---------------------------------------------------------------- states
NTSTATUS CVideoCapturePin::DispatchSetState(PKSPIN pin, KSSTATE to, KSSTATE from) {
  return pin_object(pin)->SetState(to, from);
}

NTSTATUS CVideoCapturePin::SetState(KSSTATE to, KSSTATE from) {
  // Serialises transitions, as change_state() tests and changes m_pump_state and m_acquired
  // without a lock of its own.
  KMutexGuard state(&m_state_mutex);
  const NTSTATUS status = change_state(to, from);
  // Reported after a failed transition as well, since a failure can still have stopped or started
  // the pump; m_pump_state holds what was reached.
  if (m_video) m_video->update_pins(m_preview, this, m_pump_state);
  return status;
}

void CVideoCapturePin::clear_acquire_counters() {
  m_frames_completed = 0;
  // Both go to zero together. The base is the count at the pump's start, and a stale one would
  // raise the next run's drop count.
  m_drop_count = m_drop_base = 0;
}

NTSTATUS CVideoCapturePin::pause_from_run() {
  const NTSTATUS status = Pause(true);
  // Set on success alone; otherwise the state stays at running. In both cases change_state() goes
  // on to stop the pump.
  if (NT_SUCCESS(status)) m_pump_state = kPumpPaused;
  return status;
}

void CVideoCapturePin::reset_run_times() {
  m_run_start = now_100ns();
  // Without a base the first frame of the run is not compared with the previous run's last one, so
  // the pause between runs is not counted as a discontinuity.
  m_time_base_set = false;
  m_last_time = 0;
}

NTSTATUS CVideoCapturePin::Acquire() {
  // The previous synthesizer is dropped first, as its kind and bit count belong to the format of
  // the last acquire.
  delete m_synth;
  m_synth = nullptr;
  const KS_BITMAPINFOHEADER& b = m_header->bmiHeader;
  m_pump.set_format_code(b.biCompression);
  // 32-bit RGB gets its own drawing mode, with the flag true for a height of zero or more, which
  // in a bitmap header means bottom-up rows. Other formats take the YUV kind.
  if (b.biCompression == BI_RGB && b.biBitCount == 32)
    m_synth = new (NonPagedPool, kTagSynthRgb) CImageSynthesizer(CImageSynthesizer::kRgb, b.biHeight >= 0);
  else
    m_synth = new (NonPagedPool, kTagSynthYuv) CImageSynthesizer(CImageSynthesizer::kYuv, false);
  if (m_synth) m_synth->SetBitCount(b.biBitCount);
  if (CTolvaneAPI* t = m_capture ? m_capture->m_tolvane : nullptr) {
    KMutexGuard api(t->m_api_mutex);
    t->check_card_reset();
  }
  // A failed allocation is reported here. change_state() then leaves m_acquired unset, and m_synth
  // is already null.
  return m_synth ? STATUS_SUCCESS : STATUS_INSUFFICIENT_RESOURCES;
}

// Fills the request for a new run, gives it to the device and then starts the pump. The counters
// that are compared with the pump's own are reset first, because the pump counts from zero again
// at each start.
NTSTATUS CVideoCapturePin::Start() {
  CaptureRequest& r = m_pump.request();
  m_completed_seen = 0;
  r.video_info = m_header;
  r.video_mode = get_video_mode(m_header);
  r.read_count = 0;
  // Tested before the device gets the request, so this failure has nothing to undo.
  if (!r.scratch[0] || !r.scratch[1]) return STATUS_INSUFFICIENT_RESOURCES;
  r.clone_count = 0;
  r.frame_interval = m_header->AvgTimePerFrame;
  r.first_frame = 1;
  r.pin = this;
  m_first_completion = true;
  m_drop_base = m_drop_count;  // the pump counts from its start
  const KS_BITMAPINFOHEADER& b = m_header->bmiHeader;
  DbgPrint("tolvane  %p  %s  %s  %s:%d  %d %d %I64d \n\n", (void*)this, "CVideoCapturePin::Start",
           m_preview ? "Preview Pin" : "Capture Pin", format_name(b.biCompression), (int)b.biBitCount,
           (int)b.biWidth, (int)b.biHeight, (long long)m_header->AvgTimePerFrame);
  m_pump.mark_run();
  // The device gets the request before the pump starts. If the pump then fails, the pause below
  // takes the request back, as the DMA thread would otherwise go on using it.
  if (m_video) m_video->Start(&r);
  const NTSTATUS status =
      m_pump.Start(m_synth, m_header->AvgTimePerFrame, (uint32_t)b.biWidth, magnitude(b.biHeight), b.biSizeImage);
  // A pump that did not start leaves no request with the DMA thread.
  if (!NT_SUCCESS(status) && m_video) m_video->Pause(true, &r);
  return status;
}

NTSTATUS CVideoCapturePin::Pause(bool pause) {
  // The pump is switched ahead of the device in both directions. Its result is not looked at; the
  // status is the device's, or success when there is no video device.
  m_pump.Pause(pause);
  return m_video ? m_video->Pause(pause, &m_pump.request()) : STATUS_SUCCESS;
}

// ---------------------------------------------------------------- frames
NTSTATUS CVideoCapturePin::DispatchProcess(PKSPIN pin) { return pin_object(pin)->Process(); }

// Null because this pin has no use for the length of the leading frame, which process_frames() can
// publish.
NTSTATUS CVideoCapturePin::Process() { return process_frames(m_pump, nullptr); }

// Finishes up to count clones in list order: fills in size, time, flags and frame numbers, then
// deletes each so KS can return the frame. The stream lock keeps process_frames() from changing
// the list meanwhile.
void CVideoCapturePin::CompleteMappings(uint32_t count) {
  {
    CSpinLockGuard lock(&m_capture->m_stream_lock);
    PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(m_pin);
    // Stops at the pending clone even if count is not used up: the pump has accepted no memory of
    // it, so it cannot be a finished frame.
    while (count != 0 && clone && clone != m_pending_clone) {
      // Taken before the clone is deleted, as its links are gone afterwards.
      PKSSTREAM_POINTER next = KsStreamPointerGetNextClone(clone);
      auto* context = static_cast<CloneContext*>(clone->Context);
      PKSSTREAM_HEADER header = clone->StreamHeader;
      header->DataUsed = header->FrameExtent;
      LONGLONG duration = m_header->AvgTimePerFrame;
      // process_frames() zeroes the context, so 0 means no duration was set for this frame and the
      // format's interval holds.
      if (context->duration != 0) duration = context->duration;
      header->Duration = duration;
      header->PresentationTime.Numerator = 1;
      header->PresentationTime.Denominator = 1;

      const LONGLONG time = context->time;
      // 10000 is 1 ms of tolerance. After a frame at 1000000 lasting 400000, one at 1410000 passes
      // and one at 1410001 counts, as does one earlier than 1000000. A last time of 0 means there
      // is nothing to compare with.
      if (m_last_time != 0 && m_time_base_set && (time > m_last_time + duration + 10000 || time < m_last_time))
        m_discontinuities++;
      m_last_time = time;
      if (!m_time_base_set) {
        m_time_base_set = true;
        m_first_time = time;
      }
      // Called for preview frames too, although their stamp is cleared below. Whichever pin of the
      // channel completes a frame first thus sets the base for the others.
      header->PresentationTime.Time = stamp_time(time);
      header->OptionsFlags = kOptionsFlags;
      // With the flags at 0, KS treats neither time nor duration as valid, so preview frames go
      // out unscheduled.
      if (m_preview) {
        header->Duration = 0;
        header->PresentationTime.Time = 0;
        header->OptionsFlags = 0;
      }

      m_frames_completed++;
      // Card frames that reached no KS frame before this one.
      if (m_drop_base + context->missed > m_drop_count) m_drop_count = m_drop_base + context->missed;
      // The frame info lies directly behind the KS header, so it is written only if the header was
      // allocated with room for it. PictureNumber starts at 1, as the counter is raised first.
      if (header->Size >= kStreamHeaderSize) {
        auto* info = reinterpret_cast<KS_FRAME_INFO*>(reinterpret_cast<uint8_t*>(header) + sizeof(KSSTREAM_HEADER));
        info->ExtendedHeaderSize = sizeof(KS_FRAME_INFO);
        info->dwFrameFlags = 0;
        info->PictureNumber = m_frames_completed;
        info->DropCount = m_drop_count;
      }
      KsStreamPointerDelete(clone);
      count--;
      m_attempt_processing = true;
      if (m_first_completion) {
        m_first_completion = false;
        DbgPrint("tolvane  INIT %s %d timestamp:%I64d\n", "CVideoCapturePin::CompleteMappings", __LINE__,
                 (long long)time);
      }
      clone = next;
    }
  }
  // Outside the lock, because processing leads to process_frames(), which takes the same spin lock
  // and would hang on it.
  if (m_attempt_processing) KsPinAttemptProcessing(m_pin, TRUE);
}

NTSTATUS CVideoCapturePin::CleanupReferences() { return cleanup_clones("CVideoCapturePin::CleanupReferences"); }

// ---------------------------------------------------------------- capture sink
void CVideoCapturePin::Interrupt() { complete_new_mappings(m_pump); }

bool CVideoCapturePin::DataReady(CaptureRequest* request) { return m_video && m_video->GetFrame(request); }

bool CVideoCapturePin::GetCardTime(LONGLONG* time) { return m_video && m_video->GetCardTime(time); }
bool CVideoCapturePin::GetCaptureStart(LONGLONG* time, LONGLONG* discarded) {
  return m_video && m_video->GetCaptureStart(&m_pump.request(), time, discarded);
}

// ---------------------------------------------------------------- video modes
uint32_t get_video_mode(const KS_VIDEOINFOHEADER* header) {
  // Maps a header's size and frame interval to the card's mode number. Both are compared exactly,
  // and a size found nowhere below gives 31, the number 1920 x 1080 has at 400000.
  const LONG w = header->bmiHeader.biWidth;
  const LONG h = header->bmiHeader.biHeight;
  const LONGLONG t = header->AvgTimePerFrame;
  struct Fixed {
    LONG w, h;
    uint32_t mode;
  };
  // Sizes with one mode whatever the interval: 640 x 480 gives 90 at any frame rate.
  static const Fixed kFixed[] = {
      {160, 144, 17},   {176, 120, 18},   {176, 144, 19},   {320, 240, 20},   {352, 240, 21},   {352, 288, 22},
      {384, 288, 23},   {512, 384, 24},   {720, 288, 25},   {704, 576, 26},   {704, 480, 27},   {768, 576, 28},
      {856, 480, 29},   {640, 480, 90},   {960, 540, 91},   {800, 600, 100},  {1024, 768, 101}, {1280, 768, 102},
      {1280, 1024, 103}, {1280, 960, 104}, {1360, 768, 105}, {1366, 768, 106}, {1600, 1200, 107}, {1280, 800, 109},
      {1440, 900, 110}, {1680, 1050, 112}, {1440, 1050, 113}, {1440, 1080, 114}, {1920, 1200, 115}, {1600, 900, 116},
      {2048, 1080, 45},
  };
  // 200000 is 50 frames a second and selects 2; other intervals get 1. The 480-line size below
  // works alike with 166667, or 60 a second.
  if (w == 720 && h == 576) return t == 200000 ? 2 : 1;
  if (w == 720 && h == 480) return t == 166667 ? 3 : 0;
  if (w == 1280 && h == 720) {
    switch (t) {
      case 400000: return 11;
      case 416667: return 10;
      case 333667: return 13;
      case 333333: return 12;
      case 166667: return 15;
      case 166833: return 16;
      case 200000: return 14;
      // An interval not listed is taken as 60 frames a second, the same number as 166667. For 1920
      // x 1080 the default is the 25-frame mode instead.
      default: return 15;
    }
  }
  if (w == 1920 && h == 1080) {
    switch (t) {
      case 400000: return 31;
      case 333667: return 33;
      case 333333: return 32;
      case 200000: return 42;
      case 166667: return 44;
      case 166833: return 43;
      default: return 31;
    }
  }
  for (const Fixed& f : kFixed)
    if (f.w == w && f.h == h) return f.mode;
  return 31;
}

// ---------------------------------------------------------------- shared by the capture pins
void CCapturePinBase::stop_pump() {
  // The state test makes repeated calls harmless to the pump: STOP after PAUSE does not stop it a
  // second time.
  if (m_pump_state != kPumpStopped) {
    pump().Stop();
    m_pump_state = kPumpStopped;
  }
}

// Enters the pin into its channel's shared time base; a second call changes nothing. A channel
// outside the table is left out, and stamp_time() then gives 0 for its frames.
void CCapturePinBase::join_time_base() {
  if (m_in_time_base) return;
  const uint32_t channel = pump().request().channel;
  if (channel >= kMaxCaptureChannels) return;
  CSpinLockGuard lock(&m_capture->m_stream_lock);
  CCaptureDevice::TimeBase& base = m_capture->m_time_base[channel];
  // The first pin to run clears the base, so the next completed frame sets a new one. A pin
  // joining later finds the count above 0 and keeps the base in use.
  if (base.running++ == 0) base.set = false;
  m_in_time_base = true;
}

// The opposite of join_time_base(). With capture and preview running the count is 2; when one
// leaves it is 1 and the base holds for the other, and when both have left the base is cleared.
// The index needs no test, since m_in_time_base is set only after the channel passed the bound.
void CCapturePinBase::leave_time_base() {
  if (!m_in_time_base) return;
  CSpinLockGuard lock(&m_capture->m_stream_lock);
  CCaptureDevice::TimeBase& base = m_capture->m_time_base[pump().request().channel];
  if (--base.running == 0) base.set = false;
  m_in_time_base = false;
}

// Turns a card time into a time since the channel's first completed frame: with a base of 5000000,
// a frame at 5400000 gets 400000. The base is shared between pins and no lock is taken here, so
// the caller must hold m_stream_lock, as CompleteMappings() does.
LONGLONG CCapturePinBase::stamp_time(LONGLONG time) {
  const uint32_t channel = pump().request().channel;
  if (!m_in_time_base || channel >= kMaxCaptureChannels) return 0;
  CCaptureDevice::TimeBase& base = m_capture->m_time_base[channel];
  if (!base.set) {
    base.set = true;
    base.first = time;
  }
  // A frame the card took before the other pin's first completion set the base keeps its place
  // before it: its stamp is negative, so the channel's stamps never repeat nor go back.
  return time - base.first;
}

NTSTATUS CCapturePinBase::change_state(KSSTATE to, KSSTATE from) {
  NTSTATUS status = STATUS_SUCCESS;
  switch (to) {
    case KSSTATE_STOP:
      leave_time_base();
      // The pump goes before the clones, because it fills frame memory that the clones keep in
      // place. Deleting them first would let it write into frames already returned.
      stop_pump();
      CleanupReferences();
      // Set after a successful Acquire(), so the clock and synthesizer are released once, and a
      // STOP without an acquire skips them.
      if (m_acquired) {
        if (m_clock) m_clock->Release();
        m_clock = nullptr;
        delete m_synth;
        m_synth = nullptr;
        m_acquired = false;
      }
      break;
    case KSSTATE_ACQUIRE:
      if (from == KSSTATE_PAUSE) {
        stop_pump();
        CleanupReferences();
      } else if (from == KSSTATE_STOP) {
        status = Acquire();
        if (NT_SUCCESS(status)) {
          m_acquired = true;
          // A graph may have no clock. The pin then runs with a null m_clock and the transition
          // still succeeds.
          if (!NT_SUCCESS(KsPinGetReferenceClockInterface(m_pin, &m_clock))) m_clock = nullptr;
        }
      }
      clear_acquire_counters();
      break;
    case KSSTATE_PAUSE:
      if (from == KSSTATE_RUN) {
        status = pause_from_run();  // what it still delivers is stamped on the channel's time base
        leave_time_base();
        // Stopped rather than left paused, so the clones can be removed and the next RUN goes
        // through Start() with a fresh request.
        stop_pump();
        CleanupReferences();
      }
      m_frames_completed = 0;
      break;
    case KSSTATE_RUN:
      if (card_let_go(m_capture ? m_capture->m_tolvane : nullptr)) return STATUS_NO_SUCH_DEVICE;
      reset_run_times();
      // Before the pump starts, as a frame completed by a pin outside the time base would be
      // stamped 0.
      join_time_base();
      status = m_pump_state == kPumpPaused ? Pause(false) : Start();
      if (NT_SUCCESS(status)) m_pump_state = kPumpRunning;
      break;
  }
  return status;
}

// Feeds waiting frames to the pump until it takes no more, the queue runs dry or a call fails.
// Each frame is held by a clone, whose context travels with the mappings and is read again at
// completion; the leading edge meanwhile moves on. If frame_length is given, it receives the room
// left in the leading frame.
NTSTATUS CCapturePinBase::process_frames(CHardwareSimulation& pump, volatile LONG* frame_length) {
  NTSTATUS status = STATUS_SUCCESS;
  CSpinLockGuard lock(&m_capture->m_stream_lock);
  PKSSTREAM_POINTER leading = KsPinGetLeadingEdgeStreamPointer(m_pin, KSSTREAM_POINTER_STATE_LOCKED);
  while (NT_SUCCESS(status) && status != STATUS_PENDING && leading) {
    if (!leading->StreamHeader->Data) {
      status = KsStreamPointerAdvance(leading);
      continue;
    }
    // A clone the pump refused on an earlier call belongs to the frame still at the leading edge.
    // It is used again, since a second clone would be completed as a frame of its own.
    PKSSTREAM_POINTER clone = m_pending_clone;
    if (!clone) {
      status = KsStreamPointerClone(leading, nullptr, sizeof(CloneContext), &clone);
      if (!NT_SUCCESS(status)) {
        KsStreamPointerUnlock(leading, FALSE);
        break;
      }
      clone->StreamHeader->DataUsed = 0;
      auto* c = static_cast<CloneContext*>(clone->Context);
      std::memset(c, 0, sizeof *c);
      c->buffer_cursor = static_cast<uint8_t*>(clone->StreamHeader->Data);
      c->clone = clone;
      pump.request().clone_count++;
    }
    if (frame_length) InterlockedExchange(frame_length, (LONG)leading->OffsetOut.Remaining);
    auto* context = static_cast<CloneContext*>(clone->Context);
    const uint32_t accepted =
        pump.ProgramScatterGatherMappings(&context->buffer_cursor, leading->OffsetOut.Data, leading->OffsetOut.Remaining,
                                          16, context, clone->StreamHeader->FrameExtent);
    // The pump has no room. The clone is kept for the next call, and STATUS_PENDING stops KS from
    // calling straight back.
    if (accepted == 0) {
      m_pending_clone = clone;
      status = STATUS_PENDING;
      break;
    }
    m_pending_clone = nullptr;
    // Moves on by what the pump accepted. When that finishes the frame, the pointer goes to the
    // next one, or the call reports that no frame is there.
    status = KsStreamPointerAdvanceOffsets(leading, 0, accepted, FALSE);
  }
  if (!leading) {
    m_attempt_processing = true;
    return STATUS_PENDING;
  }
  // STATUS_PENDING is a success code, so the path without room unlocks here too. The failed clone
  // has already unlocked its frame.
  if (NT_SUCCESS(status)) KsStreamPointerUnlock(leading, FALSE);
  // Running out of frames after an advance is the normal end of the loop, not an error to report
  // to KS.
  if (status == STATUS_DEVICE_NOT_READY) status = STATUS_SUCCESS;
  if (!NT_SUCCESS(status) || status == STATUS_PENDING) m_attempt_processing = true;
  return status;
}

NTSTATUS CCapturePinBase::cleanup_clones(const char* who) {
  KIRQL irql = KeGetCurrentIrql();
  // The processing mutex below may have to wait, which is not allowed at raised IRQL. The refusal
  // leaves the clones in place.
  if (irql > PASSIVE_LEVEL) {
    DbgPrint("tolvane  %s   %d  FAILED %d \n", who, __LINE__, (int)irql);
    return STATUS_UNSUCCESSFUL;
  }
  // Keeps KS from running the process routine while the clones are removed. It must be taken
  // before the spin lock, since a thread cannot wait once it holds one.
  KsPinAcquireProcessingMutex(m_pin);
  {
    CSpinLockGuard lock(&m_capture->m_stream_lock);
    PKSSTREAM_POINTER clone = KsPinGetFirstCloneStreamPointer(m_pin);
    while (clone) {
      PKSSTREAM_POINTER next = KsStreamPointerGetNextClone(clone);
      // The frame goes back to KS marked as empty, as it was not completed.
      clone->StreamHeader->DataUsed = 0;
      KsStreamPointerDelete(clone);
      clone = next;
    }
    // The pending clone was in the list just deleted. Left set, it would be used by the next
    // process_frames() call.
    m_pending_clone = nullptr;
  }
  DbgPrint("tolvane  %s   %d  Release %d\n", who, __LINE__, (int)KeGetCurrentIrql());
  KsPinReleaseProcessingMutex(m_pin);
  return STATUS_SUCCESS;
}

void CCapturePinBase::complete_new_mappings(CHardwareSimulation& pump) {
  const LONG completed = pump.completed_count();
  // The pump reports a running total, so the difference to the last one seen is what needs
  // completing: 5 seen and 8 now gives 3. A total that has fallen gives a negative difference,
  // which is passed on as 0 rather than as a huge unsigned count.
  const LONG fresh = completed - m_completed_seen;
  m_completed_seen = completed;
  CompleteMappings(fresh > 0 ? (uint32_t)fresh : 0);
}
