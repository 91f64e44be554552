// Board support: construction, the FPGA and device forwards, card initialisation, device opening
// and versions.
#include "IOApi/Card/CBoardSupport.h"

#include "Runtime/runtime.h"
#include "IOApi/Chips/CVideoDecoderChip.h"
#include "IOApi/Chips/CVideoEncoderChip.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Bus/CCardDeviceBase.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Bus/CWindowCardDevice.h"
#include "IOApi/Bus/CFpgaBase.h"

namespace iosdk {

namespace {

// Board version of an EEPROM that was never written.
constexpr uint32_t kUnwrittenVersion = 0xFFFFFFFF;
// Card version the board support starts from when the store holds none.
constexpr uint32_t kDefaultCardVersion = 0x10000;
// From this card version on the FPGA window (BAR 3) is mapped separately and unmapped at close.
constexpr uint32_t kSeparateFpgaWindowVersion = 0x10301;
constexpr uint32_t kCardMemoryBar = 2;
constexpr uint32_t kFpgaBar = 3;
// Enabling, registering, waiting and disabling must all name the same line, so they share this
// constant.
constexpr uint32_t kLocalInterruptLine = 1;
// Pause after OpenCardDevice has opened the device; the window devices use the shorter one below.
constexpr uint32_t kOpenSettleMs = 200;
constexpr uint32_t kWindowOpenSettleMs = 50;
// Value of FPGA register 0x28 after the initialisation.
constexpr uint32_t kRegister28Initial = 120;

}  // namespace

// Keeps the pointers as given, and each may be null, which is why the methods test them before
// use. The card version comes from the lock set when there is one; otherwise it starts at 0x10000.
CBoardSupport::CBoardSupport(uint32_t cardIndex, CCardDeviceBase* device, CFpgaBase* fpga, CCardLockSet* lockSet,
                             CBoardEeprom* eeprom, CVideoDecoderChip* decoder0, CVideoDecoderChip* decoder1,
                             CVideoDecoderChip* decoder2, CVideoDecoderChip* decoder3, CVideoEncoderChip* encoder0,
                             CVideoEncoderChip* encoder1, CVideoEncoderChip* encoder2, CVideoEncoderChip* encoder3,
                             CCardComponent* audioIn0, CCardComponent* audioIn1, CCardComponent* audioIn2,
                             CCardComponent* audioIn3, CChipTestInterface* audioOut0, CChipTestInterface* audioOut1,
                             CChipTestInterface* audioOut2, CChipTestInterface* audioOut3, CFlashProgrammer* flash)
    : m_pDevice(device),
      m_pFpga(fpga),
      m_pLockSet(lockSet),
      m_pEeprom(eeprom),
      m_pFlash(flash),
      m_pDecoders{decoder0, decoder1, decoder2, decoder3},
      m_pEncoders{encoder0, encoder1, encoder2, encoder3},
      m_pAudioInputs{audioIn0, audioIn1, audioIn2, audioIn3},
      m_pAudioOutputs{audioOut0, audioOut1, audioOut2, audioOut3},
      m_uiCardIndex(cardIndex),
      m_uiCardVersion(lockSet != nullptr ? lockSet->m_uiVersion : kDefaultCardVersion) {}

// Deletes none of the borrowed components, and neither unmaps nor closes the device: that is the
// work of CloseCardDevice.
CBoardSupport::~CBoardSupport() {}

uint32_t CBoardSupport::OpenDevice(CString /*name*/) { return 1; }

// Sets the flag on whichever components exist; the decoder and encoder chips are not told. In this
// object the flag lets OpenCardDevice accept a card index beyond the device count.
uint32_t CBoardSupport::EnableSimulation() {
  m_uiNoHardware = 1;
  if (m_pLockSet) m_pLockSet->m_uiNoHardware = 1;
  if (m_pDevice) m_pDevice->m_uiNoHardware = 1;
  if (m_pFpga) m_pFpga->m_uiNoHardware = 1;
  if (m_pEeprom) m_pEeprom->m_NoHardware = 1;
  return 1;
}

// ---- FPGA forwards ------------------------------------------------------------------------------

uint32_t CBoardSupport::EnableCardInterrupt() { return m_pFpga ? m_pFpga->SetControlABit1() : 0; }
// As in most of these forwards, a missing FPGA gives 0, which the caller cannot tell from a failed
// call.
uint32_t CBoardSupport::DisableCardInterrupt() { return m_pFpga ? m_pFpga->ClearControlABit1() : 0; }
uint32_t CBoardSupport::SetControlBit13() { return m_pFpga ? m_pFpga->SetControlABit13() : 0; }
// The playback-channel pair switches the channel's audio capture block.
uint32_t CBoardSupport::StartPlaybackChannel(uint32_t channel) {
  return m_pFpga ? m_pFpga->StartAudioCapture(channel) : 0;
}
uint32_t CBoardSupport::StopPlaybackChannel(uint32_t channel) {
  return m_pFpga ? m_pFpga->StopAudioCapture(channel) : 0;
}
uint32_t CBoardSupport::StopCaptureChannel(uint32_t channel) {
  return m_pFpga ? m_pFpga->StopVideoCapture(channel) : 0;
}
uint32_t CBoardSupport::StartCaptureChannel(uint32_t channel) {
  return m_pFpga ? m_pFpga->StartVideoCapture(channel) : 0;
}
uint32_t CBoardSupport::SetControlBit19() { return m_pFpga ? m_pFpga->SetControlABit19() : 0; }
uint32_t CBoardSupport::ClearControlBit19() { return m_pFpga ? m_pFpga->ClearControlABit19() : 0; }
uint32_t CBoardSupport::GetFpgaStatusWord(uint32_t* word) {
  return (m_pFpga && word) ? m_pFpga->GetFpgaStatusWord(word) : 0;
}
uint32_t CBoardSupport::WriteRegister28(uint32_t value) {
  return m_pFpga ? m_pFpga->WriteOptionRegister28(value) : 0;
}
uint32_t CBoardSupport::SetControlBit29() { return m_pFpga ? m_pFpga->SetControlABit29() : 0; }
uint32_t CBoardSupport::ClearControlBit29() { return m_pFpga ? m_pFpga->ClearControlABit29() : 0; }
uint32_t CBoardSupport::GetCardType(uint32_t* type) { return (m_pFpga && type) ? m_pFpga->GetCardType(type) : 0; }
uint32_t CBoardSupport::PulseCgControl() { return m_pFpga ? m_pFpga->PulseControlABit2() : 0; }
// The state word is not written: the bit is the result.
uint32_t CBoardSupport::GetCgControlState(uint32_t* /*state*/) { return m_pFpga ? m_pFpga->IsStatusBit0Set() : 0; }
uint32_t CBoardSupport::EnableVideoLoopback(uint32_t /*channel*/) {
  return m_pFpga ? m_pFpga->EnableVideoLoopback() : 0;
}
uint32_t CBoardSupport::DisableVideoLoopback(uint32_t /*channel*/) {
  return m_pFpga ? m_pFpga->DisableVideoLoopback() : 0;
}
// Answers 1 even without an FPGA, unlike the forwards around it.
uint32_t CBoardSupport::SetControlDBit12(uint32_t value) {
  if (m_pFpga) m_pFpga->WriteControlDBit12(value);
  return 1;
}
uint32_t CBoardSupport::ForwardFpga100(uint32_t value) { return m_pFpga ? m_pFpga->WriteControlBBit23(value) : 0; }
// 0 means either a clear bit or no FPGA.
uint32_t CBoardSupport::GetStatusBit4() { return m_pFpga ? m_pFpga->IsStatusBit4Set() : 0; }
// Bit 1 of the root map's status register.
uint32_t CBoardSupport::ForwardFpga33() {
  if (m_pFpga == nullptr) return 0;
  uint32_t bit = 0;
  m_pFpga->GetRegisterBit(fpga_root::kStatus, 1, &bit);
  return bit != 0 ? 1 : 0;
}
// The root map has no such operation: nothing to do.
uint32_t CBoardSupport::FpgaFunction208(uint32_t /*value*/) { return 1; }

// ---- device forwards ----------------------------------------------------------------------------

uint32_t CBoardSupport::ResetDevice() { return m_pDevice ? m_pDevice->ResetCard() : 0; }

// The line is enabled before the notification is registered on it, and 1 needs both steps to
// succeed.
uint32_t CBoardSupport::RegisterCardInterrupt() {
  if (m_pDevice == nullptr || !m_pDevice->EnableLocalInterrupt(kLocalInterruptLine)) return 0;
  return m_pDevice->RegisterLocalNotification(kLocalInterruptLine) ? 1 : 0;
}

// Opens an existing event and never creates one: an unknown name gives a null handle. The caller
// owns the handle and gives it back through CloseNamedEvent.
HANDLE CBoardSupport::OpenNamedEvent(LPCWSTR name) { return OpenEventW(0x1F0003, FALSE, name); }
uint32_t CBoardSupport::CloseNamedEvent(HANDLE event) { return CloseHandle(event) ? 1 : 0; }

uint32_t CBoardSupport::GetCardMemoryAddress(uint64_t* address) {
  if (address == nullptr) return 0;
  *address = m_ullCardMemoryAddress;
  return 1;
}

uint32_t CBoardSupport::InitDmaOffset() { return m_pDevice ? m_pDevice->QueryChannelBuffers() : 0; }

uint32_t CBoardSupport::SetDeviceHandle(HANDLE handle) {
  if (m_pDevice == nullptr) return 0;
  m_pDevice->SetHandle(handle);
  return 1;
}

// The first word also steers UnmapPciBar: from 0x10301 on, the FPGA window is unmapped separately.
uint32_t CBoardSupport::SetCardVersionWords(uint32_t value) {
  m_uiCardVersion = value;
  m_uiCardVersion2 = value;
  return 1;
}

uint32_t CBoardSupport::GetInputVideoFormat(uint32_t channel, uint32_t* width, uint32_t* height, uint8_t* rate,
                                            uint32_t* interlaced) {
  // Guards the four-entry arrays; the outputs stay untouched on this path.
  if (channel >= 4) return 0;
  // Each output is optional. Until something updates the arrays, a channel reports 1920x1080, 60
  // frames, progressive.
  if (width) *width = m_auiInputWidth[channel];
  if (height) *height = m_auiInputHeight[channel];
  if (rate) *rate = m_aucInputRate[channel];
  if (interlaced) *interlaced = m_auiInputInterlaced[channel];
  return 1;
}

// ---- card initialisation --------------------------------------------------------------------

uint32_t CBoardSupport::CardDeviceInitial() {
  // Comes before the control-bit calls below, so that they run with the register addresses already
  // set.
  if (m_pFpga) {
    uint32_t a = 0, b = 0, c = 0, d = 0;
    // Without a device both ids are 0, and the addresses are looked up for that pair.
    const uint32_t vendor = m_pDevice ? m_pDevice->m_uiSubsystemVendorId : 0;
    const uint32_t id = m_pDevice ? m_pDevice->m_uiSubsystemId : 0;
    m_pFpga->GetControlRegisterAddresses(vendor, id, &a, &b, &c, &d);
    m_pFpga->SetControlRegisterAddresses(a, b, c, d);
  }
  SetControlBit13();
  SetControlBit19();
  SetControlBit29();
  if (m_pFpga) m_pFpga->PulseControlABit14();
  // Decoder 0 twice: its first initialisation does not always take.
  if (m_pDecoders[0]) m_pDecoders[0]->Initial();
  for (CVideoDecoderChip* chip : m_pDecoders)
    if (chip) chip->Initial();
  for (CVideoEncoderChip* chip : m_pEncoders)
    if (chip) chip->Initial();
  // Goes through the virtual method, so a derived board's override receives the 120.
  WriteRegister28(kRegister28Initial);
  // The results of the steps above are not collected: 1 does not prove that every chip came up.
  return 1;
}

// Turns the card interrupt off before touching the chips, then takes encoders before decoders, the
// reverse of CardDeviceInitial.
uint32_t CBoardSupport::CardDeviceUninitial() {
  DisableCardInterrupt();
  for (CVideoEncoderChip* chip : m_pEncoders)
    if (chip) chip->Uninitial();
  for (CVideoDecoderChip* chip : m_pDecoders)
    if (chip) chip->Uninitial();
  // Only cards opened with their relays on have them switched off here; the others keep their
  // relay state.
  if (m_uiRelayEnabled) {
    for (uint32_t channel = 0; channel < 4; ++channel) SetRelay(channel, 0);
    for (uint32_t channel = 0; channel < 4; ++channel) SetAudioRelay(channel, 0);
  }
  return 1;
}

// ---- device opening -----------------------------------------------------------------------------

uint32_t CBoardSupport::OpenCardDevice(uint32_t reset) {
  if (m_pDevice == nullptr) return 0;
  uint32_t count = 0;
  if (!m_pDevice->GetDeviceCount(&count)) return 0;
  // The index counts from 0: with one card present, index 1 gives 2 > 1 and fails. No-hardware
  // mode skips this check.
  if (m_uiCardIndex + 1 > count && m_uiNoHardware == 0) return 0;
  // The card has to be found before OpenCard. Each failing step ends the open with 0, before the
  // settle pause.
  if (!m_pDevice->FindCard(m_uiCardIndex)) return 0;
  m_pDevice->m_uiCardIndex = m_uiCardIndex;
  if (!m_pDevice->OpenCard()) return 0;
  return finish_open(m_pDevice, reset, kOpenSettleMs);
}

uint32_t CBoardSupport::finish_open(CCardDeviceBase* device, uint32_t reset, uint32_t settleMs) {
  m_uiDeviceCardCode = device->m_uiDeviceCardCode;
  if (m_pLockSet) m_pLockSet->m_uiBoardValue = m_uiDeviceCardCode;
  // Reset comes before the pause, so the pause covers the reset too. Its result is not checked.
  if (reset != 0) device->ResetCard();
  // Blocks the calling thread for the full time, also when no reset was asked for.
  Sleep(settleMs);
  return 1;
}

uint32_t CBoardSupport::open_window_device(CWindowCardDevice* device, uint32_t reset) {
  if (device == nullptr) return 0;
  // A failed TryOpen ends the attempt before Open is called. Both get the same index and card
  // type.
  if (!device->TryOpen(m_uiCardIndex, m_uiCardType)) return 0;
  if (!device->Open(m_uiCardIndex, m_uiCardType)) return 0;
  return finish_open(device, reset, kWindowOpenSettleMs);
}

uint32_t CBoardSupport::close_window_device(CWindowCardDevice* device, uint32_t last) {
  if (device == nullptr) return 0;
  // Works through m_pDevice. Its result is not looked at, so the device is closed even when
  // unmapping fails.
  UnmapPciBar(last);
  return device->CloseCard() ? 1 : 0;
}

uint32_t CBoardSupport::CloseCardDevice(uint32_t last) {
  if (m_pDevice == nullptr) return 0;
  UnmapPciBar(last);
  // Unlike the unmapping, this step must succeed: otherwise the method returns 0 without having
  // called CloseCard.
  if (!m_pDevice->DisableLocalInterrupt(kLocalInterruptLine)) return 0;
  return m_pDevice->CloseCard();
}

uint32_t CBoardSupport::MapPciBar() {
  if (m_pDevice == nullptr) return 0;
  uint64_t address = 0;
  // The card-memory window is required. If it fails, nothing further is mapped and the old address
  // is kept.
  if (!m_pDevice->MapBar(kCardMemoryBar, &address)) return 0;
  m_ullCardMemoryAddress = address;
  // Cleared so that the FPGA window's call does not start with the card-memory address.
  address = 0;
  const uint32_t fpgaMapped = m_pDevice->MapBar(kFpgaBar, &address);
  if (m_pFpga) {
    // The FPGA window is optional: without it the base becomes null and register access goes
    // through the device. A base left from an earlier mapping is replaced either way.
    m_pFpga->m_register_base = fpgaMapped ? reinterpret_cast<volatile ULONG*>(static_cast<uintptr_t>(address)) : nullptr;
  }
  // The result reports this last mapping only; a failed FPGA window does not show in it.
  return m_pDevice->MapRegisterBar();
}

uint32_t CBoardSupport::UnmapPciBar(uint32_t /*last*/) {
  if (m_pDevice == nullptr) return 0;
  // The steps run in a fixed order and stop at the first failure, leaving the later windows
  // mapped.
  if (!m_pDevice->UnmapBar(&m_ullCardMemoryAddress)) return 0;
  // Uses the version held now, which GetBoardVersion, GetCardVersion and SetCardVersionWords can
  // change after the mapping.
  if (m_uiCardVersion >= kSeparateFpgaWindowVersion && m_pFpga) {
    // UnmapBar takes a 64-bit word, so it works on a copy of the pointer; the pointer itself has
    // to be cleared by hand afterwards.
    uint64_t window = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(m_pFpga->m_register_base));
    if (!m_pDevice->UnmapBar(&window)) return 0;
    // The register path falls back to the device once the window is gone.
    m_pFpga->m_register_base = nullptr;
  }
  return m_pDevice->UnmapRegisterBar();
}

// ---- versions ----------------------------------------------------------------------------------

uint32_t CBoardSupport::GetCardVersion(uint32_t* version) {
  uint32_t v = 0;
  if (!GetBoardVersion(&v)) return 0;
  // GetBoardVersion of this class already replaces an unwritten version with m_uiCardVersion. The
  // marker gets this far only if that word holds it too, and then 0x10000 is used.
  if (v == kUnwrittenVersion) v = kDefaultCardVersion;
  if (version) *version = v;
  m_uiCardVersion = v;
  return 1;
}

uint32_t CBoardSupport::GetBoardVersion(uint32_t* version) {
  // Preset to the unwritten pattern, so a missing store, or a read that delivers nothing, counts
  // as unwritten.
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (m_pEeprom) m_pEeprom->GetBoardVersion(bytes);
  // Lowest byte first: 01 03 01 00 gives 0x00010301.
  uint32_t v = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
               static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  if (v == kUnwrittenVersion) v = m_uiCardVersion;
  if (version) *version = v;
  // A read has a side effect: the version is kept, and UnmapPciBar decides by it.
  m_uiCardVersion = v;
  return 1;
}

uint32_t CBoardSupport::SetBoardVersion(uint32_t version) {
  if (m_pEeprom == nullptr) return 0;
  // The top byte is stored as 0, so only 24 bits survive: 0x12345678 reads back as 0x00345678. It
  // also means a stored version can never equal the unwritten marker.
  const uint8_t bytes[4] = {static_cast<uint8_t>(version), static_cast<uint8_t>(version >> 8),
                            static_cast<uint8_t>(version >> 16), 0};
  m_pEeprom->SetBoardVersion(bytes);
  // The last byte written is 0, so if the read delivers nothing, the 0xFF left here fails the
  // comparison.
  uint8_t back[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  m_pEeprom->GetBoardVersion(back);
  // Success rests on this read-back, not on the result of the write. m_uiCardVersion keeps its old
  // value until the next version read.
  for (int i = 0; i < 4; ++i)
    if (back[i] != bytes[i]) return 0;
  return 1;
}

uint32_t CBoardSupport::SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
  return m_pEeprom ? m_pEeprom->SetBoardIdentity(a, b, c, d, e) : 0;
}

uint32_t CBoardSupport::GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
  return m_pEeprom ? m_pEeprom->GetBoardIdentity(a, b, c, d, e) : 0;
}

uint32_t CBoardSupport::GetSerialNumber(uint32_t* serial) {
  uint32_t a = 0, b = 0, c = 0, d = 0, e = 0;
  if (!GetBoardIdentity(&a, &b, &c, &d, &e)) return 0;
  // Takes the upper half of `d` and adds `e`: 0x12345678 and 9 give 0x12340009. An `e` above
  // 0xFFFF would carry into the upper half.
  if (serial) *serial = (d & 0xFFFF0000u) + e;
  return 1;
}

uint32_t CBoardSupport::GetFpgaVersion(uint32_t* version) {
  // On failure the version kept from an earlier call stays as it was; the driver version and
  // chip-set type below follow the same rule.
  if (m_pFpga == nullptr || version == nullptr || !m_pFpga->GetFpgaVersion(version)) return 0;
  m_uiFpgaVersion = *version;
  return 1;
}

uint32_t CBoardSupport::GetDriverVersion(uint32_t* version) {
  if (m_pDevice == nullptr || version == nullptr || !m_pDevice->GetDriverVersion(version)) return 0;
  m_uiDriverVersion = *version;
  return 1;
}

uint32_t CBoardSupport::GetMainBoardChipSetType(uint32_t* type) {
  if (m_pDevice == nullptr || type == nullptr || !m_pDevice->GetMainBoardChipSetType(type)) return 0;
  m_uiChipSetType = *type;
  return 1;
}

// ---- interrupt waits ----------------------------------------------------------------------------

uint32_t CBoardSupport::WaitCardInterrupt() {
  if (m_pDevice == nullptr || !m_pDevice->EnableLocalInterrupt(kLocalInterruptLine)) return 0;
  if (!m_pDevice->WaitLocalNotification(kLocalInterruptLine)) return 0;
  // The pulse follows only a completed wait, and its result is the method's: without an FPGA the
  // answer is 0 even though the interrupt arrived.
  return m_pFpga ? m_pFpga->PulseControlABit21() : 0;
}

uint32_t CBoardSupport::WaitCardNotification() {
  if (m_pDevice == nullptr) return 0;
  // Registration happens once per object. The flag is set only after success, so a failed attempt
  // is repeated on the next call.
  if (m_uiNotificationRegistered == 0) {
    EnableCardInterrupt();
    if (!m_pDevice->RegisterNotification(0)) return 0;
    m_uiNotificationRegistered = 1;
  }
  // Enabled again before every wait, not just on the first call.
  if (!m_pDevice->EnableLocalInterrupt(kLocalInterruptLine)) return 0;
  if (!m_pDevice->WaitNotification(0)) return 0;
  return m_pFpga ? m_pFpga->PulseControlABit21() : 0;
}

}  // namespace iosdk
