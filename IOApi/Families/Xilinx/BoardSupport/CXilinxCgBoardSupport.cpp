/*
 * Runs what two CG cards share: the start-up checks, the output controls, the restore of stored
 * settings and the playback of CG frames. The start-up steps settle the board type and versions
 * first, and the default picture controls depend on that type. A restore runs the I/O base first
 * and then pushes each CG setting back through its own setter. A frame passes from the ring's
 * write number through one or two DMA transfers into a card slot, and the ring advances only when
 * the transfers succeed.
 */
#include "IOApi/Families/Xilinx/BoardSupport/CXilinxCgBoardSupport.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// How an output mode lays a CG frame into its slot.
enum class CgLayout { kNone, kSplit, kWhole };

constexpr uint32_t kNeutral = 128;
constexpr uint8_t kDefaultChroma = 50;
constexpr uint32_t kDefaultCgValue = 130;
constexpr uint32_t kDefaultPhase = 512;

// Modes in neither group, such as 20 or 40, give kNone, and WriteOneVideoFrame then refuses the
// frame. A mode added to the card needs an entry here before it can play CG frames.
CgLayout LayoutOf(uint32_t mode) {
  if (mode == 0 || mode == 1 || (mode >= 10 && mode <= 16)) return CgLayout::kSplit;
  if ((mode >= 30 && mode <= 37) || (mode >= 42 && mode <= 44)) return CgLayout::kWhole;
  return CgLayout::kNone;
}

}  // namespace

CXilinxCgBoardSupport::CXilinxCgBoardSupport(const XilinxModelRow& row, uint32_t cardNumber,
                                             CXilinxModelCardDevice* device, CXilinxCgFpga* fpga,
                                             CCardLockSet* lockSet, CBoardEeprom* store,
                                             CXilinxSpiFlashProgrammer* flash, void* auxComponent,
                                             CDmaRequestQueue* dmaQueue)
    : CXilinxModelBoardSupport(row, cardNumber, device, fpga, lockSet, store, flash, auxComponent, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr, nullptr, nullptr, dmaQueue),
      m_pCgDevice(device),
      m_pCgFpga(fpga) {
  m_uiBoardType = row.type;
  m_strCgWriteEventName.Format("%sMainFuncWriteCardFieldEvent%d", "", cardNumber);
}

CXilinxCgBoardSupport::~CXilinxCgBoardSupport() {}

uint32_t CXilinxCgBoardSupport::CgFunction176(uint32_t value) {
  if (CBoardEeprom* store = store_for_write()) store->SetSetting59(value);
  // A value above 3 reaches the store call but not the register, which keeps its earlier select.
  if (value <= kMaxSelectA && m_pCgFpga) m_pCgFpga->WriteCgControlSelectA(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::CgFunction177(uint32_t* value) {
  // Without a store the caller's variable stays as it was, so callers set it beforehand, as
  // RestoreBackedValue does with 0.
  if (m_pEeprom && value) m_pEeprom->GetSetting59(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::CheckCardTypeAndVersion(const char* boxName) {
  const char* model = ModelPrefix();
  uint32_t type = 0;
  if (m_pFpga) m_pFpga->GetCardType(&type);
  // A wrong type is fatal only with hardware present. Without hardware the row's type is taken
  // instead, so that later comparisons of m_uiBoardType with the row still match.
  if (type != Row().type) {
    if (!m_uiNoHardware) {
      g_SdkLogger.WriteFormat("%s GetCardType Failed:Read  0x%x", model, type);
      return 0;
    }
    type = Row().type;
  }
  m_uiBoardType = type;
  // The ceiling itself is refused: 0x603ff passes and 0x60400 does not.
  if (m_uiFpgaVersion >= kFpgaCeiling) {
    CString text;
    text.Format("%s\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", boxName,
                m_uiFpgaVersion, kFpgaCeiling);
    AfxMessageBox(text);
    return 0;
  }
  uint32_t version = 0;
  if (!GetCardVersion(&version)) {
    g_SdkLogger.WriteFormat("%s CardDeviceInitial Failed:GetCardVersion", model);
    return 0;
  }
  m_uiCardVersion = version;
  m_uiCardVersion2 = version;
  return 1;
}

uint32_t CXilinxCgBoardSupport::InitialIoBase() {
  if (XilinxIoCardBoardSupport::CardDeviceInitial()) return 1;
  g_SdkLogger.WriteFormat("%s XilinxIoCardBoardSupport CardDeviceInitial Failed", ModelPrefix());
  return 0;
}

void CXilinxCgBoardSupport::StartCgOutput() {
  if (m_pCgFpga) {
    // The select is switched off before it is switched on, so the enable follows a disable even if
    // it was already on.
    m_pCgFpga->DisableSourceSelect();
    m_pCgFpga->EnableSourceSelect();
  }
  SetOutputChannelEnable(0, 1);
  Sleep(kStartupPauseMs);
  if (m_pCgFpga) m_pCgFpga->WriteStartupControl();
}

void CXilinxCgBoardSupport::RestoreCgControls() {
  // The type is 0 until CheckCardTypeAndVersion has run. Called earlier than that, this skips the
  // picture controls but still sets the chroma, CG value and phases below.
  if (m_uiBoardType == Row().type) {
    SetChannelContrast(0, kNeutral, 0);
    SetChannelBrightness(0, kNeutral, 0);
    SetChannelHue(0, kNeutral, 0);
    SetChannelSaturationEx(0, 0, kNeutral, 0);
    SetChannelSaturationEx(0, 1, kNeutral, 0);
  }
  SetChromaPhase(kDefaultChroma);
  SetCgOption85(kDefaultCgValue);
  SetLinePhase(kDefaultPhase);
  SetFieldPhase(kDefaultPhase);
}

uint32_t CXilinxCgBoardSupport::RestoreBackedValue() {
  if (!XilinxIoCardBoardSupport::RestoreBackedValue()) {
    g_SdkLogger.WriteFormat("%s RestoreBackedValue failed!!", ModelPrefix());
    return 0;
  }
  // This also clears m_uiCgValue, so a CG value set before the restore does not survive it.
  if (!SetCgValue(0)) return 0;
  uint32_t select = 0;
  // Reading and writing back is how the stored select reaches the FPGA, as the getter only touches
  // the store.
  if (!CgFunction177(&select) || !CgFunction176(select)) return 0;
  if (!CgFunction178(&select) || !CgFunction179(select)) return 0;
  uint32_t value = 0;
  GetChromaPhase(&value);
  SetChromaPhase(static_cast<uint8_t>(value));
  // The pair has two numbers: what GetCgOption84 reads is what SetCgOption85 takes.
  GetCgOption84(&value);
  SetCgOption85(value);
  GetLinePhase(&value);
  SetLinePhase(value);
  GetFieldPhase(&value);
  SetFieldPhase(value);
  return 1;
}

// The status pointer must not be null, since it is written without a test. For a source above 2 it
// is left untouched and the caller has to handle the request itself.
bool CXilinxCgBoardSupport::AnalogInputStatus(uint32_t source, uint32_t* status) {
  if (source == 0 || source == 1) {
    *status = m_pAdv7181 ? m_pAdv7181->GetLockStatus() : 0;
    return true;
  }
  if (source != 2) return false;
  uint32_t stored = 0;
  if (m_pEeprom) m_pEeprom->GetVideoMode(0, &stored);
  // Stored modes 0 and 1 use the standard lock and higher ones the HD lock. With no store the mode
  // stays 0, so the standard lock is read.
  if (m_pAdv7181)
    *status = stored <= 1 ? m_pAdv7181->GetLockStatus() : m_pAdv7181->GetHdLockStatus();
  else
    *status = 0;
  return true;
}

uint32_t CXilinxCgBoardSupport::SetAudioSource(uint32_t channel, uint32_t source) {
  return SetAudioSourceAfterCodec(m_pCs4265, channel, source);
}

uint32_t CXilinxCgBoardSupport::ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
  if (request == nullptr) return 0;
  // A codec request ends here even when there is no codec; it is not passed on to the base.
  if (IsCodecRequest(request)) return m_pCs4265 ? CodecRegisterAccess(*m_pCs4265, request) : 0;
  return CXilinxBoardSupport::ChipRegisterAccess(request, count);
}

uint32_t CXilinxCgBoardSupport::RestoreDefaultChecked() { return RestoreDefault() != 0 ? 1 : 0; }

uint32_t CXilinxCgBoardSupport::SetCgPointer(void* pointer) {
  if (m_pCgFpga) m_pCgFpga->SetCgPointerHook(pointer);
  return 1;
}

uint32_t CXilinxCgBoardSupport::SetCgValue(uint32_t value) {
  // The value is kept even without an FPGA, and the call still reports 1.
  m_uiCgValue = value;
  if (m_pCgFpga) m_pCgFpga->SetCgValueHook(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::SetCgSelect(uint32_t value) {
  if (m_pCgFpga) m_pCgFpga->SetCgSelectHook(value);
  return 1;
}

uint32_t CXilinxCgBoardSupport::WriteOneVideoFrame(const void* frame, uint32_t size, uint32_t channel) {
  const char* model = ModelPrefix();
  if (IsVideoPlaybackBufferFull(channel)) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed,full ", model);
    return 0;
  }
  // An empty buffer is only traced.
  IsVideoPlaybackBufferEmpty(channel);
  uint32_t slot = 0;
  if (!GetVideoPlaybackBufferWriteNo(&slot, channel)) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed, GetVideoPlaybackBufferWriteNo", model);
    return 0;
  }
  // The slot number comes from the card and selects the DMA target, so anything outside 0 to 7 is
  // stopped before a transfer.
  if (slot >= kSlots) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed, PlaybackBufferWriteNo %d", model, slot);
    return 0;
  }
  // A frame never runs past its slot (so neither does its first part into the key plane).
  const CgLayout layout = LayoutOf(m_uiOutputMode);
  // Two thirds of the frame are picture and one third is key. A 1280x720 frame of 2,764,800 bytes
  // splits into 1,843,200 and 921,600. The division comes first, so the size has to be a multiple
  // of 3 for the two parts to cover the whole frame.
  const uint32_t first = size / 3 * 2;
  if (frame == nullptr || m_pCgDevice == nullptr || size > kSlotBytes || layout == CgLayout::kNone) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed,DmaTransfer ", model);
    return 0;
  }
  void* bytes = const_cast<void*>(frame);
  uint32_t written = 0;
  {
    // The inner block ends the lock before the logging and the ring advance below.
    CSingleLock lock(&m_csBoard, TRUE);
    if (layout == CgLayout::kWhole) {
      // Whole-layout frames already have their key plane at the right place: 1920x1080 gives
      // 4,147,200 picture bytes, which is just where the key plane belongs, so one transfer is
      // enough.
      written = m_pCgDevice->DmaTransfer(0, bytes, slot, size, 1);
    } else {
      // The key plane is sent only if the picture went through, and both must succeed for the
      // frame to count.
      written = m_pCgDevice->DmaTransfer(0, bytes, slot, first, 1) &&
                        m_pCgDevice->TransferSecondPart(0, static_cast<uint8_t*>(bytes) + first, slot, size / 3, 1)
                    ? 1
                    : 0;
    }
  }
  if (!written) {
    g_SdkLogger.WriteFormat("%s :WriteOneVideoFrame Failed,DmaTransfer ", model);
    return 0;
  }
  // After a failure this is not reached, so the write number stays and the next frame goes to the
  // same slot.
  AdvanceVideoPlaybackBuffer(channel);
  return 1;
}

}  // namespace iosdk
