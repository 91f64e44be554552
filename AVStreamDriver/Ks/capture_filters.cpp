// The capture filters "VUZI_VIDEO" and "VUZI_AUDIO": descriptors, pins, topology, allocator
// framing, the 132 video data ranges of each video pin, the audio data range, the preference
// tables and the filters' create dispatch.
#include <cstring>

#include "AVStreamDriver/Ks/audio_capture_pin.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/Ks/property_sets.h"
#include "AVStreamDriver/Ks/video_capture_pin.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"

// Builds the constant tables that tell KS what the capture filters offer, and gives each opened
// filter its context object. A filter descriptor points to a create dispatch, an automation table
// and pins; the automation table leads to property sets and their handlers, the pins to data
// ranges and allocator framing. The tables refer to each other by address, and helper functions
// fill the larger ones through static initialisers, so code that hands a descriptor to KS must run
// after those. The two preference tables stand apart and are indexed by stored settings, so their
// order must not change.
const FrameSize kResolutionPreferences[22] = {
    {0, 0},       {1920, 1080}, {1280, 720},  {720, 576},   {720, 480},   {2048, 1080}, {1920, 1200}, {1680, 1050},
    {1600, 1200}, {1440, 1080}, {1440, 1050}, {1440, 900},  {1360, 768},  {1280, 1024}, {1280, 960},  {1280, 800},
    {1280, 768},  {1024, 768},  {800, 600},   {640, 480},   {320, 240},   {960, 540},
};

// Intervals are 10,000,000 divided by the frame rate: entries 1 to 5 stand for 60, 30, 25, 15 and
// 10 frames per second. The 60 fps entry is 166667, one more than kFollowInputInterval, so a
// comparison by exact interval keeps the two apart.
const LONGLONG kFrameRatePreferences[6] = {0, 166667, 333333, 400000, 666667, 1000000};

// ---------------------------------------------------------------- filter objects
NTSTATUS create_filter_object(PKSFILTER filter, ULONG tag) {
  // The pool form of new yields null when memory runs out, hence the test below instead of an
  // exception. The tag lets the video and audio filters share this function while their
  // allocations stay distinguishable.
  auto* object = new (NonPagedPool, tag) CFilterObject(filter);
  if (!object) return STATUS_INSUFFICIENT_RESOURCES;
  // From here the filter's bag owns the object and deletes it through delete_bag_item when the
  // filter goes away. That is why the filter dispatch tables need no close routine.
  NTSTATUS status = KsAddItemToObjectBag(filter->Bag, object, delete_bag_item<CFilterObject>);
  if (!NT_SUCCESS(status)) {
    // A failed add leaves ownership here, and KS does not call the free routine for an item it
    // never took, so the object must be deleted by hand.
    delete object;
    return status;
  }
  // Set last, so that a failed create never leaves the filter's context pointing to a deleted
  // object.
  filter->Context = object;
  return STATUS_SUCCESS;
}

namespace {

// Bridge pin name of the audio filter.
PV_GUID(kAudioBridgePinName, 0x9D005960, 0x204C, 0x4ADF, 0x81, 0x4D, 0x86, 0xAF, 0x70, 0xAF, 0xE6, 0xDF);

// One frame size offered on the video pins. min_interval becomes both the shortest frame interval
// of the range and its default AvgTimePerFrame.
struct SizeRow {
  LONG width;
  LONG height;
  LONGLONG min_interval;
};
// 1920 x 1080 appears twice, first with kFollowInputInterval and again near the end with 166667;
// the interval is all that tells the two groups apart. 720 x 480 is limited to 29.97 frames per
// second (333667) and 720 x 576 to 25 (400000). The row order is the order in which ranges are
// listed, and differs from the numbering of kResolutionPreferences: 1280 x 720 is row 7 here but
// preference 2 there.
constexpr SizeRow kSizes[kVideoFrameSizeCount] = {
    {1920, 1080, kFollowInputInterval}, {320, 240, 166667},   {640, 480, 166667},   {720, 480, 333667},
    {720, 576, 400000},                 {800, 600, 166667},   {1024, 768, 166667},  {1280, 720, 166667},
    {1280, 768, 166667},                {1280, 800, 166667},  {1280, 960, 166667},  {1280, 1024, 166667},
    {1360, 768, 166667},                {1440, 900, 166667},  {1440, 1050, 166667}, {1440, 1080, 166667},
    {1600, 1200, 166667},               {1680, 1050, 166667}, {1920, 1200, 166667}, {2048, 1080, 166667},
    {1920, 1080, 166667},               {960, 540, 166667},
};

// One pixel format offered for each frame size. bits sizes the image buffer, while rate_factor
// feeds only the advertised bit rates, so the two may differ.
struct FormatRow {
  const GUID* subformat;
  DWORD compression;
  WORD bits;
  uint32_t rate_factor;  // bits per pixel of the bit rate (RGB32 rows count 8)
};
// Both RGB rows use BI_RGB, so only the subformat and the bit count separate them. Lower
// kVideoFormatCount together with the rows: a row left out would be zero-filled, and make_range
// would dereference its null subformat.
constexpr FormatRow kFormats[kVideoFormatCount] = {
    {&MEDIASUBTYPE_YUY2, FOURCC_YUY2, 16, 16}, {&MEDIASUBTYPE_RGB32, BI_RGB, 32, 8},
    {&MEDIASUBTYPE_RGB24, BI_RGB, 24, 24},     {&MEDIASUBTYPE_NV12, FOURCC_NV12, 12, 12},
    {&MEDIASUBTYPE_YV12, FOURCC_YV12, 12, 12}, {&MEDIASUBTYPE_I420, FOURCC_I420, 12, 12},
};

// Bits per second as the range's 32-bit field holds them (held at the largest value it can).
LONG bit_rate(LONG width, LONG height, uint32_t factor, uint32_t rate) {
  // Widened to 64 bits before multiplying, so the product cannot wrap before it is compared. The
  // largest product of the present tables is 1920 x 1200 x 24 x 30 = 1,658,880,000, which still
  // fits; a factor of 32 at that size would give 2,211,840,000 and be held at 0x7FFFFFFF.
  uint64_t v = (uint64_t)width * (uint64_t)height * factor * rate;
  return v > 0x7FFFFFFFu ? 0x7FFFFFFF : (LONG)v;
}

// Combines one size row and one format row into a complete data range, with a default video header
// that describes the same picture.
KS_DATARANGE_VIDEO make_range(const SizeRow& s, const FormatRow& f) {
  KS_DATARANGE_VIDEO r;
  std::memset(&r, 0, sizeof r);
  // Bytes of one frame: 1920 x 1080 in YUY2 gives 1920 x 1080 x 16 / 8 = 4,147,200, in NV12
  // 3,110,400. The multiplication comes before the division, and the largest size at 32 bits
  // (589,824,000 bits) stays within a ULONG.
  const ULONG image = (ULONG)s.width * (ULONG)s.height * f.bits / 8;
  // Must cover the whole video structure, not just the leading KSDATARANGE, because readers use
  // FormatSize to learn how much data follows the common header.
  r.DataRange.FormatSize = sizeof(KS_DATARANGE_VIDEO);
  r.DataRange.Flags = 0;
  r.DataRange.SampleSize = image;
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_VIDEO;
  r.DataRange.SubFormat = *f.subformat;
  r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
  r.bFixedSizeSamples = 1;
  r.bTemporalCompression = 1;
  KS_VIDEO_STREAM_CONFIG_CAPS& c = r.ConfigCaps;
  c.guid = KSDATAFORMAT_SPECIFIER_VIDEOINFO;
  c.VideoStandard = 0;
  // Input, cropping and output sizes are all the same, so a range stands for exactly one picture
  // size with no scaling or cropping. Another size needs another row in kSizes.
  c.InputSize = c.MinCroppingSize = c.MaxCroppingSize = c.MinOutputSize = c.MaxOutputSize = {s.width, s.height};
  c.CropGranularityX = 8;
  c.CropGranularityY = 1;
  c.CropAlignX = 8;
  c.CropAlignY = 1;
  c.OutputGranularityX = 8;
  c.OutputGranularityY = 1;
  c.MinFrameInterval = s.min_interval;
  c.MaxFrameInterval = kMaxFrameInterval;
  c.MinBitsPerSecond = bit_rate(s.width, s.height, f.rate_factor, 25);
  c.MaxBitsPerSecond = bit_rate(s.width, s.height, f.rate_factor, 30);
  KS_VIDEOINFOHEADER& v = r.VideoInfoHeader;
  // The default header asks for the shortest interval. For the first size group this puts 166666
  // into the header, which is the mark of a pin that follows the input.
  v.AvgTimePerFrame = s.min_interval;
  v.bmiHeader.biSize = sizeof(KS_BITMAPINFOHEADER);
  v.bmiHeader.biWidth = s.width;
  v.bmiHeader.biHeight = s.height;  // positive: RGB rows bottom-up
  v.bmiHeader.biPlanes = 1;
  v.bmiHeader.biBitCount = f.bits;
  v.bmiHeader.biCompression = f.compression;
  v.bmiHeader.biSizeImage = image;
  return r;
}

// Holds the ranges together with the pointer list KS wants. The list points into the same object,
// so a copied VideoRanges would still refer to the original's ranges; a copy needs its list
// rebuilt.
struct VideoRanges {
  KS_DATARANGE_VIDEO ranges[kVideoRangeCount];
  PKSDATARANGE list[kVideoRangeCount];
  VideoRanges() {
    for (uint32_t s = 0; s < kVideoFrameSizeCount; s++)
      for (uint32_t f = 0; f < kVideoFormatCount; f++) {
        // Formats vary fastest, giving six neighbouring entries per size. For example 640 x 480
        // (row 2) in NV12 (row 3) lands at 2 x 6 + 3 = 15. Code that works on size groups depends
        // on this layout.
        ranges[s * kVideoFormatCount + f] = make_range(kSizes[s], kFormats[f]);
        list[s * kVideoFormatCount + f] = &ranges[s * kVideoFormatCount + f].DataRange;
      }
  }
};

// A local static is built on first use, so the table is ready even when the pin descriptors below
// ask for it during static initialisation. It is const because it is the driver-wide master list;
// pruning for a card belongs on that card's copy.
const VideoRanges& driver_ranges() {
  static const VideoRanges ranges;
  return ranges;
}

// Differs from the audio version just in the pool tag; both leave the new object in the filter's
// Context.
NTSTATUS video_filter_create(PKSFILTER filter, PIRP) { return create_filter_object(filter, kTagVideoFilter); }
NTSTATUS audio_filter_create(PKSFILTER filter, PIRP) { return create_filter_object(filter, kTagAudioFilter); }

// The slots are create, close, process and reset. With no process routine at filter level,
// streaming is driven by the pins' own dispatch tables.
const KSFILTER_DISPATCH kVideoFilterDispatch = {video_filter_create, nullptr, nullptr, nullptr};
const KSFILTER_DISPATCH kAudioFilterDispatch = {audio_filter_create, nullptr, nullptr, nullptr};

// ---------------------------------------------------------------- property sets
constexpr KSPROPERTY_ITEM property_item(ULONG id, PFNKSHANDLER get, ULONG min_property, ULONG min_data,
                                        PFNKSHANDLER set, const KSPROPERTY_VALUES* values = nullptr) {
  // A null get or set handler makes KS refuse that direction, and the two minimum sizes are
  // checked by KS before a handler runs. A handler can therefore count on at least min_data bytes
  // for a get or set, but not on more.
  return KSPROPERTY_ITEM{id, get, min_property, min_data, set, values, 0, nullptr, nullptr, 0};
}
KSPROPERTY_ITEM config_item(ULONG id, ULONG min_data) {
  // Get and set share one handler, which has to tell them apart by the flags in the request.
  return property_item(id, ProcessProperty, sizeof(KSPROPERTY), min_data, ProcessProperty);
}
KSPROPERTY_ITEM user_item(ULONG id, ULONG min_data) {
  // Goes to the playback side's handler even when the set sits on a capture filter, so that
  // handler must cope with filters of either side.
  return property_item(id, render_ProcessProperty, sizeof(KSPROPERTY), min_data, render_ProcessProperty);
}

// KS looks items up by property id, so the order of the rows is free. The second argument is the
// smallest data buffer accepted, so it must grow with the structure the handler reads or writes.
const KSPROPERTY_ITEM kCardConfigItems[] = {
    config_item(KSPROPERTY_CARD_CONFIG_VALUE, 4),
    config_item(KSPROPERTY_CARD_CONFIG_COMMAND, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_BOARD_VERSION, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_FPGA_VERSION, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_SYNC_SOURCE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_DEINTERLACE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_FLIP, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_PREVIEW_COLOR_SPACE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_PREVIEW_RESOLUTION, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FRAME_RATE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_PCIE_LINK, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_CARD_INFO, kAioCardDescriptionSize),
    config_item(KSPROPERTY_CARD_CONFIG_COLOR_FORMAT, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FORMAT, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_AUTO_DROP, kConfigCommandSize),
    config_item(KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, kConfigCommandSize),
};
// Catches a row lost or added by accident; change the number together with the table.
static_assert(sizeof(kCardConfigItems) / sizeof(kCardConfigItems[0]) == 37);

// Shared by the video, audio and playback filters, so a change here shows on all three. Most
// values take 4 bytes; the larger minimum sizes belong to items whose handler exchanges more than
// one 32-bit value or a whole record.
const KSPROPERTY_ITEM kUserConfigItems[] = {
    user_item(KS_ID_CARD_SERIAL_NUMBER, 4),      user_item(KS_ID_CARD_BOARD_VERSION, 4),
    user_item(KS_ID_CARD_FPGA_VERSION, 4),       user_item(KS_ID_CARD_INTERFACE_VERSION, 4),
    user_item(KS_ID_CARD_SYNC_SOURCE, 4),        user_item(KS_ID_CARD_SYNC_LOCK, 4),
    user_item(KS_ID_CARD_VIDEO_LOCK, 4),         user_item(KS_ID_CARD_VIDEO_SOURCE, 4),
    user_item(KS_ID_CARD_AUDIO_SOURCE, 4),       user_item(KS_ID_CARD_VIDEO_MODE, 4),
    user_item(KS_ID_CARD_PLAYBACK_VIDEO_MODE, 4), user_item(KS_ID_CARD_TYPE, 4),
    user_item(KS_ID_CARD_AUTO_MODE, 4),          user_item(KS_ID_CARD_CHANNEL_INDEX, 4),
    user_item(KS_ID_CARD_VIDEO_RELAY_0, 4),      user_item(KS_ID_CARD_VIDEO_RELAY_1, 4),
    user_item(KS_ID_CARD_AUDIO_RELAY_0, 4),      user_item(KS_ID_CARD_VIDEO_OUTPUT, 4),
    user_item(KS_ID_CARD_AUDIO_OUTPUT, 4),       user_item(KS_ID_CARD_EE_BYTE, 8),
    user_item(KS_ID_CARD_EE_SELECT, 8),          user_item(KS_ID_CARD_SYNC_LOCK_2, 4),
    user_item(KS_ID_CARD_USER_BYTE, 8),          user_item(KS_ID_CARD_AUDIO_DELAY, 4),
    user_item(KS_ID_CARD_NAME, sizeof(SourceNameRecord)), user_item(KS_ID_CARD_EQ, sizeof(EqSetting)),
    user_item(KS_ID_CARD_VIDEO_RELAY, 8),        user_item(KS_ID_CARD_AUDIO_RELAY, 8),
};
static_assert(sizeof(kUserConfigItems) / sizeof(kUserConfigItems[0]) == 28);

// VideoProcAmp: VT_I4 values 0 to 255 in steps of 1, default 128.
const KSPROPERTY_STEPPING_LONG kProcAmpRange = {1, 0, {0, 255}};
// Kept as an object instead of a literal because the members list below needs its address.
const LONG kProcAmpDefault = 128;
const KSPROPERTY_MEMBERSLIST kProcAmpMembers[2] = {
    {{KSPROPERTY_MEMBER_STEPPEDRANGES, sizeof(kProcAmpRange), 1, 0}, &kProcAmpRange},
    {{KSPROPERTY_MEMBER_VALUES, sizeof(kProcAmpDefault), 1, KSPROPERTY_MEMBER_FLAG_DEFAULT}, &kProcAmpDefault},
};
// Describes the legal values for a basic-support query: the type, then two member lists, one for
// the stepped range and one for the default. MembersListCount must match the length of
// kProcAmpMembers.
KSPROPERTY_VALUES make_procamp_values() {
  KSPROPERTY_VALUES v;
  std::memset(&v, 0, sizeof v);
  v.PropTypeSet.Set = KSPROPTYPESETID_General;
  v.PropTypeSet.Id = VT_I4;
  v.PropTypeSet.Flags = 0;
  v.MembersListCount = 2;
  v.MembersList = kProcAmpMembers;
  return v;
}
// Filled at run time, yet the items below may refer to it whatever the order of initialisation,
// because they store its address and do not read it.
const KSPROPERTY_VALUES kProcAmpValues = make_procamp_values();

// The request itself may be a bare KSPROPERTY, but the data buffer must hold the whole
// VideoProcAmp structure. All four controls advertise the same range and default through
// kProcAmpValues.
KSPROPERTY_ITEM procamp_item(ULONG id) {
  return property_item(id, ProcAmpProperty, sizeof(KSPROPERTY), sizeof(KSPROPERTY_VIDEOPROCAMP_S), ProcAmpProperty,
                       &kProcAmpValues);
}
const KSPROPERTY_ITEM kProcAmpItems[] = {
    procamp_item(KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS),
    procamp_item(KSPROPERTY_VIDEOPROCAMP_CONTRAST),
    procamp_item(KSPROPERTY_VIDEOPROCAMP_HUE),
    procamp_item(KSPROPERTY_VIDEOPROCAMP_SATURATION),
};

// These structures begin with a KSPROPERTY, so the request as well as the data buffer must have
// the full size. Capabilities and status have no set handler and are read-only; just the standard
// can be set.
const KSPROPERTY_ITEM kDecoderItems[] = {
    property_item(KSPROPERTY_VIDEODECODER_CAPS, getDecoderProp, sizeof(KSPROPERTY_VIDEODECODER_CAPS_S),
                  sizeof(KSPROPERTY_VIDEODECODER_CAPS_S), nullptr),
    property_item(KSPROPERTY_VIDEODECODER_STANDARD, getDecoderProp, sizeof(KSPROPERTY_VIDEODECODER_S),
                  sizeof(KSPROPERTY_VIDEODECODER_S), setDecoderProp),
    property_item(KSPROPERTY_VIDEODECODER_STATUS, getDecoderProp, sizeof(KSPROPERTY_VIDEODECODER_STATUS_S),
                  sizeof(KSPROPERTY_VIDEODECODER_STATUS_S), nullptr),
};

// Takes the item count from the array type, so adding a row to an item table needs no second edit
// here.
template <size_t N>
constexpr KSPROPERTY_SET property_set(const GUID* set, const KSPROPERTY_ITEM (&items)[N]) {
  return KSPROPERTY_SET{set, (ULONG)N, items, 0, nullptr};
}
const KSPROPERTY_SET kVideoFilterSets[] = {
    property_set(&KSPROP_CARD_CONFIG, kCardConfigItems),
    property_set(&KSPROP_USER_CONFIG, kUserConfigItems),
    property_set(&PROPSETID_VIDCAP_VIDEOPROCAMP, kProcAmpItems),
    property_set(&PROPSETID_VIDCAP_VIDEODECODER, kDecoderItems),
};
const KSPROPERTY_SET kAudioFilterSets[] = {
    property_set(&KSPROP_CARD_CONFIG, kCardConfigItems),
    property_set(&KSPROP_USER_CONFIG, kUserConfigItems),
};

// The playback filters: the playback channel's card configuration and direct playback control.
KSPROPERTY_ITEM render_item(ULONG id, ULONG min_data) {
  return property_item(id, render_ProcessProperty, sizeof(KSPROPERTY), min_data, render_ProcessProperty);
}
// A shorter list than the capture filters' card configuration: the items for pin preferences,
// picture cutting, deinterlacing and the like are left out. Each item goes to
// render_ProcessProperty.
const KSPROPERTY_ITEM kRenderConfigItems[] = {
    render_item(KSPROPERTY_CARD_CONFIG_VALUE, 4),
    render_item(KSPROPERTY_CARD_CONFIG_COMMAND, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_BOARD_VERSION, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_FPGA_VERSION, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_SYNC_SOURCE, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX, kConfigCommandSize),
    render_item(KSPROPERTY_CARD_CONFIG_CHIP_REGISTER, kConfigCommandSize),
};
static_assert(sizeof(kRenderConfigItems) / sizeof(kRenderConfigItems[0]) == 15);
const KSPROPERTY_ITEM kExtConfigItems[] = {
    render_item(KSPROPERTY_EXT_CONFIG_SET_VIDEO_MODE, 4),
    render_item(KSPROPERTY_EXT_CONFIG_VIDEO_OUTPUT, 4),
    render_item(KSPROPERTY_EXT_CONFIG_TIMING, kExtConfigTimingSize),
    render_item(KSPROPERTY_EXT_CONFIG_AUDIO_FRAME, kPlaybackDescriptorSize),
    render_item(KSPROPERTY_EXT_CONFIG_VIDEO_FRAME, kPlaybackDescriptorSize),
    render_item(KSPROPERTY_EXT_CONFIG_START_AUDIO, kPlaybackDescriptorSize),
    render_item(KSPROPERTY_EXT_CONFIG_START_VIDEO, kPlaybackDescriptorSize),
    render_item(KSPROPERTY_EXT_CONFIG_GET_TIME, 16),
};
// All three sets end in the same handler, so it has to look at the set GUID as well as the id,
// since ids are unique only within a set.
const KSPROPERTY_SET kRenderFilterSets[] = {
    property_set(&KSPROP_RENDER_CONFIG, kRenderConfigItems),
    property_set(&KSPROPSETID_EXT_CONFIG, kExtConfigItems),
    property_set(&KSPROP_USER_CONFIG, kUserConfigItems),
};

// The leading number counts the property sets and is written by hand, so it must follow
// kVideoFilterSets; too large a value would make KS read past the array. The item size is the
// stride KS uses to step through the items. No methods or events are offered.
const KSAUTOMATION_TABLE kVideoFilterAutomation = {
    4, sizeof(KSPROPERTY_ITEM), kVideoFilterSets, 0, 0, nullptr, 0, 0, nullptr};
const KSAUTOMATION_TABLE kAudioFilterAutomation = {
    2, sizeof(KSPROPERTY_ITEM), kAudioFilterSets, 0, 0, nullptr, 0, 0, nullptr};

const GUID kVideoCategories[] = {KSCATEGORY_VIDEO, KSCATEGORY_CAPTURE};
const GUID kAudioCategories[] = {KSCATEGORY_AUDIO, KSCATEGORY_CAPTURE};

// Makes a framing with a single item: non-paged system memory, a 1:1 compression ratio and any
// buffer size from min_size to max_size. The PREFERENCES_ONLY flag marks the figures as wishes for
// the allocator rather than strict demands.
KSALLOCATOR_FRAMING_EX make_framing(ULONG frames, ULONG min_size, ULONG max_size) {
  KSALLOCATOR_FRAMING_EX f;
  std::memset(&f, 0, sizeof f);
  f.CountItems = 1;
  f.PinFlags = 0;
  f.OutputCompression = {1, 1, 0};
  f.PinWeight = 0;
  KS_FRAMING_ITEM& i = f.FramingItem[0];
  i.MemoryType = KSMEMORY_TYPE_KERNEL_NONPAGED;
  i.BusType = KS_TYPE_DONT_CARE;
  i.MemoryFlags = 0;
  i.BusFlags = 0;
  i.Flags = KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY | KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY;
  i.Frames = frames;
  i.FileAlignment = FILE_BYTE_ALIGNMENT;
  i.MemoryTypeWeight = 0;
  i.PhysicalRange = {0, 0xFFFFFFFF, 1};
  i.FramingRange = {{min_size, max_size, 1}, 0, 0};
  return f;
}

// Minimum and maximum are equal for sample size and frequency, so 48 kHz with 16 bits is the only
// choice; channels are given as an upper limit of 2. At 48000 x 2 x 2 = 192,000 bytes per second,
// the 1920-byte sample size is 10 ms of sound.
KSDATARANGE_AUDIO make_audio_range() {
  KSDATARANGE_AUDIO r;
  std::memset(&r, 0, sizeof r);
  r.DataRange.FormatSize = sizeof(KSDATARANGE_AUDIO);
  r.DataRange.SampleSize = CAudioCaptureDevice::kBlockLength;
  r.DataRange.MajorFormat = KSDATAFORMAT_TYPE_AUDIO;
  r.DataRange.SubFormat = KSDATAFORMAT_SUBTYPE_PCM;
  r.DataRange.Specifier = KSDATAFORMAT_SPECIFIER_WAVEFORMATEX;
  r.MaximumChannels = 2;
  r.MinimumBitsPerSample = r.MaximumBitsPerSample = 16;
  r.MinimumSampleFrequency = r.MaximumSampleFrequency = 48000;
  return r;
}

// Capture and preview pins differ in dispatch table, category, name and intersect handler; ranges,
// framing and flags are common to both.
KSPIN_DESCRIPTOR_EX make_video_pin(bool preview) {
  KSPIN_DESCRIPTOR_EX d;
  std::memset(&d, 0, sizeof d);
  d.Dispatch = preview ? &CVideoCapturePin::kPreviewDispatch : &CVideoCapturePin::kCaptureDispatch;
  d.PinDescriptor.DataRangesCount = kVideoRangeCount;
  d.PinDescriptor.DataRanges = driver_ranges().list;
  d.PinDescriptor.DataFlow = KSPIN_DATAFLOW_OUT;
  d.PinDescriptor.Communication = KSPIN_COMMUNICATION_BOTH;
  d.PinDescriptor.Category = preview ? &PINNAME_VIDEO_PREVIEW : &PINNAME_VIDEO_CAPTURE;
  d.PinDescriptor.Name = d.PinDescriptor.Category;
  // Dispatch-level processing lets KS call the process routine at DISPATCH_LEVEL, so that path
  // must not block or touch paged memory. Processing happens in the run state only, so frames
  // queued while paused wait.
  d.Flags = KSPIN_FLAG_DISPATCH_LEVEL_PROCESSING | KSPIN_FLAG_ENFORCE_FIFO | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY;
  // The limit holds for one filter instance. Further opens of the filter can each have their own
  // pin, and with none necessary a client may open capture without preview or the reverse.
  d.InstancesPossible = 1;
  d.InstancesNecessary = 0;
  d.AllocatorFraming = &kVideoAllocatorFraming;
  d.IntersectHandler = preview ? CVideoCapturePin::IntersectHandler_preview : CVideoCapturePin::IntersectHandler_capture;
  return d;
}

// The cast is needed because KS declares range pointers as non-const. kAudioDataRange is filled
// further down, which is fine since only its address is taken here.
const PKSDATARANGE kAudioRanges[] = {const_cast<PKSDATARANGE>(&kAudioDataRange.DataRange)};

// Builds either the streaming pin or the bridge pin that stands for the physical line input. Both
// list the same range and framing.
KSPIN_DESCRIPTOR_EX make_audio_pin(bool bridge) {
  KSPIN_DESCRIPTOR_EX d;
  std::memset(&d, 0, sizeof d);
  d.PinDescriptor.DataRangesCount = 1;
  d.PinDescriptor.DataRanges = kAudioRanges;
  d.AllocatorFraming = &kAudioAllocatorFraming;
  if (bridge) {
    d.PinDescriptor.DataFlow = KSPIN_DATAFLOW_IN;
    d.PinDescriptor.Communication = KSPIN_COMMUNICATION_BRIDGE;
    d.PinDescriptor.Category = &KSNODETYPE_LINE_CONNECTOR;
    d.PinDescriptor.Name = &kAudioBridgePinName;
    // Returns with dispatch, flags and instance count still zero from the memset: a bridge pin is
    // a fixed end of the topology and is never opened by a client.
    return d;
  }
  d.Dispatch = &CAudioCapturePin::kDispatch;
  d.IntersectHandler = CAudioCapturePin::IntersectHandler;
  d.PinDescriptor.DataFlow = KSPIN_DATAFLOW_OUT;
  d.PinDescriptor.Communication = KSPIN_COMMUNICATION_BOTH;
  d.PinDescriptor.Category = &KSCATEGORY_AUDIO;
  d.PinDescriptor.Name = &PINNAME_CAPTURE;
  // Unlike the video pins, no dispatch-level processing is requested, so KS runs the audio process
  // routine at PASSIVE_LEVEL.
  d.Flags = KSPIN_FLAG_ENFORCE_FIFO | KSPIN_FLAG_PROCESS_IN_RUN_STATE_ONLY;
  d.InstancesPossible = 1;
  return d;
}

// The position is the pin id: capture must stay at kVideoCapturePinId (0) and preview at
// kVideoPreviewPinId (1).
const KSPIN_DESCRIPTOR_EX kVideoPins[kVideoPinCount] = {make_video_pin(false), make_video_pin(true)};
// Pin 0 streams to the client and pin 1 is the bridge; kAudioConnections refers to them by these
// numbers.
const KSPIN_DESCRIPTOR_EX kAudioPins[2] = {make_audio_pin(false), make_audio_pin(true)};
// Neither node has an automation table, so they describe the signal path but answer no mute or
// volume requests of their own.
const KSNODE_DESCRIPTOR kAudioNodes[2] = {{nullptr, &KSNODETYPE_MUTE, nullptr}, {nullptr, &KSNODETYPE_VOLUME, nullptr}};
// Each row reads from node, from pin, to node, to pin. Sound enters at bridge pin 1, passes node 0
// (mute), then node 1 (volume), and leaves at filter pin 0. On the nodes, pin 1 is the input and
// pin 0 the output.
const KSTOPOLOGY_CONNECTION kAudioConnections[3] = {
    {KSFILTER_NODE, 1, 0, 1},
    {0, 0, 1, 1},
    {1, 0, KSFILTER_NODE, 0},
};

}  // namespace

// Defined outside the unnamed namespace, unlike the two capture tables, so that other source files
// can link to it. Its count of 3 must match kRenderFilterSets.
const KSAUTOMATION_TABLE kRenderFilterAutomation = {
    3, sizeof(KSPROPERTY_ITEM), kRenderFilterSets, 0, 0, nullptr, 0, 0, nullptr};

// Asks for 4 buffers of 8 KB to 4 MB each.
const KSALLOCATOR_FRAMING_EX kVideoAllocatorFraming = make_framing(4, 8192, 4194304);
// Equal limits make each buffer exactly one 1920-byte block; 8 buffers together hold 80 ms of
// sound.
const KSALLOCATOR_FRAMING_EX kAudioAllocatorFraming =
    make_framing(8, CAudioCaptureDevice::kBlockLength, CAudioCaptureDevice::kBlockLength);
const KSDATARANGE_AUDIO kAudioDataRange = make_audio_range();

// Positional initialiser: the counts for pins and categories must match their arrays, and each
// size is the stride to the next descriptor. This filter has no nodes and no connections.
const KSFILTER_DESCRIPTOR kVideoFilterDescriptor = {
    &kVideoFilterDispatch, &kVideoFilterAutomation, KSFILTER_DESCRIPTOR_VERSION, 0, &KSNAME_Filter,
    kVideoPinCount,        sizeof(KSPIN_DESCRIPTOR_EX), kVideoPins, 2, kVideoCategories,
    0,                     sizeof(KSNODE_DESCRIPTOR), nullptr, 0, nullptr,
    nullptr};

// Shares KSNAME_Filter with the video descriptor, so the two are told apart by the reference
// strings of their factories, not by this GUID.
const KSFILTER_DESCRIPTOR kAudioFilterDescriptor = {
    &kAudioFilterDispatch, &kAudioFilterAutomation, KSFILTER_DESCRIPTOR_VERSION, 0, &KSNAME_Filter,
    2,                     sizeof(KSPIN_DESCRIPTOR_EX), kAudioPins, 2, kAudioCategories,
    2,                     sizeof(KSNODE_DESCRIPTOR), kAudioNodes, 3, kAudioConnections,
    nullptr};

// Gives the unpruned master table, kVideoRangeCount entries long and the same for both pins. It
// lives as long as the driver, so callers must not free it.
const KS_DATARANGE_VIDEO* video_data_ranges() { return driver_ranges().ranges; }
