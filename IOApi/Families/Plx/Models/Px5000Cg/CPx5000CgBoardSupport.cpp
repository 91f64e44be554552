/*
 * Runs the board logic of two card types that share one FPGA map but carry different video chips.
 * CardDeviceInitial reads the card type, checks the FPGA version, lets BuildChips create the chips
 * and fill the decoder and encoder tables, and only then runs the root initialisation. SetSyncMode
 * works through those tables, where a null slot means no chip and is skipped. The stored CG
 * settings share a pattern: the setter writes the FPGA and, when store_for_write() gives a store,
 * the EEPROM too, while the getter reads the EEPROM. RestoreBackedValue relies on this and passes
 * what each getter yields back to its setter.
 */
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgBoardSupport.h"

#include <algorithm>

#include "IOApi/Bus/PciConfigAccess.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/Plx/PlxBoardCommon.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr uint32_t kMid = 0x80;
constexpr uint32_t kLastModeA = 3;
constexpr uint32_t kLastModeB = 5;
constexpr uint32_t kFlags = 7;
constexpr uint32_t kSelects = 4;
constexpr uint32_t kDefaultSource = 0x23;  // decoder group 2, SDI
constexpr int32_t kDefaultSigned0 = -2;

// The sync codes whose decoder must lock before they are taken.
bool WaitsForLock(uint32_t mode) {
  // A sync code is group x 16 + kind. 0x17 is group 1, kind 7 and waits for lock; 0x23 is group 2,
  // kind 3 and is taken at once.
  const uint32_t kind = mode % 16;
  return mode < 0x40 && (kind <= 2 || kind == 7);
}

// The decoder group whose reference a sync code selects; -1: internal timing.
int GenlockGroup(uint32_t mode) {
  const uint32_t group = mode / 16;
  const uint32_t kind = mode % 16;
  // Kinds 0 to 4 and 7 can be followed, so 0x23 gives group 2. 0x80 splits into group 8 and ends
  // here as internal timing.
  if (group > 3 || kind == 5 || kind == 6 || kind > 7) return -1;
  // Group 3 has no kind 4: code 0x34 gives -1, although 0x14 gives group 1.
  if (group == 3 && kind == 4) return -1;
  return static_cast<int>(group);
}

// Takes the pointer by reference so that the member itself becomes null; a second call then
// deletes null, which does nothing.
template <class T>
void Drop(T*& p) {
  delete p;
  p = nullptr;
}

}  // namespace

// The null arguments are slots this model leaves empty in the base. No chip exists yet after
// construction; BuildChips makes them once the card type is known.
CPx5000CgBoardSupport::CPx5000CgBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPx5000CgFpga* fpga,
                                             CGpioIicMaster* iic, CCardLockSet* lockSet, CPx5000CgEeprom* eeprom,
                                             CFlashProgrammer* epcs, CDmaRequestQueue* /*queue*/)
    : CCgBoardSupport(cardNumber, device, fpga, lockSet, eeprom, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                      nullptr, epcs),
      m_pCgDevice(device),
      m_pCgFpga(fpga),
      m_pIic(iic),
      m_pCgEeprom(eeprom) {}

// Runs before the base destructor, so the inherited tables are already empty when that one starts.
CPx5000CgBoardSupport::~CPx5000CgBoardSupport() { DeleteChips(); }

uint32_t CPx5000CgBoardSupport::GetCardType(uint32_t* type) {
  uint32_t value = 0;
  // The type is read into a local first, so the caller's value stays untouched on failure. A null
  // pointer is accepted and just tests whether the type can be read.
  if (!m_pCgFpga || !m_pCgFpga->GetCardType(&value)) return 0;
  if (type) *type = value;
  return 1;
}

void CPx5000CgBoardSupport::DeleteChips() {
  // The tables only borrow the chips, and the named members own them. The borrowed pointers are
  // cleared before the objects go, so no slot is left pointing at a deleted chip.
  for (uint32_t i = 0; i < 4; i++) {
    m_pAudioInputs[i] = nullptr;
    m_pAudioOutputs[i] = nullptr;
    m_pDecoders[i] = nullptr;
    m_pEncoders[i] = nullptr;
  }
  Drop(m_pTvp5147);
  Drop(m_pAdv7180First);
  Drop(m_pAdv7180Second);
  Drop(m_pBaseDecoder);
  Drop(m_pSpareEncoder);
  Drop(m_pSaa7128);
  Drop(m_pBaseEncoder);
  Drop(m_pAdv7343);
}

// Chooses the chip set by m_uiModelCardType, so that must be set first, and the old chips must be
// gone or they would leak. The decoder slot number equals the group number of the sync codes; slot
// 1 is filled on the variant alone, and slot 3 stays null on both types.
bool CPx5000CgBoardSupport::BuildChips() {
  if (Variant()) {
    m_pAdv7180First = new CAdv7180(m_pIic);
    m_pAdv7180Second = new CAdv7180(m_pIic);
    if (!m_pAdv7180First || !m_pAdv7180Second) {
      DeleteChips();
      return false;
    }
    // The two decoders are the same chip on one bus, so each needs its own address before anything
    // talks to it.
    m_pAdv7180First->UseAddress40();
    m_pAdv7180Second->UseAddress42();
    m_pBaseDecoder = new CVideoDecoderChip(m_pIic);
    m_pBaseEncoder = new CVideoEncoderChip(m_pIic);
    // Starts at 0, so a version that is not filled in counts as an early board. 0x200FF takes the
    // chip's default addresses, 0x20100 takes 0x56 and 0x57.
    uint32_t board = 0;
    GetBoardVersion(&board);
    m_pAdv7343 = board < kAdv7343MovedBoard ? new CAdv7343(m_pIic) : new CAdv7343(m_pIic, 0x56, 0x57);
    m_pDecoders[0] = m_pAdv7180First;
    m_pDecoders[1] = m_pAdv7180Second;
    m_pDecoders[2] = m_pBaseDecoder;
    m_pEncoders[1] = m_pAdv7343;
    m_pEncoders[2] = m_pBaseEncoder;
    if (m_pCgFpga) m_pCgFpga->SetControlCBit6();
    return true;
  }
  m_pTvp5147 = new CTvp5147(m_pIic);
  m_pBaseDecoder = new CVideoDecoderChip(m_pIic);
  m_pSaa7128 = new CSaa7128(m_pIic);
  m_pBaseEncoder = new CVideoEncoderChip(m_pIic);
  if (!m_pSaa7128) {
    DeleteChips();
    return false;
  }
  m_pDecoders[0] = m_pTvp5147;
  m_pDecoders[2] = m_pBaseDecoder;
  m_pEncoders[1] = m_pSaa7128;
  m_pEncoders[2] = m_pBaseEncoder;
  m_pSaa7128->SetAlternateAddress();
  return true;
}

// Returns 0 for an unknown type, a too new FPGA or a failed build or root initialisation. After a
// failure in the root step the chips stay built until the next initialisation, a successful
// uninitialisation or the destructor.
uint32_t CPx5000CgBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  if (m_pCgFpga) m_pCgFpga->GetCardType(&type);
  if (type == kCardType || type == kVariant) {
    // The ceiling itself is refused: 0x500FF passes, 0x50100 does not.
    if (m_uiFpgaVersion >= kFpgaCeiling) {
      PlxShowMessage("PX5000CG\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x",
                     m_uiFpgaVersion, kFpgaCeiling);
      return 0;
    }
  } else if (!m_uiNoHardware) {
    return 0;
  }
  // Set before BuildChips because Variant() reads it. In no-hardware mode an unknown type, such as
  // 0, is kept as it is; Variant() is then false and the 0x5050 chips are built.
  m_uiModelCardType = type;
  // A second initialisation replaces the chips of the first.
  DeleteChips();
  if (!BuildChips()) return 0;
  if (!CBoardSupport::CardDeviceInitial()) return 0;
  // These chip settings come after the root initialisation, so they have the last word over
  // whatever it does to the chips.
  if (Variant()) {
    if (m_pDecoders[1]) m_pDecoders[1]->SelectCvbsInput();
  } else if (m_pSaa7128) {
    m_pSaa7128->ConfigureInputPort();
    m_pSaa7128->EnableDacOutputs();
  }
  return 1;
}

uint32_t CPx5000CgBoardSupport::CardDeviceUninitial() {
  // The root goes first, while the tables still hold live chips. If it fails, the chips are kept.
  if (!CBoardSupport::CardDeviceUninitial()) return 0;
  DeleteChips();
  return 1;
}

// Switches the sync source in a fixed order: wait for lock, store the mode, select the FPGA
// reference, then set the encoders and the decoder. A failed lock still runs the whole switch, to
// internal sync, so the return value 0 does not mean that nothing changed.
uint32_t CPx5000CgBoardSupport::SetSyncMode(uint32_t mode) {
  // Code 0x10 belongs to decoder group 1, and the 0x5050 has no chip in that slot.
  if (!Variant() && mode == 0x10) return 0;
  uint32_t result = 1;
  uint32_t typeWord = 0;
  if (m_pCgFpga) m_pCgFpga->GetCardType(&typeWord);
  if (WaitsForLock(mode)) {
    Sleep(kSyncSettleMs);
    uint32_t locked = 0;
    // Polls about once per millisecond and stops at the first lock. With the settling time before
    // it, a source without signal holds the caller for at least a second.
    for (uint32_t poll = 0; poll < kSyncLockPolls && locked != 1; poll++) {
      Sleep(1);
      // The class name in the call selects the root version directly, without virtual dispatch.
      CBoardSupport::GetVideoInputStatus(mode, &locked);
    }
    if (locked != 1) {
      mode = kInternalSync;
      g_SdkLogger.WriteFormat("setsyncmode uimode=%d unlocked! ", static_cast<int>(mode));
      result = 0;
    }
  }
  // Skipped after a fallback, so the mode saved earlier survives a missing signal.
  if (result) {
    if (CBoardEeprom* store = store_for_write()) store->SetSyncMode(mode);
  }
  // Paired with ForwardFpga100(1) at the end; the whole switch of reference, encoders and decoder
  // runs between the two. A new early return in between would leave the second call out.
  ForwardFpga100(0);
  const int group = mode == kInternalSync ? -1 : GenlockGroup(mode);
  if (m_pCgFpga) {
    switch (group) {
      case 0: m_pCgFpga->SelectSyncFromInput0(); break;
      case 1: m_pCgFpga->SelectSyncFromInput1(); break;
      case 2: m_pCgFpga->SelectSyncFromInput2(); break;
      case 3: m_pCgFpga->SelectSyncFromInput3(); break;
      default: m_pCgFpga->SelectInternalSync(); break;
    }
  }
  for (uint32_t n = 0; n < 4; n++) {
    CVideoEncoderChip* chip = m_pEncoders[n];
    if (!chip) continue;
    // Encoder 1 of the variant keeps internal sync whatever the source is. The test uses the type
    // just read from the FPGA, not the stored model type.
    if (mode == kInternalSync || (n == 1 && typeWord == kVariant)) chip->SetInternalSync();
    else chip->SetExternalSync(0);
  }
  if (group >= 0 && m_pDecoders[group]) {
    m_pDecoders[group]->EnableGenlockOutput();
    // Codes 0 to 3 belong to decoder group 0. Their genlock is reset after another settling time;
    // other codes skip both.
    if (mode <= 3) {
      Sleep(kSyncSettleMs);
      m_pDecoders[group]->ResetGenlock();
    }
  }
  ForwardFpga100(1);
  return result;
}

uint32_t CPx5000CgBoardSupport::RestoreDefault() {
  if (!CBoardSupport::RestoreDefault()) return 0;
  // The chain stops at the first failure, so the later defaults are then not applied. Code 0x23 is
  // of kind 3 and needs no lock wait.
  if (!SetSyncMode(kDefaultSource) || !SetVideoSource(0, kDefaultSource) || !CgFunction176(1) || !CgFunction179(0))
    return 0;
  if (Variant()) {
    SetVideoInputContrast(0, kMid, 0, 0);
    SetVideoInputBrightness(0, kMid, 0, 0);
    SetVideoInputHue(0, kMid, 0, 0);
    SetVideoInputSaturationEx(0, 0, kMid, 0, 0);
    SetVideoInputSaturationEx(0, 1, kMid, 0, 0);
  }
  for (uint8_t n = 0; n < kFlags; n++) SetCgFlag(n, 0);
  // Value 0 becomes -2, which is nibble 0xA in bits 12-15 of the settings word.
  SetCgSignedValue(0, kDefaultSigned0);
  SetCgSignedValue(1, 0);
  return 1;
}

// The register 0x20 has no stored copy here, so it is simply set to 0. The other CG settings are
// read from the store and set again.
uint32_t CPx5000CgBoardSupport::RestoreBackedValue() {
  if (!CBoardSupport::RestoreBackedValue()) return 0;
  if (!SetCgRegister20(0)) return 0;
  uint32_t mode = 0;
  if (!CgFunction177(&mode) || !CgFunction176(mode)) return 0;
  // Cleared again because CgFunction178 leaves its argument alone without a store; otherwise the
  // first mode would be taken for the second.
  mode = 0;
  if (!CgFunction178(&mode) || !CgFunction179(mode)) return 0;
  uint32_t value = 0;
  GetCgSelect(&value);
  SetCgSelect(value);
  for (uint8_t n = 0; n < kFlags; n++) {
    // The getter leaves the value alone when the byte cannot be read, so the reset makes an
    // unreadable flag 0 instead of a copy of the flag before it.
    value = 0;
    GetCgFlag(n, &value);
    SetCgFlag(n, value);
  }
  for (uint32_t w = 0; w < 2; w++) {
    int32_t v = 0;
    GetCgSignedValue(w, &v);
    SetCgSignedValue(w, v);
  }
  return 1;
}

uint32_t CPx5000CgBoardSupport::OpenCardDevice(uint32_t first) {
  // The root device opens before its DMA channels. CloseCardDevice goes the other way round and
  // leaves the device open if the channels do not close.
  if (!CBoardSupport::OpenCardDevice(first)) return 0;
  return OpenPlxDmaChannels(m_pCgDevice, first);
}

uint32_t CPx5000CgBoardSupport::CloseCardDevice(uint32_t last) {
  if (!ClosePlxDmaChannels(m_pCgDevice, last)) return 0;
  return CBoardSupport::CloseCardDevice(last);
}

// Writes all eight blocks, 8 MB in total, before reading any of them back. A block that lands on
// the address of another one therefore shows up as a mismatch, which a write and read of one block
// at a time would miss.
uint32_t CPx5000CgBoardSupport::TestSdram() {
  if (!m_pCgDevice) return 0;
  constexpr uint32_t kWords = kSdramBlockBytes / 4;
  auto fill = [](uint32_t* words, uint32_t block) {
    // Word 5 of block 2 is 0x22200005. The index stays below 0x40000 and the block part has its
    // low 20 bits clear, so the two never mix and each word names its own place.
    for (uint32_t i = 0; i < kWords; i++) words[i] = block * kSdramBlockPattern + i;
  };
  // Both buffers before any transfer: without them nothing moves and the channel stays free.
  uint32_t* written = static_cast<uint32_t*>(sdk_pool_alloc(kSdramBlockBytes));
  uint32_t* read = static_cast<uint32_t*>(sdk_pool_alloc(kSdramBlockBytes));
  if (!written || !read) {
    pool_free(written);
    pool_free(read);
    return 0;
  }
  uint32_t result = 1;
  m_pCgDevice->LockDmaChannel(kSdramChannel);
  for (uint32_t b = 0; b < kSdramBlocks && result; b++) {
    fill(written, b);
    // The wait must finish before the next round, because the same buffer is refilled for the next
    // block. The last argument is 0 to write to the card and 1 to read from it.
    if (!m_pCgDevice->DmaTransfer(kSdramChannel, written, b * kSdramBlockBytes, kSdramBlockBytes, 0) ||
        !m_pCgDevice->WaitDmaNotification(kSdramChannel))
      result = 0;
  }
  m_pCgDevice->UnlockDmaChannel(kSdramChannel);
  if (result) {
    m_pCgDevice->LockDmaChannel(kSdramChannel);
    for (uint32_t b = 0; b < kSdramBlocks && result; b++) {
      fill(written, b);
      // Overwrites the data of the previous block, so a transfer that reports success but delivers
      // nothing fails the comparison.
      std::fill(read, read + kWords, kSdramFill);
      if (!m_pCgDevice->DmaTransfer(kSdramChannel, read, b * kSdramBlockBytes, kSdramBlockBytes, 1) ||
          !m_pCgDevice->WaitDmaNotification(kSdramChannel) ||
          !std::equal(read, read + kWords, written))
        result = 0;
    }
    m_pCgDevice->UnlockDmaChannel(kSdramChannel);
  }
  pool_free(written);
  pool_free(read);
  return result;
}

uint32_t CPx5000CgBoardSupport::CorrectPci() {
  return UpdatePciConfigBits(0x10B5, 0x8111, 0x68, 0x5000, 0xFFFF) ? 1 : 0;
}

uint32_t CPx5000CgBoardSupport::CgFunction176(uint32_t mode) {
  if (CBoardEeprom* store = store_for_write()) store->SetSetting59(mode);
  // A mode above 3 does not fit the two control bits and leaves the FPGA as it was.
  if (mode <= kLastModeA && m_pCgFpga) m_pCgFpga->SelectCgModeA(mode);
  return 1;
}

uint32_t CPx5000CgBoardSupport::CgFunction177(uint32_t* mode) {
  if (m_pEeprom && mode) m_pEeprom->GetSetting59(mode);
  return 1;
}

uint32_t CPx5000CgBoardSupport::CgFunction178(uint32_t* mode) {
  if (m_pEeprom && mode) m_pEeprom->GetSetting70(mode);
  return 1;
}

uint32_t CPx5000CgBoardSupport::CgFunction179(uint32_t mode) {
  // Modes outside 1 to 5 select 0 in the FPGA, while the store receives the mode as given.
  if (m_pCgFpga) m_pCgFpga->SelectCgModeB(mode >= 1 && mode <= kLastModeB ? mode : 0);
  if (CBoardEeprom* store = store_for_write()) store->SetSetting70(mode);
  return 1;
}

uint32_t CPx5000CgBoardSupport::GetCgRegister20(uint32_t* value) {
  if (m_pCgFpga && value) m_pCgFpga->ReadRegister20(value);
  return 1;
}

uint32_t CPx5000CgBoardSupport::SetCgRegister20(uint32_t value) {
  m_uiCgRegister20 = value;
  if (m_pCgFpga) m_pCgFpga->WriteRegister20(value);
  return 1;
}

uint32_t CPx5000CgBoardSupport::LoadCgRegister4C(uint32_t value) {
  if (m_pCgFpga) m_pCgFpga->LoadRegister4C(value);
  return 1;
}

uint32_t CPx5000CgBoardSupport::SetCgSelect(uint32_t value) {
  // Wraps instead of clamping: 5 becomes 1. The EEPROM class would clamp 5 to 3, so reducing it
  // first keeps register and store equal.
  const uint32_t v = value % kSelects;
  if (m_pCgFpga) m_pCgFpga->SetRegister64Select(v);
  // store_for_write() serves here as the test whether saving is on; the write goes through
  // m_pCgEeprom, whose class has the CG bytes.
  if (store_for_write() && m_pCgEeprom) m_pCgEeprom->SetStoredSelect(v);
  return 1;
}

uint32_t CPx5000CgBoardSupport::GetCgSelect(uint32_t* value) {
  if (m_pCgEeprom) m_pCgEeprom->GetStoredSelect(value);
  return 1;
}

uint32_t CPx5000CgBoardSupport::SetCgFlag(uint8_t index, uint32_t on) {
  // The FPGA and the EEPROM both limit the index to 6 and the value to 1, so they hold the same
  // flag for any input.
  if (m_pCgFpga) m_pCgFpga->SetRegister64Flag(index, on);
  if (store_for_write() && m_pCgEeprom) m_pCgEeprom->SetStoredFlag(index, on);
  return 1;
}

uint32_t CPx5000CgBoardSupport::GetCgFlag(uint8_t index, uint32_t* on) {
  if (m_pCgEeprom) m_pCgEeprom->GetStoredFlag(index, on);
  return 1;
}

uint32_t CPx5000CgBoardSupport::SetCgSignedValue(uint32_t which, int32_t value) {
  if (m_pCgFpga) m_pCgFpga->SetRegister64SignedValue(which, value);
  if (store_for_write() && m_pCgEeprom) m_pCgEeprom->SetStoredSignedValue(which, value);
  return 1;
}

uint32_t CPx5000CgBoardSupport::GetCgSignedValue(uint32_t which, int32_t* value) {
  // Reads the stored value, not the register. Without a store, or when the byte cannot be read,
  // the argument stays as it was and the result is still 1.
  if (m_pCgEeprom) m_pCgEeprom->GetStoredSignedValue(which, value);
  return 1;
}

}  // namespace iosdk
