// Board support: the video-mode descriptor.
#include <cstddef>
#include <iterator>

#include "IOApi/Card/CBoardSupport.h"

namespace iosdk {

namespace {

struct ModeRow {
  uint32_t width;
  uint32_t height;
  float rate;
  uint32_t period;  // 100-ns units
  uint32_t interlaced;
  // Not derivable from the rate alone: mode 0 runs at 29.97 and still carries 0 here.
  uint32_t is_1001;
  // 0 only for modes 0 and 1. Modes 2 and 3 have the same frame sizes but carry 1.
  uint32_t not_sd_television;
  // Stays inside the table: Write does not copy it, and GetVideoModeInfo turns it into its result.
  bool listed;
};

constexpr float k2997 = 29.97f;
// The 23.98 rows take their period from this rounded rate: 10,000,000 / 23.98 gives 417014.
constexpr float k2398 = 23.98f;
constexpr float k5994 = 59.94f;

// Apart from `listed` these are the values of mode 31, so a caller that ignores the result cannot
// tell the two apart.
constexpr ModeRow kNoRow = {1920, 1080, 25.0f, 400000, 1, 0, 1, false};

// Fixes not_sd_television at 1 and listed at true. Modes 0 and 1 need a 0 in the first of these
// and are therefore written out in full.
constexpr ModeRow Row(uint32_t w, uint32_t h, float rate, uint32_t period, uint32_t interlaced, uint32_t is1001) {
  return {w, h, rate, period, interlaced, is1001, 1, true};
}

// The modes 0 to 119 of IoVideoMode; a mode without a row answers the default record.
constexpr ModeRow kModeRows[120] = {
    /*   0 */ {720, 480, k2997, 333667, 1, 0, 0, true},
    /*   1 */ {720, 576, 25.0f, 400000, 1, 0, 0, true},
    /*   2 */ Row(720, 576, 50.0f, 200000, 0, 0),
    /*   3 */ Row(720, 480, 60.0f, 166667, 0, 0),
    /*   4 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /*   9 */ Row(1280, 720, k2398, 417014, 0, 1),
    /*  10 */ Row(1280, 720, 24.0f, 416667, 0, 0),
    /*  11 */ Row(1280, 720, 25.0f, 400000, 0, 0),
    /*  12 */ Row(1280, 720, 30.0f, 333333, 0, 0),
    /*  13 */ Row(1280, 720, k2997, 333667, 0, 1),
    /*  14 */ Row(1280, 720, 50.0f, 200000, 0, 0),
    /*  15 */ Row(1280, 720, 60.0f, 166667, 0, 0),
    /*  16 */ Row(1280, 720, k5994, 166833, 0, 1),
    /*  17 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /*  24 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /*  30 */ Row(1920, 1080, 25.0f, 400000, 0, 0),
    /*  31 */ Row(1920, 1080, 25.0f, 400000, 1, 0),
    /*  32 */ Row(1920, 1080, 30.0f, 333333, 1, 0),
    /*  33 */ Row(1920, 1080, k2997, 333667, 1, 1),
    /*  34 */ Row(1920, 1080, 30.0f, 333333, 0, 0),
    /*  35 */ Row(1920, 1080, k2997, 333667, 0, 1),
    /*  36 */ Row(1920, 1080, 24.0f, 416667, 0, 0),
    /*  37 */ Row(1920, 1080, k2398, 417014, 0, 1),
    /*  38 */ kNoRow, kNoRow, kNoRow, kNoRow,
    /*  42 */ Row(1920, 1080, 50.0f, 200000, 0, 0),
    /*  43 */ Row(1920, 1080, k5994, 166833, 0, 1),
    /*  44 */ Row(1920, 1080, 60.0f, 166667, 0, 0),
    /*  45 */ Row(2048, 1080, 24.0f, 416667, 0, 0),
    /*  46 */ Row(2048, 1080, k2398, 417014, 0, 1),
    /*  47 */ Row(800, 600, 25.0f, 400000, 1, 0),
    /*  48 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /*  58 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /*  68 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /*  78 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /*  88 */ Row(1280, 1024, 50.0f, 200000, 0, 0),
    /*  89 */ Row(1024, 768, 75.0f, 133333, 0, 0),
    /*  90 */ Row(640, 480, 60.0f, 166667, 0, 0),
    /*  91 */ Row(960, 540, 60.0f, 166667, 0, 0),
    /*  92 */ kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow, kNoRow,
    /* 100 */ Row(800, 600, 60.0f, 166667, 0, 0),
    /* 101 */ Row(1024, 768, 60.0f, 166667, 0, 0),
    /* 102 */ Row(1280, 768, 60.0f, 166667, 0, 0),
    /* 103 */ Row(1280, 1024, 60.0f, 166667, 0, 0),
    /* 104 */ Row(1280, 960, 60.0f, 166667, 0, 0),
    /* 105 */ Row(1360, 768, 60.0f, 166667, 0, 0),
    /* 106 */ Row(1366, 768, 60.0f, 166667, 0, 0),
    /* 107 */ Row(1600, 1200, 60.0f, 166667, 0, 0),
    /* 108 */ Row(1400, 1050, 60.0f, 166667, 0, 0),
    /* 109 */ Row(1280, 800, 60.0f, 166667, 0, 0),
    /* 110 */ Row(1440, 900, 60.0f, 166667, 0, 0),
    /* 111 */ Row(1920, 1035, 60.0f, 166667, 0, 0),
    /* 112 */ Row(1680, 1050, 60.0f, 166667, 0, 0),
    /* 113 */ kNoRow,
    /* 114 */ Row(1440, 1080, 60.0f, 166667, 0, 0),
    /* 115 */ Row(1920, 1200, 60.0f, 166667, 0, 0),
    /* 116 */ Row(1600, 900, 60.0f, 166667, 0, 0),
    /* 117 */ Row(1368, 768, 75.0f, 133333, 0, 0),
    /* 118 */ Row(1366, 768, 75.0f, 133333, 0, 0),
    /* 119 */ Row(1360, 768, 75.0f, 133333, 0, 0),
};
static_assert(std::size(kModeRows) == 120);

// The mode that asks for the measured input.
constexpr uint32_t kMeasuredMode = 120;
// One second in 100-ns units; divided by frames per second it gives the frame period.
constexpr float kPeriodsPerSecond = 10000000.0f;

// Needs a non-null `info`; GetVideoModeInfo has checked it before any call.
void Write(VideoModeInfo* info, const ModeRow& row) {
  info->width = row.width;
  info->height = row.height;
  info->frame_rate = row.rate;
  info->frame_period = row.period;
  info->interlaced = row.interlaced;
  info->is_1001 = row.is_1001;
  info->not_sd_television = row.not_sd_television;
}

}  // namespace

// `channel` matters only for mode 120; the table modes ignore it.
uint32_t CBoardSupport::GetVideoModeInfo(uint32_t mode, uint32_t channel, VideoModeInfo* info) {
  if (info == nullptr) return 0;
  // The bound also guards the index. Mode 9 gives 1280x720 at 23.98 and 1; mode 4 has no row, so
  // it gives the default record and 0.
  if (mode < std::size(kModeRows)) {
    Write(info, kModeRows[mode]);
    return kModeRows[mode].listed ? 1 : 0;
  }
  // Modes from 121 up end here, with the default record and 0.
  if (mode != kMeasuredMode) {
    Write(info, kNoRow);
    return 0;
  }
  uint32_t width = 0, height = 0, interlaced = 0;
  uint8_t rate = 0;
  // A channel without a measurement gives the default record.
  if (!GetInputVideoFormat(channel, &width, &height, &rate, &interlaced)) {
    Write(info, kNoRow);
    return 0;
  }
  info->width = width;
  info->height = height;
  // A measured rate of 0 has no period: the default rate and period stand in.
  info->frame_rate = rate != 0 ? static_cast<float>(rate) : kNoRow.rate;
  // Testing the rate first avoids a division by zero. The cast cuts the fraction off: a measured
  // 60 gives 166666, one less than the 166667 in the table's 60 Hz rows.
  info->frame_period = rate != 0 ? static_cast<uint32_t>(kPeriodsPerSecond / info->frame_rate) : kNoRow.period;
  info->interlaced = interlaced;
  // The measured rate is a whole number in a byte, so a rate such as 59.94 cannot be expressed and
  // the flag is fixed at 0.
  info->is_1001 = 0;
  // Fixed as well, whatever size was measured, even 720x576.
  info->not_sd_television = 1;
  return 1;
}

}  // namespace iosdk
