// Stand-in for the kernel-streaming media definitions: GUIDs, data formats and ranges of video
// and audio, stream headers, frame information, allocator framing and the pin states.
// Layouts follow the documented 64-bit Windows structures; sizes are checked below.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/ntddk.h"

typedef uint16_t WORD;
typedef int32_t BOOL;
// Counts units of 100 nanoseconds, so one second is 10,000,000.
typedef LONGLONG REFERENCE_TIME;

// ---------------------------------------------------------------- GUID
#ifndef GUID_DEFINED
#define GUID_DEFINED
// The guard lets a header included earlier supply GUID. The members add up to 4 + 2 + 2 + 8 = 16
// bytes with no padding, which the byte-wise comparisons below depend on.
struct GUID {
  uint32_t Data1;
  uint16_t Data2;
  uint16_t Data3;
  uint8_t Data4[8];
};
#endif
typedef GUID* LPGUID;
typedef const GUID* LPCGUID;
typedef GUID IID;
typedef GUID CLSID;
static_assert(sizeof(GUID) == 16);

// Compares all 16 bytes in one go. This works because GUID has no padding, whose stray bytes could
// make equal identifiers look different.
inline bool IsEqualGUIDAligned(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

// Being inline constexpr, an identifier can be defined in this header and included from several
// source files without duplicate symbols. The last eight arguments fill Data4.
#define PV_GUID(name, l, w1, w2, b1, b2, b3, b4, b5, b6, b7, b8) \
  inline constexpr GUID name = {l, w1, w2, {b1, b2, b3, b4, b5, b6, b7, b8}}

PV_GUID(GUID_NULL, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);

// Major formats, sub-formats and specifiers.
PV_GUID(KSDATAFORMAT_TYPE_VIDEO, PV_FOURCC("vids"), 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// The FOURCC goes into Data1 and the rest is a tail shared with the video type, the PCM subtype
// and the FOURCC subtypes below, so these identifiers differ in Data1 alone.
PV_GUID(KSDATAFORMAT_TYPE_AUDIO, PV_FOURCC("auds"), 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// The wildcards have the same value as GUID_NULL, so a comparison cannot tell a wildcard type,
// subtype or specifier apart, or from an unset GUID. The field that holds the value gives it its
// meaning.
PV_GUID(KSDATAFORMAT_TYPE_WILDCARD, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
// Data1 holds the wave format tag, here 1 as in WAVE_FORMAT_PCM, in front of the shared tail.
PV_GUID(KSDATAFORMAT_SUBTYPE_PCM, 0x00000001, 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
PV_GUID(KSDATAFORMAT_SUBTYPE_WILDCARD, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
PV_GUID(KSDATAFORMAT_SPECIFIER_WAVEFORMATEX, 0x05589F81, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59,
        0x5A);
// Differs from the WAVEFORMATEX specifier only in the last digit of Data1 (0x80 against 0x81). The
// specifier tells which structure follows KSDATAFORMAT, so check it before casting to a larger
// format type.
PV_GUID(KSDATAFORMAT_SPECIFIER_VIDEOINFO, 0x05589F80, 0xC356, 0x11CE, 0xBF, 0x01, 0x00, 0xAA, 0x00, 0x55, 0x59, 0x5A);
PV_GUID(KSDATAFORMAT_SPECIFIER_VIDEOINFO2, 0xF72A76A0, 0xEB0A, 0x11D0, 0xAC, 0xE4, 0x00, 0x00, 0xC0, 0xCC, 0x16,
        0xBA);
PV_GUID(KSDATAFORMAT_SPECIFIER_NONE, 0x0F6417D6, 0xC318, 0x11D0, 0xA4, 0x3F, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
PV_GUID(KSDATAFORMAT_SPECIFIER_WILDCARD, 0x00000000, 0x0000, 0x0000, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00);
#define FORMAT_VideoInfo KSDATAFORMAT_SPECIFIER_VIDEOINFO
#define FORMAT_VideoInfo2 KSDATAFORMAT_SPECIFIER_VIDEOINFO2

PV_GUID(MEDIASUBTYPE_YUY2, PV_FOURCC("YUY2"), 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
// The RGB subtypes carry no FOURCC, so they cannot be derived from biCompression the way YUY2 or
// NV12 can. RGB24 and RGB32 both go with BI_RGB; biBitCount tells them apart in the bitmap header.
PV_GUID(MEDIASUBTYPE_RGB24, 0xE436EB7D, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
PV_GUID(MEDIASUBTYPE_RGB32, 0xE436EB7E, 0x524F, 0x11CE, 0x9F, 0x53, 0x00, 0x20, 0xAF, 0x0B, 0xA7, 0x70);
PV_GUID(MEDIASUBTYPE_NV12, PV_FOURCC("NV12"), 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
PV_GUID(MEDIASUBTYPE_YV12, PV_FOURCC("YV12"), 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);
PV_GUID(MEDIASUBTYPE_I420, PV_FOURCC("I420"), 0x0000, 0x0010, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71);

// Filter categories, pin names and node types.
PV_GUID(KSNAME_Filter, 0x9B365890, 0x165F, 0x11D0, 0xA1, 0x95, 0x00, 0x20, 0xAF, 0xD1, 0x56, 0xE4);
PV_GUID(KSCATEGORY_VIDEO, 0x6994AD05, 0x93EF, 0x11D0, 0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
PV_GUID(KSCATEGORY_AUDIO, 0x6994AD04, 0x93EF, 0x11D0, 0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
PV_GUID(KSCATEGORY_CAPTURE, 0x65E8773D, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
PV_GUID(KSCATEGORY_RENDER, 0x65E8773E, 0x8F56, 0x11D0, 0xA3, 0xB9, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
PV_GUID(PINNAME_VIDEO_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
// Has the same value as PINNAME_VIDEO_CAPTURE, so code that compares a pin name cannot distinguish
// the two.
PV_GUID(PINNAME_CAPTURE, 0xFB6C4281, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
PV_GUID(PINNAME_VIDEO_PREVIEW, 0xFB6C4282, 0x0353, 0x11D1, 0x90, 0x5F, 0x00, 0x00, 0xC0, 0xCC, 0x16, 0xBA);
PV_GUID(KSNODETYPE_LINE_CONNECTOR, 0xDFF21FE3, 0xF70F, 0x11D0, 0xB9, 0x17, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96);
PV_GUID(KSNODETYPE_MUTE, 0x02B223C0, 0xC557, 0x11D0, 0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1);
PV_GUID(KSNODETYPE_VOLUME, 0x3A5ACC00, 0xC557, 0x11D0, 0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1);
PV_GUID(KSNODETYPE_DAC, 0x507AE360, 0xC554, 0x11D0, 0x8A, 0x2B, 0x00, 0xA0, 0xC9, 0x25, 0x5A, 0xC1);

// Memory types of the allocator framing.
PV_GUID(KSMEMORY_TYPE_KERNEL_NONPAGED, 0x4A6D5FC4, 0x7895, 0x11D3, 0xB2, 0x3E, 0x00, 0xC0, 0x4F, 0x61, 0x26, 0x00);
PV_GUID(KSMEMORY_TYPE_KERNEL_PAGED, 0xD833F8F8, 0x7894, 0x11D3, 0xB2, 0x3E, 0x00, 0xC0, 0x4F, 0x61, 0x26, 0x00);
// An alias of GUID_NULL, for framing fields such as the bus type where no particular value is
// asked for.
#define KS_TYPE_DONT_CARE GUID_NULL

// Standard property sets.
PV_GUID(KSPROPSETID_Pin, 0x8C134960, 0x51AD, 0x11CF, 0x87, 0x8A, 0x94, 0xF8, 0x01, 0xC1, 0x00, 0x00);
PV_GUID(KSPROPSETID_Connection, 0x1D58C920, 0xAC9B, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
PV_GUID(PROPSETID_VIDCAP_VIDEOPROCAMP, 0xC6E13360, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
PV_GUID(PROPSETID_VIDCAP_VIDEODECODER, 0xC6E13350, 0x30AC, 0x11D0, 0xA1, 0x8C, 0x00, 0xA0, 0xC9, 0x11, 0x89, 0x56);
PV_GUID(KSINTERFACESETID_Standard, 0x1A8766A0, 0x62CE, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
PV_GUID(KSMEDIUMSETID_Standard, 0x4747B320, 0x62CE, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);

// ---------------------------------------------------------------- identifiers
struct KSIDENTIFIER {
  // The GUID needs just 4-byte alignment; the Alignment member raises the whole identifier to 8,
  // so structures that begin with it are padded to a multiple of 8 bytes. Set, Id and Flags take
  // 16 + 4 + 4 = 24 bytes.
  union {
    struct {
      GUID Set;
      ULONG Id;
      ULONG Flags;
    };
    LONGLONG Alignment;
  };
};
// Properties, methods and events share one layout, so the compiler will not catch one passed in
// place of another.
typedef KSIDENTIFIER KSPROPERTY, *PKSPROPERTY, KSMETHOD, *PKSMETHOD, KSEVENT, *PKSEVENT, *PKSIDENTIFIER;
static_assert(sizeof(KSIDENTIFIER) == 24);

#define KSPROPERTY_TYPE_GET 0x00000001
#define KSPROPERTY_TYPE_SET 0x00000002
// Asks whether the set as a whole is supported, so the property id does not matter.
// ProxyFilter::carries uses it to probe a filter for a set.
#define KSPROPERTY_TYPE_SETSUPPORT 0x00000100
// Asks what can be done with one property. The answer begins with the access flags, whose low bits
// are the GET and SET values above.
#define KSPROPERTY_TYPE_BASICSUPPORT 0x00000200
#define KSPROPERTY_TYPE_DEFAULTVALUES 0x00010000
// A modifier combined with one of the request types above, for a property of a topology node
// instead of the filter or pin.
#define KSPROPERTY_TYPE_TOPOLOGY 0x10000000

// Pin property request: the property followed by the pin id.
struct KSP_PIN {
  // The pin id follows the 24-byte property header directly, so a sender can pass PinId and
  // Reserved as 8 bytes of instance data behind a KSPROPERTY: 24 + 8 = 32.
  KSPROPERTY Property;
  ULONG PinId;
  union {
    ULONG Reserved;
    ULONG Flags;
  };
};
typedef KSP_PIN* PKSP_PIN;
static_assert(sizeof(KSP_PIN) == 32);

// Property ids of KSPROPSETID_Pin used by the graph client.
enum KSPROPERTY_PIN {
  KSPROPERTY_PIN_CINSTANCES = 0,
  KSPROPERTY_PIN_CTYPES = 1,
  KSPROPERTY_PIN_DATAFLOW = 2,
  KSPROPERTY_PIN_DATARANGES = 3,
  KSPROPERTY_PIN_DATAINTERSECTION = 4,
  KSPROPERTY_PIN_INTERFACES = 5,
  KSPROPERTY_PIN_MEDIUMS = 6,
  KSPROPERTY_PIN_COMMUNICATION = 7,
  // The ids are part of the request format, so the jump from 7 to 11 has to stay.
  KSPROPERTY_PIN_CATEGORY = 11,
  KSPROPERTY_PIN_NAME = 12,
};
enum KSPROPERTY_CONNECTION {
  KSPROPERTY_CONNECTION_STATE = 0,
  KSPROPERTY_CONNECTION_DATAFORMAT = 5,
  KSPROPERTY_CONNECTION_ALLOCATORFRAMING_EX = 8,
};

struct KSMULTIPLE_ITEM {
  // The items start right behind this 8-byte header. A list of two 24-byte KSIDENTIFIER entries
  // has Count 2 and Size 8 + 2 * 24 = 56.
  ULONG Size;  // bytes, this header included
  ULONG Count;
};
typedef KSMULTIPLE_ITEM* PKSMULTIPLE_ITEM;
static_assert(sizeof(KSMULTIPLE_ITEM) == 8);

// ---------------------------------------------------------------- data formats and ranges
struct KSDATAFORMAT {
  union {
    struct {
      // Covers the whole format block, including the structure that the specifier selects: 64 for
      // a bare KSDATAFORMAT, 152 with a KS_VIDEOINFOHEADER behind it. Check it before reading past
      // the first 64 bytes.
      ULONG FormatSize;
      ULONG Flags;
      ULONG SampleSize;
      ULONG Reserved;
      GUID MajorFormat;
      GUID SubFormat;
      GUID Specifier;
    };
    LONGLONG Alignment;
  };
};
// A range has the same header as a format, so the type does not show which one a pointer refers
// to. The context of the request has to tell.
typedef KSDATAFORMAT *PKSDATAFORMAT, KSDATARANGE, *PKSDATARANGE;
typedef KSMULTIPLE_ITEM KSATTRIBUTE_LIST;
static_assert(sizeof(KSDATAFORMAT) == 64);

// Set when an attribute list, headed by a KSATTRIBUTE_LIST, follows the format or range, so code
// that walks several ranges has to step over that list too.
#define KSDATAFORMAT_ATTRIBUTES 0x00000002
#define KSDATARANGE_ATTRIBUTES 0x00000002

#ifndef RECT_DEFINED
#define RECT_DEFINED
// One guard covers both RECT and SIZE, so a header that defines RECT_DEFINED has to supply both.
struct RECT {
  LONG left;
  LONG top;
  LONG right;
  LONG bottom;
};
struct SIZE {
  LONG cx;
  LONG cy;
};
#endif
static_assert(sizeof(RECT) == 16 && sizeof(SIZE) == 8);

#define BI_RGB 0u
// The same value as Data1 of MEDIASUBTYPE_YUY2. The bitmap header's biCompression and the subtype
// GUID therefore have to be changed together.
constexpr DWORD FOURCC_YUY2 = PV_FOURCC("YUY2");
constexpr DWORD FOURCC_NV12 = PV_FOURCC("NV12");
constexpr DWORD FOURCC_YV12 = PV_FOURCC("YV12");
constexpr DWORD FOURCC_I420 = PV_FOURCC("I420");

struct KS_BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  // For RGB a positive height means a bottom-up image and a negative one a top-down image, so take
  // the absolute value before computing a size.
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  // Bytes of one image. For 720 x 480 YUY2 at 16 bits per pixel that is 720 * 480 * 2 = 691,200.
  // Uncompressed RGB may leave it zero.
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};
typedef KS_BITMAPINFOHEADER* PKS_BITMAPINFOHEADER;
static_assert(sizeof(KS_BITMAPINFOHEADER) == 40);

struct KS_VIDEOINFOHEADER {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  // Frame duration in 100-nanosecond units: 400,000 stands for 25 frames per second. The fields
  // before it take 40 bytes, so it is aligned to 8 without padding.
  REFERENCE_TIME AvgTimePerFrame;
  KS_BITMAPINFOHEADER bmiHeader;
};
typedef KS_VIDEOINFOHEADER* PKS_VIDEOINFOHEADER;
static_assert(sizeof(KS_VIDEOINFOHEADER) == 88);
static_assert(offsetof(KS_VIDEOINFOHEADER, bmiHeader) == 48);

struct KS_VIDEOINFOHEADER2 {
  RECT rcSource;
  RECT rcTarget;
  DWORD dwBitRate;
  DWORD dwBitErrorRate;
  REFERENCE_TIME AvgTimePerFrame;
  // The fields from here to dwReserved2 are what this header adds to KS_VIDEOINFOHEADER. They take
  // 24 bytes and move bmiHeader from offset 48 to 72, so a pointer to one header must not be read
  // as the other.
  DWORD dwInterlaceFlags;
  DWORD dwCopyProtectFlags;
  DWORD dwPictAspectRatioX;
  DWORD dwPictAspectRatioY;
  union {
    DWORD dwControlFlags;
    DWORD dwReserved1;
  };
  DWORD dwReserved2;
  KS_BITMAPINFOHEADER bmiHeader;
};
typedef KS_VIDEOINFOHEADER2* PKS_VIDEOINFOHEADER2;
static_assert(sizeof(KS_VIDEOINFOHEADER2) == 112);
static_assert(offsetof(KS_VIDEOINFOHEADER2, bmiHeader) == 72);

struct KS_VIDEO_STREAM_CONFIG_CAPS {
  GUID guid;
  ULONG VideoStandard;
  SIZE InputSize;
  SIZE MinCroppingSize;
  SIZE MaxCroppingSize;
  int CropGranularityX;
  int CropGranularityY;
  int CropAlignX;
  int CropAlignY;
  SIZE MinOutputSize;
  SIZE MaxOutputSize;
  int OutputGranularityX;
  int OutputGranularityY;
  int StretchTapsX;
  int StretchTapsY;
  int ShrinkTapsX;
  int ShrinkTapsY;
  // The fields before this one end at byte 100. The compiler adds 4 bytes of padding to align it
  // to 8, which gives the offset of 104 checked below.
  LONGLONG MinFrameInterval;
  LONGLONG MaxFrameInterval;
  LONG MinBitsPerSecond;
  LONG MaxBitsPerSecond;
};
static_assert(sizeof(KS_VIDEO_STREAM_CONFIG_CAPS) == 128);
static_assert(offsetof(KS_VIDEO_STREAM_CONFIG_CAPS, MinFrameInterval) == 104);

struct KS_DATARANGE_VIDEO {
  KSDATARANGE DataRange;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  DWORD StreamDescriptionFlags;
  DWORD MemoryAllocationFlags;
  // Starts at 64 + 16 = 80, and the 128 bytes here put the video header at 208. A range is a fixed
  // block, so its capabilities and its default header travel together.
  KS_VIDEO_STREAM_CONFIG_CAPS ConfigCaps;
  KS_VIDEOINFOHEADER VideoInfoHeader;
};
typedef KS_DATARANGE_VIDEO* PKS_DATARANGE_VIDEO;
static_assert(sizeof(KS_DATARANGE_VIDEO) == 296);
static_assert(offsetof(KS_DATARANGE_VIDEO, ConfigCaps) == 80);
static_assert(offsetof(KS_DATARANGE_VIDEO, VideoInfoHeader) == 208);

struct KS_DATARANGE_VIDEO2 {
  KSDATARANGE DataRange;
  BOOL bFixedSizeSamples;
  BOOL bTemporalCompression;
  DWORD StreamDescriptionFlags;
  DWORD MemoryAllocationFlags;
  KS_VIDEO_STREAM_CONFIG_CAPS ConfigCaps;
  // Named VideoInfoHeader although its type is KS_VIDEOINFOHEADER2, while the format structure
  // below calls the same part VideoInfoHeader2. The range grows from 296 to 320 bytes by the 24
  // extra header bytes.
  KS_VIDEOINFOHEADER2 VideoInfoHeader;
};
typedef KS_DATARANGE_VIDEO2* PKS_DATARANGE_VIDEO2;
static_assert(sizeof(KS_DATARANGE_VIDEO2) == 320);

struct KS_DATAFORMAT_VIDEOINFOHEADER {
  KSDATAFORMAT DataFormat;
  KS_VIDEOINFOHEADER VideoInfoHeader;
};
typedef KS_DATAFORMAT_VIDEOINFOHEADER* PKS_DATAFORMAT_VIDEOINFOHEADER;
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER) == 152);

struct KS_DATAFORMAT_VIDEOINFOHEADER2 {
  KSDATAFORMAT DataFormat;
  KS_VIDEOINFOHEADER2 VideoInfoHeader2;
};
typedef KS_DATAFORMAT_VIDEOINFOHEADER2* PKS_DATAFORMAT_VIDEOINFOHEADER2;
static_assert(sizeof(KS_DATAFORMAT_VIDEOINFOHEADER2) == 176);

// ---------------------------------------------------------------- audio
#define WAVE_FORMAT_PCM 1
#pragma pack(push, 1)
// Packed to one byte because the members add up to 18. Natural alignment would round the size up
// to 20, and extra format data that starts right behind cbSize would be read from the wrong place.
struct WAVEFORMATEX {
  WORD wFormatTag;
  WORD nChannels;
  DWORD nSamplesPerSec;
  // For PCM this is nSamplesPerSec * nBlockAlign, with nBlockAlign = nChannels * wBitsPerSample /
  // 8. Stereo at 16 bits and 48,000 Hz gives 4 bytes per block and 192,000 bytes per second.
  DWORD nAvgBytesPerSec;
  WORD nBlockAlign;
  WORD wBitsPerSample;
  WORD cbSize;
};
#pragma pack(pop)
typedef WAVEFORMATEX* PWAVEFORMATEX;
static_assert(sizeof(WAVEFORMATEX) == 18);

// The members end at 64 + 20 = 84 and the 8-byte alignment of the range rounds the size up to 88.
struct KSDATARANGE_AUDIO {
  KSDATARANGE DataRange;
  ULONG MaximumChannels;
  ULONG MinimumBitsPerSample;
  ULONG MaximumBitsPerSample;
  ULONG MinimumSampleFrequency;
  ULONG MaximumSampleFrequency;
};
typedef KSDATARANGE_AUDIO* PKSDATARANGE_AUDIO;
static_assert(sizeof(KSDATARANGE_AUDIO) == 88);

struct KSDATAFORMAT_WAVEFORMATEX {
  KSDATAFORMAT DataFormat;
  // Starts at 64 and ends at 82; the last 6 of the 88 bytes are padding. KSDATARANGE_AUDIO is 88
  // bytes as well, so size does not tell an audio format from an audio range.
  WAVEFORMATEX WaveFormatEx;
};
typedef KSDATAFORMAT_WAVEFORMATEX* PKSDATAFORMAT_WAVEFORMATEX;
static_assert(sizeof(KSDATAFORMAT_WAVEFORMATEX) == 88);
static_assert(offsetof(KSDATAFORMAT_WAVEFORMATEX, WaveFormatEx) == 64);

// ---------------------------------------------------------------- VideoProcAmp
enum KSPROPERTY_VIDCAP_VIDEOPROCAMP {
  KSPROPERTY_VIDEOPROCAMP_BRIGHTNESS = 0,
  KSPROPERTY_VIDEOPROCAMP_CONTRAST = 1,
  KSPROPERTY_VIDEOPROCAMP_HUE = 2,
  KSPROPERTY_VIDEOPROCAMP_SATURATION = 3,
};
#define KSPROPERTY_VIDEOPROCAMP_FLAGS_AUTO 0x0001
#define KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL 0x0002

struct KSPROPERTY_VIDEOPROCAMP_S {
  // The request header is repeated at the start of the value structure, so Value sits at offset
  // 24. The members end at 36 and are padded to 40.
  KSPROPERTY Property;
  LONG Value;
  ULONG Flags;
  ULONG Capabilities;
};
typedef KSPROPERTY_VIDEOPROCAMP_S* PKSPROPERTY_VIDEOPROCAMP_S;
static_assert(sizeof(KSPROPERTY_VIDEOPROCAMP_S) == 40);

enum KSPROPERTY_VIDCAP_VIDEODECODER {
  KSPROPERTY_VIDEODECODER_CAPS = 0,
  KSPROPERTY_VIDEODECODER_STANDARD = 1,
  KSPROPERTY_VIDEODECODER_STATUS = 2,
};
#define KS_VIDEODECODER_FLAGS_CAN_DISABLE_OUTPUT 0x0001
#define KS_VIDEODECODER_FLAGS_CAN_USE_VCR_LOCKING 0x0002
#define KS_VIDEODECODER_FLAGS_CAN_INDICATE_LOCKED 0x0004

struct KSPROPERTY_VIDEODECODER_CAPS_S {
  KSPROPERTY Property;
  ULONG StandardsSupported;
  ULONG Capabilities;
  ULONG SettlingTime;
  ULONG HSyncPerVSync;
};
static_assert(sizeof(KSPROPERTY_VIDEODECODER_CAPS_S) == 40);

struct KSPROPERTY_VIDEODECODER_STATUS_S {
  KSPROPERTY Property;
  ULONG NumberOfLines;
  ULONG SignalLocked;
};
static_assert(sizeof(KSPROPERTY_VIDEODECODER_STATUS_S) == 32);

struct KSPROPERTY_VIDEODECODER_S {
  KSPROPERTY Property;
  // Ends at 28 and is padded to 32, the same size as the status structure above, so the property
  // id has to decide which of the two a buffer holds.
  ULONG Value;
};
static_assert(sizeof(KSPROPERTY_VIDEODECODER_S) == 32);

// ---------------------------------------------------------------- property descriptions
// Type set of the value tables of simple properties; the member types are VARIANT codes.
PV_GUID(KSPROPTYPESETID_General, 0x97E99BA0, 0xBDEA, 0x11CF, 0xA5, 0xD6, 0x28, 0xDB, 0x04, 0xC1, 0x00, 0x00);
#define VT_I4 3
#define VT_UI4 19

// What a basic-support request answers: this description, then each member list's header with
// its members.
struct KSPROPERTY_DESCRIPTION {
  // Being first, the access flags can be returned alone to a caller whose buffer holds one ULONG.
  // ProxyFilter::QuerySupported asks in that way.
  ULONG AccessFlags;
  // Counts this 40-byte description plus the member lists behind it, so a caller can learn the
  // full size before it asks again with a larger buffer.
  ULONG DescriptionSize;
  KSIDENTIFIER PropTypeSet;
  ULONG MembersListCount;
  ULONG Reserved;
};
static_assert(sizeof(KSPROPERTY_DESCRIPTION) == 40);

// ---------------------------------------------------------------- allocator framing
struct KS_FRAMING_RANGE {
  ULONG MinFrameSize;
  ULONG MaxFrameSize;
  // The step between acceptable sizes from MinFrameSize to MaxFrameSize.
  ULONG Stepping;
};
struct KS_FRAMING_RANGE_WEIGHTED {
  KS_FRAMING_RANGE Range;
  ULONG InPlaceWeight;
  ULONG NotInPlaceWeight;
};
struct KS_COMPRESSION {
  ULONG RatioNumerator;
  ULONG RatioDenominator;
  ULONG RatioConstantMargin;
};
struct KS_FRAMING_ITEM {
  GUID MemoryType;
  GUID BusType;
  ULONG MemoryFlags;
  ULONG BusFlags;
  ULONG Flags;
  ULONG Frames;
  union {
    ULONG FileAlignment;
    LONG FramePitch;
  };
  ULONG MemoryTypeWeight;
  KS_FRAMING_RANGE PhysicalRange;
  KS_FRAMING_RANGE_WEIGHTED FramingRange;
};
struct KSALLOCATOR_FRAMING_EX {
  ULONG CountItems;
  ULONG PinFlags;
  KS_COMPRESSION OutputCompression;
  ULONG PinWeight;
  // Declared with one element but used as an array of CountItems. The header takes 24 bytes and an
  // item 88, so one item needs 112 bytes and two need 200; sizeof covers the first item alone.
  KS_FRAMING_ITEM FramingItem[1];
};
typedef KSALLOCATOR_FRAMING_EX* PKSALLOCATOR_FRAMING_EX;
static_assert(sizeof(KS_FRAMING_ITEM) == 88);
static_assert(sizeof(KSALLOCATOR_FRAMING_EX) == 112);

#define KSALLOCATOR_REQUIREMENTF_INPLACE_MODIFIER 0x00000001
#define KSALLOCATOR_REQUIREMENTF_SYSTEM_MEMORY 0x00000002
#define KSALLOCATOR_REQUIREMENTF_FRAME_INTEGRITY 0x00000004
#define KSALLOCATOR_REQUIREMENTF_MUST_ALLOCATE 0x00000008
#define KSALLOCATOR_REQUIREMENTF_PREFERENCES_ONLY 0x80000000
// The alignment values are masks, one less than the alignment in bytes. FILE_QUAD_ALIGNMENT is 7,
// so (n + 7) & ~7 rounds 13 up to 16.
#define FILE_BYTE_ALIGNMENT 0x00000000
#define FILE_WORD_ALIGNMENT 0x00000001
#define FILE_LONG_ALIGNMENT 0x00000003
#define FILE_QUAD_ALIGNMENT 0x00000007

// ---------------------------------------------------------------- stream headers
struct KSTIME {
  // Time * Numerator / Denominator gives 100-nanosecond units. With 1 / 1 the value is already in
  // those units; a zero Denominator leaves the time without meaning.
  LONGLONG Time;
  ULONG Numerator;
  ULONG Denominator;
};
static_assert(sizeof(KSTIME) == 16);

struct KSSTREAM_HEADER {
  // Includes any extended header behind this one: 56 for a bare header, 56 + 72 = 128 for a video
  // frame with KS_FRAME_INFO. Code that steps through several headers advances by this value, not
  // by sizeof.
  ULONG Size;
  ULONG TypeSpecificFlags;
  KSTIME PresentationTime;
  LONGLONG Duration;
  // The capacity of the buffer at Data, while DataUsed counts the bytes that hold valid data.
  // DataUsed must not exceed it.
  ULONG FrameExtent;
  ULONG DataUsed;
  PVOID Data;
  ULONG OptionsFlags;
  ULONG Reserved;
};
typedef KSSTREAM_HEADER* PKSSTREAM_HEADER;
static_assert(sizeof(KSSTREAM_HEADER) == 56);

#define KSSTREAM_HEADER_OPTIONSF_SPLICEPOINT 0x00000001
#define KSSTREAM_HEADER_OPTIONSF_PREROLL 0x00000002
#define KSSTREAM_HEADER_OPTIONSF_DATADISCONTINUITY 0x00000004
#define KSSTREAM_HEADER_OPTIONSF_TYPECHANGED 0x00000008
// PresentationTime counts only when this bit is set, and Duration only with DURATIONVALID.
#define KSSTREAM_HEADER_OPTIONSF_TIMEVALID 0x00000010
#define KSSTREAM_HEADER_OPTIONSF_TIMEDISCONTINUITY 0x00000040
#define KSSTREAM_HEADER_OPTIONSF_FLUSHONPAUSE 0x00000080
#define KSSTREAM_HEADER_OPTIONSF_DURATIONVALID 0x00000100
#define KSSTREAM_HEADER_OPTIONSF_ENDOFSTREAM 0x00000200

// Extended header of a video frame, directly behind its stream header.
struct KS_FRAME_INFO {
  // Set to the size of this structure, 72, which is also part of the stream header's Size.
  ULONG ExtendedHeaderSize;
  DWORD dwFrameFlags;
  LONGLONG PictureNumber;
  LONGLONG DropCount;
  HANDLE hDirectDraw;
  HANDLE hSurfaceHandle;
  RECT DirectDrawRect;
  union {
    // Signed, as a surface may be stored bottom-up. It shares its 4 bytes with Reserved1.
    LONG lSurfacePitch;
    ULONG Reserved1;
  };
  ULONG Reserved2;
  union {
    struct {
      ULONG Reserved3;
      ULONG Reserved4;
    };
    ULONGLONG FrameCompletionNumber;
  };
};
typedef KS_FRAME_INFO* PKS_FRAME_INFO;
static_assert(sizeof(KS_FRAME_INFO) == 72);
static_assert(sizeof(KSSTREAM_HEADER) + sizeof(KS_FRAME_INFO) == 128);

// Both frame flags are zero, so a test with & cannot detect them; compare the masked value with
// zero instead.
#define KS_VIDEO_FLAG_FRAME 0x0000L
#define KS_VIDEO_FLAG_I_FRAME 0x0000L

// ---------------------------------------------------------------- pin states
enum KSSTATE { KSSTATE_STOP = 0, KSSTATE_ACQUIRE = 1, KSSTATE_PAUSE = 2, KSSTATE_RUN = 3 };
typedef KSSTATE* PKSSTATE;
enum KSRESET { KSRESET_BEGIN = 0, KSRESET_END = 1 };

// Seen from the filter: a capture pin that delivers data is OUT.
enum KSPIN_DATAFLOW { KSPIN_DATAFLOW_IN = 1, KSPIN_DATAFLOW_OUT = 2 };
enum KSPIN_COMMUNICATION {
  KSPIN_COMMUNICATION_NONE = 0,
  KSPIN_COMMUNICATION_SINK = 1,
  KSPIN_COMMUNICATION_SOURCE = 2,
  // Equals SINK | SOURCE (1 | 2), while NONE and BRIDGE stand for cases of their own.
  KSPIN_COMMUNICATION_BOTH = 3,
  KSPIN_COMMUNICATION_BRIDGE = 4,
};

// Interface and medium identifiers of a pin connection.
typedef KSIDENTIFIER KSPIN_INTERFACE, *PKSPIN_INTERFACE, KSPIN_MEDIUM, *PKSPIN_MEDIUM;
struct KSPRIORITY {
  ULONG PriorityClass;
  ULONG PrioritySubClass;
};

// Topology.
struct KSTOPOLOGY_CONNECTION {
  ULONG FromNode;
  ULONG FromNodePin;
  ULONG ToNode;
  ULONG ToNodePin;
};
typedef KSTOPOLOGY_CONNECTION* PKSTOPOLOGY_CONNECTION;
// Stands for the filter itself in FromNode or ToNode; the matching pin field is then a pin of the
// filter, not of a node. The cast gives 0xFFFFFFFF, which no node index may use.
#define KSFILTER_NODE ((ULONG)-1)
static_assert(sizeof(KSTOPOLOGY_CONNECTION) == 16);
