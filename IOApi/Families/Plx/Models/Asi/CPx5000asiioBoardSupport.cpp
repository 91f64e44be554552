/*
 * Runs one ASI board whose set of chips depends on the card type the FPGA reports.
 * CardDeviceInitial settles the type, creates the chips and enters them in the inherited audio,
 * decoder and encoder slots, which SetSyncMode later reads. The slots only borrow: the chip
 * members own the objects, and DeleteChips frees them. The status and audio overrides handle this
 * board's special cases and pass the rest to CBoardSupport.
 */
#include "IOApi/Families/Plx/Models/Asi/CPx5000asiioBoardSupport.h"

#include "IOApi/Bus/PciConfigAccess.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// Takes the pointer by reference so that the member itself becomes null and a repeated call has
// nothing to delete.
template <class T>
void Drop(T*& p) {
  delete p;
  p = nullptr;
}

bool KnownType(uint32_t type) { return type == 0x5100 || IsAsiAnalogVariant(type); }

}  // namespace

// No chip exists after construction, because the card type is not yet known. The jtag argument is
// ignored.
CPx5000asiioBoardSupport::CPx5000asiioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device,
                                                   CPx5000asiioFpga* fpga, CGpioIicMaster* iic, CCardLockSet* lockSet,
                                                   CBoardEeprom* eeprom, CFlashProgrammer* epcs, void* /*jtag*/,
                                                   CDmaRequestQueue* queue)
    : CAsiBoardSupport({{kPlaybackFirst, kPlaybackFirst}, {kCaptureFirst, kCaptureFirst}}, cardNumber, device, fpga,
                       lockSet, eeprom, epcs, queue),
      m_pAsiFpga(fpga),
      m_pIic(iic) {}

CPx5000asiioBoardSupport::~CPx5000asiioBoardSupport() { DeleteChips(); }

// An unknown type fails unless m_uiNoHardware is set, in which case the board is treated as a
// 0x5100. If the base initialisation fails, the new chips stay until the next initialisation,
// CardDeviceUninitial or the destructor frees them.
uint32_t CPx5000asiioBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  m_pAsiFpga->GetCardType(&type);
  g_SdkLogger.WriteFormat("%x  %x", m_uiCardType, type);
  if (KnownType(type)) {
    m_uiCardType = type;
  } else {
    if (!m_uiNoHardware) return 0;
    m_uiCardType = 0x5100;
  }
  // A second initialisation replaces the chips of the first.
  DeleteChips();
  if (!AnalogVariant()) {
    m_pShadowAudio = new CPlxShadowAudioDevice(m_pAsiFpga);
    if (m_pShadowAudio) m_pShadowAudio->Init();
    m_pTvp5147 = new CTvp5147(m_pIic);
    m_pSaa7128 = new CSaa7128(m_pIic);
    m_pAudioInputs[0] = m_pShadowAudio;
    m_pAudioOutputs[0] = m_pShadowAudio;
    m_pDecoders[0] = m_pTvp5147;
    m_pDecoders[1] = m_pSaa7113;
    m_pEncoders[0] = m_pSaa7105;
    m_pEncoders[1] = m_pSaa7128;
    if (m_pSaa7128) m_pSaa7128->SetAlternateAddress();
    if (!CPlxBoardSupport::CardDeviceInitial()) return 0;
    if (m_pSaa7128) {
      m_pSaa7128->ConfigureInputPort();
      m_pSaa7128->EnableDacOutputs();
    }
  } else {
    m_pAudioRoute = new CPx5000asiioVideoRoute(m_pAsiFpga);
    m_pPlaceholder = new CAsiAudioPlaceholder(m_pAsiFpga);
    // Both decoders share one I2C bus, so each is given its own address before the base
    // initialisation.
    m_pAdv7180First = new CAdv7180(m_pIic);
    if (m_pAdv7180First) m_pAdv7180First->UseAddress40();
    m_pAdv7180Second = new CAdv7180(m_pIic);
    if (m_pAdv7180Second) m_pAdv7180Second->UseAddress42();
    // The version stays 0 if the query writes nothing, which selects the default addresses.
    // Version 0x200FF also keeps them, while 0x20100 gets 0x56 and 0x57.
    uint32_t board = 0;
    GetBoardVersion(&board);
    m_pAdv7343 = board < kAdv7343MovedBoard ? new CAdv7343(m_pIic) : new CAdv7343(m_pIic, 0x56, 0x57);
    m_pAudioInputs[0] = m_pAudioRoute;
    if (m_pAudioRoute) m_pAudioRoute->SetChannel(0);
    m_pAudioOutputs[0] = m_pPlaceholder;
    m_pAudioInputs[1] = m_pAudioInputs[2] = nullptr;
    m_pAudioOutputs[1] = m_pAudioOutputs[2] = nullptr;
    m_pDecoders[0] = m_pAdv7180First;
    m_pDecoders[1] = m_pAdv7180Second;
    m_pDecoders[2] = nullptr;
    m_pEncoders[0] = m_pSaa7105;
    m_pEncoders[1] = m_pAdv7343;
    m_pEncoders[2] = nullptr;
    if (!CPlxBoardSupport::CardDeviceInitial()) return 0;
    if (m_pAdv7180Second) m_pAdv7180Second->SelectCvbsInput();
  }
  m_pAsiFpga->SetControlABit6ClearBit5();
  return 1;
}

uint32_t CPx5000asiioBoardSupport::CardDeviceUninitial() {
  if (!AnalogVariant() && m_pShadowAudio) m_pShadowAudio->SetLevel(0);
  if (!CBoardSupport::CardDeviceUninitial()) return 0;
  DeleteChips();
  return 1;
}

// The slots hold copies of the pointers deleted here, so they are cleared before the objects go.
void CPx5000asiioBoardSupport::DeleteChips() {
  ClearChipSlots();
  Drop(m_pTvp5147);
  Drop(m_pAdv7180First);
  Drop(m_pAdv7180Second);
  Drop(m_pSaa7113);
  Drop(m_pSaa7105);
  Drop(m_pSaa7128);
  Drop(m_pAdv7343);
  Drop(m_pAudioRoute);
  Drop(m_pPlaceholder);
  Drop(m_pShadowAudio);
}

// Passes the packet length it reads back through the setter to apply it again, with 0 if the read
// supplies nothing. Only the base's result is returned.
uint32_t CPx5000asiioBoardSupport::RestoreBackedValue() {
  uint32_t mode = 0;
  TsGetAsiPacketLength(&mode, 0);
  TsSetAsiPacketLength(mode, 0);
  TsSetAsiOutputMode(0, 0);
  return CBoardSupport::RestoreBackedValue();
}

uint32_t CPx5000asiioBoardSupport::RestoreDefault() {
  SetCgOption85(128);
  SetLinePhase(128);
  SetFieldPhase(132);
  TsSetAsiPacketLength(0, 0);
  TsSetAsiOutputMode(0, 0);
  if (!CPlxBoardSupport::RestoreDefault()) return 0;
  if (AnalogVariant()) {
    for (uint32_t decoder = 0; decoder < 2; decoder++) {
      SetVideoInputContrast(decoder, 128, 0, 0);
      SetVideoInputBrightness(decoder, 128, 0, 0);
      SetVideoInputHue(decoder, 128, 0, 0);
      SetVideoInputSaturationEx(decoder, 0, 128, 0, 0);
      SetVideoInputSaturationEx(decoder, 1, 128, 0, 0);
    }
  }
  return 1;
}

// The high digit of a mode picks the input and the low digit the kind. An input mode of kind 0
// that finds no lock is replaced by kInternal, which is then stored and applied, so the call still
// returns 1.
uint32_t CPx5000asiioBoardSupport::SetSyncMode(uint32_t mode) {
  if (mode == 16 && m_uiCardType == 0x5100) return 0;
  uint32_t t = 0;
  m_pAsiFpga->GetCardType(&t);
  if (mode == 0 || mode == 0x10 || mode == 0x20 || mode == 0x30) {
    Sleep(kSyncSettleMs);
    uint32_t status = 0;
    // Ends at the first lock; 500 failed polls follow the settling time, about a second in all.
    for (uint32_t poll = 0; poll < kSyncLockPolls && status != 1; poll++) {
      Sleep(1);
      status = 0;
      GetVideoInputStatus(mode, &status);
    }
    if (status != 1) mode = kInternal;
  }
  if (CBoardEeprom* store = store_for_write()) store->SetSyncMode(mode);
  // The source, encoders and decoder are switched between this call and the closing one with 1, so
  // no path may return in between.
  ForwardFpga100(0);
  int decoder = -1;
  const uint32_t kind = mode & 0x0F;
  const uint32_t group = mode >> 4;
  // Mode 0x21 has kind 1 and group 2 and so uses input 2; 0x34 and 0x80 leave -1, which selects
  // internal sync in the FPGA.
  if (mode != kInternal && mode < 0x40 && (kind <= 4 || kind == 7) && !(group == 3 && kind == 4))
    decoder = static_cast<int>(group);
  switch (decoder) {
    case 0: m_pAsiFpga->SelectSyncFromInput0(); break;
    case 1: m_pAsiFpga->SelectSyncFromInput1(); break;
    case 2: m_pAsiFpga->SelectSyncFromInput2(); break;
    case 3: m_pAsiFpga->SelectSyncFromInput3(); break;
    default: m_pAsiFpga->SelectInternalSync(); break;
  }
  for (uint32_t n = 0; n < 4; n++) {
    CVideoEncoderChip* chip = m_pEncoders[n];
    if (!chip) continue;
    if (mode == kInternal || (n == 1 && t == 0x5110)) chip->SetInternalSync();
    else chip->SetExternalSync(0);
  }
  if (decoder >= 0 && m_pDecoders[decoder]) {
    m_pDecoders[decoder]->EnableGenlockOutput();
    // Modes 0 to 3 all belong to input 0, so only that decoder has its genlock reset.
    if (mode <= 3) {
      Sleep(kSyncSettleMs);
      m_pDecoders[decoder]->ResetGenlock();
    }
  }
  ForwardFpga100(1);
  return 1;
}

// For the ASI source, a status word of 0x15 gives 1 and 0x17 gives 0, since only the low four bits
// count. The return value is 1 either way; the lock is reported through the pointer alone.
uint32_t CPx5000asiioBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* status) {
  if (source != kAsiStatusSource) return CBoardSupport::GetVideoInputStatus(source, status);
  uint32_t word = 0;
  TsGetAsiStatus(&word, 0);
  if (status) *status = (word & 0x0F) == kAsiLocked ? 1 : 0;
  return 1;
}

uint32_t CPx5000asiioBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  if (m_uiCardType == 0x5100 && source == 17) return 0;
  return CBoardSupport::SetAudioSource(channel, source);
}

// The mask 0x7000 limits the change to bits 12 to 14, which receive the value 5.
uint32_t CPx5000asiioBoardSupport::CorrectPci() {
  return UpdatePciConfigBits(0x10B5, 0x8111, 0x68, 0x5000, 0x7000) ? 1 : 0;
}

uint32_t CPx5000asiioBoardSupport::TsGetAsiOutputMode(uint32_t* mode, uint32_t) {
  if (mode) *mode = 0;
  return 1;
}

// The low byte comes first, so bytes 0x34, 0x12 give 0x1234. 0xFFFF, the pattern of erased cells,
// reads as 0, as does a board without an EEPROM object.
uint32_t CPx5000asiioBoardSupport::GetStoredSetting222(uint32_t* value) {
  uint8_t bytes[2] = {0, 0};
  if (m_pEeprom) m_pEeprom->GetSetting222(bytes);
  const uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
  if (value) *value = v == 0xFFFF ? 0 : v;
  return 1;
}

// Keeps the low 16 bits only: 0x12345 is stored as 0x45, 0x23. Success means that both bytes read
// back as written.
uint32_t CPx5000asiioBoardSupport::SetStoredSetting222(uint32_t value) {
  const uint8_t bytes[2] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)};
  uint8_t back[2] = {0, 0};
  if (!m_pEeprom) return 0;
  m_pEeprom->SetSetting222(bytes);
  m_pEeprom->GetSetting222(back);
  return back[0] == bytes[0] && back[1] == bytes[1] ? 1 : 0;
}

}  // namespace iosdk
