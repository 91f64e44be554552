#include "IOApi/Families/Xilinx/XilinxModelBoardOps.h"

#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Bus/PciConfigAccess.h"
#include "Runtime/runtime.h"

namespace iosdk {

namespace {

// The open, the access and the close of one flash call; `open_message` null: none logged.
template <typename Access>
uint32_t flash_call(const XilinxModelRow& row, CXilinxSpiFlashProgrammer* programmer, const char* open_message,
                    const char* failure_message, Access access) {
  if (!programmer) return 0;
  if (!programmer->OpenDevice()) {
    if (open_message) g_SdkLogger.WriteFormat("%s %s", row.prefix, open_message);
    return 0;
  }
  const uint32_t result = access();
  if (!programmer->CloseDevice()) return 0;
  if (!result) g_SdkLogger.WriteFormat("%s %s", row.prefix, failure_message);
  return result;
}

}  // namespace

uint32_t XilinxModelBoardOps::CorrectPci(const XilinxModelRow& row) {
  const uint16_t device = static_cast<uint16_t>(row.pci_device);
  if (!UpdatePciConfigBits(kPciVendor, device, kPciFirstWord, row.pci_value, row.pci_mask))
    g_SdkLogger.WriteFormat("%s CorrectPci1 failed!!", row.prefix);
  const bool second = UpdatePciConfigBits(kPciVendor, device, kPciSecondWord, kPciSecondValue, kPciSecondMask);
  if (!second) g_SdkLogger.WriteFormat("%s CorrectPci2 failed!!", row.prefix);
  return second ? 1 : 0;
}

uint32_t XilinxModelBoardOps::GetCardType(CFpgaBase* fpga, uint32_t* type) {
  uint32_t read = 0;
  if (!fpga || !type || !fpga->GetCardType(&read)) return 0;
  *type = read;
  return 1;
}

uint32_t XilinxModelBoardOps::SPIRead(const XilinxModelRow& row, CXilinxSpiFlashProgrammer* programmer,
                                      uint32_t* address, uint32_t* buffer) {
  if (!address || !buffer) return 0;
  return flash_call(row, programmer, "SPIRead Failed: OpenConfig Failed", "SPIRead Failed: ReadData Failed",
                    [&] { return programmer->ReadFlash(*address, reinterpret_cast<uint8_t*>(buffer)); });
}

uint32_t XilinxModelBoardOps::SPIWrite(const XilinxModelRow& row, CXilinxSpiFlashProgrammer* programmer,
                                       uint32_t* address, uint32_t value) {
  if (!address) return 0;
  return flash_call(row, programmer, "SPIWrite Failed: OpenConfig Failed", "SPIWrite Failed: WriteData Failed", [&] {
    Sleep(kWritePauseMs);
    const uint32_t written = programmer->WriteFlash(*address, value);
    Sleep(kWritePauseMs);
    return written;
  });
}

uint32_t XilinxModelBoardOps::SPIFlush(const XilinxModelRow& row, CXilinxSpiFlashProgrammer* programmer,
                                       uint32_t* address) {
  if (!address) return 0;
  return flash_call(row, programmer, row.flush_open_message ? "SPIFlush Failed: OpenConfig Failed" : nullptr,
                    "SPIFlush Failed: Flush Failed", [&] { return programmer->EraseSector(*address); });
}

}  // namespace iosdk
