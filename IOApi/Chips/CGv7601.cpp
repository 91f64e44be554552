/*
 * Sets up the GV7601 receiver from register tables, translates the standard it detects into an SDK
 * video mode, and tests register access over SPI. Detection combines two status registers into a
 * code and two flags, then searches kStandards for that exact combination. The tables are class
 * members because CGv7600 writes them too. Both self-tests overwrite a register and put its
 * earlier value back, so nothing else should rely on that register while they run.
 */
#include "IOApi/Chips/CGv7601.h"

#include <initializer_list>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint32_t R_006_STANDARD = 0x006;      // bits 8-13: detected standard code
constexpr uint32_t R_009_IO_CONFIG = 0x009;
constexpr uint32_t R_00F_TEST = 0x00F;
constexpr uint32_t R_022_FLAGS = 0x022;         // bit 13: 1000/1001 rate, bit 11: interlaced
constexpr uint32_t R_039_AUDIO_CONFIG = 0x039;
constexpr uint32_t R_200_HD_CONFIG = 0x200;
constexpr uint32_t R_408_SD_CONFIG = 0x408;

constexpr uint32_t kUnknownMode = 121;
constexpr uint32_t kPassThreshold = 1004;

// (code, rate flag, interlace flag) -> SDK video mode.
struct Standard {
  // The first three fields together form the lookup key; the first matching row wins, so a
  // combination must appear only once.
  uint8_t code;
  bool fractional, interlaced;
  uint8_t mode;
};
// Combinations without a row are reported as unknown: code 12, for example, is listed only as
// interlaced without the fractional rate.
constexpr Standard kStandards[] = {
    {0, false, false, 15},  {0, true, false, 16},  {2, false, false, 12},  {2, true, false, 13},
    {4, false, false, 14},  {6, false, false, 11},  {8, false, false, 10},  {8, true, false, 9},
    {10, false, true, 32},  {10, true, true, 33},   {11, false, false, 34}, {11, true, false, 35},
    {12, false, true, 31},  {13, false, false, 30}, {16, false, false, 36}, {16, true, false, 37},
    {22, false, true, 0},   {24, false, true, 1},   {29, false, false, 45}, {29, true, false, 46},
    {43, false, false, 44}, {43, true, false, 43},  {45, false, false, 42},
};

}  // namespace

// SpiRegTable: {0, count}, then {register, value} rows.
const uint32_t CGv7601::kInitialTable[] = {0, 2,
    R_009_IO_CONFIG, 0x3163,     // outputs on, 20-bit, timing signals on
    R_039_AUDIO_CONFIG, 0x0019,  // audio: I2S, 24-bit
};
// The second number must equal the count of register and value pairs that follow; change both
// together.
const uint32_t CGv7601::kSdTable[] = {0, 1,
    R_408_SD_CONFIG, 0x00FF,     // SD: all ancillary processing on
};
const uint32_t CGv7601::kHdTable[] = {0, 1,
    R_200_HD_CONFIG, 0x00F4,     // HD: ancillary processing on, no blanking
};
const uint32_t CGv7601::k1080p24Table[] = {0, 0};

CGv7601::CGv7601(CFpgaBase* fpga, CSpiFlashAccessEx* spi, uint32_t channel)
    : CVideoDecoderChip(fpga, nullptr, spi, channel) {}

uint32_t CGv7601::WriteRow(uint8_t /*device*/, uint32_t reg, uint32_t value) { return WriteRegister(reg, value); }

// Answers 0 when the read leaves the variable untouched.
uint32_t CGv7601::read(uint32_t reg) {
  uint32_t value = 0;
  ReadRegister(reg, &value);
  return value;
}

uint32_t CGv7601::GetInputVideoMode(uint32_t* mode) {
  *mode = kUnknownMode;
  uint32_t flags = 0, standard = 0;
  // A failed first read skips the second, and the caller keeps the unknown mode stored above.
  if (ReadRegister(R_022_FLAGS, &flags) == 0 || ReadRegister(R_006_STANDARD, &standard) == 0) return 0;
  // Example: a standard word of 0x0A00 gives code 10. With flags 0x0800 it is interlaced at the
  // integer rate, mode 32; with flags 0x2800 the fractional bit is also set, mode 33.
  const uint32_t code = (standard >> 8) & 0x3F;
  const bool fractional = (flags & 0x2000) != 0;
  const bool interlaced = (flags & 0x0800) != 0;
  for (const Standard& s : kStandards) {
    if (s.code == code && s.fractional == fractional && s.interlaced == interlaced) {
      *mode = s.mode;
      return 1;
    }
  }
  return 0;
}

uint32_t CGv7601::SetVideoMode(uint32_t mode) {
  if (mode == 0 || mode == 1) {
    SetModePal();
  } else {
    SetMode1080i50();
  }
  return 1;
}

// The message text comes from the virtual test_message, so a derived chip reports its own name
// while sharing this loop.
uint32_t CGv7601::RegTest() {
  const uint32_t kept = read(R_00F_TEST);
  CString message;
  message.Format(test_message(), R_00F_TEST);
  uint32_t result = 1;
  for (int round = 0; round < 100 && result != 0; ++round) {
    // The patterns are complements, so each of the low 16 bits is tested both as 0 and as 1.
    for (uint32_t value : {0x55AAu, 0xAA55u}) {
      WriteRegister(R_00F_TEST, value);
      // Starts from the inverted pattern, 0xAA55 for 0x55AA, so a read that stores nothing cannot
      // pass.
      uint32_t back = value ^ 0xFFFF;
      ReadRegister(R_00F_TEST, &back);
      if (back != value) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  WriteRegister(R_00F_TEST, kept);
  return result;
}

// Register 0x0F gets its value back on every exit.
uint32_t CGv7601::RegLogTest(uint32_t stopOnError, CString& text) {
  const uint32_t kept = read(R_00F_TEST);
  for (uint32_t value : {0x55AAu, 0xAA55u}) {
    WriteRegister(R_00F_TEST, value);
    uint32_t back = value ^ 0xFFFF;
    ReadRegister(R_00F_TEST, &back);
    if (back == value) {
      m_PassCount++;
      continue;
    }
    text.Format("%02d-%02d %02d:%02d:%02d 7601地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0, 0, 0, 0,
                R_00F_TEST, back, value);
    if (FILE* file = fopen("c:/7601_SPI_Error.txt", "a+")) fclose(file);
    if (stopOnError != 0) {
      // This early return bypasses the restore after the loop, so it needs its own.
      WriteRegister(R_00F_TEST, kept);
      return 0;
    }
  }
  WriteRegister(R_00F_TEST, kept);
  // Each clean call adds two, so a count starting at zero reaches 1004 on the 502nd call and then
  // restarts; until then a clean call leaves text unchanged.
  if (m_PassCount >= kPassThreshold) {
    m_PassCount = 0;
    text.Format("%02d-%02d %02d:%02d:%02d GV7601测试正确", 0, 0, 0, 0, 0);
  }
  return 1;
}

}  // namespace iosdk
