// The genlock-phase and graphics-overlay operations over the card-type doubles: each operation's
// route by card type (the answers 0, 2, 4, 6 and 8), which outputs are copied on which paths, the
// CG hooks' arguments, the two logged setters and the CG frame operations.
#include <gmock/gmock.h>

#include <functional>
#include <string>

#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {
namespace {

using ::testing::ElementsAre;

using CgOverlayTest = FacadeTest;

// Written into an output before a getter runs. It differs from the 0 reported on refused routes
// and from the 1 and 3 the CG hooks supply, so an output still at 99 was not written.
constexpr uint32_t kUntouched = 99;

// One getter: its call, whether its output is copied on every path (else only after a call), and
// its answer when its target runs (the doubles keep the root's getters, which fail for the field
// phase and the control bit without a settings store).
struct Getter {
  const char* name;
  std::function<uint32_t(CIoAPI*, uint32_t*)> call;
  // True means a refused route still writes 0 to the output. False means the output keeps
  // kUntouched unless the target runs.
  bool always_copied;
  uint32_t called = IOAPI_OK;
};

// A row's answer where the target is called: the getter's own.
constexpr uint32_t C = 100;

// The enumerators index both the getters table and Row::answers, so the order here, there and in
// each row must match. A new column also needs the loop's upper bound moved.
enum Column { kPhase, kChromaOffset, kLockBit, kModeA, kModeB };

// Answers of each column's getters for a code with its card object present.
struct Row {
  uint32_t type;
  // C (100) is only a marker for "use the getter's own called value". Other numbers are compared
  // with the facade's answer as they stand.
  uint32_t answers[5];
};

TEST_F(CgOverlayTest, GettersFollowTheRouteTable) {
  // The inner array is two wide, so a column with a single getter lists it twice and simply runs
  // it twice.
  const Getter getters[][2] = {
      {{"GetLinePhase", [](CIoAPI* a, uint32_t* o) { return a->Io_GetLinePhase(o); }, true},
       {"GetFieldPhase", [](CIoAPI* a, uint32_t* o) { return a->Io_GetFieldPhase(o); }, true, IOAPI_ERROR_FAILED}},
      {{"GetChromaPhase", [](CIoAPI* a, uint32_t* o) { return a->Io_GetChromaPhase(7, o); }, true},
       {"GetCgHorizontalOffset", [](CIoAPI* a, uint32_t* o) { return a->Io_GetCgHorizontalOffset(o); }, true}},
      {{"GetDecoderLockMode", [](CIoAPI* a, uint32_t* o) { return a->Io_GetDecoderLockMode(o); }, false},
       {"GetCgControlBit", [](CIoAPI* a, uint32_t* o) { return a->Io_GetCgControlBit(o); }, false,
        IOAPI_ERROR_FAILED}},
      {{"GetCgModeA", [](CIoAPI* a, uint32_t* o) { return a->Io_GetCgModeA(o); }, false},
       {"GetCgModeA", [](CIoAPI* a, uint32_t* o) { return a->Io_GetCgModeA(o); }, false}},
      {{"GetCgModeB", [](CIoAPI* a, uint32_t* o) { return a->Io_GetCgModeB(o); }, false},
       {"GetCgModeB", [](CIoAPI* a, uint32_t* o) { return a->Io_GetCgModeB(o); }, false}},
  };
  // The 0x7170 board double's CG mode getters are the root's, which answer 0.
  const Row rows[] = {
      {0x7080, {C, 2, 2, 2, 2}}, {0x7170, {C, C, C, 4, 4}}, {0x6000, {C, 2, 2, 2, 2}},
      {0x6200, {C, 6, 2, 2, 2}}, {0x6300, {0, 2, 2, 2, 2}}, {0x6050, {C, C, C, C, C}},
      {0x6650, {C, C, C, C, 2}}, {0x2000, {6, 6, 2, 2, 2}}, {0x5000, {C, C, 2, 2, 2}},
      {0x5050, {C, C, C, C, C}}, {0x5510, {6, 6, 2, 2, 2}}, {kVirtualCardType, {2, 2, 2, 2, 2}},
  };
  for (const Row& row : rows) {
    CIoAPI* api = new CIoAPI(row.type, 0);
    for (int column = kPhase; column <= kModeB; ++column) {
      for (const Getter& g : getters[column]) {
        SCOPED_TRACE(::testing::Message() << std::hex << row.type << " " << g.name);
        Calls().clear();
        uint32_t out = kUntouched;
        const uint32_t answer = g.call(api, &out);
        // A 4 also counts as called: for 0x7170 the mode getter runs and answers 0, which the
        // facade turns into 4 after copying the output.
        const bool called = row.answers[column] == C || row.answers[column] == 4;
        EXPECT_EQ(answer, row.answers[column] == C ? g.called : row.answers[column]);
        // 0x6300 is the one type that answers success for the phases without reaching a target, so
        // the empty call list is checked as well as the 0.
        if (row.type == 0x6300 && column == kPhase) {
          EXPECT_EQ(out, 0u) << "nothing called, 0 reported";
          EXPECT_TRUE(Calls().empty());
        } else if (!called) {
          EXPECT_EQ(out, g.always_copied ? 0u : kUntouched);
          EXPECT_TRUE(Calls().empty());
        } else {
          EXPECT_NE(out, kUntouched) << "copied after the call";
        }
        // 0x7170 is left out because its getters are the board's inherited ones, which record
        // nothing. The other types go through kCgHooks: 0x6050 in column kModeA records
        // "Cg.GetCgModeA" and writes 3.
        if (called && (column == kModeA || column == kModeB) && row.type != 0x7170) {
          EXPECT_THAT(Calls(), ElementsAre(std::string("Cg.") + g.name));
          EXPECT_EQ(out, 3u);
        }
      }
    }
    delete api;
  }
}

TEST_F(CgOverlayTest, SettersReachTheirTargetsAndOnlyThePhasesLog) {
  CIoAPI* api = new CIoAPI(0x6050, 0);
  // Drops whatever building the facade logged or recorded, so the exact lists below hold only the
  // setters' own entries.
  lines_.clear();
  Calls().clear();
  EXPECT_EQ(api->Io_SetCgModeA(5), IOAPI_OK);
  EXPECT_EQ(api->Io_SetCgModeB(7), IOAPI_OK);
  EXPECT_THAT(Calls(), ElementsAre("Cg.SetCgModeA(5)", "Cg.SetCgModeB(7)"));
  EXPECT_EQ(api->Io_SetChromaPhase(3, 0x1FF), IOAPI_OK);
  EXPECT_EQ(api->Io_SetCgHorizontalOffset(300), IOAPI_ERROR_FAILED) << "the double has no FPGA map";
  EXPECT_EQ(api->Io_SetCgControlBit(2), IOAPI_OK);
  EXPECT_EQ(api->Io_SetDecoderLockMode(2), IOAPI_OK);
  // The six setters so far logged nothing. The two phase setters that follow log their names even
  // though both fail.
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(api->Io_SetLinePhase(600), IOAPI_ERROR_FAILED);
  EXPECT_EQ(api->Io_SetFieldPhase(600), IOAPI_ERROR_FAILED);
  EXPECT_THAT(lines_, ElementsAre("CIoAPI::Io_SetLinePhase", "CIoAPI::Io_SetFieldPhase"));
  // The hook still runs but now answers 0, which the facade must report as a failure rather than
  // as a missing route.
  AsFake(api->GetCardObject())->cgResult = 0;
  EXPECT_EQ(api->Io_SetCgModeA(1), IOAPI_ERROR_FAILED);
  delete api;
  // These types refuse mode B before any hook is reached. 0x6650 is the telling one, since the
  // route table lets its mode A through.
  for (uint32_t type : {0x6650u, 0x6000u, 0x5000u}) {
    SCOPED_TRACE(type);
    api = new CIoAPI(type, 0);
    Calls().clear();
    EXPECT_EQ(api->Io_SetCgModeB(1), IOAPI_ERROR_CARD_TYPE);
    EXPECT_TRUE(Calls().empty());
    delete api;
  }
  // 0x6300 accepts a line phase but keeps nothing: after setting 600 the getter still reports 0.
  api = new CIoAPI(0x6300, 0);
  EXPECT_EQ(api->Io_SetLinePhase(600), IOAPI_OK);
  uint32_t phase = kUntouched;
  EXPECT_EQ(api->Io_GetLinePhase(&phase), IOAPI_OK);
  EXPECT_EQ(phase, 0u);
  delete api;
}

TEST_F(CgOverlayTest, EmptySlotsAnswerEightExceptTheA7PhasesWhichAnswerTwo) {
  // Must be set before the facade is built, because the factory double then returns null and the
  // slot stays empty. FacadeTest::SetUp resets it for the next test.
  Factory().failCreate = true;
  for (uint32_t type : {0x6050u, 0x6000u, 0x5050u, 0x7080u}) {
    SCOPED_TRACE(type);
    CIoAPI* api = new CIoAPI(type, 0);
    uint32_t out = kUntouched;
    EXPECT_EQ(api->Io_GetLinePhase(&out), type == 0x7080 ? IOAPI_ERROR_CARD_TYPE : IOAPI_ERROR_NO_CARD);
    EXPECT_EQ(out, 0u);
    // 0x6000 and 0x7080 refuse the CG operations by type even with a card present, so an empty
    // slot would show nothing new for them.
    if (type != 0x6000 && type != 0x7080) {
      out = kUntouched;
      EXPECT_EQ(api->Io_GetCgModeA(&out), IOAPI_ERROR_NO_CARD);
      EXPECT_EQ(out, kUntouched);
      // The missing card is what gets reported here, even with a null frame.
      EXPECT_EQ(api->Io_WriteCgVideoFrame(nullptr, 10, 0), IOAPI_ERROR_NO_CARD);
      EXPECT_EQ(api->Io_GetCgPlaybackStatus(&out, 0), IOAPI_ERROR_NO_CARD);
      EXPECT_EQ(out, kUntouched);
    }
    delete api;
  }
}

TEST_F(CgOverlayTest, FrameWriteAndStatusByCardType) {
  // Sixteen bytes are enough although the calls name 6220800, because the hook records the size
  // and does not read the data.
  static uint8_t frame[16];
  struct Case {
    uint32_t type;
    // Expected answers. A write of 0 also means the row's type has CG hooks, which selects the
    // branch that checks the recorded calls.
    uint32_t write, status;
  } cases[] = {{0x6050, 0, 0}, {0x6650, 0, 0}, {0x5050, 0, 0}, {0x2000, 6, 6}, {0x5000, 6, 6}, {0x6000, 6, 6},
               {0x5610, 2, 2}, {0x6100, 2, 2}, {0x7080, 2, 2}, {kVirtualCardType, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.type);
    CIoAPI* api = new CIoAPI(c.type, 0);
    Calls().clear();
    uint32_t full = kUntouched;
    EXPECT_EQ(api->Io_WriteCgVideoFrame(frame, 6220800, 1), c.write);
    EXPECT_EQ(api->Io_GetCgPlaybackStatus(&full, 1), c.status);
    if (c.write == 0) {
      EXPECT_THAT(Calls(), ElementsAre("Cg.WriteCgVideoFrame(6220800,1)", "Cg.IsCgPlaybackFull(1)"));
      EXPECT_EQ(full, 1u);
      // Only the write follows cgResult; the full query's hook returns a fixed 1.
      AsFake(api->GetCardObject())->cgResult = 0;
      EXPECT_EQ(api->Io_WriteCgVideoFrame(frame, 6220800, 1), IOAPI_ERROR_FAILED);
    } else {
      EXPECT_TRUE(Calls().empty());
      EXPECT_EQ(full, kUntouched);
    }
    delete api;
  }
}

TEST_F(CgOverlayTest, RevevoZoFrameWriteTakesTheSizeAsStampAndRefusesAChannelPastItsCount) {
  CIoAPI* api = new CIoAPI(0x7170, 0);
  // One pair makes two records, audio then video, both on hardware channel 0. With that set-up
  // channel 2 is refused before anything is recorded, and channel 1 goes through.
  GiveAioChannels(AsFake(api->GetCardObject()), 1);
  static uint8_t frame[16];
  Calls().clear();
  EXPECT_EQ(api->Io_WriteCgVideoFrame(frame, 4321, 2), IOAPI_ERROR_PARAM);
  EXPECT_TRUE(Calls().empty());
  EXPECT_EQ(api->Io_WriteCgVideoFrame(frame, 4321, 1), IOAPI_OK);
  ASSERT_EQ(Calls().size(), 1u);
  // rfind with position 0 is a prefix test. The 4321 passed as the size shows up in the timestamp
  // place of the recorded call.
  EXPECT_EQ(Calls()[0].rfind("WriteOneVideoFrame(1,4321", 0), 0u) << Calls()[0];
  uint32_t full = kUntouched;
  EXPECT_EQ(api->Io_GetCgPlaybackStatus(&full, 0), IOAPI_OK);
  EXPECT_EQ(full, 1u) << "the double's status 2 is full";
  delete api;
}

}  // namespace
}  // namespace facadetest
