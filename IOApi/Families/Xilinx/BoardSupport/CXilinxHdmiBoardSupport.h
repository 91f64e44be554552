// The board supports of the Xilinx I/O cards with an HDMI receiver and transmitter (Px6100,
// Px6600): one capture channel (0) and one output channel (1). Inputs: composite, S-video and
// component on the ADV7181 (sources 0, 1, 2), HDMI on the ADV7611 (0x35) and, where the board has
// it, SDI on the FPGA's receiver (0x23). Outputs: the analog encoder (ADV7341 or ADV7393), the
// ADV7513 and, with SDI, the 1983 chip, all on the output mode. Audio: the CS4265. Chip set-up and
// the EDID load run with the I2C bus taken from the card's second master (from the row's gate).
// The model classes build the chips in their own order; everything else is here, driven by the
// model's row and its `XilinxHdmiBoardModel`.
#pragma once

#include <cstdint>

#include "IOApi/Chips/CAdv7393.h"
#include "IOApi/Chips/CAdv7513.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CAudioCodecChip.h"
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxChipBoardSupport.h"

namespace iosdk {

// What the boards differ in beyond their row.
struct XilinxHdmiBoardModel {
  uint32_t types[3];        // card types the initialisation accepts (0: unused)
  const char* box_name;     // first line of the FPGA-version message box
  bool sdi;                 // SDI input (0x23) and the 1983 chip on the output
  uint32_t legacy_below;    // FPGA version below which the older mode path and the ADV7611's fixed map run (0: none)
  bool codec_at_initial;    // the CS4265's table during the initialisation
  bool clock_window;        // the output clock selected per mode (3 SD, 1 for 1000/1001 rates, else 0)
  bool hdmi_1080p2398;      // the ADV7513 takes 1080p 23.98
  bool pause_given_channel; // source changes pause the given channel's block (else channel 0's)
  bool reset_cp_on_hdmi;    // HDMI selected: the ADV7611's CP control reset
  bool sync_programs;       // the sync source through the base and the 1983 chip (else: nothing)
  bool modes_before_sources;  // the factory defaults set the modes before the sources
  bool output_messages;     // SetVideoOutput logs its failures and refuses unknown codes
  uint32_t default_video_source;
  uint32_t default_audio_source;
};

class CXilinxHdmiBoardSupport : public CXilinxChipBoardSupport {
 public:
  static constexpr uint32_t kEdidExVersion = 0x60101;
  static constexpr uint32_t kHdmiLockBitBelow = 0x60300;
  static constexpr uint32_t kSourceSdi = 0x23;
  static constexpr uint32_t kSourceHdmi = 0x35;
  static constexpr uint32_t kOutputCvbs = 16;
  static constexpr uint32_t kOutputYc = 17;
  static constexpr uint32_t kOutputYuv = 18;
  static constexpr uint32_t kPauseMs = kChannelStopPauseMs;

  // The chip slots stay empty until the model fills them (FillSlots).
  CXilinxHdmiBoardSupport(const XilinxModelRow& row, const XilinxHdmiBoardModel& model, uint32_t cardNumber,
                          CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic, CCardLockSet* lockSet,
                          CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                          CDmaRequestQueue* dmaQueue);
  ~CXilinxHdmiBoardSupport() override = default;

  // Type, FPGA ceiling, component channels, the bus taken, the chips and the base initialisation,
  // the enables, 10 ms, start-up control, the output monitor; the bus is given back on every exit.
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  // Channel 0 detects the mode of the stored source's input and programs the FPGA's capture
  // geometry when it differs from the capture mode; a failed detection gives the stored mode.
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  // Channel 0: 1 (the capture follows the input). Channel 1: the output chips from the mode table.
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t SetSyncMode(uint32_t mode) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  using CXilinxBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetVideoOutput(uint32_t channel, uint32_t output) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  // 0xB0/0xB1 the codec; 3/0x83 only the ADV7611's register maps (anything else: 0, untouched).
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  // The ADV7611's EDID from the board identity, with the bus taken; skipped when it cannot be.
  uint32_t GetBoardSerialNumber() override;
  uint8_t CheckVideoOutput();

  const XilinxHdmiBoardModel& Model() const { return m_model; }

  uint32_t m_uiAdv7611Mode = kNoTrackedValue;
  uint32_t m_uiComponentMode = kNoTrackedValue;
  uint32_t m_uiAnalogStandard = kNoTrackedValue;

 protected:
  // Decoders ADV7181, 1983, placeholder, ADV7611; encoders -, analog encoder, placeholder, ADV7513;
  // components and test interfaces 0 the codec, 1 the placeholders, 2 the placeholder codec.
  void FillSlots();

 private:
  uint32_t initial_with_bus();
  bool accepts_type(uint32_t type) const;
  // The older path below the model's version: no 0x5004 bits, the descriptor's seventh word
  // always, the ADV7611 programmed from its cache.
  bool legacy() const { return m_uiFpgaVersion < m_model.legacy_below; }
  void follow_input_mode(uint32_t mode, uint32_t source);
  bool program_output_chips(uint32_t mode);
  void program_1983(uint32_t mode);
  void reapply_output();
  // Runs `change` with the capture block (audio: the playback block) of `channel` paused when it
  // runs.
  template <typename Change>
  uint32_t paused(bool audio, uint32_t channel, Change change);

  const XilinxHdmiBoardModel& m_model;
};

}  // namespace iosdk
