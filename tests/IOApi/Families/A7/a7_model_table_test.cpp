// The eighteen A7 models: descriptions, PCI identities and device names.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "IOApi/Card/CIoCardBase.h"
#include "IOApi/Core/CardDescription.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/A7/CA7ModelCardDevice.h"
#include "tests/support/kernel_fixture.h"

namespace {

using iosdk::AioCardDescription;

// One row of the expected table. The six lists stand in the order sync, video, audio and the three
// extra lists, and {2, 4, 32} means a count of 2 with the ids 4 and 32.
struct ExpectedDescription {
  uint32_t type;
  // This is the count the description states, which need not equal the number of records filled:
  // 0x7070 states 2 but fills three, and 0x7170 states 4 but fills one.
  uint32_t records;
  std::vector<int> lists[6];  // first element: count (-1 absent), then the ids
  // One character per record from record 0: a/v capture audio/video, A/V playback audio/video,
  // o output-only video, '.' zero.
  const char* layout;
};

// clang-format off
const ExpectedDescription kExpected[] = {
  {0x7000, 2, {{0}, {6, 0, 2, 1, 4, 32, 33}, {3, 0, 1, 32}, {0}, {-1}, {-1}}, "av"},
  {0x7010, 2, {{0}, {2, 4, 32}, {2, 1, 32}, {0}, {-1}, {-1}}, "av"},
  {0x7020, 2, {{0}, {0}, {0}, {0}, {-1}, {-1}}, "AV"},
  {0x7030, 4, {{0}, {1, 32}, {1, 32}, {0}, {-1}, {-1}}, "avav"},
  {0x7040, 10, {{0}, {1, 4}, {1, 1}, {0}, {-1}, {-1}}, "avavavavAV"},
  {0x7050, 8, {{0}, {1, 32}, {1, 32}, {0}, {-1}, {-1}}, "avavavav"},
  {0x7060, 2, {{0}, {2, 4, 32}, {3, 0, 1, 32}, {0}, {-1}, {-1}}, "av"},
  {0x7070, 2, {{0}, {1, 4}, {2, 0, 1}, {0}, {-1}, {-1}}, "avA"},
  {0x7080, 2, {{0}, {1, 32}, {2, 0, 32}, {0}, {-1}, {-1}}, "av"},
  {0x7090, 2, {{0}, {2, 32, 33}, {2, 0, 32}, {0}, {-1}, {-1}}, "av"},
  {0x70A0, 2, {{0}, {4, 0, 2, 1, 32}, {3, 0, 48, 32}, {0}, {-1}, {-1}}, "av"},
  {0x70B0, 4, {{0}, {2, 32, 4}, {3, 0, 1, 32}, {0}, {-1}, {-1}}, "avav"},
  {0x7110, 2, {{1, 128}, {0}, {0}, {0}, {-1}, {-1}}, "AV"},
  {0x7120, 4, {{2, 128, 32}, {5, 0, 2, 1, 32, 4}, {3, 0, 1, 32}, {1, 11}, {3, 0, 3, 4}, {-1}}, "avAV"},
  {0x7130, 4, {{2, 128, 32}, {1, 4}, {1, 1}, {1, 11}, {-1}, {-1}}, "avAV"},
  {0x7170, 4, {{2, 128, 32}, {5, 0, 2, 1, 32, 4}, {3, 0, 1, 32}, {1, 11}, {3, 0, 3, 4}, {-1}}, ".o"},
  {0x7220, 4, {{0}, {1, 4}, {1, 1}, {0}, {-1}, {-1}}, "avav"},
  {0x7230, 4, {{0}, {2, 32, 4}, {2, 32, 1}, {0}, {-1}, {-1}}, "avav"},
};
// clang-format on

const uint8_t kOutputModes[23] = {44, 43, 42, 34, 35, 30, 36, 37, 32, 33, 31, 15, 16, 14, 12, 13, 11, 10, 9, 2, 3, 1, 0};

// The count is asserted first, so ids are compared only when the lengths agree. A count of -1
// marks an absent list; the loop then does not run and the ids are left unchecked. A failed ASSERT
// leaves this helper only, and the caller goes on with its next check.
void ExpectList(const iosdk::SourceList& list, const std::vector<int>& expected, const std::string& what) {
  ASSERT_EQ(list.count, expected[0]) << what;
  for (int i = 0; i < expected[0]; i++) EXPECT_EQ(list.ids[i], expected[1 + i]) << what << " id " << i;
}

using A7ModelTableTest = KernelTest;

// Each model's description is built for a fresh card and then compared in three places: the
// description itself, the copy in the card and the card's channel table.
TEST_F(A7ModelTableTest, EveryModelFillsItsDescription) {
  // Equal sizes, together with a successful lookup of each type below, make sure that a model
  // added to the table also needs a row here.
  ASSERT_EQ(std::size(kExpected), iosdk::kA7ModelCount);
  for (const ExpectedDescription& e : kExpected) {
    SCOPED_TRACE(testing::Message() << std::hex << e.type);
    const iosdk::A7ModelRow* row = iosdk::FindA7Model(e.type);
    ASSERT_NE(row, nullptr);
    auto* card = new iosdk::CIoCardBase(0);
    AioCardDescription* d = iosdk::NewA7Description(*row, card);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->channelCount, e.records);
    ExpectList(d->syncSources, e.lists[0], "sync");
    ExpectList(d->videoSources, e.lists[1], "video");
    ExpectList(d->audioSources, e.lists[2], "audio");
    for (int i = 0; i < 3; i++) ExpectList(d->extraSources[i], e.lists[3 + i], "list " + std::to_string(4 + i));
    // The card's copy holds the header and the lists.
    EXPECT_EQ(card->m_Description.channelCount, e.records);
    EXPECT_EQ(std::memcmp(&card->m_Description.videoSources, &d->videoSources, sizeof d->videoSources), 0);

    const std::string layout = e.layout;
    int first_playback = -1;
    // The loop runs over all the records there is room for, not just those in the layout, so a
    // record written past the layout's end is caught as not zero.
    for (size_t r = 0; r < iosdk::kAioChannelRecords; r++) {
      SCOPED_TRACE(testing::Message() << "record " << r);
      const iosdk::ChannelRecord& rec = d->channels[r];
      const char k = r < layout.size() ? layout[r] : '.';
      if (k == '.') {
        iosdk::ChannelRecord zero;
        // memset also clears the padding bytes, which memcmp compares along with the fields.
        std::memset(&zero, 0, sizeof zero);
        EXPECT_EQ(std::memcmp(&rec, &zero, sizeof zero), 0);
        continue;
      }
      const bool playback = k == 'A' || k == 'V' || k == 'o';
      // Playback channels are numbered from 0 again, so the first playback record is remembered as
      // their origin.
      if (playback && first_playback < 0) first_playback = static_cast<int>(r);
      EXPECT_EQ(rec.channelId, r);
      // Two records, audio and video, make one channel. In "avavavavAV" record 6 is capture
      // channel 3 (6 / 2), while record 9 is playback channel 0 ((9 - 8) / 2).
      EXPECT_EQ(rec.channelNumber, playback ? (r - first_playback) / 2 : r / 2);
      EXPECT_EQ(rec.direction, playback ? 1u : 0u);
      if (k == 'a' || k == 'A') {
        EXPECT_EQ(rec.kind, 1);
        EXPECT_EQ(rec.attributeA, 5);
        EXPECT_EQ(rec.attributeB, -1);
        EXPECT_EQ(rec.modeCount, 255);
      } else {
        EXPECT_EQ(rec.kind, k == 'o' ? 4 : 0);
        EXPECT_EQ(rec.attributeA, k == 'o' ? 2 : 0);
        EXPECT_EQ(rec.attributeB, 1);
        // Capture video lists the modes 45 and 46 first, then the 23 output modes in the same
        // order as playback, and ends with 120 as its 48th entry. Playback and output-only records
        // carry just the 23 output modes.
        if (k == 'v') {
          ASSERT_EQ(rec.modeCount, 48);
          EXPECT_EQ(rec.modes[0], 45);
          EXPECT_EQ(rec.modes[1], 46);
          EXPECT_EQ(std::memcmp(rec.modes + 2, kOutputModes, 23), 0);
          EXPECT_EQ(rec.modes[47], 120);
        } else {
          ASSERT_EQ(rec.modeCount, 23);
          EXPECT_EQ(std::memcmp(rec.modes, kOutputModes, 23), 0);
        }
      }
    }
    // Capture records also fill the channel table; playback records do not.
    for (size_t r = 0; r < layout.size(); r++) {
      const bool capture = layout[r] == 'a' || layout[r] == 'v';
      // The id alone cannot tell whether an entry is filled, because an empty entry 0 also has
      // channelId 0. A mode count other than zero is what marks it as filled.
      EXPECT_EQ(card->m_ChannelTable[r].record.channelId == r && card->m_ChannelTable[r].record.modeCount != 0, capture)
          << "table entry " << r;
    }
    // The per-channel source lists of the two-input models.
    const bool per_channel = e.type == 0x70B0 || e.type == 0x7230;
    // Both of these models have the layout "avav", so entries 0 and 1 are the first channel's
    // audio and video with source 32, and entries 2 and 3 the second channel's audio with source 1
    // and video with source 4.
    const uint8_t ids[4] = {32, 32, 1, 4};
    for (int entry = 0; entry < 4; entry++) {
      uint32_t count = 0;
      // The reserved bytes start with a 32-bit count, followed by the ids from byte 4 on. The
      // count is copied out because the field is addressed here as bytes.
      std::memcpy(&count, card->m_ChannelTable[entry].reserved, 4);
      EXPECT_EQ(count, per_channel ? 1u : 0u) << "entry " << entry;
      EXPECT_EQ(card->m_ChannelTable[entry].reserved[4], per_channel ? ids[entry] : 0) << "entry " << entry;
    }
    // The description comes from the pool and the card from new, so each needs its own way of
    // being freed.
    pool_free(d);
    delete card;
  }
}

// UTF-8 of a 16-bit format filled with the device-name values.
std::string DeviceName(const WCHAR* format, uint32_t index) {
  // The format uses 16-bit characters, which snprintf cannot take, so it is converted before it is
  // filled in.
  std::string narrow = kernelsim::utf16_to_utf8(format);
  char name[64];
  // The values 1, 0, 0 become the "v100" of the name and the index follows the dash, so index 3
  // gives a name ending in "_v100-3".
  std::snprintf(name, sizeof name, narrow.c_str(), 1, 0, 0, index);
  return name;
}

// The type is a template argument of the device class, so a loop over run-time values cannot
// create these objects. ExpectIdentities expands its list into one call for each type instead.
template <uint32_t Type>
void ExpectIdentity() {
  SCOPED_TRACE(testing::Message() << std::hex << Type);
  auto* device = new iosdk::CA7ModelCardDevice<Type>();
  EXPECT_EQ(device->m_uiIdentityCount, 1u);
  EXPECT_EQ(device->m_auiIdentityType[0], Type);
  EXPECT_EQ(device->m_auiIdentityVendor[0], 0x10EEu);
  EXPECT_EQ(device->m_auiIdentityThird[0], 0x7024u);
  // The entry after the only identity must be 0, so nothing is left beyond the count.
  EXPECT_EQ(device->m_auiIdentityType[1], 0u);
  // Inside the driver every open succeeds with the substitutes' pseudo handle.
  HANDLE h = device->CreateDeviceHandle(3, 0x1000);
  // Both values that could stand for a failed open are ruled out.
  EXPECT_NE(h, iosdk::INVALID_HANDLE_VALUE);
  EXPECT_NE(h, nullptr);
  delete device;
}

template <uint32_t... Types>
void ExpectIdentities() {
  (ExpectIdentity<Types>(), ...);
}

TEST_F(A7ModelTableTest, IdentitiesAndDeviceNames) {
  ExpectIdentities<0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050, 0x7060, 0x7070, 0x7080, 0x7090, 0x70A0, 0x70B0,
                   0x7110, 0x7120, 0x7130, 0x7170, 0x7220, 0x7230>();
  const struct {
    uint32_t type;
    const char* word;
  } names[] = {{0x7000, "GrabixAIO"},      {0x7010, "RT100"},           {0x7020, "RT200"},
               {0x7030, "NarvoM2HdmiDuo"}, {0x7040, "GrabixSdiQuad"},   {0x7050, "GrabixHDMIQuad"},
               {0x7060, "GrabixMini"},     {0x7070, "GrabixSDI"},       {0x7080, "GrabixHDMI"},
               {0x7090, "GrabixHDMIVGA"},  {0x70A0, "GrabixHDMIAnalog"}, {0x70B0, "GrabixMiniII"},
               {0x7110, "PlivexMiniDedazurUV"}, {0x7120, "PlivexDevadeRO"}, {0x7130, "PlivexSDIII"},
               {0x7170, "PlivexRARevevoZO"}, {0x7220, "NarvoM2SDIDuo"}, {0x7230, "NarvoM2HDMISDI"}};
  for (const auto& n : names) {
    const iosdk::A7ModelRow* row = iosdk::FindA7Model(n.type);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(DeviceName(row->deviceName, 3), std::string("\\\\.\\") + n.word + "_v100-3");
  }
  // A second index with two digits shows that the number is printed without a fixed width.
  EXPECT_EQ(DeviceName(iosdk::FindA7Model(0x7070)->deviceName, 12), "\\\\.\\GrabixSDI_v100-12");
  // 0x7100 lies between the lowest and highest model types but is no model, so the lookup must
  // match exactly and not by range.
  EXPECT_EQ(iosdk::FindA7Model(0x7100), nullptr);
}

// No open fails here, so the result is the limit of 64 and says nothing about how many cards are
// present.
TEST_F(A7ModelTableTest, GetDeviceCountReachesSixtyFourInsideTheDriver) {
  auto* device = new iosdk::CGrabixHDMICardDevice();
  uint32_t count = 0;
  EXPECT_EQ(device->GetDeviceCount(&count), 1u);
  EXPECT_EQ(count, 64u);
  delete device;
}

}  // namespace
