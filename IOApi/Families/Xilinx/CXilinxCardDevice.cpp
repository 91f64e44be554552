/*
 * Moves data between host buffers and card memory by DMA and keeps the handles this needs. Opening
 * creates one notify event per direction and registers both with the side device; a transfer then
 * resets its event, describes the buffer to the side device, rings the card's doorbell and waits
 * for the event. DmaTransfer turns a kind and slot into a card address on top of this and records
 * the slot in the counters. Both directions share one stop register, and nothing here locks, so
 * transfers must not overlap.
 */
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"

#include "Runtime/runtime.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Core/IoApiTypes.h"

namespace iosdk {

namespace {

constexpr uint32_t kRegFpgaReset = 0x6004;
// DMA registers: descriptor addresses, doorbells, stop.
constexpr uint32_t kRegCaptureDescriptor = 0x1008;
constexpr uint32_t kRegPlaybackDescriptor = 0x1018;
constexpr uint32_t kRegCaptureDoorbell = 0x1000;
constexpr uint32_t kRegPlaybackDoorbell = 0x1010;
constexpr uint32_t kRegDmaStop = 0x1020;
constexpr uint32_t kDoorbellStart = 0x80000001;
// The longest a transfer may take before it counts as failed.
constexpr DWORD kDmaWaitMs = 80;

// Card memory: video frames of 5,184,000 bytes, capture from 0 and playback from 41,472,000;
// audio blocks of 30,720 bytes, capture from 82,944,000 and playback from 83,189,760.
constexpr uint32_t kVideoSlotBytes = 5184000;
// Eight video slots after the capture area: 8 * 5,184,000 = 41,472,000.
constexpr uint32_t kVideoToCardBase = 41472000;
constexpr uint32_t kAudioSlotBytes = 30720;
constexpr uint32_t kAudioFromCardBase = 82944000;
// Eight audio slots after the audio capture area: 82,944,000 + 8 * 30,720 = 83,189,760.
constexpr uint32_t kAudioToCardBase = 83189760;

uint32_t user_address(void* buffer) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer)); }

}  // namespace

CXilinxCardDevice::CXilinxCardDevice() : CWindowCardDevice({.logRefusedOffsets = true, .keepOpenHandle = false}) {
  // The counters report the last slot used; none was used yet.
  for (uint32_t& c : m_uiDmaCounter) c = 0;
}

// The card object is deleted after the driver took its registers back: only the handles go.
CXilinxCardDevice::~CXilinxCardDevice() {
  // CloseDevice sets the handles to null, so after it nothing is closed a second time here.
  if (m_hNotifyEvent_DmaRead) CloseHandle(m_hNotifyEvent_DmaRead);
  if (m_hNotifyEvent_DmaWrite) CloseHandle(m_hNotifyEvent_DmaWrite);
  if (m_hDevice) CloseHandle(m_hDevice);
}

// ---- device ------------------------------------------------------------------------------------

bool CXilinxCardDevice::after_open() {
  const char* failure = nullptr;
  // Both events are manual-reset and start unsignalled. They stay signalled once set, which is why
  // each transfer resets its event before it starts.
  m_hNotifyEvent_DmaRead = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  m_hNotifyEvent_DmaWrite = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!m_hNotifyEvent_DmaRead) {
    failure = "OpenDevice failed,m_hNotifyEvent_DmaRead==NULL";
  } else if (!m_hNotifyEvent_DmaWrite) {
    failure = "OpenDevice failed,m_hNotifyEvent_DmaWrite==NULL";
  } else {
    struct {
      uint32_t command;
      HANDLE event;
      const char* failure;
    } registrations[] = {
        {kCmdNotifyEventDmaRead, m_hNotifyEvent_DmaRead, "OpenDevice failed,IOCTL_NOTIFY_EVENT_DMA_READ return false"},
        {kCmdNotifyEventDmaWrite, m_hNotifyEvent_DmaWrite,
         "OpenDevice failed,IOCTL_NOTIFY_EVENT_DMA_WRITE return false"},
    };
    for (const auto& r : registrations) {
      DeviceIoBlock block;
      block.put32(0, r.command);
      // The handle is widened to 64 bits, so the field has the same size in a 32-bit and a 64-bit
      // process.
      block.put64(8, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(r.event)));
      if (!send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize)) {
        failure = r.failure;
        break;
      }
    }
  }
  if (!failure) return true;
  // The events created so far stay in their members after a failure; CloseDevice or the destructor
  // closes them.
  g_SdkLogger.WriteFormat("%s", failure);
  return false;
}

bool CXilinxCardDevice::CloseDevice() {
  // Without a device handle there is nothing to stop or release, so only the members are cleared.
  // This makes a second call harmless.
  if (m_hDevice) {
    // The DMA stop and the two commands need the open device, so they come before any handle is
    // closed.
    SetGeneralRegister(kRegDmaStop, 1);
    send_command(kCmdDmaReadRelease);
    send_command(kCmdDmaWriteCopy);
    if (m_hNotifyEvent_DmaRead) CloseHandle(m_hNotifyEvent_DmaRead);
    if (m_hNotifyEvent_DmaWrite) CloseHandle(m_hNotifyEvent_DmaWrite);
    CloseHandle(m_hDevice);
  }
  m_hNotifyEvent_DmaRead = nullptr;
  m_hNotifyEvent_DmaWrite = nullptr;
  m_hDevice = nullptr;
  return true;
}

uint32_t CXilinxCardDevice::ResetCard() {
  if (!is_valid_handle(m_hDevice)) return 0;
  // The FPGA resets on an edge of bit 0.
  SetRegisterBit(kRegFpgaReset, 0, 1);
  SetRegisterBit(kRegFpgaReset, 0, 0);
  // Zero means that no slot has been used since the reset, because a used slot is stored as its
  // index + 1.
  for (uint32_t& c : m_uiDmaCounter) c = 0;
  return 1;
}

// ---- transfers ---------------------------------------------------------------------------------

bool CXilinxCardDevice::start_transfer(uint32_t command, void* buffer, uint32_t length, uint32_t descriptorRegister,
                                      uint32_t cardAddress) {
  // The request holds the command at offset 0, the host address at 8, the length at 12, the
  // descriptor register at 16 and the card address at 20. It only prepares the transfer; the
  // doorbell write in the caller starts it.
  DeviceIoBlock block;
  block.put32(0, command);
  block.put32(8, user_address(buffer));
  // The exact length: the side device copies that many bytes and gives the card the rounded one.
  block.put32(12, length);
  block.put32(16, descriptorRegister);
  block.put32(20, cardAddress);
  return send_request(m_hDevice, kIoctlSideDevice, &block, DeviceIoBlock::kSize);
}

bool CXilinxCardDevice::WaitNotifyEvent_DmaRead() {
  if (WaitForSingleObject(m_hNotifyEvent_DmaRead, kDmaWaitMs) == WAIT_OBJECT_0) return true;
  g_SdkLogger.WriteFormat("IOAPI-->  WaitNotifyEvent_DmaRead Time Out\n");
  return false;
}

bool CXilinxCardDevice::WaitNotifyEvent_DmaWrite() {
  if (WaitForSingleObject(m_hNotifyEvent_DmaWrite, kDmaWaitMs) == WAIT_OBJECT_0) return true;
  g_SdkLogger.WriteFormat("IOAPI-->  WaitNotifyEvent_DmaWrite Time Out\n");
  return false;
}

bool CXilinxCardDevice::DmaRead(void* buffer, uint32_t length, uint32_t cardAddress) {
  // The reset has to come before the doorbell. A signal left from the previous transfer would end
  // the wait at once, and a reset after the start could wipe out the new signal.
  ResetEvent(m_hNotifyEvent_DmaRead);
  start_transfer(kCmdDmaRead, buffer, length, kRegPlaybackDescriptor, cardAddress);
  SetGeneralRegister(kRegPlaybackDoorbell, kDoorbellStart);
  const bool done = WaitNotifyEvent_DmaRead();
  // The stop and the release follow a timeout as well, so a failed transfer does not keep the DMA
  // running or the host buffer held.
  SetGeneralRegister(kRegDmaStop, 1);
  send_command(kCmdDmaReadRelease);
  return done;
}

// Mirrors DmaRead with the capture descriptor, doorbell and event, and ends with kCmdDmaWriteCopy.
// The host buffer should be used only after this call has returned, since that command comes after
// the wait.
bool CXilinxCardDevice::DmaWrite(void* buffer, uint32_t length, uint32_t cardAddress) {
  ResetEvent(m_hNotifyEvent_DmaWrite);
  start_transfer(kCmdDmaWrite, buffer, length, kRegCaptureDescriptor, cardAddress);
  SetGeneralRegister(kRegCaptureDoorbell, kDoorbellStart);
  const bool done = WaitNotifyEvent_DmaWrite();
  SetGeneralRegister(kRegDmaStop, 1);
  send_command(kCmdDmaWriteCopy);
  return done;
}

// Direction 1 goes to the card, any other value comes from it. Kind 0 is video and kind 1 audio;
// other kinds give 0 with no transfer. Audio slot 2 to the card, for example, is at 83,189,760 + 2
// * 30,720 = 83,251,200. Slots 0 to 7 stay inside their area; video slot 8 to the card would
// already be the first audio capture block.
uint32_t CXilinxCardDevice::DmaTransfer(uint32_t kind, void* buffer, uint32_t slot, uint32_t length,
                                        uint32_t direction) {
  const bool toCard = direction == 1;
  uint32_t cardAddress;
  DmaCounter counter;
  if (kind == 0) {
    cardAddress = (toCard ? kVideoToCardBase : 0) + slot * kVideoSlotBytes;
    counter = toCard ? kVideoToCard : kVideoFromCard;
  } else if (kind == 1) {
    cardAddress = (toCard ? kAudioToCardBase : kAudioFromCardBase) + slot * kAudioSlotBytes;
    counter = toCard ? kAudioToCard : kAudioFromCard;
  } else {
    return 0;
  }
  const bool ok = toCard ? DmaRead(buffer, length, cardAddress) : DmaWrite(buffer, length, cardAddress);
  if (!ok) return 0;
  // The counter moves with a transfer that happened only.
  m_uiDmaCounter[counter] = slot + 1;
  return 1;
}

uint32_t CXilinxCardDevice::IsDmaReadDone() {
  uint32_t answer = 0;
  // A command that fails counts as not done, as does an answer other than 1.
  return send_command(kCmdDmaReadFlag, &answer) && answer == 1 ? 1 : 0;
}

uint32_t CXilinxCardDevice::IsDmaWriteDone() {
  uint32_t answer = 0;
  return send_command(kCmdDmaWriteFlag, &answer) && answer == 1 ? 1 : 0;
}

uint32_t CXilinxCardDevice::GetDmaCounters(uint32_t* videoToCard, uint32_t* videoFromCard, uint32_t* audioToCard,
                                           uint32_t* audioFromCard) {
  // A null pointer below skips that counter, so a caller can ask for just the ones it needs.
  if (!is_valid_handle(m_hDevice)) return 0;
  if (videoToCard) *videoToCard = m_uiDmaCounter[kVideoToCard];
  if (videoFromCard) *videoFromCard = m_uiDmaCounter[kVideoFromCard];
  if (audioToCard) *audioToCard = m_uiDmaCounter[kAudioToCard];
  if (audioFromCard) *audioFromCard = m_uiDmaCounter[kAudioFromCard];
  return 1;
}

}  // namespace iosdk
