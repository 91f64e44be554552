/*
 * Runs the board logic of six related card types from one class. CardDeviceInitial finds the type
 * in a table, checks its FPGA ceiling, builds one of two chip sets and places the chips in the
 * inherited tables before the base initialisation runs. Afterwards the stored model type decides
 * which sync, video and audio sources are accepted; a refused source returns 0 before anything is
 * changed. The chips belong to this class and live until DeleteChips, which a new initialisation,
 * a successful uninitialisation and the destructor call.
 */
#include "IOApi/Families/Plx/Models/Px5000io/CPx5000ioBoardSupport.h"

#include "IOApi/Bus/PciConfigAccess.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// One supported card type: its code, the first FPGA version that is refused, and the heading of
// the message shown then.
struct Variant {
  uint32_t type;
  uint32_t ceiling;
  const char* firstLine;
};
constexpr Variant kVariants[] = {
    {0x5000, 0x50200, "PX5000IO"}, {0x5010, 0x50100, "VO5010ZA"}, {0x5020, 0x50200, "ZU5020RE"},
    {0x5024, 0x50100, "DU5024DE"}, {0x5030, 0x50100, "DO5030VU"}, {0x5040, 0x50200, "VU5040ZO"},
};

// Returns null for a type outside the table. The result points into the constant table and needs
// no release.
const Variant* FindVariant(uint32_t type) {
  for (const Variant& v : kVariants)
    if (v.type == type) return &v;
  return nullptr;
}

bool IsAnalogSyncCode(uint32_t code) {
  // True for 0, 16, 32 and 48 and for 7, 23, 39 and 55, the codes of kinds 0 and 7 in the four
  // decoder groups. Other codes are taken without waiting for a lock.
  return code <= 55 && code % 16 == 0 ? true : code <= 55 && code % 16 == 7;
}

// The decoder the selector follows for a sync code; -1 internal.
int SyncDecoder(uint32_t code) {
  const uint32_t kind = code % 16;
  // The code is decoder x 16 + kind. 35 is decoder 2, kind 3 and gives 2; 21 is kind 5 and gives
  // -1.
  if (code >= 64 || !(kind <= 4 || kind == 7)) return -1;
  // Decoder 3 has no kind 4, so code 52 gives -1.
  if (code / 16 == 3 && kind == 4) return -1;
  return static_cast<int>(code / 16);
}

// Nulls the caller's pointer after the delete, so DeleteChips can run again without deleting a
// chip twice.
template <class T>
void Drop(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// Hands the shared parts to the base and keeps its own typed pointers to them. The null arguments
// are the places of chips, which cannot be chosen before the card type is read.
CPx5000ioBoardSupport::CPx5000ioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPx5000ioFpga* fpga,
                                             CGpioIicMaster* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CFlashProgrammer* epcs, CPlxJbcProgrammer* jtag, CDmaRequestQueue* queue)
    : CPlxBoardSupport(cardNumber, device, fpga, lockSet, eeprom, epcs, jtag, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, queue),
      m_pPx5000Fpga(fpga),
      m_pPx5000Device(device),
      m_pPx5000Eeprom(eeprom),
      m_pIic(iic),
      m_pPx5000LockSet(lockSet),
      m_pPx5000Queue(queue) {}

// Clears the inherited tables before the base destructor starts.
CPx5000ioBoardSupport::~CPx5000ioBoardSupport() { DeleteChips(); }

uint32_t CPx5000ioBoardSupport::GetCardType(uint32_t* type) {
  return m_pPx5000Fpga && m_pPx5000Fpga->GetCardType(type) ? 1 : 0;
}

// The order matters: type and version checks first, so that a refused card keeps its earlier
// state, then the chips, the tables, the base initialisation, and last the settings that need all
// of these.
uint32_t CPx5000ioBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  if (m_pPx5000Fpga) m_pPx5000Fpga->GetCardType(&type);
  const Variant* variant = FindVariant(type);
  if (!variant) {
    // Without hardware an unknown type is treated as a 0x5000. That type is in the table, so
    // variant is not null from here on.
    if (!m_uiNoHardware) return 0;
    type = 0x5000;
    variant = FindVariant(type);
  }
  // The ceiling is the first refused version: a 0x5010 accepts 0x500FF and refuses 0x50100, which
  // a 0x5000 still accepts.
  if (m_uiFpgaVersion >= variant->ceiling) {
    ShowMessage("%s\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", variant->firstLine,
                m_uiFpgaVersion, variant->ceiling);
    return 0;
  }
  // Stored before the chips are chosen and before the source setters below, which check the source
  // against it.
  m_uiModelCardType = type;
  // A second initialisation replaces the chips of the first.
  DeleteChips();
  const bool second = SecondGeneration();
  if (!second) {
    m_pShadowAudio = new CPlxShadowAudioDevice(m_pPx5000Fpga);
    if (m_pShadowAudio) m_pShadowAudio->Init();
    m_pPlaceholderComponent = new CCardComponent();
    m_pPlaceholderTest = new CChipTestInterface();
    m_pTvp5147 = new CTvp5147(m_pIic);
    m_pPlaceholderDecoder = new CVideoDecoderChip(m_pIic);
    m_pSaa7128 = new CSaa7128(m_pIic);
    m_pPlaceholderEncoder = new CVideoEncoderChip(m_pIic);
  } else {
    m_pRouter = new CSourceRouter(m_pPx5000Fpga);
    m_pRouterTest = new CChipTestInterface();
    m_pPlaceholderComponent = new CCardComponent();
    m_pPlaceholderTest = new CChipTestInterface();
    m_pAdv7180First = new CAdv7180(m_pIic);
    // The two decoders share one bus and one chip type, so they are told apart by address before
    // their first use.
    if (m_pAdv7180First) m_pAdv7180First->UseAddress40();
    m_pAdv7180Second = new CAdv7180(m_pIic);
    if (m_pAdv7180Second) m_pAdv7180Second->UseAddress42();
    m_pPlaceholderDecoder = new CVideoDecoderChip(m_pIic);
    m_pPlaceholderEncoder = new CVideoEncoderChip(m_pIic);
    // 0 counts as an early board, so the chip's default addresses are used if no version is filled
    // in.
    uint32_t board = 0;
    GetBoardVersion(&board);
    m_pAdv7343 = board < kAdv7343MovedBoard ? new CAdv7343(m_pIic) : new CAdv7343(m_pIic, 0x56, 0x57);
  }
  for (uint32_t i = 0; i < 4; i++) {
    m_pAudioInputs[i] = nullptr;
    m_pAudioOutputs[i] = nullptr;
    m_pDecoders[i] = nullptr;
    m_pEncoders[i] = nullptr;
  }
  if (!second) {
    // One object serves as input and output of channel 0. This is why chips are deleted through
    // their members and not through the tables, where it would be deleted twice.
    m_pAudioInputs[0] = m_pShadowAudio;
    if (m_pShadowAudio) m_pShadowAudio->SetChannel(0);
    m_pAudioOutputs[0] = m_pShadowAudio;
    m_pDecoders[0] = m_pTvp5147;
    if (m_pSaa7128) m_pSaa7128->SetAlternateAddress();
    m_pEncoders[1] = m_pSaa7128;
  } else {
    m_pAudioInputs[0] = m_pRouter;
    if (m_pRouter) m_pRouter->SetChannel(0);
    m_pAudioOutputs[0] = m_pRouterTest;
    m_pDecoders[0] = m_pAdv7180First;
    m_pDecoders[1] = m_pAdv7180Second;
    m_pEncoders[1] = m_pAdv7343;
  }
  // Audio slot 1 and video slot 2 hold the base-class placeholders in both chip sets; slot 3 stays
  // null.
  m_pAudioInputs[1] = m_pPlaceholderComponent;
  if (m_pPlaceholderComponent) m_pPlaceholderComponent->SetChannel(1);
  m_pAudioOutputs[1] = m_pPlaceholderTest;
  m_pDecoders[2] = m_pPlaceholderDecoder;
  m_pEncoders[2] = m_pPlaceholderEncoder;

  // Needs the filled tables. On failure the chips stay built until they are replaced or deleted.
  if (!CPlxBoardSupport::CardDeviceInitial()) return 0;
  if (second) {
    if (m_pAdv7180Second) m_pAdv7180Second->SelectCvbsInput();
  } else if (m_pSaa7128) {
    m_pSaa7128->ConfigureInputPort();
    m_pSaa7128->EnableDacOutputs();
  }
  // This type accepts no video source but SDI, so its source is set here instead of being left to
  // whatever the base initialisation chose.
  if (m_uiModelCardType == 0x5040) {
    SetVideoSource(0, kSdiVideo);
    // The one audio code this variant accepts.
    SetAudioSource(0, kSdiAudio);
  }
  if (m_pPx5000Fpga) m_pPx5000Fpga->SetControlABit6ClearBit5();
  return 1;
}

uint32_t CPx5000ioBoardSupport::CardDeviceUninitial() {
  // Must come before the base call and DeleteChips, while the audio device still exists.
  if (!SecondGeneration() && m_pShadowAudio) m_pShadowAudio->SetLevel(0);
  if (!CPlxBoardSupport::CardDeviceUninitial()) return 0;
  DeleteChips();
  return 1;
}

void CPx5000ioBoardSupport::DeleteChips() {
  // The slots are only borrowed pointers, so they are emptied before the objects behind them are
  // deleted.
  for (uint32_t i = 0; i < 4; i++) {
    m_pAudioInputs[i] = nullptr;
    m_pAudioOutputs[i] = nullptr;
    m_pDecoders[i] = nullptr;
    m_pEncoders[i] = nullptr;
  }
  Drop(m_pRouter);
  Drop(m_pRouterTest);
  Drop(m_pShadowAudio);
  Drop(m_pPlaceholderComponent);
  Drop(m_pPlaceholderTest);
  Drop(m_pTvp5147);
  Drop(m_pAdv7180First);
  Drop(m_pAdv7180Second);
  Drop(m_pPlaceholderDecoder);
  Drop(m_pUnusedEncoder);
  Drop(m_pSaa7128);
  Drop(m_pPlaceholderEncoder);
  Drop(m_pAdv7343);
}

// Refuses sources the model lacks, waits for an analog signal, then stores the mode and switches
// the FPGA, the encoders and the decoder to it. Without a lock it carries on with internal sync,
// stores that and still returns 1, so the result does not tell the caller about the fallback.
uint32_t CPx5000ioBoardSupport::SetSyncMode(uint32_t source) {
  const uint32_t t = m_uiModelCardType;
  if (source == kSdiVideo && (t == 0x5010 || t == 0x5030)) return 0;
  // Code 16 is decoder 1, which the first chip set does not have.
  if (source == 16 && !SecondGeneration()) return 0;
  if (IsAnalogSyncCode(source)) {
    Sleep(kSyncSettleMs);
    uint32_t status = 0;
    // Up to kSyncLockPolls tries, at least 1 ms apart, ending at the first lock.
    for (uint32_t poll = 0; poll < kSyncLockPolls && status != 1; poll++) {
      Sleep(1);
      // Cleared for each try, so a status call that fails without writing counts as not locked.
      status = 0;
      GetVideoInputStatus(source, &status);
    }
    if (status != 1) source = kInternal;
  }
  if (CBoardEeprom* store = store_for_write()) store->SetSyncMode(source);
  // Opens the switch that ForwardFpga100(1) closes at the end. A return between the two would skip
  // the closing call.
  ForwardFpga100(0);
  const int genlock = source == kInternal ? -1 : SyncDecoder(source);
  if (m_pFpga) {
    switch (genlock) {
      case 0: m_pFpga->SelectSyncFromInput0(); break;
      case 1: m_pFpga->SelectSyncFromInput1(); break;
      case 2: m_pFpga->SelectSyncFromInput2(); break;
      case 3: m_pFpga->SelectSyncFromInput3(); break;
      // Reached with -1, for internal sync and for codes that name no usable decoder.
      default: m_pFpga->SelectInternalSync(); break;
    }
  }
  for (uint32_t n = 0; n < 4; n++) {
    CVideoEncoderChip* chip = m_pEncoders[n];
    if (!chip) continue;
    // Encoder 1 of the 0x5020 and 0x5030 keeps internal sync whatever the source is; the other
    // encoders follow the source.
    if (source == kInternal || (n == 1 && (t == 0x5020 || t == 0x5030))) chip->SetInternalSync();
    else chip->SetExternalSync(0);
  }
  if (genlock >= 0 && m_pDecoders[genlock]) {
    m_pDecoders[genlock]->EnableGenlockOutput();
    // Codes 0 to 3 belong to decoder 0, whose genlock is reset once the signal has had time to
    // settle.
    if (source <= 3) {
      Sleep(kSyncSettleMs);
      m_pDecoders[genlock]->ResetGenlock();
    }
  }
  ForwardFpga100(1);
  return 1;
}

// Codes above SDI are refused, the SDI lock comes from the FPGA, and the lower codes go to the
// base. SetSyncMode polls through this method.
uint32_t CPx5000ioBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (source > kSdiVideo) return 0;
  if (source == kSdiVideo) return m_pPx5000Fpga ? m_pPx5000Fpga->GetSdiLockStatus(status) : 0;
  return CPlxBoardSupport::GetVideoInputStatus(source, status);
}

uint32_t CPx5000ioBoardSupport::SetVideoSource(uint32_t channel, uint32_t source) {
  const uint32_t t = m_uiModelCardType;
  // The model rules look at the low byte alone; the base receives the source whole, upper bits
  // included.
  const uint32_t code = source & 0xFF;
  if (code == kSdiVideo && (t == 0x5010 || t == 0x5030)) return 0;
  if (t == 0x5040 && code != kSdiVideo) return 0;
  return CPlxBoardSupport::SetVideoSource(channel, source);
}

uint32_t CPx5000ioBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  const uint32_t t = m_uiModelCardType;
  const uint32_t code = source & 0xFF;
  // The 0x5010 and 0x5030 refuse SDI audio, as they refuse SDI video and SDI sync.
  if (code == kSdiAudio && (t == 0x5010 || t == 0x5030)) return 0;
  if (code == 17 && !SecondGeneration()) return 0;
  // The reverse case: the 0x5040 takes nothing but SDI audio.
  if (t == 0x5040 && code != kSdiAudio) return 0;
  return CPlxBoardSupport::SetAudioSource(channel, source);
}

uint32_t CPx5000ioBoardSupport::RestoreDefault() {
  // These three are set before the base defaults, so they are in effect even when the base fails
  // and the method returns 0.
  SetCgOption85(128);
  SetLinePhase(128);
  SetFieldPhase(132);
  if (!CPlxBoardSupport::RestoreDefault()) return 0;
  // The picture defaults are set for the second chip set alone; saturation has two parts, selected
  // by the second argument.
  if (SecondGeneration()) {
    SetVideoInputContrast(0, 128, 0, 0);
    SetVideoInputBrightness(0, 128, 0, 0);
    SetVideoInputHue(0, 128, 0, 0);
    SetVideoInputSaturationEx(0, 0, 128, 0, 0);
    SetVideoInputSaturationEx(0, 1, 128, 0, 0);
  }
  return 1;
}

uint32_t CPx5000ioBoardSupport::RestoreBackedValue() {
  uint32_t phase = 0;
  // Each phase is read and handed back to its setter. The variable is cleared in between, so the
  // line phase cannot end up as the field phase.
  GetLinePhase(&phase);
  SetLinePhase(phase);
  phase = 0;
  GetFieldPhase(&phase);
  SetFieldPhase(phase);
  return CPlxBoardSupport::RestoreBackedValue();
}

uint32_t CPx5000ioBoardSupport::CorrectPci() {
  return UpdatePciConfigBits(0x10B5, 0x8111, 0x68, 0x5000, 0x7000) ? 1 : 0;
}

uint32_t CPx5000ioBoardSupport::IfSupportVideoDualChannelOutput() {
  const uint32_t t = m_uiModelCardType;
  // These three types need a new enough FPGA; the other types have the dual output with any
  // version.
  if (t == 0x5000 || t == 0x5010 || t == 0x5040) return m_uiFpgaVersion >= kDualOutputFpga ? 1 : 0;
  return 1;
}

uint32_t CPx5000ioBoardSupport::SetVideoDualChannelOutputMode(uint32_t on) {
  // Support is checked just for switching on, so the mode can be turned off on any version.
  if (on == 1 && !IfSupportVideoDualChannelOutput()) return 0;
  return m_pPx5000Fpga ? m_pPx5000Fpga->SetDualChannelOutputMode(on) : 0;
}

uint32_t CPx5000ioBoardSupport::EnableVideoDualChannelOutput() {
  if (!IfSupportVideoDualChannelOutput() || !m_pPx5000Fpga) return 0;
  return m_pPx5000Fpga->EnableDualChannelOutput();
}

uint32_t CPx5000ioBoardSupport::DisableVideoDualChannelOutput() {
  if (!IfSupportVideoDualChannelOutput() || !m_pPx5000Fpga) return 0;
  return m_pPx5000Fpga->DisableDualChannelOutput();
}

uint32_t CPx5000ioBoardSupport::IsVideoDualChannelOutputEnabled() {
  if (!IfSupportVideoDualChannelOutput() || !m_pPx5000Fpga) return 0;
  return m_pPx5000Fpga->IsDualChannelOutputEnabled();
}

uint32_t CPx5000ioBoardSupport::ReadRegister54(uint32_t* value) {
  return m_pPx5000Fpga ? m_pPx5000Fpga->ReadRegister54(value) : 0;
}

uint32_t CPx5000ioBoardSupport::GetModelConstant(uint32_t* value) {
  if (value) *value = 16;
  return 1;
}

uint32_t CPx5000ioBoardSupport::ReadStatusRegister14(uint32_t* value) {
  return m_pPx5000Fpga ? m_pPx5000Fpga->ReadRegister14(value) : 0;
}

// Gives the caller a new record and keeps no pointer to it, so the caller has to release it. The
// output is written on success alone.
uint32_t CPx5000ioBoardSupport::ReadCardInfoRecord(CardInfoRecord** out) {
  if (!out || !m_pPx5000Fpga) return 0;
  auto* record = new CardInfoRecord();
  if (!record) return 0;
  // Register i goes to words[i], so words must have room for kInfoRegisters entries. The record
  // starts zeroed, so a register that delivers nothing reads as 0.
  for (uint32_t i = 0; i < CPx5000ioFpga::kInfoRegisters; i++) m_pPx5000Fpga->ReadInfoRegister(i, &record->words[i]);
  *out = record;
  return 1;
}

uint32_t CPx5000ioBoardSupport::ReadRegister16C(uint32_t* value) {
  return m_pPx5000Fpga ? m_pPx5000Fpga->ReadRegister16C(value) : 0;
}

uint32_t CPx5000ioBoardSupport::ReadStatusRegister(uint32_t* value) {
  return m_pPx5000Fpga ? m_pPx5000Fpga->ReadStatusRegister(value) : 0;
}

}  // namespace iosdk
