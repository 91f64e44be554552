/*
 * Sets up a two-channel board and moves its settings between the base's getters and setters.
 * CardDeviceInitial checks card type and FPGA build, creates four chip objects per channel and
 * enters them in the base's chip tables before the base's own initialisation runs. The tables only
 * borrow these objects: the m_ap arrays own them, and DeleteChips clears both together. Status and
 * information requests go to the FPGA object, flash selection to the programmer.
 */
#include "IOApi/Families/Plx/Models/Px5500io/CPx5500ioBoardSupport.h"

namespace iosdk {

namespace {

constexpr uint32_t kFirstPlace = 2;
constexpr uint32_t kMid = 0x80;
// A sync mode that merely shares its number with the picture level kMid; the two must stay
// separate constants.
constexpr uint32_t kInternalSync = 0x80;
constexpr uint32_t kAudioA = 0x22;
constexpr uint32_t kAudioB = 0x32;

// Nulls the caller's pointer after the delete, so running DeleteChips again, as the destructor
// does after an uninitialise, deletes nothing twice.
template <class T>
void Drop(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

CPx5500ioBoardSupport::CPx5500ioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPx5500ioFpga* fpga,
                                             CGpioIicMaster* iic, CCardLockSet* lockSet, CBoardEeprom* eeprom,
                                             CPx5500EpcsProgrammer* epcs, CPlxJbcProgrammer* jtag,
                                             CDmaRequestQueue* queue)
    : CPlxBoardSupport(cardNumber, device, fpga, lockSet, eeprom, epcs, jtag, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                       nullptr, nullptr, queue),
      m_pPx5500Fpga(fpga),
      m_pPx5500Device(device),
      m_pPx5500Eeprom(eeprom),
      m_pIic(iic),
      m_pEpcs(epcs),
      m_pPx5500LockSet(lockSet),
      m_pPx5500Queue(queue) {}

CPx5500ioBoardSupport::~CPx5500ioBoardSupport() { DeleteChips(); }

uint32_t CPx5500ioBoardSupport::GetCardType(uint32_t* type) {
  uint32_t value = 0;
  if (!m_pPx5500Fpga || !m_pPx5500Fpga->GetCardType(&value)) return 0;
  // A null type is accepted: the call then only tells whether the read succeeded.
  if (type) *type = value;
  return 1;
}

uint32_t CPx5500ioBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  if (m_pPx5500Fpga) m_pPx5500Fpga->GetCardType(&type);
  if (type != kCardType) {
    // A simulated card of another type goes on as this one, without the version test.
    if (!m_uiNoHardware) return 0;
  } else if (m_uiFpgaVersion >= kFpgaCeiling) {
    // The ceiling itself is refused: build 0x501FF passes, 0x50200 ends here, before the chips of
    // an earlier initialisation are touched.
    ShowMessage("PX5500IO\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", m_uiFpgaVersion,
                kFpgaCeiling);
    return 0;
  }
  m_uiModelCardType = kCardType;
  // A second initialisation replaces the chips of the first.
  DeleteChips();
  // Pass 0 fills place 2 of the four tables and pass 1 place 3. Decoders and encoders of both
  // channels share the one IIC master.
  for (uint32_t i = 0; i < 2; i++) {
    m_apComponent[i] = new CCardComponent();
    m_apTest[i] = new CChipTestInterface();
    m_apDecoder[i] = new CVideoDecoderChip(m_pIic);
    m_apEncoder[i] = new CVideoEncoderChip(m_pIic);
    m_pAudioInputs[kFirstPlace + i] = m_apComponent[i];
    m_pAudioOutputs[kFirstPlace + i] = m_apTest[i];
    m_pDecoders[kFirstPlace + i] = m_apDecoder[i];
    m_pEncoders[kFirstPlace + i] = m_apEncoder[i];
  }
  // When the base fails, the chips stay in the tables; the next initialisation, a successful
  // uninitialise or the destructor deletes them.
  return CPlxBoardSupport::CardDeviceInitial() ? 1 : 0;
}

uint32_t CPx5500ioBoardSupport::CardDeviceUninitial() {
  // A refusal by the base leaves the chips alive and in the tables, so the call can be repeated.
  if (!CPlxBoardSupport::CardDeviceUninitial()) return 0;
  DeleteChips();
  return 1;
}

// Clears all four places of each table before the first delete, so no table entry points at a
// deleted chip.
void CPx5500ioBoardSupport::DeleteChips() {
  for (uint32_t i = 0; i < 4; i++) {
    m_pAudioInputs[i] = nullptr;
    m_pAudioOutputs[i] = nullptr;
    m_pDecoders[i] = nullptr;
    m_pEncoders[i] = nullptr;
  }
  for (uint32_t i = 0; i < 2; i++) {
    Drop(m_apComponent[i]);
    Drop(m_apTest[i]);
    Drop(m_apDecoder[i]);
    Drop(m_apEncoder[i]);
  }
}

// Results of the setters are not looked at, so one refused setting does not stop the ones after it
// and the answer is 1 in every case.
uint32_t CPx5500ioBoardSupport::RestoreDefault() {
  SetSyncMode(kInternalSync);
  SetVideoStandard(1);
  SetVideoSource(0, kInputA);
  SetAudioSource(0, kAudioA);
  SetVideoSource(1, kInputB);
  SetAudioSource(1, kAudioB);
  SetVideoOutput(0, kInputA);
  SetVideoOutput(1, kInputB);
  SetAudioOutput(0, kAudioA);
  SetAudioOutput(1, kAudioB);
  for (uint32_t d = 0; d < 4; d++) {
    SetVideoInputContrast(d, kMid, 0, 0);
    SetVideoInputBrightness(d, kMid, 0, 0);
    SetVideoInputHue(d, kMid, 0, 0);
  }
  for (uint32_t d = 0; d < 4; d++) SetVideoInputSaturation(d, kMid, 0);
  return 1;
}

// Reads each setting back and passes it to its setter. The answer is 1 whatever the single calls
// return.
uint32_t CPx5500ioBoardSupport::RestoreBackedValue() {
  for (uint32_t c = 0; c < 2; c++) {
    uint32_t value = 0;
    GetVideoSource(c, &value);
    SetVideoSource(c, value);
    // The shared variable is zeroed before each read, so a getter that writes nothing passes on 0
    // and not the previous setting.
    value = 0;
    GetAudioSource(c, &value);
    SetAudioSource(c, value);
    for (uint32_t i = 0; i < 4; i++) {
      value = 0;
      // An output is set only when its getter succeeds, so an index without a stored output is
      // skipped. The sources above are set without this test.
      if (GetVideoOutput(c, i, &value)) SetVideoOutput(c, value);
    }
    for (uint32_t i = 0; i < 4; i++) {
      value = 0;
      if (GetAudioOutput(c, i, &value)) SetAudioOutput(c, value);
    }
  }
  uint32_t value = 0;
  GetVideoStandard(&value);
  SetVideoStandard(value);
  for (uint32_t d = 0; d < 4; d++) {
    value = 0;
    GetVideoInputContrast(d, &value, 0);
    SetVideoInputContrast(d, value, 0, 0);
    value = 0;
    GetVideoInputBrightness(d, &value, 0);
    SetVideoInputBrightness(d, value, 0, 0);
    value = 0;
    GetVideoInputHue(d, &value, 0);
    SetVideoInputHue(d, value, 0, 0);
    value = 0;
    GetVideoInputSaturation(d, &value);
    SetVideoInputSaturation(d, value, 0);
  }
  value = 0;
  GetSyncMode(&value);
  SetSyncMode(value);
  return 1;
}

// Answers 1 even without an FPGA or for another source, and locked is then untouched, so the
// caller has to preset it.
uint32_t CPx5500ioBoardSupport::GetVideoInputStatus(uint32_t source, uint32_t* locked) {
  if (!m_pPx5500Fpga) return 1;
  if (source == kInputA) m_pPx5500Fpga->GetInputLockStatus(0, locked);
  if (source == kInputB) m_pPx5500Fpga->GetInputLockStatus(1, locked);
  return 1;
}

uint32_t CPx5500ioBoardSupport::GetFpgaInfoBlock(FpgaInfoBlock** out) {
  if (!out || !m_pPx5500Fpga) return 0;
  // The parentheses zero the words first, so a register read that delivers nothing leaves 0 in its
  // place.
  auto* block = new FpgaInfoBlock();
  if (!block) return 0;
  for (uint32_t i = 0; i < CPx5500ioFpga::kInfoRegisters; i++) m_pPx5500Fpga->ReadInfoRegister(i, &block->words[i]);
  *out = block;
  return 1;
}

uint32_t CPx5500ioBoardSupport::SelectFlash(uint32_t select) { return m_pEpcs ? m_pEpcs->SelectFlash(select) : 0; }

uint32_t CPx5500ioBoardSupport::ReadRegister16C(uint32_t* value) {
  return m_pPx5500Fpga ? m_pPx5500Fpga->ReadRegister16C(value) : 0;
}

uint32_t CPx5500ioBoardSupport::ReadStatusRegister(uint32_t* value) {
  return m_pPx5500Fpga ? m_pPx5500Fpga->ReadStatusRegister(value) : 0;
}

}  // namespace iosdk
