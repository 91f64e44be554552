// Board support of the A7-FPGA card generation (card types 0x7000 to 0x7230).
//
// Declares the state and the operations the A7 streaming engine and command facade use. The bodies
// here answer 0 (failure) and write nothing until the A7 board support supplies them.
#pragma once

#include <cstdint>

#include "IOApi/BoardSupport/CBoardSupport.h"
#include "IOApi/Foundation/CA7CardDevice.h"
#include "IOApi/Foundation/KernelShims.h"

namespace iosdk {

// Argument of ExecuteFlashCommand: command 0 erase, 1 program, 2 verify, 3 FPGA version.
struct FlashCommandRecord {
  uint32_t uiCommand;
  uint32_t uiOffset;
  uint64_t ullBuffer;
  uint32_t uiLength;
  uint32_t uiProgramLength;
};
static_assert(sizeof(FlashCommandRecord) == 24);

// Capture colour space and ring length of a capture channel.
struct A7ChannelFormat {
  uint32_t uiColorSpace;
  uint32_t uiBufferCount;
};

class CA7BoardSupport : public CBoardSupport {
 public:
  static constexpr uint32_t kChannels = 4;

  explicit CA7BoardSupport(uint32_t cardIndex = 0, CA7CardDevice* cardDevice = nullptr)
      : CBoardSupport(cardIndex), m_pCardDevice(cardDevice) {}
  ~CA7BoardSupport() override {}

  // ---- Named events: opened with full access; no such event gives a null handle.
  virtual HANDLE OpenNamedEvent(LPCWSTR name) { return OpenEventW(EVENT_ALL_ACCESS, FALSE, name); }
  virtual uint32_t CloseNamedEvent(HANDLE event) { return CloseHandle(event) ? 1 : 0; }

  // ---- Channel start and stop (on A7 cards the playback pair starts and stops audio capture).
  virtual uint32_t StartPlaybackChannel(uint32_t /*channel*/) { return 0; }
  virtual uint32_t StopPlaybackChannel(uint32_t /*channel*/) { return 0; }
  virtual uint32_t StopCaptureChannel(uint32_t /*channel*/) { return 0; }
  virtual uint32_t StartCaptureChannel(uint32_t /*channel*/) { return 0; }

  // ---- Card-memory transfers.
  // Card memory to the driver's DMA area: engine, driver buffer, offset in it, card address, length.
  virtual uint32_t StartDmaWrite(uint32_t /*engine*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/,
                                 uint32_t /*cardAddress*/, uint32_t /*length*/) {
    return 0;
  }
  // The driver's DMA area to a host buffer.
  virtual uint32_t DmaWrite(void* /*buffer*/, uint32_t /*driverBuffer*/, uint32_t /*offset*/, uint32_t /*length*/) {
    return 0;
  }
  // A host buffer to card memory.
  virtual uint32_t DmaToCard(void* /*buffer*/, uint32_t /*length*/, uint32_t /*cardAddress*/) { return 0; }
  virtual uint32_t IsDmaToHostIdle(uint32_t /*engine*/) { return 0; }
  virtual uint32_t IsDmaToCardIdle(uint32_t /*engine*/) { return 0; }

  // ---- Tests, identity, status.
  virtual uint32_t TestSdram() { return 0; }
  virtual uint32_t TestSdramBuffers(uint32_t /*argument*/) { return 0; }
  virtual uint32_t SetBoardVersion(uint32_t /*version*/) { return 0; }
  virtual uint32_t SetBoardIdentity(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/, uint32_t /*d*/, uint32_t /*e*/) {
    return 0;
  }
  virtual uint32_t GetBoardIdentity(uint32_t* /*a*/, uint32_t* /*b*/, uint32_t* /*c*/, uint32_t* /*d*/,
                                    uint32_t* /*e*/) {
    return 0;
  }
  virtual uint32_t ForwardFpga33() { return 0; }

  // ---- Configuration flash.
  virtual uint32_t SPIRead(uint32_t* /*address*/, uint32_t* /*buffer*/) { return 0; }
  virtual uint32_t SPIWrite(uint32_t* /*address*/, uint32_t /*value*/) { return 0; }
  virtual uint32_t SPIFlush(uint32_t* /*address*/) { return 0; }
  virtual uint32_t ExecuteFlashCommand(FlashCommandRecord* /*record*/) { return 0; }

  // ---- Playback ring counters and the card clock's low word.
  virtual uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* /*count*/, uint32_t /*channel*/) { return 0; }
  // Returns 1 and writes nothing.
  virtual uint32_t BoardFunction248(uint64_t* /*time*/) { return 1; }

  // The card's device I/O (not owned); its per-channel buffer table places the rings in card memory.
  CA7CardDevice* m_pCardDevice;
  // Output video mode last programmed per output channel; 255 = none.
  uint32_t m_aRenderModes[kChannels] = {255, 255, 255, 255};
  // Capture video mode last programmed per capture channel; 255 = none.
  uint32_t m_aCaptureModes[kChannels] = {255, 255, 255, 255};
  A7ChannelFormat m_aChannelFormats[kChannels] = {{0, 8}, {0, 8}, {0, 8}, {0, 8}};
};

}  // namespace iosdk
