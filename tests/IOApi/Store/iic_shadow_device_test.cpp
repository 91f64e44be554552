#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "IOApi/Store/CIicShadowDevice.h"

using iosdk::CIicShadowDevice;

namespace {

// Records every line operation as one character: M/m mode high/low, C/c clock, D/d data,
// A/a auxiliary, '.' bit delay. One chosen operation can be made to fail.
class RecordingShadowDevice : public CIicShadowDevice {
 public:
  RecordingShadowDevice() : CIicShadowDevice(1) {}

  uint32_t ModeHigh() override { return Record('M'); }
  uint32_t ModeLow() override { return Record('m'); }
  uint32_t ClockHigh() override { return Record('C'); }
  uint32_t ClockLow() override { return Record('c'); }
  uint32_t DataHigh() override { return Record('D'); }
  uint32_t DataLow() override { return Record('d'); }
  uint32_t AuxHigh() override { return Record('A'); }
  uint32_t AuxLow() override { return Record('a'); }
  uint32_t BitDelay() override { return Record('.'); }

  std::string events;
  char failing = 0;

 private:
  uint32_t Record(char c) {
    events += c;
    return c == failing ? 0 : 1;
  }
};

struct Sent {
  bool command;
  uint8_t byte;
  bool operator==(const Sent&) const = default;
};

// What the device receives: bits taken on rising clock edges, least significant first; a byte
// clocked in with the mode line low is a command.
struct Decoded {
  std::vector<Sent> bytes;
  int modePulsesBetweenData = 0;  // mode low then high with no clock edge in between
};

Decoded Decode(const std::string& events) {
  Decoded out;
  bool mode = true, clock = true, data = false;
  int bits = 0;
  uint8_t value = 0;
  bool byteMode = true;
  bool pulseOpen = false;
  for (char e : events) {
    switch (e) {
      case 'M':
        if (!mode && pulseOpen) ++out.modePulsesBetweenData;
        mode = true;
        pulseOpen = false;
        break;
      case 'm':
        mode = false;
        pulseOpen = bits == 0 && !out.bytes.empty() && !out.bytes.back().command;
        break;
      case 'D': data = true; break;
      case 'd': data = false; break;
      case 'c': clock = false; pulseOpen = false; break;
      case 'C':
        if (!clock) {
          if (bits == 0) byteMode = mode;
          value |= static_cast<uint8_t>((data ? 1 : 0) << bits);
          if (++bits == 8) {
            out.bytes.push_back({!byteMode, value});
            bits = 0;
            value = 0;
          }
        }
        clock = true;
        break;
      default: break;
    }
  }
  return out;
}

class ShadowDeviceTest : public ::testing::Test {
 protected:
  RecordingShadowDevice dev;
};

TEST_F(ShadowDeviceTest, InitLoadsDefaultsAndWritesEveryRegister) {
  EXPECT_EQ(dev.Init(), 1u);
  EXPECT_EQ(dev.m_Control, 0x21);
  // Level 63 leaves bits 0-5 of group byte 0 at 0.
  EXPECT_EQ(dev.m_Group[0], 0x00);
  EXPECT_EQ(dev.m_Group[1], 0x40);
  EXPECT_EQ(dev.m_Group[2], 0x80);
  EXPECT_EQ(dev.m_Group[3], 0xC3);
  EXPECT_EQ(dev.events.substr(0, 5), ".M.C.");  // idle state first: mode and clock high
  Decoded d = Decode(dev.events);
  std::vector<Sent> expected = {{true, 0x16},  {false, 0x21}, {true, 0x14},  {false, 0x00},
                                {false, 0x40}, {false, 0x80}, {false, 0xC3}, {true, 0x14},
                                {false, 0x00}};
  EXPECT_EQ(d.bytes, expected);
  EXPECT_EQ(d.modePulsesBetweenData, 3);
}

TEST_F(ShadowDeviceTest, EveryLineChangeIsFollowedByTheBitDelay) {
  dev.Init();
  dev.SetControlBit();
  for (size_t i = 0; i < dev.events.size(); ++i) {
    if (dev.events[i] != '.') {
      ASSERT_LT(i + 1, dev.events.size());
      EXPECT_EQ(dev.events[i + 1], '.') << "line change " << dev.events[i] << " at " << i;
    }
  }
  EXPECT_EQ(dev.events.find_first_of("Aa"), std::string::npos) << "line 3 is not used";
}

TEST_F(ShadowDeviceTest, ByteIsClockedLeastSignificantBitFirstOnRisingEdges) {
  EXPECT_EQ(dev.SendByte(0x21), 1u);
  std::string bits;
  char data = '?';
  bool clockLow = false;
  for (char e : dev.events) {
    if (e == 'D' || e == 'd') data = e;
    if (e == 'c') clockLow = true;
    if (e == 'C' && clockLow) {
      bits += data == 'D' ? '1' : '0';
      clockLow = false;
    }
  }
  EXPECT_EQ(bits, "10000100");
}

TEST_F(ShadowDeviceTest, ControlBitSwitchesBit2OfGroupByte2) {
  dev.Init();
  iosdk::CAudioCodecChip* codec = &dev;

  dev.events.clear();
  EXPECT_EQ(codec->SwitchOn(), 1u);
  EXPECT_EQ(dev.m_Group[2], 0x84);
  EXPECT_EQ(Decode(dev.events).bytes, (std::vector<Sent>{{true, 0x14}, {false, 0x84}}));

  dev.events.clear();
  EXPECT_EQ(codec->SwitchOff(), 1u);
  EXPECT_EQ(dev.m_Group[2], 0x80);
  EXPECT_EQ(Decode(dev.events).bytes, (std::vector<Sent>{{true, 0x14}, {false, 0x80}}));
}

TEST_F(ShadowDeviceTest, LevelIsInvertedIntoBits0To5OfGroupByte0) {
  dev.Init();
  dev.m_Group[0] = 0xC0;  // bits 6 and 7 belong to another field
  struct {
    uint32_t level;
    uint8_t expected;
  } cases[] = {{63, 0xC0}, {80, 0xC0}, {0, 0xFF}, {1, 0xFE}, {40, 0xD7}};
  for (auto c : cases) {
    dev.events.clear();
    EXPECT_EQ(dev.SetLevel(c.level), 1u);
    EXPECT_EQ(dev.m_Group[0], c.expected) << "level " << c.level;
    EXPECT_EQ(Decode(dev.events).bytes, (std::vector<Sent>{{true, 0x14}, {false, c.expected}}));
  }
  // The codec interface's level reset is the minimum level.
  iosdk::CAudioCodecChip* codec = &dev;
  EXPECT_EQ(codec->ResetLevel(), 1u);
  EXPECT_EQ(dev.m_Group[0], 0xFF);
}

TEST_F(ShadowDeviceTest, InheritsTheComponentOperationsUnchanged) {
  iosdk::CCardComponent* component = &dev;
  uint32_t value = 0x5A;
  EXPECT_EQ(component->ReadRegister(3, &value), 0u);
  EXPECT_EQ(value, 0x5Au);
  EXPECT_EQ(component->WriteRegister(3, 1), 0u);
  EXPECT_EQ(component->RegTest(), 0u);  // the component root tests nothing
  EXPECT_TRUE(dev.events.empty());
}

TEST_F(ShadowDeviceTest, OutOfRangeGroupAccessTouchesNothing) {
  dev.Init();
  dev.events.clear();
  EXPECT_EQ(dev.WriteGroup(2, 3), 0u);
  EXPECT_EQ(dev.WriteGroup(4, 1), 0u);
  EXPECT_EQ(dev.WriteGroup(0, 5), 0u);
  EXPECT_EQ(dev.WriteGroupField(4, 0, 1, 1), 0u);
  EXPECT_TRUE(dev.events.empty());

  EXPECT_EQ(dev.WriteGroup(1, 3), 1u);
  Decoded d = Decode(dev.events);
  EXPECT_EQ(d.bytes, (std::vector<Sent>{{true, 0x14}, {false, 0x40}, {false, 0x80}, {false, 0xC3}}));
  EXPECT_EQ(d.modePulsesBetweenData, 2);
}

TEST_F(ShadowDeviceTest, FailingLineOperationCompletesTheSequenceAndKeepsTheShadow) {
  dev.Init();
  std::string good;
  {
    RecordingShadowDevice ref;
    ref.Init();
    ref.events.clear();
    ref.SetControlBit();
    good = ref.events;
  }
  dev.events.clear();
  dev.failing = 'D';
  EXPECT_EQ(dev.SetControlBit(), 0u);
  EXPECT_EQ(dev.events, good);
  EXPECT_EQ(dev.m_Group[2], 0x84);

  dev.failing = '.';
  EXPECT_EQ(dev.Init(), 0u);
}

}  // namespace
