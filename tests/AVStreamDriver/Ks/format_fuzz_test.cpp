// A fuzzer over the capture pins' format handlers: random edits of valid ranges and formats go
// through the video and audio intersection handlers and the video pin's format check. The
// sanitizers turn any overflow or out-of-range access into a failure; the handlers must refuse
// what does not hold together and accept only intervals inside the range.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Platform/Ks/ks_graph.h"
#include "tests/support/driver_fixture.h"

namespace {

class FormatFuzz : public DriverTest {};

int64_t pick(std::mt19937_64& rng, const std::vector<int64_t>& edges) {
  if (rng() % 2) return edges[rng() % edges.size()];
  return (int64_t)rng();
}

TEST_F(FormatFuzz, IntersectionAndFormatHandlersHoldForAnyInput) {
  PKSDEVICE d = add_card(0x7080);
  ksgraph::Filter& video = open_filter(d, "VUZI_VIDEO");
  ksgraph::Filter& audio = open_filter(d, "VUZI_AUDIO");
  std::vector<ksgraph::DataRange> ranges, audio_ranges;
  ASSERT_EQ(video.pin_data_ranges(0, &ranges), STATUS_SUCCESS);
  ASSERT_EQ(audio.pin_data_ranges(0, &audio_ranges), STATUS_SUCCESS);
  ASSERT_FALSE(ranges.empty());
  ASSERT_FALSE(audio_ranges.empty());
  const std::vector<int64_t> edges = {0,          -1,         1,          0x7FFFFFFF, 0x80000000,
                                      0xFFFFFFFF, 0x40000000, 0x8000,     INT64_MIN,  INT64_MAX};
  std::mt19937_64 rng(20261213);
  for (int round = 0; round < 600; round++) {
    SCOPED_TRACE(round);
    ksgraph::DataRange r = ranges[rng() % ranges.size()];
    auto* v = reinterpret_cast<KS_DATARANGE_VIDEO*>(r.bytes.data());
    KS_BITMAPINFOHEADER& b = v->VideoInfoHeader.bmiHeader;
    switch (rng() % 5) {
      case 0:
        b.biWidth = (LONG)pick(rng, edges);
        break;
      case 1:
        b.biHeight = (LONG)pick(rng, edges);
        break;
      case 2:
        b.biBitCount = (WORD)pick(rng, edges);
        b.biWidth = (LONG)pick(rng, edges);
        break;
      case 3:
        b.biSize = (DWORD)pick(rng, edges);
        break;
      default:
        v->VideoInfoHeader.AvgTimePerFrame = pick(rng, edges);
        break;
    }
    std::vector<uint8_t> format;
    video.intersect(0, r.bytes.data(), (ULONG)r.bytes.size(), &format);

    // The pin's format check: an interval outside the range's limits is refused.
    const KS_DATARANGE_VIDEO* base = ranges[rng() % ranges.size()].video();
    KS_DATAFORMAT_VIDEOINFOHEADER fmt = ksgraph::video_format(*base);
    fmt.VideoInfoHeader.AvgTimePerFrame = pick(rng, edges);
    const LONGLONG avg = fmt.VideoInfoHeader.AvgTimePerFrame;
    ksgraph::Pin pin;
    const NTSTATUS status = pin.open(video, 0, &fmt, sizeof fmt);
    if (avg < base->ConfigCaps.MinFrameInterval || avg > base->ConfigCaps.MaxFrameInterval)
      EXPECT_NE(status, STATUS_SUCCESS) << avg;
    if (status == STATUS_SUCCESS) pin.close();

    ksgraph::DataRange a = audio_ranges[0];
    for (size_t i = 0; i < 4; i++) a.bytes[sizeof(KSDATARANGE) + rng() % (a.bytes.size() - sizeof(KSDATARANGE))] = (uint8_t)rng();
    std::vector<uint8_t> audio_format;
    audio.intersect(0, a.bytes.data(), (ULONG)a.bytes.size(), &audio_format);
  }
}

}  // namespace
