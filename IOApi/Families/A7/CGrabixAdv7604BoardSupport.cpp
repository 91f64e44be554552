/*
 * Runs an HDMI receiver and an audio codec behind the source, detection and EDID calls of a
 * capture board. Detection measures the input only when needed, keeps the result in m_uiHdmiMode
 * and m_uiHdmiDetected, and sets the FPGA's capture mode to match; later calls answer from that
 * memory. Audio selection sends the two RCA sources through the codec and leaves the others to the
 * base. The serial number call loads the board's identity into the receiver's EDID.
 */
#include "IOApi/Families/A7/CGrabixAdv7604BoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CAdv7604.h"
#include "IOApi/Chips/CTlv320.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Store/CBoardEeprom.h"

namespace iosdk {

namespace {

constexpr uint32_t kReceiverBlock = 0;
constexpr uint32_t kMaxAudioChannel = 4;
constexpr uint32_t kCodecFpgaInput = 2;
constexpr uint32_t kChipCodecWrite = 193;
constexpr size_t kEdidBufferBytes = 300;

}  // namespace

CGrabixAdv7604BoardSupport::CGrabixAdv7604BoardSupport(const char* name, const char* cardName, bool checkAudio,
                                                       uint32_t cardIndex, CA7CardDevice* device, CA7Fpga* fpga,
                                                       CA7Iic* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                                       CSpiFlashProgrammer* flash, uint32_t captureChannels,
                                                       uint32_t playbackChannels)
    : CGrabixBoardSupport(name, cardName, cardIndex, device, fpga, iic, lockSet, eeprom, flash, captureChannels,
                          playbackChannels, kFrameStride, kAdv7604Maps),
      m_check_audio(checkAudio) {
  // The receiver and the codec are owned through m_pAdv7604 and m_pTlv320. The decoder and audio
  // input tables borrow the pointers, so the destructor clears those slots as well.
  m_pAdv7604 = new CAdv7604(fpga, iic, kReceiverBlock);
  m_pDecoders[0] = m_pAdv7604;
  m_apDecoderNames[0] = "receiver ADV7604";
  m_pTlv320 = new CTlv320(iic);
  m_pAudioInputs[1] = m_pTlv320;
}

CGrabixAdv7604BoardSupport::~CGrabixAdv7604BoardSupport() {
  delete m_pAdv7604;
  m_pAdv7604 = nullptr;
  m_pDecoders[0] = nullptr;
  delete m_pTlv320;
  m_pTlv320 = nullptr;
  m_pAudioInputs[1] = nullptr;
}

uint32_t CGrabixAdv7604BoardSupport::RestoreDefault() {
  // The base restores its defaults first, so that the HDMI choices below are the ones that remain.
  CA7AioBoardSupport::RestoreDefault();
  SetVideoSource(0, kHdmiSource);
  SetAudioSource(0, kHdmiAudioSource);
  return 1;
}

uint32_t CGrabixAdv7604BoardSupport::IsReceiverStable() { return m_pAdv7604 ? m_pAdv7604->IsInputStable() : 0; }

bool CGrabixAdv7604BoardSupport::report_lock(CVideoDecoderChip* chip, uint32_t lock, uint32_t* status) {
  if (chip == nullptr || status == nullptr) return false;
  *status = lock;
  chip->SetLockIndicator(lock);
  return true;
}

bool CGrabixAdv7604BoardSupport::locked(uint32_t source) {
  // Starting from 0 makes a source count as unlocked when the status call writes nothing.
  uint32_t status = 0;
  GetVideoInputStatus(source, &status);
  return status != 0;
}

uint32_t CGrabixAdv7604BoardSupport::detect_hdmi(uint32_t* mode, uint32_t channel,
                                                 void (*onChange)(CGrabixAdv7604BoardSupport*, uint32_t, uint32_t)) {
  if (m_pAdv7604 == nullptr || channel >= kChannels || !locked(kHdmiSource)) return stored_mode(mode, channel);
  // A nonzero IsInputStable starts a new measurement here. When it is 0 and a mode was already
  // detected, the block is skipped and the remembered mode is returned without the 300 ms pause.
  if (m_pAdv7604->IsInputStable() || m_uiHdmiDetected == 0) {
    Sleep(kMeasurePauseMs);
    uint32_t m = 0, width = 0, height = 0, interlaced = 0;
    uint8_t rate = 0;
    // A failed measurement leaves the remembered mode, the detected flag and the receiver's
    // interrupt as they were. Before the first success the flag is still 0, so the next call
    // measures again.
    if (!m_pAdv7604->GetInputHDMIMode(&m, &width, &height, &rate, &interlaced)) return stored_mode(mode, channel);
    m_pAdv7604->ReSetInterrupt();
    // The callback runs before the assignment, so it can still read the previous mode in
    // m_uiHdmiMode. That is 255 before the first detection.
    if (onChange && m != m_uiHdmiMode) onChange(this, m, channel);
    m_uiHdmiMode = m;
    m_uiHdmiDetected = 1;
    store_measured(channel, width, height, rate, interlaced);
    SetFpgaVideoMode_Capture(channel, m);
    SetChannelScanMode(channel, 0);
  }
  if (mode) *mode = m_uiHdmiMode;
  return 1;
}

uint32_t CGrabixAdv7604BoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (m_check_audio) {
    // Channel 4 passes this test but has no entry in the source memory, so the next line checks
    // the range again before indexing. An RCA source on channel 4 is then refused further down.
    if (channel > kMaxAudioChannel) return 0;
    if (channel < kChannels && source == m_auiAudioSource[channel]) return 1;
  }
  if (source != kRcaAudio && source != kRca2Audio) return CA7BoardSupport::SetAudioSource(channel, source);
  // The source memory has four entries.
  if (channel >= kChannels) return 0;
  // Source 17 selects codec input 1 and source 33 selects input 2; the FPGA input is the same for
  // both.
  if (m_pTlv320) m_pTlv320->SetSource(source == kRca2Audio ? 2 : 1);
  if (m_pA7Fpga) {
    m_pA7Fpga->SelectAudioInput(channel, kCodecFpgaInput);
    m_pA7Fpga->SetAudioInputRoute(channel, channel);
  }
  // Without a writable store the choice is still remembered in m_auiAudioSource, which the repeat
  // test above reads.
  if (CBoardEeprom* store = store_for_write()) store->SetAudioSource(channel, source);
  m_auiAudioSource[channel] = source;
  return 1;
}

uint32_t CGrabixAdv7604BoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  // No codec request here: chip 193 goes to the base with every other chip.
  if (request && request->uiSelector == kChipCodecWrite) return CA7BoardSupport::ChipRegisterAccess(request, count);
  return chip_register_access(request, count, true);
}

void CGrabixAdv7604BoardSupport::SetAutoSourceState(uint32_t channel) {
  // The receiver's lock handling is initialised before the Grabix frame sets its own automatic
  // source state.
  if (m_pAdv7604) m_pAdv7604->LockInit();
  CGrabixBoardSupport::SetAutoSourceState(channel);
}

uint32_t CGrabixAdv7604BoardSupport::GetBoardSerialNumber() {
  EdidIdentity id;
  uint8_t* block = read_edid_block(kEdidBufferBytes, &id);
  // Without the block there is nothing to load.
  if (block == nullptr) return 1;
  if (m_pAdv7604) {
    // A block that own_edid accepts is written together with the identity fields. Otherwise only
    // the identity is handed to UpdateEdid, with no block.
    if (own_edid(block))
      m_pAdv7604->WriteEdidBuffer(block, id.product, id.serial, id.year, id.week);
    else
      m_pAdv7604->UpdateEdid(id.product, id.serial, id.year, id.week, nullptr);
  }
  // Both branches, and the case without a receiver, come through here, so the block is released
  // exactly once.
  free_edid_block(block);
  return 1;
}

}  // namespace iosdk
