// The catalogue of simulated cards: one row per card type, each building a whole card (ids, BARs,
// interrupt, FPGA version and ids, read mode, EEPROM image). Rows: 0x0010 "Virtual", 0x6000
// "Px6000", 0x6400 "Plivex SDI", 0x6500 "Plivex DUO", 0x6100 "Plivex Studio" and 0x6110 "QMD5" (SPI configuration flash; board inputs), 0x7030 "Narvo V.2 AZID Odi" (FPGA below
// 0x70300: type in 0x6010), 0x7080 "Grabix HDMI" (from 0x70300: type in 0x6000; ADV7611, ADV7513,
// WM8731), 0x70B0 "Grabix Mini II" (0x7080's card with its own type), 0x7070 "Grabix SDI" (GS2971 on the chip SPI engine, WM8731),
// the multi-channel A7 rows 0x7050, 0x7040, 0x7220 (a receiver per channel), 0x7230 (HDMI and SDI
// channels), 0x7010 "RT100", 0x5000 "Px5000" (PCI
// bridge; the FPGA's registers behind BAR 3).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CardSim/Cards/Card.h"

namespace cardsim {

struct CatalogueRow {
  uint32_t type_code;
  const char* name;
  const char* key;  // short name for the host program
  uint32_t fpga_version;
  ReadMode read_mode;
  bool pci_bridge = false;  // a PCI bridge in front of the FPGA (the FPGA's registers behind BAR 3)
  const char* signal = "1080p60";  // the signal the row's inputs carry by default (a SignalSource name)
};

const std::vector<CatalogueRow>& Catalogue();
// A row by code ("0x7030", "7030") or name (row name or key, any case); null when none matches.
const CatalogueRow* FindRow(const std::string& codeOrName);

struct CardOverrides {
  std::optional<uint32_t> type_code;  // a card of another type on the row's hardware
  std::optional<uint32_t> fpga_version;
  std::optional<ReadMode> read_mode;
  std::optional<uint32_t> id_word;  // register 0x6008 without the direct-read bit
  // The channel-0 video and audio sources of the row's settings EEPROM (bytes 58 and 89).
  std::optional<uint8_t> video_source;
  std::optional<uint8_t> audio_source;
  // Grabix boards: the settings EEPROM of a board a user has set up: channel 0's colour space 7
  // and an EDID block of its own at 1024 (`VariantEdid`).
  bool eeprom_variant = false;
};
// The EDID block the variant stores: a header, the maker's id 0x52 0x62, a checksum.
std::vector<uint8_t> VariantEdid();

// The configuration a row builds; every card built gets BAR addresses and an interrupt vector of
// its own, so several cards can be present at once.
CardConfig RowConfig(const CatalogueRow& row, const CardOverrides& overrides = {});
std::unique_ptr<Card> BuildCard(const CatalogueRow& row, const CardOverrides& overrides = {});
// By code or name; null when no row matches.
std::unique_ptr<Card> BuildCard(const std::string& codeOrName, const CardOverrides& overrides = {});

}  // namespace cardsim
