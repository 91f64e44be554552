// What the ADV7842 and ADV7604 multi-format receivers share: register access through the A7 I2C
// master, the table writer, the picture controls, the self-tests, mode detection of the HDMI,
// graphics and component inputs, the EDID identity patch and the per-mode dispatcher. Each chip
// describes its differences in one const `AdvReceiverInfo`.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

class CAdvMultiReceiver;

// A MapRegTable built from rows, with the header row {0x00, 0x00, count}; `Rows()` are the rows
// after it, for the chip whose tables have no header.
class AdvTable {
 public:
  static constexpr size_t kMaxRows = 64;
  constexpr AdvTable() = default;
  constexpr AdvTable& Row(uint8_t map, uint8_t reg, uint8_t value) {
    bytes_[3 * (count_ + 1)] = map;
    bytes_[3 * (count_ + 1) + 1] = reg;
    bytes_[3 * (count_ + 1) + 2] = value;
    ++count_;
    bytes_[2] = static_cast<uint8_t>(count_);
    return *this;
  }
  constexpr AdvTable& Rows(const AdvTable& more) {
    for (size_t i = 1; i <= more.count_; ++i) Row(more.bytes_[3 * i], more.bytes_[3 * i + 1], more.bytes_[3 * i + 2]);
    return *this;
  }
  constexpr size_t Count() const { return count_; }
  const uint8_t* WithHeader() const { return bytes_; }
  const uint8_t* Rows() const { return bytes_ + 3; }

 private:
  uint8_t bytes_[3 * (kMaxRows + 1)] = {};
  size_t count_ = 0;
};

// Registers and per-mode tables both chips write.
namespace adv {
inline constexpr uint8_t IO = 0x40;
inline constexpr uint8_t CP = 0x44;
inline constexpr uint8_t AFE = 0x4C;
// IO map.
inline constexpr uint8_t R_00_VID_STD = 0x00;       // video standard
inline constexpr uint8_t R_01_PRIM_MODE = 0x01;     // primary mode and frequency
inline constexpr uint8_t R_02_COLOR_SPACE = 0x02;   // input/output colour space
inline constexpr uint8_t R_03_OUTPUT_FORMAT = 0x03;
inline constexpr uint8_t R_06_SYNC_POLARITY = 0x06;
inline constexpr uint8_t R_16_PLL_DIV_HIGH = 0x16;  // bits 6-7 PLL on, bits 0-4 divider high
inline constexpr uint8_t R_17_PLL_DIV_LOW = 0x17;
inline constexpr uint8_t R_19_LLC_DLL = 0x19;
inline constexpr uint8_t R_33_LLC_MUX = 0x33;
// AFE map.
inline constexpr uint8_t R_C8_DLL_PHASE = 0xC8;
// CP map.
inline constexpr uint8_t R_7C_HS_ADJUST = 0x7C;
inline constexpr uint8_t R_7D_HS_START = 0x7D;
inline constexpr uint8_t R_7E_HS_END = 0x7E;
inline constexpr uint8_t R_81_CP_MODE = 0x81;
inline constexpr uint8_t R_8B_DE_H_ADJUST = 0x8B;
inline constexpr uint8_t R_8C_DE_H_START = 0x8C;
inline constexpr uint8_t R_8D_DE_H_END = 0x8D;
inline constexpr uint8_t R_8F_FREE_RUN_LL_HIGH = 0x8F;  // free-run line length
inline constexpr uint8_t R_90_FREE_RUN_LL_LOW = 0x90;
inline constexpr uint8_t R_91_CP_INTERLACE = 0x91;
inline constexpr uint8_t R_A2_VS_ADJUST_0 = 0xA2;
inline constexpr uint8_t R_A3_VS_ADJUST_1 = 0xA3;
inline constexpr uint8_t R_A4_VS_ADJUST_2 = 0xA4;
inline constexpr uint8_t R_A5_VS_FIELD_0 = 0xA5;
inline constexpr uint8_t R_A6_VS_FIELD_1 = 0xA6;
inline constexpr uint8_t R_A7_VS_FIELD_2 = 0xA7;
inline constexpr uint8_t R_A8_DE_V_0 = 0xA8;
inline constexpr uint8_t R_A9_DE_V_1 = 0xA9;
inline constexpr uint8_t R_AA_DE_V_2 = 0xAA;
inline constexpr uint8_t R_AB_LCF_FREE_RUN_HIGH = 0xAB;  // free-run lines per field
inline constexpr uint8_t R_AC_LCF_FREE_RUN_LOW = 0xAC;
inline constexpr uint8_t R_BE_FREE_RUN_0 = 0xBE;
inline constexpr uint8_t R_BF_FREE_RUN_1 = 0xBF;

// HDMI: composite-rate modes, the other HDMI modes and 1080p at 50 or 60 Hz.
constexpr AdvTable HdmiSdTable() {
  return AdvTable()
      .Row(IO, R_03_OUTPUT_FORMAT, 0x01)  // 8-bit 4:2:2 ITU-656
      .Row(IO, R_19_LLC_DLL, 0xC3);       // LLC DLL on, phase 3, divided
}
constexpr AdvTable HdmiModeTable() {
  return AdvTable()
      .Row(IO, R_03_OUTPUT_FORMAT, 0x81)  // 16-bit 4:2:2
      .Row(IO, R_19_LLC_DLL, 0x83);       // LLC DLL on, phase 3
}
constexpr AdvTable Hdmi1080pTable() {
  return HdmiModeTable().Row(IO, R_06_SYNC_POLARITY, 0xA1);  // field and sync polarities
}

// The common tail of the graphics tables: timing adjustments cleared.
constexpr AdvTable VgaTail() {
  return AdvTable()
      .Row(CP, R_7C_HS_ADJUST, 0xC0)          // sync adjust off
      .Row(CP, R_7E_HS_END, 0x00)
      .Row(CP, R_7C_HS_ADJUST, 0xC0)
      .Row(CP, R_7D_HS_START, 0x00)
      .Row(CP, R_81_CP_MODE, 0xC0)            // CP auto graphics mode
      .Row(CP, R_8B_DE_H_ADJUST, 0x40)        // DE start/end adjust 0
      .Row(CP, R_8C_DE_H_START, 0x00)
      .Row(CP, R_8B_DE_H_ADJUST, 0x40)
      .Row(CP, R_8D_DE_H_END, 0x00)
      .Row(CP, R_8F_FREE_RUN_LL_HIGH, 0x40)   // free-run line length from the standard
      .Row(CP, R_90_FREE_RUN_LL_LOW, 0x00)
      .Row(CP, R_91_CP_INTERLACE, 0x40)       // progressive
      .Row(CP, R_A5_VS_FIELD_0, 0x00)         // field and DE vertical adjust 0
      .Row(CP, R_A6_VS_FIELD_1, 0x00)
      .Row(CP, R_A7_VS_FIELD_2, 0x00)
      .Row(CP, R_A8_DE_V_0, 0x00)
      .Row(CP, R_A9_DE_V_1, 0x00)
      .Row(CP, R_AA_DE_V_2, 0x00)
      .Row(CP, R_AB_LCF_FREE_RUN_HIGH, 0x00)  // free-run lines per field from the standard
      .Row(CP, R_AC_LCF_FREE_RUN_LOW, 0x00)
      .Row(CP, R_BE_FREE_RUN_0, 0x00)         // free run off
      .Row(CP, R_BF_FREE_RUN_1, 0x12);
}

// Graphics family A: primary mode P, standard S, DLL phase A, then the tail; `llc` keeps the two
// LLC rows.
constexpr AdvTable VgaFamilyA(uint8_t p, uint8_t std, uint8_t phase, bool llc) {
  AdvTable t;
  t.Row(IO, R_01_PRIM_MODE, p)            // graphics mode
      .Row(IO, R_00_VID_STD, std)         // the mode's standard
      .Row(AFE, R_C8_DLL_PHASE, phase)    // sampling phase
      .Row(IO, R_16_PLL_DIV_HIGH, 0x43)   // PLL divider from the standard
      .Row(IO, R_17_PLL_DIV_LOW, 0x5A);
  if (llc) t.Row(IO, R_19_LLC_DLL, 0x00).Row(IO, R_33_LLC_MUX, 0x00);  // LLC DLL off
  return t.Rows(VgaTail());
}

// Graphics family B: free-run and timing values of a mode the chip has no standard for.
struct VgaFamilyB {
  uint8_t q, x, y, a, b, c, d, e, f, g, h, i, j, k, l, m;
  bool prim_first;  // the 40:01 row comes first
};
constexpr AdvTable VgaFamilyBTable(const VgaFamilyB& v) {
  AdvTable t;
  if (v.prim_first) t.Row(IO, R_01_PRIM_MODE, 0x02);  // graphics mode, manual
  t.Row(IO, R_19_LLC_DLL, 0x80)                        // LLC DLL on
      .Row(IO, R_33_LLC_MUX, 0x40)                     // LLC DLL mux on
      .Row(CP, R_BE_FREE_RUN_0, 0x02)                  // free run
      .Row(CP, R_BF_FREE_RUN_1, v.q)
      .Row(AFE, R_C8_DLL_PHASE, 0x33)                  // sampling phase
      .Row(IO, R_00_VID_STD, 0x07);                    // manual graphics standard
  if (!v.prim_first) t.Row(IO, R_01_PRIM_MODE, 0x02);
  return t.Row(IO, R_16_PLL_DIV_HIGH, v.x)             // PLL divider
      .Row(IO, R_17_PLL_DIV_LOW, v.y)
      .Row(CP, R_81_CP_MODE, 0xD0)                     // CP manual graphics mode
      .Row(CP, R_8B_DE_H_ADJUST, v.a)                  // DE horizontal start and end
      .Row(CP, R_8C_DE_H_START, v.b)
      .Row(CP, R_8B_DE_H_ADJUST, v.a)
      .Row(CP, R_8D_DE_H_END, v.c)
      .Row(CP, R_8F_FREE_RUN_LL_HIGH, v.d)             // free-run line length
      .Row(CP, R_90_FREE_RUN_LL_LOW, v.e)
      .Row(CP, R_91_CP_INTERLACE, 0x00)                // progressive, manual
      .Row(CP, R_A5_VS_FIELD_0, v.f)                   // vertical sync and DE
      .Row(CP, R_A6_VS_FIELD_1, v.g)
      .Row(CP, R_A7_VS_FIELD_2, v.h)
      .Row(CP, R_A8_DE_V_0, v.i)
      .Row(CP, R_A9_DE_V_1, v.j)
      .Row(CP, R_AA_DE_V_2, v.k)
      .Row(CP, R_AB_LCF_FREE_RUN_HIGH, v.l)            // free-run lines per field
      .Row(CP, R_AC_LCF_FREE_RUN_LOW, v.m);
}
}  // namespace adv

// A line-rate window of the graphics detector at 60 Hz: [low, high] Hz gives `mode`.
struct VgaWindow {
  double low, high;
  uint32_t mode;
};

// One row of the per-mode dispatcher: the operation per source (component 2, HDMI 32, VGA 33,
// any other); null calls nothing. A cell "as HDMI" holds the HDMI cell's operation.
struct ModeDispatchRow {
  using Op = void (CAdvMultiReceiver::*)();
  uint32_t mode;
  Op yuv, hdmi, vga, other;
  uint8_t flags;  // AdvReceiverInfo::kFull* bits: cells or rows only the full dispatcher has
};

struct AdvReceiverInfo {
  // Dispatcher cells that only the chip with `full_dispatch` has.
  static constexpr uint8_t kFullRow = 1;   // the whole row
  static constexpr uint8_t kFullYuv = 2;   // the component cell
  static constexpr uint8_t kFullHdmi = 4;  // the HDMI cell
  static constexpr uint8_t kYuvLog = 8;    // the component cell logs first

  const char* name;           // "7842", "7604": log texts
  uint8_t cp_enable;          // CP 0x3E before each picture control
  // HDMI measurement layout.
  uint8_t valid_bit;          // HDMI 0x07
  uint8_t interlace_bit;      // HDMI 0x0B
  uint8_t size_high_mask;     // HDMI 0x07, 0x09
  uint8_t total_high_mask;    // HDMI 0x26, 0x28
  bool fraction_in_52;        // F: HDMI 0x52 & 0x7F in 1/128, else HDMI 0x3B bits 4-5 in 1/4
  bool hdmi_row_47;           // the 800 x 600 interlaced HDMI window (mode 47)
  const VgaWindow* vga_windows;
  size_t vga_window_count;
  uint32_t vga_no_match;      // graphics mode when nothing matches
  bool yuv_pc_rows;           // component rows of modes 88 and 103
  // EDID identity.
  uint8_t manufacturer[2];    // bytes 8-9
  bool hex_digits;            // monitor-name digits: 'A'-'F' (else nibble | 0x30)
  // Self-test write/read-back checks: {map, register, value}.
  const uint8_t (*reg_test)[3];
  size_t reg_test_count;
  // Dispatcher.
  bool full_dispatch;
  uint32_t highest_mode;      // modes above it have no row
};

class CAdvMultiReceiver : public CVideoDecoderChip, protected RegisterSink {
 public:
  // Map addresses the drivers place and use.
  static constexpr uint8_t kIoMap = 0x40;
  static constexpr uint8_t kCpMap = 0x44;
  static constexpr uint8_t kAfeMap = 0x4C;
  static constexpr uint8_t kRepeaterMap = 0x64;
  static constexpr uint8_t kHdmiMap = 0x68;
  static constexpr uint8_t kEdidMap = 0x6C;
  static constexpr size_t kEdidBytes = 256;
  static constexpr size_t kRepeaterRows = 9;
  static constexpr size_t kEdidTableRows = kEdidBytes + kRepeaterRows;
  static constexpr uint32_t kRegLogPassCount = 1002;
  // Video sources of the dispatcher.
  static constexpr uint32_t kSourceYuv = 2;
  static constexpr uint32_t kSourceHdmi = 32;
  static constexpr uint32_t kSourceVga = 33;

  CAdvMultiReceiver(const AdvReceiverInfo& info, CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel);
  ~CAdvMultiReceiver() override = default;

  // ---- decoder interface: what both chips do alike
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;
  uint32_t RegTest() override;
  void SetContrast(uint8_t value) override;
  void SetBrightness(uint8_t value) override;
  void SetHue(uint8_t value) override;
  void SetSaturationEx(uint8_t value, uint32_t component) override;

  // ---- per-mode operations both chips name (tables are each chip's)
  virtual void Config_HDMI_1920_1080P_60HZ() {}
  virtual void Config_HDMI_1920_1080P_50HZ() {}
  virtual void Config_HDMI_PC_60HZ() {}
  virtual void Config_VGA_640_480P_60HZ() {}
  virtual void Config_VGA_800_600P_60HZ() {}
  virtual void Config_VGA_1024_768P_60HZ() {}
  virtual void Config_VGA_1024_768P_75HZ() {}
  virtual void Config_VGA_1280_720P_60HZ() {}
  virtual void Config_VGA_1280_768P_60HZ() {}
  virtual void Config_VGA_1280_1024P_60HZ() {}
  virtual void Config_VGA_1360_768P_60HZ() {}
  virtual void Config_VGA_1366_768P_60HZ() {}
  virtual void Config_VGA_1920_1080P_60HZ() {}
  virtual void Config_VGA_1400_1050P_60HZ() {}
  virtual void Config_VGA_1600_1200P_60HZ() {}
  virtual void Config_VGA_1920_1035P_60HZ() {}
  virtual void Config_VGA_1280_800P_60HZ() {}
  virtual void Config_VGA_1280_960P_60HZ() {}
  virtual void Config_VGA_1440_900P_60HZ() {}
  virtual void Config_VGA_1680_1050P_60HZ() {}
  virtual void Config_VGA_1920_1200P_60HZ() {}
  virtual void Config_YUV_720_576I_50HZ() {}
  virtual void Config_YUV_720_480I_60HZ() {}
  virtual void Config_YUV_1920_1080P_60HZ() {}
  virtual void Config_YUV_1920_1080P_50HZ() {}
  virtual void Config_YUV_1920_1080P_30HZ() {}
  virtual void Config_YUV_1920_1080P_25HZ() {}
  virtual void Config_YUV_1920_1080P_24HZ() {}
  virtual void Config_YUV_1920_1080I_60HZ() {}
  virtual void Config_YUV_1920_1080I_50HZ() {}
  virtual void Config_YUV_1280_720P_60HZ() {}
  virtual void Config_YUV_1280_720P_50HZ() {}
  virtual void Config_YUV_1280_720P_30HZ() {}
  virtual void Config_YUV_1280_720P_25HZ() {}
  virtual void Config_YUV_1280_720P_24HZ() {}
  virtual void Config_YUV_1280_1024P_50HZ() {}
  virtual void Config_YUV_800_600I_50HZ() {}
  virtual void Config_YUV_1280_1024P_60HZ() {}

  // ---- status and detection
  uint32_t GetHdmiLockStatus();
  uint32_t GetAnalogLockStatus();
  uint32_t ReadHdmiRegister(uint8_t reg);
  uint32_t ReadCpRegister(uint8_t reg);
  void WriteIoRegister06();
  uint32_t ReadIoStatus6F(uint32_t* out);
  uint32_t GetInputHDMIMode(uint32_t* mode, uint32_t* width, uint32_t* height, uint8_t* rate, uint32_t* interlaced);
  uint32_t GetInputVGAMode(uint32_t* mode);
  uint32_t GetInputYUVMode(uint32_t* mode);
  // Programs the chip for `mode` on `source`; 0 when the mode has no row.
  uint32_t SetSourceVideoMode(uint32_t source, uint32_t mode);

  // The built-in EDID (bytes 8-9 are each chip's manufacturer id, byte 127 its checksum).
  static const uint8_t* BuiltInEdid();
  // The identity fields of a 256-byte EDID: bytes 8-17, 95-107 and the checksum 127.
  void PatchEdid(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year, uint32_t week) const;

  const AdvReceiverInfo& m_info;
  CCriticalSection m_RegisterLock;
  uint32_t m_ulLockInitDone = 0;

 protected:
  // Table rows through the A7 I2C master.
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  // One byte through the A7 I2C master; 0 without one.
  uint32_t write(uint8_t map, uint8_t reg, uint8_t value);
  // One byte as the master leaves it: 0xFF when the read fails.
  uint8_t read(uint8_t map, uint8_t reg);
  // A status byte: 0 when the read fails, so no status bit is taken from a failed transfer.
  uint8_t read_status(uint8_t map, uint8_t reg);
  // A map table with the header row {0, high, low} (the low count byte counts), 1 ms a row.
  size_t write_table(const uint8_t* table, const TablePauses& pauses);
  // The same rows through the WriteDeviceRegister slot, without the register lock.
  size_t write_device_table(const uint8_t* table);
  // The built-in EDID patched for this chip, the repeater rows after it, into `rows` (265 rows
  // {map, register, value}).
  void patched_edid_rows(uint8_t (*rows)[3], uint32_t product, uint32_t serial, uint32_t year, uint32_t week) const;
  static const uint8_t kRepeaterTable[kRepeaterRows][3];
};

}  // namespace iosdk
