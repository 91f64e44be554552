/*
 * Runs boards with HDMI on channel 0 and SDI on channel 1. Detection on either input first applies
 * the frame-drop rule, which compares the new mode with the cached one, and only then updates the
 * cache. The cached SDI mode also decides the SD-SDI flag when channel 1 changes its source.
 * Restoring values puts both channels back on their fixed sources before modes are queried.
 */
#include "IOApi/Families/A7/CHdmiSdiBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7611.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace {

constexpr uint32_t kChannels2 = 2;
constexpr uint32_t kLinkInfoVersion = 0x70310;
// High-rate modes whose frames the FPGA may drop: 1080p at 50, 59.94 and 60 Hz, and on HDMI the
// large graphics modes at 60 Hz and the 768-line ones at 75 Hz.
constexpr uint32_t kHdmiHighRate[] = {42, 43, 44, 103, 107, 108, 110, 111, 112, 113, 114, 115, 116, 117, 118, 119};
constexpr uint32_t kSdiHighRate[] = {42, 43, 44};

// The array length is deduced from the argument, so the mode lists can grow without a separate
// count.
template <size_t N>
bool in_set(const uint32_t (&set)[N], uint32_t mode) {
  for (uint32_t m : set)
    if (m == mode) return true;
  return false;
}

}  // namespace

// m_model is a reference, so the model must outlive this object.
CHdmiSdiBoardSupport::CHdmiSdiBoardSupport(const HdmiSdiBoardModel& model, uint32_t cardIndex, CA7CardDevice* device,
                                           CA7Fpga* fpga, CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                           CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                           uint32_t playbackChannels)
    : CHdmiOrSdiBoardSupport(model.name, model.cardName, kChannels2, cardIndex, device, fpga, iic, lockSet, eeprom,
                             flash, captureChannels, playbackChannels),
      m_model(model) {
  m_pSdi = new CVideoDecoderChip(fpga, nullptr, nullptr, kSdiBlock);
  // The receiver is constructed with null pointers, so the I2C master has to be attached
  // afterwards.
  if (m_pSdi) m_pSdi->m_pA7Iic = iic;
  m_pDecoders[kSdiSlot] = m_pSdi;
  m_apDecoderNames[kSdiSlot] = "FPGA SDI receiver";
}

CHdmiSdiBoardSupport::~CHdmiSdiBoardSupport() {
  delete m_pSdi;
  m_pSdi = nullptr;
  m_pDecoders[kSdiSlot] = nullptr;
}

// The card type is checked first; a mismatch returns 0 before the base initialisation runs.
uint32_t CHdmiSdiBoardSupport::CardDeviceInitial() {
  if (!CheckCardType(m_model.type, kA7FpgaVersionLimit, m_model.cardName)) return 0;
  return CA7AioBoardSupport::CardDeviceInitial();
}

void CHdmiSdiBoardSupport::set_fixed_sources() {
  // Channel 0 calls the base directly, while channel 1 goes through this class's override and so
  // can update the flag in 0x5200.
  CA7BoardSupport::SetVideoSource(0, kHdmiSource);
  SetAudioSource(0, kHdmiAudioSource);
  ResetVideoSource(1);
  SetVideoSource(1, kSdiSource);
  SetAudioSource(1, kSdiAudioSource);
}

uint32_t CHdmiSdiBoardSupport::RestoreBackedValue() {
  CA7AioBoardSupport::RestoreBackedValue();
  if (m_model.miniRules) ResetVideoSource(0);
  set_fixed_sources();
  // The query picks its receiver by source, so the sources must be set first. Without linkGated, a
  // fresh detection has already applied the rule and filled the cache, so this call changes
  // nothing; a stored mode that differs from the cache gets its bit here.
  if (m_model.miniRules)
    for (uint32_t c = 0; c < kChannels2; c++) {
      uint32_t mode = 0;
      GetCapVideoMode(&mode, c);
      SetLostFrameMode(c, c == 0 ? kHdmiSource : kSdiSource, mode);
    }
  return 1;
}

uint32_t CHdmiSdiBoardSupport::RestoreDefault() {
  CA7AioBoardSupport::RestoreDefault();
  set_fixed_sources();
  return 1;
}

// Other sources leave `*status` untouched while the result is still 1, so callers set it to 0
// beforehand. Reading the status also updates the receiver's lock indicator.
uint32_t CHdmiSdiBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  CVideoDecoderChip* receiver = source == kSdiSource ? m_pSdi : source == kHdmiSource ? m_pHdmi : nullptr;
  if (receiver && status) {
    *status = receiver->GetLockStatus();
    receiver->SetLockIndicator(*status);
  }
  return 1;
}

uint32_t CHdmiSdiBoardSupport::sdi_mode(uint32_t* mode, uint32_t channel) {
  if (m_pSdi == nullptr) return 0;
  uint32_t status = 0;
  GetVideoInputStatus(kSdiSource, &status);
  uint32_t m = 0;
  if (status == 0 || !m_pSdi->GetSdiVideoMode(&m)) return 0;
  // Must precede the update of m_uiSdiMode: going from 42 to 43 counts as a change only while the
  // cache still holds 42.
  SetLostFrameMode(channel, kSdiSource, m);
  SetFpgaVideoMode_Capture(channel, m);
  if (mode) *mode = m;
  m_uiSdiMode = m;
  if (m_model.miniRules && m <= 1) SetChannelScanMode(channel, 1);
  return 1;
}

uint32_t CHdmiSdiBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  // Taken before the base call, which may already store the new source and hide the change.
  const bool change_on_1 = channel == 1 && m_auiVideoSource[1] != source;
  const uint32_t r = CA7BoardSupport::SetVideoSource(channel, source);
  if (r && change_on_1 && m_pModelFpga) {
    uint32_t value = 0;
    m_pModelFpga->ReadRegister(kChannelOneControl, &value);
    // m_uiSdiMode starts at 255, so until an SDI mode has been detected the bits are cleared; a
    // cached 0 or 1 sets bit 8.
    if (source == kSdiSource && m_uiSdiMode <= 1)
      value |= 1u << 8;
    else
      value &= ~0xF00u;
    m_pModelFpga->WriteRegister(kChannelOneControl, &value);
    g_SdkLogger.WriteFormat("%s::SetVideoSource, %d,channel = %d,  addr=%08x,value = %08x", m_model.name, __LINE__, channel,
                            kChannelOneControl, value);
  }
  return r;
}

void CHdmiSdiBoardSupport::write_drop_bit(uint32_t channel, uint32_t source, uint32_t lost) {
  if (m_pModelFpga) m_pModelFpga->SetFrameDropBit(lost, channel);
  g_SdkLogger.WriteFormat("%s::SetLostFrameMode %d,ch = %d,source = %d,lost = %d", m_model.name, __LINE__, channel, source, lost);
}

// Mode 103 newly detected on HDMI gives `lost` 1, but on SDI gives 0, because only the HDMI list
// holds it. A change to a mode in neither list writes 0 and so ends an earlier drop setting.
void CHdmiSdiBoardSupport::SetLostFrameMode(uint32_t channel, uint32_t source, uint32_t mode) {
  const bool new_hdmi = channel == 0 && source == kHdmiSource && mode != m_uiHdmiMode;
  const bool new_sdi = channel == 1 && source == kSdiSource && mode != m_uiSdiMode;
  const uint32_t lost = (new_hdmi && in_set(kHdmiHighRate, mode)) || (new_sdi && in_set(kSdiHighRate, mode)) ? 1 : 0;
  if (!m_model.linkGated) {
    if (new_hdmi || new_sdi) write_drop_bit(channel, source, lost);
    return;
  }
  // The link-gated rule compares with the stored capture mode instead of the detection cache, and
  // leaves the bit alone when the FPGA is older than 0x70310 or the link cannot be read.
  if (channel >= kChannels || mode == m_aCaptureModes[channel]) return;
  if (m_pModelFpga == nullptr || m_uiFpgaVersion < kLinkInfoVersion) return;
  float speed = 0;
  uint32_t lanes = 0;
  if (!m_pModelFpga->GetPcieLinkInfo(&speed, &lanes)) return;
  // Two or more lanes force the bit to 0 whatever the mode; with one lane, `lost` stands.
  write_drop_bit(channel, source, lanes >= 2 ? 0 : lost);
}

}  // namespace iosdk
