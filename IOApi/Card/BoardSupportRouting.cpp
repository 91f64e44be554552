// Board support: sources, outputs, sync, standard, lock mode and relays.
#include "Runtime/runtime.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

namespace {

// A code is part number * 16 + kind; a part's accepted kinds run from 0 to the last kind.
constexpr uint32_t kLastVideoSourceKind = 10;
constexpr uint32_t kLastVideoOutputKind = 6;
constexpr uint32_t kLastAudioKind = 3;

// Video input kinds.
enum : uint32_t {
  kKindCvbs = 0,
  kKindYc = 1,
  kKindYuv = 2,
  kKindSdi = 3,
  // A source of this kind is stored but changes no route and no chip.
  kKindNone = 4,
  kKindDefault5 = 5,
  kKindDefault6 = 6,
  kKindCvbs2 = 7,
  kKindYCvbs = 8,
  kKindUCvbs = 9,
  kKindVCvbs = 10,
};

// Source codes with bit 31 set are only stored.
constexpr uint32_t kStoreOnlyBit = 0x80000000u;
// As a code this is part 8, kind 0. Parts end at 3, so it can never be mistaken for a decoder
// input and GenlockDecoder answers -1 for it.
constexpr uint32_t kInternalSync = 0x80;
// Part 15, kind 15: no selectable code has this value, so it marks a channel without a current
// source.
constexpr uint32_t kResetSourceCode = 255;
constexpr uint32_t kSyncSettleMs = 500;
constexpr uint32_t kLockPolls = 500;
constexpr uint32_t kLockPollMs = 1;
constexpr uint32_t kGenlockResetMs = 500;

// Splits a code into part number (0 to 3) and kind; false outside the accepted ranges.
bool SplitCode(uint32_t code, uint32_t lastKind, uint32_t* part, uint32_t* kind) {
  // Code 0x23 gives part 2 and kind 3, the SDI input of decoder 2. The whole 32-bit value is
  // divided, so any bit set above the low byte makes the part too large and the code is refused.
  const uint32_t n = code / 16;
  const uint32_t k = code % 16;
  if (n > 3 || k > lastKind) return false;
  *part = n;
  *kind = k;
  return true;
}

// The card types whose sync selection waits for the analog input to lock.
bool WaitsForSyncLock(uint32_t cardType) {
  // The lookup can answer with the entry of another type. Only an entry for exactly this type is
  // used directly; otherwise the normalized type is looked up.
  const CardTypeTraits& own = CardTypeTraitsOf(cardType);
  if (own.m_type == cardType) return own.m_sync_lock_wait;
  return CardTypeTraitsOf(NormalizeCardType(cardType)).m_sync_lock_wait;
}

// Decoder 0 to 3 whose kinds 0, 1, 2 and 7 a sync source names.
bool IsAnalogSyncSource(uint32_t source) {
  const uint32_t kind = source % 16;
  return source / 16 <= 3 && (kind == kKindCvbs || kind == kKindYc || kind == kKindYuv || kind == kKindCvbs2);
}

// The genlock decoder of a sync source (kinds 0-4 and 7 of decoders 0-2, kinds 0-3 and 7 of
// decoder 3), or -1 when the source is not a genlock source.
int GenlockDecoder(uint32_t source) {
  const uint32_t n = source / 16;
  const uint32_t kind = source % 16;
  if (n > 3) return -1;
  // Kind 4 counts for decoders 0 to 2 only: 0x14 gives decoder 1, but 0x34 gives -1.
  const bool listed = kind <= kKindSdi || kind == kKindCvbs2 || (kind == kKindNone && n < 3);
  return listed ? static_cast<int>(n) : -1;
}

}  // namespace

// Returns 1 even when nothing was read, so the caller has to preset the value it wants as a
// default.
uint32_t CBoardSupport::GetVideoSource(uint32_t channel, uint32_t* source) {
  if (m_pEeprom && source) m_pEeprom->GetVideoSource(channel, source);
  return 1;
}

// A manual choice is remembered and the channel's current source is reset first. If the selection
// below is then refused, the channel stays at the reset code.
uint32_t CBoardSupport::SetVideoSource(uint32_t channel, uint32_t source, uint32_t manual) {
  if (manual != 0) {
    m_aManualVideoSources = source;
    ResetVideoSource(channel);
  }
  return SetVideoSource(channel, source);
}

uint32_t CBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  // Channel 4 is accepted too: it is stored and routed, but m_auiVideoSource keeps no entry for
  // it.
  if (channel > 4) return 0;
  // 0x80000013 stores 0x13 and touches no hardware. SplitCode refuses such a value because of bit
  // 31, which is why the check below lets store-only codes pass first.
  const uint32_t low = source & 0xFF;
  const bool storeOnly = (source & kStoreOnlyBit) != 0;
  uint32_t n = 0, kind = 0;
  const bool accepted = SplitCode(source, kLastVideoSourceKind, &n, &kind);
  // A code that cannot be selected is not stored, so the restore never replays it.
  if (!storeOnly && (!accepted || (kind != kKindNone && decoder(n) == nullptr))) return 0;
  if (CBoardEeprom* store = store_for_write()) store->SetVideoSource(channel, low);
  if (storeOnly) return 1;
  if (kind == kKindNone) return 1;
  // Not null here: the check above has already refused a missing decoder for every kind but
  // kKindNone.
  CVideoDecoderChip* chip = decoder(n);
  if (m_pFpga) m_pFpga->SetVideoSourceRoute(channel, n);
  switch (kind) {
    case kKindCvbs: chip->SelectCvbsInput(); break;
    case kKindYc: chip->SelectYcInput(); break;
    case kKindYuv: chip->SelectYuvInput(); break;
    case kKindSdi: chip->SelectSdiInput(); break;
    case kKindCvbs2: chip->SelectCvbs2Input(); break;
    case kKindYCvbs: chip->SelectYCvbsInput(); break;
    case kKindUCvbs: chip->SelectUCvbsInput(); break;
    case kKindVCvbs: chip->SelectVCvbsInput(); break;
    default:
      // Kinds 5 and 6 fall to decoder 0's composite input; without decoder 0 nothing is selected.
      if (m_pDecoders[0]) m_pDecoders[0]->SelectCvbsInput();
      break;
  }
  // Updated after the chip was switched, so it names the source last selected, not one that was
  // merely stored.
  if (channel < 4) m_auiVideoSource[channel] = low;
  return 1;
}

uint32_t CBoardSupport::ResetVideoSource(uint32_t channel) {
  if (channel < 4) m_auiVideoSource[channel] = kResetSourceCode;
  g_SdkLogger.WriteFormat("%s ManualSource = %d, Source= %d", "CBoardSupport::ResetVideoSource",
                          static_cast<int>(channel < 4 ? m_auiVideoSource[channel] : kResetSourceCode),
                          static_cast<int>(m_aManualVideoSources));
  return 1;
}

// Returns 0 when the decoder is missing. For codes without a lock test it returns 1 and leaves the
// status as it was, so callers must preset it.
uint32_t CBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  const uint32_t n = source / 16;
  const uint32_t kind = source % 16;
  const bool tested = n <= 3 && kind <= kLastVideoSourceKind && kind != kKindNone && kind != kKindDefault5 &&
                      kind != kKindDefault6;
  if (!tested) return 1;
  CVideoDecoderChip* chip = decoder(n);
  if (chip == nullptr) return 0;
  // Any nonzero chip answer becomes 1, the value the wait in SetSyncMode compares with.
  const uint32_t locked = chip->GetLockStatus() != 0 ? 1 : 0;
  if (status) *status = locked;
  return 1;
}

// The index is the encoder number under which SetVideoOutput stored the code, so a channel can
// have one output on each of four encoders.
uint32_t CBoardSupport::GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  if (index > 3 || m_pEeprom == nullptr || output == nullptr) return 0;
  return m_pEeprom->GetVideoOutput(channel, index, output);
}

uint32_t CBoardSupport::SetVideoOutput(uint32_t channel, uint32_t output) {
  uint32_t n = 0, kind = 0;
  // Code 0x12 is encoder 1 with kind 2, its YUV output. A bad code or a missing encoder is refused
  // before anything is stored or routed.
  if (!SplitCode(output, kLastVideoOutputKind, &n, &kind)) return 0;
  CVideoEncoderChip* chip = encoder(n);
  if (chip == nullptr) return 0;
  if (CBoardEeprom* store = store_for_write()) store->SetVideoOutput(channel, n, output);
  if (m_pFpga) m_pFpga->SetVideoOutputRoute(channel, n);
  switch (kind) {
    case 0: chip->SelectCvbsOutput(); break;
    case 1: chip->SelectYcOutput(); break;
    case 2: chip->SelectYuvOutput(); break;
    case 3: chip->SelectSdiOutput(); break;
    default:
      // Kinds 4 to 6 fall to encoder 0's composite output; without encoder 0 nothing is selected.
      if (m_pEncoders[0]) m_pEncoders[0]->SelectCvbsOutput();
      break;
  }
  return 1;
}

uint32_t CBoardSupport::GetAudioSource(uint32_t channel, uint32_t* source) {
  if (m_pEeprom && source) m_pEeprom->GetAudioSource(channel, source);
  return 1;
}

uint32_t CBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (channel > 4) return 0;
  uint32_t n = 0, kind = 0;
  // A code that cannot be selected is not stored.
  if (!SplitCode(source, kLastAudioKind, &n, &kind) || m_pAudioInputs[n] == nullptr) return 0;
  const uint32_t low = source & 0xFF;
  if (CBoardEeprom* store = store_for_write()) store->SetAudioSource(channel, low);
  if (m_pFpga) m_pFpga->SetAudioSourceRoute(channel, n);
  // The part number has chosen the input object and the kind chooses the source within it: 0x12
  // sets source 2 on audio input 1.
  m_pAudioInputs[n]->SetSource(kind);
  if (channel < 4) m_auiAudioSource[channel] = low;
  return 1;
}

uint32_t CBoardSupport::GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
  if (index > 3 || m_pEeprom == nullptr || output == nullptr) return 0;
  return m_pEeprom->GetAudioOutput(channel, index, output);
}

uint32_t CBoardSupport::SetAudioOutput(uint32_t channel, uint32_t output) {
  uint32_t n = 0, kind = 0;
  if (!SplitCode(output, kLastAudioKind, &n, &kind) || m_pAudioOutputs[n] == nullptr) return 0;
  if (CBoardEeprom* store = store_for_write()) store->SetAudioOutput(channel, n, output);
  if (m_pFpga) m_pFpga->SetAudioOutputRoute(channel, n);
  // This call takes the kind for an output, as SetSource does for an input.
  m_pAudioOutputs[n]->ReservedA(kind);
  return 1;
}

uint32_t CBoardSupport::GetSyncMode(uint32_t* source) {
  if (m_pEeprom && source) m_pEeprom->GetSyncMode(source);
  return 1;
}

// Selects the sync reference for the FPGA, the encoders and the genlock decoder together. It can
// block for a second or more while it waits for a lock, so it should not be called where a delay
// matters.
uint32_t CBoardSupport::SetSyncMode(uint32_t source) {
  uint32_t cardType = 0;
  GetCardType(&cardType);
  if (WaitsForSyncLock(cardType) && IsAnalogSyncSource(source)) {
    Sleep(kSyncSettleMs);
    uint32_t status = 0;
    // Ends at the first lock, or after 500 polls of at least 1 ms each. With the decoder missing,
    // the status stays 0 and the full wait runs.
    for (uint32_t poll = 0; poll < kLockPolls && status != 1; ++poll) {
      Sleep(kLockPollMs);
      GetVideoInputStatus(source, &status);
    }
    // No signal on the reference: internal sync.
    if (status == 0) source = kInternalSync;
  }
  // Comes after the fallback, so when the reference had no signal it is internal sync that gets
  // stored, not the source asked for.
  if (CBoardEeprom* store = store_for_write()) store->SetSyncMode(source);
  // Paired with the call with 1 at the end; all the sync switching happens between the two, so an
  // early return must not be added in between.
  ForwardFpga100(0);

  const int genlock = GenlockDecoder(source);
  if (m_pFpga) {
    switch (genlock) {
      case 0: m_pFpga->SelectSyncFromInput0(); break;
      case 1: m_pFpga->SelectSyncFromInput1(); break;
      case 2: m_pFpga->SelectSyncFromInput2(); break;
      case 3: m_pFpga->SelectSyncFromInput3(); break;
      default: m_pFpga->SelectInternalSync(); break;
    }
  }
  for (CVideoEncoderChip* chip : m_pEncoders) {
    if (chip == nullptr) continue;
    if (source == kInternalSync) {
      chip->SetInternalSync();
    } else {
      chip->SetExternalSync(0);
    }
  }
  if (genlock >= 0 && m_pDecoders[genlock] != nullptr) {
    m_pDecoders[genlock]->EnableGenlockOutput();
    // Codes 0 to 3 belong to decoder 0, so genlock is 0 here and the null check above covers the
    // m_pDecoders[0] used below.
    if (source <= kKindSdi) {
      Sleep(kGenlockResetMs);
      m_pDecoders[0]->ResetGenlock();
    }
  }
  ForwardFpga100(1);
  return 1;
}

uint32_t CBoardSupport::GetVideoStandard(uint32_t* standard) {
  if (m_pEeprom && standard) m_pEeprom->GetVideoStandard(standard);
  return 1;
}

// Only the low byte counts: 0 selects NTSC and anything else PAL, stored as 0 or 1. The FPGA is
// switched first, then each decoder and encoder that is present.
uint32_t CBoardSupport::SetVideoStandard(uint32_t standard) {
  const uint32_t s = standard & 0xFF;
  if (CBoardEeprom* store = store_for_write()) store->SetVideoStandard(s != 0 ? 1 : 0);
  if (s == 0) {
    m_uiPalFlag = 0;
    if (m_pFpga) m_pFpga->SetVideoStandardNtsc(0);
    for (CVideoDecoderChip* chip : m_pDecoders)
      if (chip) chip->SetModeNtsc();
    for (CVideoEncoderChip* chip : m_pEncoders)
      if (chip) chip->SetModeNtsc();
  } else {
    m_uiPalFlag = 1;
    if (m_pFpga) m_pFpga->SetVideoStandardPal(0);
    for (CVideoDecoderChip* chip : m_pDecoders)
      if (chip) chip->SetModePal();
    for (CVideoEncoderChip* chip : m_pEncoders)
      if (chip) chip->SetModePal();
  }
  return 1;
}

// The index is ignored: one lock mode serves the whole board.
uint32_t CBoardSupport::GetLockMode(uint32_t /*index*/, uint32_t* mode) {
  if (m_pEeprom && mode) m_pEeprom->GetSetting60(mode);
  return 1;
}

uint32_t CBoardSupport::SetLockMode(uint32_t /*index*/, uint32_t mode) {
  // The mode applies to decoder 0 alone. Without it the call succeeds but stores nothing.
  if (m_pDecoders[0] == nullptr) return 1;
  const uint32_t low = mode & 0xFF;
  if (CBoardEeprom* store = store_for_write()) store->SetSetting60(low);
  if (low == 0) {
    m_pDecoders[0]->SetVcrMode();
  } else {
    m_pDecoders[0]->SetFastLockMode();
  }
  return 1;
}

// Answers from memory with the mode last set successfully, unlike the getters above that ask the
// EEPROM object.
uint32_t CBoardSupport::GetVideoRelay(uint32_t channel, uint32_t* mode) {
  if (channel > 3 || mode == nullptr) return 0;
  *mode = m_auiVideoRelay[channel];
  return 1;
}

// Returns 0 without an FPGA object, which also makes an open with the relay flag fail. The mode is
// remembered only once the FPGA call has succeeded, and it is not written to the store.
uint32_t CBoardSupport::SetRelay(uint32_t channel, uint32_t mode) {
  if (mode > 1 || channel >= 4 || m_pFpga == nullptr) return 0;
  const uint32_t ok = mode == 1 ? m_pFpga->VideoRelayOn(channel) : m_pFpga->VideoRelayOff(channel);
  if (!ok) return 0;
  m_auiVideoRelay[channel] = mode;
  return 1;
}

uint32_t CBoardSupport::GetAudioRelay(uint32_t channel, uint32_t* mode) {
  if (channel > 3 || mode == nullptr) return 0;
  *mode = m_auiAudioRelay[channel];
  return 1;
}

// Follows the same rules as SetRelay but keeps its own state, so a channel's audio and video
// relays can differ.
uint32_t CBoardSupport::SetAudioRelay(uint32_t channel, uint32_t mode) {
  if (mode > 1 || channel >= 4 || m_pFpga == nullptr) return 0;
  const uint32_t ok = mode == 1 ? m_pFpga->AudioRelayOn(channel) : m_pFpga->AudioRelayOff(channel);
  if (!ok) return 0;
  m_auiAudioRelay[channel] = mode;
  return 1;
}

}  // namespace iosdk
