// The MainFunc root's defaults and the command-facade root: forwarding, the colour conversions and
// the streaming placeholders.
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/CardMainFunc.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

class CardCommandsTest : public EngineTest {};

constexpr uint32_t kUntouched = 0xA5A5A5A5u;

TEST_F(CardCommandsTest, RootMainFuncAnswersEveryCgOperationWithOneAndWritesNothing) {
  CardMainFunc root(0, nullptr);
  uint32_t out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  uint32_t* buffer = reinterpret_cast<uint32_t*>(0x1234);
  EXPECT_EQ(root.GetCgBuffer(&buffer), 1u);
  EXPECT_EQ(buffer, reinterpret_cast<uint32_t*>(0x1234));
  EXPECT_EQ(root.GetCgPixel(-1, 0, out), 1u);
  EXPECT_EQ(root.SetCgPixel(0, 0, 1), 1u);
  EXPECT_EQ(root.GetCgRow(0, out), 1u);
  EXPECT_EQ(root.SetCgRow(0, out), 1u);
  EXPECT_EQ(root.GetCgRowSegment(0, 0, 4, out), 1u);
  EXPECT_EQ(root.SetCgRowSegment(0, 0, 4, out), 1u);
  EXPECT_EQ(root.GetCgColumn(0, out), 1u);
  EXPECT_EQ(root.SetCgColumn(0, out), 1u);
  EXPECT_EQ(root.GetCgColumnSegment(0, 0, 4, out), 1u);
  EXPECT_EQ(root.SetCgColumnSegment(0, 0, 4, out), 1u);
  EXPECT_EQ(root.GetCgLayer(out, 0), 1u);
  EXPECT_EQ(root.SetCgLayer(out, 0), 1u);
  EXPECT_EQ(root.ClearCurrentScreen(), 1u);
  EXPECT_EQ(root.GetCgRect(0, 0, 2, 2, out), 1u);
  EXPECT_EQ(root.SetCgRect(0, 0, 2, 2, out), 1u);
  EXPECT_EQ(root.UpdateCgRect(0, 0, 2, 2, out), 1u);
  EXPECT_EQ(root.PulseCgControl(), 1u);
  EXPECT_EQ(root.GetCgControlState(out), 1u);
  EXPECT_EQ(root.ReadCardFrame(out), 1u);
  for (uint32_t v : out) EXPECT_EQ(v, kUntouched);
  HANDLE event = reinterpret_cast<HANDLE>(0x77);
  EXPECT_EQ(root.InitialFieldEvent(u"ev", &event), 1u);
  EXPECT_EQ(root.GetFieldInterruptEvent(u"ev", &event), 1u);
  EXPECT_EQ(event, reinterpret_cast<HANDLE>(0x77));
  EXPECT_EQ(root.CloseFieldEvent(event), 0u);
  EXPECT_EQ(root.CloseNamedFieldEvent(nullptr), 1u);
  EXPECT_EQ(root.WaitField(out), 1u);
}

// A MainFunc whose SetCgRect records its call and answers a chosen value.
class RectMainFunc : public CardMainFunc {
 public:
  RectMainFunc() : CardMainFunc(0, nullptr) {}
  uint32_t SetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t*) override {
    last = {x, y, w, h};
    return answer;
  }
  std::vector<uint32_t> last;
  uint32_t answer = 0;
};

class RectCommands : public CCardCommands {
 public:
  using CCardCommands::CCardCommands;
  uint32_t SetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* p) override {
    ++overridden;
    return CCardCommands::SetCgRect(x, y, w, h, p);
  }
  int overridden = 0;
};

TEST_F(CardCommandsTest, UpdateCgRectIsSetCgRectOnTheEngineAndThroughAFacadeOverride) {
  RectMainFunc engine;
  ScriptedA7Board board;
  for (uint32_t answer : {0u, 1u}) {
    engine.answer = answer;
    EXPECT_EQ(engine.UpdateCgRect(1, 2, 3, 4, nullptr), answer);
    EXPECT_EQ(engine.last, (std::vector<uint32_t>{1, 2, 3, 4}));
    RectCommands facade(&engine, &board);
    EXPECT_EQ(facade.UpdateCgRect(5, 6, 7, 8, nullptr), answer);
    EXPECT_EQ(facade.overridden, 1);
    EXPECT_EQ(engine.last, (std::vector<uint32_t>{5, 6, 7, 8}));
  }
}

TEST_F(CardCommandsTest, RgbToYCbCrGivesStudioRangeBt601) {
  ScriptedA7Board board;
  CardMainFunc engine(0, &board);
  CCardCommands facade(&engine, &board);
  struct Case {
    uint8_t r, g, b, y, cb, cr;
  } cases[] = {
      {0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 128}, {255, 0, 0, 82, 90, 240},
      {0, 255, 0, 145, 54, 34},      {0, 0, 255, 41, 240, 110},
  };
  for (auto& c : cases) {
    uint8_t y = 0, cb = 0, cr = 0;
    EXPECT_EQ(facade.RgbToYCbCr(c.r, c.g, c.b, &y, &cb, &cr), 1u);
    EXPECT_EQ(y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(cb, c.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(cr, c.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

TEST_F(CardCommandsTest, ConvertRgbToYuv422PacksPairsAndStaysInsideOddRows) {
  ScriptedA7Board board;
  CardMainFunc engine(0, &board);
  CCardCommands facade(&engine, &board);
  const uint32_t black[2] = {0, 0};
  uint32_t out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  EXPECT_EQ(facade.ConvertRgbToYuv422(black, out, 2, 1), 1u);
  EXPECT_EQ(out[0], 0x80108010u);
  EXPECT_EQ(out[1], kUntouched);

  out[0] = kUntouched;
  EXPECT_EQ(facade.ConvertRgbToYuv422(black, out, 2, 0), 0u);
  EXPECT_EQ(out[0], kUntouched);

  // Red then blue: Cb of red, Y of red, Cr of blue, Y of blue.
  const uint32_t redBlue[2] = {0xFF0000, 0x0000FF};
  EXPECT_EQ(facade.ConvertRgbToYuv422(redBlue, out, 2, 1), 1u);
  EXPECT_EQ(out[0], (90u << 24) | (82u << 16) | (110u << 8) | 41u);

  // Odd width: each row's last pixel pairs with itself (white), never with the next row's first.
  const uint32_t rows[6] = {0, 0, 0xFFFFFF, 0, 0, 0xFFFFFF};
  uint32_t packed[4] = {};
  EXPECT_EQ(facade.ConvertRgbToYuv422(rows, packed, 3, 2), 2u);
  EXPECT_EQ(packed[0], 0x80108010u);
  EXPECT_EQ(packed[1], 0x80EB80EBu);
  EXPECT_EQ(packed[2], 0x80108010u);
  EXPECT_EQ(packed[3], 0x80EB80EBu);
}

// A MainFunc whose field-event registration and lookup fail.
class FailingEvents : public CardMainFunc {
 public:
  FailingEvents() : CardMainFunc(0, nullptr) {}
  uint32_t InitialFieldEvent(LPCWSTR, HANDLE* e) override {
    *e = reinterpret_cast<HANDLE>(0x55);
    return 0;
  }
  uint32_t GetFieldInterruptEvent(LPCWSTR, HANDLE* e) override {
    *e = reinterpret_cast<HANDLE>(0x66);
    return 0;
  }
};

TEST_F(CardCommandsTest, HandleFormsAreNullWhenTheEngineFails) {
  ScriptedA7Board board;
  FailingEvents failing;
  CCardCommands facade(&failing, &board);
  EXPECT_EQ(facade.GetFieldEventHandle(u"x"), nullptr);
  EXPECT_EQ(facade.CreateFieldEventHandle(u"x"), nullptr);
}

TEST_F(CardCommandsTest, RootAlwaysAnswersAndStreamingPlaceholdersFail) {
  ScriptedA7Board board;
  board.m_uiDeviceCardCode = 0x7010;
  CardMainFunc engine(0, &board);
  CCardCommands facade(&engine, &board);
  uint32_t value = 0;
  EXPECT_EQ(facade.GetSdkVersion(&value), 1u);
  EXPECT_EQ(value, 0x060902u);
  EXPECT_EQ(facade.GetBoardValue(&value), 1u);
  EXPECT_EQ(value, 0x7010u);
  EXPECT_EQ(facade.GetCardType(&value), 1u);  // the board support answers 0
  value = kUntouched;
  EXPECT_EQ(facade.GetVideoBlackLevel(0, &value), 1u);
  EXPECT_EQ(value, kUntouched);
  uint64_t stamp = 99;
  EXPECT_EQ(facade.GetVideoPlaybackFrameBeginTimeStamp(0, &stamp), 0u);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(facade.VideoCaptureStart(0), 0u);
  EXPECT_EQ(facade.GetVideoCaptureBufferStatus(0, &value), 0u);
  EXPECT_EQ(value, kUntouched);
  EXPECT_EQ(facade.WriteOneVideoFrame(0, 0, nullptr), 0u);
  EXPECT_EQ(facade.ExecuteCardParam(nullptr), 0u);
}

// A root board support that records which operation a command reached, with its arguments.
class RoutingBoard : public CBoardSupport {
 public:
  std::vector<std::string> calls;
  uint32_t answer = 7;
  uint32_t GetLockMode(uint32_t index, uint32_t* mode) override { return log("GetLockMode", index, mode); }
  uint32_t SetChromaPhase(uint8_t phase) override { return log("SetChromaPhase", phase); }
  uint32_t SetFieldPhase(uint32_t phase) override { return log("SetFieldPhase", phase); }
  uint32_t SetCgOption87(uint32_t value) override { return log("SetCgOption87", value); }
  uint32_t TestEeprom() override { return log("TestEeprom", 0); }
  uint32_t GetFlashProgress(uint32_t* state, uint32_t* percent) override {
    *percent = 50;
    return log("GetFlashProgress", 0, state);
  }
  uint32_t ReconfigureFpgaNoWait() override { return log("ReconfigureFpgaNoWait", 0); }
  uint32_t SetBoardVersion(uint32_t version) override { return log("SetBoardVersion", version); }
  uint32_t ForwardFpga33() override { return log("ForwardFpga33", 0); }
  uint32_t SetAutoStartFlag(uint32_t flag, uint32_t store) override { return log("SetAutoStartFlag", flag * 10 + store); }
  HANDLE OpenNamedEvent(LPCWSTR /*name*/) override {
    calls.push_back("OpenNamedEvent");
    return named;
  }
  uint32_t CloseNamedEvent(HANDLE event) override { return log("CloseNamedEvent", event == named ? 1 : 0); }
  HANDLE named = reinterpret_cast<HANDLE>(0x44);

 private:
  uint32_t log(const char* name, uint32_t argument, uint32_t* out = nullptr) {
    calls.push_back(std::string(name) + "(" + std::to_string(argument) + ")");
    if (out) *out = 3;
    return answer;
  }
};

TEST_F(CardCommandsTest, RootCommandsReachTheirBoardSupportOperationWithTheirArguments) {
  RoutingBoard board;
  CardMainFunc engine(0, nullptr);
  CCardCommands commands(&engine, &board);
  uint32_t out = 0, percent = 0;
  struct Row {
    std::function<uint32_t()> call;
    std::string reached;
  };
  const std::vector<Row> rows = {
      {[&] { return commands.GetLockMode(2, &out); }, "GetLockMode(2)"},
      {[&] { return commands.SetChromaPhase(0x1F0); }, "SetChromaPhase(240)"},
      {[&] { return commands.SetFieldPhase(9); }, "SetFieldPhase(9)"},
      {[&] { return commands.SetCgOption87(5); }, "SetCgOption87(5)"},
      {[&] { return commands.TestEeprom(); }, "TestEeprom(0)"},
      {[&] { return commands.GetFlashProgress(&out, &percent); }, "GetFlashProgress(0)"},
      {[&] { return commands.ReconfigureFpgaNoWait(); }, "ReconfigureFpgaNoWait(0)"},
      {[&] { return commands.SetBoardVersion(0x20B01); }, "SetBoardVersion(133889)"},
      {[&] { return commands.GetFpgaStatusFlag(); }, "ForwardFpga33(0)"},
      {[&] { return commands.SetAutoStartFlag(1, 0); }, "SetAutoStartFlag(10)"},
  };
  for (const Row& row : rows) {
    board.calls.clear();
    out = 0;
    EXPECT_EQ(row.call(), board.answer) << row.reached;
    EXPECT_EQ(board.calls, std::vector<std::string>{row.reached});
  }
  EXPECT_EQ(percent, 50u);
}

TEST_F(CardCommandsTest, ProbeNamedEventClosesWhatItOpenedAndFailsWithoutAnEvent) {
  RoutingBoard board;
  CardMainFunc engine(0, nullptr);
  CCardCommands commands(&engine, &board);
  EXPECT_EQ(commands.ProbeNamedEvent(u"Global\\x"), board.answer);
  EXPECT_EQ(board.calls, (std::vector<std::string>{"OpenNamedEvent", "CloseNamedEvent(1)"}));
  board.calls.clear();
  board.named = nullptr;
  EXPECT_EQ(commands.ProbeNamedEvent(u"Global\\x"), 0u);
  EXPECT_EQ(board.calls, std::vector<std::string>{"OpenNamedEvent"});
}

}  // namespace
