// Card bring-up and take-down: PCI resources, register mapping, interrupt, DMA common buffers, the
// write-back handshake, the SDK open with its settings, the close, the stop and the re-open after
// a card reset.
#include <cstring>

#include "AVStreamDriver/CardAccess/TolvaneAPI.h"
#include "AVStreamDriver/CardAccess/dma_slots.h"
#include "AVStreamDriver/CardAccess/register_access.h"
#include "AVStreamDriver/CardAccess/side_device.h"
#include "IOApi/Facade/CIoAPI.h"
#include "Runtime/lock_guards.h"
#include "Runtime/pool_object.h"
#include "Runtime/pool_tags.h"
#include "Runtime/runtime.h"

namespace {

// With kArmPauseMs this bounds the wait in TolvaneStartDevice: 100 attempts with a pause of 10 ms
// each give the card about 1 s to echo the write-back address.
constexpr int kArmAttempts = 100;
constexpr uint32_t kArmPauseMs = 10;
// Each try in imp_open_card holds the reset for 10 ms and then waits 100 ms, so an FPGA that stays
// silent costs about 1.1 s before the open goes on.
constexpr int kIdResetTries = 10;
constexpr uint32_t kOpenPauseMs = 200;
constexpr uint32_t kOpenPause7030Ms = 1000;
constexpr LONGLONG kClockSpan = 3000000000LL;
// The black frame and the silent block played at open.
constexpr uint32_t kBlackFrameBytes = 4608000;
// On this little-endian platform the word lies in memory as the bytes 10 80 10 80. The fill at
// open writes it 4608000 / 4 = 1152000 times, so the frame size has to stay a multiple of 4.
constexpr uint32_t kBlackWord = 0x80108010;
constexpr uint32_t kPcmBlockBytes = 7680;
constexpr LONGLONG kOpenPlayDelay = 1000000;   // 100 ms after the card time
constexpr ULONGLONG kOpenPlayWait = 10000000;  // 1 s

// Maps a memory range of the start; null when it cannot be mapped.
PVOID map_range(const CM_PARTIAL_RESOURCE_DESCRIPTOR& d, ULONG* length) {
  // Mapped uncached so that register reads and writes reach the card instead of the processor
  // cache. The length is stored only on success, and FreeHardwareResource later unmaps with
  // exactly that length.
  PVOID va = MmMapIoSpace(d.u.Memory.Start, d.u.Memory.Length, MmNonCached);
  if (va) *length = d.u.Memory.Length;
  return va;
}

// The capture channels of an opened card: the capture pairs (audio record 2n, video record
// 2n + 1) its description lists from channel 0 on, at least 1 and at most what the build serves.
uint32_t capture_pairs(iosdk::CIoAPI* io) {
  const iosdk::ChannelTable table = io->GetChannelTable();
  uint32_t n = 0;
  // Counting stops at the first pair that is missing or is not audio capture followed by video
  // capture. If records 0 and 1 form a capture pair and record 2 is a playback record, n ends at
  // 1, even if more capture records follow.
  for (; n < get_channel_count(); n++) {
    iosdk::ChannelInfo audio{}, video{};
    if (!table.Get(2 * n, &audio) || !table.Get(2 * n + 1, &video)) break;
    if (audio.kind != iosdk::kChannelKindAudio || audio.direction != iosdk::kChannelCapture ||
        video.kind != iosdk::kChannelKindVideo || video.direction != iosdk::kChannelCapture)
      break;
  }
  // A table without a leading capture pair still gives 1, the same count TolvaneOpenCard uses
  // after a failed open, so channel 0 is set up in either case.
  return n ? n : 1;
}

}  // namespace

// ---------------------------------------------------------------- start and stop
NTSTATUS CTolvaneAPI::ReadPciConfig(ULONG offset, PVOID buffer) {
  // Always reads 4 bytes, so the buffer must hold a full ULONG. Without an extension the device
  // passed on is null, which read_pci_config answers with STATUS_UNSUCCESSFUL.
  return read_pci_config(m_side_ext ? m_side_ext->physical_device : nullptr, offset, 4, buffer);
}

// The steps build on each other: the base addresses identify the memory ranges, the register
// mapping is needed for the handshake, and the DMA buffers supply the address the handshake
// writes. Interrupt, mappings and buffers are recorded in the side extension, where the stop path
// finds them by their non-null pointers.
NTSTATUS CTolvaneAPI::TolvaneStartDevice(PCM_PARTIAL_RESOURCE_LIST raw, PCM_PARTIAL_RESOURCE_LIST translated) {
  static const char kName[] = "CTolvaneAPI::TolvaneStartDevice";
  SideDeviceExtension* ext = m_side_ext;
  if (!ext || !raw || !translated) return STATUS_INSUFFICIENT_RESOURCES;

  // The six base address registers of a PCI header are 4 bytes apart from offset 0x10, so the last
  // one is read at 0x10 + 20 = 0x24.
  for (ULONG i = 0; i < 6; i++) ReadPciConfig(0x10 + 4 * i, &ext->bars[i]);

  // The low bits of a memory base address register hold type flags, not address bits. Keeping the
  // upper 16 bits drops them: 0xF7D0000C becomes 0xF7D00000, which can be compared with a range
  // start.
  const uint32_t bar0 = ext->bars[0] & 0xFFFF0000u;
  const uint32_t bar2 = ext->bars[2] & 0xFFFF0000u;
  bool bar2_found = false;
  // Both lists describe the same resource at the same index. The raw entry supplies the type, the
  // translated entry the values that the kernel's mapping and interrupt calls expect. The shorter
  // list ends the loop.
  for (ULONG i = 0; i < raw->Count && i < translated->Count; i++) {
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& kind = raw->PartialDescriptors[i];
    const CM_PARTIAL_RESOURCE_DESCRIPTOR& d = translated->PartialDescriptors[i];
    if (kind.Type == CmResourceTypeInterrupt) {
      // In the translated list Level is the IRQL and Vector the system vector, which is the form
      // IoConnectInterrupt takes.
      ext->irq_level = (uint8_t)d.u.Interrupt.Level;
      ext->irq_vector = d.u.Interrupt.Vector;
      ext->irq_affinity = d.u.Interrupt.Affinity;
      ext->irq_present = 1;
    } else if (kind.Type == CmResourceTypeMemory) {
      uint32_t start = (uint32_t)d.u.Memory.Start.u.LowPart;
      // The test for an existing mapping keeps a second matching descriptor from overwriting the
      // pointer, which would leave the first mapping with no one to unmap it.
      if (start == bar0 && !ext->bar0_mapping) {
        ext->bar0_mapping = map_range(d, &ext->bar0_length);
      } else if (start == bar2 && !ext->register_mapping) {
        ext->register_mapping = map_range(d, &ext->register_length);
        // Set only by a mapping made during this call, because the check after the loop relies on
        // it before any register is touched.
        bar2_found = ext->register_mapping != nullptr;
      }
    }
  }
  // Every register access needs the register mapping: without it the card cannot be driven. A
  // mapping too short for the registers and their read requests would be written past its end.
  if (!bar2_found) {
    DbgPrint("tolvane  %s  no register range\n\n", kName);
    FreeHardwareResource();
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  if (ext->register_length < kRegisterMappingLength) {
    DbgPrint("tolvane  %s  register range too short: 0x%x\n\n", kName, ext->register_length);
    FreeHardwareResource();
    return STATUS_INSUFFICIENT_RESOURCES;
  }

  // A level of 0 means no interrupt was assigned; the start then goes on without connecting one.
  if (ext->irq_level) {
    // The line is connected as level-triggered and shareable, as PCI lines may serve several
    // devices. The context is the side device object, and InterruptService casts it back to that
    // type, so the two must change together.
    IoConnectInterrupt(&ext->interrupt, InterruptService, ext->device, nullptr, ext->irq_vector, ext->irq_level,
                       ext->irq_level, LevelSensitive, TRUE, ext->irq_affinity, FALSE);
  } else {
    DbgPrint("tolvane  pDevExt->IRQ  == 0 \n\n");
  }

  if (!AllocateDmaResource(ext->device)) {
    DbgPrint("tolvane  AllocateDmaResource  == FALSE\n\n");
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  ext->dma_ready = 1;

  // The write-back area lies at byte 64 of the first buffer; bytes 60-63 hold its armed value.
  uint8_t* buffer = static_cast<uint8_t*>(ext->playback_buffer ? ext->playback_buffer : ext->capture_buffer);
  // The processor uses the virtual address and the card the logical one. Both must come from the
  // same buffer: playback when it exists, otherwise capture.
  PHYSICAL_ADDRESS logical = ext->playback_buffer ? ext->playback_logical : ext->capture_logical;
  ext->write_back_area = buffer + kWriteBackAreaOffset;
  ext->write_back_bus = (uint32_t)logical.u.LowPart + kWriteBackAreaOffset;
  // The armed value is the bus address of the area plus 1. For a buffer at logical address
  // 0x12340000 the area is at 0x12340040 and the value is 0x12340041. The same value goes into the
  // buffer and into the register, and the loop below waits to read it back.
  const ULONG armed = ext->write_back_bus + 1;
  *reinterpret_cast<volatile uint32_t*>(buffer + kWriteBackAreaOffset - 4) = armed;

  write_reg(ext, kRegWriteBackArea, 0);
  write_reg(ext, kRegWriteBackArea, armed);
  bool echoed = false;
  // The register is read before the first pause, so a card that answers at once costs no delay.
  // After each mismatch the value is written again in case the earlier write did not take effect.
  for (int attempt = 0; attempt < kArmAttempts; attempt++) {
    if (read_register(ext, kRegWriteBackArea) == armed) {
      echoed = true;
      break;
    }
    write_reg(ext, kRegWriteBackArea, armed);
    delay_ms(kArmPauseMs);
  }
  // A missing echo does not fail the start. It raises card_reset, which check_card_reset later
  // answers by closing and re-opening the card.
  if (!echoed) {
    InterlockedExchange(&ext->card_reset, 1);
    DbgPrint("tolvane  set register 0x1030 failed! \n\n");
  }

  ULONG id = read_register(ext, kRegIdentification);
  // A PCI read that no device answers returns all ones, and that pattern would also pass the bit
  // test. It is excluded first, so direct reads are not switched on by a failed read.
  if (id != 0xFFFFFFFF && (id & kDirectReadBit)) ext->read_reg_direct = 1;
  DbgPrint("tolvane  %s  %d  read_reg_direct:%d\n\n", kName, 4804, ext->read_reg_direct);
  return STATUS_SUCCESS;
}

// Needs PASSIVE_LEVEL, since getting an adapter and allocating a common buffer are not allowed
// above it. On failure, what was already obtained stays recorded in the extension, where
// FreeDmaResource can find it.
bool CTolvaneAPI::AllocateDmaResource(PDEVICE_OBJECT sideDevice) {
  static const char kName[] = "AllocateDmaResource";
  if (!sideDevice || KeGetCurrentIrql() != PASSIVE_LEVEL) {
    DbgPrint("tolvane  AllocateDmaResource  == FALSE  %d \n\n", __LINE__);
    return false;
  }
  auto* ext = static_cast<SideDeviceExtension*>(sideDevice->DeviceExtension);
  DEVICE_DESCRIPTION desc;
  RtlZeroMemory(&desc, sizeof desc);
  desc.Version = DEVICE_DESCRIPTION_VERSION1;
  desc.Master = TRUE;
  desc.ScatterGather = TRUE;
  // Keeps the common buffers below 4 GB. TolvaneStartDevice depends on this when it hands the card
  // only the low 32 bits of a logical address.
  desc.Dma32BitAddresses = TRUE;
  desc.InterfaceType = PCIBus;
  desc.MaximumLength = kDmaMaxTransfer;

  // Playback and capture each get their own adapter and buffer. With rendering off the playback
  // part is skipped, and the write-back area then moves to the capture buffer.
  if (render_enabled()) {
    ext->playback_adapter = IoGetDmaAdapter(ext->physical_device, &desc, &ext->playback_map_registers);
    if (!ext->playback_adapter) {
      DbgPrint("tolvane  AllocateDmaResource  == FALSE  %d \n\n", __LINE__);
      return false;
    }
    ext->playback_buffer = ext->playback_adapter->DmaOperations->AllocateCommonBuffer(
        ext->playback_adapter, kDmaSlotBytes, &ext->playback_logical, FALSE);
    if (!ext->playback_buffer) {
      DbgPrint("tolvane  AllocateDmaResource  == FALSE  %d \n\n", __LINE__);
      // Changes nothing about the failure; it only logs which buffer sizes this adapter can still
      // provide.
      probe_dma(ext->playback_adapter);
      return false;
    }
    *static_cast<volatile uint32_t*>(ext->playback_buffer) = 0;
    // A failed MDL allocation does not fail the call, so code that uses playback_mdl has to allow
    // for null. The pages of a common buffer are always resident, so the MDL is filled in without
    // locking them.
    ext->playback_mdl = IoAllocateMdl(ext->playback_buffer, kDmaSlotBytes, FALSE, FALSE, nullptr);
    if (ext->playback_mdl) MmBuildMdlForNonPagedPool(ext->playback_mdl);
  }
  if (!capture_enabled()) return true;

  ext->capture_adapter = IoGetDmaAdapter(ext->physical_device, &desc, &ext->capture_map_registers);
  if (!ext->capture_adapter) {
    DbgPrint("tolvane  AllocateDmaResource  == FALSE  %d \n\n", __LINE__);
    return false;
  }
  // One slot per video DMA slot, in a single contiguous buffer. FreeDmaResource computes this
  // product again, so the slot count must not change between allocation and release.
  const ULONG length = get_dma_slot_count_video() * kDmaSlotBytes;
  ext->capture_buffer =
      ext->capture_adapter->DmaOperations->AllocateCommonBuffer(ext->capture_adapter, length, &ext->capture_logical, FALSE);
  if (!ext->capture_buffer) {
    DbgPrint("tolvane  AllocateDmaResource  == FALSE  %d \n\n", __LINE__);
    probe_dma(ext->capture_adapter);
    return false;
  }
  *static_cast<volatile uint32_t*>(ext->capture_buffer) = 0;
  DbgPrint("tolvane  %s  VA_DmaWrite %p  LA_DmaWrite %x\n", kName, ext->capture_buffer,
           (unsigned)ext->capture_logical.u.LowPart);
  ext->capture_mdl = IoAllocateMdl(ext->capture_buffer, length, FALSE, FALSE, nullptr);
  if (ext->capture_mdl) MmBuildMdlForNonPagedPool(ext->capture_mdl);
  return true;
}

// Releases in reverse order of dependence: each MDL before the buffer it describes, and both
// buffers before the adapters whose operations free them. Every step tests its pointer and clears
// it, so a partly completed allocation or a second call is handled as well.
void CTolvaneAPI::FreeDmaResource() {
  SideDeviceExtension* ext = m_side_ext;
  if (!ext || KeGetCurrentIrql() != PASSIVE_LEVEL) return;
  if (ext->playback_mdl) {
    IoFreeMdl(ext->playback_mdl);
    ext->playback_mdl = nullptr;
  }
  if (ext->playback_buffer) {
    // Length, logical address and virtual address must be those of the allocation; the size here
    // matches the single playback slot.
    ext->playback_adapter->DmaOperations->FreeCommonBuffer(ext->playback_adapter, kDmaSlotBytes, ext->playback_logical,
                                                           ext->playback_buffer, FALSE);
    ext->playback_buffer = nullptr;
  }
  if (ext->capture_mdl) {
    IoFreeMdl(ext->capture_mdl);
    ext->capture_mdl = nullptr;
  }
  if (ext->capture_buffer) {
    ext->capture_adapter->DmaOperations->FreeCommonBuffer(ext->capture_adapter, get_dma_slot_count_video() * kDmaSlotBytes,
                                                          ext->capture_logical, ext->capture_buffer, FALSE);
    ext->capture_buffer = nullptr;
  }
  if (ext->playback_adapter) {
    ext->playback_adapter->DmaOperations->PutDmaAdapter(ext->playback_adapter);
    ext->playback_adapter = nullptr;
  }
  if (ext->capture_adapter) {
    ext->capture_adapter->DmaOperations->PutDmaAdapter(ext->capture_adapter);
    ext->capture_adapter = nullptr;
  }
  // The area was part of a buffer that has just been freed, so the pointer must not outlive it.
  ext->write_back_area = nullptr;
}

// The interrupt goes first, so InterruptService can no longer run while the rest is released.
// Pointers are cleared after release, which lets the failure paths of the start and the later stop
// both call this.
void CTolvaneAPI::FreeHardwareResource() {
  SideDeviceExtension* ext = m_side_ext;
  if (!ext) return;
  if (ext->interrupt) {
    IoDisconnectInterrupt(ext->interrupt);
    ext->interrupt = nullptr;
  }
  // Drops the reference the extension holds on the event object; the object itself lives on while
  // others still refer to it.
  if (ext->playback_event) {
    ObDereferenceObject(ext->playback_event);
    ext->playback_event = nullptr;
  }
  if (ext->capture_event) {
    ObDereferenceObject(ext->capture_event);
    ext->capture_event = nullptr;
  }
  if (ext->bar0_mapping) {
    MmUnmapIoSpace(ext->bar0_mapping, ext->bar0_length);
    ext->bar0_mapping = nullptr;
  }
  if (ext->register_mapping) {
    MmUnmapIoSpace(ext->register_mapping, ext->register_length);
    ext->register_mapping = nullptr;
  }
}

void CTolvaneAPI::TolvaneStopDevice() {
  SideDeviceExtension* ext = m_side_ext;
  if (!ext) return;
  // Requests already being served finish before their buffers and mappings go.
  side_device_refuse_requests(ext);
  // Comes after new requests are refused, so that no further transfer can be added behind it.
  side_device_release_transfers(ext);
  // Cancelling the timer does not recall a DPC that is already queued. The flush waits for such a
  // DPC to finish, and only then may the mappings and buffers it could use be released.
  KeCancelTimer(&ext->poll_timer);
  KeFlushQueuedDpcs();
  InterlockedExchange(&ext->poll_armed, 0);
  FreeHardwareResource();
  FreeDmaResource();
}

// Runs at device IRQL and only counts. Returning FALSE tells the kernel that this device did not
// claim the interrupt, so the other handlers on a shared line get their turn.
BOOLEAN CTolvaneAPI::InterruptService(PKINTERRUPT, PVOID context) {
  auto* device = static_cast<PDEVICE_OBJECT>(context);
  auto* ext = static_cast<SideDeviceExtension*>(device->DeviceExtension);
  InterlockedIncrement(&ext->interrupt_count);
  return FALSE;
}

// One black frame and one silent block on the playback channel. The picture is filled where the
// transfer takes it from (the data area of the playback buffer), so nothing is copied onto
// itself; the wait for room is bounded.
static void play_black_at_open(CConfig& c) {
  if (!c.pDevExt || !c.pDevExt->playback_buffer || !c.io_api) return;
  uint8_t* data = static_cast<uint8_t*>(c.pDevExt->playback_buffer) + kDmaDataOffset;
  for (uint32_t i = 0; i < kBlackFrameBytes; i += 4) std::memcpy(data + i, &kBlackWord, 4);
  const uint32_t playback = c.get_playback_channel();
  uint32_t mode = c.playback_video_mode;
  // The card's current mode replaces the stored one only when the query succeeds; otherwise the
  // stored mode is the one set on the next line.
  if (c.io_api->Io_GetVideoMode(&mode, playback) == iosdk::IOAPI_OK) c.playback_video_mode = mode;
  c.io_api->Io_SetVideoMode(c.playback_video_mode, playback);
  uint64_t t = 0;
  c.io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&t);
  // Both blocks share one due time in 100 ns units. With a card time of 50000000 they are due at
  // 51000000.
  const LONGLONG due = static_cast<LONGLONG>(t) + kOpenPlayDelay;
  c.dma_video_to_card(data, kBlackFrameBytes, due, nullptr);
  // Each wait ends 1 s after it began, whatever the card does.
  ULONGLONG until = KeQueryInterruptTime() + kOpenPlayWait;
  while (c.dma_video_to_card(nullptr, 0, 0, nullptr) == 0 && KeQueryInterruptTime() < until) CConfig::delay_ms(1);
  // The engine may still be reading the frame: the silence lies past it, and the block waits for
  // the engine.
  uint8_t* silence = data + kBlackFrameBytes;
  // The frame and the silence together must fit behind kDmaDataOffset in the one playback slot:
  // 4608000 + 7680 = 4615680 bytes. A larger frame or block needs that room checked against
  // kDmaSlotBytes.
  std::memset(silence, 0, kPcmBlockBytes);
  // Starts a new deadline, so a slow picture transfer does not use up the time for the sound. The
  // two waits together can hold up the open for about 2 s.
  until = KeQueryInterruptTime() + kOpenPlayWait;
  while (c.dma_audio_to_card(silence, kPcmBlockBytes, due) == 0 && KeQueryInterruptTime() < until) CConfig::delay_ms(1);
}

// ---------------------------------------------------------------- open and close
int CTolvaneAPI::TolvaneOpenCard() {
  static const char kName[] = "CTolvaneAPI::TolvaneOpenCard";
  // The locks must be ready before the first guard below. CConfig code reaches the API mutex
  // through its pointer, and the channels receive that pointer in the copy at the end, so they all
  // lock the same object.
  KeInitializeMutex(&m_playback_mutex_obj, 0);
  KeInitializeMutex(&m_dma_mutex_obj, 0);
  KeInitializeMutex(&m_api_mutex_obj, 0);
  m_dma_mutex = &m_dma_mutex_obj;
  m_api_mutex = &m_api_mutex_obj;
  KeInitializeSpinLock(&m_audio_dma_spin);
  KeInitializeSpinLock(&m_video_dma_spin);
  m_audio_dma_lock = &m_audio_dma_spin;
  m_video_dma_lock = &m_video_dma_spin;

  int result = 0;
  {
    KMutexGuard api(m_api_mutex);
    // Has to be read before the card type, because the version decides which register holds that
    // type.
    fpga_version = read_register(m_side_ext, kRegFpgaVersion);
    card_type = read_register(m_side_ext, fpga_version < kFpgaTypeAt6000 ? kRegCardTypeOld : kRegCardTypeNew);

    // Eight cards per driver: a ninth gets no card number and is not opened.
    card_num = get_card_num();
    if (card_num == kNoCardNumber) {
      DbgPrint("tolvane  %s  no card number left\n\n", kName);
    } else {
      io_api = new (NonPagedPool, kTagIoApi) iosdk::CIoAPI(card_type, card_num);
      if (!io_api) {
        // Without a facade the number would stay taken until the driver unloads, so it goes back
        // to the table at once.
        release_card_num(card_num);
        card_num = kNoCardNumber;
      }
    }
    DbgPrint("tolvane  %s  %d  ---->  CardType:0x%x  this:%p  %p\n", kName, 64, card_type, (void*)this, (void*)io_api);
    // imp_open_card works through pDevExt and io_api, so both must be set before it is called.
    pDevExt = m_side_ext;
    if (io_api) {
      result = imp_open_card();
      fpga_proxy = io_api->GetFpgaProxy();
      if (fpga_version >= kFpgaTypeAt6000 && fpga_proxy) fpga_proxy->GetChannelMemoryLayout(&card_memory, 0);
      // Last step of the open, once the card's memory layout is known.
      if (result && render_enabled()) play_black_at_open(*this);
      channel_count = result ? capture_pairs(io_api) : 1;
    }
    if (m_side_ext) m_side_ext->event_wait = 0;
  }

  // Runs after the open so that each channel receives the settings loaded there. The copy
  // overwrites the whole CConfig part, so the channel's own index, memory layout and audio delay
  // must be set after it.
  for (uint32_t ch = 0; ch < channel_count; ch++) {
    CChannelConfig& c = m_channels[ch];
    static_cast<CConfig&>(c) = *this;
    // load_audio_delay builds its EEPROM addresses from this index and would read another
    // channel's delay if it ran earlier.
    c.m_channel_index = ch;
    if (fpga_version >= kFpgaTypeAt6000 && fpga_proxy) fpga_proxy->GetChannelMemoryLayout(&c.card_memory, ch);
    c.load_audio_delay();
  }
  return result;
}

// Shared by the first open, check_card_reset and reopen_card, so it must work on a facade that was
// open before. Returns 1 when the card is open and 0 when the SDK refuses. Hardware access is set
// before the SDK open, and the settings follow it because they are read through the opened facade.
int CConfig::imp_open_card() {
  static const char kName[] = "CConfig::imp_open_card";
  InterlockedExchange(&pDevExt->read_failures, 0);
  io_api->Io_SetHardwareAccess(&pDevExt, pDevExt->write_back_area ? (void*)pDevExt->write_back_area : nullptr);
  if (io_api->Io_OpenCard(0) != 0) {
    DbgPrint("tolvane  %s  failed\n\n", kName);
    return 0;
  }

  uint64_t card_time = 0;
  io_api->Io_GetVideoPlaybackFrameBeginTimeStamp(&card_time);
  // Read directly after the card time, so that the pair describes nearly the same moment; work
  // placed between the two reads would become an offset between the clocks.
  const LONGLONG now = now_100ns();
  clock_ref.card_time = clock_ref.card_time_copy = (LONGLONG)card_time;
  clock_ref.system_time = clock_ref.system_time_copy = now;
  clock_ref.valid = 1;

  io_api->Io_GetFpgaVersion(&fpga_version);

  // The FPGA's identification register reads 0 until the FPGA has come out of reset.
  ULONG id = read_register(pDevExt, kRegIdentification);
  // Each round clears bit 0 of the reset register and sets it again, leaving the other bits as
  // read: 0x5 is written as 0x4 and then as 0x5. The loop ends as soon as the identification is
  // not 0.
  for (int i = 0; id == 0 && i < kIdResetTries; i++) {
    ULONG reset = read_register(pDevExt, kRegFpgaReset);
    write_reg(pDevExt, kRegFpgaReset, reset & ~1u);
    delay_ms(10);
    write_reg(pDevExt, kRegFpgaReset, reset | 1u);
    delay_ms(100);
    id = read_register(pDevExt, kRegIdentification);
  }
  ULONG dna = read_register(pDevExt, kRegDna);
  DbgPrint("tolvane  %s  %d  FpgaVersion:%x  CardType:%x    dna_reg:%x  6048:%x\n\n", kName, 6528, fpga_version,
           io_api->m_uiCardType, id, dna);

  io_api->Io_SetVideoRelayMode(11, 1);
  io_api->Io_SetVideoRelayMode(10, 1);
  io_api->Io_SetAudioRelayMode(0, 1);

  uint32_t capability1 = 0;
  io_api->Io_IfSupportCapability1(&capability1);
  // Inverted on purpose of use: capability 0 gives 1, and any other value gives 0.
  sd_pitch = capability1 == 0 ? 1 : 0;
  io_api->Io_IfSupportCapability2(&hdmi_status);
  uint32_t count = 0;
  io_api->Io_GetSupportedPixelFormats(pixel_formats, 8, &count);
  // The array holds 8 entries, so a reported count of 12 is stored as 8 and later loops stay
  // inside it.
  pixel_format_count = count < 8 ? count : 8;

  // A loader leaves its field as it was when the value cannot be read or is out of range, so a
  // re-open keeps the previous setting in that case.
  load_deinterlace_setting();
  load_flip_setting();
  load_crop_left();
  load_crop_right();
  load_crop_top();
  load_crop_bottom();

  // The two tables belong together by position: entry i of the addresses fills the slot named by
  // entry i here. Address 227 is not used.
  static const uint32_t kPreferenceSlots[6] = {kColorSpaceCapture, kResolutionCapture, kFrameRateCapture,
                                               kColorSpacePreview, kResolutionPreview, kFrameRatePreview};
  static const uint32_t kPreferenceAddresses[6] = {224, 225, 226, 228, 229, 230};
  for (int i = 0; i < 6; i++) pin_preferences[kPreferenceSlots[i]] = read_ee(kPreferenceAddresses[i]);

  ddc_still = read_ee(kEeDdcStill);
  // An erased EEPROM byte reads 255, which therefore counts as not set. Auto-drop needs exactly 1,
  // so an erased byte leaves it off.
  if (ddc_still == 255) ddc_still = 0;
  autodrop_enabled = read_ee(kEeAutoDrop) == 1 ? 1 : 0;
  if (!autodrop_enabled) drop_window_start = 0;
  DbgPrint("tolvane  %s DDC  %d read_ee addr: 0x%x, value: %d; autodrop  addr: 0x%x, value: %d\n", kName, 6582,
           kEeDdcStill, ddc_still, kEeAutoDrop, autodrop_enabled);

  // Pin 0 is capture and pin 1 preview, which works only while each preview index directly follows
  // its capture index. Values outside the ranges 0-6, 0-21 and 0-5 become 0, as does the 255 of an
  // erased byte.
  for (uint32_t pin = 0; pin < 2; pin++) {
    if (pin_preferences[kColorSpaceCapture + pin] >= 7) pin_preferences[kColorSpaceCapture + pin] = 0;
    if (pin_preferences[kResolutionCapture + pin] >= 22) pin_preferences[kResolutionCapture + pin] = 0;
    if (pin_preferences[kFrameRateCapture + pin] >= 6) pin_preferences[kFrameRateCapture + pin] = 0;
  }

  // The pauses add up: a card of type 0x7030 waits 1000 + 200 = 1200 ms, the others 200 ms.
  if (card_type == 0x7030) delay_ms(kOpenPause7030Ms);
  delay_ms(kOpenPauseMs);
  return 1;
}

// The settings are flushed first, while the facade is still there to carry the request. Without a
// facade there is nothing to close, so a second call returns at once.
void CTolvaneAPI::TolvaneCloseCard() {
  if (!io_api) return;
  flush_ee();
  io_api->Io_CloseCard();
  release_card_num(card_num);
  card_num = kNoCardNumber;
  DbgPrint("tolvane  AVS  delete %s,  %d,   this:0x%p  0x%p\n", "CTolvaneAPI::TolvaneCloseCard", 0, (void*)this,
           (void*)io_api);
  delete io_api;
  io_api = nullptr;
  // The proxy is a member of the facade: it goes with it.
  fpga_proxy = nullptr;
  // The channels hold copies of these pointers from TolvaneOpenCard, which would otherwise refer
  // to the deleted facade. The loop covers the full channel count of the build, not just the
  // channels found on the card.
  for (uint32_t ch = 0; ch < get_channel_count(); ch++) {
    m_channels[ch].io_api = nullptr;
    m_channels[ch].fpga_proxy = nullptr;
  }
}

void CConfig::mark_card_gone() {
  if (!pDevExt) return;
  if (!InterlockedExchange(&pDevExt->card_gone, 1)) DbgPrint("tolvane  %s  the card is gone\n", "CConfig::mark_card_gone");
  if (io_api) io_api->mark_card_gone();
  // A DMA thread waiting for a transfer of the card waits no more: the transfer never completes.
  CSpinLockGuard g(&pDevExt->event_lock);
  // The lock is held so that the event pointer cannot change between the test and the signal.
  // KeSetEvent is allowed at this raised IRQL because its Wait argument is FALSE.
  if (pDevExt->capture_wait_event) KeSetEvent(pDevExt->capture_wait_event, 0, FALSE);
  if (pDevExt->playback_wait_event) KeSetEvent(pDevExt->playback_wait_event, 0, FALSE);
}

bool CConfig::is_card_gone() const { return card_gone(pDevExt); }

// Returns 1 only when a reset was found and the card opened again. A result of 0 covers no reset,
// a card that is gone and a failed re-open alike.
int CConfig::check_card_reset() {
  if (!pDevExt || card_gone(pDevExt)) return 0;
  // The value is dropped; the read comes first so that card_reset is tested after a fresh register
  // access.
  read_register(pDevExt, kRegWriteBackArea);
  if (!pDevExt->card_reset) return 0;
  // Cleared before the re-open, so a reset reported while that runs stays visible to the next
  // call.
  InterlockedExchange(&pDevExt->card_reset, 0);
  if (!io_api) return 0;
  io_api->Io_CloseCard();
  return imp_open_card();
}
