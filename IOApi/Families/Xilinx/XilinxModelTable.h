// The Xilinx I/O card models (card types 0x6000 to 0x6650): one row per model with everything the
// per-model classes differ in: the device-I/O identity and device name, the EEPROM's read address,
// the flash programmer's opening id, the PCI correction and message prefix, and how the FPGA's
// board bits are wired (latch gate, sync, relays, input routes, status bits).
#pragma once

#include <cstdint>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// How a model's video input route behaves.
enum class XilinxVideoRoute : uint8_t {
  kTable,    // limit check, strobe, then the row's route fields
  kIgnored,  // 1, no access
  kBase,     // the family base's (the CG models, given by their own operations)
};

// How a model's audio input route behaves.
enum class XilinxAudioRoute : uint8_t {
  kTable,    // the component's route from the row; no entry: 0
  kRefused,  // 0 for every component, no access
  kBase,     // the family base's: 1, no access
};

// Where a model reads its SDI input lock.
enum class XilinxSdiLock : uint8_t {
  kBit7,  // 0x504C bit 7 through the bit primitive; 1 whatever the read gave
  kBit0,  // 0x504C read whole, bit 0; 0 when the read fails
  kNone,  // 1, the caller's variable untouched
};

inline constexpr int8_t kXilinxNone = -1;

struct XilinxModelRow {
  uint32_t type;         // card type, the PCI device id of id-table entry 0
  uint32_t second_type;  // a second card type the model serves (0: none)
  const char* model;     // model word of the class names
  // ---- device I/O
  uint32_t id_count;     // PCI id-table entries: device ids (entry 0 also vendor and third word)
  uint32_t id_devices[2];
  const WCHAR* device_name;        // device-name format, filled with 1, 0, 0 and the index
  const WCHAR* other_device_name;  // for any device id but `type` (null: device_name always)
  bool cg;                         // card memory laid out for graphics-overlay frames
  // ---- EEPROM and flash
  uint8_t eeprom_read;             // read device address (writes go to 0xA0)
  bool programmer_opens_with_type; // the flash programmer opens with the card type (else 0)
  // ---- PCI correction of the board support
  uint32_t pci_device;             // device id of the corrected function (vendor 0x5456)
  uint32_t pci_value;              // correction of the word at 0x60: value under mask
  uint32_t pci_mask;
  const char* prefix;              // message prefix
  bool flush_open_message;         // SPIFlush logs its open failure
  // ---- FPGA wiring
  uint32_t latch_gate;             // FPGA version from which the card time latches through 0x6050
  bool sync_input1;                // input 1 as sync source: 0x6004 bit 5 := 1, bit 6 := 0
  int8_t video_relay[2];           // 0x6004 bit of channel 0 and 1
  int8_t audio_relay;              // 0x6004 bit of channel 0
  XilinxVideoRoute video_route;
  uint8_t video_limit;             // highest decoder accepted
  int8_t video_fields[4];          // per decoder: 0x5004 bit 10 + 2 x bit 11 (none: unchanged)
  XilinxAudioRoute audio_route;
  int8_t audio_component[4];       // per component: route index 0 (A), 1 (B), 2 (C)
  int8_t audio_fields[3];          // per route: 0x4004 bit 3 + 2 x bit 4 (none: no access)
  bool loopback;                   // video loopback on 0x6000 bit 28 (0 = on)
  bool window_5004;                // address window in 0x5004 bits 23-24
  XilinxSdiLock sdi_lock;
  // FPGA version from which the board shares its I2C bus with the card's second master and hands
  // it over around chip set-up (0: never).
  uint32_t bus_share_gate = 0;
};

inline constexpr uint32_t kXilinxModelCount = 9;
inline constexpr uint32_t kXilinxPciVendor = 0x10EE;
inline constexpr uint32_t kXilinxPciThirdId = 7;
inline constexpr uint8_t kXilinxEepromWrite = 0xA0;

// clang-format off
inline constexpr XilinxModelRow kXilinxModels[kXilinxModelCount] = {
    {0x6000, 0, "Px6000", 1, {0x6000}, u"\\\\.\\PX6000_v%d%d%d-%d", nullptr, false, 0xA1, false,
     0x6000, 0x2000, 0x7000, "Px6000", true,
     0x6002B, true, {4, 3}, kXilinxNone, XilinxVideoRoute::kTable, 2, {1, kXilinxNone, 2, kXilinxNone},
     XilinxAudioRoute::kTable, {0, 1, kXilinxNone, kXilinxNone}, {1, 2, kXilinxNone}, false, false,
     XilinxSdiLock::kBit7},
    {0x6050, 0, "Px6050Cg", 1, {0x6050}, u"\\\\.\\DA6000ZI_v%d%d%d-%d", nullptr, true, 0xA0, false,
     0x6050, 0x2020, 0x70E0, "Px6050", true,
     0x60004, true, {4, 3}, kXilinxNone, XilinxVideoRoute::kBase, 0, {kXilinxNone, kXilinxNone, kXilinxNone, kXilinxNone},
     XilinxAudioRoute::kBase, {kXilinxNone, kXilinxNone, kXilinxNone, kXilinxNone}, {kXilinxNone, kXilinxNone, kXilinxNone},
     false, false, XilinxSdiLock::kBit7},
    {0x6100, 0x6110, "Px6100", 2, {0x6100, 0x6110}, u"\\\\.\\PlivexStudio_v%d%d%d-%d", u"\\\\.\\QMD5_v%d%d%d-%d", false,
     0xA1, true,
     0x6100, 0x2000, 0x7000, "Px6100", true,
     0x60002, true, {4, 3}, kXilinxNone, XilinxVideoRoute::kTable, 3, {1, kXilinxNone, 2, 3},
     XilinxAudioRoute::kTable, {0, 1, 2, kXilinxNone}, {1, 2, 3}, false, true, XilinxSdiLock::kBit7, 0x60003},
    {0x6200, 0, "Px6200", 1, {0x6200}, u"\\\\.\\PlivexMiniMonitor_v%d%d%d-%d", nullptr, false, 0xA1, false,
     0x6200, 0x2000, 0x7000, "Px6200", true,
     0x60006, false, {kXilinxNone, kXilinxNone}, kXilinxNone, XilinxVideoRoute::kIgnored, 0,
     {kXilinxNone, kXilinxNone, kXilinxNone, kXilinxNone},
     XilinxAudioRoute::kRefused, {kXilinxNone, kXilinxNone, kXilinxNone, kXilinxNone}, {kXilinxNone, kXilinxNone, kXilinxNone},
     false, false, XilinxSdiLock::kNone},
    {0x6300, 0, "Px6300", 1, {0x6300}, u"\\\\.\\PlivexMiniRecorder_v%d%d%d-%d", nullptr, false, 0xA1, false,
     0x6300, 0x2000, 0x7000, "Px6300", true,
     0x60004, false, {kXilinxNone, kXilinxNone}, kXilinxNone, XilinxVideoRoute::kTable, 3, {kXilinxNone, kXilinxNone, 2, 3},
     XilinxAudioRoute::kTable, {kXilinxNone, 1, 0, kXilinxNone}, {3, 2, kXilinxNone}, false, false, XilinxSdiLock::kBit0,
     0x60102},
    {0x6400, 0, "Px6400", 1, {0x6400}, u"\\\\.\\PlivexSDI_v%d%d%d-%d", nullptr, false, 0xA1, false,
     0x6400, 0x2000, 0x7000, "Px6400", true,
     0x60004, true, {4, 3}, kXilinxNone, XilinxVideoRoute::kTable, 2, {1, kXilinxNone, 2, kXilinxNone},
     XilinxAudioRoute::kTable, {0, 1, kXilinxNone, kXilinxNone}, {1, 2, kXilinxNone}, false, false, XilinxSdiLock::kBit7},
    {0x6500, 0, "Px6500", 1, {0x6500}, u"\\\\.\\PlivexDuo_v%d%d%d-%d", nullptr, false, 0xA1, false,
     0x6500, 0x2000, 0x7000, "Px6500", true,
     0x60005, true, {4, 3}, kXilinxNone, XilinxVideoRoute::kTable, 2, {1, kXilinxNone, 2, kXilinxNone},
     XilinxAudioRoute::kTable, {0, 1, kXilinxNone, kXilinxNone}, {1, 2, kXilinxNone}, true, false, XilinxSdiLock::kBit7},
    {0x6600, 0, "Px6600", 1, {0x6600}, u"\\\\.\\PlivexHDMIpro_v%d%d%d-%d", nullptr, false, 0xA1, false,
     0x6600, 0x2000, 0x7000, "Px6600", true,
     0x60003, true, {3, kXilinxNone}, 4, XilinxVideoRoute::kTable, 3, {1, kXilinxNone, kXilinxNone, 3},
     XilinxAudioRoute::kTable, {0, kXilinxNone, 1, kXilinxNone}, {1, 3, kXilinxNone}, false, false, XilinxSdiLock::kBit7,
     0x60102},
    {0x6650, 0, "Px6650Cg", 1, {0x6650}, u"\\\\.\\PlivexCGpro_v%d%d%d-%d", nullptr, true, 0xA0, false,
     0x6650, 0x2020, 0x70E0, "Px6650", false,
     0, true, {3, kXilinxNone}, 4, XilinxVideoRoute::kBase, 0, {kXilinxNone, kXilinxNone, kXilinxNone, kXilinxNone},
     XilinxAudioRoute::kTable, {0, kXilinxNone, 1, kXilinxNone}, {1, 3, kXilinxNone}, false, false, XilinxSdiLock::kBit7},
};
// clang-format on

// The index of the row of `type` (either of a model's card types), or -1.
constexpr int XilinxModelIndex(uint32_t type) {
  for (uint32_t i = 0; i < kXilinxModelCount; i++)
    if (kXilinxModels[i].type == type || (kXilinxModels[i].second_type != 0 && kXilinxModels[i].second_type == type))
      return static_cast<int>(i);
  return -1;
}

// The row of `type`, or null.
constexpr const XilinxModelRow* FindXilinxModel(uint32_t type) {
  const int index = XilinxModelIndex(type);
  return index < 0 ? nullptr : &kXilinxModels[index];
}

// The row of a model's own card type; fails to compile for a type without a row.
template <uint32_t Type>
constexpr const XilinxModelRow& XilinxModel() {
  static_assert(XilinxModelIndex(Type) >= 0, "no Xilinx model row for this card type");
  return kXilinxModels[XilinxModelIndex(Type)];
}

}  // namespace iosdk
