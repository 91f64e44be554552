// One simulated card, made of hardware models: a PCI function, the FPGA's register file behind
// BAR2 (with the write-back protocol and direct reads), a plain register window behind BAR0, card
// memory, the raw-transfer DMA engine, the card clock and an I2C bus with the 24C16 settings
// EEPROM. A card with a PCI bridge has instead its FPGA's register window behind BAR 3 (the
// bridge generation's FPGA model) and a second I2C bus. The driver reaches it only through the
// stand-in's doors (PCI, MMIO, bus master); its answers and transfer ends are hardware events on
// the kernel clock.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "CardSim/Bus/CardMemory.h"
#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Bus/I2cRegisterFile.h"
#include "CardSim/Chips/ChipRow.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "CardSim/Chips/SpiNorFlash.h"
#include "CardSim/Families/A7/A7FpgaModel.h"
#include "CardSim/Families/Plx/AsiPorts.h"
#include "CardSim/Families/Plx/CgOutput.h"
#include "CardSim/Families/Plx/PlxBridgeChip.h"
#include "CardSim/Families/Plx/PlxFpgaModel.h"
#include "CardSim/Families/Xilinx/XilinxFpgaModel.h"
#include "CardSim/Fpga/I2cWordEngine.h"
#include "CardSim/Fpga/RawDmaEngine.h"
#include "CardSim/Fpga/RegisterFile.h"
#include "CardSim/Fpga/SpiFlashEngine.h"
#include "CardSim/Jtag/JtagChain.h"
#include "CardSim/Jtag/JtagLineDecoder.h"
#include "Platform/Kernel/hw_sim.h"

namespace cardsim {

// How the driver may read the card's registers: only by the write-back protocol, or also by plain
// loads (then register 0x6008 carries bit 0x800).
enum class ReadMode { WriteBack, Direct };

// What a catalogue row builds.
struct CardConfig {
  uint32_t type_code = 0;
  std::string name;
  uint16_t vendor = 0, device = 0, subsystem_vendor = 0, subsystem = 0;
  uint8_t revision = 0;
  uint64_t bar_address[6] = {};
  uint32_t bar_length[6] = {};
  ULONG interrupt_level = 0;  // 0: no interrupt
  ULONG interrupt_vector = 0;
  uint32_t fpga_version = 0;
  uint32_t id_word = 0;  // register 0x6008 without the direct-read bit
  uint32_t dna = 0;      // register 0x6048
  ReadMode read_mode = ReadMode::WriteBack;
  std::vector<uint8_t> eeprom;  // settings EEPROM image; shorter images leave the rest erased
  // A PCI bridge in front of the FPGA: BAR 3 is the FPGA's register window (the PCI-bridge
  // generation's layout, values unchanged), and the FPGA drives I2C buses 0 and 1.
  bool pci_bridge = false;
  // The bridge chip's device id (0x9054 or 0x8311) of a card with a PCI bridge.
  uint16_t bridge_chip = 0;
  // IDCODEs of the TAP chain a bridge card's JTAG lines reach.
  std::vector<uint32_t> jtag_chain;
  // A bridge card's one-register device at 0x18/0x19 on bus 1 (answers 0x81 at register 0).
  bool bus1_device = true;
  // A bridge card's serial configuration device (silicon id; 0: none), whose lines travel in the
  // word index of writes into local space 0.
  uint8_t epcs_id = 0;
  // A bridge FPGA build whose register 0x60 is the I2C line latch (else the byte engine).
  bool bridge_line_latch = false;
  // A transport-stream card's ASI ports on the bridge FPGA's registers (in place of the bridge
  // video rings unless asi_video), and a board whose control registers A and B swap places.
  bool asi_ports = false;
  bool bridge_swapped_ab = false;
  // An ASI card whose board also captures its analog input on the bridge's channel-0 video rings.
  bool asi_video = false;
  // A bridge FPGA's serial-number register 0x5C.
  uint32_t bridge_serial = 0;
  uint64_t memory_size = 256ull << 20;
  // Card memory from address 0 that the capture rings use, backed with touched storage when the
  // card is built, so that no frame drawn into it later waits for storage.
  uint64_t ring_memory = 0;
  // DMA bytes per second (0: an A7 card's link rate, `A7FpgaModel::LinkRate`, or where the link
  // word names none and on other cards kPlainBusRate).
  uint64_t bus_rate = 0;
  uint32_t link_word = 0x12;         // A7: PCI Express link status (5 GT/s, one lane)
  // The card's capture and playback channels (A7: of its memory layout); the capture rings of
  // channels past `capture_channels` are not there.
  uint32_t capture_channels = 1;
  uint32_t playback_channels = 0;
  // An 8 MB SPI configuration flash behind the FPGA's flash engine (Xilinx and A7 cards).
  bool spi_flash = false;
  // The board's chips, one row each, built in this order by the chip factory.
  std::vector<ChipRow> chips;
  // A7 boards: the board's inputs (capture channel, receiver block, the FPGA's video and audio input
  // codes, kind, first mode); none: every channel captures its own source and receiver block c
  // reads channel c's. Input n owns source n.
  std::vector<A7FpgaModel::BoardInput> inputs;
  // A7 boards selecting their inputs by the route fields (0x5004 bits 10-11, 0x4004 bits 3-4).
  bool select_by_paths = false;
  // Xilinx I/O boards: the board's inputs, routed to capture channel 0 by the FPGA's route fields;
  // none: the channel captures its own source, ungated.
  std::vector<XilinxFpgaModel::BoardInput> xilinx_inputs;
  // The board's outputs by name ("hdmi", "analog", "sdi"), for whatever watches what it plays.
  std::vector<std::string> outputs;
  // Xilinx I/O boards whose FPGA lays standard-definition frames (modes 0 and 1) at a wider pitch,
  // and bridge boards for the driver's view of their rings: its pixels (0: the frame's width).
  uint32_t sd_pitch = 0;
  // The CG cards: the video playback ring is the CG slot ring (XilinxFpgaModel::UseCgSlots).
  bool cg_slots = false;
};

// Faults, set as controls by tests and by the host program.
struct CardFaults {
  enum class WriteBack { Normal, Late, Never, WrongEcho };
  bool removed = false;  // surprise removal: reads all ones, writes dropped, no answers, no DMA
  bool hung = false;     // the FPGA hangs: as removed, but the card still answers on the PCI bus
  WriteBack write_back = WriteBack::Normal;
  int64_t write_back_delay = 0;  // Late: answer delay, 100-ns units
  uint16_t wrong_echo = 0x1234;
  bool dma_never_completes = false;
  bool i2c_nak = false;       // the EEPROM answers nothing
  uint32_t id_zero_resets = 0;  // register 0x6008 reads 0 until this many FPGA resets
  // Capture rings (A7, Xilinx I/O and bridge cards): no signal on the inputs; rings that stop filling while the input stays
  // locked; new buffers repeating the previous stamp; DMA at this many bytes per second (0: the
  // row's rate).
  bool no_signal = false;
  bool ring_stall = false;
  bool repeat_stamp = false;
  uint64_t slow_bus = 0;
  // A7 receiver blocks and the Xilinx HDMI status report every locked input as changing (stable
  // bit, HDMI status bit 5 at 1).
  bool unstable = false;
  uint8_t chip_nak = 0;    // the board chip at this 8-bit I2C address acknowledges nothing (0: none)
  bool plx_dma_driver = false;  // bridge cards: served by the bridge maker's generic DMA driver
};

class Card : public hwsim::MmioDevice {
 public:
  // Register offsets the card gives meaning to.
  static constexpr uint32_t kRegDmaControl = 0x1000;
  static constexpr uint32_t kRegDmaStatus = 0x1004;  // bit 0: raw transfer done (write one to clear)
  static constexpr uint32_t kRegDmaBuffer = 0x1008;
  // Host-to-card raw transfer: started like 0x1000, its buffer's bus address in 0x1018.
  static constexpr uint32_t kRegToCardControl = 0x1010;
  static constexpr uint32_t kRegToCardBuffer = 0x1018;
  static constexpr uint32_t kRegWriteBackArea = 0x1030;
  static constexpr uint32_t kRegAioBusy = 0x1780;
  static constexpr uint32_t kRegTypeNew = 0x6000;
  static constexpr uint32_t kRegReset = 0x6004;
  static constexpr uint32_t kRegId = 0x6008;
  static constexpr uint32_t kRegVersion = 0x600C;
  static constexpr uint32_t kRegTypeOld = 0x6010;
  static constexpr uint32_t kRegDna = 0x6048;
  static constexpr uint32_t kReadRequest = 0x10000;
  static constexpr uint32_t kDirectReadBit = 0x800;
  static constexpr uint32_t kFirstTypeAt6000 = 0x70300;
  // Behind BAR 3 of a card with a PCI bridge.
  static constexpr uint32_t kBridgeRegCardType = 0x1C;
  // What the bus-1 device answers at register 0.
  static constexpr uint8_t kBus1DeviceIdentity = 0x81;
  static constexpr uint32_t kBridgeRegVersion = 0xF0;
  static constexpr uint32_t kBridgeRegSerial = 0x5C;

  // The DMA rate of a card whose configuration gives none and no link rate, bytes per second.
  static constexpr uint64_t kPlainBusRate = 200000000;

  explicit Card(const CardConfig& config);
  ~Card() override;
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  const CardConfig& Config() const { return config_; }
  // Bytes per second the card's DMA engines move without the slow-bus fault.
  uint64_t BusRate() const { return bus_rate_; }
  hwsim::PciFunction& Pci() { return pci_; }
  // Models; tests touch them while the driver is idle, or under Lock().
  RegisterFile& Registers() { return regs_; }
  CardMemory& Memory() { return memory_; }
  I2cBus& I2c() { return i2c_; }
  I2cBus& I2c1() { return i2c1_; }
  // The bridge generation's FPGA behind BAR 3; null on cards without a PCI bridge.
  PlxFpgaModel* BridgeFpga() { return bridge_fpga_.get(); }
  // A transport-stream card's ASI ports; null on other cards.
  AsiPorts* Asi() { return asi_.get(); }
  // The bridge CG card's output (the buffer register 0x4C loads); null on other cards.
  CgOutput* Cg() { return cg_output_.get(); }
  // Its capture and playback rings (the bridge layout, two channels); null on other cards.
  RingModel* BridgeRings() { return bridge_rings_.get(); }
  Eeprom24c16& Eeprom() { return eeprom_; }
  // The bridge chip behind BAR 0 of a card with a PCI bridge (null on other cards), and the TAP
  // chain its JTAG lines reach (null without one).
  PlxBridgeChip* BridgeChip() { return bridge_chip_.get(); }
  JtagChain* Chain() { return chain_.get(); }
  // A card with a PCI bridge: the register-file device at 0x18/0x19 on bus 1.
  I2cRegisterFile& Bus1Device() { return bus1_device_; }
  // The A7 FPGA's behaviour (card types 0x7000-0x7230); null on other cards.
  A7FpgaModel* A7() { return a7_.get(); }
  // The configuration flash and its engine; null on cards without them.
  SpiNorFlash* Flash() { return flash_.get(); }
  SpiFlashEngine* FlashEngine() { return flash_engine_.get(); }
  // A bridge card's serial configuration device on its line port; null without one. Its lines
  // are bits of the word index of a write into local space 0 (words 0x1300 with bits 2-6 and 10
  // free): bit 2 the FPGA's configuration line, 3 chip select (low active), 4 clock, 5 the
  // device's enable (low active), 6 data to the device, 10 the flash choice.
  EpcsLinePort* Epcs() { return epcs_port_.get(); }
  // Bit 10 of the last line word, and the enable line's level.
  bool EpcsSecondFlash();
  bool EpcsEnable();
  // The Xilinx I/O FPGA's behaviour (card types 0x6000-0x6650); null on other cards.
  XilinxFpgaModel* Xilinx() { return xilinx_.get(); }
  // The FPGA's capture and playback rings (A7 and Xilinx I/O cards); null on other cards.
  RingModel* Rings() { return a7_ ? &a7_->Rings() : xilinx_ ? &xilinx_->Rings() : nullptr; }
  // The FPGA's word-command I2C engine on bus 0 (A7 and Xilinx I/O cards); null on other cards.
  I2cWordEngine* WordEngine() { return xilinx_ ? &xilinx_->WordEngine() : word_engine_.get(); }
  // The A7 FPGA's second I2C master (0x6060-0x606C, bus 1; FPGA 0x70300 and up), or null.
  I2cWordEngine* SecondWordEngine() { return word_engine1_.get(); }
  // The board's chip of model `Model` (`Chip<Adv7611>()`), or its `nth` of that model in row
  // order (0 first); null where the card's rows have none.
  template <class Model>
  Model* Chip(size_t nth = 0) {
    return static_cast<Model*>(FindChip(ChipKindOf<Model>::kKind, nth));
  }
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(lock_); }

  // Card clock: 100-ns units since the card's epoch (its creation), following the kernel clock.
  int64_t CardTime() const;

  // Faults.
  CardFaults Faults();
  void SetFaults(const CardFaults& faults);
  void SurpriseRemove();
  // An A7 card hangs as the next capture DMA start reaches it, that start lost, and answers again
  // `span` (100-ns units) later: an FPGA that falters between a transfer's set-up and its start.
  void HangAtNextCaptureStart(int64_t span);
  // The card hangs now (as the "hung" fault) and answers again `span` (100-ns units) later.
  void HangFor(int64_t span);
  // A write-back card leaves its next `count` read requests unanswered, then answers again.
  void LeaveReadsUnanswered(uint32_t count);
  // Sets a fault by its host-program name ("removed", "hung", "writeback-late=US", "writeback-never",
  // "writeback-echo=VALUE", "dma-never", "i2c-nak", "id-zero=N", "chip-nak=ADDRESS", "blank-eeprom": the settings
  // EEPROM erased, as on a board without factory settings); false with a message otherwise.
  bool SetFault(const std::string& name, const std::string& value, std::string* error);
  static std::vector<std::string> FaultNames();

  // Counters.
  uint32_t Resets();
  uint32_t WriteBackAnswers();
  uint32_t DmaTransfers();
  uint32_t InterruptsRaised();
  // Register accesses that reached the card through the MMIO door (its BARs), pulled or not.
  uint64_t MmioAccesses();

  // The MMIO door (values as the CPU loads and stores them).
  uint32_t mmio_read32(uint64_t physical) override;
  void mmio_write32(uint64_t physical, uint32_t value) override;

 private:
  uint32_t IdValue(uint32_t stored) const;
  void BuildChips();
  void* FindChip(ChipKind kind, size_t nth) const;
  bool DirectReads() const;
  bool InBridgeWindow(uint64_t physical) const;
  // A word index of local space 0 whose address carries JTAG line levels.
  static bool IsJtagLineWord(uint32_t word);
  // A word index of local space 0 whose address carries the configuration device's lines.
  static bool IsEpcsLineWord(uint32_t word);
  void DriveEpcs(uint32_t word);
  // Removed or hung: registers read all ones, writes, answers and DMA are lost.
  bool Unresponsive() const { return faults_.removed || faults_.hung; }
  void RequestRead(uint32_t offset);
  void StartDma();
  void StartDmaToCard();
  void Interrupt();
  int64_t Now() const;
  int64_t hang_at_start_ = 0;  // HangAtNextCaptureStart's span; 0: none armed
  uint32_t unanswered_reads_ = 0;  // LeaveReadsUnanswered's requests still to leave

  CardConfig config_;
  uint64_t bus_rate_;
  std::mutex lock_;
  hwsim::PciFunction pci_;
  RegisterFile regs_;
  std::vector<uint32_t> bar0_;
  CardMemory memory_;
  I2cBus i2c_;
  I2cBus i2c1_;
  RegisterFile bridge_regs_;
  std::unique_ptr<PlxFpgaModel> bridge_fpga_;
  std::unique_ptr<RingModel> bridge_rings_;
  std::unique_ptr<AsiPorts> asi_;
  std::unique_ptr<JtagChain> chain_;
  std::unique_ptr<JtagLineDecoder> line_decoder_;
  std::unique_ptr<PlxBridgeChip> bridge_chip_;
  Eeprom24c16 eeprom_;
  I2cRegisterFile bus1_device_{0x18};
  CardFaults faults_;
  int64_t epoch_;
  uint32_t resets_ = 0;
  uint32_t answers_ = 0;
  uint32_t transfers_ = 0;
  uint32_t interrupts_ = 0;
  uint64_t mmio_accesses_ = 0;
  bool eeprom_attached_ = true;
  std::unique_ptr<A7FpgaModel> a7_;
  std::unique_ptr<SpiNorFlash> flash_;
  std::unique_ptr<SpiFlashEngine> flash_engine_;
  std::unique_ptr<SpiNorFlash> epcs_flash_;
  std::unique_ptr<EpcsLinePort> epcs_port_;
  bool epcs_second_ = false;
  bool epcs_enable_ = true;
  std::unique_ptr<I2cWordEngine> word_engine_;
  std::unique_ptr<I2cWordEngine> word_engine1_;
  std::unique_ptr<XilinxFpgaModel> xilinx_;
  struct BuiltChip {
    ChipKind kind;
    std::shared_ptr<void> model;
  };
  std::vector<BuiltChip> chips_;
  std::unique_ptr<CgOutput> cg_output_;
};

}  // namespace cardsim
