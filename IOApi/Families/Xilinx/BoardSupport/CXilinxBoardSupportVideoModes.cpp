// Xilinx board support: the FPGA's video-mode timing. The input's control register 0x5004 and
// size register 0x5054, the output's control register 0x3004, from the mode table or a raster
// description.
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kPal = 1;
constexpr uint32_t kNtsc = 0;
// Format field of the control registers; PAL clears bit 3 with it. The output field adds bit 10.
constexpr uint32_t kInputField = 0x3F0;
constexpr uint32_t kInputFieldPal = 0x3F8;
constexpr uint32_t kOutputField = 0x7F0;
constexpr uint32_t kOutputFieldPal = 0x7F8;
constexpr uint32_t kFractionalBit = 1u << 10;
constexpr uint32_t kTablePauseMs = 40;
constexpr uint32_t kRasterPauseMs = 10;
// Raster bits of ChangeFpgaVideoMode in 0x5004.
constexpr uint32_t kStandardBit = 8;
constexpr uint32_t kDoubleRateBit = 9;
constexpr uint32_t kHdFlagBits[2] = {12, 13};
// Pixels per second above which a progressive high-definition raster is double rate (1080p30).
constexpr double kSingleRatePixelRate = 62208000.0;

constexpr XilinxModeTiming kModes[] = {
    // mode, control, 1000/1001, width, height, interlaced, hd, computer
    {0, 0x1E0, false, 720, 488, true, 0, false},        // NTSC
    {1, 0x1D0, false, 720, 576, true, 0, false},        // PAL
    {10, 0x30C0, false, 1280, 720, false, 1, false},    // 720p24
    {11, 0x30B0, false, 1280, 720, false, 1, false},    // 720p25
    {12, 0x30A0, false, 1280, 720, false, 1, false},    // 720p30
    {13, 0x30A0, true, 1280, 720, false, 1, false},     // 720p29.97
    {14, 0x3090, false, 1280, 720, false, 1, false},    // 720p50
    {15, 0x3070, false, 1280, 720, false, 1, false},    // 720p60
    {16, 0x3070, true, 1280, 720, false, 1, false},     // 720p59.94
    {30, 0x3050, false, 1920, 1080, false, 1, false},   // 1080p25
    {31, 0x3030, false, 1920, 1080, true, 1, false},    // 1080i50
    {32, 0x3020, false, 1920, 1080, true, 1, false},    // 1080i60
    {33, 0x3020, true, 1920, 1080, true, 1, false},     // 1080i59.94
    {34, 0x3040, false, 1920, 1080, false, 1, false},   // 1080p30
    {35, 0x3040, true, 1920, 1080, false, 1, false},    // 1080p29.97
    {36, 0x3060, false, 1920, 1080, false, 1, false},   // 1080p24
    {37, 0x3060, true, 1920, 1080, false, 1, false},    // 1080p23.98
    {42, 0x3250, false, 1920, 1080, false, 1, false},   // 1080p50
    {43, 0x3240, true, 1920, 1080, false, 1, false},    // 1080p59.94
    {44, 0x3240, false, 1920, 1080, false, 1, false},   // 1080p60
    {100, 0, false, 800, 600, false, 0, true},          // computer modes
    {101, 0, false, 1024, 768, false, 0, true},
    {102, 0, false, 1280, 768, false, 0, true},
    {103, 0, false, 1280, 1024, false, 0, true},
    {104, 0, false, 1280, 960, false, 0, true},
    {105, 0, false, 1360, 768, false, 0, true},
    {106, 0, false, 1366, 768, false, 0, true},
};

}  // namespace

const XilinxModeTiming* XilinxModeTimingFor(uint32_t mode) {
  for (const XilinxModeTiming& row : kModes)
    if (row.mode == mode) return &row;
  return nullptr;
}

uint32_t CXilinxBoardSupport::read_register(uint32_t reg) {
  uint32_t value = 0;
  if (m_pXilinxFpga) m_pXilinxFpga->ReadRegister(reg, &value);
  return value;
}

uint32_t CXilinxBoardSupport::write_register(uint32_t reg, uint32_t value) {
  return m_pXilinxFpga ? m_pXilinxFpga->WriteRegister(reg, &value) : 0;
}

bool CXilinxBoardSupport::pause_capture(uint32_t ms) {
  if (m_pXilinxFpga == nullptr || !m_pXilinxFpga->GetCaptureChannelState(0)) return false;
  StopCaptureChannel(0);
  Sleep(ms);
  return true;
}

void CXilinxBoardSupport::resume_capture(bool ran, uint32_t ms) {
  if (!ran) return;
  Sleep(ms);
  StartCaptureChannel(0);
}

uint32_t CXilinxBoardSupport::SetVideoMode(uint32_t mode, uint32_t channel) {
  if (channel > 1) return 0;
  // A mode the FPGA cannot program is not recorded: the engine sizes its frames from it.
  if (XilinxModeTimingFor(mode) == nullptr) return 0;
  if (CBoardEeprom* store = store_for_write()) store->SetVideoMode(channel, mode);
  if (channel == 0) {
    const uint32_t low = mode & 0xFF;
    for (CVideoDecoderChip* chip : m_pDecoders) {
      if (chip == nullptr) continue;
      if (low == kNtsc) chip->SetModeNtsc();
      if (low == kPal) chip->SetModePal();
    }
  }
  return SetFpgaVideoMode(mode, channel);
}

uint32_t CXilinxBoardSupport::SetFpgaVideoMode(uint32_t mode, uint32_t channel) {
  const XilinxModeTiming* row = XilinxModeTimingFor(mode);
  if (row == nullptr || channel > 1 || m_pXilinxFpga == nullptr) return 0;
  const bool ran = pause_capture(kTablePauseMs);
  const bool input = channel == 0;
  const uint32_t reg = input ? kInputControl : kOutputControl;
  if (input) {
    m_uiInputMode = mode;
    m_pXilinxFpga->SetCaptureModeRegister(0, 0);
  } else {
    m_uiOutputMode = mode;
  }
  uint32_t value = read_register(reg);
  if (!row->computer) {
    const bool pal = mode == kPal;
    if (input) {
      value = (value & ~(pal ? kInputFieldPal : kInputField)) | row->control;
    } else {
      value = (value & ~(pal ? kOutputFieldPal : kOutputField)) | row->control;
      if (row->fractional) value |= kFractionalBit;
    }
  }
  if (input) {
    write_register(kInputSize, row->width << 16 | row->height);
    if (split_control()) {
      value = row->interlaced ? value | 1u << kInterlaceBit : value & ~(1u << kInterlaceBit);
    } else {
      uint32_t status = read_register(kInputStatus);
      status = row->interlaced ? status | 1u << kOldInterlaceBit : status & ~(1u << kOldInterlaceBit);
      write_register(kInputStatus, status);
    }
    if (!row->computer) m_bHdTiming = row->hd;
    if (mode == kNtsc) m_pXilinxFpga->SetCaptureModeRegister(0, 1);
  }
  const uint32_t result = write_register(reg, value);
  resume_capture(ran, kTablePauseMs);
  return result;
}

uint32_t CXilinxBoardSupport::ChangeFpgaVideoMode(uint32_t mode, uint32_t width, uint32_t height,
                                                  uint32_t interlaced, float rate, uint32_t hd) {
  if (m_pCardDevice == nullptr) return 0;
  const bool ran = pause_capture(kRasterPauseMs);
  write_register(kInputSize, width << 16 | height);
  if (split_control()) {
    m_pCardDevice->SetRegisterBit(kInputControl, kInterlaceBit, interlaced != 0 ? 1 : 0);
  } else {
    uint32_t status = read_register(kInputStatus);
    status = interlaced != 0 ? status | 1u << kOldInterlaceBit : status & ~(1u << kOldInterlaceBit);
    write_register(kInputStatus, status);
  }
  if (hd != 0) {
    m_pCardDevice->SetRegisterBit(kInputControl, kStandardBit, 0);
    m_pCardDevice->SetRegisterBit(kInputControl, kDoubleRateBit, 0);
    const float pixels = static_cast<float>(width * height);
    if (interlaced == 0 && pixels * rate > kSingleRatePixelRate)
      m_pCardDevice->SetRegisterBit(kInputControl, kDoubleRateBit, 1);
  } else {
    m_pCardDevice->SetRegisterBit(kInputControl, kStandardBit, 1);
    m_pCardDevice->SetRegisterBit(kInputControl, kDoubleRateBit, 0);
  }
  for (uint32_t bit : kHdFlagBits) m_pCardDevice->SetRegisterBit(kInputControl, bit, 1);
  if (m_uiInputMode != mode)
    if (CBoardEeprom* store = store_for_write()) store->SetVideoMode(0, mode);
  m_uiInputMode = mode;
  resume_capture(ran, kRasterPauseMs);
  return 1;
}

}  // namespace iosdk
