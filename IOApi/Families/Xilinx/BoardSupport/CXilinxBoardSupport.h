// Board support of the Xilinx register-map cards (card types 0x6000 to 0x6650): card
// initialisation, settings restore and factory defaults, versions, device open and close, the
// FPGA's own operations, per-channel picture controls, the FPGA's video-mode timing (the input
// control 0x5004 with its size 0x5054, the output control 0x3004), sources, outputs, sync, relays,
// chip register access and the chip self-test. The Xilinx I/O board support and the model board
// supports derive from it. Operations not declared here keep their root behaviour, which is this
// class's too.
#pragma once

#include <cstdint>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "IOApi/Families/Xilinx/CXilinxFpga.h"
#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"

namespace iosdk {

// One row of the FPGA's video-mode table: the format value ORed into a control register, whether
// the output also carries the 1000/1001 bit (bit 10), the input's active size, interlace, and the
// high-definition flag. Computer modes (100-106) carry no format: only size and interlace change.
struct XilinxModeTiming {
  uint32_t mode;
  uint32_t control;
  bool fractional;
  uint32_t width, height;
  bool interlaced;
  uint32_t hd;
  bool computer;
};
// The row of `mode`; null for a mode the FPGA cannot program.
const XilinxModeTiming* XilinxModeTimingFor(uint32_t mode);

class CXilinxBoardSupport : public CBoardSupport {
 public:
  // Control-register bits the timing programming writes.
  static constexpr uint32_t kInputControl = 0x5004;
  static constexpr uint32_t kOutputControl = 0x3004;
  static constexpr uint32_t kInputSize = 0x5054;
  static constexpr uint32_t kInputStatus = 0x5000;
  static constexpr uint32_t kOldInterlaceBit = 30;  // in 0x5000, FPGA below 0x60200
  static constexpr uint32_t kInterlaceBit = 1;      // in 0x5004, FPGA from 0x60200
  static constexpr uint32_t kNoTrackedValue = 255;

  CXilinxBoardSupport(uint32_t cardIndex, CXilinxCardDevice* device, CXilinxFpga* fpga, CCardLockSet* lockSet,
                      CBoardEeprom* eeprom, CVideoDecoderChip* decoder0, CVideoDecoderChip* decoder1,
                      CVideoDecoderChip* decoder2, CVideoDecoderChip* decoder3, CVideoEncoderChip* encoder0,
                      CVideoEncoderChip* encoder1, CVideoEncoderChip* encoder2, CVideoEncoderChip* encoder3,
                      CCardComponent* audioIn0, CCardComponent* audioIn1, CCardComponent* audioIn2,
                      CCardComponent* audioIn3, CChipTestInterface* audioOut0, CChipTestInterface* audioOut1,
                      CChipTestInterface* audioOut2, CChipTestInterface* audioOut3,
                      CXilinxSpiFlashProgrammer* flash, void* auxComponent);
  ~CXilinxBoardSupport() override;

  // ---- Card-level operations.
  uint32_t EnableSimulation() override;
  uint32_t SetChannelEnableA(uint32_t channel, uint32_t on) override;
  uint32_t SetOutputChannelEnable(uint32_t channel, uint32_t on) override;
  // Tracking members to 255, FPGA reset pulse, decoders 0-3 then encoders 0-3 (each named in the
  // debug log, present or not), register 28; 1.
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  // Re-applies the stored settings through one value word that is never reset: a getter that
  // fails leaves the previous value to be applied again.
  uint32_t RestoreBackedValue() override;
  // The board version; 0 when it cannot be read; an erased one becomes 0x10000. Always 1.
  uint32_t GetCardVersion(uint32_t* version) override;
  uint32_t OpenCardDevice(uint32_t reset) override;
  uint32_t CloseCardDevice(uint32_t last) override;
  uint32_t RestoreDefault() override;
  // Without a store: 0, and the kept card version becomes 0.
  uint32_t GetBoardVersion(uint32_t* version) override;
  // Three bytes and a 0, read back; without a store the read-back is four zeros.
  uint32_t SetBoardVersion(uint32_t version) override;
  uint32_t GetSerialNumber(uint32_t* serial) override;
  // Writes the store only when `store` is set; no FPGA step.
  uint32_t SetAutoStartFlag(uint32_t flag, uint32_t store) override;
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output) override;
  uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) override;
  uint32_t GetChromaPhase(uint32_t* phase) override;
  uint32_t GetLinePhase(uint32_t* phase) override;
  uint32_t GetCgOption84(uint32_t* value) override;
  uint32_t GetCgOption86(uint32_t* value) override;

  // ---- Configuration flash: every image lies at flash offset 0.
  uint32_t ReadFlashToBuffer(uint8_t* buffer, uint32_t length) override;
  uint32_t ReadFlashToFile(CString name) override;
  uint32_t ProgramFlashFromBuffer(uint8_t* buffer, uint32_t length) override;
  uint32_t ProgramFlashFromFile(CString name) override;
  uint32_t VerifyFlashWithBuffer(uint8_t* buffer, uint32_t length) override;
  uint32_t VerifyFlashWithFile(CString name) override;
  uint32_t ProgramAndVerifyFlashFromBuffer(uint8_t* buffer, uint32_t length) override;
  uint32_t ProgramAndVerifyFlashFromFile(CString name) override;

  // ---- FPGA pass-through.
  uint32_t WriteFpgaRegister(uint32_t reg, uint32_t* value) override;
  uint32_t ReadFpgaRegister(uint32_t reg, uint32_t* value) override;
  uint32_t TestFpgaRegisters() override;
  // Bit 0 of the identification register 0x6008.
  uint32_t ForwardFpga33() override;
  uint32_t SetHardwareContext(void* context, void* writeBackArea) override;
  uint32_t SetCaptureModeRegister(uint32_t channel, uint32_t value) override;
  uint32_t GetCaptureModeRegister(uint32_t channel, uint32_t* value) override;
  uint32_t SetPlaybackModeRegister(uint32_t channel, uint32_t value) override;
  uint32_t GetPlaybackModeRegister(uint32_t channel, uint32_t* value) override;
  uint32_t SetLoopBackMode(uint8_t enable) override;
  uint32_t GetLoopBackMode(uint8_t* enable) override;

  // ---- Video mode (channel 0 input, 1 output). A mode without a row gives 0 with nothing
  // stored, changed or stopped.
  uint32_t SetVideoMode(uint32_t mode, uint32_t channel) override;

  // ---- Sources, outputs, sync, relays (channels 0-3).
  uint32_t SetSyncMode(uint32_t source) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* locked) override;
  using CBoardSupport::SetVideoSource;
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override;
  uint32_t SetAudioSource(uint32_t channel, uint32_t source) override;
  uint32_t SetRelay(uint32_t channel, uint32_t on) override;

  // ---- Chip access and self-tests.
  // Chip values masked to 8 bits, FPGA values 32; a selector whose chip is absent gives 0.
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;
  // Every present decoder and encoder, a message per failure; the store is not tested.
  uint32_t TestChipIic() override;

  // ---- The branch's own operations, in slot order.
  // Picture values of channels 0-3 back from the store: contrast, brightness, hue, both
  // saturations (20 values); 1.
  virtual uint32_t RestorePictureSettings();
  virtual uint32_t SetChannelContrast(uint32_t channel, uint8_t value, uint32_t ignored);
  virtual uint32_t SetChannelBrightness(uint32_t channel, uint8_t value, uint32_t ignored);
  virtual uint32_t SetChannelHue(uint32_t channel, uint8_t value, uint32_t ignored);
  // Sub id 0 or 1; with the store flag set another sub id programs the chip and gives 0.
  virtual uint32_t SetChannelSaturationEx(uint32_t channel, uint32_t subId, uint8_t value, uint32_t ignored);
  virtual uint32_t SetChannelSaturation(uint32_t channel, uint8_t value);
  virtual uint32_t EraseConfigurationFlash();
  // Programs channel 0's (input) or 1's (output) control register from the mode's row, capture
  // stopped around it; 0 for another channel or a mode without a row, nothing touched then.
  virtual uint32_t SetFpgaVideoMode(uint32_t mode, uint32_t channel);
  // Programs the input from a raster description: size, interlace, the hd and double-rate bits,
  // the high-definition flags; the store only when the mode changes. 1.
  virtual uint32_t ChangeFpgaVideoMode(uint32_t mode, uint32_t width, uint32_t height, uint32_t interlaced,
                                       float rate, uint32_t hd);

  // ---- State after the root's.
  CXilinxCardDevice* m_pCardDevice;
  CXilinxFpga* m_pXilinxFpga;
  CXilinxSpiFlashProgrammer* m_pSpiFlash;
  // Kept only; the branch never uses it.
  void* m_pAuxComponent;
  // 0 after a standard-definition input mode, 1 after a high-definition one.
  uint32_t m_bHdTiming = 1;
  // Channel 0's stored video mode, read again by every SetVideoSource.
  uint32_t m_uiStoredInputMode = 0;
  // Last programmed output and input modes and last applied video and audio sources; 255: none.
  uint32_t m_uiOutputMode = kNoTrackedValue;
  uint32_t m_uiInputMode = kNoTrackedValue;
  uint32_t m_uiLastVideoSource = kNoTrackedValue;
  uint32_t m_uiLastAudioSource = kNoTrackedValue;

 protected:
  // Register access of the timing programming; reads leave 0 when they fail.
  uint32_t read_register(uint32_t reg);
  uint32_t write_register(uint32_t reg, uint32_t value);
  bool split_control() const { return m_uiFpgaVersion >= xilinx_regs::kSplitControlVersion; }
  // Capture stopped for a timing change when it runs; true when it ran.
  bool pause_capture(uint32_t ms);
  void resume_capture(bool ran, uint32_t ms);
  // One flash image operation with the image at `offset`.
  template <typename Load, typename Run>
  uint32_t flash_image(Load load, Run run, uint32_t offset = 0);
  // The image of `file` (when set) or of the buffer compared with the flash's second region, or
  // with `program` written there and verified; the start offset stays there. The programmer's
  // result, 0 without one; then `failure`, when set, goes to the SDK logger.
  uint32_t second_region_image(bool program, const CString* file, uint8_t* buffer, uint32_t length,
                               const char* failure = nullptr);
};

}  // namespace iosdk
