// A double of a card model for the card types without one: its board support keeps the settings
// in the simulated card's 24C16 (a CBoardEeprom over the card's I2C bus). Cards bind to the card
// number the driver gives them.
#pragma once

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "AVStreamDriver/CardAccess/register_access.h"
#include "CardSim/Cards/Card.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Card/BaseCard.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/CardDescription.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Families/Xilinx/CXilinxFpga.h"
#include "tests/support/eeprom_bus_adapter.h"

namespace simcard {

// The simulated card whose settings a double card object of a card number reaches.
inline std::map<uint32_t, cardsim::Card*>& BoundCards() {
  static std::map<uint32_t, cardsim::Card*> cards;
  return cards;
}

class SettingsBoardSupport : public iosdk::CBoardSupport {
 public:
  explicit SettingsBoardSupport(cardsim::I2cBus* bus) : m_iic(*bus), m_store(&m_iic, 0xA0, 0xA1) {}
  uint32_t ReadSettingByte(uint32_t address, uint8_t* buffer, uint32_t length) override {
    return m_store.ReadBytes(address, buffer, length);
  }
  uint32_t WriteSettingByte(uint32_t address, uint8_t* buffer, uint32_t length) override {
    return m_store.WriteBytes(address, buffer, length);
  }
  uint32_t GetCardType(uint32_t* type) override {
    *type = m_uiCardType;
    return 1;
  }
  // The FPGA version through the register hook the driver handed over.
  uint32_t GetFpgaVersion(uint32_t* version) override {
    if (!m_context) return 0;
    *version = read_register_hook(m_context, kRegFpgaVersion);
    return 1;
  }
  uint32_t SetHardwareContext(void* context, void* area) override {
    m_context = context;
    m_area = area;
    return 1;
  }
  sdktest::TestA7Iic m_iic;
  iosdk::CBoardEeprom m_store;
  void* m_context = nullptr;
  void* m_area = nullptr;

  // ---- recorded picture-control, source and chip-register calls (property-set tests)
  struct PictureCall {
    char control;  // 'b' brightness, 'c' contrast, 'h' hue, 's' saturation
    uint32_t decoder, value, channel, hdmi;
  };
  std::vector<PictureCall> m_picture_calls;
  std::vector<std::pair<uint32_t, uint32_t>> m_source_calls;  // (hardware channel, source code)
  std::vector<iosdk::ChipRegisterRequest> m_chip_calls;       // as they arrived
  uint32_t m_flushes = 0;                                      // settings flush requests
  uint32_t FlushSettingsCache() override {
    m_flushes++;
    return 1;
  }
  uint32_t SetVideoInputBrightness(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi) override {
    m_picture_calls.push_back({'b', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoInputContrast(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi) override {
    m_picture_calls.push_back({'c', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoInputHue(uint32_t decoder, uint32_t value, uint32_t channel, uint32_t hdmi) override {
    m_picture_calls.push_back({'h', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoInputSaturationEx(uint32_t decoder, uint32_t /*subId*/, uint32_t value, uint32_t channel,
                                     uint32_t hdmi) override {
    m_picture_calls.push_back({'s', decoder, value, channel, hdmi});
    return 1;
  }
  uint32_t SetVideoSource(uint32_t channel, uint32_t source) override {
    m_source_calls.push_back({channel, source});
    return 1;
  }
  using iosdk::CBoardSupport::SetVideoSource;
  // Card requests that reach the board support, by request number: 119 colour gamut
  // {decoder, supported, value, range mode}, 123 equaliser {enable, kind, channel, value, value2}.
  struct CardRequest {
    uint32_t number;
    std::vector<uint32_t> words;
  };
  std::vector<CardRequest> m_card_requests;
  uint32_t SetColorGamut(iosdk::ColorGamutRecord* record, uint32_t, uint32_t) override {
    m_card_requests.push_back({119, {record->uiDecoder, record->uiSupported, record->uiValue, record->uiRangeMode}});
    return 1;
  }
  // The video output status word (what a filter's channel index reads on channel 0).
  uint32_t m_output_status = 0;
  uint32_t BoardFunction144(uint32_t* value) override {
    *value = m_output_status;
    return 1;
  }
  uint32_t SetDecoderOption(iosdk::EqSettings* record) override {
    m_card_requests.push_back({123, {record->enable, record->kind, record->channel, record->value, record->value2}});
    return 1;
  }
  // Writes answer the value written; reads answer register + 0x40.
  uint32_t ChipRegisterAccess(iosdk::ChipRegisterRequest* request, uint32_t /*count*/) override {
    m_chip_calls.push_back(*request);
    request->uiResult = request->uiSelector < 128 || request->uiSelector == 161 || request->uiSelector == 177 ||
                                request->uiSelector == 209 || request->uiSelector == 242
                            ? request->uiValue
                            : request->uiRegister + 0x40;
    return 1;
  }
};

// ---- capture answers: source, input status, capture mode, capture ready, pixel formats and card
// time, read from the simulated card's input (its rings' signal source) and card clock.
inline cardsim::Card* CardOf(uint32_t number) {
  auto it = BoundCards().find(number);
  return it == BoundCards().end() ? nullptr : it->second;
}

// Pixel-format codes of the card and the card bit count each gives.
constexpr uint32_t kDoublePixelFormats[] = {0, 7, 8, 2};
inline uint32_t BitsOfPixelFormat(uint32_t format) {
  return format == 2 ? 32 : format == 7 ? 24 : format == 8 ? 12 : 16;
}
inline uint32_t PixelFormatOfBits(uint32_t bits) { return bits == 32 ? 2 : bits == 24 ? 7 : bits == 12 ? 8 : 0; }

class CaptureBoardSupport : public SettingsBoardSupport {
 public:
  static constexpr uint32_t kHdmiCode = 5;  // decoder 0, input 5: the HDMI identifier 32
  static constexpr uint32_t kNoMode = 121;
  CaptureBoardSupport(cardsim::I2cBus* bus, uint32_t number) : SettingsBoardSupport(bus), m_number(number) {}
  cardsim::A7FpgaModel* Model() const {
    cardsim::Card* card = CardOf(m_number);
    return card ? card->A7() : nullptr;
  }
  // The card's rings (A7 and Xilinx I/O cards).
  cardsim::RingModel* Rings() const {
    cardsim::Card* card = CardOf(m_number);
    return card ? card->Rings() : nullptr;
  }
  uint32_t GetVideoSource(uint32_t, uint32_t* source) override {
    *source = m_source_code;
    return 1;
  }
  uint32_t SetVideoSource(uint32_t, uint32_t source) override {
    m_source_code = source;
    m_source_selections++;
    return 1;
  }
  uint32_t SetAudioSource(uint32_t, uint32_t source) override {
    m_audio_source_code = source;
    return 1;
  }
  uint32_t GetVideoInputStatus(uint32_t, uint32_t* status) override {
    *status = Rings() && Rings()->Locked(0) ? 1 : 0;
    return 1;
  }
  // The older families ask the mode by side.
  uint32_t GetVideoMode(uint32_t* mode, uint32_t /*side*/) override { return GetCapVideoMode(mode, 0); }
  using iosdk::CBoardSupport::GetCapVideoMode;
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override {
    *mode = Rings() && Rings()->Locked(channel) ? Rings()->Mode(channel).mode : kNoMode;
    return 1;
  }
  uint32_t IsVideoCaptureReady(uint32_t channel, uint32_t* ready) override {
    *ready = Rings() && Rings()->Locked(channel) ? 1 : 0;
    return iosdk::IOAPI_OK;
  }
  uint32_t GetInputCapability(uint32_t* list, uint32_t maxCount, uint32_t* count) override {
    uint32_t n = 0;
    for (uint32_t f : kDoublePixelFormats)
      if (n < maxCount) list[n++] = f;
    *count = n;
    return 0;
  }
  uint32_t GetHwColorSpace(uint32_t channel, uint32_t* format, uint32_t, uint32_t) override {
    *format = Rings() ? PixelFormatOfBits(Rings()->Bits(channel)) : 0;
    return 0;
  }
  // Setting a pixel format switches what the input renders.
  uint32_t SetHwColorSpace(uint32_t channel, uint32_t format) override {
    if (Rings()) Rings()->SetBits(channel, BitsOfPixelFormat(format));
    return 0;
  }
  uint32_t GetVideoModeInfo(uint32_t mode, uint32_t channel, iosdk::VideoModeInfo* out) override {
    cardsim::SignalMode m;
    if (mode == 120 && Rings())
      m = Rings()->Mode(channel);
    else if (!cardsim::SignalSource::ModeOf(mode, &m))
      return iosdk::CBoardSupport::GetVideoModeInfo(mode, channel, out);
    cardsim::SignalSource s;
    s.SetMode(m);
    *out = {m.width, m.height, float(m.rate_num) / float(m.rate_den), uint32_t(s.FramePeriod()),
            m.interlaced ? 1u : 0u, m.rate_den == 1001 ? 1u : 0u, 1};
    return 1;
  }
  uint32_t m_number;
  uint32_t m_source_code = kHdmiCode;
  uint32_t m_audio_source_code = 0;
  uint32_t m_source_selections = 0;
};

// Capture start and stop on the card's rings (through the Xilinx I/O map on those cards), and the
// card time.
class CaptureCommands : public iosdk::CCardCommands {
 public:
  CaptureCommands(CaptureBoardSupport* board, iosdk::CA7Fpga* fpga) : CCardCommands(nullptr, board), m_fpga(fpga) {}
  iosdk::CFpgaBase* Map() const { return m_xilinx ? static_cast<iosdk::CFpgaBase*>(m_xilinx) : m_fpga; }
  uint32_t VideoCaptureStart(uint32_t c) override { return Map()->StartVideoCapture(c); }
  uint32_t VideoCaptureStop(uint32_t c) override { return Map()->StopVideoCapture(c); }
  uint32_t AudioCaptureStart(uint32_t c) override { return Map()->StartAudioCapture(c); }
  uint32_t AudioCaptureStop(uint32_t c) override { return Map()->StopAudioCapture(c); }
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t, uint64_t* time) override {
    CaptureBoardSupport* board = static_cast<CaptureBoardSupport*>(m_pBoardSupport);
    cardsim::Card* card = CardOf(board->m_number);
    if (!card || !card->Rings()) return 0;
    cardsim::A7FpgaModel* model = board->Model();
    *time = model ? model->CardClock() * 100 : uint64_t(card->CardTime() + card->Rings()->ClockStep()) / 100 * 100;
    return 1;
  }
  iosdk::CA7Fpga* m_fpga;
  iosdk::CXilinxIoFpga* m_xilinx = nullptr;  // Xilinx I/O cards
};
// ---- end of the capture answers.

// A card object whose only component that reaches hardware is the settings store, plus the capture
// answers and, on A7 cards, the FPGA register map over the register hooks.
class DoubleCard : public iosdk::BaseCard {
 public:
  DoubleCard(uint32_t number, uint32_t type, cardsim::I2cBus* bus)
      : BaseCard(number),
        m_board(bus, number),
        m_device(new iosdk::CA7CardDevice),
        m_locks(new iosdk::CCardLockSet(number)),
        m_fpga(new iosdk::CAioFpga(m_device, m_locks)),
        m_commands(&m_board, m_fpga) {
    m_board.m_uiCardType = type;
    if (type >= 0x6000 && type <= 0x6650) {
      m_xilinx_device = new iosdk::CXilinxCardDevice;
      m_commands.m_xilinx = new iosdk::CXilinxIoFpga(m_xilinx_device, m_locks);
      m_board.m_source_code = 0;  // the first input of the family's source codes
    }
    std::memset(&m_aio, 0, sizeof m_aio);
    // Record 0 the audio input, record 1 the video input, both of hardware channel 0.
    m_aio.channelCount = 2;
    m_aio.channels[0] = {};
    m_aio.channels[0].kind = iosdk::kChannelKindAudio;
    m_aio.channels[1].channelId = 1;
    m_aio.channels[1].kind = iosdk::kChannelKindVideo;
    // The card memory layout of a one-channel card, its rings loaded when the map is handed the card.
    iosdk::FillChannelMemoryLayouts(m_device->m_ChannelLayout, 1, 0, kVideoStride);
  }
  ~DoubleCard() override {
    delete m_commands.m_xilinx;
    delete m_xilinx_device;
    delete m_fpga;
    delete m_locks;
    delete m_device;
  }
  // Frames of up to 1920 x 1200 at 24 bits fit a buffer.
  static constexpr uint32_t kVideoStride = 6912000;
  uint32_t OpenCard(uint32_t) override {
    m_uiOpen = 1;
    LoadRings();
    return 1;
  }
  uint32_t Close() override { return 1; }
  uint32_t GetCardDescription(uint32_t, iosdk::CardDescription*) override { return 1; }
  // Hands the register hooks to the map and loads channel 0's capture rings from the layout.
  void LoadRings() {
    if (!m_board.m_context) return;
    uint32_t version = 0;
    if (m_commands.m_xilinx) {
      m_xilinx_device->SetHardwareContext(m_board.m_context, m_board.m_area);
      m_commands.m_xilinx->GetFpgaVersion(&version);
      // A card wired to its board inputs captures the input its route fields name: the first.
      cardsim::Card* card = CardOf(m_board.m_number);
      if (card && !card->Config().xilinx_inputs.empty()) {
        const cardsim::XilinxFpgaModel::BoardInput& in = card->Config().xilinx_inputs[0];
        m_commands.m_xilinx->SetRegisterBit(0x5004, 10, in.route_field & 1);
        m_commands.m_xilinx->SetRegisterBit(0x5004, 11, in.route_field >> 1 & 1);
        m_commands.m_xilinx->SetRegisterBit(0x4004, 3, in.audio_field & 1);
        m_commands.m_xilinx->SetRegisterBit(0x4004, 4, in.audio_field >> 1 & 1);
      }
      return;
    }
    m_device->SetHardwareObject(m_board.m_context, m_board.m_area);
    m_fpga->GetFpgaVersion(&version);
    if (version < 0x70300) return;
    const iosdk::ChannelCardMemoryLayout& l = m_device->m_ChannelLayout[0];
    m_fpga->SetVideoCaptureBufferAddresses(l.words[l.kVideoCaptureBase], l.words[l.kVideoCaptureStride], 0);
    m_fpga->SetVideoCaptureRingSize(8, 0);
    m_fpga->LoadVideoCaptureRing(0);
    m_fpga->SetAudioCaptureBufferAddresses(l.words[l.kAudioCaptureBase], l.words[l.kAudioCaptureStride], 0);
    m_fpga->SetAudioCaptureRingSize(8, 0);
    m_fpga->LoadAudioCaptureRing(0);
    // A card wired to its board inputs captures only the input its input-select fields name.
    if (cardsim::Card* card = CardOf(m_board.m_number))
      for (const cardsim::A7FpgaModel::BoardInput& in : card->Config().inputs)
        if (in.channel == 0) {
          m_fpga->SelectChannelInput(0, in.video_code);
          m_fpga->SelectAudioInput(0, in.audio_code);
        }
  }
  CaptureBoardSupport m_board;
  iosdk::CA7CardDevice* m_device;
  iosdk::CCardLockSet* m_locks;
  iosdk::CA7Fpga* m_fpga;
  CaptureCommands m_commands;
  iosdk::AioCardDescription m_aio;
  iosdk::CXilinxCardDevice* m_xilinx_device = nullptr;  // Xilinx I/O cards
};

inline cardsim::I2cBus* BusOf(uint32_t number) {
  auto it = BoundCards().find(number);
  if (it != BoundCards().end()) return &it->second->I2c();
  static cardsim::I2cBus empty;
  return &empty;
}

namespace hooks {
inline iosdk::BaseCard* Create(uint32_t number, uint32_t type) { return new DoubleCard(number, type, BusOf(number)); }
inline iosdk::CBoardSupport* Board(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_board; }
inline iosdk::CCardCommands* Commands(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_commands; }
inline iosdk::AioCardDescription* Aio(iosdk::BaseCard* c) { return &static_cast<DoubleCard*>(c)->m_aio; }
inline iosdk::CA7Fpga* Fpga(iosdk::BaseCard* c) { return static_cast<DoubleCard*>(c)->m_fpga; }
}  // namespace hooks

// Registers the double for `type` while it lives; the previous class comes back afterwards. Doubles
// of one type may go in any order: one that goes while another registered over it is unlinked.
class DoubleClass {
 public:
  explicit DoubleClass(uint32_t type) : m_type(type) {
    Live().push_back(this);
    m_class.Create = hooks::Create;
    m_class.GetBoardSupport = hooks::Board;
    m_class.GetCardCommands = hooks::Commands;
    if (iosdk::IsAioCardType(type)) {
      m_class.GetAioCardDescription = hooks::Aio;
      m_class.GetFpga = hooks::Fpga;
    }
    iosdk::RegisterCardClass(type, &m_class, &m_previous);
  }
  ~DoubleClass() {
    for (DoubleClass* other : Live())
      if (other != this && other->m_previous == &m_class) other->m_previous = m_previous;
    if (iosdk::FindCardClass(m_type) == &m_class) iosdk::RegisterCardClass(m_type, m_previous);
    std::erase(Live(), this);
  }
  DoubleClass(const DoubleClass&) = delete;
  DoubleClass& operator=(const DoubleClass&) = delete;

 private:
  static std::vector<DoubleClass*>& Live() {
    static std::vector<DoubleClass*> live;
    return live;
  }
  uint32_t m_type;
  iosdk::CardClass m_class = {};
  const iosdk::CardClass* m_previous = nullptr;
};

}  // namespace simcard
