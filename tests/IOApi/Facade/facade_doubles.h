// Test doubles of the card classes the facade routes to: a card object with its board support and
// command facade, registered for every card-type code of the factory table, plus a fixture that
// captures the SDK logger's lines.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "CardSim/Bus/I2cBus.h"
#include "CardSim/Chips/Eeprom24c16.h"
#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CCardCommands.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Card/CardFactory.h"
#include "IOApi/Card/CgCommandHooks.h"
#include "IOApi/Card/TsCommandHooks.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Card/BaseCard.h"
#include "IOApi/Store/CBoardEeprom.h"
#include "IOApi/Core/SdkLogger.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/eeprom_bus_adapter.h"
#include "tests/support/kernel_fixture.h"

namespace facadetest {

using namespace iosdk;

// Calls the doubles saw, in order ("Open(0)", "VideoCaptureStart(3)", ...).
inline std::vector<std::string>& Calls() {
  // A static inside an inline function gives one list for the whole test program, so doubles and
  // hooks can record without a pointer to the fixture. FacadeTest::SetUp empties it before a test
  // body runs.
  static std::vector<std::string> calls;
  return calls;
}
// Entries are exact strings that tests compare, so changing a recorded name or its argument order
// breaks the expectations that spell it out.
inline void Record(const std::string& call) { Calls().push_back(call); }
// The uint32_t parameter makes a uint8_t print as a number instead of a character. It would cut a
// 64-bit value, which is why the timestamps below use std::to_string directly.
inline std::string Arg(uint32_t v) { return std::to_string(v); }

// The settings store every board-support double reads and writes its settings bytes through (null:
// the board has none).
inline CBoardEeprom*& SettingsStore() {
  // Returned by reference so that a fixture can assign it. It does not own the store:
  // SettingsFacadeTest sets it, clears it and deletes the object.
  static CBoardEeprom* store = nullptr;
  return store;
}

// Stands in for a card's board support. An override records its call, fills its outputs from the
// public fields and answers one of the result fields, so a test steers the facade by setting
// fields beforehand. Operations not overridden keep the behaviour of CBoardSupport and leave no
// entry in the call list.
class FakeBoardSupport : public CBoardSupport {
 public:
  // 1 counts as success for the recorded operations; a test sets 0 to make them fail.
  uint32_t result = 1;            // answer of the recorded operations
  // Kept apart from result so that the reset can fail while the other operations go on succeeding.
  uint32_t resetResult = 1;       // ResetChannelSettings
  uint32_t reportedType = 0;      // GetCardType writes it
  // Starts at 0, unlike result, and is answered by a separate group of channel operations, so
  // changing one group leaves the other alone.
  uint32_t passResult = 0;        // per-channel pass-throughs
  // One value serves many getters. A test that needs two of them to differ has to change it
  // between the calls.
  uint32_t value = 0;             // written by getters
  uint32_t getCardTypeResult = 1;

  uint32_t SetHardwareContext(void* a, void* b) override {
    Record("SetHardwareContext");
    // Both pointers are kept only for tests to compare; the double does not use them.
    lastHardware = a;
    lastContext = b;
    return result;
  }
  uint32_t GetCardType(uint32_t* type) override {
    Record("GetCardType");
    *type = reportedType;
    return getCardTypeResult;
  }
  uint32_t OpenCardFinish() override {
    // The answer is fixed at 1, so this step cannot be made to fail through result.
    Record("OpenCardFinish");
    return 1;
  }
  uint32_t ResetChannelSettings() override {
    Record("ResetChannelSettings");
    return resetResult;
  }
  uint32_t RestoreDefault() override {
    // The "Board" prefix tells this call from the "CommandsRestoreDefault" that FakeCommands
    // records for the same operation.
    Record("BoardRestoreDefault");
    return result;
  }
  // 77 is a marker, not a real event. The card-class hook hands out 66 and InitialFieldEvent 55,
  // so the handle a test receives shows which route produced it.
  uint32_t GetFieldInterruptEvent(HANDLE* event, LPCWSTR) override {
    Record("BoardGetFieldInterruptEvent");
    *event = reinterpret_cast<HANDLE>(static_cast<intptr_t>(77));
    return result;
  }
  uint32_t GetFpgaStatusWord(uint32_t* word) override {
    Record("GetFpgaStatusWord");
    *word = value;
    return result;
  }
  uint32_t GetVideoMode(uint32_t* mode, uint32_t side) override {
    Record("GetVideoMode(" + Arg(side) + ")");
    *mode = value;
    return result;
  }
  // The second output is 9 here and 5 in GetVideoModeEx, so the value reveals which of the two
  // queries supplied it.
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel, uint32_t* second) override {
    Record("GetCapVideoMode(" + Arg(channel) + ")");
    *mode = value;
    *second = 9;
    return result;
  }
  uint32_t GetPlayVideoMode(uint32_t* mode, uint32_t channel) override {
    Record("GetPlayVideoMode(" + Arg(channel) + ")");
    // Samples the watched word at the moment of this call. A test points secondWatch at an output
    // and learns from secondSeenByPlay what that output held before the play mode was read; 0xDEAD
    // means nothing was watched.
    secondSeenByPlay = secondWatch ? *secondWatch : 0xDEAD;
    *mode = value;
    return result;
  }
  uint32_t GetVideoModeEx(uint32_t* mode, uint32_t side, uint32_t* second) override {
    Record("GetVideoModeEx(" + Arg(side) + ")");
    *mode = value;
    *second = 5;
    return result;
  }
  // Recorded as "GetSupportedPixelFormats", which is the string tests must look for. One entry is
  // written without looking at maxCount, so the list needs room for at least one word.
  uint32_t GetInputCapability(uint32_t* list, uint32_t maxCount, uint32_t* count) override {
    Record("GetSupportedPixelFormats(" + Arg(maxCount) + ")");
    list[0] = 8;
    *count = 1;
    return passResult;
  }
  uint32_t GetHwColorSpace(uint32_t channel, uint32_t* format, uint32_t source, uint32_t current) override {
    Record("GetHwColorSpace(" + Arg(channel) + "," + Arg(source) + "," + Arg(current) + ")");
    *format = value;
    return passResult;
  }
  uint32_t SetHwColorSpace(uint32_t channel, uint32_t format) override {
    Record("SetHwColorSpace(" + Arg(channel) + "," + Arg(format) + ")");
    return passResult;
  }
  uint32_t StepAutoSource(uint32_t channel, uint32_t source) override {
    Record("StepAutoSource(" + Arg(channel) + "," + Arg(source) + ")");
    return passResult;
  }
  uint32_t ResetAutoSource(uint32_t channel) override {
    Record("ResetAutoSource(" + Arg(channel) + ")");
    return passResult;
  }
  uint32_t SetAutoSourceFlag(uint32_t channel, uint32_t flag) override {
    Record("SetAutoSourceFlag(" + Arg(channel) + "," + Arg(flag) + ")");
    return passResult;
  }
  void SetAutoSourceState(uint32_t channel) override { Record("SetAutoSourceState(" + Arg(channel) + ")"); }
  // Goes through Write, so it answers result and respects the writes switch, while the capture
  // queries below answer passResult and write regardless.
  uint32_t GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override {
    return Write("GetVideoPlaybackBufferfullNumber(" + Arg(channel) + ")", count, value);
  }
  uint32_t GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t channel) override {
    return Write("GetAudioPlaybackBufferfullNumber(" + Arg(channel) + ")", count, value);
  }
  uint32_t IsVideoCaptureReady(uint32_t channel, uint32_t* ready) override {
    Record("IsVideoCaptureReady(" + Arg(channel) + ")");
    *ready = value;
    return passResult;
  }
  // Recorded as "GetVideoCaptureFilledCount" rather than under the method's own name.
  uint32_t BoardFunction206(uint32_t channel, uint32_t* count) override {
    Record("GetVideoCaptureFilledCount(" + Arg(channel) + ")");
    *count = value;
    return passResult;
  }
  // Leaves no entry in the call list; only its answer can be observed.
  uint32_t BoardFunction216() override { return passResult; }
  // Writes 1 and 3 whatever passResult is, and records nothing. The two differing numbers expose
  // swapped outputs.
  uint32_t BoardFunction218(uint32_t* first, uint32_t* second) override {
    *first = 1;
    *second = 3;
    return passResult;
  }
  uint32_t CleanSdram() override {
    Record("BoardCleanSdram");
    return 1;
  }

  // ---- video modes, user data, versions, relays, status, sync, sources, outputs, flags, time
  uint32_t VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) override {
    // Recorded before the store is asked, so the entry exists even when the store refuses the
    // range.
    Record("VerifyUserData(" + Arg(offset) + "," + Arg(length) + ")");
    // With a settings store the user area is the EEPROM's.
    return eeprom ? eeprom->VerifyUserData(offset, bytes, length) : result;
  }
  uint32_t SetUserData(uint32_t offset, uint8_t byte) override {
    Record("SetUserData(" + Arg(offset) + "," + Arg(byte) + ")");
    // Uses the eeprom member, not SettingsStore(). The two are separate pointers, so a test that
    // wants user data to persist must set this member itself; otherwise the byte is dropped and
    // result is answered.
    return eeprom ? eeprom->WriteUserData(offset, &byte, 1) : result;
  }
  uint32_t GetSerialNumber(uint32_t* serial) override { return Write("GetSerialNumber", serial, value); }
  // Overload without the second output. It records the same text as the three-argument one, so the
  // call list alone cannot tell which was used.
  uint32_t GetCapVideoMode(uint32_t* mode, uint32_t channel) override {
    return Write("GetCapVideoMode(" + Arg(channel) + ")", mode, value);
  }
  uint32_t SetCapVideoMode(uint32_t mode, uint32_t channel, uint32_t flag) override {
    return Call("SetCapVideoMode(" + Arg(mode) + "," + Arg(channel) + "," + Arg(flag) + ")");
  }
  uint32_t SetPlayVideoMode(uint32_t mode, uint32_t channel) override {
    return Call("SetPlayVideoMode(" + Arg(mode) + "," + Arg(channel) + ")");
  }
  uint32_t GetBoardVersion(uint32_t* v) override { return Write("GetBoardVersion", v, value); }
  uint32_t GetFpgaVersion(uint32_t* v) override { return Write("GetFpgaVersion", v, value); }
  uint32_t GetDriverVersion(uint32_t* v) override { return Write("GetDriverVersion", v, value); }
  uint32_t GetVideoRelay(uint32_t index, uint32_t* mode) override {
    return Write("GetVideoRelay(" + Arg(index) + ")", mode, value);
  }
  uint32_t GetAudioRelay(uint32_t index, uint32_t* mode) override {
    return Write("GetAudioRelay(" + Arg(index) + ")", mode, value);
  }
  uint32_t SetAudioRelay(uint32_t index, uint32_t on) override {
    return Call("SetAudioRelay(" + Arg(index) + "," + Arg(on) + ")");
  }
  // The parameter hides the member of the same name, so this-> is needed to pass the stored board
  // code and not the pointer.
  uint32_t GetSyncMode(uint32_t* code) override { return Write("GetSyncMode", code, this->code); }
  uint32_t SetSyncMode(uint32_t code) override { return Call("SetSyncMode(" + Arg(code) + ")"); }
  // The second output becomes 4 even when writes is false, because only the first one goes through
  // Write.
  uint32_t GetOutputSyncType(uint32_t* type, uint32_t* second, uint32_t third) override {
    *second = 4;
    return Write("GetOutputSyncType(" + Arg(third) + ")", type, code);
  }
  uint32_t SetOutputSyncType(uint32_t type, uint32_t second) override {
    return Call("SetOutputSyncType(" + Arg(type) + "," + Arg(second) + ")");
  }
  // Reports 1 for the single source equal to lockedCode and 0 for the rest. With lockedCode 5,
  // source 5 reads 1 and source 4 reads 0, which lets a test steer a search over the inputs.
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override {
    return Write("GetVideoInputStatus(" + Arg(source) + ")", status, source == lockedCode ? 1u : 0u);
  }
  uint32_t GetVideoSource(uint32_t hw, uint32_t* source) override {
    return Write("GetVideoSource(" + Arg(hw) + ")", source, code);
  }
  // The two overloads record different argument counts, "(hw,source,manual)" against
  // "(hw,source)", so a test can tell which one the facade chose.
  uint32_t SetVideoSource(uint32_t hw, uint32_t source, uint32_t manual) override {
    return Call("SetVideoSource(" + Arg(hw) + "," + Arg(source) + "," + Arg(manual) + ")");
  }
  uint32_t SetVideoSource(uint32_t hw, uint32_t source) override {
    return Call("SetVideoSource(" + Arg(hw) + "," + Arg(source) + ")");
  }
  uint32_t GetAudioSource(uint32_t hw, uint32_t* source) override {
    return Write("GetAudioSource(" + Arg(hw) + ")", source, code);
  }
  uint32_t SetAudioSource(uint32_t hw, uint32_t source) override {
    return Call("SetAudioSource(" + Arg(hw) + "," + Arg(source) + ")");
  }
  // Ignores the slot index when answering: every index gets the same code. FakeCommands has
  // separate codes per slot.
  uint32_t GetVideoOutput(uint32_t hw, uint32_t index, uint32_t* output) override {
    return Write("GetVideoOutput(" + Arg(hw) + "," + Arg(index) + ")", output, code);
  }
  uint32_t SetVideoOutput(uint32_t hw, uint32_t output) override {
    return Call("SetVideoOutput(" + Arg(hw) + "," + Arg(output) + ")");
  }
  // One flag is shared by all channels. A byte stored for channel 0 is also read back for channel
  // 3, and only the recorded channel number tells them apart.
  uint32_t SetStoredByte63(uint32_t channel, uint8_t v) override {
    channelFlag = v;
    return Call("SetStoredByte63(" + Arg(channel) + "," + Arg(v) + ")");
  }
  uint32_t SetStoredByte64(uint8_t v) override {
    cardFlag = v;
    return Call("SetStoredByte64(" + Arg(v) + ")");
  }
  // Returns what SetStoredByte63 kept last, or the initial 1 if nothing was stored.
  uint32_t GetStoredByte65(uint32_t channel, uint8_t* v) override {
    *v = channelFlag;
    return Call("GetStoredByte65(" + Arg(channel) + ")");
  }
  uint32_t GetStoredByte66(uint8_t* v) override {
    *v = cardFlag;
    return Call("GetStoredByte66");
  }
  uint32_t EnableVideoLoopback(uint32_t hw) override { return Call("EnableVideoLoopback(" + Arg(hw) + ")"); }
  uint32_t DisableVideoLoopback(uint32_t hw) override { return Call("DisableVideoLoopback(" + Arg(hw) + ")"); }
  // 4242 marks the board route. The card-class hooks answer 5151 and 6161, so the time itself
  // names the route taken.
  uint32_t GetCardTime(uint64_t* time) override {
    *time = 4242;
    return Call("BoardGetCardTime");
  }

  // Separate from value so that a board code and a plain reading can be set to different numbers
  // in one test.
  uint32_t code = 0;                   // board code the source, sync and output getters write
  // The default matches no ordinary input code, so no source reports lock until a test picks one.
  uint32_t lockedCode = 0xFFFFFFFF;    // the one input code that reports lock
  // False makes the getters built on Write succeed without touching their output. Getters built on
  // Get, and those that assign directly, write all the same.
  bool writes = true;                  // getters write their value
  uint8_t cardFlag = 1;
  uint8_t channelFlag = 1;
  // Not owned. While it is null the user-data operations only record and answer result.
  CBoardEeprom* eeprom = nullptr;      // settings store of the user-data operations

  // ---- picture controls: "name(decoder,...)", the value written to getters' outputs
  uint32_t GetVideoInputContrast(uint32_t d, uint32_t* v, uint32_t hw) override {
    return Get("GetVideoInputContrast(" + Arg(d) + "," + Arg(hw) + ")", v);
  }
  uint32_t GetVideoInputBrightness(uint32_t d, uint32_t* v, uint32_t hw) override {
    return Get("GetVideoInputBrightness(" + Arg(d) + "," + Arg(hw) + ")", v);
  }
  uint32_t GetVideoInputHue(uint32_t d, uint32_t* v, uint32_t hw) override {
    return Get("GetVideoInputHue(" + Arg(d) + "," + Arg(hw) + ")", v);
  }
  uint32_t GetVideoInputSaturation(uint32_t d, uint32_t* v) override {
    return Get("GetVideoInputSaturation(" + Arg(d) + ")", v);
  }
  uint32_t GetVideoInputSaturationEx(uint32_t d, uint32_t sub, uint32_t* v, uint32_t hw) override {
    return Get("GetVideoInputSaturationEx(" + Arg(d) + "," + Arg(sub) + "," + Arg(hw) + ")", v);
  }
  // All four arguments go into the entry, including the last two, so a test can check what the
  // facade derived for them and not only the value it passed on.
  uint32_t SetVideoInputContrast(uint32_t d, uint32_t v, uint32_t hw, uint32_t hdmi) override {
    return Set("SetVideoInputContrast(" + Arg(d) + "," + Arg(v) + "," + Arg(hw) + "," + Arg(hdmi) + ")");
  }
  uint32_t SetVideoInputBrightness(uint32_t d, uint32_t v, uint32_t hw, uint32_t hdmi) override {
    return Set("SetVideoInputBrightness(" + Arg(d) + "," + Arg(v) + "," + Arg(hw) + "," + Arg(hdmi) + ")");
  }
  uint32_t SetVideoInputHue(uint32_t d, uint32_t v, uint32_t hw, uint32_t hdmi) override {
    return Set("SetVideoInputHue(" + Arg(d) + "," + Arg(v) + "," + Arg(hw) + "," + Arg(hdmi) + ")");
  }
  uint32_t SetVideoInputSaturation(uint32_t d, uint32_t v, uint32_t hdmi) override {
    return Set("SetVideoInputSaturation(" + Arg(d) + "," + Arg(v) + "," + Arg(hdmi) + ")");
  }
  uint32_t SetVideoInputSaturationEx(uint32_t d, uint32_t sub, uint32_t v, uint32_t hw, uint32_t hdmi) override {
    return Set("SetVideoInputSaturationEx(" + Arg(d) + "," + Arg(sub) + "," + Arg(v) + "," + Arg(hw) + "," +
               Arg(hdmi) + ")");
  }

  // ---- CG, loop-back and video output
  uint32_t PulseCgControl() override { return Set("BoardPulseCgControl"); }
  // The "Board" prefix separates this from "CmdGetCgControlState", the same query through the
  // command facade.
  uint32_t GetCgControlState(uint32_t* state) override { return Get("BoardGetCgControlState", state); }
  // Answers loopModeResult, which starts at 0, so this operation fails by default while its
  // neighbours succeed.
  uint32_t SetOutputLoopMode(uint32_t ch, uint8_t enable) override {
    Record("SetOutputLoopMode(" + Arg(ch) + "," + Arg(enable) + ")");
    return loopModeResult;
  }
  uint32_t SetLoopBackMode(uint8_t enable) override { return Set("SetLoopBackMode(" + Arg(enable) + ")"); }
  // The value is cut to a byte: 256 would read back as 0.
  uint32_t GetLoopBackMode(uint8_t* enable) override {
    Record("GetLoopBackMode");
    *enable = static_cast<uint8_t>(value);
    return result;
  }
  // Recorded as "GetStoredLoopBackMode". The byte comes from the shared settings store, not from
  // value.
  uint32_t GetStoredByte104(uint32_t ch, uint32_t* v) override {
    Record("GetStoredLoopBackMode(" + Arg(ch) + ")");
    uint8_t byte = 0;
    // The channel forms the high part of the address and 237 the offset inside it: channel 2 reads
    // address 2 * 256 + 237 = 749. Without a store, or when the read fails, the answer is 1 and
    // the output is left as it was.
    if (SettingsStore() == nullptr || SettingsStore()->ReadBytes((ch << 8) | 237, &byte, 1) == 0) return 1;
    *v = byte;
    return result;
  }
  // This and the next two are recorded under descriptive names, so a search for the numbered
  // method names will not find the tests' expectations.
  uint32_t BoardFunction141() override { return Set("CheckVideoOutput"); }
  uint32_t BoardFunction142() override { return Set("IsVideoOutputChanged"); }
  uint32_t BoardFunction143() override { return Set("ResetVideoOutput"); }

  // ---- mode descriptor and measured input
  uint32_t GetVideoModeInfo(uint32_t mode, uint32_t channel, VideoModeInfo* out) override {
    Record("BoardGetVideoModeInfo(" + Arg(mode) + "," + Arg(channel) + ")");
    // Only these two fields are set, to recognisable numbers, and the answer is 0. The rest of the
    // structure keeps what the caller had in it.
    out->width = 111;
    out->not_sd_television = 7;
    return 0;
  }
  uint32_t GetInputVideoFormat(uint32_t ch, uint32_t* w, uint32_t* h, uint8_t* rate, uint32_t* interlaced) override {
    Record("GetInputVideoFormat(" + Arg(ch) + ")");
    // With measured off the call fails before any output is written, so a caller sees its own
    // initial values.
    if (!measured) return 0;
    *w = measuredWidth;
    *h = measuredHeight;
    *rate = measuredRate;
    *interlaced = 0;
    return 1;
  }

  // ---- card-parameter operations
  uint32_t SetCaptureModeRegister(uint32_t ch, uint32_t v) override {
    // The set is only recorded. GetCaptureModeRegister keeps returning value, so a write followed
    // by a read does not round-trip.
    return Set("SetCaptureModeRegister(" + Arg(ch) + "," + Arg(v) + ")");
  }
  uint32_t GetCaptureModeRegister(uint32_t ch, uint32_t* v) override {
    return Get("GetCaptureModeRegister(" + Arg(ch) + ")", v);
  }
  uint32_t SetPlaybackModeRegister(uint32_t ch, uint32_t v) override {
    return Set("SetPlaybackModeRegister(" + Arg(ch) + "," + Arg(v) + ")");
  }
  // Recorded as "GetSyncLockState". The lock state is the return value itself, so syncLock 0 means
  // unlocked and not a failed query.
  uint32_t ForwardChip55() override {
    Record("GetSyncLockState");
    return syncLock;
  }
  uint32_t FlushSettingsCache() override { return Set("FlushSettingsCache"); }
  // Answers what the store answers and ignores result. Without a store it answers 0, so tests of
  // stored settings need SettingsFacadeTest.
  uint32_t WriteSettingByte(uint32_t address, uint8_t* buffer, uint32_t length) override {
    Record("WriteSettingByte(" + Arg(address) + "," + Arg(length) + ")");
    return SettingsStore() ? SettingsStore()->WriteBytes(address, buffer, length) : 0;
  }
  // The buffer stays untouched when there is no store; only the 0 answer tells the caller.
  uint32_t ReadSettingByte(uint32_t address, uint8_t* buffer, uint32_t length) override {
    Record("ReadSettingByte(" + Arg(address) + "," + Arg(length) + ")");
    return SettingsStore() ? SettingsStore()->ReadBytes(address, buffer, length) : 0;
  }
  // Recorded as "SetInputChannelEnable", the counterpart of the output version below.
  uint32_t SetChannelEnableA(uint32_t ch, uint32_t on) override {
    return Set("SetInputChannelEnable(" + Arg(ch) + "," + Arg(on) + ")");
  }
  uint32_t SetOutputChannelEnable(uint32_t ch, uint32_t on) override {
    return Set("SetOutputChannelEnable(" + Arg(ch) + "," + Arg(on) + ")");
  }
  // Recorded as "SetDmaEnable" with the value first and the channel second, the same order as the
  // parameters.
  uint32_t ReservedFunction191(uint32_t v, uint32_t ch) override {
    return Set("SetDmaEnable(" + Arg(v) + "," + Arg(ch) + ")");
  }
  uint32_t ReservedFunction199(uint32_t* record) override {
    Record("GetChannelWindow(" + Arg(record[0]) + ")");
    // Word 0 of the record is the channel going in and words 1 to 4 are the window coming out, so
    // the caller's buffer must hold five words.
    for (int i = 0; i < 4; ++i) record[1 + i] = window[i];
    return result;
  }
  // Records all five words but does not update window. Reading the window afterwards still gives
  // what the test put there.
  uint32_t ReservedFunction200(uint32_t* record) override {
    Record("SetChannelWindow(" + Arg(record[0]) + "," + Arg(record[1]) + "," + Arg(record[2]) + "," + Arg(record[3]) +
           "," + Arg(record[4]) + ")");
    return result;
  }
  // Recorded as "SetPllDivider".
  uint32_t ForwardDecoder59(uint32_t d, uint32_t v) override {
    return Set("SetPllDivider(" + Arg(d) + "," + Arg(v) + ")");
  }
  uint32_t GetSignatureWord(uint32_t* marker) override {
    Record("GetUserTableMarker");
    uint8_t bytes[4] = {};
    // The four bytes at 136 to 139 are joined lowest first: 01 02 03 04 gives 0x04030201. The cast
    // keeps the shift of the top byte out of the sign bit. If the read fails or there is no store,
    // the marker is left alone and the answer is still 1.
    if (SettingsStore() && SettingsStore()->ReadBytes(136, bytes, 4))
      *marker = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
    return 1;
  }
  uint32_t GetTableByte(uint32_t index, uint8_t* v) override {
    Record("GetUserTableByte(" + Arg(index) + ")");
    // The table covers 32 bytes at addresses 140 to 171, right behind the marker. An index of 32
    // or more leaves the output unchanged and still answers 1, so a caller cannot detect it from
    // the answer.
    if (index < 32 && SettingsStore()) SettingsStore()->ReadBytes(140 + index, v, 1);
    return 1;
  }
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override {
    // The device is part of this entry, while the command facade's version records only selector
    // and count.
    Record("BoardChipRegisterAccess(" + Arg(request->uiSelector) + "," + Arg(request->uiDevice) + "," + Arg(count) +
           ")");
    // Only the first request gets a result, even when count is larger.
    request->uiResult = chipResult;
    return result;
  }

  // Answer of SetOutputLoopMode alone.
  uint32_t loopModeResult = 0;
  uint32_t syncLock = 1;
  // Returned by ReservedFunction199; a test fills it, the set operation does not.
  uint32_t window[4] = {0, 0, 0, 0};
  uint32_t chipResult = 0;
  bool measured = true;
  // The defaults describe a 1280 by 720 input at rate 60, reported as not interlaced.
  uint32_t measuredWidth = 1280;
  uint32_t measuredHeight = 720;
  uint8_t measuredRate = 60;
  void* lastHardware = nullptr;
  void* lastContext = nullptr;
  // Must point at a word that is still alive when GetPlayVideoMode runs, since it is read at that
  // moment.
  uint32_t* secondWatch = nullptr;
  uint32_t secondSeenByPlay = 0;

 private:
  // Writes value on every call, even when writes is false or result says failure.
  uint32_t Get(const std::string& call, uint32_t* out) {
    Record(call);
    *out = value;
    return result;
  }
  uint32_t Set(const std::string& call) {
    Record(call);
    return result;
  }
  uint32_t Call(const std::string& call) {
    Record(call);
    return result;
  }
  uint32_t Write(const std::string& call, uint32_t* out, uint32_t v) {
    Record(call);
    // The switch lets a test check what the facade reports when a getter answers success but fills
    // nothing in.
    if (writes) *out = v;
    return result;
  }
};

// Stands in for the command facade that sits on top of a board support. It works like the board
// double but has its own result, value and code, so a test can give the two layers different
// answers and see which one the facade used. The user-data operations pass on to the board double,
// so their data lives in one place.
class FakeCommands : public CCardCommands {
 public:
  // The board pointer goes to the base class, and the user-data operations below reach it through
  // m_pBoardSupport. The board must therefore live at least as long as this object.
  explicit FakeCommands(CBoardSupport* board) : CCardCommands(nullptr, board) {}
  uint32_t result = 1;
  // At the default 2 the CG playback query of type 0x7170 reports full.
  uint32_t status = 2;           // written by the buffer-status queries
  uint32_t reportedType = 0;

  uint32_t VideoCaptureStart(uint32_t hw) override { return Call("VideoCaptureStart(" + Arg(hw) + ")"); }
  uint32_t VideoCaptureStop(uint32_t hw) override { return Call("VideoCaptureStop(" + Arg(hw) + ")"); }
  uint32_t AudioCaptureStart(uint32_t hw) override { return Call("AudioCaptureStart(" + Arg(hw) + ")"); }
  uint32_t AudioCaptureStop(uint32_t hw) override { return Call("AudioCaptureStop(" + Arg(hw) + ")"); }
  // The entry lists the hardware channel first, the reverse of the parameters: type 3 on channel 1
  // is recorded as "(1,3)". SetVideoPlaybackFrameType does the same.
  uint32_t SetVideoCaptureFrameType(uint32_t type, uint32_t hw) override {
    return Call("SetVideoCaptureFrameType(" + Arg(hw) + "," + Arg(type) + ")");
  }
  uint32_t GetAudioCaptureBufferStatus(uint32_t hw, uint32_t* s) override {
    *s = status;
    return Call("GetAudioCaptureBufferStatus(" + Arg(hw) + ")");
  }
  uint32_t GetVideoCaptureBufferStatus(uint32_t hw, uint32_t* s) override {
    *s = status;
    return Call("GetVideoCaptureBufferStatus(" + Arg(hw) + ")");
  }
  // Only the timestamp is produced, 1234 for video and 4321 for audio; the frame buffer is not
  // written.
  uint32_t ReadOneVideoFrame(uint32_t hw, uint64_t* ts, uint8_t*) override {
    *ts = 1234;
    return Call("ReadOneVideoFrame(" + Arg(hw) + ")");
  }
  uint32_t ReadOneAudioFrame(uint32_t hw, uint64_t* ts, uint8_t*) override {
    *ts = 4321;
    return Call("ReadOneAudioFrame(" + Arg(hw) + ")");
  }
  // Reads this object's own reportedType, not the board's, so the two sources of the card type can
  // be made to disagree.
  uint32_t GetCardType(uint32_t* type) override {
    Record("CommandsGetCardType");
    *type = reportedType;
    return 1;
  }
  uint32_t RestoreDefault() override { return Call("CommandsRestoreDefault"); }
  // 55 marks an event that came from the command facade and cannot be waited on.
  uint32_t InitialFieldEvent(LPCWSTR, HANDLE* event) override {
    *event = reinterpret_cast<HANDLE>(static_cast<intptr_t>(55));
    return Call("InitialFieldEvent");
  }
  uint32_t CloseFieldEvent(HANDLE) override { return Call("CloseFieldEvent"); }
  uint32_t WaitField(uint32_t* state) override {
    *state = 3;
    return Call("WaitField");
  }
  uint32_t WriteOneVideoFrame(uint32_t hw, uint64_t ts, uint8_t*) override {
    // The timestamp is 64 bits wide, so it is printed with std::to_string; Arg would drop the
    // upper half.
    return Call("WriteOneVideoFrame(" + Arg(hw) + "," + std::to_string(ts) + ")");
  }
  uint32_t GetVideoPlaybackBufferStatus(uint32_t hw, uint32_t* s) override {
    *s = status;
    return Call("GetVideoPlaybackBufferStatus(" + Arg(hw) + ")");
  }
  uint32_t GetAudioPlaybackBufferStatus(uint32_t hw, uint32_t* s) override {
    *s = status;
    return Call("GetAudioPlaybackBufferStatus(" + Arg(hw) + ")");
  }
  uint32_t SetVideoPlaybackFrameType(uint32_t type, uint32_t hw) override {
    return Call("SetVideoPlaybackFrameType(" + Arg(hw) + "," + Arg(type) + ")");
  }
  uint32_t WriteOneAudioFrame(uint32_t hw, uint64_t ts, uint8_t*) override {
    return Call("WriteOneAudioFrame(" + Arg(hw) + "," + std::to_string(ts) + ")");
  }
  // Flushing changes no state: the status queries keep returning the same status field.
  uint32_t FlushVideoPlaybackBuffer(uint32_t hw) override { return Call("FlushVideoPlaybackBuffer(" + Arg(hw) + ")"); }
  uint32_t FlushAudioPlaybackBuffer(uint32_t hw) override { return Call("FlushAudioPlaybackBuffer(" + Arg(hw) + ")"); }
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t channel, uint64_t* time) override {
    *time = 999;
    return Call("GetVideoPlaybackFrameBeginTimeStamp(" + Arg(channel) + ")");
  }

  // ---- the operations the facade's routes of older types reach ("Cmd." calls)
  uint32_t VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) override {
    // One call leaves two entries, this "Cmd." one and then the board double's own, so an expected
    // list must name both in that order.
    Record("Cmd.VerifyUserData(" + Arg(offset) + "," + Arg(length) + ")");
    return m_pBoardSupport->VerifyUserData(offset, length, bytes);
  }
  uint32_t SetUserData(uint32_t offset, uint8_t v) override {
    Record("Cmd.SetUserData(" + Arg(offset) + "," + Arg(v) + ")");
    // Forwards instead of answering result, so a failure has to be set on the board double or come
    // from its store.
    return m_pBoardSupport->SetUserData(offset, v);
  }
  // Unlike the board double's helper, Write here has no switch and fills the output on every call.
  uint32_t GetSerialNumber(uint32_t* v) override { return Write("Cmd.GetSerialNumber", v, value); }
  uint32_t GetVideoMode(uint32_t* mode, uint32_t side) override {
    return Write("Cmd.GetVideoMode(" + Arg(side) + ")", mode, value);
  }
  uint32_t GetVideoStandard(uint32_t* mode) override { return Write("Cmd.GetVideoStandard", mode, value); }
  uint32_t SetVideoMode(uint32_t mode, uint32_t side) override {
    // Side 0 has its own answer. With side0Result 0 and result 1, setting side 0 fails and side 1
    // succeeds, which shows how the facade handles a half-done change.
    return Call("Cmd.SetVideoMode(" + Arg(mode) + "," + Arg(side) + ")", side == 0 ? side0Result : result);
  }
  uint32_t SetVideoStandard(uint32_t mode) override { return Call("Cmd.SetVideoStandard(" + Arg(mode) + ")"); }
  uint32_t GetBoardVersion(uint32_t* v) override { return Write("Cmd.GetBoardVersion", v, value); }
  uint32_t GetFpgaVersion(uint32_t* v) override { return Write("Cmd.GetFpgaVersion", v, value); }
  uint32_t GetDriverVersion(uint32_t* v) override { return Write("Cmd.GetDriverVersion", v, value); }
  uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) override {
    // Set before the answer is decided, so the result word is filled even when result is 0.
    request->uiResult = chipResult;
    return Call("Cmd.ChipRegisterAccess(" + Arg(request->uiSelector) + "," + Arg(count) + ")");
  }
  uint32_t GetVideoRelayMode(uint32_t index, uint32_t* mode) override {
    return Write("Cmd.GetVideoRelayMode(" + Arg(index) + ")", mode, value);
  }
  uint32_t SetVideoRelayMode(uint32_t index, uint32_t mode) override {
    return Call("Cmd.SetVideoRelayMode(" + Arg(index) + "," + Arg(mode) + ")");
  }
  uint32_t GetAudioRelayMode(uint32_t index, uint32_t* mode) override {
    return Write("Cmd.GetAudioRelayMode(" + Arg(index) + ")", mode, value);
  }
  uint32_t SetAudioRelayMode(uint32_t index, uint32_t mode) override {
    return Call("Cmd.SetAudioRelayMode(" + Arg(index) + "," + Arg(mode) + ")");
  }
  uint32_t GetSyncSource(uint32_t* code) override { return Write("Cmd.GetSyncSource", code, this->code); }
  uint32_t SetSyncSource(uint32_t code) override { return Call("Cmd.SetSyncSource(" + Arg(code) + ")"); }
  uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) override {
    // kEveryCode makes all sources report lock; any other setting locks at most one.
    const bool locked = source == lockedCode || lockedCode == kEveryCode;
    return Write("Cmd.GetVideoInputStatus(" + Arg(source) + ")", status, locked ? 1u : 0u);
  }
  uint32_t GetVideoSource(uint32_t hw, uint32_t* source) override {
    return Write("Cmd.GetVideoSource(" + Arg(hw) + ")", source, code);
  }
  uint32_t SetVideoSource(uint32_t hw, uint32_t source) override {
    return Call("Cmd.SetVideoSource(" + Arg(hw) + "," + Arg(source) + ")");
  }
  uint32_t GetAudioSource(uint32_t hw, uint32_t* source) override {
    return Write("Cmd.GetAudioSource(" + Arg(hw) + ")", source, code);
  }
  uint32_t SetAudioSource(uint32_t hw, uint32_t source) override {
    return Call("Cmd.SetAudioSource(" + Arg(hw) + "," + Arg(source) + ")");
  }
  uint32_t GetVideoOutput(uint32_t hw, uint32_t index, uint32_t* output) override {
    Record("Cmd.GetVideoOutput(" + Arg(hw) + "," + Arg(index) + ")");
    *output = slotCodes[index & 3];
    return slotResults[index & 3];
  }
  uint32_t SetVideoOutput(uint32_t hw, uint32_t output) override {
    return Call("Cmd.SetVideoOutput(" + Arg(hw) + "," + Arg(output) + ")");
  }
  uint32_t GetAudioOutput(uint32_t hw, uint32_t index, uint32_t* output) override {
    Record("Cmd.GetAudioOutput(" + Arg(hw) + "," + Arg(index) + ")");
    *output = slotCodes[index & 3];
    return slotResults[index & 3];
  }
  uint32_t SetAudioOutput(uint32_t hw, uint32_t output) override {
    return Call("Cmd.SetAudioOutput(" + Arg(hw) + "," + Arg(output) + ")");
  }

  // ---- picture controls through the command facade
  uint32_t GetVideoInputContrast(uint32_t d, uint32_t* v) override {
    // The picture controls use the prefix "Cmd" without a dot, unlike the "Cmd." operations above.
    // An expectation must match that exactly.
    return Get("CmdGetVideoInputContrast(" + Arg(d) + ")", v);
  }
  uint32_t GetVideoInputBrightness(uint32_t d, uint32_t* v) override {
    return Get("CmdGetVideoInputBrightness(" + Arg(d) + ")", v);
  }
  uint32_t GetVideoInputHue(uint32_t d, uint32_t* v) override { return Get("CmdGetVideoInputHue(" + Arg(d) + ")", v); }
  uint32_t GetVideoInputSaturation(uint32_t d, uint32_t* v) override {
    return Get("CmdGetVideoInputSaturation(" + Arg(d) + ")", v);
  }
  uint32_t GetVideoInputSaturationEx(uint32_t s, uint32_t sub, uint32_t* v) override {
    return Get("CmdGetVideoInputSaturationEx(" + Arg(s) + "," + Arg(sub) + ")", v);
  }
  uint32_t SetVideoInputContrast(uint32_t d, uint32_t v) override {
    return Call("CmdSetVideoInputContrast(" + Arg(d) + "," + Arg(v) + ")");
  }
  uint32_t SetVideoInputBrightness(uint32_t d, uint32_t v) override {
    return Call("CmdSetVideoInputBrightness(" + Arg(d) + "," + Arg(v) + ")");
  }
  uint32_t SetVideoInputHue(uint32_t d, uint32_t v) override {
    return Call("CmdSetVideoInputHue(" + Arg(d) + "," + Arg(v) + ")");
  }
  uint32_t SetVideoInputSaturation(uint32_t d, uint32_t v) override {
    return Call("CmdSetVideoInputSaturation(" + Arg(d) + "," + Arg(v) + ")");
  }
  uint32_t SetVideoInputSaturationEx(uint32_t s, uint32_t sub, uint32_t v) override {
    return Call("CmdSetVideoInputSaturationEx(" + Arg(s) + "," + Arg(sub) + "," + Arg(v) + ")");
  }
  uint32_t PulseCgControl() override { return Call("CmdPulseCgControl"); }
  // Reports value, like the other getters here, so it follows whatever mode or version a test has
  // set.
  uint32_t GetCgControlState(uint32_t* state) override { return Get("CmdGetCgControlState", state); }
  uint32_t ReadCardFrame(uint8_t* buffer) override {
    // One recognisable byte shows that the caller's buffer reached the double. A null buffer is
    // accepted, and the call is recorded either way.
    if (buffer) buffer[0] = 0x5A;
    return Call("CmdReadCardFrame");
  }
  // Only the first word of the record is read and recorded; the rest may hold anything.
  uint32_t ExecuteCardParam(uint32_t* record) override { return Call("ExecuteCardParam(" + Arg(record[0]) + ")"); }

  uint32_t value = 0;                 // mode, version, relay and serial number the getters write
  uint32_t code = 0;                  // board code the source and sync getters write
  uint32_t lockedCode = 0xFFFFFFFF;   // the one input code that reports lock (kEveryCode: all)
  // Chosen apart from the 0xFFFFFFFF default, which locks nothing.
  static constexpr uint32_t kEveryCode = 0xFFFFFFFE;
  uint32_t side0Result = 1;           // SetVideoMode of side 0
  uint32_t slotCodes[4] = {};         // output codes per output slot
  // A 0 makes that one slot fail while the others still answer, for callers that walk through the
  // slots.
  uint32_t slotResults[4] = {1, 1, 1, 1};
  uint32_t chipResult = 0;            // the request's result word of ChipRegisterAccess

 private:
  uint32_t Write(const std::string& call, uint32_t* out, uint32_t v) {
    Record(call);
    *out = v;
    return result;
  }
  uint32_t Call(const std::string& call, uint32_t answer) {
    Record(call);
    // Overload for operations whose answer depends on an argument, such as SetVideoMode.
    return answer;
  }
  uint32_t Get(const std::string& call, uint32_t* out) {
    *out = value;
    return Call(call);
  }
  uint32_t Call(const std::string& call) {
    Record(call);
    return result;
  }
};

// Card object of any type: its components live inside it.
class FakeCard : public BaseCard {
 public:
  // Members are built in declaration order, so board exists before commands takes its address.
  // Keep board declared ahead of commands.
  FakeCard(uint32_t number, uint32_t type) : BaseCard(number), createdType(type), commands(&board) {
    // Starts the description with no channels; a test that needs some calls GiveAioChannels on the
    // new card.
    memset(&aio, 0, sizeof(aio));
  }
  // Makes the deletion of the card visible in the call list. The type is printed in decimal, so
  // 0x6050 on card 0 gives "DeleteCard(24656,0)".
  ~FakeCard() override { Record("DeleteCard(" + Arg(createdType) + "," + Arg(m_uiCardNum) + ")"); }

  uint32_t OpenCard(uint32_t mode) override {
    Record("OpenCard(" + Arg(mode) + ")");
    // The open flag is set only on success, so a refused open leaves the card closed.
    if (openResult) m_uiOpen = 1;
    return openResult;
  }
  // The base close protocol as the A7 classes keep it: the open flag stays.
  uint32_t Close() override {
    Record("Close");
    return closeResult;
  }
  uint32_t GetCardDescription(uint32_t type, CardDescription* d) override {
    Record("GetCardDescription(" + Arg(type) + ")");
    // Only the channel count is filled; the remaining fields keep the caller's contents.
    d->channelCount = fillChannels;
    return 1;
  }
  uint32_t CleanSdram() override {
    // Named apart from the board double's "BoardCleanSdram" to show which object the facade asked.
    Record("CardCleanSdram");
    return 1;
  }

  // The code the factory was asked for. Both GetCardType doubles report their own reportedType
  // instead, which stays 0 until a test sets it.
  uint32_t createdType;
  uint32_t openResult = 1;
  uint32_t closeResult = 1;
  // Used by GetCardDescription and by the Fill hook alike, so the recorded call and not the count
  // tells the two apart.
  uint32_t fillChannels = 0;
  // Turned off, the card object still exists but its hook returns null, which imitates a card
  // without that component.
  bool hasBoard = true;
  bool hasCommands = true;
  FakeBoardSupport board;
  FakeCommands commands;
  AioCardDescription aio;
  uint32_t serial = 0;
  uint32_t pairPosition = 0;
  // Answer of the CG hooks and of CgVideoMode, independent of the board's and the commands'
  // results.
  uint32_t cgResult = 1;
  // Only its address matters; see hooks::Fpga.
  int fpgaToken = 0;
};

// The cast is not checked at run time, so it is valid only for cards made by hooks::Create.
inline FakeCard* AsFake(BaseCard* card) { return static_cast<FakeCard*>(card); }

// Controls of the registered doubles.
struct FactoryControls {
  // Makes the factory hook return null, which leaves the facade with an empty card slot.
  bool failCreate = false;
  // The last card number asked for; all ones means the factory has not been called.
  uint32_t createdNumber = 0xFFFFFFFF;
  uint32_t createdType = 0;
};
inline FactoryControls& Factory() {
  // Shared by the whole test program like the call list, and reset to its defaults in
  // FacadeTest::SetUp.
  static FactoryControls controls;
  return controls;
}

namespace hooks {
inline BaseCard* Create(uint32_t number, uint32_t type) {
  // The request is noted before the failure switch is looked at, so a test can check what was
  // asked for even when no card came back.
  Factory().createdNumber = number;
  Factory().createdType = type;
  if (Factory().failCreate) return nullptr;
  return new FakeCard(number, type);
}
// The board lives inside the card object, so this pointer is valid only as long as the card is.
inline CBoardSupport* Board(BaseCard* c) { return AsFake(c)->hasBoard ? &AsFake(c)->board : nullptr; }
inline CCardCommands* Commands(BaseCard* c) { return AsFake(c)->hasCommands ? &AsFake(c)->commands : nullptr; }
// Gives a non-null address that differs between cards. No CA7Fpga object stands behind it, so it
// serves for passing on and comparing, not for register access.
inline CA7Fpga* Fpga(BaseCard* c) { return reinterpret_cast<CA7Fpga*>(&AsFake(c)->fpgaToken); }
// Hands out the card's own description, not a copy, so what GiveAioChannels changes is seen
// through it at once.
inline AioCardDescription* Aio(BaseCard* c) { return &AsFake(c)->aio; }
// Unlike FakeCard::OpenCard it leaves the open flag alone and shares only openResult with it.
inline uint32_t OpenEx(BaseCard* c, uint32_t mode, uint32_t type) {
  Record("OpenEx(" + Arg(mode) + "," + Arg(type) + ")");
  return AsFake(c)->openResult;
}
inline uint32_t CloseEx(BaseCard* c, uint32_t flag) {
  Record("CloseEx(" + Arg(flag) + ")");
  return AsFake(c)->closeResult;
}
inline uint32_t Fill(BaseCard* c, uint32_t type, uint32_t fpga, CardDescription* d) {
  // The FPGA version goes into the entry, so a test can check that the facade read it first and
  // passed it along.
  Record("FillCardDescription(" + Arg(type) + "," + Arg(fpga) + ")");
  d->channelCount = AsFake(c)->fillChannels;
  return 1;
}
inline uint32_t Descriptor(BaseCard* c, uint32_t index, ChannelDescriptor* out) {
  (void)c;
  Record("GetChannelDescriptor(" + Arg(index) + ")");
  // Clearing first makes the bytes that are not set below predictable for comparison.
  memset(out, 0, sizeof(*out));
  const uint32_t count = 3;
  // Copies the count's bytes into the start of reserved, which avoids writing through a cast
  // pointer. Positions 4 to 6 then hold 0, 4 and 32.
  memcpy(out->reserved, &count, sizeof(count));
  out->reserved[4] = 0;
  out->reserved[5] = 4;
  out->reserved[6] = 32;
  // Indexes 0 to 39 succeed and 40 is the first to fail, though the descriptor is filled in either
  // case.
  return index < 40;
}
inline uint32_t Description(BaseCard* c, uint32_t type, AioCardDescription* out) {
  *out = AsFake(c)->aio;
  // Replaces the type in the caller's copy only; the card's own description keeps its value.
  out->cardType = type;
  return 1;
}
// Answers the commands double's result, although the hook receives the card, and marks its event
// with 66.
inline uint32_t FieldEvent(BaseCard* c, HANDLE* event, LPCWSTR) {
  Record("CommandsGetFieldInterruptEvent");
  *event = reinterpret_cast<HANDLE>(static_cast<intptr_t>(66));
  return AsFake(c)->commands.result;
}
inline uint32_t CgVideoMode(BaseCard* c, uint32_t mode) {
  Record("CgVideoMode(" + Arg(mode) + ")");
  return AsFake(c)->cgResult;
}
inline uint32_t EnableLoopback(BaseCard* c, uint32_t hw) {
  // Uses the "Cmd." prefix so that a loopback through the card class differs from the board
  // double's "EnableVideoLoopback".
  Record("Cmd.EnableVideoLoopback(" + Arg(hw) + ")");
  return AsFake(c)->commands.result;
}
inline uint32_t DisableLoopback(BaseCard* c, uint32_t hw) {
  Record("Cmd.DisableVideoLoopback(" + Arg(hw) + ")");
  return AsFake(c)->commands.result;
}
// 5151 identifies this hook and 6161 the one below. MakeFakeClass picks between them by family.
inline uint32_t PlxCardTime(BaseCard* c, uint64_t* time) {
  Record("PlxGetCardTime");
  *time = 5151;
  return AsFake(c)->commands.result;
}
inline uint32_t XilinxCardTime(BaseCard* c, uint64_t* time) {
  Record("XilinxGetCardTime");
  *time = 6161;
  return AsFake(c)->commands.result;
}
inline uint32_t SetWatchDog(BaseCard* c, uint32_t time) {
  // The duration is recorded but not stored, so the getter reports 30 whatever was set.
  Record("SetCardWatchDogDuration(" + Arg(time) + ")");
  return AsFake(c)->commands.result;
}
inline uint32_t GetWatchDog(BaseCard* c, uint32_t* time) {
  Record("GetCardWatchDogDuration");
  *time = 30;
  return AsFake(c)->commands.result;
}
inline uint32_t EnableWatchDog(BaseCard* c, uint32_t data) {
  Record("CardWatchDogEnable(" + Arg(data) + ")");
  return AsFake(c)->commands.result;
}
// Records nothing. Two cards look like a pair or like strangers depending on the serial and
// position a test gives them.
inline uint32_t Pair(BaseCard* c, uint32_t* serial, uint32_t* position) {
  *serial = AsFake(c)->serial;
  *position = AsFake(c)->pairPosition;
  return 1;
}
// Transport-stream hooks: each records its name, arguments and channel; getters report 7.
inline uint32_t TsAnswer(CCardCommands* c, const std::string& call) {
  Record(call);
  // Follows the commands double's result, not the card's cgResult, because these hooks receive the
  // command facade. The cast relies on that facade being a FakeCommands.
  return static_cast<FakeCommands*>(c)->result;
}
// The output becomes 7 even when the answer says failure.
inline uint32_t TsGet(CCardCommands* c, const std::string& call, uint32_t* out) {
  *out = 7;
  return TsAnswer(c, call);
}
// Puts the value before the channel: value 2 on channel 1 gives "(2,1)".
inline std::string TsArgs(uint32_t a, uint32_t ch) { return "(" + Arg(a) + "," + Arg(ch) + ")"; }
// The initialisers are matched to the structure's fields by position. Several neighbours share a
// signature, so two swapped entries would still compile and record the wrong operation.
inline constexpr TsCommandHooks kTsHooks = {
    [](CCardCommands* c, uint32_t m, uint32_t ch) { return TsAnswer(c, "TsSetAsiOutputMode" + TsArgs(m, ch)); },
    [](CCardCommands* c, uint32_t* m, uint32_t ch) { return TsGet(c, "TsGetAsiOutputMode(" + Arg(ch) + ")", m); },
    [](CCardCommands* c, uint32_t l, uint32_t ch) { return TsAnswer(c, "TsSetAsiPacketLength" + TsArgs(l, ch)); },
    [](CCardCommands* c, uint32_t* l, uint32_t ch) { return TsGet(c, "TsGetAsiPacketLength(" + Arg(ch) + ")", l); },
    [](CCardCommands* c, uint32_t* s, uint32_t ch) { return TsGet(c, "TsGetAsiStatus(" + Arg(ch) + ")", s); },
    [](CCardCommands* c, uint32_t ch) { return TsAnswer(c, "TsCaptureEnable(" + Arg(ch) + ")"); },
    [](CCardCommands* c, uint32_t ch) { return TsAnswer(c, "TsCaptureDisable(" + Arg(ch) + ")"); },
    [](CCardCommands* c, uint32_t* n, uint32_t ch) {
      return TsGet(c, "TsCaptureGetFillBufferNum(" + Arg(ch) + ")", n);
    },
    [](CCardCommands* c, uint8_t*, uint32_t n, uint32_t ch) {
      // The packet pointer is ignored: the count and channel are recorded and no data is
      // delivered.
      return TsAnswer(c, "TsCaptureReadPacketsFromBuffer" + TsArgs(n, ch));
    },
    [](CCardCommands* c, uint32_t ch) { return TsAnswer(c, "TsPlaybackEnable(" + Arg(ch) + ")"); },
    [](CCardCommands* c, uint32_t ch) { return TsAnswer(c, "TsPlaybackDisable(" + Arg(ch) + ")"); },
    [](CCardCommands* c, uint32_t r, uint32_t ch) { return TsAnswer(c, "TsPlaybackSetBitRate" + TsArgs(r, ch)); },
    [](CCardCommands* c, uint32_t* n, uint32_t ch) {
      return TsGet(c, "TsPlaybackGetEmptyBufferNum(" + Arg(ch) + ")", n);
    },
    [](CCardCommands* c, uint32_t* n, uint32_t ch) {
      // The entry that kTwoChannelTsHooks removes.
      return TsGet(c, "TsPlaybackGetActualEmptyBufferNum(" + Arg(ch) + ")", n);
    },
    [](CCardCommands* c, const uint8_t*, uint32_t n, uint32_t ch) {
      return TsAnswer(c, "TsPlaybackWritePacketsToBuffer" + TsArgs(n, ch));
    },
    [](CCardCommands* c, uint32_t m, uint32_t ch) {
      return TsAnswer(c, "TsSetAsiCodeRateTrackStart" + TsArgs(m, ch));
    },
};
// The two-channel facades have no actual-empty count.
inline constexpr TsCommandHooks kTwoChannelTsHooks = [] {
  // Copies the full table and clears one entry, so a change to kTsHooks reaches both variants. The
  // lambda runs at compile time, which keeps the result constexpr.
  TsCommandHooks h = kTsHooks;
  h.TsPlaybackGetActualEmptyBufferNum = nullptr;
  return h;
}();
// CG hooks: each records its name and arguments and answers the card's cgResult; getters report 3,
// the full query 1.
inline constexpr CgCommandHooks kCgHooks = {
    [](BaseCard* c, uint32_t m) { return Record("Cg.SetCgModeA(" + Arg(m) + ")"), AsFake(c)->cgResult; },
    [](BaseCard* c, uint32_t* m) { return *m = 3, Record("Cg.GetCgModeA"), AsFake(c)->cgResult; },
    [](BaseCard* c, uint32_t* m) { return *m = 3, Record("Cg.GetCgModeB"), AsFake(c)->cgResult; },
    [](BaseCard* c, uint32_t m) { return Record("Cg.SetCgModeB(" + Arg(m) + ")"), AsFake(c)->cgResult; },
    [](BaseCard* c, const void*, uint32_t size, uint32_t ch) {
      // The comma operator records first and then yields the answer, so a hook that fails is still
      // seen in the call list. The frame pointer is not read.
      return Record("Cg.WriteCgVideoFrame(" + Arg(size) + "," + Arg(ch) + ")"), AsFake(c)->cgResult;
    },
    [](BaseCard*, uint32_t ch) { return Record("Cg.IsCgPlaybackFull(" + Arg(ch) + ")"), 1u; },
};
}  // namespace hooks

// The card class of a code as its model would register it: the hooks its card-type row names.
inline CardClass MakeFakeClass(uint32_t type) {
  // The traits row decides which optional hooks are installed. Those it does not name stay null,
  // so a test on that type also shows whether the facade stays within the row.
  const CardTypeTraits& traits = CardTypeTraitsOf(type);
  // Starts with every hook null; the lines below only add.
  CardClass cls = {};
  cls.Create = hooks::Create;
  cls.GetBoardSupport = hooks::Board;
  cls.GetCardCommands = hooks::Commands;
  // Only A7 types get an FPGA, a channel description and descriptors.
  if (traits.m_family == kFamilyA7) {
    cls.GetFpga = hooks::Fpga;
    cls.GetAioCardDescription = hooks::Aio;
    cls.GetChannelDescriptor = hooks::Descriptor;
  }
  cls.GetCardDescription = hooks::Description;
  if (traits.m_open == kOpenEx) cls.OpenEx = hooks::OpenEx;
  if (traits.m_description == kFillWithFpgaVersion) cls.FillCardDescription = hooks::Fill;
  // A7 types are left without this hook even if their row says kCloseEx.
  if (traits.m_family != kFamilyA7 && traits.m_close == kCloseEx) cls.CloseEx = hooks::CloseEx;
  if (traits.m_field_interrupt_event == kRouteCardClass) cls.GetFieldInterruptEvent = hooks::FieldEvent;
  if (type == kPairedCardType) cls.GetPairIdentity = hooks::Pair;
  if (traits.m_video_mode_get == kVideoModeCg) cls.SetCgVideoMode = hooks::CgVideoMode;
  if (traits.m_loopback == kRouteCardClass) {
    cls.EnableVideoLoopback = hooks::EnableLoopback;
    cls.DisableVideoLoopback = hooks::DisableLoopback;
  }
  // Without this route the time has to come from elsewhere, such as the board double with its
  // 4242.
  if (traits.m_card_time == kRouteCardClass)
    cls.GetCardTime = traits.m_family == kFamilyPlx ? hooks::PlxCardTime : hooks::XilinxCardTime;
  if (traits.m_watchdog == kRouteCardClass) {
    cls.SetCardWatchDogDuration = hooks::SetWatchDog;
    cls.GetCardWatchDogDuration = hooks::GetWatchDog;
    cls.CardWatchDogEnable = hooks::EnableWatchDog;
  }
  // One table serves both the mode and the frame operations, so either route is enough to install
  // it. It has static storage, so copies of the class can share the pointer.
  if (traits.m_cg_mode_a == kRouteCardClass || traits.m_cg_write == kRouteCardClass) cls.CgCommands = &hooks::kCgHooks;
  if (traits.m_ts == kTsOneChannel) cls.TsCommands = &hooks::kTsHooks;
  // The two-channel variant has a null entry, so the facade must not call the actual-empty count
  // for these types.
  if (traits.m_ts == kTsTwoChannels) cls.TsCommands = &hooks::kTwoChannelTsHooks;
  return cls;
}

// Every code with a card class, virtual card excluded, in the table's order.
inline std::vector<uint32_t> RegisteredTypes() {
  std::vector<uint32_t> types;
  // Walks a constant table, so repeated calls return the same order. SetUp and TearDown depend on
  // that when they pair types with classes_ and previous_ by index.
  for (const CardTypeTraits& traits : kCardTypeTraits)
    if (HasRegisteredCardClass(traits.m_type)) types.push_back(traits.m_type);
  return types;
}

// Registers the doubles for every code, captures the logger's lines, and puts everything back.
class FacadeTest : public KernelTest {
 protected:
  void SetUp() override {
    // The simulated kernel comes up before anything else here and goes down last in TearDown.
    KernelTest::SetUp();
    Calls().clear();
    // Clears a failCreate left on by an earlier test, which would otherwise empty this test's card
    // slots.
    Factory() = FactoryControls();
    // Only fills the vectors. Registering inside this loop would hand out addresses that a later
    // push_back could invalidate when the vector grows.
    for (uint32_t type : RegisteredTypes()) {
      classes_.push_back(MakeFakeClass(type));
      previous_.push_back(nullptr);
    }
    // Both vectors have their final size now, so the addresses of their elements stay valid while
    // the classes are registered.
    for (size_t i = 0; i < classes_.size(); ++i)
      ASSERT_TRUE(RegisterCardClass(RegisteredTypes()[i], &classes_[i], &previous_[i]));
    // The sink is given this object, so it has to be removed before the fixture is destroyed.
    SdkLogger::SetSink(&FacadeTest::Sink, this);
  }
  void TearDown() override {
    // Removed first, so nothing logged during the clean-up is sent to this fixture.
    SdkLogger::SetSink(nullptr, nullptr);
    const auto types = RegisteredTypes();
    // Puts back what each code had before, null included, while classes_ still exists. Otherwise
    // the factory would keep pointers into a destroyed fixture.
    for (size_t i = 0; i < types.size(); ++i) RegisterCardClass(types[i], previous_[i]);
    KernelTest::TearDown();
  }
  // Static because the logger takes a plain function; self is the pointer handed to SetSink.
  static void Sink(void* self, const char* line) { static_cast<FacadeTest*>(self)->lines_.push_back(line); }

  // A7 card object of a facade with `count` channel pairs (record 2n audio, 2n + 1 video, channel n).
  static void GiveAioChannels(FakeCard* card, uint32_t pairs, uint32_t firstHw = 0) {
    // Counts records, not pairs: two pairs give 4. The description's channel array must have room
    // for that many.
    card->aio.channelCount = pairs * 2;
    for (uint32_t n = 0; n < pairs; ++n) {
      for (uint32_t k = 0; k < 2; ++k) {
        // With 2 pairs and firstHw 4 the records 0 to 3 get the ids 0, 1, 2, 3, the hardware
        // numbers 4, 4, 5, 5 and the kinds 1, 0, 1, 0.
        ChannelRecord& r = card->aio.channels[2 * n + k];
        r.channelId = static_cast<uint8_t>(2 * n + k);
        r.channelNumber = static_cast<uint8_t>(firstHw + n);
        // Kind 1 marks the audio record and 0 the video record.
        r.kind = (k == 0) ? 1 : 0;
        r.direction = 0;
      }
    }
  }

  std::vector<std::string> lines_;
  // The factory holds pointers to these elements during a test, so the vector must not grow or
  // shrink after SetUp.
  std::vector<CardClass> classes_;
  // What was registered before, at the same index as in classes_.
  std::vector<const CardClass*> previous_;
};

// The doubles with a settings store: a real CBoardEeprom over the A7 master on a simulated bus with
// a 24C16 behind it, on the kernel's clock.
class SettingsFacadeTest : public FacadeTest {
 protected:
  // The clock is passed as a function, so the EEPROM follows the simulated time as it advances.
  // Attaching happens in the body, when both the chip and the bus have been built.
  SettingsFacadeTest() : eeprom_([] { return kernelsim::now(); }, 5 * 10000) { bus_.Attach(&eeprom_); }
  void SetUp() override {
    FacadeTest::SetUp();
    // Built after the base set-up, so the kernel and the doubles are ready. On the I2C bus 0xA0
    // and 0xA1 address the same chip, with the lowest bit clear for writing and set for reading.
    store_ = new CBoardEeprom(&a7_, 0xA0, 0xA1);
    // From here on the board doubles reach the EEPROM for settings bytes. The board's separate
    // eeprom member is not set, so user data needs that done in the test.
    SettingsStore() = store_;
  }
  void TearDown() override {
    // Cleared before the store is deleted, so no double can reach a freed object.
    SettingsStore() = nullptr;
    delete store_;
    FacadeTest::TearDown();
  }

  // Declared before the bus that refers to it, so the bus is destroyed first.
  cardsim::Eeprom24c16 eeprom_;
  cardsim::I2cBus bus_;
  // Built from bus_, which must therefore stay declared above it.
  sdktest::TestA7Iic a7_{bus_};
  // Owned by the fixture: created in SetUp and deleted in TearDown.
  CBoardEeprom* store_ = nullptr;
};

}  // namespace facadetest
