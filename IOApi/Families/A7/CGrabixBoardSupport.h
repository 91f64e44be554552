// The frame shared by the Grabix board supports: construction arguments, the channel memory layout
// (the model's frame stride), the capture-mode query over the model's own detection, store-only
// capture mode, the I2C register set taken at the FPGA version read, and the limits of the chip
// register pass-through (decoder 0's own maps).
#pragma once

#include <cstddef>
#include <cstdint>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"

namespace iosdk {

class CA7Iic;
class CAdv7611;
class CAudioCodec34;
class CSpiFlashAccessEx;

// The I2C maps decoder 0 answers on: the only devices chip requests 0 and 128 reach besides the
// sensor.
struct GrabixDecoderMaps {
  const uint8_t* maps;
  size_t count;
};

class CGrabixBoardSupport : public CA7AioBoardSupport {
 public:
  static constexpr uint32_t kFrameStride = 5184000;
  static constexpr uint32_t kWideFrameStride = 7776000;
  static constexpr uint32_t kSensorAddress = 0x92;
  // Decoder 0's maps of each receiver.
  static const GrabixDecoderMaps kAdv7611Maps;
  static const GrabixDecoderMaps kAdv7842Maps;
  static const GrabixDecoderMaps kAdv7604Maps;

  // `name`: the capture-mode query's method name in its log line; `cardName`: the card's name.
  CGrabixBoardSupport(const char* name, const char* cardName, uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga, CA7Iic* iic,
                      CCardLockSet* lockSet, CBoardEeprom* eeprom, CSpiFlashProgrammer* flash, uint32_t captureChannels,
                      uint32_t playbackChannels, uint32_t frameStride = kFrameStride,
                      const GrabixDecoderMaps& maps = kAdv7611Maps);
  ~CGrabixBoardSupport() override;

  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* answered) override;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override;
  // Stores the mode only; the detection programs it.
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override;
  uint32_t GetFpgaVersion(uint32_t* version) override;
  void SetAutoSourceState(uint32_t channel) override;
  uint32_t RestoreBackedValue() override {
    CA7AioBoardSupport::RestoreBackedValue();
    return 1;
  }

  // The model's measurement of channel `channel`'s input; 0 when the stored mode must answer.
  virtual uint32_t GetVideoModeFromDecoder(uint32_t* mode, uint32_t channel) = 0;
  // The codec's initialisation after a successful open; 0, with a trace line naming the codec,
  // when it failed as a whole (the I2C master gave up on its bus).
  uint32_t AfterCardOpen();

  CA7Fpga* m_pModelFpga;
  CSpiFlashAccessEx* m_pSpi = nullptr;
  CA7CardDevice* m_pModelDevice;
  CAudioCodec34* m_pCodec = nullptr;

 protected:
  // The stored capture mode of the channel, result 1.
  uint32_t stored_mode(uint32_t* mode, uint32_t channel) { return CA7BoardSupport::GetCapVideoMode(mode, channel); }
  // Chip requests 0 and 128 reach only decoder 0's own maps and, for reads, the sensor: true when
  // `request` may go on.
  bool chip_request_allowed(const ChipRegisterRequest& request) const;
  // Chip 193 (codec write), 128 (read, the sensor through the I2C master) and 0 (write and read
  // back) on decoder 0; any other chip to the base. Refused requests answer 0, untouched.
  uint32_t chip_register_access(ChipRegisterRequest* request, uint32_t count, bool hasDecoder0);
  // The identity an EDID load patches in: product, serial, year and week.
  struct EdidIdentity {
    uint32_t product, serial, year, week;
  };
  // The stored EDID block read into a `bytes`-byte buffer (null when it cannot be allocated: the
  // load is skipped) and the board identity; free it with free_edid_block.
  uint8_t* read_edid_block(size_t bytes, EdidIdentity* id);
  static void free_edid_block(uint8_t* block);
  static bool own_edid(const uint8_t* block) { return block[8] == 0x52; }
  // The stored EDID block read once (a 256-byte buffer) and loaded into each of the `count`
  // receivers with the board identity patched in: the block itself when it is the board's own,
  // else the receiver's table; nothing without the buffer, no load into a null receiver.
  void load_edid(CAdv7611* const* receivers, uint32_t count);
  void load_edid(CAdv7611* receiver) { load_edid(&receiver, 1); }
  // The hardware colour space of the HDMI receivers: the stored one for HDMI from FPGA 0x7043E,
  // else 0 (with `useCurrentSource`, the channel's stored source counts). Returns 0.
  uint32_t hdmi_color_space(uint32_t channel, uint32_t* space, uint32_t source, uint32_t useCurrentSource);
  // Capture control 0x5000: bit 8 set for the SDI source while `sdiMode` is 525 or 625 lines, else
  // bits 8-11 cleared.
  uint32_t set_sd_sdi_flag(uint32_t source, uint32_t sdiSource, uint32_t sdiMode);
  // The measured input of the channel: width, height, rate and interlace.
  void store_measured(uint32_t channel, uint32_t width, uint32_t height, uint8_t rate, uint32_t interlaced);
  const char* m_name;
  const char* m_card_name;
  GrabixDecoderMaps m_maps;
};

}  // namespace iosdk
