// A7 board support: output timing table, output video mode, output sync type, genlock phases and
// output routing.
#include "Runtime/runtime.h"
#include "IOApi/Families/A7/A7OutputRegisters.h"
#include "IOApi/Families/A7/CA7BoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

namespace fa = fpga_addr;

namespace {

// Packs two 16-bit values into one word: W(525, 1440) gives 0x020D05A0. Nothing is masked, so a
// lower value above 65535 would spill into the upper half.
constexpr uint32_t W(uint32_t upper, uint32_t lower) { return upper << 16 | lower; }

// 720-line, 1080-line progressive and 1080-line interlaced rasters share everything but the line.
#define A7_720(a, b) \
  {W(a, b), W(750, 1280), W(2560, 1280), W(746, 2560), W(720, 746), W(26, 26), W(25, 25), W(0, 22), W(746, 746)}
#define A7_1080P(a, b)                                                                                         \
  {W(a, b), W(1125, 1920), W(3840, 1920), W(1122, 3840), W(1080, 1122), W(42, 42), W(41, 41), W(0, 38), \
   W(1122, 1122)}
// The two fields of an interlaced raster start on different lines, so the later words hold unequal
// halves such as W(584, 21), where the progressive raster repeats one number, as in W(42, 42).
#define A7_1080I(a, b) \
  {W(a, b), W(1125, 1920), W(3840, 1920), W(1125, 3840), W(540, 563), W(584, 21), W(583, 20), W(1, 17), W(561, 1124)}

constexpr A7OutputTiming kNtsc = {
    1, {W(1472, 1716), W(525, 1440), W(1440, 1440), W(3, 1600), W(244, 265), W(283, 20), W(282, 19), W(1, 16), W(264, 1)}};
constexpr A7OutputTiming kPal = {1,
                                 {W(1464, 1728), W(625, 1440), W(1440, 1440), W(625, 1600), W(288, 312), W(336, 23),
                                  W(335, 22), W(1, 19), W(311, 624)}};
constexpr A7OutputTiming k720_5994 = {0, A7_720(3865, 4125)};
constexpr A7OutputTiming k720_24 = {0, A7_720(3700, 3960)};
constexpr A7OutputTiming k720_30 = {0, A7_720(3040, 3300)};
constexpr A7OutputTiming k720_50 = {0, A7_720(1720, 1980)};
constexpr A7OutputTiming k720_60 = {0, A7_720(1390, 1650)};
constexpr A7OutputTiming k1080p_24 = {0, A7_1080P(2448, 2640)};
constexpr A7OutputTiming k1080i_60 = {0, A7_1080I(2008, 2200)};
constexpr A7OutputTiming k1080p_30 = {0, A7_1080P(2008, 2200)};
constexpr A7OutputTiming k1080p_25 = {0, A7_1080P(2558, 2750)};
// The packed words equal those of k1080p_24; just the clock class differs, 2 instead of 0. The
// raster alone therefore does not tell these two modes apart.
constexpr A7OutputTiming k1080p_50 = {2, A7_1080P(2448, 2640)};
constexpr A7OutputTiming k1080p_60 = {2, A7_1080P(2008, 2200)};
constexpr A7OutputTiming k1080i_50 = {0, A7_1080I(2448, 2640)};

#undef A7_720
#undef A7_1080P
#undef A7_1080I

// The frame size is line length times line count, so a mistyped total stops the build: 1716 * 525
// = 900900, 1728 * 625 = 1080000, 2640 * 1125 = 2970000, 4125 * 750 = 3093750.
static_assert(kNtsc.SamplesPerFrame() == 900900 && kPal.SamplesPerFrame() == 1080000);
static_assert(k1080i_50.SamplesPerFrame() == 2970000 && k720_5994.SamplesPerFrame() == 3093750);

constexpr uint32_t kRenderPauseMs = 10;
constexpr uint32_t kInternalSync = 128;
// Preset for read-back values. It matches none of the states 0, 1 and 3 tested in
// DoResetOutPutSynType, so a getter that writes nothing cannot start the error path.
constexpr uint32_t kNoValue = 255;

}  // namespace

// Maps a mode number to its raster. Some numbers share a table, as 15 and 16 do; the 1001 rate is
// not in the table and is set by the caller as a separate bit. A number without a case, such as 2,
// gets the 1080i 50 raster, so an unknown mode is not reported.
const A7OutputTiming& A7OutputTimingFor(uint32_t mode) {
  switch (mode) {
    case 0: return kNtsc;
    case 1: return kPal;
    case 9: case 10: return k720_5994;
    case 11: return k720_24;
    case 12: case 13: return k720_30;
    case 14: return k720_50;
    case 15: case 16: return k720_60;
    case 30: return k1080p_24;
    case 32: case 33: return k1080i_60;
    case 34: case 35: return k1080p_30;
    case 36: case 37: return k1080p_25;
    case 42: return k1080p_50;
    case 43: case 44: return k1080p_60;
    default: return k1080i_50;
  }
}

// ---- output video mode -------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetFpgaVideoMode_Render(uint32_t channel, uint32_t mode) {
  // The mode memory has four entries.
  if (channel >= kChannels || m_pA7Fpga == nullptr || m_pCardDevice == nullptr) return 0;
  // Control words lie kChannelStride apart, one per channel. The timing registers written below
  // carry no channel offset.
  const uint32_t control = a7_out::kControl + a7_out::kChannelStride * channel;
  uint32_t running = 0;
  m_pA7Fpga->GetRegisterBit(control, a7_out::kRunningBit, &running);
  if (running) {
    m_pA7Fpga->DisableVideoPlaybackChannel(channel);
    Sleep(kRenderPauseMs);
  }
  VideoModeInfo info;
  GetVideoModeInfo(mode, channel, &info);
  // The rate bit is in the same control word that is read and rewritten next, so it is set before
  // that read and survives the rewrite.
  m_pCardDevice->SetRegisterBit(control, a7_out::kRate1001Bit, info.is_1001 ? 1 : 0);
  const A7OutputTiming& timing = A7OutputTimingFor(mode);
  uint32_t word = 0;
  m_pCardDevice->GetGeneralRegister(control, &word);
  word = (word & ~a7_out::kClockClassMask) | (static_cast<uint32_t>(timing.clockClass) << a7_out::kClockClassShift);
  uint32_t result = m_pCardDevice->SetGeneralRegister(control, word);
  for (uint32_t i = 0; i < a7_out::kTimingWords; ++i) {
    const uint32_t reg = a7_out::kTimingFirst + 4 * i;
    uint32_t value = timing.words[i];
    // This register also holds bits that are not part of the raster: those under
    // kInterlaceKeepMask are kept from the card, the rest come from the table.
    if (reg == a7_out::kInterlaceWord) {
      uint32_t kept = 0;
      m_pCardDevice->GetGeneralRegister(reg, &kept);
      value = (kept & a7_out::kInterlaceKeepMask) | (value & ~a7_out::kInterlaceKeepMask);
    }
    result = m_pCardDevice->SetGeneralRegister(reg, value);
  }
  // For a stopped channel the method returns the result of this write; for one that was running it
  // returns the result of enabling it again.
  result = m_pCardDevice->SetGeneralRegister(a7_out::kSamplesPerFrame, timing.SamplesPerFrame());
  // The EEPROM is written just when the mode differs from the cached one, which spares needless
  // writes. The comparison has to come before the cache is updated, or it would find no
  // difference.
  if (CBoardEeprom* store = store_for_write())
    if (mode != m_aRenderModes[channel]) store->SetPlayVideoMode(channel, mode);
  m_aRenderModes[channel] = mode;
  if (running) {
    Sleep(kRenderPauseMs);
    return m_pA7Fpga->EnableVideoPlaybackChannel(channel);
  }
  return result;
}

uint32_t CA7BoardSupport::SetPlayVideoMode(uint32_t mode, uint32_t channel) {
  if (CBoardEeprom* store = store_for_write()) store->SetPlayVideoMode(channel, mode);
  return 1;
}

uint32_t CA7BoardSupport::GetPlayVideoMode(uint32_t* mode, uint32_t channel) {
  if (m_pEeprom && mode) m_pEeprom->GetPlayVideoMode(channel, mode);
  return 1;
}

// The flag is shared by the channels and holds the last request, whichever channel it was for. It
// is set even when there is no FPGA to switch.
uint32_t CA7BoardSupport::SetOutputChannelEnable(uint32_t channel, uint32_t on) {
  m_bOutputChannelEnabled = on;
  if (m_pA7Fpga == nullptr) return 0;
  return on ? m_pA7Fpga->EnableVideoPlaybackChannel(channel) : m_pA7Fpga->DisableVideoPlaybackChannel(channel);
}

uint32_t CA7BoardSupport::SetChannelResetBits(uint32_t channel) {
  if (m_pCardDevice == nullptr) return 0;
  const uint32_t reg = a7_out::kChannelReset + a7_out::kChannelStride * channel;
  m_pCardDevice->SetRegisterBit(reg, a7_out::kChannelResetBit, 1);
  return m_pCardDevice->SetRegisterBit(reg, a7_out::kChannelResetBit, 0);
}

// ---- output sync -------------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetOutputSyncType(uint32_t type, uint32_t channel) {
  // Remembered before the FPGA check, because DoResetOutPutSynType falls back to this type when
  // sync state and reference disagree.
  m_ulUserSynValue = type;
  if (m_pA7Fpga == nullptr) return 0;
  if (traits().m_a7_output_sync_phase) {
    // Type 3 takes the line and field phases kept in the EEPROM, or 0 for both when there is none.
    // The last argument 0 goes with both values at once, while SetLinePhase passes 1 and
    // SetFieldPhase 2, each with a zero for the other phase.
    if (type == 3) {
      uint32_t line = 0, field = 0;
      GetLinePhase(&line);
      GetFieldPhase(&field);
      m_pA7Fpga->SetOutputSyncPhase(line, field, 0);
    } else {
      uint32_t mode = 0;
      GetVideoMode(&mode, channel);
      BoardFunction231(mode, type, 0);
    }
  }
  SetStoredOutputSyncType(channel, type);
  const uint32_t result = m_pA7Fpga->SetOutputSyncType(type);
  uint32_t word = 0;
  m_pA7Fpga->ReadRegister(m_pA7Fpga->m_FpgaAddressMap[fa::kGlobalControl], &word);
  char line[128];
  sprintf_s(line, sizeof(line), " DoResetOutPutSynType ok SetTimeSynType  ulValue=%d uiTemp=%x", type, word);
  OutputDebugStringA(line);
  return result;
}

// A failed EEPROM read leaves the caller's value as it was, and the result is still 1, so callers
// should preset their variables. Without an EEPROM both outputs become 0 and the result is 0.
uint32_t CA7BoardSupport::GetOutputSyncType(uint32_t* type, uint32_t* loopMode, uint32_t channel) {
  if (m_pEeprom == nullptr) {
    if (type) *type = 0;
    if (loopMode) *loopMode = 0;
    return 0;
  }
  uint8_t byte = 0;
  if (type) {
    byte = static_cast<uint8_t>(*type);
    if (m_pEeprom->GetOutputSyncType(channel, &byte)) *type = byte;
  }
  if (loopMode) {
    byte = static_cast<uint8_t>(*loopMode);
    if (m_pEeprom->GetLoopBackMode(channel, &byte)) *loopMode = byte;
  }
  return 1;
}

// Pulses the sync reset, picks the sync source from the state the FPGA then reports, and reads
// state and reference again to see whether they agree. If they do not, the type last given to
// SetOutputSyncType is applied again.
uint32_t CA7BoardSupport::DoResetOutPutSynType() {
  if (m_pA7Fpga == nullptr) return 0;
  const uint32_t control = m_pA7Fpga->m_FpgaAddressMap[fa::kGlobalControl];
  uint32_t result = m_pA7Fpga->PulseOutputSyncReset();
  uint32_t before = 0;
  m_pA7Fpga->ReadRegister(control, &before);
  uint32_t state = 0;
  m_pA7Fpga->GetOutputSyncState(&state);
  const uint32_t source = state == 0 ? kInternalSync : 0;
  SetSyncMode(source);
  uint32_t after = 0;
  m_pA7Fpga->ReadRegister(control, &after);
  uint32_t stateAfter = kNoValue;
  m_pA7Fpga->GetOutputSyncState(&stateAfter);
  uint32_t standard = kNoValue;
  GetReferenceStandard(&standard);
  char line[256];
  sprintf_s(line, sizeof(line),
            " DoResetOutPutSynType %s uiSunType=%d ulSynMode =%d uiGetSynType=%d ulGetSynMode =%d uiTemp=%x "
            "uiGetTemp=%x",
            "ok", state, source, stateAfter, standard, before, after);
  OutputDebugStringA(line);
  // Reference 0 clashes with state 1 or 3, and reference 1 with state 0. Standard 0 with
  // stateAfter 3 takes the error path; standard 0xFFFFFFFF, left when there is no reference
  // decoder, does not.
  const bool inconsistent = (standard == 0 && (stateAfter == 1 || stateAfter == 3)) || (standard == 1 && stateAfter == 0);
  if (inconsistent) {
    sprintf_s(line, sizeof(line),
              " DoResetOutPutSynType %s uiSunType=%d ulSynMode =%d uiGetSynType=%d ulGetSynMode =%d "
              "m_ulUserSynValue=%d",
              "error", state, source, stateAfter, standard, m_ulUserSynValue);
    OutputDebugStringA(line);
    g_SdkLogger.WriteFormat("%s", line);
    result = m_pA7Fpga->SetOutputSyncType(m_ulUserSynValue);
    SetSyncMode(m_ulUserSynValue == 0 ? kInternalSync : 0);
  }
  return result;
}

uint32_t CA7BoardSupport::BoardFunction216() { return m_pA7Fpga ? m_pA7Fpga->IsGlobalControlBit19Set() : 0; }

uint32_t CA7BoardSupport::BoardFunction218(uint32_t* first, uint32_t* second) {
  if (m_pA7Fpga == nullptr || first == nullptr || second == nullptr) return 0;
  m_pA7Fpga->GetOutputSyncFlags(first, second);
  return 1;
}

// Accepted only while the stored sync type of channel 0 is 3. Without an EEPROM the type reads as
// 0, so the record is refused.
uint32_t CA7BoardSupport::BoardFunction224(uint32_t* record) {
  if (m_pA7Fpga == nullptr || record == nullptr) return 0;
  uint32_t type = 0, loop = 0;
  GetOutputSyncType(&type, &loop, 0);
  if (type != 3) return 0;
  return m_pA7Fpga->SetOutputTimingWord(record);
}

// Decoder 1 supplies the reference. If it is absent the value stays all ones and the result is
// still 1, so callers must look at the value.
uint32_t CA7BoardSupport::GetReferenceStandard(uint32_t* standard) {
  if (standard == nullptr) return 0;
  *standard = 0xFFFFFFFF;
  if (CVideoDecoderChip* reference = decoder(1)) reference->GetGenlockState(standard);
  return 1;
}

// ---- genlock phases ----------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetLinePhase(uint32_t phase) {
  if (CBoardEeprom* store = store_for_write()) store->SetLinePhase(phase);
  if (m_pA7Fpga == nullptr) return 0;
  if (traits().m_a7_output_sync_phase) return m_pA7Fpga->SetOutputSyncPhase(phase, 0, 1);
  return m_pA7Fpga->SetLinePhase(phase);
}

uint32_t CA7BoardSupport::SetFieldPhase(uint32_t phase) {
  if (CBoardEeprom* store = store_for_write()) store->SetFieldPhase(phase);
  if (m_pA7Fpga == nullptr) return 0;
  if (traits().m_a7_output_sync_phase) return m_pA7Fpga->SetOutputSyncPhase(0, phase, 2);
  return m_pA7Fpga->SetFieldPhase(phase);
}

uint32_t CA7BoardSupport::GetLinePhase(uint32_t* phase) {
  if (m_pEeprom && phase) m_pEeprom->GetLinePhase(phase);
  return 1;
}

uint32_t CA7BoardSupport::GetFieldPhase(uint32_t* phase) {
  if (m_pEeprom && phase) m_pEeprom->GetFieldPhase(phase);
  return 1;
}

// ---- output routing ----------------------------------------------------------------------------

uint32_t CA7BoardSupport::SetVideoOutput(uint32_t channel, uint32_t output) {
  // The bits above the low four name the encoder and the low four the signal kind: 0x13 is encoder
  // 1 with kind 3, SDI. Codes from 0x40 up and kinds above 6 are refused before anything is
  // stored.
  const uint32_t number = output >> 4;
  const uint32_t kind = output & 0xF;
  if (number > 3 || kind > 6) return 0;
  CVideoEncoderChip* chip = encoder(number);
  if (chip == nullptr) return 0;
  if (CBoardEeprom* store = store_for_write()) store->SetVideoOutput(channel, number, output);
  if (m_pFpga) m_pFpga->SetVideoOutputRoute(channel, number);
  switch (kind) {
    case 0: chip->SelectCvbsOutput(); break;
    case 1: chip->SelectYcOutput(); break;
    case 2: chip->SelectYuvOutput(); break;
    case 3: chip->SelectSdiOutput(); break;
    // Kinds 4 to 6 end here and switch encoder 0 to CVBS, whichever encoder the code named.
    default:
      if (CVideoEncoderChip* first = encoder(0)) first->SelectCvbsOutput();
      break;
  }
  return 1;
}

uint32_t CA7BoardSupport::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  if (index > 3) return 0;
  if (m_pEeprom && output) m_pEeprom->GetVideoOutput(channel, index, output);
  return 1;
}

uint32_t CA7BoardSupport::SetAudioOutput(uint32_t channel, uint32_t output) {
  // Split as in SetVideoOutput, but with kinds 0 to 3: 0x21 is audio output 2 with kind 1.
  const uint32_t number = output >> 4;
  const uint32_t kind = output & 0xF;
  if (number > 3 || kind > 3) return 0;
  CChipTestInterface* object = m_pAudioOutputs[number];
  if (object == nullptr) return 0;
  if (CBoardEeprom* store = store_for_write()) store->SetAudioOutput(channel, number, output);
  if (m_pFpga) m_pFpga->SetAudioOutputRoute(channel, number);
  object->ReservedA(kind);  // the object's output selection
  return 1;
}

uint32_t CA7BoardSupport::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  if (index > 3) return 0;
  if (m_pEeprom && output) m_pEeprom->GetAudioOutput(channel, index, output);
  return 1;
}

}  // namespace iosdk
