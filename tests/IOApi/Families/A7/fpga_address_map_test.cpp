// The A7 FPGA address map in its current layout and after the adjustment for older FPGAs.
#include <gtest/gtest.h>

#include <cstring>

#include "IOApi/Families/A7/FpgaAddressMap.h"

namespace {

using iosdk::FpgaAddressMap;
namespace addr = iosdk::fpga_addr;

// Checks the address table of FpgaAddressMap in its two layouts. A fresh map holds the current
// values, and ConfigureFpgaAddr rewrites part of them when the version lies below 0x70300. The
// list of cases drives the first test directly and the second by what it leaves out. The remaining
// tests cover the version limit, repeated adjustment, entries that end up sharing a register, and
// the addresses computed per channel.
struct EntryCase {
  uint32_t entry;
  uint32_t current;
  // Equals the current value where the adjustment leaves the entry alone.
  uint32_t older;
};

// Every entry with an older value, and a few of each block without one.
const EntryCase kEntries[] = {
    // DMA engines and audio playback: unchanged.
    {0, 0x1400, 0x1400}, {7, 0x1508, 0x1508}, {39, 0x1B10, 0x1B10}, {40, 0x1780, 0x1780}, {41, 0x1B80, 0x1B80},
    {45, 0x2004, 0x2004}, {55, 0x203C, 0x203C}, {59, 24, 24}, {61, 28, 28},
    // Video playback: unchanged.
    {63, 0x200, 0x200}, {66, 0x3018, 0x3018}, {76, 0x303C, 0x303C}, {85, 0x3060, 0x3060}, {86, 0x3070, 0x3070},
    {87, 0x3064, 0x3064}, {88, 0x3068, 0x3068}, {89, 0x306C, 0x306C}, {98, 14, 14}, {101, 28, 28},
    // Global block.
    {103, 0x6000, 0x6010}, {104, 0x6004, 0x6004}, {105, 0x6008, 0x6008}, {106, 0x600C, 0x600C},
    {107, 0x6010, 0x606C}, {108, 0x6014, 0x6070}, {109, 0x6018, 0x6068}, {110, 0x601C, 0x6074},
    {111, 0x6020, 0x6028}, {112, 0x6024, 0x602C}, {113, 0x6028, 0x6028}, {114, 0x602C, 0x602C},
    {115, 0x6030, 0x6030}, {116, 0x6034, 0x6038}, {117, 0x6038, 0x6034}, {118, 0x603C, 0x603C},
    {119, 0x6040, 0x6014}, {120, 0x6044, 0x6018}, {121, 0x6048, 0x6048}, {122, 0x604C, 0x604C},
    {123, 0x6050, 0x6054}, {124, 0x6054, 0x605C}, {125, 0x6058, 0x6058}, {126, 0x605C, 0x6060},
    {127, 0x6060, 0x6060}, {130, 0x606C, 0x606C}, {131, 0x6070, 0x6070}, {132, 0x6074, 0x6074},
    {133, 0x6600, 0x6600}, {141, 0x6620, 0x6620}, {142, 0x6800, 0x6800},
    {143, 0, 1}, {144, 1, 1}, {146, 5, 5}, {148, 9, 9}, {149, 12, 23}, {150, 13, 24}, {151, 0, 3},
    {152, 1, 1}, {153, 2, 2}, {154, 4, 4}, {155, 31, 31}, {156, 0, 0},
    // Video capture.
    {158, 0x200, 0x200}, {159, 0x5000, 0x5004}, {160, 0x5004, 0x5008}, {161, 0x5008, 0x5054},
    {162, 0x500C, 0x500C}, {163, 0x5010, 0x500C}, {170, 0x502C, 0x5028}, {171, 0x5030, 0x502C},
    {178, 0x504C, 0x5048}, {179, 0x5050, 0x5050}, {186, 0x506C, 0x506C}, {187, 0x5074, 0x5074},
    {189, 0x507C, 0x507C}, {190, 0x51F8, 0x51F8}, {191, 0x51F4, 0x51F4}, {192, 0x51F0, 0x51F0},
    {193, 0, 0}, {195, 2, 3}, {199, 7, 7}, {202, 12, 12}, {206, 24, 24}, {211, 15, 15}, {214, 30, 30},
    // Audio capture.
    {216, 0x200, 0x200}, {217, 0x4000, 0x4004}, {218, 0x4004, 0x4008}, {219, 0x4010, 0x400C},
    {226, 0x402C, 0x4028}, {227, 0x4030, 0x402C}, {234, 0x404C, 0x4048}, {235, 0x4050, 0x4050},
    {242, 0x406C, 0x406C}, {243, 0, 0}, {245, 7, 7}, {252, 28, 28},
    // Older-layout registers and the channel reset.
    {253, 0x5000, 0x5000}, {254, 0x4000, 0x4000}, {255, 0x5058, 0x5058}, {256, 0x4058, 0x4058},
    {257, 0x6408, 0x6408}, {258, 0, 0},
};

TEST(FpgaAddressMap, EntriesInBothLayouts) {
  FpgaAddressMap current;
  FpgaAddressMap older;
  // 0x702FF is the highest version that still gets the older layout.
  older.ConfigureFpgaAddr(0x702FF);
  for (const EntryCase& c : kEntries) {
    // Names the entry in a failure message, since the two checks below show just the values.
    SCOPED_TRACE(c.entry);
    EXPECT_EQ(current[c.entry], c.current);
    EXPECT_EQ(older[c.entry], c.older);
  }
}

TEST(FpgaAddressMap, EveryEntryOutsideTheTableKeepsItsValue) {
  FpgaAddressMap current;
  FpgaAddressMap older;
  // Version 0 counts as older too, so a version that reads as 0 selects the older layout.
  older.ConfigureFpgaAddr(0);
  bool listed[FpgaAddressMap::kEntries] = {};
  for (const EntryCase& c : kEntries) listed[c.entry] = true;
  for (uint32_t e = 0; e < FpgaAddressMap::kEntries; e++) {
    if (listed[e]) continue;
    // These two runs move as blocks, and the list holds just their ends and a pair in the middle.
    // There the older address lies four bytes lower, as with entry 163, which goes from 0x5010 to
    // 0x500C. The unlisted entries of the runs are therefore left out of the comparison.
    bool olderBlock = (e >= 163 && e <= 178) || (e >= 219 && e <= 234);
    if (!olderBlock) EXPECT_EQ(older[e], current[e]) << "entry " << e;
  }
}

TEST(FpgaAddressMap, VersionGate) {
  // 0x70300 is the first version that keeps the current layout; the others lie above it.
  for (uint32_t version : {0x70300u, 0x70301u, 0x70449u, 0xFFFFFFu}) {
    FpgaAddressMap map;
    FpgaAddressMap fresh;
    map.ConfigureFpgaAddr(version);
    // The whole table is compared, so a change to a single entry would show.
    EXPECT_EQ(std::memcmp(map.m_entries, fresh.m_entries, sizeof map.m_entries), 0) << std::hex << version;
  }
  FpgaAddressMap map;
  map.ConfigureFpgaAddr(0x702FF);
  // One version below the limit the card type register moves from 0x6000 to 0x6010.
  EXPECT_EQ(map[addr::kCardType], 0x6010u);
}

TEST(FpgaAddressMap, AdjustingTwiceEqualsOnceAndANewerVersionLaterKeepsTheOlderLayout) {
  FpgaAddressMap once;
  once.ConfigureFpgaAddr(0x70200);
  FpgaAddressMap twice;
  twice.ConfigureFpgaAddr(0x70200);
  // The adjustment has to store fixed values. Subtracting from the stored ones would drift on the
  // second call, taking entry 163 from 0x500C on to 0x5008.
  twice.ConfigureFpgaAddr(0x70200);
  EXPECT_EQ(std::memcmp(once.m_entries, twice.m_entries, sizeof once.m_entries), 0);
  // A version above the limit leaves the table as it is and does not bring the current layout
  // back. A map that was once adjusted needs a new object for that.
  twice.ConfigureFpgaAddr(0x70449);
  EXPECT_EQ(std::memcmp(once.m_entries, twice.m_entries, sizeof once.m_entries), 0);
}

TEST(FpgaAddressMap, OlderLayoutReusesRegisters) {
  FpgaAddressMap map;
  map.ConfigureFpgaAddr(0x702FF);
  // Entry 111 moves onto the register that entry 113 already has and keeps, so both names reach
  // the same address. The pairs below behave in the same way.
  EXPECT_EQ(map[111], 0x6028u);
  EXPECT_EQ(map[113], 0x6028u);
  EXPECT_EQ(map[112], 0x602Cu);
  EXPECT_EQ(map[114], 0x602Cu);
  EXPECT_EQ(map[108], 0x6070u);
  EXPECT_EQ(map[131], 0x6070u);
  EXPECT_EQ(map[110], 0x6074u);
  EXPECT_EQ(map[132], 0x6074u);
}

TEST(FpgaAddressMap, ChannelRegistersFollowTheBlockStride) {
  FpgaAddressMap map;
  // A channel's address is the entry plus channel times stride: 0x5000 + 2 * 0x200 = 0x5400.
  EXPECT_EQ(map.channel_register(addr::kVideoCaptureControl, addr::kVideoCaptureStride, 2), 0x5400u);
  EXPECT_EQ(map.channel_register(addr::kVideoCaptureStatus, addr::kVideoCaptureStride, 2), 0x5404u);
  // The audio blocks use the same stride: 0x4000 + 3 * 0x200 = 0x4600.
  EXPECT_EQ(map.channel_register(addr::kAudioCaptureControl, addr::kAudioCaptureStride, 3), 0x4600u);
  EXPECT_EQ(map.channel_register(addr::kVideoPlaybackStatus, addr::kVideoPlaybackStride, 1), 0x3204u);
  map.ConfigureFpgaAddr(0x702FF);
  // The older layout moves the base by four bytes and keeps the stride, so channel 2 is at 0x5004
  // + 0x400 = 0x5404.
  EXPECT_EQ(map.channel_register(addr::kVideoCaptureControl, addr::kVideoCaptureStride, 2), 0x5404u);
  EXPECT_EQ(map.channel_register(addr::kVideoCaptureStatus, addr::kVideoCaptureStride, 2), 0x5408u);
}

}  // namespace
