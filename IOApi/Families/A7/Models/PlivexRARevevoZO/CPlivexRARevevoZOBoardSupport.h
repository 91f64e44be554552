// Board support of the PlivexRARevevoZO card (0x7170), the CG card of the A7 family: the
// PlivexDevadeRO board with no capture channel, plus the CG control register, the input routes,
// the CG timing adjustment after an output-mode change, a field counter ticked by a 5 ms timer,
// and an output that follows the input when the stored output sync type is 1.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/Models/PlivexDevadeRO/CPlivexDevadeROBoardSupport.h"

namespace iosdk {

class CPlivexRARevevoZOFpga;

class CPlivexRARevevoZOBoardSupport : public CPlivexDevadeROBoardSupport {
 public:
  static constexpr uint32_t kCardType = 0x7170;
  static constexpr uint32_t kFrameBytes = 10368000;
  static constexpr uint32_t kFieldTickMs = 5;
  static constexpr uint32_t kInitialDoublePeriod = 400000;
  static constexpr uint32_t kCgControlDefault = 127;
  static constexpr uint32_t kStoredMode = 0xFFFFFFFF;
  static constexpr uint32_t kFollowInput = 1;
  static constexpr uint32_t kNoCgTimingSync = 3;

  CPlivexRARevevoZOBoardSupport(uint32_t cardIndex, CA7CardDevice* device, CPlivexRARevevoZOFpga* fpga, CA7Iic* iic,
                                CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                                uint32_t captureChannels, uint32_t playbackChannels);
  ~CPlivexRARevevoZOBoardSupport() override;

  // The field counter.
  uint32_t GetFpgaStatusWord(uint32_t* value) override;
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  uint32_t RestoreBackedValue() override;
  uint32_t RestoreDefault() override;
  // Channel 0 measures its input (the output follows it with sync type 1); channel 1 answers its
  // stored mode; a source the board does not serve answers 0 with the mode untouched.
  uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) override;
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override;
  // CG control value and flag (the value only while settings are stored).
  uint32_t GetCgOption84(uint32_t* value) override;
  uint32_t GetCgOption86(uint32_t* value) override;
  uint32_t SetCgOption87(uint32_t value) override;
  // CG selects A (set, get) and B (get, set).
  uint32_t CgFunction176(uint32_t value) override;
  uint32_t CgFunction177(uint32_t* value) override;
  uint32_t CgFunction178(uint32_t* value) override;
  uint32_t CgFunction179(uint32_t value) override;
  // AdjustCgTiming: the CG timing from what the output timing wrote.
  uint32_t BoardFunction231(uint32_t mode, uint32_t syncType, uint32_t update) override;
  virtual uint32_t GetInputRoute(uint32_t channel, uint32_t* value);

  // Input route of a board source, video (video != 0) or audio.
  void RouteInput(uint32_t source, uint32_t video);
  // The 5 ms timer's callback; `user` is the board support.
  static void FieldTimerProc(UINT id, UINT message, DWORD_PTR user, DWORD_PTR reserved1, DWORD_PTR reserved2);

  CPlivexRARevevoZOFpga* m_pCgFpga;
  uint32_t m_uiFieldTimerId = 0;
  uint64_t m_ullStartStamp = 0;
  uint64_t m_ullTicks = 0;
  uint32_t m_uiDoubleFieldPeriod = kInitialDoublePeriod;
  uint32_t m_uiLastLock = kNone;

 protected:
  void NewVideoSource(uint32_t channel, uint32_t source) override;
  void NewAudioSource(uint32_t source) override;

 private:
  void field_tick();
};

}  // namespace iosdk
