#include "CardSim/Chips/VideoSignal.h"

#include <cstring>

namespace cardsim {

namespace {

struct Named {
  const char* name;
  uint32_t width, height, total_width, total_lines, h_front, h_sync, h_back;
  bool interlaced;
  uint32_t rate;
  bool fractional;
  uint8_t sdi_code;
};

constexpr Named kSignals[] = {
    {"1080p60", 1920, 1080, 2200, 1125, 88, 44, 148, false, 60, false, 43},
    {"1080p59.94", 1920, 1080, 2200, 1125, 88, 44, 148, false, 60, true, 43},
    {"1080p50", 1920, 1080, 2640, 1125, 528, 44, 148, false, 50, false, 45},
    {"1080i60", 1920, 1080, 2200, 1125, 88, 44, 148, true, 30, false, 10},
    {"1080i59.94", 1920, 1080, 2200, 1125, 88, 44, 148, true, 30, true, 10},
    {"1080i50", 1920, 1080, 2640, 1125, 528, 44, 148, true, 25, false, 12},
    {"1080p30", 1920, 1080, 2200, 1125, 88, 44, 148, false, 30, false, 11},
    {"1080p25", 1920, 1080, 2640, 1125, 528, 44, 148, false, 25, false, 13},
    {"1080p24", 1920, 1080, 2750, 1125, 638, 44, 148, false, 24, false, 16},
    {"1080p23.98", 1920, 1080, 2750, 1125, 638, 44, 148, false, 24, true, 16},
    {"2048x1080p24", 2048, 1080, 2750, 1125, 510, 44, 148, false, 24, false, 29},
    {"720p60", 1280, 720, 1650, 750, 110, 40, 220, false, 60, false, 0},
    {"720p59.94", 1280, 720, 1650, 750, 110, 40, 220, false, 60, true, 0},
    {"720p50", 1280, 720, 1980, 750, 440, 40, 220, false, 50, false, 4},
    {"720p29.97", 1280, 720, 3300, 750, 1760, 40, 220, false, 30, true, 2},
    {"NTSC", 720, 480, 858, 525, 19, 62, 57, true, 30, true, 22},
    {"PAL", 720, 576, 864, 625, 12, 63, 69, true, 25, false, 24},
    {"480p", 720, 480, 858, 525, 16, 62, 60, false, 60, true, 0x3F},
    {"576p", 720, 576, 864, 625, 12, 64, 68, false, 50, false, 0x3F},
    {"1920x1200", 1920, 1200, 2080, 1235, 48, 32, 80, false, 60, false, 0x3F},
    {"1366x768", 1366, 768, 1792, 798, 70, 143, 213, false, 60, false, 0x3F},
    {"2000x1000", 2000, 1000, 2200, 1040, 88, 44, 68, false, 60, false, 0x3F},
};

}  // namespace

VideoSignal NamedSignal(const char* name) {
  VideoSignal s;
  for (const Named& n : kSignals) {
    if (std::strcmp(n.name, name) != 0) continue;
    s.connected = true;
    s.width = n.width;
    s.height = n.height;
    s.total_width = n.total_width;
    s.total_lines = n.total_lines;
    s.h_front = n.h_front;
    s.h_sync = n.h_sync;
    s.h_back = n.h_back;
    s.interlaced = n.interlaced;
    s.frame_rate = n.rate;
    s.fractional = n.fractional;
    s.sdi_code = n.sdi_code;
    s.colour = n.height >= 720 ? 3 : 2;
  }
  return s;
}

}  // namespace cardsim
