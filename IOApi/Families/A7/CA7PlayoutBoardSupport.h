// Board support frame of the A7 playout boards (PlivexSDIII, RT200, DedazurUV): an HDMI output on
// an ADV7513 (encoder 0) behind output channel 0, the card-memory layout of the model's frame
// size, the transmitter's start and stop around the open, a playback mode on the transmitter and
// the output timing, and the chip requests: a raw read of the board sensor over the card's I2C
// master and, on the boards that serve them, requests to the transmitter's own map. Requests to
// any other device answer 0 and leave the request untouched.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"

namespace iosdk {

class CAdv7513;
class CVideoDecoderChip;

class CA7PlayoutBoardSupport : public CA7AioBoardSupport {
 public:
  struct Model {
    uint32_t type;
    const char* cardName;
    uint32_t frameBytes;
    // 0x90/0x10 reach the transmitter's own map (else they go to the base with raw writes).
    bool transmitterRequests;
  };
  static constexpr uint32_t kChipRawRead = 0x80;
  static constexpr uint32_t kChipRawWrite = 0;
  static constexpr uint32_t kChipTransmitterRead = 0x90;
  static constexpr uint32_t kChipTransmitterWrite = 0x10;
  static constexpr uint32_t kSensorAddress = 0x92;
  static constexpr uint32_t kTransmitterAddress = 0x72;

  CA7PlayoutBoardSupport(const Model& model, uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                         CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash,
                         uint32_t captureChannels, uint32_t playbackChannels);
  ~CA7PlayoutBoardSupport() override;

  // The card type check, output channel 0 and channel A on, the transmitter's monitor, the base.
  uint32_t CardDeviceInitial() override;
  uint32_t CardDeviceUninitial() override;
  // A changed mode on the transmitter and the output timing; 0 for a channel past the board's.
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override;
  // 0x80 reads the board sensor (0x92) only; with transmitter requests raw writes (0) are refused
  // and 0x90/0x10 reach the transmitter's own map (a write settles 10 ms, then reads back).
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override;

  CA7Fpga* m_pBoardFpga;
  CA7CardDevice* m_pBoardDevice;
  CAdv7513* m_pAdv7513 = nullptr;

 protected:
  // The capture mode measured on the SDI receiver `sdi` when the channel's source is one `isSdi`
  // accepts and that input is locked (answered 1), else the stored mode; 0 for a channel past the
  // board's capture channels.
  uint32_t sdi_capture_mode(CVideoDecoderChip* sdi, bool (*isSdi)(uint32_t source), uint32_t* mode,
                            uint32_t channel, uint32_t* answered);
  // The capture mode stored for the channel when it differs from the current one; 1.
  uint32_t store_capture_mode(uint32_t mode, uint32_t channel);

 private:
  Model m_model;
};

}  // namespace iosdk
