// Property handlers of the capture filters. Both configuration handlers work on the filter's
// channel under the card's API mutex, check for a card reset first and end every request with
// the settings store's flush.
#include "AVStreamDriver/Ks/property_sets.h"

#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/frame_sizes.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/Ks/video_capture_pin.h"
#include "IOApi/Core/ChipRegisterRequest.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/lock_guards.h"
#include "Runtime/runtime.h"

namespace {

// KSPROPERTY_CARD_CONFIG_VALUE: one value for the whole driver.
volatile uint32_t g_card_config_value = 100;

constexpr uint32_t kMaxCropValue = 2000;  // crop values from here on are ignored
// Applied as a clamp, not a refusal, in both audio-delay handlers. The limit of 3000 is 0x0BB8, so
// the delay fits the two settings bytes it is stored in.
constexpr uint32_t kMaxAudioDelayMs = 3000;
// Larger still-frame values are lowered to this, because the setting is kept in a single EEPROM
// byte.
constexpr uint32_t kMaxDdcStill = 255;
// Video-mode numbers run 0 to 120 (120: the mode the card detects); a larger one names no mode on
// any card and is refused before it reaches the card.
constexpr uint32_t kLastVideoMode = 120;
// Valid addresses run from 0 to 2047; ee_byte_writable and the byte reads in user_config test
// against this bound.
constexpr uint32_t kEeBytes = 2048;      // the settings EEPROM (24C16)
constexpr uint32_t kUserByteBase = 255;  // user bytes 0-63 at 255-318
constexpr uint32_t kUserBytes = 64;
// Timing of playback started through the playback property set (100-ns units).
constexpr LONGLONG kExtAudioLead = 1400000;
// 800000 units are 80 ms, against 140 ms for audio.
constexpr LONGLONG kExtVideoLead = 800000;
// 200 ms, stored as the window of both audio and video when ext_config starts their DMA.
constexpr LONGLONG kExtWindow = 2000000;

// The direction a chip-register selector implies. It is taken from the kSelectors row, not from
// the caller, and kWrite is what makes chip_register_set ask for the privilege.
enum class Access { kRead, kWrite };

// Despite the name, APC_LEVEL passes as well as PASSIVE_LEVEL. The handlers that call this go on
// to wait for the API mutex, and a thread may not block at DISPATCH_LEVEL or above.
void assert_passive(const char* who) {
  if (KeGetCurrentIrql() > APC_LEVEL)
    RtlAssert((PVOID) "KeGetCurrentIrql() <= APC_LEVEL", (PVOID)__FILE__, __LINE__, const_cast<char*>(who));
}

// The size the requester gave for its output buffer. Get handlers compare it with the record size
// before they fill in the record.
ULONG output_length(PIRP irp) { return IoGetCurrentIrpStackLocation(irp)->Parameters.DeviceIoControl.OutputBufferLength; }

// Status of a request the card could not serve.
NTSTATUS status_of(uint32_t result) {
  // A wrong card type and an unsupported request both come out as STATUS_NOT_SUPPORTED. A result
  // code without a case here ends as STATUS_UNSUCCESSFUL, so a new facade code needs its own case
  // if callers are to tell it apart.
  switch (result) {
    case iosdk::IOAPI_OK:
      return STATUS_SUCCESS;
    case iosdk::IOAPI_ERROR_PARAM:
      return STATUS_INVALID_PARAMETER;
    case iosdk::IOAPI_ERROR_CARD_TYPE:
    case iosdk::IOAPI_ERROR_NOT_SUPPORTED:
      return STATUS_NOT_SUPPORTED;
    case iosdk::IOAPI_ERROR_FAILED:
      return STATUS_IO_DEVICE_ERROR;
    case iosdk::IOAPI_ERROR_NO_CARD:
      return STATUS_NO_SUCH_DEVICE;
    default:
      return STATUS_UNSUCCESSFUL;
  }
}
// write_ee answers nonzero for success, the reverse of the facade's result codes, so its answer
// must come through here and not through status_of. Two-byte settings pass both answers joined
// with &&.
NTSTATUS ee_status(int written) { return written ? STATUS_SUCCESS : STATUS_IO_DEVICE_ERROR; }

// Capture channel of the filter: its parent factory among the channels' audio and video factories.
uint32_t filter_channel(PKSFILTER filter, CCaptureDevice* capture) {
  // The video factories are asked first because owns() can tell whether the factory is one of
  // theirs. A factory they don't own is looked up among the audio factories without such a test,
  // and with no audio device the channel is 0.
  PKSFILTERFACTORY factory = KsFilterGetParentFilterFactory(filter);
  if (capture->m_video && capture->m_video->owns(factory)) return capture->m_video->channel_of(factory);
  return capture->m_audio ? capture->m_audio->channel_of(factory) : 0;
}

// Walks from filter to KS device to driver context to capture device and gives null as soon as a
// link is missing, so a handler has one pointer to test.
CCaptureDevice* capture_of(PKSFILTER filter) {
  CMixDevice* mix = filter ? get_device_context(KsFilterGetDevice(filter)) : nullptr;
  return mix ? mix->m_capture_device : nullptr;
}

// `length` settings bytes (1 or 2, low byte first) through card-parameter request 105.
uint32_t write_settings(iosdk::CIoAPI* io, uint32_t address, uint32_t value, uint32_t length) {
  if (!io) return iosdk::IOAPI_ERROR_NO_CARD;
  // Splits the value explicitly into low and high byte: 300 is 0x012C and becomes 0x2C, 0x01. With
  // a length of 1 the high byte is left unsent, so such a value has to fit in 0 to 255.
  uint8_t bytes[2] = {(uint8_t)value, (uint8_t)(value >> 8)};
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_WRITE_SETTINGS;
  // The channel field carries the settings address in this request, not a capture channel.
  param.ulChannel = address;
  param.SetBuffer(bytes);
  param.ulLength = length;
  return io->DispatchCardParam(&param);
}

// The common answer of handlers that find io_api null, which happens when the card could not be
// reopened after a reset.
NTSTATUS facade_missing() { return STATUS_NO_SUCH_DEVICE; }

// ---------------------------------------------------------------- card configuration
struct ConfigRequest {
  // Used to reach the filter's own context (its last chip-register request) and its child pins;
  // the card itself is reached through t.
  PKSFILTER filter;
  CCaptureDevice* capture;
  CTolvaneAPI* t;
  // Zero-based capture channel from filter_channel. The facade numbers its channels differently:
  // video is 2 * c + 1 and audio 2 * c, so channel 1 uses 3 and 2.
  uint32_t c;
  ULONG id;
  // For a command, d[0] is the command word, d[1] its value and d[2] a second value where the
  // command has one. For KSPROPERTY_CARD_CONFIG_VALUE, d[0] is the value itself.
  uint32_t* d;  // the record
};

// Serves the chip-register command of both the capture and the playback filters: check the
// request, check the privilege, run it on the card, then keep the answer for a later get. The
// caller holds the API mutex, which also protects the card-wide chip_register copy.
NTSTATUS chip_register_set(ConfigRequest& r, PIRP irp) {
  ChipRegisterWords request;
  // The request starts at d[1], after the command word. The check below and the card access both
  // work from this local copy, so what was checked is what is run; don't read the record again
  // further down.
  std::memcpy(&request, &r.d[1], sizeof request);
  bool write = false;
  if (!chip_register_request_allowed(request, r.t->side_extension(), &write)) return STATUS_INVALID_PARAMETER;
  // Reads need no privilege; writes need the right to load drivers. The check takes the IRP's
  // requestor mode, and kernel-mode requesters pass it.
  if (write && !SeSinglePrivilegeCheck(RtlConvertLongToLuid(SE_LOAD_DRIVER_PRIVILEGE), irp->RequestorMode))
    return STATUS_PRIVILEGE_NOT_HELD;
  iosdk::CIoAPI* io = r.t->io_api;
  if (!io) return facade_missing();
  std::memcpy(r.t->chip_register, &request, sizeof request);
  iosdk::ChipRegisterRequest block;
  std::memcpy(&block, r.t->chip_register, sizeof block);
  const uint32_t result = io->Io_ChipRegisterAccess(&block, 5);
  // The access leaves its answer in the block, which is copied back even when the result is an
  // error. The card-wide copy is followed by one in the filter's context, and that second one is
  // what a get through this filter returns.
  std::memcpy(r.t->chip_register, &block, sizeof block);
  if (auto* own = static_cast<CFilterObject*>(r.filter->Context))
    std::memcpy(own->m_chip_register, &block, sizeof own->m_chip_register);
  return status_of(result);
}

// Writes act through one property id, KSPROPERTY_CARD_CONFIG_COMMAND, whose first word selects the
// operation. The driver-wide value has an id of its own, and the remaining ids are handled before
// the card is touched.
NTSTATUS card_config_set(ConfigRequest& r, PIRP irp) {
  if (r.id == KSPROPERTY_CARD_CONFIG_VALUE) {
    g_card_config_value = r.d[0];
    return STATUS_SUCCESS;
  }
  // A chip-register request goes through id 1 only: sent straight to its id it would do nothing
  // while the caller took it for done.
  if (r.id == KSPROPERTY_CARD_CONFIG_CHIP_REGISTER) return STATUS_INVALID_PARAMETER;
  // A set on an id meant for reading is accepted without effect.
  if (r.id != KSPROPERTY_CARD_CONFIG_COMMAND) return STATUS_SUCCESS;
  CTolvaneAPI& t = *r.t;
  CConfig& ch = t.channel(r.c);
  iosdk::CIoAPI* io = t.io_api;
  const uint32_t word = r.d[0];
  uint32_t v = r.d[1];
  const uint32_t c = r.c;
  switch (word) {
    case KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE:
      if (v > kLastVideoMode) return STATUS_INVALID_PARAMETER;
      return io ? status_of(io->Io_SetVideoMode(v, 1)) : facade_missing();
    case KSPROPERTY_CARD_CONFIG_SET_SYNC_SOURCE:
      return io ? status_of(io->Io_SetSyncSource(v)) : facade_missing();
    case KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE: {
      // Goes through the card object, not straight to the facade like the neighbouring commands,
      // and so needs no test of io here.
      const uint32_t result = t.SetVideoSource(2 * c + 1, v, 1);
      DbgPrint("tolvane  SetVideoSource: %d   ch_id:%d\n", (int)v, (int)(2 * c + 1));
      return status_of(result);
    }
    case KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE:
      return io ? status_of(io->Io_SetAudioSource(2 * c, v)) : facade_missing();
    case KSPROPERTY_CARD_CONFIG_DEINTERLACE:
      // The setting is kept twice: in the filter's channel and in the card object, which is itself
      // a CConfig. The settings address has no channel offset, so the stored byte is shared by the
      // channels.
      ch.deinterlace = t.deinterlace = v;
      return status_of(write_settings(io, kEeDeinterlace, v, 1));
    case KSPROPERTY_CARD_CONFIG_FLIP:
      ch.flip = t.flip = v;
      return status_of(write_settings(io, kEeFlip, v, 1));
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X:
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y:
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X:
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y: {
      // A value out of range leaves both copies and the EEPROM as they were but still reports
      // success; 1999 is the last one taken.
      if (v >= kMaxCropValue) return STATUS_SUCCESS;
      // A pointer to member lets one assignment below serve both the channel and the card object.
      // This chain and the address chain after it must list the four edges in the same order, or a
      // crop would be stored under another edge's address.
      uint32_t CConfig::* field = word == KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X   ? &CConfig::crop_left
                                  : word == KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y ? &CConfig::crop_top
                                  : word == KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X ? &CConfig::crop_right
                                                                                    : &CConfig::crop_bottom;
      const uint32_t address = word == KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X   ? kEeCropLeft
                               : word == KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y ? kEeCropTop
                               : word == KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X ? kEeCropRight
                                                                                 : kEeCropBottom;
      ch.*field = v;
      t.*field = v;
      // Two bytes, since a crop may exceed 255: 1999 is 0x07CF and is stored as 0xCF, 0x07.
      return status_of(write_settings(io, address, v, 2));
    }
    case KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE:
    case KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION:
    case KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE: {
      // Relies on the three ids being consecutive in the order colour space, resolution, frame
      // rate.
      const uint32_t kind = word - KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE;  // 0 format, 1 size, 2 rate
      const uint32_t preview = r.d[2] == 1 ? 1 : 0;
      // Memory interleaves the two pins, while the EEPROM keeps them in two groups four bytes
      // apart. The preview frame rate (kind 2, preview 1) is entry 2 * 2 + 1 = 5 in memory and
      // offset 2 + 4 = 6 in the EEPROM.
      t.pin_preferences[kind * 2 + preview] = v;
      return ee_status(t.write_ee(kEePinPreferences + kind + preview * 4, (uint8_t)v));
    }
    case KSPROPERTY_CARD_CONFIG_COLOR_FORMAT: {
      if (!io) return facade_missing();
      iosdk::IOAPI_CardParam param;
      param.Header.ulCmd = iosdk::IOAPI_CMD_SET_COLOR_GAMUT;
      param.ulChannel = c;
      param.ulParam = 1;
      // Out-of-range choices wrap around instead of being refused: a value of 4 becomes 1 here,
      // and 5 becomes 1 in the second field.
      param.ulValue = v % 3;
      param.ulValue2 = r.d[2] % 4;
      return status_of(io->DispatchCardParam(&param));
    }
    case KSPROPERTY_CARD_CONFIG_AUDIO_DELAY: {
      if (v > kMaxAudioDelayMs) v = kMaxAudioDelayMs;
      // Kept in 100-ns units, 10000 to the millisecond. The clamp above holds the product to
      // 30,000,000, well inside 32 bits.
      ch.m_delay_persistent = v * 10000;
      ch.audio_delay = (uint16_t)v;
      // Each channel has its own 256-byte page for these settings, so channel 1 starts at address
      // 256.
      const uint32_t base = c << 8;
      // Both bytes are written before either answer is looked at. A delay of 3000 is stored as
      // 0xB8 and 0x0B. The new delay already stands in memory at this point, so an EEPROM failure
      // changes the status but does not bring the old delay back.
      const int low = t.write_ee(base + kEeAudioDelayLow, (uint8_t)v);
      const int high = t.write_ee(base + kEeAudioDelayHigh, (uint8_t)(v >> 8));
      return ee_status(low && high);
    }
    case KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME: {
      if (v > kMaxDdcStill) v = kMaxDdcStill;
      t.ddc_still = v;
      const int written = t.write_ee(kEeDdcStill, (uint8_t)v);
      DbgPrint("tolvane  %sDDC  %d write_ee  addr: 0x%x, value: %d\n", "ProcessProperty", __LINE__, kEeDdcStill,
               (int)v);
      return ee_status(written);
    }
    case KSPROPERTY_CARD_CONFIG_AUTO_DROP: {
      // Only the value 1 turns dropping on. Turning it off also clears the window start, so no
      // window that was already open carries over to the next time it is enabled.
      t.autodrop_enabled = v == 1 ? 1 : 0;
      if (v != 1) t.drop_window_start = 0;
      const int written = t.write_ee(kEeAutoDrop, (uint8_t)v);
      DbgPrint("tolvane  %s AUTODROP  %d write_ee  addr: 0x%x, value: %d\n", "ProcessProperty", __LINE__, kEeAutoDrop,
               (int)v);
      return ee_status(written);
    }
    case KSPROPERTY_CARD_CONFIG_CHIP_REGISTER:
      return chip_register_set(r, irp);
    case KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE:
      return io ? status_of(io->Io_SetChannelAutoChangeSource(c, v != 0 ? 1 : 0)) : facade_missing();
    default:
      // Unknown command words are accepted and ignored.
      return STATUS_SUCCESS;
  }
}

// The filter holds a video pin of this kind (which is not streaming).
bool has_video_pin(PKSFILTER filter, uint32_t preview) {
  // The preview flag doubles as the pin factory id: 0 is the capture pin, 1 the preview pin.
  // Comparing the dispatch table confirms that the pin found there really is a video pin of that
  // kind, as the same id on another filter may stand for something else.
  const KSPIN_DISPATCH* dispatch = preview ? &CVideoCapturePin::kPreviewDispatch : &CVideoCapturePin::kCaptureDispatch;
  PKSPIN pin = KsFilterGetFirstChildPin(filter, preview);
  return pin && pin->Descriptor && pin->Descriptor->Dispatch == dispatch;
}

// The current pin of a kind: [1] FourCC, [2] frame time, [3] width, [4] height, [5] bits, [6] 2
// while it streams with a format; [6] 0 for a pin that does not stream; no pin: the record as sent.
void pin_format(PKSFILTER filter, CCaptureDevice* capture, uint32_t preview, uint32_t* d) {
  CVideoCaptureDevice* video = capture->m_video;
  // The registry holds one current pin for each kind, with index 0 for capture and 1 for preview.
  CVideoCapturePin* pin = video ? video->m_current[preview] : nullptr;
  if (!pin) {
    // Pins leave the current-pin registry when they stop streaming.
    if (has_video_pin(filter, preview)) d[6] = 0;
    return;
  }
  const KS_VIDEOINFOHEADER* h = pin->header();
  // A registered pin may still lack a format or have its pump stopped. Both read as not streaming,
  // and the format fields then keep what the caller sent.
  if (!h || pin->pump_state() != kPumpRunning) {
    d[6] = 0;
    return;
  }
  d[1] = h->bmiHeader.biCompression;
  // In 100-ns units, so 60 frames a second reads as about 166,667.
  d[2] = (uint32_t)h->AvgTimePerFrame;
  d[3] = (uint32_t)h->bmiHeader.biWidth;
  d[4] = (uint32_t)h->bmiHeader.biHeight;
  d[5] = h->bmiHeader.biBitCount;
  d[6] = 2;
}

// Answers from three places: the facade for live card state, the channel's CConfig for settings,
// and the current pins for stream formats. Size checks come first, then the answer for a card that
// could not be reopened, then the switch.
NTSTATUS card_config_get(ConfigRequest& r, PIRP irp) {
  const ULONG length = output_length(irp);
  if (r.id == KSPROPERTY_CARD_CONFIG_VALUE) {
    if (length < sizeof(uint32_t)) return STATUS_BUFFER_TOO_SMALL;
    r.d[0] = g_card_config_value;
    irp->IoStatus.Information = sizeof(uint32_t);
    return STATUS_SUCCESS;
  }
  if (length < kConfigCommandSize) return STATUS_BUFFER_TOO_SMALL;
  // Set ahead of the switch as the size for the ordinary record; the card-info case raises it when
  // it returns the longer description.
  irp->IoStatus.Information = kConfigCommandSize;
  CTolvaneAPI& t = *r.t;
  CConfig& ch = t.channel(r.c);
  iosdk::CIoAPI* io = t.io_api;
  uint32_t* d = r.d;
  const uint32_t c = r.c;
  const uint32_t video = 2 * c + 1;
  // Covers the whole run of ids from serial number to channel index, so the cases in that run may
  // use io without testing it. A case outside the run that needs the facade has to test it itself,
  // as the card-info and colour-format cases do.
  if (r.id >= KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER && r.id <= KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX && !io) {
    // The card could not be reopened after a reset.
    d[1] = r.id == KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK || r.id == KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK ? 100 : 0;
    return STATUS_SUCCESS;
  }
  // Starts at 0 so that a query which fails without writing its result is answered with 0 and not
  // with an undefined value.
  uint32_t w = 0;
  switch (r.id) {
    case KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER:
      io->Io_GetSerialNumber(&w);
      d[1] = w;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_BOARD_VERSION:
      io->Io_GetBoardVersion(&w);
      d[1] = w;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_FPGA_VERSION:
      io->Io_GetFpgaVersion(&w);
      d[1] = w;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION:
      d[1] = kCardConfigDriverVersion;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_SYNC_SOURCE:
      io->Io_GetSyncSource(&w);
      d[1] = w;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE:
      io->Io_GetVideoSource(video, &w);
      d[1] = w;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE:
      io->Io_GetAudioSource(2 * c, &w);
      d[1] = w;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE: {
      // Lies outside the mode range 0 to 120, so it stands for no mode if the query below leaves
      // it untouched.
      uint32_t mode = 255;
      CVideoCaptureDevice* vd = r.capture->m_video;
      CVideoCapturePin* pin = vd ? vd->m_current[0] : nullptr;
      if (pin && pin->pump_state() == kPumpRunning)
        mode = ch.video_mode;  // kept by the input tracking while the channel captures
      else
        io->Io_GetVideoMode(&mode, video);
      // A detected mode has no fixed size of its own, so the measured width and height go along in
      // d[2] and d[3]. For other modes those two words come back as sent.
      if (mode == kModeDetected) {
        iosdk::VideoModeInfo info;
        io->GetVideoModeInfo(kModeDetected, video, &info);
        d[2] = info.width;
        d[3] = info.height;
      }
      d[1] = mode;
      break;
    }
    case KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK:
      io->Io_GetSyncSource(&w);
      // This source is reported as locked without asking the card; other sources are queried.
      if (w == 128) {
        d[1] = 1;
      } else {
        uint32_t lock = 0;
        t.get_sync_lock(&lock);
        d[1] = lock;
      }
      break;
    case KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK: {
      // Two steps: find out which source the channel is using, then ask for the state of that
      // source on the channel.
      uint32_t source = 0;
      io->Io_GetVideoSource(video, &source);
      io->Io_GetChannelInputStatus(source, video, &w);
      d[1] = w;
      break;
    }
    case KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE:
      d[1] = io->m_uiCardType;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE: {
      // The facade writes a single byte here, so it gets a byte variable and the result is widened
      // afterwards.
      uint8_t on = 0;
      io->Io_GetChannelAutoChangeSource(c, &on);
      d[1] = on;
      break;
    }
    case KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX:
      io->Io_GetVideoOutputStatus(&w);
      // Channels above 0 answer with their own index. Channel 0 answers with the output status, so
      // its result need not be 0.
      d[1] = c != 0 ? c : w;
      break;
    case KSPROPERTY_CARD_CONFIG_DEINTERLACE:
      d[1] = ch.deinterlace;
      break;
    case KSPROPERTY_CARD_CONFIG_FLIP:
      d[1] = ch.flip;
      break;
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X:
      d[1] = ch.crop_left;
      break;
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y:
      d[1] = ch.crop_top;
      break;
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X:
      d[1] = ch.crop_right;
      break;
    case KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y:
      d[1] = ch.crop_bottom;
      break;
    case KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE:
    case KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION:
    case KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE:
      // Capture preferences sit at the even entries: colour space 0, resolution 2, frame rate 4.
      // The preview ids below use the odd ones, 1, 3 and 5, matching the index the set computes.
      d[1] = t.pin_preferences[(r.id - KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE) * 2];
      break;
    case KSPROPERTY_CARD_CONFIG_GET_PREVIEW_COLOR_SPACE:
    case KSPROPERTY_CARD_CONFIG_GET_PREVIEW_RESOLUTION:
    case KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FRAME_RATE:
      d[1] = t.pin_preferences[(r.id - KSPROPERTY_CARD_CONFIG_GET_PREVIEW_COLOR_SPACE) * 2 + 1];
      break;
    case KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE:
      // Passing through int32_t keeps the sign of a reading below zero: -5 is returned as
      // 0xFFFFFFFB, which the caller has to read as signed.
      t.last_temperature = (uint32_t)(int32_t)t.get_temperature();
      d[1] = t.last_temperature;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_PCIE_LINK: {
      ULONGLONG link = 0;
      t.get_pcie_link(&link);
      // The 64-bit link value is returned as two words, low half first.
      d[1] = (uint32_t)link;
      d[2] = (uint32_t)(link >> 32);
      break;
    }
    case KSPROPERTY_CARD_CONFIG_GET_CARD_INFO: {
      if (!io) break;
      io->GetChannelTable();  // brings the description pointer up to date
      const iosdk::AioCardDescription* desc = io->m_pAioCardDescription;
      // The description is longer than the ordinary record and replaces it from d[0] on. A caller
      // with a smaller buffer, or a card without a description, gets the record back as sent, with
      // success and the ordinary length.
      if (desc && length >= kAioCardDescriptionSize) {
        static_assert(sizeof(iosdk::AioCardDescription) == kAioCardDescriptionSize);
        std::memcpy(d, desc, kAioCardDescriptionSize);
        irp->IoStatus.Information = kAioCardDescriptionSize;
      }
      break;
    }
    case KSPROPERTY_CARD_CONFIG_COLOR_FORMAT: {
      // A card that does not answer (types below 0x7000) reads as Auto, Auto.
      d[1] = d[2] = 0;
      if (!io) break;
      iosdk::IOAPI_CardParam param;
      param.Header.ulCmd = iosdk::IOAPI_CMD_GET_COLOR_GAMUT;
      param.ulChannel = c;
      param.ulValue = 0;
      param.ulValue2 = 0;
      if (io->DispatchCardParam(&param) == iosdk::IOAPI_OK) {
        d[1] = param.ulValue;
        d[2] = param.ulValue2;
      }
      break;
    }
    case KSPROPERTY_CARD_CONFIG_AUDIO_DELAY:
      // Back from 100-ns units to the milliseconds the caller set.
      d[1] = ch.m_delay_persistent / 10000;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT:
      pin_format(r.filter, r.capture, 0, d);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FORMAT:
      pin_format(r.filter, r.capture, 1, d);
      break;
    case KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME:
      d[1] = t.ddc_still;
      break;
    case KSPROPERTY_CARD_CONFIG_AUTO_DROP:
      d[1] = t.autodrop_enabled == 1 ? 1 : 0;
      break;
    case KSPROPERTY_CARD_CONFIG_CHIP_REGISTER:
      // The caller's own last request: another client's request and result stay hidden.
      if (auto* own = static_cast<CFilterObject*>(r.filter->Context))
        std::memcpy(&d[1], own->m_chip_register, sizeof own->m_chip_register);
      break;
    default:
      break;  // the record comes back as sent
  }
  // Live card queries echo their id in the first word; settings and format queries leave d[0]
  // alone.
  if (r.id >= KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER && r.id <= KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX)
    d[0] = r.id;
  return STATUS_SUCCESS;
}

// ---------------------------------------------------------------- user configuration
NTSTATUS sync_lock(iosdk::CIoAPI* io, CConfig& t, uint32_t* out) {
  // Same rule as the sync-lock query of card_config_get: source 128 counts as locked, other
  // sources are asked. The caller must have a facade, which user_config checks before it gets
  // here.
  uint32_t source = 0;
  io->Io_GetSyncSource(&source);
  if (source == 128) {
    *out = 1;
  } else {
    t.get_sync_lock(out);
  }
  return STATUS_SUCCESS;
}

// Looks up the text for the kind and value already in the record. An unknown kind returns early
// and leaves the name field untouched.
void fill_name(SourceNameRecord* rec) {
  const char* name = nullptr;
  switch (rec->kind) {
    case kNameKindCardType:
      name = iosdk::CIoAPI::GetCardTypeName(rec->value);
      break;
    case kNameKindSyncSource:
      name = iosdk::CIoAPI::GetSyncSourceName(rec->value);
      break;
    case kNameKindVideoMode:
      name = iosdk::CIoAPI::GetVideoModeName(rec->value);
      break;
    case kNameKindEmpty:
      name = iosdk::CIoAPI::GetEmptyName(rec->value);
      break;
    case kNameKindVideoSource:
      name = iosdk::CIoAPI::GetVideoSourceName(rec->value);
      break;
    case kNameKindAudioSource:
      name = iosdk::CIoAPI::GetAudioSourceName(rec->value);
      break;
    default:
      return;
  }
  // Clearing first and copying at most size - 1 characters keeps the name terminated even if it is
  // cut short, and leaves no old text behind a shorter one. A value without a name gives an empty
  // string.
  std::memset(rec->name, 0, sizeof rec->name);
  if (name) std::strncpy(rec->name, name, sizeof rec->name - 1);
}

bool privileged(PIRP irp) {
  return SeSinglePrivilegeCheck(RtlConvertLongToLuid(SE_LOAD_DRIVER_PRIVILEGE), irp->RequestorMode) != FALSE;
}

// Runs in three passes over the id: the buffer size for multi-word records, then whether a facade
// is needed, then the operation. A new id that returns more than d[0] needs an entry in the first
// pass, and one that works without the card an entry in the second.
NTSTATUS user_config(PIRP irp, ULONG id, ULONG flags, CTolvaneAPI& t, uint32_t c, uint32_t* d) {
  const ULONG length = output_length(irp);
  switch (id) {
    case KS_ID_CARD_EE_BYTE:
    case KS_ID_CARD_EE_SELECT:
    case KS_ID_CARD_USER_BYTE:
    case KS_ID_CARD_VIDEO_RELAY:
    case KS_ID_CARD_AUDIO_RELAY:
      if (length < 8) return STATUS_BUFFER_TOO_SMALL;
      break;
    case KS_ID_CARD_AUDIO_DELAY:
      if (length < 4) return STATUS_BUFFER_TOO_SMALL;
      break;
    case KS_ID_CARD_NAME:
      if (length < sizeof(SourceNameRecord)) return STATUS_BUFFER_TOO_SMALL;
      break;
    case KS_ID_CARD_EQ:
      if (length < sizeof(EqSetting)) return STATUS_BUFFER_TOO_SMALL;
      break;
    default:
      break;
  }
  const bool set = (flags & KSPROPERTY_TYPE_SET) != 0;
  // A request that is neither a get nor a set succeeds without touching anything.
  if (!set && !(flags & KSPROPERTY_TYPE_GET)) return STATUS_SUCCESS;
  iosdk::CIoAPI* io = t.io_api;
  CConfig& ch = t.channel(c);
  // One selection for the whole card, not one for each channel or client. A get of a byte reads
  // the address chosen by the last KS_ID_CARD_EE_SELECT, so select and read belong together.
  uint32_t& selected = t.selected_ee[0];
  // Operations that need the facade refuse without it (the card could not be reopened).
  switch (id) {
    case KS_ID_CARD_INTERFACE_VERSION:
    case KS_ID_CARD_EE_SELECT:
    case KS_ID_CARD_AUDIO_DELAY:
    case KS_ID_CARD_NAME:
      break;
    default:
      // Without a facade a set is refused, while a get succeeds and returns the record as it was
      // sent.
      if (!io) return set ? facade_missing() : STATUS_SUCCESS;
      break;
  }
  uint32_t w = 0;
  switch (id) {
    case KS_ID_CARD_SERIAL_NUMBER:
      if (!set) io->Io_GetSerialNumber(&d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_BOARD_VERSION:
      if (!set) io->Io_GetBoardVersion(&d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_FPGA_VERSION:
      if (!set) io->Io_GetFpgaVersion(&d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_INTERFACE_VERSION:
      if (!set) d[0] = kUserConfigInterfaceVersion;
      return STATUS_SUCCESS;
    case KS_ID_CARD_SYNC_SOURCE:
      if (set) return status_of(io->Io_SetSyncSource(d[0]));
      io->Io_GetSyncSource(&d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_SYNC_LOCK:
    case KS_ID_CARD_SYNC_LOCK_2:
      return set ? STATUS_SUCCESS : sync_lock(io, t, &d[0]);
    case KS_ID_CARD_VIDEO_LOCK:
      if (set) return STATUS_SUCCESS;
      // The queries of this property set use fixed facade channels, video 1 and audio 0, whatever
      // channel the filter belongs to. Only a few cases, such as the audio delay, the name and the
      // equaliser, use the filter's own channel.
      io->Io_GetVideoSource(1, &w);
      io->Io_GetVideoInputStatus(w, &d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_VIDEO_SOURCE:
      if (set) return status_of(t.SetVideoSource(1, d[0], 1));
      io->Io_GetVideoSource(1, &d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_AUDIO_SOURCE:
      if (set) return status_of(io->Io_SetAudioSource(0, d[0]));
      io->Io_GetAudioSource(0, &d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_VIDEO_MODE:
      if (set && d[0] > kLastVideoMode) return STATUS_INVALID_PARAMETER;
      if (set) return status_of(io->Io_SetVideoMode(d[0], 1));
      io->Io_GetVideoMode(&d[0], 1);
      return STATUS_SUCCESS;
    case KS_ID_CARD_PLAYBACK_VIDEO_MODE: {
      // Playback modes go to the card's playback channel and not to video channel 1, which the
      // previous case uses.
      const uint32_t playback = t.get_playback_channel();
      if (set && d[0] > kLastVideoMode) return STATUS_INVALID_PARAMETER;
      if (set) return status_of(io->Io_SetVideoMode(d[0], playback));
      io->Io_GetVideoMode(&d[0], playback);
      return STATUS_SUCCESS;
    }
    case KS_ID_CARD_TYPE:
      if (!set) d[0] = io->m_uiCardType;
      return STATUS_SUCCESS;
    case KS_ID_CARD_AUTO_MODE:
      if (set) return status_of(io->Io_SetAutoChangeSource((uint8_t)d[0]));
      // Only the first byte of d[0] is written; the other three come back as the caller sent them.
      io->Io_GetAutoChangeSource(reinterpret_cast<uint8_t*>(d));
      return STATUS_SUCCESS;
    case KS_ID_CARD_CHANNEL_INDEX:
      if (!set) io->Io_GetVideoOutputStatus(&d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_VIDEO_RELAY_0:
    case KS_ID_CARD_VIDEO_RELAY_1: {
      const uint32_t relay = id == KS_ID_CARD_VIDEO_RELAY_0 ? 10 : 11;
      if (set) return status_of(io->Io_SetVideoRelayMode(relay, d[0]));
      io->Io_GetVideoRelayMode(relay, &d[0]);
      return STATUS_SUCCESS;
    }
    case KS_ID_CARD_AUDIO_RELAY_0:
      if (set) return status_of(io->Io_SetAudioRelayMode(0, d[0]));
      io->Io_GetAudioRelayMode(0, &d[0]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_VIDEO_OUTPUT:
    case KS_ID_CARD_AUDIO_OUTPUT: {
      const bool video_out = id == KS_ID_CARD_VIDEO_OUTPUT;
      if (set) return status_of(video_out ? io->Io_SetVideoOutput(3, d[0]) : io->Io_SetAudioOutput(2, d[0]));
      // Room for one output id is offered. If the list comes back empty the answer is 0.
      iosdk::OutputList list = {};
      list.count = 1;
      if (video_out)
        io->Io_GetVideoOutput(3, &list);
      else
        io->Io_GetAudioOutput(2, &list);
      d[0] = list.count ? list.ids[0] : 0;
      return STATUS_SUCCESS;
    }
    case KS_ID_CARD_EE_BYTE:
      if (set) {
        if (!privileged(irp)) return STATUS_PRIVILEGE_NOT_HELD;
        // A set takes the address from d[0] and passes two hurdles, the privilege and the
        // protected ranges. A get ignores d[0] and uses the selected address instead.
        if (!ee_byte_writable(d[0])) return STATUS_INVALID_PARAMETER;
        return ee_status(t.write_ee(d[0], (uint8_t)d[1]));
      }
      if (selected >= kEeBytes) return STATUS_INVALID_PARAMETER;
      // Replaces the low byte and keeps the rest of the word: 0x12345678 with a stored byte of
      // 0xAB becomes 0x123456AB.
      d[1] = (d[1] & ~0xFFu) | t.read_ee(selected);
      d[0] = selected;
      return STATUS_SUCCESS;
    case KS_ID_CARD_EE_SELECT:
      // Stored without a range check; the gets that use the selection check it against their own
      // limit.
      if (set) selected = d[0];
      return STATUS_SUCCESS;
    case KS_ID_CARD_USER_BYTE:
      if (set) {
        if (d[0] >= kUserBytes) return STATUS_INVALID_PARAMETER;
        // User byte 5 is stored at address 260. The range test above keeps the write inside the
        // 64-byte block, which is why no privilege is asked for here.
        return ee_status(t.write_ee(kUserByteBase + d[0], (uint8_t)d[1]));
      }
      if (d[0] >= kUserBytes || selected >= kEeBytes - kUserByteBase) return STATUS_INVALID_PARAMETER;
      d[1] = (d[1] & ~0xFFu) | t.read_ee(kUserByteBase + selected);
      d[0] = selected;
      return STATUS_SUCCESS;
    case KS_ID_CARD_AUDIO_DELAY:
      if (set) {
        // Read as signed, so a negative delay becomes 0. The audio-delay command in
        // card_config_set treats the same word as unsigned, where -1 would be a huge number and
        // end at 3000.
        int32_t v = (int32_t)d[0];
        if (v > (int32_t)kMaxAudioDelayMs) v = kMaxAudioDelayMs;
        if (v < 0) v = 0;
        ch.m_delay_persistent = (uint32_t)v * 10000;
        ch.audio_delay = (uint16_t)v;
        const uint32_t base = c << 8;
        const int low = t.write_ee(base + kEeAudioDelayLow, (uint8_t)v);
        const int high = t.write_ee(base + kEeAudioDelayHigh, (uint8_t)(v >> 8));
        // The delay has already been taken over in memory by now; without a facade the status
        // tells the caller that it did not reach the card.
        return io ? ee_status(low && high) : facade_missing();
      }
      d[0] = ch.m_delay_persistent / 10000;
      return STATUS_SUCCESS;
    case KS_ID_CARD_NAME:
      if (set) {
        // Names take two requests: a set stores the kind and value to ask about, and the next get
        // returns the text.
        std::memcpy(&ch.name_record, d, sizeof ch.name_record);
      } else {
        // Filled in on a copy, so the stored question stays as the caller set it and can be asked
        // again.
        SourceNameRecord rec = ch.name_record;
        fill_name(&rec);
        std::memcpy(d, &rec, sizeof rec);
      }
      return STATUS_SUCCESS;
    case KS_ID_CARD_EQ: {
      EqSetting eq;
      // Copied in for a get as well, so get_eq sees the fields the caller sent before it fills in
      // the answer.
      std::memcpy(&eq, d, sizeof eq);
      if (set) return status_of(ch.set_eq(eq));
      ch.get_eq(&eq);
      std::memcpy(d, &eq, sizeof eq);
      return STATUS_SUCCESS;
    }
    case KS_ID_CARD_VIDEO_RELAY:
      DbgPrint("tolvane  KS_ID_CARD_VIDEO_RELAY  %d %d \n\n", (int)d[0], (int)d[1]);
      if (set) return status_of(io->Io_SetVideoRelayMode(d[0], d[1]));
      io->Io_GetVideoRelayMode(d[0], &d[1]);
      return STATUS_SUCCESS;
    case KS_ID_CARD_AUDIO_RELAY:
      if (set) return status_of(io->Io_SetAudioRelayMode(d[0], d[1]));
      io->Io_GetAudioRelayMode(d[0], &d[1]);
      return STATUS_SUCCESS;
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

// ---------------------------------------------------------------- playback filters
// KSPROPERTY_CARD_CONFIG_VALUE of the playback filters: their own driver-wide value.
volatile uint32_t g_render_config_value = kRenderConfigValueInitial;

// What the common frame does once the API mutex is released.
enum class Then { kNothing, kPlayAudio, kPlayVideo };

// The playback filters' counterpart of card_config_set, with far fewer commands and its own
// driver-wide value. Unlike the capture version it works on fixed channels and ignores the
// filter's channel.
NTSTATUS render_config_set(ConfigRequest& r, PIRP irp) {
  if (r.id == KSPROPERTY_CARD_CONFIG_VALUE) {
    g_render_config_value = r.d[0];
    return STATUS_SUCCESS;
  }
  if (r.id == KSPROPERTY_CARD_CONFIG_CHIP_REGISTER) return STATUS_INVALID_PARAMETER;
  if (r.id != KSPROPERTY_CARD_CONFIG_COMMAND) return STATUS_SUCCESS;
  CTolvaneAPI& t = *r.t;
  iosdk::CIoAPI* io = t.io_api;
  const uint32_t v = r.d[1];
  // The facade's answers are not reported to the requester.
  switch (r.d[0]) {
    case KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE:
      if (io) {
        io->Io_SetVideoMode(v, t.get_playback_channel());
        // Remembered only if there was a facade to hand the mode to.
        t.playback_video_mode = v;
      }
      return STATUS_SUCCESS;
    case KSPROPERTY_CARD_CONFIG_SET_SYNC_SOURCE:
      if (io) io->Io_SetSyncSource(v);
      return STATUS_SUCCESS;
    case KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE:
      if (io) t.SetVideoSource(1, v, 1);
      return STATUS_SUCCESS;
    case KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE:
      if (io) io->Io_SetAudioSource(0, v);
      return STATUS_SUCCESS;
    case KSPROPERTY_CARD_CONFIG_CHIP_REGISTER:
      // The exception to the rule above: this status does reach the requester, including refusals
      // and a missing privilege.
      return chip_register_set(r, irp);
    default:
      return STATUS_SUCCESS;
  }
}

NTSTATUS render_config_get(ConfigRequest& r, PIRP irp) {
  const ULONG length = output_length(irp);
  uint32_t* d = r.d;
  if (r.id == KSPROPERTY_CARD_CONFIG_VALUE) {
    if (length < sizeof(uint32_t)) return STATUS_BUFFER_TOO_SMALL;
    d[0] = g_render_config_value;
    irp->IoStatus.Information = sizeof(uint32_t);
    return STATUS_SUCCESS;
  }
  if (length < kConfigCommandSize) return STATUS_BUFFER_TOO_SMALL;
  irp->IoStatus.Information = kConfigCommandSize;
  // These two ids have nothing to report on a playback filter; the record goes back as sent,
  // before d[1] is cleared.
  if (r.id == KSPROPERTY_CARD_CONFIG_COMMAND || r.id == KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE) return STATUS_SUCCESS;
  if (r.id == KSPROPERTY_CARD_CONFIG_CHIP_REGISTER) {
    // The caller's own last request, as on the capture filters.
    if (auto* own = static_cast<CFilterObject*>(r.filter->Context))
      std::memcpy(&d[1], own->m_chip_register, sizeof own->m_chip_register);
    return STATUS_SUCCESS;
  }
  CTolvaneAPI& t = *r.t;
  iosdk::CIoAPI* io = t.io_api;
  // Cleared first because the queries below write straight into the record. A query that fails, or
  // an id without a case, then reads as 0.
  d[1] = 0;
  if (!io) {
    // The card could not be reopened after a reset.
    if (r.id == KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK || r.id == KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK) d[1] = 100;
    return STATUS_SUCCESS;
  }
  uint32_t w = 0;
  switch (r.id) {
    case KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER:
      io->Io_GetSerialNumber(&d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_BOARD_VERSION:
      io->Io_GetBoardVersion(&d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_FPGA_VERSION:
      io->Io_GetFpgaVersion(&d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION:
      d[1] = kCardConfigDriverVersion;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_SYNC_SOURCE:
      io->Io_GetSyncSource(&d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE:
      io->Io_GetVideoSource(1, &d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE:
      io->Io_GetAudioSource(0, &d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE:
      io->Io_GetVideoMode(&d[1], t.get_playback_channel());
      break;
    case KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK:
      io->Io_GetSyncSource(&w);
      if (w == 128)
        d[1] = 1;
      else
        t.get_sync_lock(&d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK:
      io->Io_GetVideoSource(1, &w);
      // Asks about the source as such, not about the source on a particular channel as the capture
      // filters do.
      io->Io_GetVideoInputStatus(w, &d[1]);
      break;
    case KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE:
      d[1] = io->m_uiCardType;
      break;
    case KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX:
      io->Io_GetVideoOutputStatus(&d[1]);
      break;
    default:
      break;
  }
  return STATUS_SUCCESS;
}

// Handles the playback property set. The work is done here under the API mutex, apart from sending
// a frame: for that it only stores the descriptor and tells the caller through `then` what to do
// after the mutex is released.
NTSTATUS ext_config(CTolvaneAPI& t, PIRP irp, ULONG id, bool set, uint8_t* data, Then* then) {
  const ULONG length = output_length(irp);
  auto* d = reinterpret_cast<uint32_t*>(data);
  iosdk::CIoAPI* io = t.io_api;
  const uint32_t playback = t.get_playback_channel();
  switch (id) {
    case KSPROPERTY_EXT_CONFIG_SET_VIDEO_MODE:
      if (set && io) io->Io_SetVideoMode(d[0], playback);
      return STATUS_SUCCESS;
    case KSPROPERTY_EXT_CONFIG_VIDEO_OUTPUT:
      if (!io) return STATUS_SUCCESS;
      if (set) {
        io->Io_SetVideoOutput(playback, d[0]);
      } else {
        iosdk::OutputList list = {};
        list.count = 1;
        io->Io_GetVideoOutput(playback, &list);
        d[0] = list.count ? list.ids[0] : 0;
      }
      return STATUS_SUCCESS;
    case KSPROPERTY_EXT_CONFIG_TIMING:
      if (length < kExtConfigTimingSize) return STATUS_BUFFER_TOO_SMALL;
      if (set)
        std::memcpy(t.playback_timing, data, kExtConfigTimingSize);
      else
        std::memcpy(data, t.playback_timing, kExtConfigTimingSize);
      return STATUS_SUCCESS;
    case KSPROPERTY_EXT_CONFIG_AUDIO_FRAME:
    case KSPROPERTY_EXT_CONFIG_VIDEO_FRAME: {
      if (length < kPlaybackDescriptorSize) return STATUS_BUFFER_TOO_SMALL;
      const bool video = id == KSPROPERTY_EXT_CONFIG_VIDEO_FRAME;
      // Audio and video each have one stored descriptor on the card object, so a later frame
      // request replaces the one before it.
      PlaybackFrameDescriptor& stored = video ? t.video_descriptor : t.audio_descriptor;
      if (set) {
        std::memcpy(&stored, data, kPlaybackDescriptorSize);
        *then = video ? Then::kPlayVideo : Then::kPlayAudio;
        return STATUS_SUCCESS;
      }
      // Filled in at read time, so the caller learns the card type whatever an earlier set left in
      // that field. The audio descriptor is returned as stored.
      if (video) stored.card_type = t.card_type;
      std::memcpy(data, &stored, kPlaybackDescriptorSize);
      return STATUS_SUCCESS;
    }
    case KSPROPERTY_EXT_CONFIG_START_AUDIO:
      if (length < kPlaybackDescriptorSize) return STATUS_BUFFER_TOO_SMALL;
      if (set) {
        t.TolvaneStartDmaReadAudio();
        t.playback_audio_lead = kExtAudioLead;
        t.playback_audio_window = kExtWindow;
      }
      return STATUS_SUCCESS;
    case KSPROPERTY_EXT_CONFIG_START_VIDEO:
      if (length < kPlaybackDescriptorSize) return STATUS_BUFFER_TOO_SMALL;
      if (set) {
        KS_VIDEOINFOHEADER header;
        // The format is taken from the descriptor sent with this request, not from the stored one.
        // Copying it out by offset gives an aligned header to work on. The video mode for the DMA
        // is derived from it.
        std::memcpy(&header, data + offsetof(PlaybackFrameDescriptor, format), sizeof header);
        t.TolvaneStartDmaReadVideo(get_video_mode(&header));
        t.playback_video_lead = kExtVideoLead;
        t.playback_video_window = kExtWindow;
      }
      return STATUS_SUCCESS;
    case KSPROPERTY_EXT_CONFIG_GET_TIME:
      if (length < 2 * sizeof(uint64_t)) return STATUS_BUFFER_TOO_SMALL;
      if (!set) {
        // Pairs the card's time stamp for the start of the playback frame with the driver's
        // current time, taken in the same request so the caller can relate the two clocks. The
        // first is 0 without a facade or if the query leaves it unset.
        uint64_t times[2] = {0, static_cast<uint64_t>(now_100ns())};
        if (io) io->Io_GetVideoPlaybackFrameBeginTimeStamp(&times[0]);
        std::memcpy(data, times, sizeof times);
      }
      return STATUS_SUCCESS;
    default:
      return STATUS_INVALID_PARAMETER;
  }
}

// ---------------------------------------------------------------- chip-register selectors
struct SelectorRule {
  // Matched exactly against the request's selector; each selector has a single row.
  uint32_t selector;
  Access access;
  // Chooses which address check applies in chip_register_request_allowed.
  enum Target { kChip, kCardRegister, kBusDevice, kSwitch } target;
};
// The complete list of selectors a client may use; one that is not listed is refused. The access
// column must be right, because a write entered as kRead would skip both the privilege check and
// the write rule for card registers. In the first four rows and their read rows, the read selector
// is the write selector plus 128.
constexpr SelectorRule kSelectors[] = {
    {0, Access::kWrite, SelectorRule::kChip},          {1, Access::kWrite, SelectorRule::kChip},
    {2, Access::kWrite, SelectorRule::kChip},          {3, Access::kWrite, SelectorRule::kChip},
    {16, Access::kWrite, SelectorRule::kChip},         {17, Access::kWrite, SelectorRule::kChip},
    {18, Access::kWrite, SelectorRule::kChip},         {19, Access::kWrite, SelectorRule::kChip},
    {128, Access::kRead, SelectorRule::kChip},         {129, Access::kRead, SelectorRule::kChip},
    {130, Access::kRead, SelectorRule::kChip},         {131, Access::kRead, SelectorRule::kChip},
    {144, Access::kRead, SelectorRule::kChip},         {145, Access::kRead, SelectorRule::kChip},
    {146, Access::kRead, SelectorRule::kChip},         {147, Access::kRead, SelectorRule::kChip},
    {160, Access::kRead, SelectorRule::kCardRegister}, {161, Access::kWrite, SelectorRule::kCardRegister},
    {176, Access::kRead, SelectorRule::kChip},         {177, Access::kWrite, SelectorRule::kChip},
    {208, Access::kRead, SelectorRule::kBusDevice},    {209, Access::kWrite, SelectorRule::kBusDevice},
    {240, Access::kWrite, SelectorRule::kSwitch},      {241, Access::kRead, SelectorRule::kCardRegister},
    {242, Access::kWrite, SelectorRule::kCardRegister},
};

}  // namespace

// Decides whether a request may run and tells the caller whether it is a write. `write` is left
// untouched for an unknown selector, so the caller has to initialise it. The function touches no
// hardware, and chip_register_set calls it before anything is stored.
bool chip_register_request_allowed(const ChipRegisterWords& request, SideDeviceExtension* side, bool* write) {
  for (const SelectorRule& rule : kSelectors) {
    if (rule.selector != request.selector) continue;
    *write = rule.access == Access::kWrite;
    switch (rule.target) {
      case SelectorRule::kChip:
        // Chip registers are addressed with one byte.
        return request.reg < 256;
      case SelectorRule::kCardRegister:
        // Card registers are 32-bit words, so the offset must be a multiple of 4 inside the
        // window: 0x1000 and 0x7FFC pass, 0x1002 and 0x8000 don't.
        if (request.reg < 0x1000 || request.reg > 0x7FFC || (request.reg & 3) != 0) return false;
        // Writes are judged by client_may_write with the side device's state. Reads are refused
        // for registers that hold a host address, so that memory addresses don't reach a client.
        return *write ? client_may_write(side, request.reg, true) : !holds_host_address(request.reg);
      case SelectorRule::kBusDevice:
        // Only the low byte of the device word is compared, so 0x1A4 is refused just like 0xA4.
        // The excluded range 0xA0 to 0xAF is where a 24C16 EEPROM answers on an I2C bus.
        return request.reg < 256 && ((request.device & 0xFF) < 0xA0 || (request.device & 0xFF) > 0xAF);
      case SelectorRule::kSwitch:
        return true;
    }
  }
  return false;
}

// Guards the raw byte write of user_config; settings the driver writes itself go to write_ee
// directly. Both ends of the ranges are included: 123, 128, 239 and 253 may be written, 124, 127,
// 240 and 252 may not. Reading is not restricted here.
bool ee_byte_writable(uint32_t address) {
  if (address >= kEeBytes) return false;
  if (address >= 124 && address <= 127) return false;  // board version
  if (address >= 240 && address <= 252) return false;  // identity record
  return true;
}

// ---------------------------------------------------------------- handlers
NTSTATUS ProcessProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data) {
  // Common frame of the capture filters' configuration requests: find the card behind the filter,
  // take its API mutex, deal with a reset, run the get or set, flush the settings.
  assert_passive("ProcessProperty");
  const KSOBJECTTYPE type = KsGetObjectTypeFromIrp(Irp);
  if (type != KsObjectTypeFilter) {
    DbgPrint("tolvane  %s  %d\n", "ProcessProperty", (int)type);
    return STATUS_INVALID_PARAMETER;
  }
  PKSFILTER filter = KsGetFilterFromIrp(Irp);
  CCaptureDevice* capture = capture_of(filter);
  CTolvaneAPI* t = capture ? capture->m_tolvane : nullptr;
  // Tested before the mutex is taken, as a quick answer when there is no card. It doesn't hold for
  // the handlers: the reset check below may leave io_api null, which is why they test it again.
  if (!t || !t->io_api) return STATUS_TIMEOUT;
  ConfigRequest r{filter, capture, t, filter_channel(filter, capture), Request->Id, static_cast<uint32_t*>(Data)};
  NTSTATUS status = STATUS_INVALID_PARAMETER;
  {
    // Held over the reset check, the request and the flush, so requests from several clients can't
    // interleave their settings or card accesses.
    KMutexGuard api(t->m_api_mutex);
    // Has to come before the handlers, which fetch io_api for themselves after it; a pointer read
    // earlier could belong to the card access from before the reset.
    t->check_card_reset();
    if (IsEqualGUIDAligned(Request->Set, KSPROP_CARD_CONFIG)) {
      status = (Request->Flags & KSPROPERTY_TYPE_SET) ? card_config_set(r, Irp) : card_config_get(r, Irp);
    }
    // Runs for failed requests too, since a command may have changed some settings before it
    // failed.
    t->flush_ee();
  }
  return status;
}

// The same frame for three property sets: user configuration, playback configuration and the
// playback set. It differs in that a frame can be sent after the mutex is released.
NTSTATUS render_ProcessProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data) {
  assert_passive("render_ProcessProperty");
  const KSOBJECTTYPE type = KsGetObjectTypeFromIrp(Irp);
  if (type != KsObjectTypeFilter) {
    DbgPrint("tolvane  %s  %d\n", "render_ProcessProperty", (int)type);
    return STATUS_INVALID_PARAMETER;
  }
  PKSFILTER filter = KsGetFilterFromIrp(Irp);
  CCaptureDevice* capture = capture_of(filter);
  if (!capture) return STATUS_TIMEOUT;
  const uint32_t c = filter_channel(filter, capture);
  CTolvaneAPI* t = capture->m_tolvane;
  if (!t || !t->io_api) return STATUS_TIMEOUT;
  auto* d = static_cast<uint32_t*>(Data);
  // The trace output below reads d[0] before any handler has looked at the record, so a missing
  // buffer must be turned away here.
  if (!d) return STATUS_BUFFER_TOO_SMALL;
  const bool set = (Request->Flags & KSPROPERTY_TYPE_SET) != 0;
  NTSTATUS status = STATUS_SUCCESS;
  Then then = Then::kNothing;
  {
    KMutexGuard api(t->m_api_mutex);
    t->check_card_reset();
    if (IsEqualGUIDAligned(Request->Set, KSPROP_USER_CONFIG)) {
      DbgPrint("tolvane  KSPROP_USER_CONFIG  %d  val %d <-  flag = %d\n\n", (int)Request->Id, (int)d[0],
               (int)Request->Flags);
      status = user_config(Irp, Request->Id, Request->Flags, *t, c, d);
      DbgPrint("tolvane  KSPROP_USER_CONFIG  %d  val %d -> \n\n", (int)Request->Id, (int)d[0]);
    } else if (IsEqualGUIDAligned(Request->Set, KSPROP_RENDER_CONFIG)) {
      ConfigRequest r{filter, capture, t, c, Request->Id, d};
      status = set ? render_config_set(r, Irp) : render_config_get(r, Irp);
    } else if (IsEqualGUIDAligned(Request->Set, KSPROPSETID_EXT_CONFIG)) {
      status = ext_config(*t, Irp, Request->Id, set, static_cast<uint8_t*>(Data), &then);
    } else {
      status = STATUS_INVALID_PARAMETER;
    }
    // A frame hand-over ends the request without the flush.
    if (then == Then::kNothing) t->flush_ee();
  }
  // The hand-over may wait for room on the card: other requests go on meanwhile.
  if (then == Then::kPlayAudio) t->write_audio_ext();
  // Status was settled when the descriptor was stored; what happens while the frame is written is
  // not reported to the requester.
  if (then == Then::kPlayVideo) t->write_video_ext();
  return status;
}

// Doesn't take the API mutex or touch the card. A set keeps the value for later gets and leaves it
// in the channel's pending slot, from which the check thread applies it.
NTSTATUS ProcAmpProperty(PIRP Irp, PKSIDENTIFIER Request, PVOID Data) {
  PKSFILTER filter = KsGetFilterFromIrp(Irp);
  CCaptureDevice* capture = capture_of(filter);
  if (!capture) return STATUS_UNSUCCESSFUL;
  const uint32_t c = capture->m_video ? capture->m_video->channel_of(KsFilterGetParentFilterFactory(filter)) : 0;
  if (output_length(Irp) < sizeof(KSPROPERTY_VIDEOPROCAMP_S)) return STATUS_BUFFER_TOO_SMALL;
  const ULONG id = Request->Id;
  auto* data = static_cast<KSPROPERTY_VIDEOPROCAMP_S*>(Data);
  // The flags are compared as a whole, so a request that carries further flag bits matches neither
  // branch and succeeds without effect.
  if (Request->Flags == KSPROPERTY_TYPE_GET) {
    if (id <= KSPROPERTY_VIDEOPROCAMP_SATURATION) std::memcpy(data, &capture->m_procamp[id][c], sizeof *data);
  } else if (Request->Flags == KSPROPERTY_TYPE_SET) {
    // The id is used as an array index, and brightness, contrast, hue and saturation are 0 to 3.
    // Higher ids are accepted but ignored.
    if (id <= KSPROPERTY_VIDEOPROCAMP_SATURATION) {
      uint32_t v = (uint32_t)data->Value;
      // With the value taken as unsigned, one comparison covers both ends: 300 and -1 both become
      // 255.
      if (v > 255) v = 255;
      capture->m_procamp[id][c].Value = (LONG)v;
      if (capture->m_tolvane)
        InterlockedExchange(reinterpret_cast<volatile LONG*>(&capture->m_tolvane->channel(c).m_pending_color[id]),
                            (LONG)v);
    }
  }
  return STATUS_SUCCESS;
}

// Capabilities are fixed answers and the standard comes from the capture device; only the status
// query asks the card, and it alone takes the API mutex.
NTSTATUS getDecoderProp(PIRP Irp, PKSIDENTIFIER Request, PVOID Data) {
  PKSFILTER filter = KsGetFilterFromIrp(Irp);
  CCaptureDevice* capture = capture_of(filter);
  if (!capture) {
    RtlAssert((PVOID) "pdevice", (PVOID)__FILE__, __LINE__, nullptr);
    return STATUS_UNSUCCESSFUL;
  }
  switch (Request->Id) {
    case KSPROPERTY_VIDEODECODER_CAPS: {
      auto* caps = static_cast<KSPROPERTY_VIDEODECODER_CAPS_S*>(Data);
      caps->StandardsSupported = 0xFFFFFFFF;
      caps->Capabilities = KS_VIDEODECODER_FLAGS_CAN_INDICATE_LOCKED;
      caps->SettlingTime = 10;
      caps->HSyncPerVSync = 6;
      return STATUS_SUCCESS;
    }
    case KSPROPERTY_VIDEODECODER_STANDARD:
      static_cast<KSPROPERTY_VIDEODECODER_S*>(Data)->Value = capture->m_analog_standard;
      return STATUS_SUCCESS;
    case KSPROPERTY_VIDEODECODER_STATUS: {
      auto* status = static_cast<KSPROPERTY_VIDEODECODER_STATUS_S*>(Data);
      status->NumberOfLines = 1125;
      // The lock of the channel's current source.
      ULONG locked = 0;
      CTolvaneAPI* t = capture->m_tolvane;
      if (t && t->io_api) {
        KMutexGuard api(t->m_api_mutex);
        // Read again now that the mutex is held: the test above was made without it, and another
        // request may have handled a card reset during the wait.
        if (iosdk::CIoAPI* io = t->io_api) {
          const uint32_t c =
              capture->m_video ? capture->m_video->channel_of(KsFilterGetParentFilterFactory(filter)) : 0;
          uint32_t source = 0, input = 0;
          io->Io_GetVideoSource(2 * c + 1, &source);
          // Counts as locked only if the query succeeded and reported a nonzero status; a failed
          // query reads as no signal.
          if (io->Io_GetChannelInputStatus(source, 2 * c + 1, &input) == iosdk::IOAPI_OK && input != 0) locked = 1;
        }
      }
      status->SignalLocked = locked;
      return STATUS_SUCCESS;
    }
    default:
      DbgPrint("tolvane  %s  Id:%d\n", "getDecoderProp", (int)Request->Id);
      return STATUS_NOT_SUPPORTED;
  }
}

// A standard is accepted and traced but not stored, so getDecoderProp goes on answering with the
// capture device's m_analog_standard. Other ids are refused.
NTSTATUS setDecoderProp(PIRP /*Irp*/, PKSIDENTIFIER Request, PVOID Data) {
  if (Request->Id == KSPROPERTY_VIDEODECODER_STANDARD) {
    DbgPrint("tolvane  %s   Id:%d   %08x\n", "setDecoderProp", (int)Request->Id,
             (unsigned)static_cast<KSPROPERTY_VIDEODECODER_S*>(Data)->Value);
    return STATUS_SUCCESS;
  }
  DbgPrint("tolvane  %s  Id:%d\n", "setDecoderProp", (int)Request->Id);
  return STATUS_NOT_SUPPORTED;
}
