/*
 * Simulates a whole capture card behind its memory windows. The constructor wires registers, FPGA
 * models, chips and flash together as the configuration asks, then claims the windows; from there
 * the driver's loads and stores arrive in mmio_read32 and mmio_write32, which pick the bridge
 * chip, the bridge FPGA or the register file. Register writes set off reads by write-back and DMA
 * transfers, some of which finish later as scheduled events. Register traffic and these events
 * share one lock, which is not recursive, so code that already holds it must not call methods that
 * take it. Injected faults change the answers along the same paths.
 */
#include "CardSim/Cards/Card.h"

#include "CardSim/Chips/Adv7180.h"
#include "CardSim/Chips/Adv7604.h"
#include "CardSim/Chips/Adv7611.h"

#include <cstdlib>
#include <cstring>
#include <memory>

#include "CardSim/Chips/ChipFactory.h"
#include "CardSim/Chips/Cs4265.h"
#include "Platform/Kernel/hw_poll.h"

namespace cardsim {

namespace {

// A transfer starts when both bits are written together, as 0x80000001; either one alone does
// nothing.
constexpr uint32_t kDmaStart = 0x80000000;
constexpr uint32_t kDmaGo = 0x00000001;
constexpr int64_t kPulledLook = 10000;  // 1 ms: the next look of a poll at a pulled card
// The Px5500 (PCI device 0x5500, whatever its card-type register says) and the FPGA build from
// which its inputs' locks are in register 0x16C.
constexpr uint16_t kPx5500Device = 0x5500;
constexpr uint32_t kPx5500LockAt16C = 0x50103;
constexpr uint32_t kPx5060Type = 0x5060;
// The bridge CG card (PCI device 0x5050, the 0x5060 too).
constexpr uint16_t kPx5000CgDevice = 0x5050;
// The Px5000 (PCI device 0x5000) types with an SDI input beside the composite one, and the FPGA
// build from which its lock is in register 0x16C bit 6 (before: 0x14 bit 4).
constexpr uint16_t kPx5000Device = 0x5000;
constexpr uint32_t kPx5000SdiLockAt16C = 0x50104;
bool px5000_with_sdi(const CardConfig& config) {
  return config.device == kPx5000Device && (config.type_code == 0x5000 || config.type_code == 0x5040);
}

bool a7_card(const CardConfig& config) { return config.type_code >= 0x7000 && config.type_code <= 0x7230; }

// A configured rate wins, then the rate of the link word on an A7 card, then the plain rate. A
// link rate of 0 counts as unknown.
uint64_t bus_rate_of(const CardConfig& config) {
  if (config.bus_rate) return config.bus_rate;
  const uint64_t link = a7_card(config) ? A7FpgaModel::LinkRate(config.link_word) : 0;
  return link ? link : Card::kPlainBusRate;
}

// Base 0 takes the prefix into account: "0x10" is 16 and "010" is 8. Text after the number, as in
// "10ms", makes it fail, although `out` has been written by then.
bool parse_number(const std::string& text, uint64_t* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  *out = std::strtoull(text.c_str(), &end, 0);
  return end && *end == 0;
}

}  // namespace

Card::Card(const CardConfig& config)
    : config_(config),
      bus_rate_(bus_rate_of(config)),
      memory_(config.memory_size),
      eeprom_([] {
        LARGE_INTEGER t;
        KeQuerySystemTime(&t);
        return (int64_t)t.QuadPart;
      }) {
  // CardTime counts from here, so the models built below see a clock that starts near 0.
  epoch_ = Now();
  // Backs the ring area now, so that the first frames written there need no allocation.
  memory_.Touch(0, config.ring_memory);
  for (int i = 0; i < 6; i++) {
    pci_.bar_address[i] = config.bar_address[i];
    pci_.bar_length[i] = config.bar_length[i];
  }
  pci_.interrupt_level = config.interrupt_level;
  pci_.interrupt_vector = config.interrupt_vector;
  pci_.set_ids(config.vendor, config.device, config.subsystem_vendor, config.subsystem, config.revision);
  // Plain storage for BAR 0, one entry for each 32-bit word; it is used when the card has no
  // bridge chip.
  bar0_.assign(config.bar_length[0] / 4, 0);

  // The FPGA's version is the register's low 24 bits; the top byte is a board revision.
  const uint32_t version = config.fpga_version & 0xFFFFFF;
  const bool new_type = version >= kFirstTypeAt6000;
  regs_.Define(kRegVersion, RegisterKind::ReadOnly, config.fpga_version);
  // The card type shows in one of two registers, depending on the FPGA version, and the other
  // reads 0.
  regs_.Define(kRegTypeNew, RegisterKind::ReadOnly, new_type ? config.type_code : 0);
  regs_.Define(kRegTypeOld, RegisterKind::ReadOnly, new_type ? 0 : config.type_code);
  regs_.Define(kRegDna, RegisterKind::ReadOnly, config.dna);
  regs_.Define(kRegId, RegisterKind::ReadOnly,
               config.id_word | (config.read_mode == ReadMode::Direct ? kDirectReadBit : 0));
  // Goes through IdValue so that the id-zero fault can hide the word, the direct-read bit
  // included.
  regs_.OnRead(kRegId, [this](uint32_t, uint32_t stored) { return IdValue(stored); });
  regs_.Define(kRegReset, RegisterKind::Storage, 1);
  // Bit 0 resets the FPGA on either edge.
  regs_.OnWrite(kRegReset, [this](uint32_t, uint32_t before, uint32_t written) {
    // Pulling the bit from 1 to 0 and back counts as two resets, which matters for the id-zero
    // fault.
    if ((before ^ written) & 1) resets_++;
    if (a7_) a7_->GlobalControlWritten(before, written);
    if (xilinx_) xilinx_->GlobalControlWritten(before, written);
  });
  regs_.Define(kRegWriteBackArea, RegisterKind::Storage);
  regs_.Define(kRegDmaBuffer, RegisterKind::Storage);
  regs_.Define(kRegDmaStatus, RegisterKind::WriteOneToClear);
  regs_.Define(kRegAioBusy, RegisterKind::ReadOnly);
  regs_.Define(kRegDmaControl, RegisterKind::SelfClearing, 0, kDmaStart);
  regs_.OnWrite(kRegDmaControl, [this](uint32_t, uint32_t, uint32_t written) {
    if ((written & (kDmaStart | kDmaGo)) == (kDmaStart | kDmaGo)) StartDma();
  });
  regs_.Define(kRegToCardBuffer, RegisterKind::Storage);
  regs_.Define(kRegToCardControl, RegisterKind::SelfClearing, 0, kDmaStart);
  regs_.OnWrite(kRegToCardControl, [this](uint32_t, uint32_t, uint32_t written) {
    if ((written & (kDmaStart | kDmaGo)) == (kDmaStart | kDmaGo)) StartDmaToCard();
  });

  if (a7_card(config)) {
    A7FpgaModel::Config a7;
    a7.fpga_version = version;
    a7.link_word = config.link_word;
    // The same rate as for the raw transfers below, until the slow-bus fault replaces it.
    a7.dma_rate = bus_rate_;
    a7_ = std::make_unique<A7FpgaModel>(regs_, memory_, lock_, [this] { return CardTime(); }, a7);
    i2c_.Attach(&a7_->Sensor());
    word_engine_ = std::make_unique<I2cWordEngine>(
        regs_, version >= kFirstTypeAt6000 ? I2cWordEngine::kA7 : I2cWordEngine::kA7Older, &i2c_,
        [this] { return Now(); });
    // The second master's registers overlap the first's older ones: it exists from 0x70300.
    if (version >= kFirstTypeAt6000)
      word_engine1_ = std::make_unique<I2cWordEngine>(regs_, I2cWordEngine::kA7Second, &i2c1_, [this] { return Now(); });
    if (!config.inputs.empty()) a7_->UseInputs(config.inputs, config.select_by_paths);
    a7_->Rings().SetCaptureChannels(config.capture_channels);
  }
  if (config.type_code >= 0x6000 && config.type_code <= 0x6650)
    xilinx_ = std::make_unique<XilinxFpgaModel>(regs_, memory_, lock_, &i2c_, [this] { return CardTime(); },
                                                config.fpga_version);
  if (xilinx_) xilinx_->Rings().SetCaptureChannels(config.capture_channels);
  if (xilinx_ && !config.xilinx_inputs.empty()) xilinx_->UseInputs(config.xilinx_inputs);
  if (xilinx_) xilinx_->UseSdPitch(config.sd_pitch);
  if (xilinx_ && config.cg_slots) xilinx_->UseCgSlots();
  PlxFpgaModel::Config bridge_layout = PlxFpgaModel::ForSubsystem(config.subsystem_vendor, config.subsystem);
  if (config.bridge_swapped_ab) std::swap(bridge_layout.control[0], bridge_layout.control[1]);
  // A bridge card with ASI ports gets ring models only when it also carries video, so
  // bridge_rings_ can stay null on a bridge card.
  if (config.pci_bridge && (!config.asi_ports || config.asi_video)) {
    bridge_rings_ = std::make_unique<RingModel>(bridge_regs_, memory_, lock_, [this] { return CardTime(); },
                                                bridge_layout.control);
    // The board's composite input carries PAL.
    SignalMode pal;
    if (SignalSource::NamedMode("PAL", &pal)) bridge_rings_->SetMode(0, pal.mode);
    bridge_rings_->SetInput(0, true);
    // The driver reaches channel 0's capture rings through the first-generation registers.
    bridge_rings_->AttachDriverView(regs_, config.sd_pitch);
    // A second PAL input (source 1): the Px5500's SDI input B (A is source 0), the 0x5060's second
    // composite input, on its second decoder.
    if (config.device == kPx5500Device || config.type_code == kPx5060Type) {
      if (SignalSource::NamedMode("PAL", &pal)) bridge_rings_->SetMode(1, pal.mode);
      bridge_rings_->SetInput(1, true);
    }
    // The Px5000's SDI input (source 1): channel 0 takes the composite input at route 0 (B15/B14
    // 0/0, audio B16 0) and the SDI input at route 3 (1/1, audio B16 1).
    if (px5000_with_sdi(config)) {
      if (SignalSource::NamedMode("PAL", &pal)) bridge_rings_->SetMode(1, pal.mode);
      bridge_rings_->SetInput(1, true);
      bridge_rings_->WireInputs(0, RingModel::SelectField::Route, {{0, 0, 0}, {1, 3, 1}});
    }
    // Each of the Px5500's channels captures the input its route bits name (A: value 1, B: 2).
    if (config.device == kPx5500Device) {
      for (uint32_t channel = 0; channel < 2; channel++)
        bridge_rings_->WireInputs(channel, RingModel::SelectField::Route, {{0, 1, 1}, {1, 2, 2}});
    }
  }
  // Comes after the FPGA and ring models, because the chips take their signal sources from them.
  BuildChips();

  if (config.spi_flash) {
    flash_ = std::make_unique<SpiNorFlash>(SpiNorFlash::kEightMegabytes, SpiNorFlash::kEpcs16, [this] { return Now(); });
    bool a7 = config.type_code >= 0x7000 && config.type_code <= 0x7230;
    flash_engine_ = std::make_unique<SpiFlashEngine>(
        regs_, *flash_, a7 ? SpiFlashEngine::A7Layout(version) : SpiFlashEngine::XilinxLayout());
  }

  eeprom_.Erase();
  // Bytes past the end of the configured image stay erased; an image longer than the part is cut
  // off.
  for (size_t i = 0; i < config.eeprom.size() && i < Eeprom24c16::kSize; i++) eeprom_.Poke((uint32_t)i, config.eeprom[i]);
  i2c_.Attach(&eeprom_);

  if (config.pci_bridge) {
    bridge_fpga_ = std::make_unique<PlxFpgaModel>(bridge_regs_, [this] { return Now(); }, bridge_layout);
    bridge_fpga_->AttachRings(bridge_rings_.get());
    if (config.asi_ports) {
      asi_ = std::make_unique<AsiPorts>(bridge_regs_, memory_, lock_, [this] { return CardTime(); },
                                        AsiPorts::Layout{config.type_code, config.fpga_version, bridge_layout.control});
      bridge_fpga_->SetControlListener(
          [this](uint32_t control, uint32_t before, uint32_t written) { asi_->ControlWritten(control, before, written); });
    }
    if (config.device == kPx5000CgDevice) {
      // The board's output runs at its stored standard, PAL.
      SignalMode pal;
      SignalSource::NamedMode("PAL", &pal);
      // The frame time in units of 100 ns: a rate of 25/1 gives 400000, which is 40 ms.
      cg_output_ = std::make_unique<CgOutput>(bridge_regs_, memory_, lock_, [this] { return CardTime(); },
                                              int64_t(10000000) * pal.rate_den / pal.rate_num);
      bridge_fpga_->SetControlListener([this](uint32_t control, uint32_t before, uint32_t written) {
        cg_output_->ControlWritten(control, before, written);
      });
    }
    if (config.device == kPx5500Device) {
      // The inputs' locks: status bits 4 (A) and 5 (B) below FPGA 0x50103, from it 0x16C bits 6, 7.
      const bool at16C = config.fpga_version >= kPx5500LockAt16C;
      const uint32_t reg = at16C ? 0x16C : 0x14;
      const uint32_t shift = at16C ? 6 : 4;
      // The lock bits are worked out at each read from the current state of the sources; the other
      // stored bits pass through unchanged. The shift is captured by value because the local is
      // gone by then.
      bridge_regs_.OnRead(reg, [this, shift](uint32_t, uint32_t stored) {
        for (uint32_t n = 0; n < 2; n++) {
          stored &= ~(1u << (shift + n));
          if (bridge_rings_->Source(n).Locked()) stored |= 1u << (shift + n);
        }
        return stored;
      });
    }
    if (px5000_with_sdi(config)) {
      const bool at16C = config.fpga_version >= kPx5000SdiLockAt16C;
      const uint32_t bit = at16C ? 1u << 6 : 1u << 4;
      bridge_regs_.OnRead(at16C ? 0x16C : 0x14, [this, bit](uint32_t, uint32_t stored) {
        return bridge_rings_->Source(1).Locked() ? stored | bit : stored & ~bit;
      });
    }
    bridge_regs_.Define(kBridgeRegCardType, RegisterKind::ReadOnly, config.type_code);
    bridge_regs_.Define(kBridgeRegVersion, RegisterKind::ReadOnly, config.fpga_version);
    bridge_fpga_->AttachIicBus(0, &i2c_);
    bridge_fpga_->AttachIicBus(1, &i2c1_);
    if (config.bridge_line_latch) bridge_fpga_->SetIicMaster(PlxFpgaModel::IicMaster::LineLatch);
    bridge_fpga_->Poke(kBridgeRegSerial, config.bridge_serial);
    if (config.bus1_device) {
      bus1_device_.Poke(0, kBus1DeviceIdentity);
      i2c1_.Attach(&bus1_device_);
    }
    if (!config.jtag_chain.empty()) {
      std::vector<JtagTapConfig> taps;
      for (uint32_t id : config.jtag_chain) taps.push_back({id});
      chain_ = std::make_unique<JtagChain>(taps);
      line_decoder_ = std::make_unique<JtagLineDecoder>(chain_.get());
      line_decoder_->set_logging(false);
    }
    // The JTAG chain has to exist by now, since the bridge chip is handed its pointer; without a
    // configured chain that pointer is null.
    bridge_chip_ = std::make_unique<PlxBridgeChip>(pci_, memory_, lock_, bus_rate_, chain_.get());
    if (config.epcs_id) {
      epcs_flash_ = std::make_unique<SpiNorFlash>(SpiNorFlash::EpcsSize(config.epcs_id), config.epcs_id,
                                                  [this] { return Now(); });
      epcs_port_ = std::make_unique<EpcsLinePort>(*epcs_flash_);
    }
  }

  // Done last, so that no access can reach a card that is still being built. BAR 3 is claimed only
  // when there is a bridge FPGA to answer it.
  for (int i = 0; i < 6; i++)
    if (config.bar_length[i] && (i == 0 || i == 2 || (i == 3 && bridge_fpga_))) hwsim::claim_mmio(config.bar_address[i], config.bar_length[i], this);
}

Card::~Card() {
  // Both calls come before the members are destroyed: first no new access can arrive, then the
  // scheduled events that captured this card are dropped.
  hwsim::release_mmio(this);
  hwsim::cancel_owner(this);
}

// System time in units of 100 ns, the unit of the delays and schedules in this class.
int64_t Card::Now() const {
  LARGE_INTEGER t;
  KeQuerySystemTime(&t);
  return t.QuadPart;
}

// The row's chips on the card's I2C buses and, on A7 cards, the FPGA's chip SPI engine, reading
// the signal sources of the capture channels.
void Card::BuildChips() {
  ChipWiring wiring;
  wiring.i2c[0] = &i2c_;
  wiring.i2c[1] = &i2c1_;
  wiring.clock = [] {
    LARGE_INTEGER t;
    KeQuerySystemTime(&t);
    return (int64_t)t.QuadPart;
  };
  if (a7_) {
    wiring.attach_spi = [this](SpiRegisterChip* chip) { a7_->ChipSpi().Attach(chip); };
    wiring.source = [this](uint32_t source) { return &a7_->Source(source); };
    // Gives null when no board input is of that kind, so a chip has to be ready for a missing
    // source.
    wiring.input = [this](InputKind kind) -> const SignalSource* {
      const int n = a7_->InputOf(kind);
      return n < 0 ? nullptr : &a7_->Source(static_cast<uint32_t>(n));
    };
  }
  if (xilinx_) wiring.source = [this](uint32_t channel) { return &xilinx_->Rings().Source(channel); };
  // Assigned last, so on a card with bridge rings the chips read the bridge's sources.
  if (bridge_rings_) wiring.source = [this](uint32_t channel) { return &bridge_rings_->Source(channel); };
  // A row for which no model is built is left out; chips_ owns the others, which is what keeps the
  // raw pointers captured below valid.
  for (const ChipRow& row : config_.chips)
    if (std::shared_ptr<void> model = BuildChip(row, wiring)) chips_.push_back({row.kind, std::move(model)});
  // The analog board inputs' audio passes the audio codec.
  Cs4265* codec = Chip<Cs4265>();
  // The card and codec tests sit in the loop condition, so without either of them the loop does
  // not run and the inputs get no audio gate.
  for (size_t n = 0; xilinx_ && codec && n < config_.xilinx_inputs.size(); n++)
    if (config_.xilinx_inputs[n].kind == XilinxFpgaModel::InputKind::Analog)
      xilinx_->Rings().SetAudioGate(static_cast<uint32_t>(n), [codec] { return codec->Silent(); });
  for (size_t n = 0; a7_ && codec && n < config_.inputs.size(); n++) {
    const InputKind kind = config_.inputs[n].kind;
    if (kind == InputKind::Composite || kind == InputKind::SVideo || kind == InputKind::Component)
      a7_->Rings().SetAudioGate(static_cast<uint32_t>(n), [codec] { return codec->Silent(); });
  }
  // On a board selecting by paths the decoder's path carries the composite or S-video input its
  // input select names.
  if (auto* decoder = Chip<Adv7180>(); decoder && a7_ && config_.select_by_paths)
    for (size_t n = 0; n < config_.inputs.size(); n++) {
      const InputKind kind = config_.inputs[n].kind;
      if (kind != InputKind::Composite && kind != InputKind::SVideo) continue;
      const bool svideo = kind == InputKind::SVideo;
      // The composite and the S-video input share the decoder, and the gate compares its current
      // selection with the input's own kind. With S-video selected, S-video inputs pass and
      // composite ones are shut.
      a7_->Rings().SetPathGate(static_cast<uint32_t>(n),
                               [decoder, svideo] { return decoder->SvideoSelected() == svideo; });
    }
  // The HDMI receiver's interrupt line to the FPGA, where the row wires it.
  if (auto* receiver = Chip<Adv7611>(); receiver && xilinx_)
    receiver->OnInterruptClear([this] { xilinx_->HdmiInterruptCleared(); });
  // The ADV7604's reset and hot-plug lines come from receiver block 0's control register.
  if (auto* receiver = Chip<Adv7604>(); receiver && a7_)
    a7_->Decoders().OnControl(0, [receiver](uint32_t lines) { receiver->SetControlLines(lines); });
}

void* Card::FindChip(ChipKind kind, size_t nth) const {
  // `nth` is counted down only on a chip of the right kind, because && stops at the first false
  // test. With nth 1 the first match is passed over and the second returned.
  for (const BuiltChip& chip : chips_)
    if (chip.kind == kind && nth-- == 0) return chip.model.get();
  return nullptr;
}

int64_t Card::CardTime() const { return Now() - epoch_; }

bool Card::IsJtagLineWord(uint32_t word) {
  // Bits 0 to 9 must equal the rest word's and no bit above 12 may be set, so bits 10 to 12 are
  // the ones left free to carry line levels.
  const uint32_t rest = JtagLineDecoder::kRestWord;
  return word <= 0x1FFF && (word & 0x7F) == (rest & 0x7F) && (word & 0x380) == (rest & 0x380);
}

bool Card::IsEpcsLineWord(uint32_t word) {
  constexpr uint32_t kLineBits = 0x47C;  // bits 2-6 and 10
  constexpr uint32_t kFixed = 0x1300;
  // Word 0x1718 belongs here, since clearing the line bits leaves 0x1300; 0x1301 does not, because
  // bit 0 is not a line.
  return (word & ~kLineBits) == kFixed;
}

// Applies the levels in one word to the flash port. Data goes before clock, so that a clock edge
// in the same word meets the new data bit. For 0x1718 the second-flash, select and clock bits are
// 1, and enable, data and config are 0.
void Card::DriveEpcs(uint32_t word) {
  epcs_second_ = (word >> 10) & 1;
  epcs_enable_ = (word >> 5) & 1;
  epcs_port_->SetSelect((word >> 3) & 1);
  epcs_port_->SetData((word >> 6) & 1);
  epcs_port_->SetClock((word >> 4) & 1);
  epcs_port_->SetConfig((word >> 2) & 1);
}

bool Card::EpcsSecondFlash() {
  std::lock_guard<std::mutex> g(lock_);
  return epcs_second_;
}

bool Card::EpcsEnable() {
  std::lock_guard<std::mutex> g(lock_);
  return epcs_enable_;
}

// With id_zero_resets at 2 the id reads 0 until two resets have been counted. DirectReads looks at
// the same value, so plain loads give all ones during that time too.
uint32_t Card::IdValue(uint32_t stored) const { return resets_ < faults_.id_zero_resets ? 0 : stored; }

bool Card::InBridgeWindow(uint64_t physical) const {
  return bridge_fpga_ && physical >= config_.bar_address[3] && physical < config_.bar_address[3] + config_.bar_length[3];
}

bool Card::DirectReads() const { return (IdValue(regs_.Peek(kRegId)) & kDirectReadBit) != 0; }

// Sends a load to the part of the card that owns the address. What is neither BAR 0 nor the bridge
// window is taken as BAR 2, which holds because no other window is claimed.
uint32_t Card::mmio_read32(uint64_t physical) {
  std::lock_guard<std::mutex> g(lock_);
  // Counted before the check below, so accesses to a card that does not answer are included.
  mmio_accesses_++;
  if (Unresponsive()) {
    hwsim::state_changes_in(kPulledLook);  // a pulled card never changes: a poll of it looks again later
    return 0xFFFFFFFF;
  }
  if (config_.bar_length[0] && physical >= config_.bar_address[0] &&
      physical < config_.bar_address[0] + config_.bar_length[0]) {
    if (bridge_chip_) return bridge_chip_->ReadRegister((uint32_t)(physical - config_.bar_address[0]));
    return bar0_[(physical - config_.bar_address[0]) / 4];
  }
  if (InBridgeWindow(physical)) return bridge_fpga_->Read((uint32_t)(physical - config_.bar_address[3]));
  uint32_t offset = (uint32_t)(physical - config_.bar_address[2]);
  // A card without direct reads answers plain loads with nothing.
  if (!DirectReads() || (offset & kReadRequest)) return 0xFFFFFFFF;
  // The register file holds values in the FPGA's byte order, so they are swapped on the way in and
  // out: 0x12345678 reaches the host as 0x78563412.
  return __builtin_bswap32(regs_.Read(offset, Now()));
}

// Sends a store to its part of the card. The line words are tested before the register file,
// because they use the address itself as data and would otherwise land in registers. The lock is
// held throughout, so write handlers such as StartDma run under it.
void Card::mmio_write32(uint64_t physical, uint32_t value) {
  std::unique_lock<std::mutex> g(lock_);
  mmio_accesses_++;
  if (Unresponsive()) return;
  if (config_.bar_length[0] && physical >= config_.bar_address[0] &&
      physical < config_.bar_address[0] + config_.bar_length[0]) {
    if (bridge_chip_) bridge_chip_->WriteRegister((uint32_t)(physical - config_.bar_address[0]), value);
    else bar0_[(physical - config_.bar_address[0]) / 4] = value;
    return;
  }
  if (InBridgeWindow(physical)) {
    bridge_fpga_->Write((uint32_t)(physical - config_.bar_address[3]), value);
    return;
  }
  uint32_t offset = (uint32_t)(physical - config_.bar_address[2]);
  // A bridge card's JTAG lines travel in the word index of writes into local space 0.
  if (line_decoder_ && IsJtagLineWord(offset / 4)) {
    line_decoder_->mmio_write(offset, value);
    return;
  }
  if (epcs_port_ && IsEpcsLineWord(offset / 4)) {
    DriveEpcs(offset / 4);
    return;
  }
  if (offset & kReadRequest) {
    // A read request is a store with a flag in its offset. It is noted in the log but not written
    // to a register; the low 16 bits name the register to read.
    regs_.Note(true, offset, __builtin_bswap32(value), Now());
    RequestRead(offset & 0xFFFF);
    return;
  }
  // The store that would start a capture is swallowed and the card hangs for the given span. The
  // flag is set directly because SetFaults takes the lock that is held here.
  if (hang_at_start_ && a7_ && A7FpgaModel::StartsCapture(offset, regs_.Peek(offset), __builtin_bswap32(value))) {
    faults_.hung = true;
    hwsim::schedule_at(Now() + hang_at_start_, this, [this] {
      std::lock_guard<std::mutex> g(lock_);
      faults_.hung = false;
    });
    // One use only: the next capture start goes through as usual.
    hang_at_start_ = 0;
    return;
  }
  regs_.Write(offset, __builtin_bswap32(value), Now());
}

void Card::HangAtNextCaptureStart(int64_t span) {
  std::lock_guard<std::mutex> g(lock_);
  hang_at_start_ = span;
}

void Card::HangFor(int64_t span) {
  CardFaults f = Faults();
  f.hung = true;
  SetFaults(f);
  hwsim::schedule_at(Now() + span, this, [this] {
    // Reads the faults again when the time is up, so that others set during the hang are kept and
    // only `hung` is cleared.
    CardFaults answering = Faults();
    answering.hung = false;
    SetFaults(answering);
  });
}

void Card::LeaveReadsUnanswered(uint32_t count) {
  std::lock_guard<std::mutex> g(lock_);
  // RequestRead counts this down for each request that finds an armed area, and drops that
  // request.
  unanswered_reads_ = count;
}

// Write-back protocol: the value, the echo and the done byte, big-endian, into the area armed in
// register 0x1030, after the answer latency.
void Card::RequestRead(uint32_t offset) {
  // Bit 0 arms the area and the remaining bits are its bus address: 0x10000001 means armed, at
  // 0x10000000.
  uint32_t armed = regs_.Peek(kRegWriteBackArea);
  if (!(armed & 1) || faults_.write_back == CardFaults::WriteBack::Never) return;
  if (unanswered_reads_) {
    unanswered_reads_--;
    return;
  }
  // Read at the time of the request, so a late answer carries the value the register had then.
  uint32_t value = regs_.Read(offset, Now());
  uint16_t echo = faults_.write_back == CardFaults::WriteBack::WrongEcho ? faults_.wrong_echo : (uint16_t)offset;
  uint32_t area = armed & ~1u;
  // For value 0x12345678 at offset 0x0108 the bytes are 12 34 56 78 01 08 00 01. The last one
  // tells the driver that the answer is there.
  const uint8_t answer[8] = {(uint8_t)(value >> 24), (uint8_t)(value >> 16), (uint8_t)(value >> 8), (uint8_t)value,
                             (uint8_t)(echo >> 8),   (uint8_t)echo,          0,                     1};
  if (faults_.write_back != CardFaults::WriteBack::Late) {
    // The FPGA answers within microseconds, however late the host's threads run: the answer is in
    // host memory before the driver's first look.
    if (hwsim::bus_write(area, answer, sizeof answer)) answers_++;
    return;
  }
  hwsim::schedule_at(Now() + faults_.write_back_delay, this, [this, area, answer] {
    // Runs later and outside the register access, so it takes the lock itself and checks again
    // whether the card still answers.
    std::lock_guard<std::mutex> g(lock_);
    if (Unresponsive()) return;
    if (hwsim::bus_write(area, answer, sizeof answer)) answers_++;
  });
}

// Runs under the card's lock, from the write to the DMA control register. An unreadable descriptor
// or the dma-never fault ends it here, with no status bit and no interrupt.
void Card::StartDma() {
  RawTransfer t;
  if (!RawDmaEngine::ReadDescriptor(regs_.Peek(kRegDmaBuffer), &t) || faults_.dma_never_completes) return;
  // The transfer reads card memory as it starts: the frames the rings have filled by now.
  auto data = std::make_shared<std::vector<uint8_t>>(RawDmaEngine::Capture(t, memory_));
  hwsim::schedule_at(Now() + RawDmaEngine::Duration(t.length, bus_rate_), this, [this, t, data] {
    {
      std::lock_guard<std::mutex> g(lock_);
      if (Unresponsive()) return;
      RawDmaEngine::Complete(t, *data);
      transfers_++;
      // The data is delivered and the status bit set before the interrupt is raised, so the
      // handler finds both.
      regs_.Set(kRegDmaStatus, 1);
    }
    // Outside the inner block, because Interrupt takes the lock itself.
    Interrupt();
  });
}

// The opposite direction. Completion sets no status bit and raises no interrupt; it shows in card
// memory and in the transfer count.
void Card::StartDmaToCard() {
  RawTransfer t;
  if (!RawDmaEngine::ReadDescriptor(regs_.Peek(kRegToCardBuffer), &t) || faults_.dma_never_completes) return;
  // The transfer reads the host bytes as it starts.
  auto data = std::make_shared<std::vector<uint8_t>>(RawDmaEngine::ReadHost(t));
  hwsim::schedule_at(Now() + RawDmaEngine::Duration(t.length, bus_rate_), this, [this, t, data] {
    std::lock_guard<std::mutex> g(lock_);
    if (Unresponsive()) return;
    RawDmaEngine::CompleteToCard(t, *data, memory_);
    transfers_++;
  });
}

void Card::Interrupt() {
  // Without an interrupt level nothing is raised and nothing is counted.
  if (!config_.interrupt_level) return;
  {
    std::lock_guard<std::mutex> g(lock_);
    interrupts_++;
  }
  // Raised with the lock free, since a handler that reads the card's registers needs it.
  hwsim::raise_interrupt(config_.interrupt_vector);
}

CardFaults Card::Faults() {
  std::lock_guard<std::mutex> g(lock_);
  return faults_;
}

// Makes `faults` the complete new set and passes each part on to the model that acts on it. Fields
// left clear switch their fault off again. The first part works under the card's lock; the calls
// after it are made with the lock released.
void Card::SetFaults(const CardFaults& faults) {
  CardFaults before;
  {
    std::lock_guard<std::mutex> g(lock_);
    before = faults_;
    faults_ = faults;
    pci_.present = !faults.removed;
    // The EEPROM falls silent by leaving the bus, and eeprom_attached_ remembers which side it is
    // on. When it comes back it is at the end of the attach order.
    if (faults.i2c_nak && eeprom_attached_) i2c_.Detach(&eeprom_);
    if (!faults.i2c_nak && !eeprom_attached_) i2c_.Attach(&eeprom_);
    eeprom_attached_ = !faults.i2c_nak;
    i2c_.RefuseAddress(faults.chip_nak);
    i2c1_.RefuseAddress(faults.chip_nak);
    if (a7_)
      for (uint32_t c = 0; c < A7DecoderBlock::kChannels; c++) a7_->Decoders().HoldStable(c, faults.unstable);
    if (xilinx_) xilinx_->SetUnstable(faults.unstable);
    if (bridge_chip_) {
      bridge_chip_->SetGenericDriver(faults.plx_dma_driver);
      // A hung card also stops finishing its transfers.
      bridge_chip_->SetDmaNever(faults.dma_never_completes || faults.hung);
    }
  }
  // The ports take the card's lock themselves.
  if (asi_) {
    asi_->SetNoSignal(faults.no_signal);
    asi_->SetRingStall(faults.ring_stall);
  }
  // The ring models take the card's lock themselves.
  for (RingModel* rings : {Rings(), BridgeRings()}) {
    if (!rings) continue;
    // Every source: board inputs and chips read them beside the capture channels'.
    if (faults.no_signal != before.no_signal)
      for (uint32_t n = 0; n < RingModel::kSources; n++) rings->SetInput(n, !faults.no_signal);
    rings->SetRingStall(faults.ring_stall);
    rings->SetRepeatStamp(faults.repeat_stamp);
  }
  if (!a7_) return;
  a7_->SetDmaNever(faults.dma_never_completes || faults.hung);
  // A slow_bus of 0 means no fault and brings the normal rate back.
  a7_->SetDmaRate(faults.slow_bus ? faults.slow_bus : bus_rate_);
}

void Card::SurpriseRemove() {
  CardFaults f = Faults();
  f.removed = true;
  SetFaults(f);
}

std::vector<std::string> Card::FaultNames() {
  // What follows the equals sign only shows the kind of value; SetFault expects the bare name and
  // takes the value separately.
  return {"removed",    "hung",              "writeback-late=US", "writeback-never", "writeback-echo=VALUE", "dma-never",
          "i2c-nak",    "id-zero=N",         "no-signal",       "ring-stall",           "repeat-stamp",
          "slow-bus=BPS",
          "flash-busy",  "flash-stuck=ADDRESS", "unstable",        "blank-eeprom",         "plx-dma-driver",
          "chip-nak=ADDRESS", "bus-held=MS"};
}

// Works on a copy of the current faults, so that faults set one after another add up. On an
// unknown name or a bad value it fills `error` and returns false with the card unchanged. The copy
// takes effect in the SetFaults call at the end.
bool Card::SetFault(const std::string& name, const std::string& value, std::string* error) {
  CardFaults f = Faults();
  uint64_t n = 0;
  bool has_value = !value.empty();
  // Checked for every name, so even a fault that takes no value rejects text that is not a number.
  if (has_value && !parse_number(value, &n)) {
    *error = "fault value is not a number: " + value;
    return false;
  }
  if (name == "removed") {
    f.removed = true;
  } else if (name == "hung") {
    f.hung = true;
  } else if (name == "writeback-late") {
    f.write_back = CardFaults::WriteBack::Late;
    // Given in microseconds and kept in units of 100 ns: the default 30000 becomes 300000, a delay
    // of 30 ms.
    f.write_back_delay = (int64_t)(has_value ? n : 30000) * 10;
  } else if (name == "writeback-never") {
    f.write_back = CardFaults::WriteBack::Never;
  } else if (name == "writeback-echo") {
    f.write_back = CardFaults::WriteBack::WrongEcho;
    f.wrong_echo = (uint16_t)(has_value ? n : 0x1234);
  } else if (name == "dma-never") {
    f.dma_never_completes = true;
  } else if (name == "i2c-nak") {
    f.i2c_nak = true;
  } else if (name == "id-zero") {
    f.id_zero_resets = (uint32_t)(has_value ? n : 1);
  } else if (name == "chip-nak") {
    if (!has_value || n == 0 || n > 0xFF) {
      *error = "chip-nak needs an 8-bit I2C address";
      return false;
    }
    f.chip_nak = (uint8_t)n;
  } else if (name == "no-signal") {
    f.no_signal = true;
  } else if (name == "ring-stall") {
    f.ring_stall = true;
  } else if (name == "repeat-stamp") {
    f.repeat_stamp = true;
  } else if (name == "plx-dma-driver") {
    f.plx_dma_driver = true;
  } else if (name == "unstable") {
    f.unstable = true;
  } else if (name == "slow-bus") {
    f.slow_bus = has_value ? n : 20000000;
  } else if (name == "blank-eeprom") {
    // A board that left the factory without its settings: every EEPROM byte erased.
    std::lock_guard<std::mutex> g(lock_);
    eeprom_.Erase();
    return true;
  } else if (name == "bus-held") {
    // The card's second I2C master holds the shared bus for MS milliseconds, or for good.
    if (!xilinx_) {
      *error = "the card has no shared I2C bus";
      return false;
    }
    std::lock_guard<std::mutex> g(lock_);
    // Milliseconds to units of 100 ns: 5 becomes 50000.
    xilinx_->HoldBus(has_value ? static_cast<int64_t>(n) * 10000 : XilinxFpgaModel::kForever);
    return true;
  } else if (name == "flash-busy" || name == "flash-stuck") {
    // The configuration flash: busy never clears, or the byte at ADDRESS never programs.
    if (!flash_) {
      *error = "the card has no configuration flash";
      return false;
    }
    // Starts from the flash's current faults, so the busy and the stuck-byte fault can be on
    // together. They live in the flash model, outside the card's fault set.
    SpiNorFlash::Faults ff = flash_->GetFaults();
    if (name == "flash-busy") {
      ff.busy_stuck = true;
    } else {
      ff.stuck_address = (uint32_t)n;
      // All eight bits of the byte are stuck; without a value the address is 0.
      ff.stuck_bits = 0xFF;
    }
    flash_->SetFaults(ff);
    return true;
  } else {
    *error = "unknown fault: " + name;
    return false;
  }
  SetFaults(f);
  return true;
}

// This counter and those below are read under the lock, because register accesses and scheduled
// events change them.
uint32_t Card::Resets() {
  std::lock_guard<std::mutex> g(lock_);
  return resets_;
}
uint32_t Card::WriteBackAnswers() {
  std::lock_guard<std::mutex> g(lock_);
  return answers_;
}
uint32_t Card::DmaTransfers() {
  std::lock_guard<std::mutex> g(lock_);
  return transfers_;
}
uint32_t Card::InterruptsRaised() {
  std::lock_guard<std::mutex> g(lock_);
  return interrupts_;
}
uint64_t Card::MmioAccesses() {
  std::lock_guard<std::mutex> g(lock_);
  return mmio_accesses_;
}

}  // namespace cardsim
