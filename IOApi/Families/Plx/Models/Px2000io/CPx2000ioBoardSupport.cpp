/*
 * Adds the Px2000io's own steps around the family's board support. Initialisation refuses an FPGA
 * that is too new, lets the base set up the board, then configures the encoder, audio device and
 * PCI settings. The FPGA version also decides where identity and serial number come from and which
 * chip test runs. The chips are borrowed from the card, which creates and deletes them.
 */
#include "IOApi/Families/Plx/Models/Px2000io/CPx2000ioBoardSupport.h"

#include <initializer_list>

#include "IOApi/Bus/PciConfigAccess.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

constexpr uint16_t kCardVendor = 0x5456;
constexpr uint16_t kPciCacheLineWord = 0x0C;
// Cache-line size 8 (32 bytes), latency timer 0x40.
constexpr uint32_t kPciCacheLineValue = 0x4008;
// Covers the low 16 bits, so cache-line size and latency timer change together.
constexpr uint32_t kPciCacheLineMask = 0xFFFF;

// Entry 1 is null because TestChipIic does not test decoder 1; testing it would need a text here.
const char* const kDecoderError[3] = {"Video Decoder 0 IIC Test Error!", nullptr, "Video Decoder 2 IIC Test Error!"};
const char* const kEncoderError[3] = {"Video Encoder 0 IIC Test Error!", "Video Encoder 1 IIC Test Error!",
                                      "Video Encoder 2 IIC Test Error!"};

// A 16-bit half written as four decimal digits and read back as a hexadecimal number (1234 gives
// 0x1234); inside the driver the text substitutes leave `out` as it is.
void DecimalDigitsAsHex(uint32_t half, uint32_t* out) {
  // A half can reach 65535, which makes five digits and gives 0x65535.
  char text[16] = {};
  sprintf(text, "%.4d", static_cast<int>(half));
  unsigned int value = 0;
  if (sscanf_s(text, "%x", &value) == 1) *out = value;
}

}  // namespace

// The second decoder may be null, as the card creates the SAA7113 only when its components are
// opened on their own.
CPx2000ioBoardSupport::CPx2000ioBoardSupport(uint32_t cardNumber, CPlxCardDevice* device, CPlxFpga* fpga,
                                             CCardLockSet* lockSet, CBoardEeprom* eeprom, CFlashProgrammer* epcs,
                                             CPlxJbcProgrammer* jtag, CVideoDecoderChip* decoder0,
                                             CVideoDecoderChip* decoder1, CSaa7128* encoder0,
                                             CPlxShadowAudioDevice* shadowAudio, CDmaRequestQueue* queue)
    : CPlxBoardSupport(cardNumber, device, fpga, lockSet, eeprom, epcs, jtag, decoder0, decoder1, nullptr, nullptr,
                       encoder0, nullptr, nullptr, nullptr, shadowAudio, nullptr, nullptr, nullptr, shadowAudio,
                       nullptr, nullptr, nullptr, queue),
      m_pPx2000Fpga(fpga),
      m_pPx2000Device(device),
      m_pDecoder(decoder0),
      m_pSecondDecoder(decoder1),
      m_pEncoder(encoder0),
      m_pShadowAudio(shadowAudio),
      m_pPx2000LockSet(lockSet),
      m_pPx2000Queue(queue) {}

uint32_t CPx2000ioBoardSupport::CardDeviceInitial() {
  uint32_t type = 0;
  GetCardType(&type);
  // Checked before the base initialisation, so a refused board is not set up: 0x205FF passes,
  // 0x20600 does not.
  if (m_uiFpgaVersion >= kFpgaCeiling) {
    ShowMessage("PX2000IO\n软件版本太低，不支持此板卡，请更新软件！\nFPGA版本号:%x,软件支持的最大版本号:%x", m_uiFpgaVersion,
                kFpgaCeiling);
    return 0;
  }
  if (!CPlxBoardSupport::CardDeviceInitial()) return 0;
  if (m_pEncoder) {
    m_pEncoder->ConfigureInputPort();
    m_pEncoder->EnableDacOutputs();
  }
  if (m_pShadowAudio) m_pShadowAudio->Init();
  if (m_pPx2000Fpga) m_pPx2000Fpga->ClearTimingRegisters();
  if (type == 0x2210) {
    if (!UpdatePciConfigBits(kCardVendor, 0x2210, kPciCacheLineWord, kPciCacheLineValue, kPciCacheLineMask))
      AfxTrace(u"\n rewrite failed!! ");
  } else {
    // The card may be present under either number, so both are tried and the results ignored.
    UpdatePciConfigBits(kCardVendor, 0x2000, kPciCacheLineWord, kPciCacheLineValue, kPciCacheLineMask);
    UpdatePciConfigBits(kCardVendor, 0x2200, kPciCacheLineWord, kPciCacheLineValue, kPciCacheLineMask);
  }
  return 1;
}

uint32_t CPx2000ioBoardSupport::CardDeviceUninitial() {
  if (m_pShadowAudio) m_pShadowAudio->SetLevel(0);
  return CPlxBoardSupport::CardDeviceUninitial();
}

// Returns 1 even without an FPGA object, in which case the value is left as it was.
uint32_t CPx2000ioBoardSupport::ReadSerialRegister(CPlxFpga* fpga, uint32_t* value) {
  if (fpga) fpga->ReadRegister(kSerialRegister, value);
  return 1;
}

// On the 0x20304 build, a register value of 0x04D2162E has the halves 1234 and 5678, so d becomes
// 0x12340001 and e 0x5678. Other builds, or a null d or e, keep the base's answer.
uint32_t CPx2000ioBoardSupport::GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
  if (!CBoardSupport::GetBoardIdentity(a, b, c, d, e)) return 0;
  if (m_uiFpgaVersion != kSerialRegisterBuild || !d || !e) return 1;
  ReadSerialRegister(m_pPx2000Fpga, e);
  const uint32_t word = *e;
  // Starts from the base's value, which is used if the digits cannot be converted.
  uint32_t high = *d;
  DecimalDigitsAsHex(word >> 16, &high);
  *d = (high << 16) | 1;
  DecimalDigitsAsHex(word & 0xFFFF, e);
  return 1;
}

// On the 0x20304 build this is the raw register word, without the digit conversion of
// GetBoardIdentity.
uint32_t CPx2000ioBoardSupport::GetSerialNumber(uint32_t* serial) {
  if (m_uiFpgaVersion == kSerialRegisterBuild) return ReadSerialRegister(m_pPx2000Fpga, serial);
  return CBoardSupport::GetSerialNumber(serial);
}

// A failed chip does not end the test, so each one gets its own message. Empty slots are skipped
// and do not count as failures.
uint32_t CPx2000ioBoardSupport::TestChipIic() {
  if (m_uiFpgaVersion < kSerialRegisterBuild) return CBoardSupport::TestChipIic();
  uint32_t result = 1;
  for (uint32_t n : {0u, 2u}) {
    CVideoDecoderChip* chip = decoder(n);
    if (chip && !chip->RegTest()) {
      ShowMessage("%s", kDecoderError[n]);
      result = 0;
    }
  }
  for (uint32_t n = 0; n < 3; n++) {
    CVideoEncoderChip* chip = encoder(n);
    if (chip && !chip->RegTest()) {
      ShowMessage("%s", kEncoderError[n]);
      result = 0;
    }
  }
  return result;
}

}  // namespace iosdk
