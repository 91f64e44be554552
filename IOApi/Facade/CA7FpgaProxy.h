// Forwarding object for an A7 card's FPGA register map, embedded in every facade object.
//
// The facade binds it to the card object's register map in CIoAPI::GetFpgaProxy; the card access
// layer then reaches the map's layout, ring, time-stamp and DMA operations through it. Every
// operation forwards unchanged and returns the map's result; nothing is checked or kept.
#pragma once

#include <cstdint>

#include "IOApi/Families/A7/CA7Fpga.h"

namespace iosdk {

// Lets the card access layer hold one object while the register map behind it comes and goes with
// the card. CIoAPI::GetFpgaProxy sets m_pFpga anew on each call and hands out null instead of the
// proxy when there is no map, so a caller fetches the proxy, tests it and then runs its operations
// through it. A proxy pointer kept past the deletion of the card object would still lead to the
// old map. That one pointer is the whole state; an operation's result is the return value, with
// further values written through pointer arguments.
class CA7FpgaProxy {
 public:
  // Starts unbound. An operation called before GetFpgaProxy has bound a map would go through a
  // null pointer, since the forwarders do not test it.
  CA7FpgaProxy() : m_pFpga(nullptr) {}
  // Leaves the map alone: it belongs to the card object, which outlives or precedes the proxy
  // independently.
  virtual ~CA7FpgaProxy() {}
  // Copying is barred because GetFpgaProxy refreshes just the facade's own proxy; a copy would
  // keep its old map pointer after the card object is gone.
  CA7FpgaProxy(const CA7FpgaProxy&) = delete;
  CA7FpgaProxy& operator=(const CA7FpgaProxy&) = delete;

  // The record to fill comes first and the index second; both reach the map untested, so the
  // caller keeps the index in range and the record pointer valid.
  virtual uint32_t GetChannelMemoryLayout(ChannelCardMemoryLayout* record, uint32_t index) {
    return m_pFpga->GetChannelMemoryLayout(record, index);
  }
  virtual uint32_t StopVideoCapture(uint32_t c) { return m_pFpga->StopVideoCapture(c); }
  virtual uint32_t StartVideoCapture(uint32_t c) { return m_pFpga->StartVideoCapture(c); }
  // Sets the channel's video capture control bit (below FPGA 0x70300 bit 0 of the one capture
  // register): the capture is armed again after its source was selected anew.
  virtual uint32_t SetVideoControlBit(uint32_t c) { return m_pFpga->StartVideoCapture(c); }
  virtual uint32_t StopAudioCapture(uint32_t c) { return m_pFpga->StopAudioCapture(c); }
  virtual uint32_t StartAudioCapture(uint32_t c) { return m_pFpga->StartAudioCapture(c); }
  virtual uint32_t IsVideoCaptureBufferFull(uint32_t c) { return m_pFpga->IsVideoCaptureBufferFull(c); }
  virtual uint32_t IsVideoCaptureBufferEmpty(uint32_t c) { return m_pFpga->IsVideoCaptureBufferEmpty(c); }
  virtual uint32_t IsAudioCaptureBufferFull(uint32_t c) { return m_pFpga->IsAudioCaptureBufferFull(c); }
  virtual uint32_t IsAudioCaptureBufferEmpty(uint32_t c) { return m_pFpga->IsAudioCaptureBufferEmpty(c); }
  virtual uint32_t DisableVideoPlaybackChannel(uint32_t c) { return m_pFpga->DisableVideoPlaybackChannel(c); }
  virtual uint32_t EnableVideoPlaybackChannel(uint32_t c) { return m_pFpga->EnableVideoPlaybackChannel(c); }
  virtual uint32_t DisableAudioPlaybackChannel(uint32_t c) { return m_pFpga->DisableAudioPlaybackChannel(c); }
  virtual uint32_t EnableAudioPlaybackChannel(uint32_t c) { return m_pFpga->EnableAudioPlaybackChannel(c); }
  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t c) { return m_pFpga->FlushAudioPlaybackBuffer(c); }
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t c) { return m_pFpga->FlushVideoPlaybackBuffer(c); }
  virtual uint32_t IsAudioPlaybackBufferFull(uint32_t c) { return m_pFpga->IsAudioPlaybackBufferFull(c); }
  virtual uint32_t IsAudioPlaybackBufferEmpty(uint32_t c) { return m_pFpga->IsAudioPlaybackBufferEmpty(c); }
  virtual uint32_t IsVideoPlaybackBufferFull(uint32_t c) { return m_pFpga->IsVideoPlaybackBufferFull(c); }
  virtual uint32_t IsVideoPlaybackBufferEmpty(uint32_t c) { return m_pFpga->IsVideoPlaybackBufferEmpty(c); }
  virtual uint32_t LockVideoCaptureBuffer(uint32_t c) { return m_pFpga->LockVideoCaptureBuffer(c); }
  virtual uint32_t ReleaseVideoCaptureBuffer(uint32_t c) { return m_pFpga->ReleaseVideoCaptureBuffer(c); }
  virtual uint32_t GetVideoCaptureBufferFlag(uint32_t c) { return m_pFpga->GetVideoCaptureBufferFlag(c); }
  // The number arrives through the pointer, and the return value is the map's own answer. Test
  // that answer before using the number.
  virtual uint32_t GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t c) {
    return m_pFpga->GetVideoCaptureBufferReadNo(n, c);
  }
  // Here the buffer number leads and the output pointer sits in the middle, unlike the read-number
  // query above, where the output pointer leads.
  virtual uint32_t GetVideoCaptureBufferTimeStamp(uint32_t n, uint64_t* time, uint32_t c) {
    return m_pFpga->GetVideoCaptureBufferTimeStamp(n, time, c);
  }
  virtual uint32_t AdvanceVideoCaptureBuffer(uint32_t c) { return m_pFpga->AdvanceVideoCaptureBuffer(c); }
  virtual uint32_t LockAudioCaptureBuffer(uint32_t c) { return m_pFpga->LockAudioCaptureBuffer(c); }
  virtual uint32_t ReleaseAudioCaptureBuffer(uint32_t c) { return m_pFpga->ReleaseAudioCaptureBuffer(c); }
  virtual uint32_t GetAudioCaptureBufferFlag(uint32_t c) { return m_pFpga->GetAudioCaptureBufferFlag(c); }
  virtual uint32_t GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t c) {
    return m_pFpga->GetAudioCaptureBufferReadNo(n, c);
  }
  virtual uint32_t GetAudioCaptureBufferTimeStamp(uint32_t n, uint64_t* time, uint32_t c) {
    return m_pFpga->GetAudioCaptureBufferTimeStamp(n, time, c);
  }
  virtual uint32_t AdvanceAudioCaptureBuffer(uint32_t c) { return m_pFpga->AdvanceAudioCaptureBuffer(c); }
  // The time pointer comes first here, while CCardCommands::GetVideoPlaybackFrameBeginTimeStamp
  // takes the channel first. Code that passes a call from one to the other must swap the two.
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* time, uint32_t c) {
    return m_pFpga->GetVideoPlaybackFrameBeginTimeStamp(time, c);
  }
  virtual uint32_t GetVideoPlaybackBufferReadNo(uint32_t* n, uint32_t c) {
    return m_pFpga->GetVideoPlaybackBufferReadNo(n, c);
  }
  virtual uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
    return m_pFpga->GetVideoPlaybackBufferWriteNo(n, c);
  }
  virtual uint32_t GetVideoPlaybackFilledCount(uint32_t* count, uint32_t c) {
    return m_pFpga->GetVideoPlaybackFilledCount(count, c);
  }
  // Both arguments are integers of different width, so swapped arguments would still compile and
  // the 64-bit time would be cut to 32 bits. Keep the time first.
  virtual uint32_t SetVideoPlaybackFrameTimeStamp(uint64_t time, uint32_t c) {
    return m_pFpga->SetVideoPlaybackFrameTimeStamp(time, c);
  }
  virtual uint32_t AdvanceVideoPlaybackBuffer(uint32_t c) { return m_pFpga->AdvanceVideoPlaybackBuffer(c); }
  virtual uint32_t GetAudioPlaybackBufferReadNo(uint32_t* n, uint32_t c) {
    return m_pFpga->GetAudioPlaybackBufferReadNo(n, c);
  }
  virtual uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t c) {
    return m_pFpga->GetAudioPlaybackBufferWriteNo(n, c);
  }
  virtual uint32_t GetAudioPlaybackFilledCount(uint32_t* count, uint32_t c) {
    return m_pFpga->GetAudioPlaybackFilledCount(count, c);
  }
  // Same order as the video version: the 64-bit time first, then the 32-bit selector.
  virtual uint32_t SetAudioPlaybackFrameTimeStamp(uint64_t time, uint32_t c) {
    return m_pFpga->SetAudioPlaybackFrameTimeStamp(time, c);
  }
  virtual uint32_t AdvanceAudioPlaybackBuffer(uint32_t c) { return m_pFpga->AdvanceAudioPlaybackBuffer(c); }
  // Selects by DMA engine, not by channel as the buffer operations around it do.
  virtual uint32_t IsWriteDmaIdle(uint32_t engine) { return m_pFpga->IsWriteDmaIdle(engine); }
  // Five arguments of the same type: the compiler cannot notice two of them swapped. The order is
  // dma, driver, offset, card address, length, and it must match the map's StartDMAWrite.
  virtual uint32_t StartDMAWrite(uint32_t dma, uint32_t driver, uint32_t offset, uint32_t cardAddress,
                                 uint32_t length) {
    return m_pFpga->StartDMAWrite(dma, driver, offset, cardAddress, length);
  }
  // The caller supplies the ring size here, whereas the playback filled counts above take none.
  // The count pointer is last instead of first.
  virtual uint32_t CountFilledVideoCaptureBuffers(uint32_t c, uint32_t ringSize, uint32_t* count) {
    return m_pFpga->CountFilledVideoCaptureBuffers(c, ringSize, count);
  }

  // One checked read of the playback frame-begin time, without retries.
  uint32_t try_GetVideoPlaybackFrameBeginTimeStamp(uint64_t* time, uint32_t c) {
    // This forwarder is not virtual, so a class derived from the proxy cannot override it as it
    // could the others.
    return m_pFpga->try_GetVideoPlaybackFrameBeginTimeStamp(time, c);
  }

  // Borrowed from the card object and not deleted here. Null means that no map is bound, and
  // GetFpgaProxy then returns null rather than this proxy.
  CA7Fpga* m_pFpga;
};

}  // namespace iosdk
