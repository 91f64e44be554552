// The layer under the nine Xilinx I/O model board supports, over the Xilinx I/O board support: the
// five operations they replace alike (PCI correction, card-type read, one-word configuration-flash
// access), forwarded with the model's row to XilinxModelBoardOps over the FPGA map and flash
// programmer the board support holds, and the chips a model builds (XilinxBoardChips).
#pragma once

#include <cstdint>
#include <utility>

#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CCs4265.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxBoardChips.h"
#include "IOApi/Families/Xilinx/BoardSupport/XilinxIoCardBoardSupport.h"
#include "IOApi/Families/Xilinx/XilinxModelBoardOps.h"
#include "IOApi/Families/Xilinx/XilinxModelTable.h"
#include "Runtime/runtime.h"

namespace iosdk {

class CXilinxModelBoardSupport : public XilinxIoCardBoardSupport, public XilinxBoardChips {
 public:
  using Base = XilinxIoCardBoardSupport;
  // Chip requests that read and write the CS4265 codec.
  static constexpr uint32_t kCodecRead = 0xB0;
  static constexpr uint32_t kCodecWrite = 0xB1;

  // The model's row, then the base's constructor arguments unchanged.
  template <typename... Args>
  explicit CXilinxModelBoardSupport(const XilinxModelRow& row, Args&&... args)
      : Base(std::forward<Args>(args)...), m_row(row) {}
  ~CXilinxModelBoardSupport() override = default;

  const XilinxModelRow& Row() const { return m_row; }

  // The row's correction of the word at 0x60, then 0 under 1 at 0x68; the second one's result.
  uint32_t CorrectPci() override { return XilinxModelBoardOps::CorrectPci(m_row); }
  // The caller's variable changes only when the FPGA read succeeds.
  uint32_t GetCardType(uint32_t* type) override { return XilinxModelBoardOps::GetCardType(m_pFpga, type); }
  uint32_t SPIRead(uint32_t* address, uint32_t* buffer) override {
    return XilinxModelBoardOps::SPIRead(m_row, m_pSpiFlash, address, buffer);
  }
  uint32_t SPIWrite(uint32_t* address, uint32_t value) override {
    return XilinxModelBoardOps::SPIWrite(m_row, m_pSpiFlash, address, value);
  }
  uint32_t SPIFlush(uint32_t* address) override { return XilinxModelBoardOps::SPIFlush(m_row, m_pSpiFlash, address); }

 protected:
  static bool IsCodecRequest(const ChipRegisterRequest* request) {
    return request && (request->uiSelector == kCodecRead || request->uiSelector == kCodecWrite);
  }
  // The codec's register (0xB1 writes it first); the value read back goes into the result. 1.
  static uint32_t CodecRegisterAccess(CCs4265& codec, ChipRegisterRequest* request) {
    if (request->uiSelector == kCodecWrite) codec.WriteRegister(request->uiRegister, request->uiValue);
    uint32_t value = 0;
    codec.ReadRegister(request->uiRegister, &value);
    request->uiResult = value;
    return 1;
  }
  // Chip requests that write (then read back) and read a register of the HDMI receiver.
  static constexpr uint32_t kReceiverWrite = 3;
  static constexpr uint32_t kReceiverRead = 0x83;
  static bool IsReceiverRequest(const ChipRegisterRequest* request) {
    return request && (request->uiSelector == kReceiverRead || request->uiSelector == kReceiverWrite);
  }
  // A register of one of the ADV7611's own maps (IO, CP, HDMI, KSV, EDID): 3 writes it first, the
  // value read back goes into the result; 1. Any other device address (the settings EEPROM
  // included) or no receiver: 0, nothing touched.
  static uint32_t ReceiverRegisterAccess(CAdv7611* receiver, ChipRegisterRequest* request) {
    const uint32_t map = request->uiDevice & 0xFE;
    const bool own = map == CAdv7611::kIoMap || map == CAdv7611::kCpMap || map == CAdv7611::kHdmiMap ||
                     map == CAdv7611::kKsvMap || map == CAdv7611::kEdidMap;
    if (receiver == nullptr || !own) return 0;
    if (request->uiSelector == kReceiverWrite)
      receiver->WriteDeviceRegister(request->uiDevice, request->uiRegister, request->uiValue);
    uint32_t value = 0;
    receiver->ReadDeviceRegister(request->uiDevice, request->uiRegister, &value);
    request->uiResult = value;
    return 1;
  }
  // The receiver's EDID from the board identity (unchecked: an invalid one gives zeros): product,
  // the serial word's low 16 bits, the date word's bits 24-31 (year) and 16-23 (week); the newer
  // table when `extended`.
  void LoadEdidFromIdentity(CAdv7611* receiver, bool extended) {
    uint32_t first = 0, valid = 0, product = 0, date = 0, serial = 0;
    GetBoardIdentity(&first, &valid, &product, &date, &serial);
    if (receiver == nullptr) return;
    const uint32_t year = date >> 24 & 0xFF;
    const uint8_t week = static_cast<uint8_t>(date >> 16 & 0xFF);
    if (extended)
      receiver->UpdateEdidEx(product & 0xFFFF, serial & 0xFFFF, year, week);
    else
      receiver->UpdateEdid(product & 0xFFFF, serial & 0xFFFF, year, week);
  }
  // The board-wide video source: 1 at once for the source set last; else `select()` (without it,
  // the base's selection), remembered on success and logged with the model's word on failure.
  template <typename Select>
  uint32_t SetVideoSourceOnce(uint32_t channel, uint32_t source, Select select) {
    if (source == m_uiLastVideoSource) return 1;
    const uint32_t result = select();
    if (result)
      m_uiLastVideoSource = source;
    else
      g_SdkLogger.WriteFormat("%s SetVideoSource Failed:Channel %d,Source %d", m_row.prefix, channel, source);
    return result;
  }
  uint32_t SetVideoSourceOnce(uint32_t channel, uint32_t source) {
    return SetVideoSourceOnce(channel, source, [&] { return CXilinxBoardSupport::SetVideoSource(channel, source); });
  }
  // `change()`'s result, with channel `block` stopped while it runs when it was running: its capture
  // block (`audio`: the audio capture state read, the playback block stopped), with a pause after
  // the stop and before the restart.
  static constexpr uint32_t kChannelStopPauseMs = 40;
  template <typename Change>
  uint32_t WithChannelStopped(bool audio, uint32_t block, Change change) {
    bool running = false;
    if (m_pXilinxFpga)
      running = (audio ? m_pXilinxFpga->GetAudioCaptureChannelState(block)
                       : m_pXilinxFpga->GetCaptureChannelState(block)) != 0;
    if (running) {
      if (audio)
        StopPlaybackChannel(block);
      else
        StopCaptureChannel(block);
      Sleep(kChannelStopPauseMs);
    }
    const uint32_t result = change();
    if (running) {
      Sleep(kChannelStopPauseMs);
      if (audio)
        StartPlaybackChannel(block);
      else
        StartCaptureChannel(block);
    }
    return result;
  }
  // The base's sync source, then `output(mode)` with the stored output mode (channel 1); each
  // failing step logged with the model's word, 0.
  template <typename Output>
  uint32_t SetSyncModeThenOutput(uint32_t mode, Output output) {
    if (!CXilinxBoardSupport::SetSyncMode(mode)) {
      g_SdkLogger.WriteFormat("%s SetSyncMode Failed:uiMode %d", m_row.prefix, mode);
      return 0;
    }
    uint32_t stored = 0;
    if (!GetVideoMode(&stored, 1)) {
      g_SdkLogger.WriteFormat("%s SetSyncMode Failed: GetVideoMode uiMode %d", m_row.prefix, stored);
      return 0;
    }
    output(stored);
    return 1;
  }
  // The board-wide audio source: 1 at once for the source set last; else `select()` (for
  // SetAudioSourceAfterCodec: the codec re-initialised, then the base's selection), remembered on
  // success and logged with the model's word on failure.
  uint32_t SetAudioSourceAfterCodec(CCs4265* codec, uint32_t channel, uint32_t source) {
    return SetAudioSourceOnce(channel, source, [&] {
      if (codec) codec->Initial();
      return CXilinxBoardSupport::SetAudioSource(channel, source);
    });
  }
  template <typename Select>
  uint32_t SetAudioSourceOnce(uint32_t channel, uint32_t source, Select select) {
    if (source == m_uiLastAudioSource) return 1;
    const uint32_t result = select();
    if (result)
      m_uiLastAudioSource = source;
    else
      g_SdkLogger.WriteFormat("%s SetAudioSource Failed:Channel %d,Source %d", m_row.prefix, channel, source);
    return result;
  }

 private:
  const XilinxModelRow& m_row;
};

}  // namespace iosdk
