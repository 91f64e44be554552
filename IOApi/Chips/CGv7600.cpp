/*
 * Configures the GV7600 encoder with register tables that belong to CGv7601, and checks the SPI
 * path with a write and read-back test. A mode method passes its table to write_table, whose table
 * writer hands rows back through WriteRow to WriteRegister. A change to a shared table therefore
 * changes both chips. The two self-tests borrow one register and keep its old value meanwhile.
 */
#include "IOApi/Chips/CGv7600.h"

#include "IOApi/Chips/CGv7601.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint32_t R_003_TEST = 0x003;
constexpr uint32_t kPassThreshold = 1012;

// The two self-test patterns; bits 14-15 are never set by the second.
struct Pattern {
  // The preset fills the read-back variable before each read and differs from the written value,
  // so a read that leaves the variable untouched counts as a mismatch.
  uint32_t written, preset;
};
constexpr Pattern kPatterns[] = {{0x55AA, 0xAA55}, {0x2A55, 0x55AA}};

}  // namespace

CGv7600::CGv7600(CSpiFlashAccessEx* spi) : CVideoEncoderChip(spi) {}

uint32_t CGv7600::WriteRow(uint8_t /*device*/, uint32_t reg, uint32_t value) { return WriteRegister(reg, value); }

uint32_t CGv7600::write_table(const uint32_t* table) { return static_cast<uint32_t>(WriteSpiTable(*this, table)); }

// Initial and the two SD modes reduce the row count to 0 or 1: the initial table has two rows, so
// a count of 2 becomes 1. The HD methods below pass the count on unchanged.
uint32_t CGv7600::Initial() { return write_table(CGv7601::kInitialTable) != 0 ? 1 : 0; }
uint32_t CGv7600::SetModePal() { return write_table(CGv7601::kSdTable) != 0 ? 1 : 0; }
uint32_t CGv7600::SetModeNtsc() { return write_table(CGv7601::kSdTable) != 0 ? 1 : 0; }

uint32_t CGv7600::SetMode720p24() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode720p25() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode720p30() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode720p50() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode720p60() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode1080i50() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode1080i60() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode1080i5994() { return write_table(CGv7601::kHdTable); }
// This table has no rows, so the registers stay as the previous mode left them and the answer is
// 0.
uint32_t CGv7600::SetMode1080p24() { return write_table(CGv7601::k1080p24Table); }
uint32_t CGv7600::SetMode1080p25() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode1080p30() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode1080p2997() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetMode720p2398() { return write_table(CGv7601::kHdTable); }
uint32_t CGv7600::SetModeHdSpare() { return write_table(CGv7601::kHdTable); }

uint32_t CGv7600::SetVideoMode(uint32_t mode) {
  if (mode == 0 || mode == 1) {
    // The result of the table write is dropped here; a caller that needs it must call the mode
    // method directly.
    SetModePal();
  } else {
    SetMode1080i50();
  }
  return 1;
}

// Register 0x03 gets its value back on every exit.
uint32_t CGv7600::RegTest() {
  uint32_t kept = 0;
  ReadRegister(R_003_TEST, &kept);
  CString message;
  message.Format("Gv7600 test 0x%x error!!", R_003_TEST);
  uint32_t result = 1;
  // Runs up to 200 write and read pairs; the first mismatch ends both loops, so at most one
  // message appears.
  for (int round = 0; round < 100 && result != 0; ++round) {
    for (const Pattern& p : kPatterns) {
      WriteRegister(R_003_TEST, p.written);
      uint32_t back = p.preset;
      ReadRegister(R_003_TEST, &back);
      if (back != p.written) {
        AfxMessageBox(message);
        result = 0;
        break;
      }
    }
  }
  WriteRegister(R_003_TEST, kept);
  return result;
}

// Register 0x03 gets its value back on every exit. The mismatch line names the receiver ("7601")
// as the chip's log always has.
uint32_t CGv7600::RegLogTest(uint32_t stopOnError, CString& text) {
  uint32_t kept = 0;
  ReadRegister(R_003_TEST, &kept);
  for (const Pattern& p : kPatterns) {
    WriteRegister(R_003_TEST, p.written);
    uint32_t back = p.preset;
    ReadRegister(R_003_TEST, &back);
    if (back == p.written) {
      m_PassCount++;
      continue;
    }
    text.Format("%02d-%02d %02d:%02d:%02d 7601地址0x%x读取与写入不一致,读取值:0x%x, 写入值:0x%x！\n", 0, 0, 0, 0, 0,
                R_003_TEST, back, p.written);
    if (FILE* file = fopen("c:/7600_SPI_Error.txt", "a+")) fclose(file);
    // Without stopOnError the next pattern still runs, a second mismatch replaces the first text,
    // and the answer stays 1.
    if (stopOnError != 0) {
      WriteRegister(R_003_TEST, kept);
      return 0;
    }
  }
  WriteRegister(R_003_TEST, kept);
  // The count carries over between calls and grows by two per clean call, so from zero the success
  // text appears on the 506th.
  if (m_PassCount >= kPassThreshold) {
    m_PassCount = 0;
    text.Format("%02d-%02d %02d:%02d:%02d GV7600测试正确", 0, 0, 0, 0, 0);
  }
  return 1;
}

}  // namespace iosdk
