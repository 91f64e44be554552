// Card settings kept in the board's settings EEPROM, the card-parameter requests of the card
// layer, the card-number table, pending colour controls, the power-up re-open, PCI configuration
// reads and the DMA probe.
#include <cstring>
#include <initializer_list>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/lock_guards.h"

namespace {

// 0 marks a free number and 1 a taken one. Static storage starts at zero, so every number is free
// when the driver loads.
volatile LONG g_card_numbers[kCardNumbers];

// The limits are the highest accepted values: a crop of 1999 passes, 2000 does not. The 65535 of
// two erased EEPROM bytes is therefore rejected too.
constexpr uint32_t kMaxCrop = 1999;
constexpr uint32_t kMaxDeinterlace = 5;
constexpr uint32_t kMaxAudioDelayMs = 3000;

// One request through the facade; false when the card has no facade or the request was not served.
bool dispatch(CConfig& c, iosdk::IOAPI_CardParam& param) { return c.io_api && c.io_api->DispatchCardParam(&param) == 0; }

// Reads `length` (1 or 2) little-endian bytes at `address`; false when not served.
bool read_setting(CConfig& c, uint32_t address, uint32_t length, uint32_t* value) {
  // Two bytes are the most this buffer takes, so length must not exceed 2. The low byte comes
  // first: 0x2C followed by 0x01 gives 0x012C = 300.
  uint8_t bytes[2] = {0, 0};
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_READ_SETTINGS;
  param.ulChannel = address;
  param.SetBuffer(bytes);
  param.ulLength = length;
  // On failure the caller's value stays untouched, so callers initialise it themselves.
  if (!dispatch(c, param)) return false;
  *value = length == 2 ? (uint32_t)bytes[0] | (uint32_t)bytes[1] << 8 : bytes[0];
  return true;
}

// Reads into a local first, so a failed read or a value above max never reaches the field, which
// then keeps its earlier content. Returns 1 only when the field was stored.
int load_setting(CConfig& c, uint32_t address, uint32_t length, uint32_t max, uint32_t* field) {
  uint32_t v = 0;
  if (!read_setting(c, address, length, &v) || v > max) return 0;
  *field = v;
  return 1;
}

}  // namespace

// ---------------------------------------------------------------- card numbers
uint32_t get_card_num() {
  // Hands out the lowest free number, so a released 0 is given out again before an unused 3.
  // Adding 0 serves as an atomic read.
  for (uint32_t i = 0; i < kCardNumbers; i++) {
    if (InterlockedExchangeAdd(&g_card_numbers[i], 0) == 0) {
      InterlockedExchange(&g_card_numbers[i], 1);
      return i;
    }
  }
  return kNoCardNumber;
}

void release_card_num(uint32_t number) {
  // Numbers outside the table are ignored, so the index stays within bounds whatever the caller
  // passes.
  if (number < kCardNumbers) InterlockedExchange(&g_card_numbers[number], 0);
}

// ---------------------------------------------------------------- requests
int CConfig::write_ee(uint32_t address, uint8_t value) {
  if (!io_api) return 0;
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_WRITE_SETTINGS;
  // In the settings requests ulChannel carries the EEPROM address, not a channel number.
  param.ulChannel = address;
  param.SetBuffer(&value);
  param.ulLength = 1;
  return io_api->DispatchCardParam(&param) == 0 ? 1 : 0;
}

// A failed read gives 0, which callers cannot tell from a stored 0. The settings read this way
// therefore have to treat 0 as an acceptable default.
uint8_t CConfig::read_ee(uint32_t address) {
  uint32_t v = 0;
  return read_setting(*this, address, 1, &v) ? (uint8_t)v : 0;
}

// Sends no address and reports no result. dispatch tolerates a missing facade, but the request has
// an effect only while one exists, which is why the close calls this before deleting it.
void CConfig::flush_ee() {
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_REFRESH_SETTINGS;
  dispatch(*this, param);
}

uint32_t CConfig::send_card_param(uint32_t command, uint32_t value) {
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = command;
  param.ulChannel = value;
  // The answer comes back in ulParam. A result of 0 can mean an answer of 0 or a request that was
  // not served.
  return dispatch(*this, param) ? param.ulParam : 0;
}

float CConfig::get_temperature() {
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_READ_SENSOR;
  if (!dispatch(*this, param)) return 0.0f;
  float t;
  // The request returns the bits of a float in an integer field. Copying the bytes keeps them:
  // 0x42280000 becomes 42.0, where a cast would give 1109917696.
  std::memcpy(&t, &param.ulChannel, sizeof t);
  return t;
}

ULONGLONG* CConfig::get_pcie_link(ULONGLONG* out) {
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_GET_PCIE_LINK;
  ULONGLONG v = 0;
  if (io_api) {
    io_api->DispatchCardParam(&param);
    // ulChannel fills the low half and ulParam the high half, so 3 and 8 give 0x0000000800000003.
    // The cast before the shift is needed because shifting a 32-bit value by 32 is undefined.
    v = (ULONGLONG)param.ulChannel | (ULONGLONG)param.ulParam << 32;
  }
  *out = v;
  return out;
}

int CConfig::get_sync_lock(uint32_t* out) {
  // Without a facade the result is -1 and the caller's variable is not written.
  if (!io_api) return -1;
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_GET_SYNC_LOCK;
  io_api->DispatchCardParam(&param);
  *out = param.ulValue;
  return 0;
}

int CConfig::set_edid_block(uint32_t id, const void* buffer, uint32_t length) {
  // Built as the card expects it, but not sent.
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_EXECUTE;
  param.ulParam = id;
  param.SetBuffer(const_cast<void*>(buffer));
  param.ulLength = length;
  return 0;
}

uint32_t CConfig::set_eq(const EqSetting& eq) {
  if (!io_api) return iosdk::IOAPI_ERROR_NO_CARD;
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_SET_EQ;
  // The equaliser requests put the enable flag in ulChannel and the channel index in ulValue.
  // get_eq uses the same layout, so a change here must be made there as well.
  param.ulChannel = eq.enable;
  param.ulParam = eq.type;
  param.ulValue = m_channel_index;
  param.ulValue2 = eq.value;
  const uint32_t result = io_api->DispatchCardParam(&param);
  DbgPrint("tolvane   %s  %d ch:%d,eq type = %d,value = %d\n", "CConfig::set_eq", 12057, (int)m_channel_index,
           (int)eq.type, (int)eq.value);
  return result;
}

void CConfig::get_eq(EqSetting* eq) {
  // Returns without touching the structure, so a caller must fill it beforehand if it reads it
  // regardless.
  if (!io_api) return;
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_GET_EQ;
  param.ulValue = m_channel_index;
  param.ulValue2 = 0;
  io_api->DispatchCardParam(&param);
  eq->enable = param.ulChannel;
  eq->type = param.ulParam;
  eq->value = param.ulValue2;
  DbgPrint("tolvane   %s  %d ch:%d,eq type = %d,value = %d\n", "CConfig::get_eq", 12081, (int)m_channel_index,
           (int)eq->type, (int)eq->value);
}

void CConfig::update_video_gamut() {
  if (!io_api) return;
  // Starts from the stored code, so a call that leaves the variable alone counts as no change.
  uint32_t code = gamut_code;
  // Video records have odd numbers in the SDK's channel table: channel 0 uses record 1 and channel
  // 2 uses record 5.
  io_api->Io_UpdateVideoGamut(m_channel_index * 2 + 1, &code);
  if (code == gamut_code) return;
  // One structure serves both requests: the first fills in the stored values and the second sends
  // them back with only the command replaced. Resetting it in between would lose them.
  iosdk::IOAPI_CardParam param;
  param.Header.ulCmd = iosdk::IOAPI_CMD_GET_COLOR_GAMUT;
  param.ulChannel = m_channel_index;
  param.ulValue2 = 0;
  io_api->DispatchCardParam(&param);
  // The stored colour range and space are applied anew for the new input.
  param.Header.ulCmd = iosdk::IOAPI_CMD_SET_COLOR_GAMUT;
  io_api->DispatchCardParam(&param);
  DbgPrint("tolvane   %s  %d ch:%d,old:%d,new:%d,  %d, %d,%d\n", "CConfig::update_video_gamut", 12139,
           (int)m_channel_index, (int)gamut_code, (int)code, (int)param.ulParam, (int)param.ulValue,
           (int)param.ulValue2);
  // Updated last, because the log line above still needs the old code.
  gamut_code = code;
}

// ---------------------------------------------------------------- setting loaders
// Every mode the frame conversion offers (0-5) comes back; the property handler stores all six.
int CConfig::load_deinterlace_setting() { return load_setting(*this, kEeDeinterlace, 1, kMaxDeinterlace, &deinterlace); }
// Accepts 0 to 2; an erased byte of 255 is rejected and the field keeps its value.
int CConfig::load_flip_setting() { return load_setting(*this, kEeFlip, 1, 2, &flip); }
// Crop values take two bytes, since they can exceed the 255 that one byte holds.
int CConfig::load_crop_left() { return load_setting(*this, kEeCropLeft, 2, kMaxCrop, &crop_left); }
int CConfig::load_crop_top() { return load_setting(*this, kEeCropTop, 2, kMaxCrop, &crop_top); }
int CConfig::load_crop_right() { return load_setting(*this, kEeCropRight, 2, kMaxCrop, &crop_right); }
int CConfig::load_crop_bottom() { return load_setting(*this, kEeCropBottom, 2, kMaxCrop, &crop_bottom); }

void CConfig::load_audio_delay() {
  // Each channel has its own block of 256 addresses: channel 1 reads at 0x100 plus the low or high
  // offset. The OR equals an addition only while those offsets stay below 256.
  const uint32_t base = m_channel_index << 8;
  uint32_t delay = (uint32_t)read_ee(base | kEeAudioDelayLow) | (uint32_t)read_ee(base | kEeAudioDelayHigh) << 8;
  // Anything above 3000 ms, including the 65535 of erased bytes, means no delay.
  if (delay > kMaxAudioDelayMs) delay = 0;
  audio_delay = (uint16_t)delay;
  // Converts milliseconds to 100 ns units: 250 ms becomes 2500000. The largest delay gives
  // 30000000, which still fits 32 bits.
  m_delay_persistent = delay * 10000;
}

// ---------------------------------------------------------------- colour controls
void CConfig::check_video_color_property() {
  for (int control = kBrightness; control <= kSaturation; control++) {
    uint32_t& word = m_pending_color[control];
    // A plain look first, so that controls with nothing pending cost neither an interlocked
    // operation nor the mutex.
    if (word == kNoPendingColor) continue;
    // Taken in one step, so a value written meanwhile waits for the next round.
    uint32_t value = (uint32_t)InterlockedExchange(reinterpret_cast<volatile LONG*>(&word), (LONG)kNoPendingColor);
    // The value has already been taken here, so without a facade it is dropped rather than kept
    // for later.
    if (value == kNoPendingColor || !io_api) continue;
    KMutexGuard api(m_api_mutex);
    // Tested again under the mutex, as the facade may have gone while this thread waited for it.
    if (!io_api) continue;
    const uint32_t sdk_channel = m_channel_index * 2 + 1;
    uint32_t source = 0;
    io_api->Io_GetVideoSource(sdk_channel, &source);
    switch (control) {
      case kBrightness:
        io_api->Io_SetVideoInputBrightness(source, value, sdk_channel);
        break;
      case kContrast:
        io_api->Io_SetVideoInputContrast(source, value, sdk_channel);
        break;
      case kHue:
        io_api->Io_SetVideoInputHue(source, value, sdk_channel);
        break;
      default:
        set_saturation(io_api, source, value, sdk_channel);
        break;
    }
  }
}

uint32_t CConfig::get_saturation(iosdk::CIoAPI* io, uint32_t source, uint32_t* value, uint32_t sdk) {
  const uint32_t result = io->Io_GetVideoInputSaturation(source, value, 0, sdk);
  // The form with the SDK channel is tried first. Only the answer "not supported" leads to the
  // older two-argument form; other errors go back to the caller unchanged.
  return result == iosdk::IOAPI_ERROR_NOT_SUPPORTED ? io->Io_GetVideoInputSaturation(source, value) : result;
}

uint32_t CConfig::set_saturation(iosdk::CIoAPI* io, uint32_t source, uint32_t value, uint32_t sdk) {
  const uint32_t result = io->Io_SetVideoInputSaturation(source, value, 0, sdk);
  return result == iosdk::IOAPI_ERROR_NOT_SUPPORTED ? io->Io_SetVideoInputSaturation(source, value) : result;
}

void CTolvaneAPI::check_video_color_property() {
  for (uint32_t ch = 0; ch < channel_count; ch++) m_channels[ch].check_video_color_property();
}

bool CConfig::get_card_time(LONGLONG* time) {
  if (!io_api) return false;
  KMutexGuard api(m_api_mutex);
  uint64_t t = 0;
  // The facade is tested again once the mutex is held. On failure the caller's time is not
  // written.
  if (!io_api || io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&t) != 0) return false;
  *time = (LONGLONG)t;
  return true;
}

bool CConfig::video_capture_start(LONGLONG* time, LONGLONG* discarded) {
  // Adding 0 reads all 64 bits in one step, so a value being written by another thread is never
  // seen half changed. 0 stands for a capture that has not started.
  const LONGLONG t = InterlockedExchangeAdd64(&video_start_time, 0);
  if (t == 0) return false;
  *time = t + get_adj_time();
  *discarded = InterlockedCompareExchange(&video_start_discarded, 0, 0);
  return true;
}

// ---------------------------------------------------------------- re-open
int CConfig::reopen_card() {
  // Unlike check_card_reset, this re-opens whether or not a reset was seen. It clears card_reset
  // beforehand, so the next check does not re-open the card again for the same event.
  if (!pDevExt || !io_api || card_gone(pDevExt)) return 0;
  read_register(pDevExt, kRegWriteBackArea);
  InterlockedExchange(&pDevExt->card_reset, 0);
  io_api->Io_CloseCard();
  return imp_open_card();
}

// ---------------------------------------------------------------- PCI and DMA
NTSTATUS read_pci_config(PDEVICE_OBJECT device, ULONG offset, ULONG length, PVOID buffer) {
  // The call may wait for the request to complete, which is not allowed at DISPATCH_LEVEL or
  // above.
  if (!device || KeGetCurrentIrql() >= DISPATCH_LEVEL) return STATUS_UNSUCCESSFUL;
  // Takes a reference on the top of the device stack, which every path below has to drop again.
  PDEVICE_OBJECT top = IoGetAttachedDeviceReference(device);
  KEVENT event;
  KeInitializeEvent(&event, NotificationEvent, FALSE);
  IO_STATUS_BLOCK io_status = {};
  // The I/O manager frees this request when it completes, so it must not be freed here. The event
  // and the status block are on this stack, so the function may not return while the request is
  // pending.
  PIRP irp = IoBuildSynchronousFsdRequest(IRP_MJ_PNP, top, nullptr, 0, nullptr, &event, &io_status);
  if (!irp) {
    ObDereferenceObject(top);
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  PIO_STACK_LOCATION stack = IoGetNextIrpStackLocation(irp);
  stack->MajorFunction = IRP_MJ_PNP;
  stack->MinorFunction = IRP_MN_READ_CONFIG;
  stack->Parameters.ReadWriteConfig.WhichSpace = PCI_WHICHSPACE_CONFIG;
  stack->Parameters.ReadWriteConfig.Buffer = buffer;
  stack->Parameters.ReadWriteConfig.Offset = offset;
  stack->Parameters.ReadWriteConfig.Length = length;
  // PnP requests must start with this status, so that a request no driver handles comes back as
  // not supported rather than as a success.
  irp->IoStatus.Status = STATUS_NOT_SUPPORTED;
  NTSTATUS status = IoCallDriver(top, irp);
  // Only a pending request needs the wait, and its final status then lies in the status block.
  // Otherwise the value IoCallDriver returned is already final.
  if (status == STATUS_PENDING) {
    KeWaitForSingleObject(&event, Executive, KernelMode, FALSE, nullptr);
    status = io_status.Status;
  }
  ObDereferenceObject(top);
  return status;
}

void probe_dma(PDMA_ADAPTER adapter) {
  static const char kName[] = "probe_dma";
  if (!adapter) return;
  constexpr ULONG kLimit = 20u << 20;
  for (ULONG first : {128u << 10, 256u << 10, 512u << 10, 1u << 20}) {
    // Doubles from each starting size while below 20 MB: from 1 MB it tries 1, 2, 4, 8 and 16 MB.
    // The first failure ends the series and is logged.
    for (ULONG size = first; size < kLimit; size *= 2) {
      PHYSICAL_ADDRESS logical;
      PVOID va = adapter->DmaOperations->AllocateCommonBuffer(adapter, size, &logical, FALSE);
      if (!va) {
        DbgPrint("tolvane  %s %d  sz:%d\n", kName, __LINE__, (int)size);
        break;
      }
      // Freed at once, so each size is tested alone and the probe keeps no memory.
      adapter->DmaOperations->FreeCommonBuffer(adapter, size, logical, va, FALSE);
    }
  }
}
