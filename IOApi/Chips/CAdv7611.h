// ADV7611 single-input HDMI receiver: initialisation and per-mode tables, mode detection, colour
// space, equaliser, EDID loading, self-tests and diagnosis.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/RegisterTables.h"

namespace iosdk {

// Timing words measured by the receiver (pixels and lines).
struct InputTimingInfo {
  // Each width is assembled from a high and a low register byte, with status bits masked off the
  // high one first. CAdv7842::GetInputTiming, which fills this same struct, computes high * 256 +
  // low, so 0x08 and 0x98 give 2200 pixels.
  uint32_t total_width;
  uint32_t active_width;
  uint32_t h_front_porch;
  uint32_t h_sync_width;
  uint32_t h_back_porch;
  // CAdv7842 halves the raw count for both field totals but stores the active heights as read, so
  // a raw 2250 becomes 1125 lines. Code that fills this struct must keep that scaling.
  uint32_t field0_total_height;
  uint32_t field0_active_height;
  uint32_t field1_total_height;
  uint32_t field1_active_height;
};

// Private inheritance from RegisterSink lets only the class's own code pass itself to a table
// writer, which then delivers rows through WriteRow.
class CAdv7611 : public CVideoDecoderChip, private RegisterSink {
 public:
  // Map addresses at sub-channel bit 0.
  static constexpr uint8_t kIoMap = 0x98;
  // The bases lie at least 4 apart, so adding 2 for the second sub-channel never reaches another
  // map's base.
  static constexpr uint8_t kCpMap = 0x44;
  static constexpr uint8_t kHdmiMap = 0x68;
  static constexpr uint8_t kKsvMap = 0x64;
  static constexpr uint8_t kEdidMap = 0x6C;
  // The count does not fit in one byte: 261 is 0x105, and an 8-bit row counter would wrap to 5.
  static constexpr uint32_t kEdidTableRows = 261;

  explicit CAdv7611(IIC_Oper* iicOper);
  CAdv7611(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel, uint32_t subChannel);
  ~CAdv7611() override = default;

  // ---- decoder interface
  uint32_t GetLockStatus() override;
  uint32_t OnLockStatus(uint32_t locked) override;
  void Initial() override;
  void SetModePal() override;
  void SetModeNtsc() override;
  // A call through the decoder interface is accepted here without touching a register, and the
  // void result gives the caller no sign of it.
  void SelectCvbsInput() override {}
  void SelectYcInput() override {}
  void SelectYuvInput() override {}
  uint32_t RegLogTest(uint32_t stopOnError, CString& text) override;
  uint32_t Diagnose(CString& text) override;
  void SetMode720p60() override;
  void SetMode720p5994() override;
  void SetMode720p50() override;
  void SetMode720p30() override;
  // Choosing this mode writes nothing, so the registers keep what the previous mode left in them.
  void SetMode720p2997() override {}
  void SetMode720p25() override;
  void SetMode1080i60() override;
  void SetMode1080i5994() override;
  void SetMode1080i50() override;
  void SetMode1080p30() override;
  void SetMode1080p2997() override;
  void SetMode1080p25() override;
  void SetMode1080p24() override;
  void SetMode1080p2398() override;
  void SelectHdmiInput() override {}
  void SetContrast(uint8_t value) override;
  void SetBrightness(uint8_t value) override;
  void SetHue(uint8_t value) override;
  void SetSaturationEx(uint8_t value, uint32_t component) override;
  uint32_t RegTest() override;
  void IsColorSpaceSupported(uint32_t* flag) override;
  void SetColorSpace(uint32_t kind, uint32_t range) override;
  void GetColorSpace(uint32_t* kind, uint32_t* range) override;
  // The caller's struct may be changed: CAdv7842::SetEq lowers a value above 23 in place, so 30
  // comes back as 23.
  uint32_t SetEq(EqSettings* eq) override;
  uint32_t GetEq(EqSettings* eq) override;
  uint32_t GetInputColorSpace(uint32_t value, uint32_t* out) override;

  // ---- the receiver's own modes
  virtual void SetMode720p24() {}
  // Does nothing unless a derived class overrides it.
  virtual void SetModeReserved() {}
  virtual void SetMode1080p60();
  virtual void SetMode1080p50();
  virtual void SetModeStd08();
  virtual void SetMode800x600();
  virtual void SetMode1024x768();
  virtual void SetMode1280x768();
  virtual void SetMode1280x1024();
  virtual void SetMode1360x768();
  virtual void SetMode1366x768();
  virtual void SetModeStd18();
  virtual void SetMode576p50();
  virtual void SetMode480p60();
  virtual void SetModeStd15();
  virtual void SetMode1280x800();
  virtual void SetMode1280x960();
  virtual void SetMode1440x900();

  uint32_t InitialMultiChannel();
  void InitialFixedMap();
  uint32_t SetVideoMode(uint32_t mode);
  uint32_t GetInputVideoMode(uint32_t* mode, uint32_t* width, uint32_t* height, uint8_t* rate, uint32_t* interlaced);
  void GetInputTiming(InputTimingInfo* info);
  uint32_t ReSetInterrupt();
  uint32_t SetTristate(uint32_t value);
  uint32_t SetFreeRun(uint32_t value);
  uint32_t ResetCpControl(uint32_t /*ignored*/);
  void SetVideoChannelFormat(uint32_t format);
  uint32_t GetPreferredVideoChannelFormat(uint32_t* value);
  uint32_t ReadHdmiMapRegister(uint32_t reg);
  uint32_t ReadCpMapRegister(uint32_t reg);

  // ---- EDID
  uint32_t UpdateEdid(uint32_t product, uint32_t serial, uint32_t year, uint8_t week);
  uint32_t UpdateEdidEx(uint32_t product, uint32_t serial, uint32_t year, uint8_t week);
  // Pass a writable buffer, not a shared constant image: the identity fields may be patched into
  // it before sending, as CAdv7842::WriteEdidBuffer does.
  uint32_t WriteEdidBuffer(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year, uint8_t week);
  // An HDMI source normally rereads the EDID only after hot plug drops and rises again, so a newly
  // loaded image goes unnoticed without this pulse.
  void PulseHotPlug();
  // The identity fields every loader sets in a 256-byte image (bytes 8-17, 95-107, checksum 127).
  static void PatchEdid(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year, uint8_t week);
  // The built-in images: 261-row map tables.
  static const uint8_t* EdidTableA();
  static const uint8_t* EdidTableB();

  // (colour kind, range) of a colour-space code of HDMI register 0x53; false for other codes.
  static bool DecodeInputColorSpace(uint32_t code, uint32_t* kind, uint32_t* range);

  uint32_t m_ulSubChannel = 0;
  // Must stay 0 or 1. A value of 2 would shift the maps by 4 and turn the KSV address 0x64 into
  // the HDMI address 0x68.
  uint32_t m_ulSubChannelBit = 0;

  // The program-wide RegLogTest value.
  static uint8_t s_test_value;

 private:
  uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) override;
  // With the sub-channel bit at 1, the HDMI map 0x68 becomes 0x6A; at 0 the base address is used
  // unchanged.
  uint8_t own(uint8_t map) const { return static_cast<uint8_t>(map + 2 * m_ulSubChannelBit); }
  // Table rows written to the own maps of the sub-channel.
  MapOffset own_maps() const { return MapOffset{static_cast<uint8_t>(2 * m_ulSubChannelBit)}; }
  uint8_t read(uint8_t map, uint8_t reg);
  void write(uint8_t map, uint8_t reg, uint8_t value);
  size_t write_mode_table(const uint8_t* table);
  uint32_t load_edid(const uint8_t* table, uint8_t offset, uint32_t product, uint32_t serial, uint32_t year,
                     uint8_t week);
  void pulse_hot_plug(uint8_t offset);
};

}  // namespace iosdk
