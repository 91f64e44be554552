// ADV7842 multi-format receiver (HDMI, VGA graphics, component, composite and S-video) on the A7
// I2C master: input tables, lock and standard status, picture controls, colour space, PLL
// divider, equaliser, timing read-out, EDID loading with its hot-plug cycle, interrupts and the
// per-mode tables.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAdvMultiReceiver.h"

namespace iosdk {

// Holds the chip-specific half of a mode change, while the base class measures the signal and
// decides. SetSourceVideoMode in the base looks the mode up in its dispatch table and calls one of
// the SetMode or Config methods below through a member pointer, so the override of this class
// runs. These methods take no arguments: mode and source are already settled by which one is
// called, so a changed meaning here must be matched in the base's table.
class CAdv7842 : public CAdvMultiReceiver {
 public:
  static const AdvReceiverInfo kInfo;
  // Maps only this chip has.
  static constexpr uint8_t kSdpMap = 0x90;
  static constexpr uint8_t kSdpIoMap = 0x94;
  // No small input number, 0 included, can equal this value.
  static constexpr uint32_t kNoInput = 0xFFFFFFFF;

  CAdv7842(CFpgaBase* fpga, CA7Iic* a7Iic, uint32_t channel);
  ~CAdv7842() override = default;

  // ---- decoder interface
  uint32_t GetLockStatus() override;
  void Initial() override;
  void Uninitial() override {}
  // In the dispatch table this is the HDMI cell of mode 1, and SetModeNtsc that of mode 0, so both
  // are reached for 576i and 480i over HDMI.
  void SetModePal() override;
  void SetModeNtsc() override;
  void SelectCvbsInput() override;
  void SelectYcInput() override;
  void SelectYuvInput() override;
  void SetMode720p60() override;
  void SetMode720p5994() override;
  // The dispatcher uses this one method for HDMI, VGA and other sources alike; for component it
  // calls Config_YUV_1280_720P_50HZ.
  void SetMode720p50() override;
  void SetMode720p30() override;
  void SetMode720p25() override;
  void SetMode1080i60() override;
  void SetMode1080i5994() override;
  void SetMode1080i50() override;
  void SetMode1080p30() override;
  void SetMode1080p2997() override;
  void SetMode1080p25() override;
  void SetMode1080p24() override;
  void SetMode1080p2398() override;
  void SelectHdmiInput() override;
  void SelectVgaInput() override;
  // The hot-plug slot does nothing on this chip; its EDID loads use CycleHotPlug.
  uint32_t ToggleHotPlug() override { return 1; }
  void IsColorSpaceSupported(uint32_t* flag) override;
  void SetColorSpace(uint32_t colorSpace, uint32_t range) override;
  void GetColorSpace(uint32_t* colorSpace, uint32_t* range) override;
  void SetPllDivider(uint32_t divider) override;
  void GetPllDivider(uint32_t* divider) override;
  uint32_t SetEq(EqSettings* eq) override;
  uint32_t GetEq(EqSettings* eq) override;
  uint32_t GetInputColorSpace(uint32_t value, uint32_t* out) override;

  // ---- added slots
  virtual void SelectYuvInputNoInterrupt();
  virtual void LockInit();
  virtual void YUVAuto();
  void Config_HDMI_1920_1080P_60HZ() override;
  void Config_HDMI_1920_1080P_50HZ() override;
  // Shared by the HDMI cells of the PC modes, from 640 x 480 (90) to 1680 x 1050 (112). It is not
  // told which one was found, so its settings have to suit them all.
  void Config_HDMI_PC_60HZ() override;
  void Config_VGA_640_480P_60HZ() override;
  void Config_VGA_800_600P_60HZ() override;
  void Config_VGA_1024_768P_60HZ() override;
  // Reached with mode 89, which the VGA detector reports for a 75 Hz field rate; the 60 Hz timing
  // of the same size is mode 101.
  void Config_VGA_1024_768P_75HZ() override;
  void Config_VGA_1280_720P_60HZ() override;
  void Config_VGA_1280_768P_60HZ() override;
  void Config_VGA_1280_1024P_60HZ() override;
  void Config_VGA_1360_768P_60HZ() override;
  void Config_VGA_1366_768P_60HZ() override;
  void Config_VGA_1920_1080P_60HZ() override;
  void Config_VGA_1400_1050P_60HZ() override;
  void Config_VGA_1680_1050P_60HZ() override;
  void Config_VGA_1600_1200P_60HZ() override;
  void Config_VGA_1920_1035P_60HZ() override;
  void Config_VGA_1280_800P_60HZ() override;
  void Config_VGA_1280_960P_60HZ() override;
  void Config_VGA_1440_900P_60HZ() override;
  void Config_VGA_1920_1200P_60HZ() override;
  void Config_YUV_720_576I_50HZ() override;
  void Config_YUV_720_480I_60HZ() override;
  void Config_YUV_1920_1080P_60HZ() override;
  void Config_YUV_1920_1080P_50HZ() override;
  void Config_YUV_1920_1080P_30HZ() override;
  void Config_YUV_1920_1080P_25HZ() override;
  void Config_YUV_1920_1080P_24HZ() override;
  // Serves modes 32 and 33, so component input makes no difference between 60 and 59.94 Hz here.
  void Config_YUV_1920_1080I_60HZ() override;
  void Config_YUV_1920_1080I_50HZ() override;
  void Config_YUV_1280_720P_60HZ() override;
  void Config_YUV_1280_720P_50HZ() override;
  void Config_YUV_1280_720P_30HZ() override;
  void Config_YUV_1280_720P_25HZ() override;
  void Config_YUV_1280_720P_24HZ() override;
  // Called for mode 88, whose table row is refused unless the chip's info sets full_dispatch.
  void Config_YUV_1280_1024P_50HZ() override;
  void Config_YUV_800_600I_50HZ() override;
  void Config_YUV_1280_1024P_60HZ() override;
  virtual void SetIoVideoStandard01();
  virtual void SetIoVideoStandard00();

  // ---- the card model's operations
  uint32_t GetInputStandard(uint32_t* standard);
  uint32_t GetYuvLockStatus();
  void GetInputTiming(InputTimingInfo* info);
  void ApplyHwColorSpace(uint32_t code);
  void SetDefaultEq();
  uint32_t GetInputFormatCode(uint32_t* out);
  uint32_t ReadI2c(uint8_t device, uint8_t reg, uint8_t* buffer, uint8_t length);
  uint32_t WriteI2c(uint8_t device, uint8_t reg, uint8_t* buffer, uint8_t length);

  // ---- EDID and interrupts
  uint32_t UpdateEdid(uint32_t product, uint32_t serial, uint32_t year, uint32_t week);
  uint32_t WriteEdidBuffer(uint8_t* image, uint32_t product, uint32_t serial, uint32_t year, uint32_t week);
  // An HDMI source normally reads the EDID when hot-plug rises, so a connected source does not
  // notice a new image until the line has dropped and risen again.
  void CycleHotPlug();
  uint32_t ReSetInterrupt();
  uint32_t EnableInterrupt();
  uint32_t DisableInterrupt();

  // Separate from m_RegisterLock, which the base holds while it writes a table.
  CCriticalSection m_InputLock;
  // Starts as kNoInput, so a comparison with a real input number fails until one has been stored.
  uint32_t m_ulSelectedInput = kNoInput;

 private:
  void write_mode(const AdvTable& table, uint32_t pauseMs = 1);
  void select_input(const uint8_t* table, const TablePauses& pauses, const char* text);
};

}  // namespace iosdk
