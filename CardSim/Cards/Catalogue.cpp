#include "CardSim/Cards/Catalogue.h"

#include <algorithm>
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
// The Px2000io's FPGA: the minor version from which register 0x60 is the byte engine, and the
// serial register's value (board 1234, number 5678 in decimal halves).
constexpr uint32_t kPx2000ByteEngineMinor = 4;
constexpr uint32_t kPx2000Serial = 0x04D2162E;
// The line pitch, in pixels, of SD frames on the Xilinx I/O boards without the capability-1 answer.
constexpr uint32_t kSdFramePitch = 800;

// The A7 FPGA's input codes (capture control bits 12-17) of the Grabix boards' inputs.
constexpr uint32_t kFpgaInputHdmi = 7;
constexpr uint32_t kFpgaInputSdi = 4;
constexpr uint32_t kFpgaAudioHdmi = 4;
constexpr uint32_t kFpgaAudioSdi = 3;
constexpr uint32_t kFpgaInputVga = 6;
constexpr uint32_t kFpgaInputComponent = 3;
constexpr uint32_t kFpgaInputComposite = 1;
constexpr uint32_t kFpgaInputSvideo = 2;
constexpr uint32_t kFpgaAudioLine = 2;
// Boards below FPGA 0x70300 selecting by paths (route field bit 10 + 2 x bit 11): the receiver, the
// analog decoder, the SDI receiver.
constexpr uint32_t kPathReceiver = 3;
constexpr uint32_t kPathDecoder = 1;
constexpr uint32_t kPathSdi = 2;
constexpr uint32_t kNever = A7FpgaModel::kNeverSelected;
constexpr int kNoBlock = A7FpgaModel::kNoBlock;
// The inputs' first signals (SDK modes): 1080p60, 1280x1024 at 60 Hz, 720p60, PAL, 1080i50.
constexpr uint32_t kModeHdmi = 44;
constexpr uint32_t kModeVga = 103;
constexpr uint32_t kModeComponent = 15;
constexpr uint32_t kModePal = 1;
constexpr uint32_t kModeSdi = 31;
// The studio board's composite input (after HDMI and SDI), the first the ADV7181 reads.
constexpr int kStudioCompositeInput = 2;
// The four-channel boards' inputs' first signals: HDMI 1080p60, 1080p50, 720p60, 720p50.
constexpr uint32_t kQuadHdmiModes[] = {44, 42, 15, 14};
// SDI 1080i50, 1080i59.94, 720p50, 1080p25.
constexpr uint32_t kQuadSdiModes[] = {31, 33, 14, 30};
// PCI Express link status: 5 GT/s, four lanes.
constexpr uint32_t kLinkX4 = 0x42;
// Receiver blocks of the SDI input: the FPGA's SDI receiver, or the lock of the SDI chip.
constexpr int kSdiBlock = 1;
constexpr int kSdiChipBlock = 2;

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
// Their board inputs' route fields (0x5004 bit 10 + 2 x bit 11, 0x4004 bit 3 + 2 x bit 4).
constexpr uint32_t kXilinxRouteAnalog = 1;
constexpr uint32_t kXilinxRouteSdi = 2;
constexpr uint32_t kXilinxRouteHdmi = 3;
constexpr uint32_t kCgSdiStatus = 0x3054;
// 0x6008 bits 7-8 of the first card of a Px6500 pair (the second's: 2 << 7).
constexpr uint32_t kFirstOfPair = 1u << 7;
// The bridge cards' analog decoders on their bus 0: the Px5000's, the Px2000io's two and the
// Ru5000ZU's.
constexpr uint8_t kTvp5147Address = 0xB8;
constexpr uint8_t kSaa7114Address = 0x42;
constexpr uint8_t kSaa7113Address = 0x48;
constexpr uint8_t kRu5000Adv7180Address = 0x40;
constexpr uint8_t kSaa7128Address = 0x88;
constexpr uint8_t kAdv7341Address = 0x56;
constexpr uint8_t kAdv7393Address = 0x56;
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
constexpr uint32_t kIdentity = 240;
constexpr uint32_t kHwColorSpace = 235;
constexpr uint32_t kEdidBlock = 1024;
constexpr uint8_t kVariantColorSpace = 7;  // first word, valid marker, product, date, serial; big-endian
constexpr uint8_t kCaptureMode1080p60 = 44;
constexpr uint8_t kYear = 24;  // years from 2000
constexpr uint8_t kWeek = 10;
constexpr uint32_t kSerial = 0x00012345;
}  // namespace grabix_eeprom

// The board identity at 240: first word 1, valid marker, product = the card type, year and week,
// serial; big-endian.
void put_identity(std::vector<uint8_t>& image, uint32_t type) {
  namespace e = grabix_eeprom;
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
}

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
  put_identity(image, type);
  return image;
}

// Settings EEPROM of a board with one receiver per capture channel: the single-input image, and on
// every further channel c its own input's video and audio codes (16 c + `video`, 16 c + `audio`),
// capture mode 1080p60 and the automatic input selection, each at channel c's page (c << 8).
std::vector<uint8_t> multi_channel_eeprom_image(uint32_t type, uint32_t channels, uint8_t video, uint8_t audio,
                                                bool hdmi) {
  namespace e = grabix_eeprom;
  std::vector<uint8_t> image = grabix_eeprom_image(type, video, audio, hdmi);
  for (uint32_t c = 1; c < channels; c++) {
    image[c << 8 | e::kVideoSource] = uint8_t(16 * c + video);
    image[c << 8 | e::kAudioSource] = uint8_t(16 * c + audio);
    image[c << 8 | e::kCaptureMode] = e::kCaptureMode1080p60;
    image[c << 8 | e::kAutoSelection] = 1;
  }
  return image;
}

// Settings EEPROM of a board with an HDMI input on channel 0 and an SDI input on channel 1: each
// channel's own input and embedded audio (5/3 and 35/34), capture mode 1080p60, automatic selection.
std::vector<uint8_t> hdmi_sdi_eeprom_image(uint32_t type) {
  namespace e = grabix_eeprom;
  std::vector<uint8_t> image = grabix_eeprom_image(type, 5, 3, true);
  image[1 << 8 | e::kVideoSource] = 35;
  image[1 << 8 | e::kAudioSource] = 34;
  image[1 << 8 | e::kCaptureMode] = e::kCaptureMode1080p60;
  image[1 << 8 | e::kAutoSelection] = 1;
  return image;
}

// Settings EEPROM of a Xilinx I/O board as it leaves the factory: the board identity (product = the
// card type), board version 1 and what restoring the defaults stores (sync 128, video mode 31 on
// both channels, the SDI input 0x23 with its embedded audio 0x10, picture controls 128 on
// channels 0-2, audio output 0, chroma phase 0).
namespace xilinx_eeprom {
using grabix_eeprom::Byte;
constexpr Byte kRestored[] = {
    {56, 31},   {57, 128},  {61, 0},    {66, 128},  {67, 128},  {68, 128},  {69, 128},  {176, 128},
    {177, 128}, {178, 128}, {179, 128}, {180, 128}, {181, 128}, {182, 128}, {183, 128}, {192, 128},
    {193, 128}, {194, 128}, {214, 0},   {218, 0},   {227, 31},
};
constexpr uint8_t kSdiVideo = 0x23;
constexpr uint8_t kSdiAudio = 0x10;
// What the other models' own defaults store (sources included): the HDMI boards and the Px6300
// store the picture controls of the channels whose decoder they carry, the Px6600 no sync mode,
// the Px6300 the mode of channel 0 only and the Px6200 the output mode alone.
constexpr Byte kRestoredPx6100[] = {
    {56, 31},   {57, 128},  {58, 0x23}, {61, 0},    {66, 128},  {67, 128},  {68, 128},  {69, 128},  {89, 0x10},
    {91, 18},   {176, 128}, {177, 128}, {178, 128}, {179, 128}, {180, 128}, {181, 128}, {182, 128}, {183, 128},
    {184, 128}, {185, 128}, {186, 128}, {187, 128}, {192, 128}, {210, 0},   {214, 0},   {218, 0},
};
constexpr Byte kRestoredPx6600[] = {
    {56, 31},   {58, 0x35}, {61, 0},    {66, 128},  {67, 128},  {68, 128}, {69, 128}, {89, 0x23}, {91, 18},
    {184, 128}, {185, 128}, {186, 128}, {187, 128}, {192, 128}, {210, 0},  {214, 0},  {218, 0},
};
constexpr Byte kRestoredPx6300[] = {
    {58, 0x23}, {61, 0},    {89, 0x10}, {180, 128}, {181, 128}, {182, 128}, {183, 128},
    {184, 128}, {185, 128}, {186, 128}, {187, 128}, {194, 128}, {195, 128}, {227, 31},
};
constexpr Byte kRestoredPx6200[] = {{56, 31}};
}  // namespace xilinx_eeprom

std::vector<uint8_t> xilinx_eeprom_image(uint32_t type, uint8_t video = xilinx_eeprom::kSdiVideo,
                                         uint8_t audio = xilinx_eeprom::kSdiAudio) {
  namespace e = grabix_eeprom;
  std::vector<uint8_t> image = default_eeprom();
  for (const e::Byte& b : xilinx_eeprom::kRestored) image[b.offset] = b.value;
  image[e::kVideoSource] = video;
  image[e::kAudioSource] = audio;
  const uint8_t version[4] = {1, 0, 0, 0};
  for (uint32_t i = 0; i < 4; i++) image[e::kBoardVersion + i] = version[i];
  put_identity(image, type);
  return image;
}

// The same for a model whose defaults store `restored` (sources included).
template <size_t N>
std::vector<uint8_t> xilinx_eeprom_image(uint32_t type, const grabix_eeprom::Byte (&restored)[N]) {
  std::vector<uint8_t> image = default_eeprom();
  for (const grabix_eeprom::Byte& b : restored) image[b.offset] = b.value;
  const uint8_t version[4] = {1, 0, 0, 0};
  for (uint32_t i = 0; i < 4; i++) image[grabix_eeprom::kBoardVersion + i] = version[i];
  put_identity(image, type);
  return image;
}

// Settings EEPROM of a CG board as it leaves the factory: the single-input boards' identity and
// version, the board's input (SDI or HDMI) and audio, 1080i50 on both channels, and what the CG
// board supports' defaults store: sync internal, chroma phase 50, CG value 130, line and field
// phase 512 (high bits in 253 and 254), select A 1 and select B 0.
std::vector<uint8_t> cg_eeprom_image(uint32_t type, uint8_t video, uint8_t audio) {
  std::vector<uint8_t> image = grabix_eeprom_image(type, video, audio, false);
  constexpr uint8_t k1080i50 = 31;
  const grabix_eeprom::Byte cg[] = {{56, k1080i50}, {227, k1080i50}, {57, 128}, {59, 1}, {61, 50}, {62, 0},
                                    {253, 2},       {63, 0},         {254, 2},  {64, 130}, {70, 0}};
  for (const grabix_eeprom::Byte& b : cg) image[b.offset] = b.value;
  return image;
}

// Settings EEPROM of a bridge board as it leaves the factory: the board identity and version of the
// Grabix image, PAL, internal sync, the given video and audio sources, line and field phase 128
// and 132 and the overlay line shift 128.
std::vector<uint8_t> bridge_eeprom_image(uint32_t type, uint8_t video, uint8_t audio) {
  std::vector<uint8_t> image = grabix_eeprom_image(type, video, audio, false);
  image[56] = 1;  // PAL
  image[57] = 128;
  image[62] = 128;
  image[63] = 132;
  image[64] = 128;
  return image;
}

// The ASI boards' image: the bridge image with board version 0x20000, 188-byte packets (byte 100
// bit 0 clear) and internal sync; the variant a board set up for 204-byte packets and sync 0.
constexpr uint8_t kAsiSaa7128Address = 0x8C;
constexpr uint8_t kAsiAdv7180First = 0x40;
constexpr uint8_t kAsiAdv7180Second = 0x42;
constexpr uint8_t kAsiAdv7343Address = 0x54;
constexpr uint8_t kAdv7343MovedAddress = 0x56;  // boards from version 0x20100
std::vector<uint8_t> asi_eeprom_image(uint32_t type, bool variant) {
  constexpr uint32_t kPacketLength = 100;
  constexpr uint32_t kSync = 57;
  std::vector<uint8_t> image = bridge_eeprom_image(type, 0, 0);
  const uint8_t version[4] = {0x00, 0x00, 0x02, 0x00};
  for (uint32_t i = 0; i < 4; i++) image[grabix_eeprom::kBoardVersion + i] = version[i];
  image[kPacketLength] = variant ? 1 : 0;
  image[kSync] = variant ? 0x00 : 0x80;
  return image;
}

// The Px5500's image: what restoring its defaults stores. Channel 0 on SDI input A (0x23, audio
// 0x22), channel 1 on input B (0x33, 0x32), output 2 from channel 0 and output 3 from channel 1
// (key and code of each output place), PAL and internal sync.
std::vector<uint8_t> px5500_eeprom_image() {
  constexpr uint8_t kInputA = 0x23, kInputB = 0x33, kAudioA = 0x22, kAudioB = 0x32;
  std::vector<uint8_t> image = bridge_eeprom_image(0x5500, kInputA, kAudioA);
  const grabix_eeprom::Byte restored[] = {
      {208, kInputB},  // channel 1's video source
      {213, kAudioB},  // channel 1's audio source
      {211, 0}, {92, kInputA}, {212, 1}, {93, kInputB},  // video outputs 2 and 3: channel, code
      {220, 0}, {216, kAudioA}, {221, 1}, {217, kAudioB},  // audio outputs 2 and 3
  };
  for (const grabix_eeprom::Byte& b : restored) image[b.offset] = b.value;
  return image;
}

// The Px5000CG's image: PAL, internal sync, channel 0 on the composite input (source 0) and the CG
// bytes restoring the defaults leaves: mode A 1 (59), mode B 0 (70), flags 0 (79), signed values -2
// and 0 (80), select 0 (87). The 0x5060 is a board of version 0x20100 (its ADV7343 at 0x56).
constexpr uint32_t kCgBoardVersion5060 = 0x20100;
std::vector<uint8_t> px5000cg_eeprom_image(uint32_t type) {
  std::vector<uint8_t> image = bridge_eeprom_image(type, 0, 0);
  const grabix_eeprom::Byte cg[] = {{59, 1}, {70, 0}, {79, 0}, {80, 0xA0}, {87, 0}};
  for (const grabix_eeprom::Byte& b : cg) image[b.offset] = b.value;
  if (type == 0x5060)
    for (uint32_t i = 0; i < 4; i++) image[grabix_eeprom::kBoardVersion + i] = uint8_t(kCgBoardVersion5060 >> (8 * i));
  return image;
}

// The Px5000 hardware's second generation, by its card-type register.
bool px5000_second_generation(uint32_t type) { return type == 0x5020 || type == 0x5024 || type == 0x5030; }

// The studio and playback boards' image: the single-input image with the playback mode 1080i50.
std::vector<uint8_t> studio_eeprom_image(uint32_t type, uint8_t video, uint8_t audio) {
  constexpr uint32_t kPlaybackMode = 56;
  constexpr uint8_t kPlaybackMode1080i50 = 31;
  std::vector<uint8_t> image = grabix_eeprom_image(type, video, audio, false);
  image[kPlaybackMode] = kPlaybackMode1080i50;
  return image;
}

}  // namespace

std::vector<uint8_t> VariantEdid() {
  std::vector<uint8_t> edid(256, 0);
  const uint8_t head[] = {0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x52, 0x62, 0x34, 0x12, 0x01, 0x00, 0x00, 0x00,
                          0x0A, 0x22, 0x01, 0x03};
  for (size_t i = 0; i < sizeof head; i++) edid[i] = head[i];
  uint8_t sum = 0;
  for (size_t i = 0; i < 127; i++) sum = uint8_t(sum + edid[i]);
  edid[127] = uint8_t(0x100 - sum);
  return edid;
}

const std::vector<CatalogueRow>& Catalogue() {
  static const std::vector<CatalogueRow> rows = {
      {0x0010, "Virtual", "virtual", 0x60100, ReadMode::WriteBack},
      {0x6000, "Px6000", "px6000", 0x60200, ReadMode::WriteBack, false, "1080i50"},
      // Below 0x60400, the first FPGA version the Px6400's software refuses.
      {0x6400, "Plivex SDI", "px6400", 0x60306, ReadMode::WriteBack, false, "1080i50"},
      {0x6500, "Plivex DUO", "px6500", 0x60306, ReadMode::WriteBack, false, "1080i50"},
      {0x6100, "Plivex Studio", "px6100", 0x60309, ReadMode::WriteBack, false, "1080i50"},
      {0x6110, "QMD5", "px6110", 0x60309, ReadMode::WriteBack, false, "1080i50"},
      {0x6600, "Plivex VIRE Vud", "px6600", 0x60310, ReadMode::WriteBack, false, "1080i50"},
      {0x6300, "Plivex Diru Roraduvu", "px6300", 0x60306, ReadMode::WriteBack, false, "1080i50"},
      {0x6200, "Plivex Vizu Vivovad", "px6200", 0x60300, ReadMode::WriteBack, false, "1080i50"},
      {0x6050, "Da6000ZI", "px6050cg", 0x60300, ReadMode::WriteBack, false, "1080i50"},
      {0x6650, "Plivex CG pro", "px6650cg", 0x60300, ReadMode::WriteBack, false, "1080i50"},
      {0x7030, "Narvo V.2 AZID Odi", "narvo", 0x70449, ReadMode::Direct},
      {0x7080, "Grabix HDMI", "grabix", 0x70449, ReadMode::Direct},
      {0x7070, "Grabix SDI", "grabixsdi", 0x70449, ReadMode::Direct},
      {0x70B0, "Grabix Mini II", "grabixmini2", 0x70449, ReadMode::Direct},
      {0x7050, "Grabix RURU Roro", "hdmiquad", 0x70449, ReadMode::Direct},
      {0x7040, "Grabix RIR Izud", "sdiquad", 0x70449, ReadMode::Direct, false, "1080i50"},
      {0x7220, "Narvo V.2 EVO Rad", "sdiduo", 0x70449, ReadMode::Direct, false, "1080i50"},
      {0x7230, "Narvo M.2 HDMI SDI", "hdmisdi", 0x70449, ReadMode::Direct},
      {0x7010, "RT100", "rt100", 0x70449, ReadMode::Direct, false, "1080i50"},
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
      {0x5000, "Px5000", "px5000", 0x5, ReadMode::WriteBack, true, "PAL"},
      {0x2000, "Px2000io", "px2000", 0x20304, ReadMode::WriteBack, true, "PAL"},
      {0x5500, "Px5500", "px5500", 0x50103, ReadMode::WriteBack, true, "PAL"},
      {0x5050, "Px5000CG", "px5000cg", 0x50040, ReadMode::WriteBack, true, "PAL"},
      {0x5020, "Ru5000ZU", "ru5000", 0x5, ReadMode::WriteBack, true},
      {0x5100, "Px5000asiio", "px5000asiio", 0x50103, ReadMode::WriteBack, true, "PAL"},
      {0x5510, "Px5500asiio", "px5500asiio", 0x50104, ReadMode::WriteBack, true},
      {0x5610, "Px5600asiio", "px5600asiio", 0x50104, ReadMode::WriteBack, true},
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
  // The Px6500 reports the first card of a pair in 0x6008 bits 7-8.
  c.id_word = overrides.id_word.value_or(row.type_code == 0x6500 ? 0x00010000 | kFirstOfPair : 0x00010000);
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
    c.epcs_id = SpiNorFlash::kEpcs16;
    c.eeprom = bridge_eeprom_image(row.type_code, 0, 0);
    c.bar_length[0] = kBridgeBar0Length;
    c.bar_address[3] = 0xEC000000ull + slot * 0x100000ull;
    c.bar_length[3] = kBridgeBar3Length;
  }
  if (row.type_code == 0x7030) {
    c.link_word = 0x11;  // 2.5 GT/s, one lane
    c.capture_channels = 2;
    // Two HDMI inputs, one per capture channel: an ADV7611 each on I2C bus 0 (the second strapped
    // odd), receiver block c reading input c.
    for (uint32_t n = 0; n < 2; n++) {
      c.chips.push_back({ChipKind::Adv7611, ChipBus::I2c0, uint8_t(kAdv7611Address + 2 * n), int(n)});
      c.inputs.push_back({n, int(n), kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi, kQuadHdmiModes[n]});
    }
    c.eeprom = multi_channel_eeprom_image(row.type_code, 2, 5, 3, true);  // HDMI, HDMI-embedded audio
  } else if (row.type_code == 0x7080) {
    c.capture_channels = 1;
    c.chips = {{ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0},
               {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address}};
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);  // HDMI, HDMI-embedded audio
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi}};
  } else if (row.type_code == 0x7050) {
    // Four HDMI inputs, one per capture channel: an ADV7611 each, two per I2C bus (the second of a
    // bus strapped odd), receiver block c reading input c; PCI Express x4.
    c.link_word = kLinkX4;
    c.capture_channels = 4;
    for (uint32_t n = 0; n < 4; n++) {
      c.chips.push_back({ChipKind::Adv7611, n < 2 ? ChipBus::I2c0 : ChipBus::I2c1,
                         uint8_t(kAdv7611Address + 2 * (n & 1)), int(n)});
      c.inputs.push_back({n, int(n), kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi, kQuadHdmiModes[n]});
    }
    c.eeprom = multi_channel_eeprom_image(row.type_code, 4, 5, 3, true);  // HDMI, HDMI-embedded audio
  } else if (row.type_code == 0x7230 || row.type_code == 0x70B0) {
    // HDMI on an ADV7611 into channel 0, SDI on receiver block 1 into channel 1; one lane.
    c.capture_channels = 2;
    c.chips = {{ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0}};
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi, kModeHdmi},
                {1, kSdiBlock, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi, kModeSdi}};
    c.eeprom = hdmi_sdi_eeprom_image(row.type_code);
  } else if (row.type_code == 0x7010) {
    // HDMI on an ADV7611 (receiver block 0) and SDI on a GV7601 over the chip SPI engine (its lock in
    // block 1), both into channel 0; the factory image selects SDI with its embedded audio.
    c.chips = {{ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0}, {ChipKind::Gv7601, ChipBus::ChipSpi, 0, 1}};
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi, kModeHdmi},
                {0, kSdiBlock, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi, kModeSdi}};
    c.eeprom = grabix_eeprom_image(row.type_code, 35, 34, false);
  } else if (row.type_code == 0x7040 || row.type_code == 0x7220) {
    // An SDI input per capture channel on the FPGA's receiver block of the channel; the four-channel
    // board has a playback channel and PCI Express x4.
    const uint32_t channels = row.type_code == 0x7040 ? 4 : 2;
    c.capture_channels = channels;
    c.playback_channels = row.type_code == 0x7040 ? 1 : 0;
    if (row.type_code == 0x7040) c.link_word = kLinkX4;
    for (uint32_t n = 0; n < channels; n++)
      c.inputs.push_back({n, int(n), kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi, kQuadSdiModes[n]});
    c.eeprom = multi_channel_eeprom_image(row.type_code, channels, 3, 2, false);  // SDI, SDI-embedded audio
    c.outputs = {"sdi"};
  } else if (row.type_code == 0x6000) {
    // The SDI input (source 0) feeds the FPGA's receiver; the analog input (source 1) the decoder
    // and, through the codec, the audio.
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, 1},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address}};
    c.xilinx_inputs = {{XilinxFpgaModel::InputKind::Sdi, kXilinxRouteSdi, kXilinxRouteSdi},
                       {XilinxFpgaModel::InputKind::Analog, kXilinxRouteAnalog, kXilinxRouteAnalog}};
    c.eeprom = xilinx_eeprom_image(row.type_code);
  } else if (row.type_code == 0x6100 || row.type_code == 0x6110) {
    // SDI (source 0) on the FPGA's receiver, analog (source 1) on the ADV7181 with its audio through
    // the codec, HDMI (source 2) on the ADV7611; the analog, HDMI and SDI outputs.
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, 1},
               {ChipKind::Adv7341, ChipBus::I2c0, kAdv7341Address},
               {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 2},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address}};
    c.xilinx_inputs = {{XilinxFpgaModel::InputKind::Sdi, kXilinxRouteSdi, kXilinxRouteSdi},
                       {XilinxFpgaModel::InputKind::Analog, kXilinxRouteAnalog, kXilinxRouteAnalog},
                       {XilinxFpgaModel::InputKind::Hdmi, kXilinxRouteHdmi, kXilinxRouteHdmi}};
    c.eeprom = xilinx_eeprom_image(row.type_code, xilinx_eeprom::kRestoredPx6100);
    c.outputs = {"analog", "hdmi", "sdi"};
  } else if (row.type_code == 0x6600) {
    // Analog (source 0) on the ADV7181 with its audio through the codec, HDMI (source 1) on the
    // ADV7611; the analog and HDMI outputs. The factory image selects HDMI with its audio.
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, 0},
               {ChipKind::Adv7393, ChipBus::I2c0, kAdv7393Address},
               {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 1},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address}};
    c.xilinx_inputs = {{XilinxFpgaModel::InputKind::Analog, kXilinxRouteAnalog, kXilinxRouteAnalog},
                       {XilinxFpgaModel::InputKind::Hdmi, kXilinxRouteHdmi, kXilinxRouteHdmi}};
    c.eeprom = xilinx_eeprom_image(row.type_code, xilinx_eeprom::kRestoredPx6600);
    c.outputs = {"analog", "hdmi"};
  } else if (row.type_code == 0x6300) {
    // SDI (source 0) on the FPGA's receiver (its lock in 0x504C bits 0 and 7), HDMI (source 1) on the ADV7611,
    // whose interrupt line is 0x6044 bit 5; the audio of both comes through the FPGA.
    c.chips = {{ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 1}};
    c.xilinx_inputs = {{XilinxFpgaModel::InputKind::Sdi, kXilinxRouteSdi, kXilinxRouteSdi, 0},
                       {XilinxFpgaModel::InputKind::Hdmi, kXilinxRouteHdmi, kXilinxRouteHdmi, 7,
                        XilinxFpgaModel::kSdiStatus, true}};
    c.eeprom = xilinx_eeprom_image(row.type_code, xilinx_eeprom::kRestoredPx6300);
  } else if (row.type_code == 0x6200) {
    // The playback board: no capture channel, the ADV7513 on its output; its configuration image
    // in the SPI flash.
    c.capture_channels = 0;
    c.playback_channels = 1;
    c.chips = {{ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address}};
    c.eeprom = xilinx_eeprom_image(row.type_code, xilinx_eeprom::kRestoredPx6200);
    c.outputs = {"hdmi"};
  } else if (row.type_code == 0x6400 || row.type_code == 0x6500) {
    c.chips = {{ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address}};
    c.xilinx_inputs = {{XilinxFpgaModel::InputKind::Sdi, kXilinxRouteSdi, kXilinxRouteSdi}};
    c.eeprom = xilinx_eeprom_image(row.type_code);
  } else if (row.type_code == 0x6050) {
    c.eeprom = cg_eeprom_image(row.type_code, 0x23, 0x10);
    // The CG boards: the analog decoder on the analog input (source 1), the output encoders and the
    // codec. The SDI input (source 0) drives the CG status word 0x3054.
    c.cg_slots = true;
    c.xilinx_inputs = {{XilinxFpgaModel::InputKind::Sdi, kXilinxRouteSdi, kXilinxRouteSdi, 7, kCgSdiStatus},
                       {XilinxFpgaModel::InputKind::Analog, kXilinxRouteAnalog, kXilinxRouteAnalog}};
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, 1},
               {ChipKind::Adv7341, ChipBus::I2c0, kAdv7341Address},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address}};
  } else if (row.type_code == 0x6650) {
    c.eeprom = cg_eeprom_image(row.type_code, 0x35, 0x23);
    // The HDMI input (source 0) on the ADV7611, the analog input (source 1) on the ADV7181.
    c.cg_slots = true;
    c.xilinx_inputs = {{XilinxFpgaModel::InputKind::Hdmi, kXilinxRouteSdi, kXilinxRouteSdi},
                       {XilinxFpgaModel::InputKind::Analog, kXilinxRouteAnalog, kXilinxRouteAnalog}};
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, 1},
               {ChipKind::Adv7393, ChipBus::I2c0, kAdv7393Address},
               {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address}};
  } else if (row.type_code == 0x5000) {
    // The composite input feeds decoder 0 with channel 0's source: the TVP5147, or on the second
    // generation (0x5020, 0x5024, 0x5030 by the type register) the first of two ADV7180s, the
    // second without a simulated input, beside the ADV7343 at the board version's address. The
    // first generation's SAA7128 answers at the address its software moves it to.
    if (px5000_second_generation(c.type_code)) {
      uint32_t board = 0;
      for (uint32_t i = 0; i < 4; i++) board |= uint32_t(c.eeprom[grabix_eeprom::kBoardVersion + i]) << (8 * i);
      c.chips = {{ChipKind::Adv7180, ChipBus::I2c0, kAsiAdv7180First, 0},
                 {ChipKind::Adv7180, ChipBus::I2c0, kAsiAdv7180Second},
                 {ChipKind::Adv7343, ChipBus::I2c0, board >= kCgBoardVersion5060 ? kAdv7343MovedAddress : kAsiAdv7343Address}};
    } else {
      c.chips = {{ChipKind::Tvp5147, ChipBus::I2c0, kTvp5147Address, 0},
                 {ChipKind::Saa7128, ChipBus::I2c0, kAsiSaa7128Address}};
    }
  } else if (row.type_code == 0x2000) {
    // Builds below minor version 4 drive the I2C lines through the latch of register 0x60.
    c.bridge_line_latch = ((c.fpga_version >> 8) & 0xFF) < kPx2000ByteEngineMinor;
    c.bridge_serial = kPx2000Serial;
    c.chips = {{ChipKind::Saa7114, ChipBus::I2c0, kSaa7114Address, 0},
               {ChipKind::Saa7113, ChipBus::I2c0, kSaa7113Address}};
  } else if (row.type_code == 0x5500) {
    // SDI inputs A and B on the FPGA; no chip on the bus but the settings EEPROM.
    c.eeprom = px5500_eeprom_image();
  } else if (row.type_code == 0x5050) {
    // The composite input (source 0) on decoder 0; the 0x5060 (type override) carries two ADV7180s,
    // the second on composite input 1, and the ADV7343 at the board version's address.
    c.eeprom = px5000cg_eeprom_image(c.type_code);
    if (c.type_code == 0x5060) {
      uint32_t board = 0;
      for (uint32_t i = 0; i < 4; i++) board |= uint32_t(c.eeprom[grabix_eeprom::kBoardVersion + i]) << (8 * i);
      c.chips = {{ChipKind::Adv7180, ChipBus::I2c0, kAsiAdv7180First, 0},
                 {ChipKind::Adv7180, ChipBus::I2c0, kAsiAdv7180Second, 1},
                 {ChipKind::Adv7343, ChipBus::I2c0, board >= kCgBoardVersion5060 ? kAdv7343MovedAddress : kAsiAdv7343Address}};
    } else {
      c.chips = {{ChipKind::Tvp5147, ChipBus::I2c0, kTvp5147Address, 0},
                 {ChipKind::Saa7128, ChipBus::I2c0, kAsiSaa7128Address}};
    }
  } else if (row.type_code == 0x5020) {
    c.chips = {{ChipKind::Adv7180, ChipBus::I2c0, kRu5000Adv7180Address}};
  } else if (row.type_code == 0x5100 || row.type_code == 0x5510 || row.type_code == 0x5610) {
    // The ASI ports; the 0x5100's analog chips by the board's type (A and B swap on 0x5111).
    c.asi_ports = true;
    c.bridge_swapped_ab = c.type_code == 0x5111;
    c.eeprom = asi_eeprom_image(row.type_code, overrides.eeprom_variant);
    // The Px5000asiio boards also capture their composite input (source 0, on the first decoder)
    // on the bridge's channel-0 rings; the later two carry transport streams only.
    c.asi_video = row.type_code == 0x5100;
    if (c.type_code == 0x5100)
      c.chips = {{ChipKind::Tvp5147, ChipBus::I2c0, kTvp5147Address, 0},
                 {ChipKind::Saa7128, ChipBus::I2c0, kAsiSaa7128Address}};
    if (c.type_code == 0x5110 || c.type_code == 0x5111)
      c.chips = {{ChipKind::Adv7180, ChipBus::I2c0, kAsiAdv7180First, 0},
                 {ChipKind::Adv7180, ChipBus::I2c0, kAsiAdv7180Second},
                 {ChipKind::Adv7343, ChipBus::I2c0, kAsiAdv7343Address}};
  } else if (row.type_code == 0x7000) {
    // HDMI, VGA, component, composite and S-video on the ADV7842 (inputs 0-4), SDI (input 5) on the
    // FPGA's receiver; older boards carry the ADV7180 for composite and S-video and no codec, and
    // below FPGA 0x70300 select by paths: the receiver's carries HDMI, the decoder's the composite or
    // S-video input its input select names.
    const bool paths = (c.fpga_version & 0xFFFFFF) < Card::kFirstTypeAt6000;
    const bool newer = (c.fpga_version >> 24) >= kAioNewChipRevision;
    c.chips = {{ChipKind::Adv7842, ChipBus::I2c0, kMultiReceiverAddress, 0}};
    if (newer)
      c.chips.push_back({ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address});
    else
      c.chips.insert(c.chips.end(), {{ChipKind::Adv7180, ChipBus::I2c0, kGrabixAdv7180Address, 3},
                                     {ChipKind::Gv7601, ChipBus::ChipSpi, 0, 5}});
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);
    const int sdi_block = newer ? kSdiBlock : kSdiChipBlock;
    if (paths) {
      c.select_by_paths = true;
      c.inputs = {{0, 0, kPathReceiver, kPathReceiver, InputKind::Hdmi, kModeHdmi},
                  {0, kNoBlock, kNever, kNever, InputKind::Vga, kModeVga},
                  {0, kNoBlock, kNever, kNever, InputKind::Component, kModeComponent},
                  {0, kNoBlock, kPathDecoder, kPathDecoder, InputKind::Composite, kModePal},
                  {0, kNoBlock, kPathDecoder, kPathDecoder, InputKind::SVideo, kModePal},
                  {0, sdi_block, kPathSdi, kPathSdi, InputKind::Sdi, kModeSdi}};
    } else {
      c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi, kModeHdmi},
                  {0, kNoBlock, kFpgaInputVga, kFpgaAudioLine, InputKind::Vga, kModeVga},
                  {0, kNoBlock, kFpgaInputComponent, kFpgaAudioLine, InputKind::Component, kModeComponent},
                  {0, kNoBlock, kFpgaInputComposite, kFpgaAudioLine, InputKind::Composite, kModePal},
                  {0, kNoBlock, kFpgaInputSvideo, kFpgaAudioLine, InputKind::SVideo, kModePal},
                  {0, sdi_block, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi, kModeSdi}};
    }
  } else if (row.type_code == 0x7090 || row.type_code == 0x70A0) {
    // HDMI VGA: HDMI and VGA on the ADV7604. HDMI Analog: HDMI and component on it, composite and
    // S-video (inputs 2, 3) on the ADV7180.
    c.chips = {{ChipKind::Adv7604, ChipBus::I2c0, kMultiReceiverAddress, 0},
               {ChipKind::Tlv320, ChipBus::I2c0, kTlv320Address}};
    if (row.type_code == 0x70A0) c.chips.push_back({ChipKind::Adv7180, ChipBus::I2c0, kGrabixAdv7180Address, 2});
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi, kModeHdmi}};
    if (row.type_code == 0x7090) {
      c.inputs.push_back({0, kNoBlock, kFpgaInputVga, kFpgaAudioLine, InputKind::Vga, kModeVga});
    } else {
      c.inputs.push_back({0, kNoBlock, kFpgaInputComponent, kFpgaAudioLine, InputKind::Component, kModeComponent});
      c.inputs.push_back({0, kNoBlock, kFpgaInputComposite, kFpgaAudioLine, InputKind::Composite, kModePal});
      c.inputs.push_back({0, kNoBlock, kFpgaInputSvideo, kFpgaAudioLine, InputKind::SVideo, kModePal});
    }
  } else if (row.type_code == 0x7060) {
    c.chips = {{ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0},
               {ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address}};
    c.eeprom = grabix_eeprom_image(row.type_code, 5, 3, true);
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi, kModeHdmi},
                {0, kSdiBlock, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi, kModeSdi}};
  } else if (row.type_code == 0x7070) {
    c.capture_channels = 1;
    c.playback_channels = 1;
    // The SDI input feeds channel 0; receiver block 2 reads it.
    c.chips = {{ChipKind::Gs2971, ChipBus::ChipSpi, 0, 0}, {ChipKind::AudioCodec34, ChipBus::I2c0, kCodec34Address}};
    c.eeprom = grabix_eeprom_image(row.type_code, 35, 34, false);  // SDI, SDI-embedded audio
    c.inputs = {{0, 2, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi}};
  } else if (row.type_code == 0x7120 || row.type_code == 0x7170) {
    // Composite, S-video and component on the ADV7181, SDI on receiver block 1, HDMI on the ADV7611;
    // HDMI, analog and SDI outputs. The RA Revevo ZO is the same board without a capture channel.
    c.capture_channels = row.type_code == 0x7120 ? 1 : 0;
    c.playback_channels = 1;
    c.chips = {{ChipKind::Adv7181, ChipBus::I2c0, kAdv7181Address, kStudioCompositeInput},
               {ChipKind::Adv7611, ChipBus::I2c0, kAdv7611Address, 0},
               {ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::Adv7341, ChipBus::I2c0, kAdv7341Address},
               {ChipKind::Cs4265, ChipBus::I2c0, kCs4265Address},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address}};
    c.eeprom = studio_eeprom_image(row.type_code, 53, 3);  // HDMI, HDMI-embedded audio
    // The CG card's selects A and B.
    if (row.type_code == 0x7170) c.eeprom[59] = c.eeprom[70] = 0;
    // The analog inputs' line audio passes the CS4265.
    c.inputs = {{0, 0, kFpgaInputHdmi, kFpgaAudioHdmi, InputKind::Hdmi},
                {0, 1, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi},
                {0, kNoBlock, kFpgaInputComposite, kFpgaAudioLine, InputKind::Composite, kModePal},
                {0, kNoBlock, kFpgaInputSvideo, kFpgaAudioLine, InputKind::SVideo, kModePal},
                {0, kNoBlock, kFpgaInputComponent, kFpgaAudioLine, InputKind::Component, kModeComponent}};
    c.outputs = {"hdmi", "analog", "sdi"};
  } else if (row.type_code == 0x7130) {
    c.capture_channels = 1;
    c.playback_channels = 1;
    c.chips = {{ChipKind::Adv7513, ChipBus::I2c0, kAdv7513Address},
               {ChipKind::Genlock1983, ChipBus::I2c0, kGenlock1983Address}};
    c.eeprom = studio_eeprom_image(row.type_code, 35, 34);  // SDI, SDI-embedded audio
    c.inputs = {{0, 0, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi}};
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
    c.inputs = {{0, 0, kFpgaInputSdi, kFpgaAudioSdi, InputKind::Sdi}};
    c.outputs = {"hdmi", "sdi"};
  }
  if (overrides.eeprom_variant && !c.inputs.empty() && !c.asi_ports) {
    namespace e = grabix_eeprom;
    c.eeprom[e::kHwColorSpace] = e::kVariantColorSpace;
    const std::vector<uint8_t> edid = VariantEdid();
    if (c.eeprom.size() < e::kEdidBlock + edid.size()) c.eeprom.resize(e::kEdidBlock + edid.size(), 0xFF);
    std::copy(edid.begin(), edid.end(), c.eeprom.begin() + e::kEdidBlock);
  }
  if (overrides.video_source) c.eeprom[grabix_eeprom::kVideoSource] = *overrides.video_source;
  if (overrides.audio_source) c.eeprom[grabix_eeprom::kAudioSource] = *overrides.audio_source;
  // Analog output encoders on I2C bus 0.
  if (row.type_code == 0x2000) c.chips.push_back({ChipKind::Saa7128, ChipBus::I2c0, kSaa7128Address});
  if (row.type_code == 0x6000) c.chips.push_back({ChipKind::Adv7341, ChipBus::I2c0, kAdv7341Address});
  c.spi_flash = row.type_code == 0x6000 || row.type_code == 0x6100 || row.type_code == 0x6110 || row.type_code == 0x6600 || row.type_code == 0x6300 || row.type_code == 0x6200 || row.type_code == 0x6400 || row.type_code == 0x6500 || row.type_code == 0x7030 || row.type_code == 0x7070 || row.type_code == 0x7080 ||
                 row.type_code == 0x70B0 || row.type_code == 0x7000 || row.type_code == 0x7060 || row.type_code == 0x7090 ||
                 row.type_code == 0x70A0 || row.type_code == 0x7120 || row.type_code == 0x7170 || row.type_code == 0x7130 ||
                 row.type_code == 0x7020 || row.type_code == 0x7110 || row.type_code == 0x7050 ||
                 row.type_code == 0x7040 || row.type_code == 0x7220 || row.type_code == 0x7230 || row.type_code == 0x7010;
  // Boards without the capability-1 answer lay SD frames at an 800-pixel pitch.
  if (row.type_code == 0x6000 || row.type_code == 0x6400 || row.type_code == 0x6500 || row.pci_bridge)
    c.sd_pitch = kSdFramePitch;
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
