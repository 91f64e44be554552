// The A7 FPGA as its register map reads it back, plugged into a card's register file:
// - identity (version, card type at 0x6000 or, older layout, 0x6010; PCI Express link word at
//   0x6070 in the current layout; scratch register 0x6048 with a stuck-bit fault);
// - global control 0x6004 bit 1 rising latches the card clock (10-us units) into 0x6028 and
//   0x602C (bits 32-41);
// - global control 0x6004 bit 20 rising (output sync reset) is logged with its card time;
// - a register-file device at I2C address 0x92 (the board's sensor) on the card's bus;
// - capture and playback rings (RingModel in the A7 layouts); channel c's frame-ready flag in
//   0x507C + 0x200 c bit 31 is the input front end's: the board input locked and not switched
//   away from, whether or not the channel captures;
// - picture registers power on neutral, the line window reads back what was written;
// - boards selecting their inputs by paths: 0x504C bit 0 the SDI input's lock, 0x6044 bit 4 set
//   unless the selected input or its signal changed less than a second ago;
// - DMA engines k = 0-7 at 0x1400 + 0x100 k: busy byte in 0x1780 / 0x1B80 until the copy through
//   the bus-master door is done after length / rate; a transfer reads card memory when it starts;
//   clearing a running engine's start bit (control +0xC bit 31) drops its transfer, the engine idle.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Families/A7/A7ChipSpiEngine.h"
#include "CardSim/Families/A7/A7DecoderBlock.h"
#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Fpga/RegisterFile.h"
#include "CardSim/Fpga/RingModel.h"
#include "CardSim/Signal/InputKind.h"
#include "CardSim/Signal/SignalSource.h"

namespace cardsim {

class A7FpgaModel {
 public:
  static constexpr uint32_t kChannels = 4;
  static constexpr uint32_t kBuffers = 8;
  static constexpr uint32_t kAudioBlock = 30720;
  static constexpr int64_t kAudioPeriod = 400000;  // 40 ms, 100-ns units
  static constexpr uint32_t kCurrentLayoutVersion = 0x70300;
  static constexpr uint32_t kStuckHighWord = 1024;

  struct Config {
    uint32_t fpga_version = 0;
    uint32_t link_word = 0x12;  // 5 GT/s, one lane
    uint64_t dma_rate = 800000000;  // bytes per second
  };
  // The bytes per second a PCI Express link carries, from its status word (bits 0-3 the speed:
  // 1 for 2.5 GT/s, 2 for 5 GT/s; bits 4-9 the lanes): 200,000,000 a lane at 2.5 GT/s,
  // 400,000,000 at 5 GT/s; 0 for another speed or no lane.
  static uint64_t LinkRate(uint32_t linkWord);
  // Whether writing `written` over `before` at register `offset` starts a capture DMA engine.
  static bool StartsCapture(uint32_t offset, uint32_t before, uint32_t written);
  // Card time in 100-ns units since power-on.
  using Clock = std::function<int64_t()>;

  A7FpgaModel(RegisterFile& regs, CardMemory& memory, std::mutex& lock, Clock cardTime, const Config& config);
  ~A7FpgaModel();
  A7FpgaModel(const A7FpgaModel&) = delete;
  A7FpgaModel& operator=(const A7FpgaModel&) = delete;

  // Called by the card for every write of 0x6004 (it keeps bit 0's reset itself).
  void GlobalControlWritten(uint32_t before, uint32_t written);

  // ---- test controls (take the card's lock); sources by number: board input n's, or on a card
  // without inputs channel c's
  void SetInput(uint32_t source, bool present);
  // The source's signal: mode by SDK number (false for an unknown one), card bit count.
  bool SetMode(uint32_t source, uint32_t mode);
  void SetMode(uint32_t source, const SignalMode& mode);
  void SetBits(uint32_t source, uint32_t bits);
  // Reads the source's signal under the card's lock.
  SignalMode Mode(uint32_t source);
  bool Locked(uint32_t source);
  uint32_t Bits(uint32_t source);
  // Frames and blocks a full ring dropped.
  uint32_t Dropped(uint32_t channel, bool video);
  // Faults: the ring stops filling though the input stays locked; every new buffer repeats the
  // previous buffer's stamp; the DMA engines never finish.
  void SetRingStall(bool on);
  void SetRepeatStamp(bool on);
  void SetDmaNever(bool on);
  // Moves the card clock against the system clock (100-ns units).
  void StepCardClock(int64_t step);
  void SetStampHighFault(bool on);
  void SetStuckScratchBits(uint32_t mask);
  void SetDmaRate(uint64_t bytesPerSecond);
  // Card clock in 10-us units.
  uint64_t CardClock() const;
  // The video chips' SPI engine and the per-channel decoder blocks.
  A7ChipSpiEngine& ChipSpi() { return chip_spi_; }
  A7DecoderBlock& Decoders() { return decoders_; }
  // Card times (100-ns units) at which bit 20 of the global control rose (output sync resets).
  std::vector<int64_t> SyncResetPulses();
  // The board's register-file device at I2C address 0x92 (a sensor), on the card's bus.
  I2cRegisterFile& Sensor() { return sensor_; }

 // The capture and playback rings.
  RingModel& Rings() { return rings_; }
  // A signal source, for the receiver chips and blocks that read the same input (they read it under
  // the card's lock). Receiver block c reads channel c's source unless the card names its board
  // inputs.
  const SignalSource& Source(uint32_t source) const { return rings_.Source(source); }
  // A board input n owns source n (numbered n, drawn in its frames, its own tone pair), feeds
  // receiver block `block` (kNoBlock: none) and channel `channel`'s capture rings, which fill from it
  // while the select fields of their capture controls carry `video_code` / `audio_code`: the input
  // fields (bits 12-17 of 0x5000 / 0x4000 + 0x200 per channel), or on a board selecting by paths
  // the route fields (0x5004 bits 10-11, 0x4004 bits 3-4). Its source starts in `mode` (0: as it is).
  static constexpr int kNoBlock = -1;
  static constexpr uint32_t kNeverSelected = 0xFF;
  struct BoardInput {
    uint32_t channel;
    int block;
    uint32_t video_code, audio_code;
    InputKind kind = InputKind::Hdmi;
    uint32_t mode = 0;
  };
  // The board's inputs; receiver blocks no input names read nothing. Called once, at build.
  void UseInputs(const std::vector<BoardInput>& inputs, bool selectByPaths = false);
  // The board input of `kind` (the `nth` of that kind, 0 first); -1 for none.
  int InputOf(InputKind kind, uint32_t nth = 0) const;
  const std::vector<BoardInput>& Inputs() const { return inputs_; }

 private:
  bool Older() const { return config_.fpga_version < kCurrentLayoutVersion; }
  // Boards selecting by paths: the SDI lock (0x504C bit 0) and the input's stability (0x6044 bit 4,
  // clear for a second after the selected input or its signal changed).
  void UsePathStatus();
  void DmaWritten(uint32_t engine, uint32_t before, uint32_t written);
  void DmaDone(uint32_t engine);
  void SetBusy(uint32_t engine, bool busy);

  RegisterFile& regs_;
  CardMemory& memory_;
  std::mutex& lock_;
  Clock card_time_;
  Config config_;
  bool stamp_high_fault_ = false;
  uint32_t stuck_scratch_ = 0;
  bool dma_never_ = false;
  // What each capture engine reads: card memory as it stood when its transfer started.
  CardMemory::Snapshot dma_view_[4];
  // Each engine's transfers, counted as they start or stop: a completion due for a stopped one
  // finds the count moved on.
  uint64_t dma_run_[8] = {};
  RingModel rings_;
  A7ChipSpiEngine chip_spi_{regs_, config_.fpga_version};
  A7DecoderBlock decoders_{regs_, card_time_};
  std::vector<int64_t> sync_resets_;
  std::vector<BoardInput> inputs_;
  // Boards selecting by paths: the source channel 0 last showed and when that changed.
  int shown_source_ = -1;
  int64_t shown_since_ = 0;
  I2cRegisterFile sensor_{0x92};
};

}  // namespace cardsim
