#include "CardSim/Cards/Catalogue.h"

#include <atomic>
#include <cctype>
#include <cstdlib>

namespace cardsim {

namespace {

constexpr uint16_t kVendor = 0x10EE;  // the FPGA vendor's PCI id
constexpr uint16_t kSubsystemVendor = 0x1A55;
constexpr uint32_t kBar0Length = 0x10000;
constexpr uint32_t kBar2Length = 0x20000;  // registers and their read-request window
constexpr uint32_t kSlots = 64;
// Cards with a PCI bridge: the card maker's function (vendor id, device = the model's id; the same
// as subsystem ids), the bridge's own registers behind BAR 0, the first-generation register file
// behind BAR 2 (local space 0, where the JTAG lines are written too) and the FPGA's behind BAR 3.
constexpr uint16_t kBridgeCardVendor = 0x5456;
constexpr uint16_t kBridge9054 = 0x9054;  // the Px2000io's bridge
constexpr uint16_t kBridge8311 = 0x8311;
// The TAP chain behind a bridge card's JTAG lines: its FPGA.
constexpr uint32_t kBridgeCardFpgaIdcode = 0x020B10DD;
constexpr uint32_t kBridgeBar0Length = 0x200;
constexpr uint32_t kBridgeBar3Length = 0x1000;
// The line pitch, in pixels, of SD frames on the Xilinx I/O boards without the capability-1 answer.
constexpr uint32_t kSdFramePitch = 800;

// The A7 FPGA's input codes (capture control bits 12-17) of the Grabix boards' inputs.
constexpr uint32_t kFpgaInputHdmi = 7;
constexpr uint32_t kFpgaInputSdi = 4;
constexpr uint32_t kFpgaAudioHdmi = 4;
constexpr uint32_t kFpgaAudioSdi = 3;

// The Grabix boards' chips on I2C bus 0 (8-bit addresses).
constexpr uint8_t kAdv7611Address = 0x98;
constexpr uint8_t kAdv7513Address = 0x72;
constexpr uint8_t kCodec34Address = 0x34;
constexpr uint8_t kMultiReceiverAddress = 0x40;  // ADV7842, ADV7604
constexpr uint8_t kGrabixAdv7180Address = 0x42;  // beside the multi-format receiver
constexpr uint8_t kTlv320Address = 0x30;
// The AIO board's newer chip set from this FPGA revision (the version register's top byte).
constexpr uint32_t kAioNewChipRevision = 18;
// The Xilinx I/O boards' analog decoder, genlock clock and audio codec on I2C bus 0.
constexpr uint8_t kAdv7181Address = 0x42;
constexpr uint8_t kGenlock1983Address = 0xCE;
constexpr uint8_t kCs4265Address = 0x9C;
// The bridge cards' analog decoders on their bus 0: the Px5000's, the Px2000io's two and the
// Ru5000ZU's.
constexpr uint8_t kTvp5147Address = 0xB8;
constexpr uint8_t kSaa7114Address = 0x42;
constexpr uint8_t kSaa7113Address = 0x48;
constexpr uint8_t kRu5000Adv7180Address = 0x40;
constexpr uint8_t kSaa7128Address = 0x88;
constexpr uint8_t kAdv7341Address = 0x56;
// The A7 capture rings as the driver lays them out at 16-bit frames: per channel eight frame
// buffers, then per channel eight audio blocks.
constexpr uint32_t kRingBuffers = 8;
constexpr uint64_t kRingFrameStride = 5184000;
constexpr uint64_t kRingWideFrameStride = 7776000;
constexpr uint64_t kRingAudioBlock = 0x7800;

std::atomic<uint32_t> g_next_slot{0};

std::string lower(std::string s) {
  for (auto& c : s) c = (char)std::tolower((unsigned char)c);
  return s;
}

// Settings EEPROM of a new board: the deinterlace default, everything else erased.
std::vector<uint8_t> default_eeprom() {
  std::vector<uint8_t> image(2048, 0xFF);
  image[0x61] = 1;
  image[0x62] = 0;
  for (uint32_t a : {0x47u, 0x48u, 0x49u, 0x4Au, 0x4Bu, 0x4Cu, 0x4Du, 0x4Eu}) image[a] = 0;
  image[172] = 0;
  image[173] = 0;
  return image;
}

// Settings EEPROM of a single-input Grabix board as it leaves the factory: the board identity
// (product = card type), the board version, channel 0 on the board's own input and its embedded
// audio, capture mode 1080p60, automatic input selection on, and the settings restoring the
// defaults stores (picture controls 128, colour format and pin preferences 0, ...). The EDID block
// stays erased.
namespace grabix_eeprom {
struct Byte {
  uint32_t offset;
  uint8_t value;
};
// What restoring the defaults stores on both boards: sync mode, chroma phase, line and field
// phase, the two option bytes, decoder 0's brightness, contrast, saturation and hue, channel 0's
// colour format and range, DDC still frame, both pins' preferences, output sync and loop-back.
constexpr Byte kRestored[] = {
    {57, 128}, {61, 50}, {62, 128}, {63, 130}, {64, 146}, {65, 1},   {66, 128}, {67, 128}, {68, 128}, {69, 128},
    {101, 0},  {102, 0}, {174, 0},  {224, 0},  {225, 0},  {226, 0},  {228, 0},  {229, 0},  {230, 0},  {236, 0},
    {237, 0},
};
// And on the HDMI board: setting 60 and the video output.
constexpr Byte kRestoredHdmi[] = {{60, 1}, {90, 0}, {209, 0}};
constexpr uint32_t kVideoSource = 58;
constexpr uint32_t kAudioSource = 89;
constexpr uint32_t kBoardVersion = 124;  // four bytes
constexpr uint32_t kCaptureMode = 227;
constexpr uint32_t kAutoSelection = 239;
constexpr uint32_t kIdentity = 240;  // first word, valid marker, product, date, serial; big-endian
constexpr uint8_t kCaptureMode1080p60 = 44;
constexpr uint8_t kYear = 24;  // years from 2000
constexpr uint8_t kWeek = 10;
constexpr uint32_t kSerial = 0x00012345;
}  // namespace grabix_eeprom

std::vector<uint8_t> grabix_eeprom_image(uint32_t type, uint8_t video, uint8_t audio, bool hdmi) {
  namespace e = grabix_eeprom;
  std::vector<uint8_t> image = default_eeprom();
  for (const e::Byte& b : e::kRestored) image[b.offset] = b.value;
  if (hdmi)
    for (const e::Byte& b : e::kRestoredHdmi) image[b.offset] = b.value;
  image[e::kVideoSource] = video;
  image[e::kAudioSource] = audio;
  const uint8_t version[4] = {1, 0, 0, 0};
  for (uint32_t i = 0; i < 4; i++) image[e::kBoardVersion + i] = version[i];
  image[e::kCaptureMode] = e::kCaptureMode1080p60;
  image[e::kAutoSelection] = 1;
  const uint8_t identity[13] = {0x00,
                                0x01,
                                1,
                                uint8_t(type >> 8),
                                uint8_t(type),
                                e::kYear,
                                e::kWeek,
                                0,
                                0,
                                uint8_t(e::kSerial >> 24),
                                uint8_t(e::kSerial >> 16),
                                uint8_t(e::kSerial >> 8),
                                uint8_t(e::kSerial)};
  for (uint32_t i = 0; i < 13; i++) image[e::kIdentity + i] = identity[i];
  return image;
}

// The studio and playback boards' image: the single-input image with the playback mode 1080i50.
std::vector<uint8_t> studio_eeprom_image(uint32_t type, uint8_t video, uint8_t audio) {
  constexpr uint32_t kPlaybackMode = 56;
  constexpr uint8_t kPlaybackMode1080i50 = 31;
  std::vector<uint8_t> image = grabix_eeprom_image(type, video, audio, false);
  image[kPlaybackMode] = kPlaybackMode1080i50;
  return image;
}

}  // namespace

const std::vector<CatalogueRow>& Catalogue() {
  static const std::vector<CatalogueRow> rows = {
      {0x0010, "Virtual", "virtual", 0x60100, ReadMode::WriteBack},
      {0x6000, "Px6000", "px6000", 0x60200, ReadMode::WriteBack},
      {0x6400, "Plivex SDI", "px6400", 0x60400, ReadMode::WriteBack},
      {0x7030, "Narvo V.2 AZID Odi", "narvo", 0x702FF, ReadMode::Direct},
      {0x7080, "Grabix HDMI", "grabix", 0x70449, ReadMode::Direct},
      {0x7070, "Grabix SDI", "grabixsdi", 0x70449, ReadMode::Direct},
      {0x70B0, "Grabix Mini II", "grabixmini2", 0x70449, ReadMode::Direct},
      // Revision 18 in the version register's top byte: the newer AIO chip set.
      {0x7000, "Grabix AIO", "grabixaio", 0x12070449, ReadMode::Direct},
      {0x7090, "Grabix HDMI VGA", "grabixvga", 0x70449, ReadMode::Direct},
      {0x70A0, "Grabix HDMI Analog", "grabixanalog", 0x70449, ReadMode::Direct},
      {0x7060, "Grabix Mini", "grabixmini", 0x70449, ReadMode::Direct},
      {0x7120, "Plivex Devade RO", "devadero", 0x70449, ReadMode::Direct},
      {0x7170, "Plivex RA Revevo ZO", "rarevevozo", 0x70449, ReadMode::Direct},
      {0x7130, "Plivex DIV IR", "sdiii", 0x70449, ReadMode::Direct},
      {0x7020, "RT200", "rt200", 0x70449, ReadMode::Direct},
      {0x7110, "Plivex Vizu Vivovad II", "dedazuruv", 0x70449, ReadMode::Direct},
      {0x5000, "Px5000", "px5000", 0x5, ReadMode::WriteBack, true},
      {0x2000, "Px2000io", "px2000", 0x5, ReadMode::WriteBack, true},
      {0x5020, "Ru5000ZU", "ru5000", 0x5, ReadMode::WriteBack, true},
  };
  return rows;
}

const CatalogueRow* FindRow(const std::string& codeOrName) {
  std::string key = lower(codeOrName);
  char* end = nullptr;
  unsigned long code = std::strtoul(key.c_str(), &end, 16);
  bool numeric = !key.empty() && end && *end == 0;
  for (const CatalogueRow& row : Catalogue()) {
    if (numeric && row.type_code == code) return &row;
    if (key == lower(row.name) || key == row.key) return &row;
    // The name written without its spaces ("GrabixHDMI").
    std::string joined;
    for (char c : lower(row.name))
      if (c != ' ') joined += c;
    if (key == joined) return &row;
  }
  return nullptr;
}

CardConfig RowConfig(const CatalogueRow& row, const CardOverrides& overrides) {
  uint32_t slot = g_next_slot++ % kSlots;
  CardConfig c;
  c.type_code = overrides.type_code.value_or(row.type_code);
  c.name = row.name;
  c.vendor = kVendor;
  c.device = (uint16_t)row.type_code;
  c.subsystem_vendor = kSubsystemVendor;
  c.subsystem = (uint16_t)row.type_code;
  c.revision = 1;
  c.bar_address[0] = 0xE0000000ull + slot * 0x100000ull;
  c.bar_length[0] = kBar0Length;
  c.bar_address[2] = 0xE8000000ull + slot * 0x100000ull;
  c.bar_length[2] = kBar2Length;
  c.interrupt_level = 5;
  c.interrupt_vector = 0x51 + slot;
  c.fpga_version = overrides.fpga_version.value_or(row.fpga_version);
  c.id_word = overrides.id_word.value_or(0x00010000);
  c.dna = 0x1D000000 | row.type_code;
  c.read_mode = overrides.read_mode.value_or(row.read_mode);
  c.eeprom = default_eeprom();
  if (row.pci_bridge) {
    c.pci_bridge = true;
    c.vendor = kBridgeCardVendor;
    c.device = (uint16_t)row.type_code;
    c.subsystem_vendor = kBridgeCardVendor;
    c.bridge_chip = row.type_code == 0x2000 ? kBridge9054 : kBridge8311;
    c.jtag_chain = {kBridgeCardFpgaIdcode};
    c.bar_length[0] = kBridgeBar0Length;
    c.bar_address[3] = 0xEC000000ull + slot * 0x100000ull;
    c.bar_length[3] = kBridgeBar3Length;
  }
  if (row.type_code == 0x7030) {
    c.link_word = 0x11;  // 2.5 GT/s, one lane
    c.capture_channels = 2;
  } else if (row.type_code == 0x7080 || row.type_code == 0x70B0) {
    c.capture_channels = 1;
    c.chips = {{ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0},
               {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address}};
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);  // HDMI, HDMI-embedded audio
    if (row.type_code == 0x7080) c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi}};
  } else if (row.type_code == 0x6000) {
    // The analog input feeds the decoder with channel 0's source.
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, 0},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address}};
  } else if (row.type_code == 0x6400) {
    c.chips = {{ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address}};
  } else if (row.type_code == 0x5000) {
    c.chips = {{ChipKind::Tvp5147, ChipBus::I2c0, kTvp5147Address}};
  } else if (row.type_code == 0x2000) {
    c.chips = {{ChipKind::Saa7114, ChipBus::I2c0, kSaa7114Address},
               {ChipKind::Saa7113, ChipBus::I2c0, kSaa7113Address}};
  } else if (row.type_code == 0x5020) {
    c.chips = {{ChipKind::Adv7180, ChipBus::I2c0, kRu5000Adv7180Address}};
  } else if (row.type_code == 0x7000) {
    // HDMI, VGA, component, composite and S-video on the ADV7842; older boards carry the ADV7180
    // for composite and S-video and no codec.
    c.chips = {{ChipKind::Adv7842, ChipBus::I2c0, kMultiReceiverAddress, 0}};
    if ((c.fpga_version >> 24) >= kAioNewChipRevision)
      c.chips.push_back({ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address});
    else
      c.chips.push_back({ChipKind::Adv7180, ChipBus::I2c0, kGrabixAdv7180Address, 0});
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi}};
  } else if (row.type_code == 0x7090 || row.type_code == 0x70A0) {
    c.chips = {{ChipKind::Adv7604, ChipBus::I2c0, kMultiReceiverAddress, 0},
               {ChipKind::Tlv320, ChipBus::I2c0, kTlv320Address}};
    if (row.type_code == 0x70A0) c.chips.push_back({ChipKind::Adv7180, ChipBus::I2c0, kGrabixAdv7180Address, 0});
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi}};
  } else if (row.type_code == 0x7060) {
    c.chips = {{ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0},
               {ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address}};
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi}};
  } else if (row.type_code == 0x7070) {
    c.capture_channels = 1;
    c.playback_channels = 1;
    // The SDI input feeds channel 0; receiver block 2 reads it.
    c.chips = {{ChipKind::Gs2971, ChipBus::ChipSpi, 0, 0}, {ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address}};
    c.eeprom = grabix_eeprom_image(row.type_code, 35, 34, false);  // SDI, SDI-embedded audio
    c.inputs = {{0, 2, kFpgaInputSdi, kFpgaAudioSdi}};
  } else if (row.type_code == 0x7120 || row.type_code == 0x7170) {
    // Composite, S-video and component on the ADV7181, SDI on receiver block 1, HDMI on the ADV7611;
    // HDMI, analog and SDI outputs. The RA Revevo ZO is the same board without a capture channel.
    c.capture_channels = row.type_code == 0x7120 ? 1 : 0;
    c.playback_channels = 1;
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, 0},
               {ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0},
               {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::Adv7341, ChipBus::I2c0, kAdv7341Address},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address}};
    c.eeprom = studio_eeprom_image(row.type_code, 53, 3);  // HDMI, HDMI-embedded audio
    // The CG card's selects A and B.
    if (row.type_code == 0x7170) c.eeprom[59] = c.eeprom[70] = 0;
    c.inputs = {{0, 1, kFpgaInputSdi, kFpgaAudioSdi}, {0, 0, kFpgaInputHdmi, kFpgaAudioHdmi}};
    c.outputs = {"hdmi", "analog", "sdi"};
  } else if (row.type_code == 0x7130) {
    c.capture_channels = 1;
    c.playback_channels = 1;
    c.chips = {{ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address}};
    c.eeprom = studio_eeprom_image(row.type_code, 35, 34);  // SDI, SDI-embedded audio
    c.inputs = {{0, 0, kFpgaInputSdi, kFpgaAudioSdi}};
    c.outputs = {"hdmi", "sdi"};
  } else if (row.type_code == 0x7020) {
    c.capture_channels = 0;
    c.playback_channels = 1;
    c.chips = {{ChipKind::Gv7600, ChipBus::ChipSpi}, {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address}};
    c.eeprom = studio_eeprom_image(row.type_code, 35, 34);
    c.outputs = {"hdmi", "sdi"};
  } else if (row.type_code == 0x7110) {
    c.capture_channels = 0;
    c.playback_channels = 1;
    c.chips = {{ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address}};
    c.eeprom = studio_eeprom_image(row.type_code, 35, 34);
    c.inputs = {{0, 0, kFpgaInputSdi, kFpgaAudioSdi}};
    c.outputs = {"hdmi", "sdi"};
  }
  // Analog output encoders on I2C bus 0.
  if (row.type_code == 0x5000 || row.type_code == 0x2000)
    c.chips.push_back({ChipKind::Saa7128, ChipBus::I2c0, kSaa7128Address});
  if (row.type_code == 0x6000) c.chips.push_back({ChipKind::Adv7341, ChipBus::I2c0, kAdv7341Address});
  c.spi_flash = row.type_code == 0x6000 || row.type_code == 0x6400 || row.type_code == 0x7030 || row.type_code == 0x7070 || row.type_code == 0x7080 ||
                 row.type_code == 0x70B0 || row.type_code == 0x7000 || row.type_code == 0x7060 || row.type_code == 0x7090 ||
                 row.type_code == 0x70A0 || row.type_code == 0x7120 || row.type_code == 0x7170 || row.type_code == 0x7130 ||
                 row.type_code == 0x7020 || row.type_code == 0x7110;
  // Boards without the capability-1 answer lay SD frames at an 800-pixel pitch.
  if (row.type_code == 0x6000 || row.type_code == 0x6400) c.sd_pitch = kSdFramePitch;
  c.memory_size = 1ull << 30;
  // The AIO and Mini boards lay out wider frame buffers.
  const uint64_t stride = row.type_code == 0x7000 || row.type_code == 0x7060 ? kRingWideFrameStride : kRingFrameStride;
  if (c.type_code >= 0x7000 && c.type_code <= 0x7230)
    c.ring_memory = c.capture_channels * uint64_t(kRingBuffers) * (stride + kRingAudioBlock);
  return c;
}

std::unique_ptr<Card> BuildCard(const CatalogueRow& row, const CardOverrides& overrides) {
  return std::make_unique<Card>(RowConfig(row, overrides));
}

std::unique_ptr<Card> BuildCard(const std::string& codeOrName, const CardOverrides& overrides) {
  const CatalogueRow* row = FindRow(codeOrName);
  return row ? BuildCard(*row, overrides) : nullptr;
}

}  // namespace cardsim
