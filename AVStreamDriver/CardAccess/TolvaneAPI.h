// The card access object of one card (CTolvaneAPI): the card's locks and channels, its side control
// device and the bring-up and take-down of the card, over the card state of CConfig.
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/config.h"
#include "Platform/Kernel/ntddk.h"

class fifo;
struct SideDeviceExtension;
struct CaptureRequest;

// Reads `length` bytes of the PCI configuration space of the device stack `device` belongs to.
NTSTATUS read_pci_config(PDEVICE_OBJECT device, ULONG offset, ULONG length, PVOID buffer);
// Logs which common-buffer sizes the adapter can still give.
void probe_dma(PDMA_ADAPTER adapter);

// DMA common buffers: one slot holds the largest transfer and its bookkeeping.
constexpr ULONG kDmaSlotBytes = 7043072;
constexpr ULONG kDmaMaxTransfer = 6912000;
constexpr ULONG kWriteBackAreaOffset = 64;

// A capture channel's own copy of the card state.
class CChannelConfig : public CConfig {};

class CTolvaneAPI : public CConfig {
 public:
  CTolvaneAPI();
  ~CTolvaneAPI() override;
  CTolvaneAPI(const CTolvaneAPI&) = delete;
  CTolvaneAPI& operator=(const CTolvaneAPI&) = delete;

  // Side control device.
  static void TolvaneHookDispatch(PDRIVER_OBJECT driver);
  NTSTATUS TolvaneAddDevice(PDEVICE_OBJECT physicalDevice, uint32_t* index);
  void TolvaneRemoveDevice();
  static NTSTATUS Tolvane_Dispatch_Create(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS Tolvane_Dispatch_Close(PDEVICE_OBJECT device, PIRP irp);
  static NTSTATUS Tolvane_Dispatch_DeviceIoControl(PDEVICE_OBJECT device, PIRP irp);

  // Bring-up and take-down, in the order Plug and Play calls them.
  NTSTATUS TolvaneStartDevice(PCM_PARTIAL_RESOURCE_LIST raw, PCM_PARTIAL_RESOURCE_LIST translated);
  int TolvaneOpenCard();
  void TolvaneStopAllDmaThreads();
  void TolvaneCloseCard();
  void TolvaneStopDevice();
  // The interrupt service routine: counts the interrupt, never claims it.
  static BOOLEAN InterruptService(PKINTERRUPT interrupt, PVOID context);
  // Four bytes of the card's PCI configuration space.
  NTSTATUS ReadPciConfig(ULONG offset, PVOID buffer);
  bool AllocateDmaResource(PDEVICE_OBJECT sideDevice);
  void FreeDmaResource();
  void FreeHardwareResource();

  // Applies the pending picture-control values of every channel.
  void check_video_color_property();

  // Per-pin capture of the channel the request names (the master part for no or an unknown channel).
  NTSTATUS TolvaneStartDmaWriteVideoThread(CaptureRequest* request);
  NTSTATUS TolvaneStopDmaWriteVideoThread(CaptureRequest* request);
  NTSTATUS TolvaneStartDmaWriteAudioThread(CaptureRequest* request);
  NTSTATUS TolvaneStopDmaWriteAudioThread(CaptureRequest* request);
  // Delivers the next converted frame into the request; its card time, or 0 when none is ready.
  LONGLONG TolvaneDmaWriteVideo(CaptureRequest* request);
  // Reads the next card audio block (read length bytes of little-endian stereo PCM) into the
  // request's destination; its card time, or 0 when no block is ready.
  virtual LONGLONG TolvaneDmaWriteAudio(CaptureRequest* request);
  // The larger of the pin's and the card's frame interval.
  LONGLONG get_frame_interval(CaptureRequest* request);
  CConfig& channel_config(CaptureRequest* request);

  // The side control device's extension, kept from its creation on.
  SideDeviceExtension* side_extension() const { return m_side_ext; }
  CChannelConfig& channel(uint32_t ch) { return m_channels[ch]; }
  void set_playback_fifo(fifo* f) { m_playback_fifo = f; }
  fifo* playback_fifo() const { return m_playback_fifo; }

 private:
  uint64_t m_playback_time[4];
  CChannelConfig m_channels[4];
  KSPIN_LOCK m_audio_dma_spin;
  KSPIN_LOCK m_video_dma_spin;
  KMUTEX m_dma_mutex_obj;
  KMUTEX m_playback_mutex_obj;
  KMUTEX m_api_mutex_obj;
  SideDeviceExtension* m_side_ext;
  fifo* m_playback_fifo;
};
