// What a source drives into one input of a card: connection, timing, colour, HDCP, HDMI or DVI,
// and for SDI its standard. The chip models and the A7 FPGA's decoder block read the same record.
#pragma once

#include <cstdint>

namespace cardsim {

struct VideoSignal {
  bool connected = false;
  // Frame timing: active and total pixels per line, active and total lines per frame.
  uint32_t width = 0, height = 0;
  uint32_t total_width = 0, total_lines = 0;
  uint32_t h_front = 0, h_sync = 0, h_back = 0;
  bool interlaced = false;
  uint32_t frame_rate = 0;   // integer frames per second (25 for 1080i50)
  bool fractional = false;   // x 1000/1001
  uint8_t colour = 2;        // HDMI colour-space code (0 RGB limited, 1 RGB full, 2 YUV 601, 3 YUV 709, ...)
  bool hdcp = false;
  bool hdmi = true;          // false: DVI
  // SDI: the receiver's standard code (0x3F: none) and its flags.
  uint8_t sdi_code = 0x3F;

  // Pixel clock in Hz, exact for the 1000/1001 rates.
  double PixelClock() const {
    double clock = double(total_width) * total_lines * frame_rate;
    return fractional ? clock * 1000.0 / 1001.0 : clock;
  }
  double LineRate() const { return total_width ? PixelClock() / total_width : 0.0; }
};

// CEA-861 and DMT timings by name: "1080p60", "1080p59.94", "1080p50", "1080i59.94", "1080i50",
// "1080p23.98", "1080p24", "2048x1080p24", "720p60", "720p50", "720p29.97", "PAL", "NTSC",
// "480p", "576p", "1920x1200", "1366x768", "2000x1000". Unknown names give a disconnected input.
VideoSignal NamedSignal(const char* name);

}  // namespace cardsim
