// The capture filters and the video capture pin, driven as a capture application drives them:
// through the graph client on a card added and started by the PnP harness.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/Ks/capture_device.h"
#include "AVStreamDriver/Ks/kernel_helpers.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "AVStreamDriver/Ks/video_capture_pin.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Card/BaseCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_filter_sim.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/Ks/ks_sim.h"
#include "tests/support/driver_fixture.h"

namespace {

using ksgraph::DataRange;

// Stored preferences: colour space, resolution and frame-rate index of the capture and preview pins.
struct Preferences {
  uint32_t space = 0, resolution = 0, rate = 0;
};

// The capture filters a card with `pairs` capture pairs shows, in creation order, by build: one
// plain pair; four suffixed pairs with the playback side; a suffixed pair per channel in the
// multi-channel build.
std::vector<std::string> capture_filters(uint32_t pairs) {
  if (get_channel_count() == 1 && !render_enabled()) return {"VUZI_AUDIO", "VUZI_VIDEO"};
  if (get_channel_count() == 1) pairs = 4;
  std::vector<std::string> names;
  for (const char* kind : {"VUZI_AUDIO_C", "VUZI_VIDEO_C"})
    for (uint32_t c = 0; c < pairs; c++) names.push_back(kind + std::to_string(c + 1));
  return names;
}
std::vector<std::string> names(const std::vector<ksgraph::FactoryInfo>& factories) {
  std::vector<std::string> out;
  for (const ksgraph::FactoryInfo& f : factories) out.push_back(f.reference);
  return out;
}

std::string fourcc(DWORD c) {
  if (c == BI_RGB) return "RGB";
  return std::string{(char)(c & 0xFF), (char)((c >> 8) & 0xFF), (char)((c >> 16) & 0xFF), (char)(c >> 24)};
}

class CaptureTest : public DriverTest {
 protected:
  // Adds a card of `type` whose settings EEPROM holds the same preferences for both video pins and
  // starts it.
  // A card of `type` on the virtual card's hardware with the card-model double, also for types
  // whose real model and catalogue row exist.
  PKSDEVICE start_card(uint32_t type, Preferences p = {}) {
    doubles_.push_back(std::make_unique<simcard::DoubleClass>(type));
    PKSDEVICE d = add_device(make_card("virtual", {.type_code = type}));
    if (!d) return nullptr;
    cardsim::Eeprom24c16& ee = card_of(d)->Eeprom();
    for (uint32_t pin = 0; pin < 2; pin++) {
      ee.Poke(224 + 4 * pin, (uint8_t)p.space);
      ee.Poke(225 + 4 * pin, (uint8_t)p.resolution);
      ee.Poke(226 + 4 * pin, (uint8_t)p.rate);
    }
    EXPECT_EQ(start(d), STATUS_SUCCESS);
    return d;
  }
  std::vector<std::unique_ptr<simcard::DoubleClass>> doubles_;
  static void set_preferences(PKSDEVICE d, Preferences p) {
    CTolvaneAPI* t = card_access(d);
    for (uint32_t pin = 0; pin < 2; pin++) {
      t->pin_preferences[CConfig::kColorSpaceCapture + pin] = p.space;
      t->pin_preferences[CConfig::kResolutionCapture + pin] = p.resolution;
      t->pin_preferences[CConfig::kFrameRateCapture + pin] = p.rate;
    }
  }

  std::vector<DataRange> ranges(ksgraph::Filter& f, ULONG pin) {
    std::vector<DataRange> r;
    EXPECT_EQ(f.pin_data_ranges(pin, &r), STATUS_SUCCESS);
    return r;
  }
  // The range of `pin` with this size and colour space.
  static const DataRange* find(const std::vector<DataRange>& list, LONG w, LONG h, DWORD compression, WORD bits,
                               LONGLONG avg = 0) {
    for (auto& r : list) {
      const KS_DATARANGE_VIDEO* v = r.video();
      if (!v) continue;
      const auto& b = v->VideoInfoHeader.bmiHeader;
      if (b.biWidth == w && b.biHeight == h && b.biCompression == compression && b.biBitCount == bits &&
          (avg == 0 || v->VideoInfoHeader.AvgTimePerFrame == avg))
        return &r;
    }
    return nullptr;
  }
  // A connection format for a video range: its format header and video-info header.
  static std::vector<uint8_t> format_for(const KS_DATARANGE_VIDEO& r) {
    KS_DATAFORMAT_VIDEOINFOHEADER f = ksgraph::video_format(r);
    auto* p = reinterpret_cast<const uint8_t*>(&f);
    return std::vector<uint8_t>(p, p + sizeof f);
  }
  static KS_DATAFORMAT_VIDEOINFOHEADER* vih(std::vector<uint8_t>& f) {
    return reinterpret_cast<KS_DATAFORMAT_VIDEOINFOHEADER*>(f.data());
  }
  static CVideoCapturePin* object(ksgraph::Pin& p) { return static_cast<CVideoCapturePin*>(p.get()->Context); }

};

// ---------------------------------------------------------------- filters and ranges
TEST_F(CaptureTest, StartedCardOffersTheVideoAndAudioFilters) {
  PKSDEVICE d = start_card(0x7000);
  std::vector<std::string> expected = capture_filters(1);
  // The playback side, when built in, adds its two after them.
  if (render_enabled()) expected.insert(expected.end(), {"VUZI2_AUDIO", "VUZI2_VIDEO"});
  EXPECT_EQ(names(ksgraph::filter_factories(d)), expected);

  ksgraph::Filter& video = open_filter(d, "VUZI_VIDEO");
  EXPECT_EQ(video.pin_count(), 2u);
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("fcdv")), 1u);
  const KSFILTER_DESCRIPTOR* vd = video.get()->Descriptor;
  EXPECT_TRUE(IsEqualGUID(vd->Categories[0], KSCATEGORY_VIDEO) && IsEqualGUID(vd->Categories[1], KSCATEGORY_CAPTURE));
  EXPECT_TRUE(IsEqualGUID(*vd->PinDescriptors[1].PinDescriptor.Name, PINNAME_VIDEO_PREVIEW));

  ksgraph::Filter& audio = open_filter(d, "VUZI_AUDIO");
  EXPECT_EQ(audio.pin_count(), 2u);
  auto a = ranges(audio, 0);
  ASSERT_EQ(a.size(), 1u);
  const KSDATARANGE_AUDIO* ar = a[0].audio();
  ASSERT_NE(ar, nullptr);
  EXPECT_EQ(ar->DataRange.FormatSize, 88u);
  EXPECT_EQ(ar->DataRange.SampleSize, 1920u);
  EXPECT_TRUE(IsEqualGUID(ar->DataRange.SubFormat, KSDATAFORMAT_SUBTYPE_PCM));
  EXPECT_EQ(ar->MaximumChannels, 2u);
  EXPECT_EQ(ar->MinimumBitsPerSample, 16u);
  EXPECT_EQ(ar->MaximumSampleFrequency, 48000u);
  const KSFILTER_DESCRIPTOR* ad = audio.get()->Descriptor;
  EXPECT_EQ(ad->NodeDescriptorsCount, 2u);
  ASSERT_EQ(ad->ConnectionsCount, 3u);
  EXPECT_EQ(ad->Connections[0].FromNode, KSFILTER_NODE);
  EXPECT_EQ(ad->Connections[2].ToNode, KSFILTER_NODE);
  EXPECT_EQ(ad->PinDescriptors[1].PinDescriptor.Communication, KSPIN_COMMUNICATION_BRIDGE);
}

TEST_F(CaptureTest, EachVideoPinListsTwentyTwoSizesInSixFormats) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  for (ULONG pin = 0; pin < 2; pin++) {
    auto list = ranges(f, pin);
    ASSERT_EQ(list.size(), 132u);
    std::map<std::string, int> per_format;
    for (auto& r : list) {
      const KS_DATARANGE_VIDEO* v = r.video();
      ASSERT_NE(v, nullptr);
      const auto& b = v->VideoInfoHeader.bmiHeader;
      per_format[fourcc(b.biCompression) + std::to_string(b.biBitCount)]++;
      EXPECT_EQ(v->ConfigCaps.MaxFrameInterval, 640000000);
      EXPECT_EQ(b.biSizeImage, (DWORD)b.biWidth * (DWORD)b.biHeight * b.biBitCount / 8);
      EXPECT_EQ(v->DataRange.SampleSize, b.biSizeImage);
      EXPECT_EQ(v->VideoInfoHeader.AvgTimePerFrame, v->ConfigCaps.MinFrameInterval);
    }
    EXPECT_EQ(per_format, (std::map<std::string, int>{
                              {"YUY216", 22}, {"RGB32", 22}, {"RGB24", 22}, {"NV1212", 22}, {"YV1212", 22}, {"I42012", 22}}));
    // The first 1920 x 1080 group asks to follow the input; the second carries 166667.
    EXPECT_NE(find(list, 1920, 1080, FOURCC_YUY2, 16, 166666), nullptr);
    EXPECT_NE(find(list, 1920, 1080, FOURCC_YUY2, 16, 166667), nullptr);
    EXPECT_EQ(find(list, 720, 576, FOURCC_NV12, 12)->video()->ConfigCaps.MinFrameInterval, 400000);
    EXPECT_EQ(list[0].video()->VideoInfoHeader.bmiHeader.biCompression, FOURCC_YUY2);
  }
}

TEST_F(CaptureTest, BitRatesUseEachFormatsBitsPerPixel) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto list = ranges(f, 0);
  struct Case {
    LONG w, h;
    DWORD c;
    WORD bits;
    LONG min, max;
  } cases[] = {
      {1920, 1080, FOURCC_YUY2, 16, 1920 * 1080 * 16 * 25, 1920 * 1080 * 16 * 30},
      // RGB32 rows count 8 bits per pixel.
      {640, 480, BI_RGB, 32, 640 * 480 * 8 * 25, 640 * 480 * 8 * 30},
      {1280, 720, BI_RGB, 24, 1280 * 720 * 24 * 25, 1280 * 720 * 24 * 30},
      {960, 540, FOURCC_I420, 12, 960 * 540 * 12 * 25, 960 * 540 * 12 * 30},
      {1920, 1200, BI_RGB, 32, 1920 * 1200 * 8 * 25, 1920 * 1200 * 8 * 30},
      {2048, 1080, BI_RGB, 24, 2048 * 1080 * 24 * 25, 2048 * 1080 * 24 * 30},
  };
  for (auto& c : cases) {
    const DataRange* r = find(list, c.w, c.h, c.c, c.bits);
    ASSERT_NE(r, nullptr) << c.w << "x" << c.h;
    EXPECT_EQ(r->video()->ConfigCaps.MinBitsPerSecond, c.min) << c.w << "x" << c.h << " " << c.bits;
    EXPECT_EQ(r->video()->ConfigCaps.MaxBitsPerSecond, c.max) << c.w << "x" << c.h << " " << c.bits;
  }
}

TEST_F(CaptureTest, StoredPreferencesPruneTheRanges) {
  struct Case {
    const char* name;
    uint32_t type;
    Preferences prefs;
    size_t count;
    LONGLONG every_avg;  // 0: ranges keep their own
  } cases[] = {
      {"YUY2 1280x720 25 fps", 0x7000, {2, 2, 3}, 1, 400000},
      {"older card without preferences", 0x6000, {}, 132, 333333},
      {"A7 card without preferences", 0x7000, {}, 132, 0},
      {"RGB24", 0x7000, {4, 0, 0}, 22, 0},
      {"1920x1200 any format", 0x7010, {0, 6, 0}, 6, 0},
      {"frame rate only", 0x7000, {0, 0, 5}, 132, 1000000},
      {"indices past their tables", 0x7000, {9, 40, 7}, 132, 0},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PKSDEVICE d = start_card(c.type, c.prefs);
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    for (ULONG pin = 0; pin < 2; pin++) {
      auto list = ranges(f, pin);
      ASSERT_EQ(list.size(), c.count);
      for (auto& r : list) {
        const auto& v = r.video()->VideoInfoHeader;
        // A preferred rate never lies below the range's own minimum interval (720x480, 720x576).
        const LONGLONG min = r.video()->ConfigCaps.MinFrameInterval;
        EXPECT_GE(v.AvgTimePerFrame, min) << v.bmiHeader.biWidth << "x" << v.bmiHeader.biHeight;
        if (c.every_avg) EXPECT_EQ(v.AvgTimePerFrame, std::max(c.every_avg, min));
        if (c.prefs.space == 4) EXPECT_TRUE(v.bmiHeader.biCompression == BI_RGB && v.bmiHeader.biBitCount == 24);
        if (c.prefs.space == 2) EXPECT_EQ(v.bmiHeader.biCompression, FOURCC_YUY2);
        if (c.prefs.resolution == 2) EXPECT_TRUE(v.bmiHeader.biWidth == 1280 && v.bmiHeader.biHeight == 720);
      }
      if (c.count == 132 && !c.every_avg) EXPECT_EQ(list[0].video()->VideoInfoHeader.AvgTimePerFrame, 166666);
    }
    filters_.clear();
    remove(d);
  }
}

TEST_F(CaptureTest, EachCardKeepsItsOwnRanges) {
  // Two cards pruned to different colour spaces each keep their 22 ranges, and a card restarted
  // without preferences gets its full list back.
  PKSDEVICE a = start_card(0x7000, {2, 0, 0});
  PKSDEVICE b = start_card(0x7000, {4, 0, 0});
  EXPECT_EQ(ranges(open_filter(a, "VUZI_VIDEO"), 0).size(), 22u);
  auto list_b = ranges(open_filter(b, "VUZI_VIDEO"), 0);
  ASSERT_EQ(list_b.size(), 22u);
  EXPECT_EQ(list_b[0].video()->VideoInfoHeader.bmiHeader.biBitCount, 24);
  filters_.clear();

  kssim::stop_device(a);
  EXPECT_TRUE(ksgraph::filter_factories(a).empty());
  set_preferences(a, {});
  ASSERT_EQ(start(a), STATUS_SUCCESS);
  EXPECT_EQ(ranges(open_filter(a, "VUZI_VIDEO"), 0).size(), 132u);
}

TEST_F(CaptureTest, StartWhileStartedPrunesAgainButCreatesNoSecondFactory) {
  PKSDEVICE d = start_card(0x7000);
  CCaptureDevice* capture = get_capture_device(d);
  for (uint32_t c = 0; c < 4; c++) capture->m_procamp[c][0].Value = 7;
  set_preferences(d, {2, 0, 0});
  ASSERT_EQ(start(d), STATUS_SUCCESS);
  EXPECT_EQ(ksgraph::filter_factories(d).size(), capture_filters(1).size() + (render_enabled() ? 2u : 0u));
  EXPECT_EQ(capture->m_video->range_count(0), 22u);
  // Read again from the card, whose double has no settings store: it reports 0 for the controls
  // whose get succeeds without one and refuses the contrast, whose record keeps its value.
  for (uint32_t c = 0; c < 4; c++) {
    EXPECT_EQ(capture->m_procamp[c][0].Value, c == CConfig::kContrast ? 7 : 0) << c;
    EXPECT_EQ(capture->m_procamp[c][0].Flags, (ULONG)KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL);
  }
}

// A fresh card of each row reads its factory picture controls (128), saturation included, through
// the overload with sub id, which reads channel 0's settings whatever the source.
TEST_F(CaptureTest, AFreshCardReadsItsFactoryPictureControls) {
  struct Case {
    const char* row;
    cardsim::CardOverrides overrides;
  };
  const Case cases[] = {{"0x6000", {}}, {"0x6000", {.video_source = 2, .audio_source = 0}},
                        {"0x6100", {}}, {"0x6600", {}},
                        {"0x6050", {}}, {"0x6650", {}},
                        {"0x6400", {}}, {"0x7000", {}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row) + (c.overrides.video_source ? " analog" : ""));
    PKSDEVICE d = add_device(make_card(c.row, c.overrides));
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(start(d), STATUS_SUCCESS);
    CCaptureDevice* capture = get_capture_device(d);
    for (uint32_t control = 0; control < 4; control++) EXPECT_EQ(capture->m_procamp[control][0].Value, 128) << control;
    remove(d);
  }
}

// ---------------------------------------------------------------- intersection
TEST_F(CaptureTest, IntersectionBuildsTheFormatFromTheCallersRange) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto list = ranges(f, 0);
  const DataRange* r = find(list, 1280, 720, FOURCC_NV12, 12);
  ASSERT_NE(r, nullptr);
  std::vector<uint8_t> format;
  ASSERT_EQ(f.intersect(0, r->bytes.data(), (ULONG)r->bytes.size(), &format), STATUS_SUCCESS);
  ASSERT_EQ(format.size(), 152u);
  auto* out = vih(format);
  EXPECT_EQ(out->DataFormat.FormatSize, 152u);
  EXPECT_TRUE(IsEqualGUID(out->DataFormat.SubFormat, MEDIASUBTYPE_NV12));
  EXPECT_EQ(out->VideoInfoHeader.bmiHeader.biSizeImage, 1280u * 12 / 8 * 720);
  EXPECT_EQ(out->DataFormat.SampleSize, 1280u * 12 / 8 * 720);
  EXPECT_EQ(out->VideoInfoHeader.AvgTimePerFrame, 166667);

  // The line pitch is rounded up to 32 bits: 30 RGB24 pixels take 92 bytes.
  DataRange odd = *find(list, 320, 240, BI_RGB, 24);
  auto* v = reinterpret_cast<KS_DATARANGE_VIDEO*>(odd.bytes.data());
  v->VideoInfoHeader.bmiHeader.biWidth = 30;
  ASSERT_EQ(f.intersect(0, odd.bytes.data(), (ULONG)odd.bytes.size(), &format), STATUS_SUCCESS);
  EXPECT_EQ(vih(format)->VideoInfoHeader.bmiHeader.biSizeImage, 92u * 240);
}

TEST_F(CaptureTest, FollowTheInputRangeKeepsItsRateWithoutALockedInput) {
  // The card has no SDK object to ask, so the 166666 group stays 1920 x 1080 at 166666, with or
  // without a stored rate preference; a stored resolution preference asks nothing at all.
  for (Preferences p : {Preferences{}, Preferences{0, 0, 3}}) {
    PKSDEVICE d = start_card(0x7000, p);
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    auto list = ranges(f, 1);
    const DataRange* r = find(list, 1920, 1080, FOURCC_YUY2, 16, p.rate ? 400000 : 166666);
    ASSERT_NE(r, nullptr);
    std::vector<uint8_t> format;
    ASSERT_EQ(f.intersect(1, r->bytes.data(), (ULONG)r->bytes.size(), &format), STATUS_SUCCESS);
    EXPECT_EQ(vih(format)->VideoInfoHeader.bmiHeader.biWidth, 1920);
    EXPECT_EQ(vih(format)->VideoInfoHeader.AvgTimePerFrame, p.rate ? 400000 : 166666);
    iosdk::VideoModeInfo info;
    info.frame_period = 166666;
    EXPECT_FALSE(get_card_video_mode(f.get(), &info, 1));
    EXPECT_FALSE(get_card_video_mode(nullptr, &info, 0));
  }
}

// An A7 card whose board support reports a locked input in a given mode.
class InputBoard : public iosdk::CBoardSupport {
 public:
  uint32_t mode = 15;  // 1280 x 720, 50 frames
  uint32_t status = 1;
  uint32_t GetVideoSource(uint32_t, uint32_t* source) override {
    *source = 16;
    return 1;
  }
  uint32_t GetVideoInputStatus(uint32_t, uint32_t* s) override {
    *s = status;
    return 1;
  }
  using iosdk::CBoardSupport::GetCapVideoMode;
  uint32_t GetCapVideoMode(uint32_t* m, uint32_t) override {
    *m = mode;
    return 1;
  }
  uint32_t IsVideoCaptureReady(uint32_t, uint32_t* ready) override {
    *ready = 1;
    return iosdk::IOAPI_OK;
  }
  // The A7 board's mode descriptor: mode 15 is 1280 x 720 at 60 frames.
  uint32_t GetVideoModeInfo(uint32_t m, uint32_t, iosdk::VideoModeInfo* info) override {
    if (m != 15) return iosdk::CBoardSupport::GetVideoModeInfo(m, 0, info);
    *info = {1280, 720, 60.0f, 166667, 0, 0, 1};
    return 1;
  }
};

class InputCard : public iosdk::BaseCard {
 public:
  explicit InputCard(uint32_t number) : BaseCard(number) {
    std::memset(&aio, 0, sizeof aio);
    aio.channelCount = 2;
    aio.channels[1].channelId = 1;
  }
  InputBoard board;
  iosdk::AioCardDescription aio;
};

struct InputCardClass {
  static iosdk::BaseCard* Create(uint32_t number, uint32_t) { return new InputCard(number); }
  static iosdk::CBoardSupport* Board(iosdk::BaseCard* c) { return &static_cast<InputCard*>(c)->board; }
  static iosdk::AioCardDescription* Aio(iosdk::BaseCard* c) { return &static_cast<InputCard*>(c)->aio; }
};

TEST_F(CaptureTest, FollowTheInputRangeTakesTheLockedInputsSize) {
  iosdk::CardClass cls = {};
  cls.Create = InputCardClass::Create;
  cls.GetBoardSupport = InputCardClass::Board;
  cls.GetAioCardDescription = InputCardClass::Aio;

  struct Case {
    const char* name;
    Preferences prefs;
    uint32_t status;
    LONG width, height;
    LONGLONG avg;
  } cases[] = {
      {"locked 720p50", {}, 1, 1280, 720, 166666},
      {"locked, 25 frames stored", {0, 0, 3}, 1, 1280, 720, 400000},
      {"no lock", {}, 0, 1920, 1080, 166666},
      {"resolution stored", {0, 1, 0}, 1, 1920, 1080, 166666},
  };
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    PKSDEVICE d = start_card(0x7000, c.prefs);
    CTolvaneAPI* t = get_device_context(d)->m_tolvane;
    // The card's own facade makes way for one over the input double.
    t->TolvaneCloseCard();
    const iosdk::CardClass* previous = nullptr;
    ASSERT_TRUE(iosdk::RegisterCardClass(0x7000, &cls, &previous));
    auto* api = new iosdk::CIoAPI(0x7000, 0);
    static_cast<InputCard*>(api->GetCardObject())->board.status = c.status;
    t->io_api = api;
    ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
    auto list = ranges(f, 0);
    // The caller asks for the first 1920 x 1080 group by its rate, whatever the list shows now.
    DataRange r = *find(list, 1920, 1080, FOURCC_YUY2, 16);
    reinterpret_cast<KS_DATARANGE_VIDEO*>(r.bytes.data())->VideoInfoHeader.AvgTimePerFrame = 166666;
    std::vector<uint8_t> format;
    ASSERT_EQ(f.intersect(0, r.bytes.data(), (ULONG)r.bytes.size(), &format), STATUS_SUCCESS);
    const auto& v = vih(format)->VideoInfoHeader;
    EXPECT_EQ(v.bmiHeader.biWidth, c.width);
    EXPECT_EQ(v.bmiHeader.biHeight, c.height);
    EXPECT_EQ(v.AvgTimePerFrame, c.avg);
    EXPECT_EQ(v.bmiHeader.biSizeImage, (DWORD)(c.width * 2 * c.height));
    EXPECT_EQ(vih(format)->DataFormat.SampleSize, (ULONG)(c.width * 2 * c.height));

    filters_.clear();
    t->io_api = nullptr;
    delete api;
    iosdk::RegisterCardClass(0x7000, previous);
    remove(d);
  }
}

TEST_F(CaptureTest, IntersectionRefusesCallerRangesThatDoNotHoldTogether) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  DataRange base = *find(ranges(f, 0), 1280, 720, FOURCC_YUY2, 16);
  struct Case {
    const char* name;
    void (*edit)(KS_DATARANGE_VIDEO&);
    NTSTATUS expected;
  } cases[] = {
      {"other config caps", [](KS_DATARANGE_VIDEO& v) { v.ConfigCaps.CropAlignX = 4; }, STATUS_NO_MATCH},
      {"other sample flags", [](KS_DATARANGE_VIDEO& v) { v.bFixedSizeSamples = 0; }, STATUS_NO_MATCH},
      {"bitmap header shorter than its fields", [](KS_DATARANGE_VIDEO& v) { v.VideoInfoHeader.bmiHeader.biSize = 8; },
       STATUS_INVALID_PARAMETER},
      {"bitmap header past the range",
       [](KS_DATARANGE_VIDEO& v) { v.VideoInfoHeader.bmiHeader.biSize = 48; }, STATUS_INVALID_PARAMETER},
      {"bitmap header size overflowing",
       [](KS_DATARANGE_VIDEO& v) { v.VideoInfoHeader.bmiHeader.biSize = 0xFFFFFFF0u; }, STATUS_INVALID_PARAMETER},
      {"image past 32 bits", [](KS_DATARANGE_VIDEO& v) { v.VideoInfoHeader.bmiHeader.biWidth = 0x40000000; },
       STATUS_INVALID_PARAMETER},
      {"negative width", [](KS_DATARANGE_VIDEO& v) { v.VideoInfoHeader.bmiHeader.biWidth = -1280; },
       STATUS_INVALID_PARAMETER},
      {"short range", [](KS_DATARANGE_VIDEO& v) { v.DataRange.FormatSize = 200; }, STATUS_NO_MATCH},
  };
  for (auto& c : cases) {
    DataRange r = base;
    c.edit(*reinterpret_cast<KS_DATARANGE_VIDEO*>(r.bytes.data()));
    ULONG size = reinterpret_cast<KSDATARANGE*>(r.bytes.data())->FormatSize;
    std::vector<uint8_t> format;
    EXPECT_EQ(f.intersect(0, r.bytes.data(), size, &format), c.expected) << c.name;
  }
  // A buffer shorter than the format.
  KSP_PIN p{};
  std::vector<uint8_t> request(sizeof(KSP_PIN) + sizeof(KSMULTIPLE_ITEM) + base.bytes.size());
  p.Property = {KSPROPSETID_Pin, KSPROPERTY_PIN_DATAINTERSECTION, KSPROPERTY_TYPE_GET};
  std::memcpy(request.data(), &p, sizeof p);
  KSMULTIPLE_ITEM item{(ULONG)(sizeof(KSMULTIPLE_ITEM) + base.bytes.size()), 1};
  std::memcpy(request.data() + sizeof p, &item, sizeof item);
  std::memcpy(request.data() + sizeof p + sizeof item, base.bytes.data(), base.bytes.size());
  uint8_t small[100];
  ULONG returned = 0;
  EXPECT_EQ(f.property(request.data(), (ULONG)request.size(), small, sizeof small, &returned), STATUS_BUFFER_TOO_SMALL);
  EXPECT_EQ(returned, 152u);
}

// ---------------------------------------------------------------- pin creation and formats
TEST_F(CaptureTest, ImageSizeMustCoverTheFrame) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto format = format_for(*find(ranges(f, 0), 1280, 720, FOURCC_YUY2, 16)->video());
  vih(format)->VideoInfoHeader.bmiHeader.biSizeImage = 1280 * 720 * 2 - 1;
  ksgraph::Pin& pin = new_pin();
  EXPECT_EQ(pin.open(f, 0, format), STATUS_INVALID_PARAMETER);
  vih(format)->VideoInfoHeader.bmiHeader.biSizeImage = 1280 * 720 * 2;
  ASSERT_EQ(pin.open(f, 0, format), STATUS_SUCCESS);

  EXPECT_EQ(pin.get()->StreamHeaderSize, 128u);
  std::vector<uint8_t> framing;
  ASSERT_EQ(pin.allocator_framing(&framing), STATUS_SUCCESS);
  auto* fr = reinterpret_cast<KSALLOCATOR_FRAMING_EX*>(framing.data());
  EXPECT_EQ(fr->FramingItem[0].Frames, 2u);
  EXPECT_EQ(fr->FramingItem[0].FramingRange.Range.MinFrameSize, 1280u * 720 * 2);
  EXPECT_EQ(fr->FramingItem[0].PhysicalRange.MaxFrameSize, 1280u * 720 * 2);
  EXPECT_EQ(fr->FramingItem[0].FramingRange.Range.Stepping, 0u);
  EXPECT_EQ(kVideoAllocatorFraming.FramingItem[0].Frames, 4u) << "the filter's framing stays as it was";
  EXPECT_EQ(object(pin)->header()->bmiHeader.biWidth, 1280);
}

TEST_F(CaptureTest, MalformedFormatsAreRefused) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto good = format_for(*find(ranges(f, 0), 640, 480, BI_RGB, 24)->video());
  struct Case {
    const char* name;
    void (*edit)(std::vector<uint8_t>&);
    NTSTATUS expected;
  } cases[] = {
      {"format shorter than its video-info header",
       [](std::vector<uint8_t>& v) {
         v.resize(140);
         vih(v)->DataFormat.FormatSize = 140;
       },
       STATUS_NO_MATCH},
      {"bitmap header size 0", [](std::vector<uint8_t>& v) { vih(v)->VideoInfoHeader.bmiHeader.biSize = 0; },
       STATUS_INVALID_PARAMETER},
      {"bitmap header past the format",
       [](std::vector<uint8_t>& v) { vih(v)->VideoInfoHeader.bmiHeader.biSize = 41; }, STATUS_INVALID_PARAMETER},
      {"bitmap header size overflowing",
       [](std::vector<uint8_t>& v) { vih(v)->VideoInfoHeader.bmiHeader.biSize = 0xFFFFFFE0u; },
       STATUS_INVALID_PARAMETER},
      {"size no range lists", [](std::vector<uint8_t>& v) { vih(v)->VideoInfoHeader.bmiHeader.biWidth = 0x10000; },
       STATUS_NO_MATCH},
      {"unknown subtype", [](std::vector<uint8_t>& v) { vih(v)->DataFormat.SubFormat.Data1 ^= 0xFF; },
       STATUS_NO_MATCH},
      {"format size beyond the buffer",
       [](std::vector<uint8_t>& v) { vih(v)->DataFormat.FormatSize = (ULONG)v.size() + 16; },
       STATUS_INVALID_BUFFER_SIZE},
      {"other specifier",
       [](std::vector<uint8_t>& v) { vih(v)->DataFormat.Specifier = KSDATAFORMAT_SPECIFIER_NONE; }, STATUS_NO_MATCH},
  };
  for (auto& c : cases) {
    auto format = good;
    c.edit(format);
    ksgraph::Pin pin;
    EXPECT_EQ(pin.open(f, 0, format), c.expected) << c.name;
  }
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("pcdv")), 0u);
  ksgraph::Pin pin;
  EXPECT_EQ(pin.open(f, 0, good), STATUS_SUCCESS);
}

TEST_F(CaptureTest, FormatChangesOnlyInStop) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto list = ranges(f, 0);
  auto first = format_for(*find(list, 640, 480, FOURCC_YUY2, 16)->video());
  auto second = format_for(*find(list, 800, 600, FOURCC_YUY2, 16)->video());
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, first), STATUS_SUCCESS);
  for (KSSTATE s : {KSSTATE_PAUSE, KSSTATE_RUN}) {
    ASSERT_EQ(pin.set_state(s), STATUS_SUCCESS);
    EXPECT_EQ(pin.set_format(second.data(), (ULONG)second.size()), STATUS_INVALID_DEVICE_STATE);
  }
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_format(second.data(), (ULONG)second.size()), STATUS_SUCCESS);
  EXPECT_EQ(object(pin)->header()->bmiHeader.biWidth, 800);
  std::vector<uint8_t> now;
  ASSERT_EQ(pin.get_format(&now), STATUS_SUCCESS);
  EXPECT_EQ(vih(now)->VideoInfoHeader.bmiHeader.biHeight, 600);
}

// ---------------------------------------------------------------- states and frames
TEST_F(CaptureTest, PinMovesThroughItsStates) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto format = format_for(*find(ranges(f, 0), 640, 480, BI_RGB, 32)->video());
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format), STATUS_SUCCESS);
  pin.use_clock(true);
  CVideoCapturePin* p = object(pin);
  CVideoCaptureDevice* video = get_capture_device(d)->m_video;

  ASSERT_EQ(pin.set_state(KSSTATE_ACQUIRE), STATUS_SUCCESS);
  EXPECT_TRUE(p->acquired());
  ASSERT_NE(p->synthesizer(), nullptr);
  EXPECT_EQ(p->synthesizer()->kind(), CImageSynthesizer::kRgb);
  EXPECT_TRUE(p->synthesizer()->flip());
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("IsyR")), 1u);

  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  EXPECT_EQ(p->pump_state(), kPumpRunning);
  EXPECT_EQ(video->m_current[0], p);
  EXPECT_EQ(video->m_running[0][0], p);

  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  EXPECT_EQ(p->pump_state(), kPumpStopped) << "pausing from run stops the pump";
  EXPECT_EQ(video->m_current[0], nullptr);
  EXPECT_EQ(video->m_running[0][0], nullptr);

  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_FALSE(p->acquired());
  EXPECT_EQ(kernelsim::live_blocks(PV_FOURCC("IsyR")), 0u);
}

class FrameTest : public CaptureTest {
 protected:
  // Runs the pin until `count` frames are back (the card delivers nothing, so they are no-signal frames).
  std::vector<ksgraph::Frame> run_frames(ksgraph::Pin& pin, size_t count, ULONG bytes) {
    for (size_t i = 0; i < count; i++) EXPECT_EQ(pin.queue_frame(bytes), STATUS_SUCCESS);
    EXPECT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
    EXPECT_TRUE(pin.wait_frames(count, 30LL * 10000000));
    return pin.take_frames();
  }
};

TEST_F(FrameTest, CapturePinCompletesFramesWithTimesAndFrameInfo) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto format = format_for(*find(ranges(f, 0), 640, 480, FOURCC_YUY2, 16)->video());
  vih(format)->VideoInfoHeader.AvgTimePerFrame = 400000;
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  const ULONG bytes = 640 * 480 * 2;

  for (int round = 0; round < 2; round++) {
    SCOPED_TRACE(round);
    auto frames = run_frames(pin, 3, bytes);
    ASSERT_EQ(frames.size(), 3u);
    for (size_t i = 0; i < frames.size(); i++) {
      const KSSTREAM_HEADER& h = frames[i].header();
      EXPECT_EQ(h.DataUsed, bytes);
      EXPECT_EQ(h.Duration, 400000);
      EXPECT_EQ(h.OptionsFlags, 0x111u);
      EXPECT_EQ(h.PresentationTime.Numerator, 1u);
      EXPECT_EQ(h.PresentationTime.Time, (LONGLONG)i * 400000) << "one frame interval apart from the first";
      const KS_FRAME_INFO* info = frames[i].frame_info();
      ASSERT_NE(info, nullptr);
      EXPECT_EQ(info->ExtendedHeaderSize, 72u);
      EXPECT_EQ(info->PictureNumber, (LONGLONG)i + 1) << "counting from 1 after the pause";
      EXPECT_EQ(info->DropCount, 0);
      // The no-signal frame is dark YUY2.
      EXPECT_NEAR(frames[i].data[1], 0x80, 3);
    }
    ASSERT_EQ(pin.set_state(KSSTATE_PAUSE), STATUS_SUCCESS);
  }
  EXPECT_EQ(object(pin)->discontinuities(), 0u);
  EXPECT_EQ(KspPinCloneCount(pin.get()), 0u);
}

TEST_F(FrameTest, PreviewFramesCarryNoTimes) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto format = format_for(*find(ranges(f, 1), 320, 240, FOURCC_NV12, 12)->video());
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 1, format), STATUS_SUCCESS);
  EXPECT_EQ(object(pin)->preview(), 1u);
  ASSERT_EQ(pin.set_state(KSSTATE_ACQUIRE), STATUS_SUCCESS);
  auto frames = run_frames(pin, 2, 320 * 240 * 3 / 2);
  ASSERT_EQ(frames.size(), 2u);
  for (auto& fr : frames) {
    EXPECT_EQ(fr.header().OptionsFlags, 0u);
    EXPECT_EQ(fr.header().PresentationTime.Time, 0);
    EXPECT_EQ(fr.header().Duration, 0);
    EXPECT_EQ(fr.header().DataUsed, 320u * 240 * 3 / 2);
  }
  EXPECT_EQ(frames[1].frame_info()->PictureNumber, 2);
}

TEST_F(FrameTest, StoppingReturnsQueuedFramesAndReleasesEveryClone) {
  PKSDEVICE d = start_card(0x7000);
  ksgraph::Filter& f = open_filter(d, "VUZI_VIDEO");
  auto format = format_for(*find(ranges(f, 0), 320, 240, FOURCC_YUY2, 16)->video());
  ksgraph::Pin& pin = new_pin();
  ASSERT_EQ(pin.open(f, 0, format), STATUS_SUCCESS);
  ASSERT_EQ(pin.set_state(KSSTATE_RUN), STATUS_SUCCESS);
  for (int i = 0; i < 6; i++) ASSERT_EQ(pin.queue_frame(320 * 240 * 2), STATUS_SUCCESS);
  EXPECT_GT(KspPinCloneCount(pin.get()), 0u);
  ASSERT_EQ(pin.set_state(KSSTATE_STOP), STATUS_SUCCESS);
  EXPECT_EQ(KspPinCloneCount(pin.get()), 0u);
  EXPECT_EQ(pin.take_frames().size(), 6u);
  EXPECT_EQ(pin.outstanding(), 0u);
}

// ---------------------------------------------------------------- video modes
TEST(VideoModeTest, HeadersMapToSdkModes) {
  struct Case {
    LONG w, h;
    LONGLONG avg;
    uint32_t mode;
  } cases[] = {
      {720, 576, 200000, 2},   {720, 576, 400000, 1},   {720, 480, 166667, 3},   {720, 480, 333667, 0},
      {1280, 720, 400000, 11}, {1280, 720, 416667, 10}, {1280, 720, 166833, 16}, {1280, 720, 1, 15},
      {1920, 1080, 333333, 32}, {1920, 1080, 166667, 44}, {1920, 1080, 166666, 31}, {2048, 1080, 400000, 45},
      {640, 480, 0, 90},       {1366, 768, 0, 106},     {160, 144, 0, 17},       {123, 45, 0, 31},
  };
  for (auto& c : cases) {
    KS_VIDEOINFOHEADER h{};
    h.bmiHeader.biWidth = c.w;
    h.bmiHeader.biHeight = c.h;
    h.AvgTimePerFrame = c.avg;
    EXPECT_EQ(get_video_mode(&h), c.mode) << c.w << "x" << c.h << " " << c.avg;
  }
}

}  // namespace
