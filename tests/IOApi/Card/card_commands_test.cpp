// The MainFunc root's defaults and the command-facade root: forwarding, the colour conversions and
// the streaming placeholders.
#include <cstdio>
#include <functional>
#include <string>
#include <type_traits>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Card/CardMainFunc.h"
#include "tests/IOApi/Card/engines_fixture.h"

namespace {

using namespace iosdk;

// Adds nothing to EngineTest. It exists to give the tests below their own suite name while they
// keep whatever the base fixture sets up.
class CardCommandsTest : public EngineTest {};

// A sentinel for output buffers. It is nonzero and differs from the results expected in these
// tests, so a slot that still holds it was not written.
constexpr uint32_t kUntouched = 0xA5A5A5A5u;

TEST_F(CardCommandsTest, RootMainFuncAnswersEveryCgOperationWithOneAndWritesNothing) {
  // The board is null, so the answers checked below have to come from the root's own defaults and
  // cannot depend on a board.
  CardMainFunc root(0, nullptr);
  uint32_t out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  // A made-up address used purely as a marker. It is compared but not dereferenced, and finding it
  // unchanged shows that the call left the caller's pointer alone.
  uint32_t* buffer = reinterpret_cast<uint32_t*>(0x1234);
  EXPECT_EQ(root.GetCgBuffer(&buffer), 1u);
  EXPECT_EQ(buffer, reinterpret_cast<uint32_t*>(0x1234));
  // The first coordinate of GetCgPixel is signed, unlike that of SetCgPixel, so -1 is a legal
  // argument here and must get the same answer as an ordinary coordinate.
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
  // The calls above share one buffer, so a single pass at this point covers them together. A write
  // by one of the getters would show up as a changed word.
  for (uint32_t v : out) EXPECT_EQ(v, kUntouched);
  // Again a marker value, not a real handle. Both event calls answer 1 yet must leave it as it is,
  // so the answer alone does not tell a caller that a handle was delivered.
  HANDLE event = reinterpret_cast<HANDLE>(0x77);
  EXPECT_EQ(root.InitialFieldEvent(u"ev", &event), 1u);
  EXPECT_EQ(root.GetFieldInterruptEvent(u"ev", &event), 1u);
  EXPECT_EQ(event, reinterpret_cast<HANDLE>(0x77));
  // Closing by handle is the exception among these defaults: it answers 0, while closing by name
  // on the next line answers 1, even for a null name.
  EXPECT_EQ(root.CloseFieldEvent(event), 0u);
  EXPECT_EQ(root.CloseNamedFieldEvent(nullptr), 1u);
  EXPECT_EQ(root.WaitField(out), 1u);
}

// A MainFunc whose SetCgRect records its call and answers a chosen value.
class RectMainFunc : public CardMainFunc {
 public:
  RectMainFunc() : CardMainFunc(0, nullptr) {}
  // The pixel pointer is ignored, which is why the test can pass nullptr. UpdateCgRect is
  // deliberately left to the base class, so a recorded rectangle proves that the base reached this
  // override.
  uint32_t SetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t*) override {
    last = {x, y, w, h};
    return answer;
  }
  // The x, y, w and h of the latest call; each call replaces the previous rectangle.
  std::vector<uint32_t> last;
  uint32_t answer = 0;
};

// A facade that counts the calls to its own SetCgRect and then runs the inherited version, so the
// engine is still reached. The count tells a virtual call inside UpdateCgRect apart from one that
// goes straight to the engine.
class RectCommands : public CCardCommands {
 public:
  using CCardCommands::CCardCommands;
  uint32_t SetCgRect(uint32_t x, uint32_t y, uint32_t w, uint32_t h, const uint32_t* p) override {
    ++overridden;
    return CCardCommands::SetCgRect(x, y, w, h, p);
  }
  // Counts per instance, so a test that expects exactly one call needs a fresh facade or has to
  // reset it.
  int overridden = 0;
};

// RectMainFunc and RectCommands each override SetCgRect but not UpdateCgRect. Calling UpdateCgRect
// on them therefore shows whether it is routed through the virtual SetCgRect on the engine and on
// the facade.
TEST_F(CardCommandsTest, UpdateCgRectIsSetCgRectOnTheEngineAndThroughAFacadeOverride) {
  RectMainFunc engine;
  ScriptedA7Board board;
  // Running with both 0 and 1 rules out an UpdateCgRect that returns a constant instead of passing
  // on the answer of SetCgRect.
  for (uint32_t answer : {0u, 1u}) {
    engine.answer = answer;
    EXPECT_EQ(engine.UpdateCgRect(1, 2, 3, 4, nullptr), answer);
    EXPECT_EQ(engine.last, (std::vector<uint32_t>{1, 2, 3, 4}));
    // Built inside the loop so that its counter starts at 0 in both rounds; with one shared facade
    // the second round would count 2.
    RectCommands facade(&engine, &board);
    EXPECT_EQ(facade.UpdateCgRect(5, 6, 7, 8, nullptr), answer);
    EXPECT_EQ(facade.overridden, 1);
    // The facade call uses other numbers than the engine call above, so the rectangle 1, 2, 3, 4
    // left over from that call cannot satisfy this check.
    EXPECT_EQ(engine.last, (std::vector<uint32_t>{5, 6, 7, 8}));
  }
}

// In studio range luma runs from 16 to 235 and chroma is centred on 128. The expected values fit
// three-digit weights rounded to nearest: red gives Y = 16 + 0.257 * 255 = 81.535, hence 82, and
// green gives 16 + 0.504 * 255 = 144.52, hence 145. Truncating, or using the finer weight 65.481 /
// 255 for red, would yield 81 and break the red case.
TEST_F(CardCommandsTest, RgbToYCbCrGivesStudioRangeBt601) {
  ScriptedA7Board board;
  CardMainFunc engine(0, &board);
  CCardCommands facade(&engine, &board);
  struct Case {
    // The first three members are the input colour and the last three the expected result. Black,
    // white and grey levels in general have no colour, so both of their chroma values sit at 128.
    uint8_t r, g, b, y, cb, cr;
  } cases[] = {
      {0, 0, 0, 16, 128, 128},       {255, 255, 255, 235, 128, 128}, {255, 0, 0, 82, 90, 240},
      {0, 255, 0, 145, 54, 34},      {0, 0, 255, 41, 240, 110},
  };
  for (auto& c : cases) {
    // No expected value is 0, so an output that the conversion fails to write is caught by
    // starting from 0.
    uint8_t y = 0, cb = 0, cr = 0;
    EXPECT_EQ(facade.RgbToYCbCr(c.r, c.g, c.b, &y, &cb, &cr), 1u);
    // The casts to int make the failure message show numbers; a uint8_t would be streamed as a
    // character.
    EXPECT_EQ(y, c.y) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(cb, c.cb) << int(c.r) << "," << int(c.g) << "," << int(c.b);
    EXPECT_EQ(cr, c.cr) << int(c.r) << "," << int(c.g) << "," << int(c.b);
  }
}

// Two pixels are packed into one 32-bit word. The expected return value matches the number of
// rows, not of words: the three shapes 2x1, 2x0 and 3x2 give 1, 0 and 2, although the last one
// fills four words.
TEST_F(CardCommandsTest, ConvertRgbToYuv422PacksPairsAndStaysInsideOddRows) {
  ScriptedA7Board board;
  CardMainFunc engine(0, &board);
  CCardCommands facade(&engine, &board);
  const uint32_t black[2] = {0, 0};
  uint32_t out[4] = {kUntouched, kUntouched, kUntouched, kUntouched};
  EXPECT_EQ(facade.ConvertRgbToYuv422(black, out, 2, 1), 1u);
  // From the top byte down the word holds Cb, first Y, Cr, second Y. Black has Y = 16 (0x10) and
  // chroma 128 (0x80), which gives 80 10 80 10.
  EXPECT_EQ(out[0], 0x80108010u);
  // Two pixels need just one word, so the next one must keep its sentinel; this catches a
  // conversion that writes one word per pixel.
  EXPECT_EQ(out[1], kUntouched);

  // The first conversion overwrote this word, so the sentinel has to be put back before checking
  // that a height of zero writes nothing.
  out[0] = kUntouched;
  EXPECT_EQ(facade.ConvertRgbToYuv422(black, out, 2, 0), 0u);
  EXPECT_EQ(out[0], kUntouched);

  // Red then blue: Cb of red, Y of red, Cr of blue, Y of blue.
  const uint32_t redBlue[2] = {0xFF0000, 0x0000FF};
  EXPECT_EQ(facade.ConvertRgbToYuv422(redBlue, out, 2, 1), 1u);
  // Chroma is taken from single pixels and not averaged. Cb is 90 from red alone, where the mean
  // with blue's 240 would be 165, and Cr is 110 from blue alone. The word comes out as 0x5A526E29,
  // with the first pixel's Y in the upper half.
  EXPECT_EQ(out[0], (90u << 24) | (82u << 16) | (110u << 8) | 41u);

  // Odd width: each row's last pixel pairs with itself (white), never with the next row's first.
  const uint32_t rows[6] = {0, 0, 0xFFFFFF, 0, 0, 0xFFFFFF};
  uint32_t packed[4] = {};
  // A row of three pixels rounds up to two words, so two rows fill exactly the four words of the
  // buffer.
  EXPECT_EQ(facade.ConvertRgbToYuv422(rows, packed, 3, 2), 2u);
  EXPECT_EQ(packed[0], 0x80108010u);
  // White has Y = 235 (0xEB). If the last pixel were paired with the black pixel that opens the
  // next row, this word would be 0x80EB8010 instead.
  EXPECT_EQ(packed[1], 0x80EB80EBu);
  // The second row starts on a new word with its own first pixel. Had the first row consumed that
  // pixel, this word and the one after it would shift.
  EXPECT_EQ(packed[2], 0x80108010u);
  EXPECT_EQ(packed[3], 0x80EB80EBu);
}

// A MainFunc whose field-event registration and lookup fail.
class FailingEvents : public CardMainFunc {
 public:
  FailingEvents() : CardMainFunc(0, nullptr) {}
  // Stores a handle and still answers 0. The stale non-null value is the point: a caller that
  // looks at the handle and ignores the answer would take the failure for a success.
  uint32_t InitialFieldEvent(LPCWSTR, HANDLE* e) override {
    *e = reinterpret_cast<HANDLE>(0x55);
    return 0;
  }
  // Fails in the same way but with another handle value, so a handle that leaks through can be
  // traced to the method that produced it.
  uint32_t GetFieldInterruptEvent(LPCWSTR, HANDLE* e) override {
    *e = reinterpret_cast<HANDLE>(0x66);
    return 0;
  }
};

// The engine leaves non-null handles behind in both failing calls, so a null result is possible
// only if the facade goes by the engine's answer of 0 and discards the handle.
TEST_F(CardCommandsTest, HandleFormsAreNullWhenTheEngineFails) {
  ScriptedA7Board board;
  FailingEvents failing;
  CCardCommands facade(&failing, &board);
  EXPECT_EQ(facade.GetFieldEventHandle(u"x"), nullptr);
  EXPECT_EQ(facade.CreateFieldEventHandle(u"x"), nullptr);
}

TEST_F(CardCommandsTest, RootAlwaysAnswersAndStreamingPlaceholdersFail) {
  ScriptedA7Board board;
  // GetBoardValue has to report this code below, which ties that query to the board object and not
  // to a constant.
  board.m_uiDeviceCardCode = 0x7010;
  CardMainFunc engine(0, &board);
  CCardCommands facade(&engine, &board);
  uint32_t value = 0;
  EXPECT_EQ(facade.GetSdkVersion(&value), 1u);
  EXPECT_EQ(value, 0x060902u);
  EXPECT_EQ(facade.GetBoardValue(&value), 1u);
  EXPECT_EQ(value, 0x7010u);
  EXPECT_EQ(facade.GetCardType(&value), 1u);  // the board support answers 0
  // The earlier queries stored results in this variable, so the sentinel is set again. The
  // black-level query then answers 1 without writing, so callers cannot read 1 as proof that the
  // output was filled.
  value = kUntouched;
  EXPECT_EQ(facade.GetVideoBlackLevel(0, &value), 1u);
  EXPECT_EQ(value, kUntouched);
  // Starts from a nonzero value to show that the failing timestamp query actively stores 0 instead
  // of leaving the old value.
  uint64_t stamp = 99;
  EXPECT_EQ(facade.GetVideoPlaybackFrameBeginTimeStamp(0, &stamp), 0u);
  EXPECT_EQ(stamp, 0u);
  EXPECT_EQ(facade.VideoCaptureStart(0), 0u);
  EXPECT_EQ(facade.GetVideoCaptureBufferStatus(0, &value), 0u);
  // The sentinel set before the black-level query is still in place. Unlike the timestamp query,
  // this failing call does not clear its output, so the two placeholders must not be assumed to
  // behave alike.
  EXPECT_EQ(value, kUntouched);
  EXPECT_EQ(facade.WriteOneVideoFrame(0, 0, nullptr), 0u);
  EXPECT_EQ(facade.ExecuteCardParam(nullptr), 0u);
}

// "Name(a,b,...)": numbers in decimal, pointers and events by address, strings as "s".
template <class T>
std::string text(T value) {
  // Pointers are handled first because std::to_string does not accept them. HANDLE and LPCWSTR are
  // pointer types too, so events and names are compared by address and not by content.
  if constexpr (std::is_pointer_v<T>) {
    // Room for a 64-bit address: "0x", 16 hex digits and the terminator take 19 characters. A
    // longer form would be cut off by snprintf, not written past the end.
    char buffer[24];
    // The %p conversion requires a void pointer. The cast also drops the pointee type and
    // constness, so a uint32_t* and a const uint32_t* to the same place yield the same text.
    std::snprintf(buffer, sizeof buffer, "%p", (const void*)value);
    return buffer;
  } else if constexpr (std::is_same_v<T, CString>) {
    // A fixed text means that file names are not compared; rows with a CString check which
    // operation was reached, not which name arrived.
    return "s";
  } else {
    // Small integer types are promoted, so a uint8_t of 0x5A gives "90", just like the int literal
    // in the expected text. Signedness does matter: -1 as int32_t gives "-1", while as uint32_t it
    // would give "4294967295".
    return std::to_string(value);
  }
}
// Builds the text by folding over the arguments from left to right. The separator is empty before
// the first argument and a comma afterwards, so sig("SetCgPixel", 1, 2, 3) gives
// "SetCgPixel(1,2,3)". Taking the arguments by value turns arrays into pointers, which lets a test
// pass a buffer directly.
template <class... A>
std::string sig(const char* name, A... args) {
  std::string s = std::string(name) + "(";
  const char* separator = "";
  ((s += separator, s += text(args), separator = ","), ...);
  return s + ")";
}

// Operations a facade reached, in order, with their arguments.
struct Trace {
  // One list serves both the recording board and the recording engine, so it shows the order of
  // calls across the two and also exposes an extra call on the wrong one.
  std::vector<std::string> calls;
  // Neither 0 nor 1, so an answer that was passed through can be told apart from a fixed success
  // or failure.
  uint32_t answer = 7;
  template <class... A>
  uint32_t hit(const char* name, A... args) {
    calls.push_back(sig(name, args...));
    return answer;
  }
};

// A root board support that records every operation the root facade forwards to.
class RoutingBoard : public CBoardSupport {
 public:
  explicit RoutingBoard(Trace& trace) : m_trace(trace) {}
  // The handle that OpenNamedEvent hands out. It is public and writable so that a test can set it
  // to null and simulate a failed open.
  HANDLE named = reinterpret_cast<HANDLE>(0x44);
  using CBoardSupport::SetVideoSource;
  uint32_t ChipRegisterAccess(ChipRegisterRequest* a0, uint32_t a1) override {
    return hit("ChipRegisterAccess", a0, a1);
  }
  uint32_t CloseNamedEvent(HANDLE a0) override { return hit("CloseNamedEvent", a0); }
  // The facade reaches this through GetFpgaStatusFlag, so the names on the two sides differ.
  uint32_t ForwardFpga33() override { return hit("ForwardFpga33"); }
  uint32_t GetAudioOutput(uint32_t a0, uint32_t a1, uint32_t* a2) override { return hit("GetAudioOutput", a0, a1, a2); }
  uint32_t GetAudioRelay(uint32_t a0, uint32_t* a1) override { return hit("GetAudioRelay", a0, a1); }
  uint32_t GetAudioSource(uint32_t a0, uint32_t* a1) override { return hit("GetAudioSource", a0, a1); }
  uint32_t GetBoardVersion(uint32_t* a0) override { return hit("GetBoardVersion", a0); }
  uint32_t GetCardMemoryAddress(uint64_t* a0) override { return hit("GetCardMemoryAddress", a0); }
  uint32_t GetCardType(uint32_t* a0) override { return hit("GetCardType", a0); }
  uint32_t GetCgOption84(uint32_t* a0) override { return hit("GetCgOption84", a0); }
  uint32_t GetCgOption86(uint32_t* a0) override { return hit("GetCgOption86", a0); }
  uint32_t GetChromaPhase(uint32_t* a0) override { return hit("GetChromaPhase", a0); }
  uint32_t GetDriverVersion(uint32_t* a0) override { return hit("GetDriverVersion", a0); }
  uint32_t GetFieldPhase(uint32_t* a0) override { return hit("GetFieldPhase", a0); }
  uint32_t GetFlashProgress(uint32_t* a0, uint32_t* a1) override { return hit("GetFlashProgress", a0, a1); }
  uint32_t GetFpgaVersion(uint32_t* a0) override { return hit("GetFpgaVersion", a0); }
  uint32_t GetLinePhase(uint32_t* a0) override { return hit("GetLinePhase", a0); }
  uint32_t GetLockMode(uint32_t a0, uint32_t* a1) override { return hit("GetLockMode", a0, a1); }
  uint32_t GetSerialNumber(uint32_t* a0) override { return hit("GetSerialNumber", a0); }
  uint32_t GetSyncMode(uint32_t* a0) override { return hit("GetSyncMode", a0); }
  // The table calls the facade without a value for a2 and expects 0 to arrive here. The contrast,
  // hue and extended saturation getters follow the same pattern with their last argument.
  uint32_t GetVideoInputBrightness(uint32_t a0, uint32_t* a1, uint32_t a2) override {
    return hit("GetVideoInputBrightness", a0, a1, a2);
  }
  uint32_t GetVideoInputContrast(uint32_t a0, uint32_t* a1, uint32_t a2) override {
    return hit("GetVideoInputContrast", a0, a1, a2);
  }
  uint32_t GetVideoInputHue(uint32_t a0, uint32_t* a1, uint32_t a2) override {
    return hit("GetVideoInputHue", a0, a1, a2);
  }
  uint32_t GetVideoInputSaturation(uint32_t a0, uint32_t* a1) override {
    return hit("GetVideoInputSaturation", a0, a1);
  }
  uint32_t GetVideoInputSaturationEx(uint32_t a0, uint32_t a1, uint32_t* a2, uint32_t a3) override {
    return hit("GetVideoInputSaturationEx", a0, a1, a2, a3);
  }
  uint32_t GetVideoInputStatus(uint32_t a0, uint32_t* a1) override { return hit("GetVideoInputStatus", a0, a1); }
  uint32_t GetVideoMode(uint32_t* a0, uint32_t a1) override { return hit("GetVideoMode", a0, a1); }
  uint32_t GetVideoOutput(uint32_t a0, uint32_t a1, uint32_t* a2) override { return hit("GetVideoOutput", a0, a1, a2); }
  uint32_t GetVideoRelay(uint32_t a0, uint32_t* a1) override { return hit("GetVideoRelay", a0, a1); }
  uint32_t GetVideoSource(uint32_t a0, uint32_t* a1) override { return hit("GetVideoSource", a0, a1); }
  uint32_t GetVideoStandard(uint32_t* a0) override { return hit("GetVideoStandard", a0); }
  // The result is a handle and not a status, so the recorded answer is dropped and the configured
  // handle is returned instead.
  HANDLE OpenNamedEvent(LPCWSTR a0) override {
    hit("OpenNamedEvent", a0);
    return named;
  }
  uint32_t ProgramAndVerifyFlashFromBuffer(uint8_t* a0, uint32_t a1) override {
    return hit("ProgramAndVerifyFlashFromBuffer", a0, a1);
  }
  uint32_t ProgramAndVerifyFlashFromFile(CString a0) override { return hit("ProgramAndVerifyFlashFromFile", a0); }
  uint32_t ProgramFlashFromBuffer(uint8_t* a0, uint32_t a1) override { return hit("ProgramFlashFromBuffer", a0, a1); }
  uint32_t ProgramFlashFromFile(CString a0) override { return hit("ProgramFlashFromFile", a0); }
  uint32_t ReadFlashToBuffer(uint8_t* a0, uint32_t a1) override { return hit("ReadFlashToBuffer", a0, a1); }
  uint32_t ReadFlashToFile(CString a0) override { return hit("ReadFlashToFile", a0); }
  uint32_t ReconfigureFpga() override { return hit("ReconfigureFpga"); }
  uint32_t ReconfigureFpgaNoWait() override { return hit("ReconfigureFpgaNoWait"); }
  uint32_t RestoreDefault() override { return hit("RestoreDefault"); }
  uint32_t SetAudioOutput(uint32_t a0, uint32_t a1) override { return hit("SetAudioOutput", a0, a1); }
  uint32_t SetAudioRelay(uint32_t a0, uint32_t a1) override { return hit("SetAudioRelay", a0, a1); }
  uint32_t SetAudioSource(uint32_t a0, uint32_t a1) override { return hit("SetAudioSource", a0, a1); }
  uint32_t SetAutoStartFlag(uint32_t a0, uint32_t a1) override { return hit("SetAutoStartFlag", a0, a1); }
  uint32_t SetBoardVersion(uint32_t a0) override { return hit("SetBoardVersion", a0); }
  uint32_t SetCgOption85(uint32_t a0) override { return hit("SetCgOption85", a0); }
  uint32_t SetCgOption87(uint32_t a0) override { return hit("SetCgOption87", a0); }
  // The narrow parameter is what cuts the value down: 0x1F0 passed to the facade arrives as 0xF0
  // and is recorded as 240.
  uint32_t SetChromaPhase(uint8_t a0) override { return hit("SetChromaPhase", a0); }
  uint32_t SetFieldPhase(uint32_t a0) override { return hit("SetFieldPhase", a0); }
  uint32_t SetLinePhase(uint32_t a0) override { return hit("SetLinePhase", a0); }
  uint32_t SetLockMode(uint32_t a0, uint32_t a1) override { return hit("SetLockMode", a0, a1); }
  // The target of the facade's SetVideoRelayMode. The audio setter goes to SetAudioRelay, and the
  // video getter to GetVideoRelay.
  uint32_t SetRelay(uint32_t a0, uint32_t a1) override { return hit("SetRelay", a0, a1); }
  uint32_t SetSyncMode(uint32_t a0) override { return hit("SetSyncMode", a0); }
  uint32_t SetUserData(uint32_t a0, uint8_t a1) override { return hit("SetUserData", a0, a1); }
  uint32_t SetVideoInputBrightness(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override {
    return hit("SetVideoInputBrightness", a0, a1, a2, a3);
  }
  uint32_t SetVideoInputContrast(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override {
    return hit("SetVideoInputContrast", a0, a1, a2, a3);
  }
  uint32_t SetVideoInputHue(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3) override {
    return hit("SetVideoInputHue", a0, a1, a2, a3);
  }
  uint32_t SetVideoInputSaturation(uint32_t a0, uint32_t a1, uint32_t a2) override {
    return hit("SetVideoInputSaturation", a0, a1, a2);
  }
  uint32_t SetVideoInputSaturationEx(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) override {
    return hit("SetVideoInputSaturationEx", a0, a1, a2, a3, a4);
  }
  uint32_t SetVideoMode(uint32_t a0, uint32_t a1) override { return hit("SetVideoMode", a0, a1); }
  uint32_t SetVideoOutput(uint32_t a0, uint32_t a1) override { return hit("SetVideoOutput", a0, a1); }
  // Declaring this name hides same-named overloads of the base class; the using-declaration at the
  // top of the class makes them visible again.
  uint32_t SetVideoSource(uint32_t a0, uint32_t a1) override { return hit("SetVideoSource", a0, a1); }
  uint32_t SetVideoStandard(uint32_t a0) override { return hit("SetVideoStandard", a0); }
  uint32_t TestChipIic() override { return hit("TestChipIic"); }
  uint32_t TestEeprom() override { return hit("TestEeprom"); }
  uint32_t TestFpgaRegisters() override { return hit("TestFpgaRegisters"); }
  uint32_t VerifyFlashWithBuffer(uint8_t* a0, uint32_t a1) override { return hit("VerifyFlashWithBuffer", a0, a1); }
  uint32_t VerifyFlashWithFile(CString a0) override { return hit("VerifyFlashWithFile", a0); }
  uint32_t VerifyUserData(uint32_t a0, uint32_t a1, uint8_t* a2) override { return hit("VerifyUserData", a0, a1, a2); }
  uint32_t SetBoardIdentity(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t a4) override {
    return hit("SetBoardIdentity", a0, a1, a2, a3, a4);
  }
  uint32_t GetBoardIdentity(uint32_t* a0, uint32_t* a1, uint32_t* a2, uint32_t* a3, uint32_t* a4) override {
    return hit("GetBoardIdentity", a0, a1, a2, a3, a4);
  }

 private:
  // Hands the call to the shared trace and returns its answer, which keeps each override above to
  // a single statement.
  template <class... A>
  uint32_t hit(const char* name, A... args) {
    return m_trace.hit(name, args...);
  }
  // A reference, so recorded calls land in the test's own list. The trace must outlive this object
  // and is therefore declared first in the tests.
  Trace& m_trace;
};

// A root engine that records every operation the root facade forwards to.
class RoutingEngine : public CardMainFunc {
 public:
  // The base gets a null board. That works because the overrides below just record and answer.
  explicit RoutingEngine(Trace& trace) : CardMainFunc(0, nullptr), m_trace(trace) {}
  uint32_t ClearCurrentScreen() override { return hit("ClearCurrentScreen"); }
  uint32_t CloseFieldEvent(HANDLE a0) override { return hit("CloseFieldEvent", a0); }
  uint32_t CloseNamedFieldEvent(LPCWSTR a0) override { return hit("CloseNamedFieldEvent", a0); }
  uint32_t GetCgBuffer(uint32_t** a0) override { return hit("GetCgBuffer", a0); }
  uint32_t GetCgColumn(uint32_t a0, uint32_t* a1) override { return hit("GetCgColumn", a0, a1); }
  uint32_t GetCgColumnSegment(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t* a3) override {
    return hit("GetCgColumnSegment", a0, a1, a2, a3);
  }
  uint32_t GetCgControlState(uint32_t* a0) override { return hit("GetCgControlState", a0); }
  uint32_t GetCgLayer(uint32_t* a0, uint32_t a1) override { return hit("GetCgLayer", a0, a1); }
  // The signed first parameter keeps -1 readable in the trace; had the facade's path turned it
  // unsigned and recorded it so, the text would be 4294967295.
  uint32_t GetCgPixel(int32_t a0, uint32_t a1, uint32_t* a2) override { return hit("GetCgPixel", a0, a1, a2); }
  uint32_t GetCgRect(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, uint32_t* a4) override {
    return hit("GetCgRect", a0, a1, a2, a3, a4);
  }
  uint32_t GetCgRow(uint32_t a0, uint32_t* a1) override { return hit("GetCgRow", a0, a1); }
  uint32_t GetCgRowSegment(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t* a3) override {
    return hit("GetCgRowSegment", a0, a1, a2, a3);
  }
  // Records the address of the handle variable but stores nothing in it, so the caller's handle
  // keeps its value even though the answer is nonzero.
  uint32_t GetFieldInterruptEvent(LPCWSTR a0, HANDLE* a1) override { return hit("GetFieldInterruptEvent", a0, a1); }
  uint32_t InitialFieldEvent(LPCWSTR a0, HANDLE* a1) override { return hit("InitialFieldEvent", a0, a1); }
  uint32_t PulseCgControl() override { return hit("PulseCgControl"); }
  // The facade is given a byte buffer while this parameter points to 32-bit words. The recorded
  // text holds just the address, so both sides still match.
  uint32_t ReadCardFrame(uint32_t* a0) override { return hit("ReadCardFrame", a0); }
  uint32_t SetCgColumn(uint32_t a0, const uint32_t* a1) override { return hit("SetCgColumn", a0, a1); }
  uint32_t SetCgColumnSegment(uint32_t a0, uint32_t a1, uint32_t a2, const uint32_t* a3) override {
    return hit("SetCgColumnSegment", a0, a1, a2, a3);
  }
  uint32_t SetCgLayer(const uint32_t* a0, uint32_t a1) override { return hit("SetCgLayer", a0, a1); }
  uint32_t SetCgPixel(uint32_t a0, uint32_t a1, uint32_t a2) override { return hit("SetCgPixel", a0, a1, a2); }
  // UpdateCgRect has no override in this class. The table's UpdateCgRect row expects this
  // operation to be recorded, whether the facade calls it directly or by way of the inherited
  // UpdateCgRect.
  uint32_t SetCgRect(uint32_t a0, uint32_t a1, uint32_t a2, uint32_t a3, const uint32_t* a4) override {
    return hit("SetCgRect", a0, a1, a2, a3, a4);
  }
  uint32_t SetCgRow(uint32_t a0, const uint32_t* a1) override { return hit("SetCgRow", a0, a1); }
  uint32_t SetCgRowSegment(uint32_t a0, uint32_t a1, uint32_t a2, const uint32_t* a3) override {
    return hit("SetCgRowSegment", a0, a1, a2, a3);
  }
  uint32_t WaitField(uint32_t* a0) override { return hit("WaitField", a0); }

 private:
  template <class... A>
  uint32_t hit(const char* name, A... args) {
    return m_trace.hit(name, args...);
  }
  Trace& m_trace;
};

// Each row pairs one facade call with the text of the single operation it must reach and the
// answer it must return. A new forward needs a recording override in RoutingBoard or RoutingEngine
// and a row here.
TEST_F(CardCommandsTest, EveryRootForwardReachesItsTargetWithItsArgumentsAndAnswer) {
  Trace trace;
  RoutingBoard board(trace);
  RoutingEngine engine(trace);
  CCardCommands c(&engine, &board);
  const uint32_t kAnswer = trace.answer;
  // Separate variables give the outputs distinct addresses, so a forward that swaps two pointers
  // produces a different text. Their contents play no part, because the recording overrides write
  // nothing.
  uint32_t o1 = 0, o2 = 0, o3 = 0, o4 = 0, o5 = 0;
  uint64_t address = 0;
  uint32_t* cg = nullptr;
  uint8_t bytes[4] = {};
  uint32_t words[4] = {};
  HANDLE event = reinterpret_cast<HANDLE>(0x55);
  ChipRegisterRequest request = {};
  // Recorded by address, so the facade has to pass on this very pointer; an equal copy of the
  // string would not match.
  const LPCWSTR name = u"Global\\field";
  const CString file;
  struct Row {
    // Wrapped in a function so that the call runs inside the loop, after the trace was cleared,
    // and not while the table is being built. The captures are by reference, which is fine as the
    // rows live no longer than the locals.
    std::function<uint32_t()> call;
    std::string reached;
    // Usually the trace's 7, which shows the target's answer passed through. The rows for
    // GetCardType, GetCardMemoryAddress and GetCgBuffer expect 1, because the facade reports
    // success there whatever the target answers.
    uint32_t answer;
  };
  // The expected texts are built here by sig, which does not touch the trace. They also pin down
  // where the two sides differ: GetSyncSource reaches GetSyncMode, ReleaseFieldEvent reaches
  // CloseFieldEvent, and the video input calls gain trailing zeros, so SetVideoInputHue(2, 92)
  // arrives as "SetVideoInputHue(2,92,0,0)".
  const std::vector<Row> rows = {
      {[&] { return c.RestoreDefault(); }, sig("RestoreDefault"), kAnswer},
      {[&] { return c.InitialFieldEvent(name, &event); }, sig("InitialFieldEvent", name, &event), kAnswer},
      {[&] { return c.CloseFieldEvent(event); }, sig("CloseFieldEvent", event), kAnswer},
      {[&] { return c.CloseNamedFieldEvent(name); }, sig("CloseNamedFieldEvent", name), kAnswer},
      {[&] { return c.CloseNamedEvent(event); }, sig("CloseNamedEvent", event), kAnswer},
      {[&] { return c.ReleaseFieldEvent(event); }, sig("CloseFieldEvent", event), kAnswer},
      {[&] { return c.GetCardType(&o1); }, sig("GetCardType", &o1), 1},
      {[&] { return c.GetCardMemoryAddress(&address); }, sig("GetCardMemoryAddress", &address), 1},
      {[&] { return c.GetCgBuffer(&cg); }, sig("GetCgBuffer", &cg), 1},
      {[&] { return c.WaitField(&o1); }, sig("WaitField", &o1), kAnswer},
      {[&] { return c.VerifyUserData(3, 4, bytes); }, sig("VerifyUserData", 3, 4, bytes), kAnswer},
      {[&] { return c.SetUserData(3, 0x5A); }, sig("SetUserData", 3, 0x5A), kAnswer},
      {[&] { return c.GetVideoMode(&o1, 2); }, sig("GetVideoMode", &o1, 2), kAnswer},
      {[&] { return c.GetVideoStandard(&o1); }, sig("GetVideoStandard", &o1), kAnswer},
      {[&] { return c.SetVideoMode(44, 2); }, sig("SetVideoMode", 44, 2), kAnswer},
      {[&] { return c.SetVideoStandard(5); }, sig("SetVideoStandard", 5), kAnswer},
      {[&] { return c.GetSyncSource(&o1); }, sig("GetSyncMode", &o1), kAnswer},
      {[&] { return c.SetSyncSource(128); }, sig("SetSyncMode", 128), kAnswer},
      {[&] { return c.GetVideoInputStatus(5, &o1); }, sig("GetVideoInputStatus", 5, &o1), kAnswer},
      {[&] { return c.GetVideoSource(1, &o1); }, sig("GetVideoSource", 1, &o1), kAnswer},
      {[&] { return c.SetVideoSource(1, 5); }, sig("SetVideoSource", 1, 5), kAnswer},
      {[&] { return c.GetVideoOutput(1, 2, &o1); }, sig("GetVideoOutput", 1, 2, &o1), kAnswer},
      {[&] { return c.SetVideoOutput(1, 3); }, sig("SetVideoOutput", 1, 3), kAnswer},
      {[&] { return c.GetLockMode(2, &o1); }, sig("GetLockMode", 2, &o1), kAnswer},
      {[&] { return c.SetLockMode(2, 6); }, sig("SetLockMode", 2, 6), kAnswer},
      {[&] { return c.GetAudioSource(1, &o1); }, sig("GetAudioSource", 1, &o1), kAnswer},
      {[&] { return c.SetAudioSource(1, 32); }, sig("SetAudioSource", 1, 32), kAnswer},
      {[&] { return c.GetAudioOutput(1, 2, &o1); }, sig("GetAudioOutput", 1, 2, &o1), kAnswer},
      {[&] { return c.SetAudioOutput(1, 3); }, sig("SetAudioOutput", 1, 3), kAnswer},
      {[&] { return c.GetChromaPhase(&o1); }, sig("GetChromaPhase", &o1), kAnswer},
      {[&] { return c.SetChromaPhase(0x1F0); }, sig("SetChromaPhase", 0xF0), kAnswer},
      {[&] { return c.GetLinePhase(&o1); }, sig("GetLinePhase", &o1), kAnswer},
      {[&] { return c.SetLinePhase(8); }, sig("SetLinePhase", 8), kAnswer},
      {[&] { return c.GetFieldPhase(&o1); }, sig("GetFieldPhase", &o1), kAnswer},
      {[&] { return c.SetFieldPhase(9); }, sig("SetFieldPhase", 9), kAnswer},
      {[&] { return c.GetCgOption84(&o1); }, sig("GetCgOption84", &o1), kAnswer},
      {[&] { return c.SetCgOption85(4); }, sig("SetCgOption85", 4), kAnswer},
      {[&] { return c.GetCgOption86(&o1); }, sig("GetCgOption86", &o1), kAnswer},
      {[&] { return c.SetCgOption87(5); }, sig("SetCgOption87", 5), kAnswer},
      {[&] { return c.GetVideoInputContrast(2, &o1); }, sig("GetVideoInputContrast", 2, &o1, 0), kAnswer},
      {[&] { return c.SetVideoInputContrast(2, 90); }, sig("SetVideoInputContrast", 2, 90, 0, 0), kAnswer},
      {[&] { return c.GetVideoInputBrightness(2, &o1); }, sig("GetVideoInputBrightness", 2, &o1, 0), kAnswer},
      {[&] { return c.SetVideoInputBrightness(2, 91); }, sig("SetVideoInputBrightness", 2, 91, 0, 0), kAnswer},
      {[&] { return c.GetVideoInputHue(2, &o1); }, sig("GetVideoInputHue", 2, &o1, 0), kAnswer},
      {[&] { return c.SetVideoInputHue(2, 92); }, sig("SetVideoInputHue", 2, 92, 0, 0), kAnswer},
      {[&] { return c.GetVideoInputSaturationEx(2, 3, &o1); }, sig("GetVideoInputSaturationEx", 2, 3, &o1, 0), kAnswer},
      {[&] { return c.GetVideoInputSaturation(2, &o1); }, sig("GetVideoInputSaturation", 2, &o1), kAnswer},
      {[&] { return c.SetVideoInputSaturationEx(2, 3, 93); }, sig("SetVideoInputSaturationEx", 2, 3, 93, 0, 0), kAnswer},
      {[&] { return c.SetVideoInputSaturation(2, 94); }, sig("SetVideoInputSaturation", 2, 94, 0), kAnswer},
      {[&] { return c.GetCgPixel(-1, 2, &o1); }, sig("GetCgPixel", -1, 2, &o1), kAnswer},
      {[&] { return c.SetCgPixel(1, 2, 3); }, sig("SetCgPixel", 1, 2, 3), kAnswer},
      {[&] { return c.GetCgRow(2, words); }, sig("GetCgRow", 2, words), kAnswer},
      {[&] { return c.SetCgRow(2, words); }, sig("SetCgRow", 2, (const uint32_t*)words), kAnswer},
      {[&] { return c.GetCgRowSegment(1, 2, 3, words); }, sig("GetCgRowSegment", 1, 2, 3, words), kAnswer},
      {[&] { return c.SetCgRowSegment(1, 2, 3, words); }, sig("SetCgRowSegment", 1, 2, 3, words), kAnswer},
      {[&] { return c.GetCgColumn(4, words); }, sig("GetCgColumn", 4, words), kAnswer},
      {[&] { return c.SetCgColumn(4, words); }, sig("SetCgColumn", 4, words), kAnswer},
      {[&] { return c.GetCgColumnSegment(1, 2, 3, words); }, sig("GetCgColumnSegment", 1, 2, 3, words), kAnswer},
      {[&] { return c.SetCgColumnSegment(1, 2, 3, words); }, sig("SetCgColumnSegment", 1, 2, 3, words), kAnswer},
      {[&] { return c.GetCgLayer(words, 2); }, sig("GetCgLayer", words, 2), kAnswer},
      {[&] { return c.SetCgLayer(words, 2); }, sig("SetCgLayer", words, 2), kAnswer},
      {[&] { return c.ClearCurrentScreen(); }, sig("ClearCurrentScreen"), kAnswer},
      {[&] { return c.GetCgRect(1, 2, 3, 4, words); }, sig("GetCgRect", 1, 2, 3, 4, words), kAnswer},
      {[&] { return c.SetCgRect(1, 2, 3, 4, words); }, sig("SetCgRect", 1, 2, 3, 4, words), kAnswer},
      {[&] { return c.UpdateCgRect(1, 2, 3, 4, words); }, sig("SetCgRect", 1, 2, 3, 4, words), kAnswer},
      {[&] { return c.PulseCgControl(); }, sig("PulseCgControl"), kAnswer},
      {[&] { return c.GetCgControlState(&o1); }, sig("GetCgControlState", &o1), kAnswer},
      {[&] { return c.ReadCardFrame(bytes); }, sig("ReadCardFrame", bytes), kAnswer},
      {[&] { return c.TestFpgaRegisters(); }, sig("TestFpgaRegisters"), kAnswer},
      {[&] { return c.TestChipIic(); }, sig("TestChipIic"), kAnswer},
      {[&] { return c.TestEeprom(); }, sig("TestEeprom"), kAnswer},
      {[&] { return c.ReadFlashToBuffer(bytes, 4); }, sig("ReadFlashToBuffer", bytes, 4), kAnswer},
      {[&] { return c.ReadFlashToFile(file); }, sig("ReadFlashToFile", file), kAnswer},
      {[&] { return c.ProgramFlashFromBuffer(bytes, 4); }, sig("ProgramFlashFromBuffer", bytes, 4), kAnswer},
      {[&] { return c.ProgramFlashFromFile(file); }, sig("ProgramFlashFromFile", file), kAnswer},
      {[&] { return c.VerifyFlashWithBuffer(bytes, 4); }, sig("VerifyFlashWithBuffer", bytes, 4), kAnswer},
      {[&] { return c.VerifyFlashWithFile(file); }, sig("VerifyFlashWithFile", file), kAnswer},
      {[&] { return c.ProgramAndVerifyFlashFromBuffer(bytes, 4); }, sig("ProgramAndVerifyFlashFromBuffer", bytes, 4),
       kAnswer},
      {[&] { return c.ProgramAndVerifyFlashFromFile(file); }, sig("ProgramAndVerifyFlashFromFile", file), kAnswer},
      {[&] { return c.GetFlashProgress(&o1, &o2); }, sig("GetFlashProgress", &o1, &o2), kAnswer},
      {[&] { return c.ReconfigureFpga(); }, sig("ReconfigureFpga"), kAnswer},
      {[&] { return c.SetAutoStartFlag(1, 0); }, sig("SetAutoStartFlag", 1, 0), kAnswer},
      {[&] { return c.GetVideoRelayMode(10, &o1); }, sig("GetVideoRelay", 10, &o1), kAnswer},
      {[&] { return c.SetVideoRelayMode(10, 1); }, sig("SetRelay", 10, 1), kAnswer},
      {[&] { return c.GetAudioRelayMode(0, &o1); }, sig("GetAudioRelay", 0, &o1), kAnswer},
      {[&] { return c.SetAudioRelayMode(0, 1); }, sig("SetAudioRelay", 0, 1), kAnswer},
      {[&] { return c.GetSerialNumber(&o1); }, sig("GetSerialNumber", &o1), kAnswer},
      {[&] { return c.ChipRegisterAccess(&request, 5); }, sig("ChipRegisterAccess", &request, 5), kAnswer},
      {[&] { return c.ReconfigureFpgaNoWait(); }, sig("ReconfigureFpgaNoWait"), kAnswer},
      {[&] { return c.GetBoardVersion(&o1); }, sig("GetBoardVersion", &o1), kAnswer},
      {[&] { return c.SetBoardVersion(0x20B01); }, sig("SetBoardVersion", 0x20B01), kAnswer},
      {[&] { return c.GetFpgaVersion(&o1); }, sig("GetFpgaVersion", &o1), kAnswer},
      {[&] { return c.GetDriverVersion(&o1); }, sig("GetDriverVersion", &o1), kAnswer},
      {[&] { return c.SetBoardIdentity(1, 2, 3, 4, 5); }, sig("SetBoardIdentity", 1, 2, 3, 4, 5), kAnswer},
      {[&] { return c.GetBoardIdentity(&o1, &o2, &o3, &o4, &o5); }, sig("GetBoardIdentity", &o1, &o2, &o3, &o4, &o5),
       kAnswer},
      {[&] { return c.GetFpgaStatusFlag(); }, sig("ForwardFpga33"), kAnswer},
  };
  for (const Row& row : rows) {
    // Without clearing, calls from earlier rows would stay in the list and the comparison below
    // would fail from the second row on.
    trace.calls.clear();
    EXPECT_EQ(row.call(), row.answer) << row.reached;
    // Comparing the whole list demands exactly one recorded call, so a missing, repeated or
    // additional forward fails as well as a wrong one.
    EXPECT_EQ(trace.calls, std::vector<std::string>{row.reached});
  }
}

TEST_F(CardCommandsTest, ProbeNamedEventClosesWhatItOpenedAndFailsWithoutAnEvent) {
  Trace trace;
  RoutingBoard board(trace);
  // A plain engine that records nothing, so the trace holds the board's calls alone.
  CardMainFunc engine(0, nullptr);
  CCardCommands commands(&engine, &board);
  const LPCWSTR name = u"Global\\x";
  // OpenNamedEvent returns a handle, so the 7 seen here can come only from CloseNamedEvent: a
  // successful probe reports the answer of the close.
  EXPECT_EQ(commands.ProbeNamedEvent(name), trace.answer);
  // The order matters, and so does the handle: the close must receive exactly what the open
  // returned, or the opened event would leak.
  EXPECT_EQ(trace.calls, (std::vector<std::string>{sig("OpenNamedEvent", name), sig("CloseNamedEvent", board.named)}));
  trace.calls.clear();
  // From here on the open yields no event, which is the failing case of the probe.
  board.named = nullptr;
  EXPECT_EQ(commands.ProbeNamedEvent(name), 0u);
  // With no event opened there is nothing to close, so the open must be the sole call; passing
  // null on to CloseNamedEvent would add a second entry.
  EXPECT_EQ(trace.calls, std::vector<std::string>{sig("OpenNamedEvent", name)});
}

}  // namespace
