// The board supports of the Xilinx I/O cards built around the 1983 SDI chip (Px6000, Px6400,
// Px6500): one input channel (0) and one output channel (1), the FPGA's SDI receiver (source 0x23)
// on the input, the 1983 chip on the output, and on the Px6000 also the ADV7181 decoder (sources 0,
// 1, 2), the ADV7341 encoder and the CS4265 codec. The model classes build the chips in their own
// order and fill the chip slots; everything else is here, driven by the model's row and its
// `XilinxSdiBoardModel`. Every failure writes one SDK-log line with the model's prefix.
#pragma once

#include <cstdint>

#include "IOApi/Families/Xilinx/BoardSupport/CXilinxChipBoardSupport.h"

namespace iosdk {

// What the three boards differ in beyond their row.
struct XilinxSdiBoardModel {
  const char* type_message;  // printf format: the prefix, then the type read
  const char* box_name;      // first line of the FPGA-version message box
  bool analog;               // analog decoder, encoder and codec: input modes follow the source
  bool startup_control;      // the initialisation ends with the FPGA's start-up control write
};

class CXilinxSdiBoardSupport : public CXilinxChipBoardSupport {
 public:
  static constexpr uint32_t kInputChannel = 0;
  static constexpr uint32_t kOutputChannel = 1;
  static constexpr uint32_t kSourceSdi1983 = 16;
  static constexpr uint32_t kSourceFpgaSdi = 0x23;

  // The chip slots stay empty until the model fills them (FillSlots).
  CXilinxSdiBoardSupport(const XilinxModelRow& row, const XilinxSdiBoardModel& model, uint32_t cardNumber,
                         CXilinxCardDevice* device, CXilinxModelFpga* fpga, IIC_Oper* iic, CCardLockSet* lockSet,
                         CBoardEeprom* eeprom, CXilinxSpiFlashProgrammer* flash, void* reserved,
                         CDmaRequestQueue* dmaQueue);
  ~CXilinxSdiBoardSupport() override = default;

  // Type check (the row's type or the next; without hardware the row's type), FPGA ceiling, the
  // components' channels, card version, the base initialisation, output then input enable, 10 ms,
  // and where the model has it the start-up control write.
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  // Channel 0 detects the input's mode and switches the channel to it when it differs; a failed
  // detection gives the stored mode. Channel 1: the stored mode.
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  // An unchanged mode: 1 at once. The output programs its chips from the mode table; the input
  // checks the mode against what the input carries, programs the detected one and then answers 0.
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;
  // The base's sync selection, then the 1983 chip for the output's mode.
  uint32_t SetSyncMode(uint32_t mode) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* locked) override;
  // One source value for the whole board: the same value again touches nothing.
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  // 0xB0 and 0xB1 reach the codec where the board has one.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;

  const XilinxSdiBoardModel& Model() const { return m_model; }

  // The row's type until the initialisation stores the type read from the card.
  uint32_t m_uiBoardCardType;

 protected:
  // Fills the chip slots from the members: decoders ADV7181, 1983, placeholder; encoders -,
  // ADV7341, placeholder; component and test interface 0 the codec, 1 the placeholders.
  void FillSlots() { FillCommonSlots(m_pAdv7341); }

 private:
  // The stored channel-0 source on the analog board; the SDI receiver's on the others.
  uint32_t input_source();
  // The mode the input of `source` carries; false when it cannot be found. `known` is false for a
  // source without detection.
  bool detect_input_mode(uint32_t source, uint32_t* mode, bool* known);
  // Checks the input mode against the input and corrects it (logging, result 0); false: refuse
  // silently (analog sources 0 and 1 with another mode than NTSC or PAL).
  bool check_input_mode(uint32_t source, uint32_t* mode, uint32_t* result);
  // Programs the ADV7181 for the mode; false for a mode the input does not take. Sets `reselect`
  // for the modes after which the source is selected again.
  bool program_input_chip(uint32_t mode, bool* reselect);
  // Programs the output's encoder and 1983 chip; false for a mode the output does not take.
  bool program_output_chips(uint32_t mode);
  void program_1983(uint32_t mode);

  const XilinxSdiBoardModel& m_model;
};

}  // namespace iosdk
