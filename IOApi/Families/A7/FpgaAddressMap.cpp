// Both layouts of the A7 FPGA address map.
#include "IOApi/Families/A7/FpgaAddressMap.h"

#include <array>

#include "IOApi/Core/KernelShims.h"

namespace iosdk {

namespace {

using Layout = std::array<uint32_t, FpgaAddressMap::kEntries>;

// Bit positions and field shifts of a block, written from `first` on.
template <size_t N>
constexpr void Bits(Layout& e, uint32_t first, const uint32_t (&bits)[N]) {
  // The list's length decides how many entries are filled: six values from 56 on take 56 to 61,
  // and the next block starts at 62.
  for (size_t i = 0; i < N; i++) e[first + i] = bits[i];
}

// The current layout; each block's registers are computed from its base entry.
constexpr Layout CurrentLayout() {
  // Starts as zeros, so an entry not set below would read 0.
  Layout e{};
  // Eight groups of five registers, 0x100 apart: k = 2, r = 3 sets entry 13 to 0x160C.
  for (uint32_t k = 0; k < 8; k++)
    for (uint32_t r = 0; r < 5; r++) e[5 * k + r] = 0x1400 + 0x100 * k + 4 * r;
  e[40] = 0x1780;
  e[41] = 0x1B80;

  // Audio playback.
  e[42] = 0x2000;
  e[43] = 0x200;
  e[44] = e[42];
  e[45] = e[42] + 0x04;
  e[46] = e[42] + 0x10;
  e[47] = e[42] + 0x14;
  for (uint32_t n = 0; n < 8; n++) e[48 + n] = e[42] + 0x20 + 4 * n;
  // These are positions inside a register, so no base is added.
  Bits(e, 56, {0, 1, 2, 24, 27, 28});

  // Video playback.
  e[62] = 0x3000;
  e[63] = 0x200;
  e[64] = e[62];
  e[65] = e[62] + 0x04;
  e[66] = e[62] + 0x18;
  e[67] = e[62] + 0x10;
  e[68] = e[62] + 0x14;
  for (uint32_t n = 0; n < 8; n++) e[69 + n] = e[62] + 0x20 + 4 * n;
  // Continues where the eight registers above end: entry 76 is 0x303C and entry 77 is 0x3040.
  for (uint32_t m = 0; m < 9; m++) e[77 + m] = e[62] + 0x40 + 4 * m;
  e[86] = e[62] + 0x70;
  e[87] = e[62] + 0x64;
  e[88] = e[62] + 0x68;
  e[89] = e[62] + 0x6C;
  Bits(e, 90, {0, 1, 2, 3, 4, 8, 11, 12, 14, 24, 27, 28});

  // Global block: 103-132 are consecutive registers from the base.
  e[102] = 0x6000;
  // Entry 116, for example, is 0x6000 + 4 * 13 = 0x6034.
  for (uint32_t i = 103; i <= 132; i++) e[i] = e[102] + 4 * (i - 103);
  for (uint32_t w = 0; w < 9; w++) e[133 + w] = e[102] + 0x600 + 4 * w;
  e[142] = e[102] + 0x800;
  // Has to stay fourteen values long to fill 143 to 156, right up to the next block at 157.
  Bits(e, 143, {0, 1, 4, 5, 8, 9, 12, 13, 0, 1, 2, 4, 31, 0});

  // Video capture.
  e[157] = 0x5000;
  e[158] = 0x200;
  e[159] = e[157];
  e[160] = e[157] + 0x04;
  e[161] = e[157] + 0x08;
  e[162] = e[157] + 0x0C;
  // Fills three runs of eight side by side, starting at entries 163, 171 and 179 with 0x5010,
  // 0x5030 and 0x5050.
  for (uint32_t n = 0; n < 8; n++) {
    e[163 + n] = e[157] + 0x10 + 4 * n;
    e[171 + n] = e[157] + 0x30 + 4 * n;
    e[179 + n] = e[157] + 0x50 + 4 * n;
  }
  e[187] = e[157] + 0x74;
  e[188] = e[157] + 0x78;
  e[189] = e[157] + 0x7C;
  e[190] = e[157] + 0x1F8;
  e[191] = e[157] + 0x1F4;
  e[192] = e[157] + 0x1F0;
  Bits(e, 193, {0, 1, 2, 3, 5, 6, 7, 8, 11, 12, 17, 18, 23, 24, 27, 16, 31, 0, 15, 28, 29, 30});

  // Audio capture.
  e[215] = 0x4000;
  e[216] = 0x200;
  e[217] = e[215];
  e[218] = e[215] + 0x04;
  // The same three runs as for video capture, here from entries 219, 227 and 235.
  for (uint32_t n = 0; n < 8; n++) {
    e[219 + n] = e[215] + 0x10 + 4 * n;
    e[227 + n] = e[215] + 0x30 + 4 * n;
    e[235 + n] = e[215] + 0x50 + 4 * n;
  }
  Bits(e, 243, {0, 6, 7, 12, 17, 18, 23, 24, 27, 28});

  // The older FPGAs' single capture registers (only their paths read them), the channel reset.
  e[253] = 0x5000;
  e[254] = 0x4000;
  e[255] = 0x5058;
  e[256] = 0x4058;
  e[257] = 0x6408;
  e[258] = 0;
  return e;
}

// One replacement for the current layout, so the older layout is kept as differences and not as a
// second full table.
struct OlderValue {
  uint16_t entry;
  uint32_t value;
};

// Must equal the number of set calls below, counting each loop as eight.
constexpr uint32_t kOlderCount = 60;

// Every entry whose value differs below FPGA version 0x70300.
constexpr std::array<OlderValue, kOlderCount> OlderLayout() {
  std::array<OlderValue, kOlderCount> o{};
  uint32_t i = 0;
  // Appends in call order, so the last call decides the entry that the static_assert checks.
  auto set = [&](uint32_t entry, uint32_t value) { o[i++] = {static_cast<uint16_t>(entry), value}; };
  set(103, 0x6010);
  set(107, 0x606C);
  set(108, 0x6070);
  set(109, 0x6068);
  set(110, 0x6074);
  set(111, 0x6028);
  set(112, 0x602C);
  set(116, 0x6038);
  set(117, 0x6034);
  set(119, 0x6014);
  set(120, 0x6018);
  set(123, 0x6054);
  set(124, 0x605C);
  set(126, 0x6060);
  set(143, 1);
  set(149, 23);
  set(150, 24);
  set(151, 3);
  set(159, 0x5004);
  set(160, 0x5008);
  set(161, 0x5054);
  // Each of these registers lies 4 bytes below its current place: entry 163 moves from 0x5010 to
  // 0x500C. The run from entry 179 is not listed and keeps its current values.
  for (uint32_t n = 0; n < 8; n++) set(163 + n, 0x500C + 4 * n);
  for (uint32_t n = 0; n < 8; n++) set(171 + n, 0x502C + 4 * n);
  set(195, 3);
  set(217, 0x4004);
  set(218, 0x4008);
  // Audio capture shifts down by 4 in the same way, entry 219 from 0x4010 to 0x400C.
  for (uint32_t n = 0; n < 8; n++) set(219 + n, 0x400C + 4 * n);
  for (uint32_t n = 0; n < 8; n++) set(227 + n, 0x402C + 4 * n);
  set(253, 0x5000);
  set(254, 0x4000);
  set(255, 0x5058);
  set(256, 0x4058);
  return o;
}

constexpr Layout kCurrent = CurrentLayout();
constexpr std::array<OlderValue, kOlderCount> kOlder = OlderLayout();
// Too few set calls leave a zero entry at the end and fail here; too many index past the array,
// which a constant expression does not allow.
static_assert(kOlder[kOlderCount - 1].entry == 256, "older-value list is complete");

}  // namespace

FpgaAddressMap::FpgaAddressMap() {
  // A new map holds the current layout until ConfigureFpgaAddr is told of an older version.
  for (uint32_t i = 0; i < kEntries; i++) m_entries[i] = kCurrent[i];
}

// Only overlays older values and does not put current ones back, so a map once configured for an
// older version stays that way even if a newer version is passed later.
void FpgaAddressMap::ConfigureFpgaAddr(uint32_t version) {
  if (version >= kCurrentLayoutVersion) return;
  CString line;
  line.Format(u"ConfigureFpgaAddr,FpgaVersion:0x%x", version);
  OutputDebugStringW(line);
  // Entries outside the list keep their current values.
  for (const OlderValue& older : kOlder) m_entries[older.entry] = older.value;
}

}  // namespace iosdk
