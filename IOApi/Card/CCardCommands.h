// Root of the card command facades: one virtual operation per card command, forwarded to the card's
// board support (BS) or streaming engine (MF), whose answer is returned unchanged unless a comment
// says otherwise. The facade owns neither object; both must outlive it. The order of the operations
// is the order of the command interface.
#pragma once

#include <cstdint>

#include "IOApi/Card/CBoardSupport.h"
#include "IOApi/Card/CardMainFunc.h"
#include "IOApi/Core/KernelShims.h"

namespace iosdk {

// Version of the card SDK (6.9.2).
constexpr uint32_t kSdkVersion = 0x060902;

// Operations are virtual so that a branch can replace single commands and inherit the rest.
// Callers reach them by their position in the virtual table, so inserting or moving one shifts
// those after it for code built against the former order. The forwarding operations use the two
// pointers without a null check.
class CCardCommands : public PoolObject {
 public:
  // Only stores the pointers; neither object is called here, so a null pointer would first show up
  // when a command is forwarded.
  CCardCommands(CardMainFunc* mainFunc, CBoardSupport* boardSupport)
      : m_pMainFunc(mainFunc), m_pBoardSupport(boardSupport) {}
  // Virtual so that deleting a branch through a pointer to this class runs the branch's
  // destructor. Neither the engine nor the board support is deleted.
  virtual ~CCardCommands() {}

  // A copy would drive the same engine and board support under a lock of its own, so commands
  // issued through the two facades would no longer exclude each other.
  CCardCommands(const CCardCommands&) = delete;
  CCardCommands& operator=(const CCardCommands&) = delete;

  virtual uint32_t RestoreDefault() { return m_pBoardSupport->RestoreDefault(); }
  // Makes the same engine call as CreateFieldEventHandle, but returns the engine's status and
  // leaves the handle in the caller's variable.
  virtual uint32_t InitialFieldEvent(LPCWSTR name, HANDLE* event) {
    return m_pMainFunc->InitialFieldEvent(name, event);
  }
  // Ends an event by its handle through the engine, the side that registered it. Events opened by
  // name through the board support are closed with CloseNamedEvent instead.
  virtual uint32_t CloseFieldEvent(HANDLE event) { return m_pMainFunc->CloseFieldEvent(event); }
  virtual uint32_t CloseNamedFieldEvent(LPCWSTR name) { return m_pMainFunc->CloseNamedFieldEvent(name); }
  // Whether an event of this name exists: opens it through the board support and closes it again.
  virtual uint32_t ProbeNamedEvent(LPCWSTR name) {
    // The handle serves only as proof that the name exists, so it is closed at once and never
    // reaches the caller. The result is the answer of that close, which means 0 stands for a name
    // that could not be opened and also for a close that reported 0.
    HANDLE event = m_pBoardSupport->OpenNamedEvent(name);
    return event ? m_pBoardSupport->CloseNamedEvent(event) : 0;
  }
  virtual uint32_t CloseNamedEvent(HANDLE event) { return m_pBoardSupport->CloseNamedEvent(event); }
  // The event the engine registered under `name`, or null.
  virtual HANDLE GetFieldEventHandle(LPCWSTR name) {
    // Starts as null, so the caller gets null even if the engine reports success without storing a
    // handle.
    HANDLE event = nullptr;
    // The engine's status decides: on 0 the caller gets null, whatever may have been stored in the
    // local handle.
    return m_pMainFunc->GetFieldInterruptEvent(name, &event) ? event : nullptr;
  }
  // Registers a field event under `name`; the event, or null.
  virtual HANDLE CreateFieldEventHandle(LPCWSTR name) {
    HANDLE event = nullptr;
    // The engine's status is folded into the handle, so null is the only sign of failure. A handle
    // obtained here is given back through ReleaseFieldEvent or CloseFieldEvent, which make the
    // same engine call.
    return m_pMainFunc->InitialFieldEvent(name, &event) ? event : nullptr;
  }
  virtual uint32_t ReleaseFieldEvent(HANDLE event) { return m_pMainFunc->CloseFieldEvent(event); }
  virtual void NoOperation() {}
  // Reports success whatever the board support answered.
  virtual uint32_t GetCardType(uint32_t* type) {
    // The answer is dropped, so a caller that must know whether a type was delivered has to preset
    // the variable and look at it afterwards.
    m_pBoardSupport->GetCardType(type);
    return 1;
  }
  // The code the board support took from its device I/O when it opened the card device.
  virtual uint32_t GetBoardValue(uint32_t* value) {
    *value = m_pBoardSupport->m_uiDeviceCardCode;
    return 1;
  }
  // As with GetCardType, the result is 1 whatever the board support answered, so it says nothing
  // about the address.
  virtual uint32_t GetCardMemoryAddress(uint64_t* address) {
    m_pBoardSupport->GetCardMemoryAddress(address);
    return 1;
  }
  // Hands out a pointer to the engine's overlay buffer rather than a copy of the pixels. The
  // result is 1 in every case; only the pointer itself can show whether a buffer was delivered.
  virtual uint32_t GetCgBuffer(uint32_t** buffer) {
    m_pMainFunc->GetCgBuffer(buffer);
    return 1;
  }
  // Copies and fills through the SDK's block helpers (which move nothing inside the driver).
  virtual uint32_t FastCopy(void* destination, const void* source, uint32_t bytes) {
    CFastMemory fast;
    fast.Copy(destination, source, bytes);
    return 1;
  }
  // The count is in 32-bit words, whereas the two copy operations take bytes: filling a 4096-byte
  // buffer needs a count of 1024.
  virtual uint32_t FastFill32(void* destination, uint32_t pattern, uint32_t words) {
    CFastMemory fast;
    fast.Fill32(destination, pattern, words);
    return 1;
  }
  // Does the same as FastCopy but does not call it, so a branch that replaces FastCopy leaves this
  // entry unchanged.
  virtual uint32_t FastCopyAlt(void* destination, const void* source, uint32_t bytes) {
    CFastMemory fast;
    fast.Copy(destination, source, bytes);
    return 1;
  }
  virtual uint32_t WaitField(uint32_t* state) { return m_pMainFunc->WaitField(state); }
  virtual uint32_t VerifyUserData(uint32_t offset, uint32_t length, uint8_t* bytes) {
    return m_pBoardSupport->VerifyUserData(offset, length, bytes);
  }
  // Stores a single byte per call, while VerifyUserData takes a whole range. A block of 16 bytes
  // therefore needs 16 calls before it can be checked with one.
  virtual uint32_t SetUserData(uint32_t offset, uint8_t value) { return m_pBoardSupport->SetUserData(offset, value); }
  virtual uint32_t GetVideoMode(uint32_t* mode, uint32_t channel) {
    return m_pBoardSupport->GetVideoMode(mode, channel);
  }
  virtual uint32_t GetVideoStandard(uint32_t* standard) { return m_pBoardSupport->GetVideoStandard(standard); }
  // The mode comes first and the channel last, the reverse of SetVideoSource and SetVideoOutput.
  // Both arguments are plain 32-bit numbers, so the compiler accepts them swapped without a word.
  virtual uint32_t SetVideoMode(uint32_t mode, uint32_t channel) {
    return m_pBoardSupport->SetVideoMode(mode, channel);
  }
  // Unlike the video mode, the standard takes no channel.
  virtual uint32_t SetVideoStandard(uint32_t standard) { return m_pBoardSupport->SetVideoStandard(standard); }
  // The source of this interface is what the board support calls the sync mode; the number passes
  // through without translation in both directions.
  virtual uint32_t GetSyncSource(uint32_t* source) { return m_pBoardSupport->GetSyncMode(source); }
  virtual uint32_t SetSyncSource(uint32_t source) { return m_pBoardSupport->SetSyncMode(source); }
  virtual uint32_t GetVideoInputStatus(uint32_t source, uint32_t* status) {
    return m_pBoardSupport->GetVideoInputStatus(source, status);
  }
  virtual uint32_t GetVideoSource(uint32_t channel, uint32_t* source) {
    return m_pBoardSupport->GetVideoSource(channel, source);
  }
  virtual uint32_t SetVideoSource(uint32_t channel, uint32_t source) {
    return m_pBoardSupport->SetVideoSource(channel, source);
  }
  // Reading takes an index between the channel and the result, which SetVideoOutput has no
  // counterpart for. The audio output pair is built the same way.
  virtual uint32_t GetVideoOutput(uint32_t channel, uint32_t index, uint32_t* output) {
    return m_pBoardSupport->GetVideoOutput(channel, index, output);
  }
  virtual uint32_t SetVideoOutput(uint32_t channel, uint32_t output) {
    return m_pBoardSupport->SetVideoOutput(channel, output);
  }
  // Every facade keeps these: success, nothing done, no value written.
  virtual uint32_t SetVideoBlackLevel(uint32_t /*encoder*/, uint32_t /*level*/) { return 1; }
  // The result is 1 although the variable is left alone, so a caller reads back whatever it held
  // before the call.
  virtual uint32_t GetVideoBlackLevel(uint32_t /*encoder*/, uint32_t* /*level*/) { return 1; }
  virtual uint32_t GetLockMode(uint32_t index, uint32_t* mode) { return m_pBoardSupport->GetLockMode(index, mode); }
  virtual uint32_t SetLockMode(uint32_t index, uint32_t mode) { return m_pBoardSupport->SetLockMode(index, mode); }
  virtual uint32_t GetAudioSource(uint32_t channel, uint32_t* source) {
    return m_pBoardSupport->GetAudioSource(channel, source);
  }
  virtual uint32_t SetAudioSource(uint32_t channel, uint32_t source) {
    return m_pBoardSupport->SetAudioSource(channel, source);
  }
  virtual uint32_t GetAudioOutput(uint32_t channel, uint32_t index, uint32_t* output) {
    return m_pBoardSupport->GetAudioOutput(channel, index, output);
  }
  virtual uint32_t SetAudioOutput(uint32_t channel, uint32_t output) {
    return m_pBoardSupport->SetAudioOutput(channel, output);
  }
  // Phases and CG options.
  virtual uint32_t GetChromaPhase(uint32_t* value) { return m_pBoardSupport->GetChromaPhase(value); }
  // Only the low eight bits reach the board support: 0x1FF is passed on as 0xFF, and 256 as 0. The
  // matching getter works with a full 32-bit variable.
  virtual uint32_t SetChromaPhase(uint32_t value) { return m_pBoardSupport->SetChromaPhase(static_cast<uint8_t>(value)); }
  virtual uint32_t GetLinePhase(uint32_t* phase) { return m_pBoardSupport->GetLinePhase(phase); }
  virtual uint32_t SetLinePhase(uint32_t phase) { return m_pBoardSupport->SetLinePhase(phase); }
  virtual uint32_t GetFieldPhase(uint32_t* phase) { return m_pBoardSupport->GetFieldPhase(phase); }
  virtual uint32_t SetFieldPhase(uint32_t phase) { return m_pBoardSupport->SetFieldPhase(phase); }
  virtual uint32_t GetCgOption84(uint32_t* value) { return m_pBoardSupport->GetCgOption84(value); }
  virtual uint32_t SetCgOption85(uint32_t value) { return m_pBoardSupport->SetCgOption85(value); }
  virtual uint32_t GetCgOption86(uint32_t* value) { return m_pBoardSupport->GetCgOption86(value); }
  virtual uint32_t SetCgOption87(uint32_t value) { return m_pBoardSupport->SetCgOption87(value); }
  // ---- Picture controls: to the board support with hardware channel 0 (HDMI flag 0).
  virtual uint32_t GetVideoInputContrast(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputContrast(decoder, value, 0);
  }
  // The contrast, brightness and hue setters pass two trailing zeros where their getters pass one.
  // Nothing else is fixed here; the value goes through without a range check.
  virtual uint32_t SetVideoInputContrast(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputContrast(decoder, value, 0, 0);
  }
  virtual uint32_t GetVideoInputBrightness(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputBrightness(decoder, value, 0);
  }
  virtual uint32_t SetVideoInputBrightness(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputBrightness(decoder, value, 0, 0);
  }
  virtual uint32_t GetVideoInputHue(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputHue(decoder, value, 0);
  }
  virtual uint32_t SetVideoInputHue(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputHue(decoder, value, 0, 0);
  }
  // Addresses the input by a source and a sub-identifier instead of a decoder number, and
  // otherwise passes the same trailing zeros as the contrast pair.
  virtual uint32_t GetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputSaturationEx(source, subId, value, 0);
  }
  // Differs from the other picture controls: the read by decoder number passes no trailing zero
  // and the write only one.
  virtual uint32_t GetVideoInputSaturation(uint32_t decoder, uint32_t* value) {
    return m_pBoardSupport->GetVideoInputSaturation(decoder, value);
  }
  virtual uint32_t SetVideoInputSaturationEx(uint32_t source, uint32_t subId, uint32_t value) {
    return m_pBoardSupport->SetVideoInputSaturationEx(source, subId, value, 0, 0);
  }
  virtual uint32_t SetVideoInputSaturation(uint32_t decoder, uint32_t value) {
    return m_pBoardSupport->SetVideoInputSaturation(decoder, value, 0);
  }
  // ---- Graphics overlay: the engine's CG operations.
  virtual uint32_t GetCgPixel(int32_t x, uint32_t y, uint32_t* value) { return m_pMainFunc->GetCgPixel(x, y, value); }
  // The column is unsigned here but signed in GetCgPixel. A branch must repeat each parameter type
  // exactly, since a different one declares a new function that callers through this class never
  // reach.
  virtual uint32_t SetCgPixel(uint32_t x, uint32_t y, uint32_t value) { return m_pMainFunc->SetCgPixel(x, y, value); }
  // No length is passed, so the caller's memory must hold a complete row as the engine defines it.
  // The segment forms take a start position and an explicit count instead.
  virtual uint32_t GetCgRow(uint32_t y, uint32_t* row) { return m_pMainFunc->GetCgRow(y, row); }
  virtual uint32_t SetCgRow(uint32_t y, const uint32_t* row) { return m_pMainFunc->SetCgRow(y, row); }
  virtual uint32_t GetCgRowSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) {
    return m_pMainFunc->GetCgRowSegment(x, y, count, pixels);
  }
  virtual uint32_t SetCgRowSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) {
    return m_pMainFunc->SetCgRowSegment(x, y, count, pixels);
  }
  // Carries no length either: the memory must hold a whole column, and GetCgColumnSegment is the
  // form with a count.
  virtual uint32_t GetCgColumn(uint32_t x, uint32_t* column) { return m_pMainFunc->GetCgColumn(x, column); }
  virtual uint32_t SetCgColumn(uint32_t x, const uint32_t* column) { return m_pMainFunc->SetCgColumn(x, column); }
  virtual uint32_t GetCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, uint32_t* pixels) {
    return m_pMainFunc->GetCgColumnSegment(x, y, count, pixels);
  }
  virtual uint32_t SetCgColumnSegment(uint32_t x, uint32_t y, uint32_t count, const uint32_t* pixels) {
    return m_pMainFunc->SetCgColumnSegment(x, y, count, pixels);
  }
  // The pixel pointer comes before the layer number, unlike the row and column calls, where the
  // position leads. The size of the memory is not passed and has to match what the engine moves
  // for a layer.
  virtual uint32_t GetCgLayer(uint32_t* pixels, uint32_t layer) { return m_pMainFunc->GetCgLayer(pixels, layer); }
  virtual uint32_t SetCgLayer(const uint32_t* pixels, uint32_t layer) { return m_pMainFunc->SetCgLayer(pixels, layer); }
  virtual uint32_t ClearCurrentScreen() { return m_pMainFunc->ClearCurrentScreen(); }
  // The rectangle is not compared with the screen size here; the engine's answer is the only
  // report on whether it was accepted.
  virtual uint32_t GetCgRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height, uint32_t* pixels) {
    return m_pMainFunc->GetCgRect(x, y, width, height, pixels);
  }
  virtual uint32_t SetCgRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) {
    return m_pMainFunc->SetCgRect(x, y, width, height, pixels);
  }
  // Through the interface, so a branch's SetCgRect is used.
  virtual uint32_t UpdateCgRect(uint32_t x, uint32_t y, uint32_t width, uint32_t height, const uint32_t* pixels) {
    return SetCgRect(x, y, width, height, pixels);
  }
  virtual uint32_t PulseCgControl() { return m_pMainFunc->PulseCgControl(); }
  virtual uint32_t GetCgControlState(uint32_t* state) { return m_pMainFunc->GetCgControlState(state); }
  // Copies the frame held in card memory (32-bit words) into `buffer`.
  virtual uint32_t ReadCardFrame(uint8_t* buffer) { return m_pMainFunc->ReadCardFrame(reinterpret_cast<uint32_t*>(buffer)); }
  // ---- Colour conversion (BT.601 studio range).
  virtual uint32_t RgbToYCbCr(uint8_t red, uint8_t green, uint8_t blue, uint8_t* y, uint8_t* cb, uint8_t* cr);
  // Packs rows of 0x00RRGGBB pixels into 4:2:2 words Cb0<<24 | Y0<<16 | Cr1<<8 | Y1; returns the height.
  virtual uint32_t ConvertRgbToYuv422(const uint32_t* source, uint32_t* destination, uint32_t width, uint32_t height);
  // ---- Self-tests, flash and identity. The card-memory tests stop every playback, then every
  // capture channel, run, and start them again in the same order; the test's result.
  virtual uint32_t TestFpgaRegisters() { return m_pBoardSupport->TestFpgaRegisters(); }
  // This test and those of the FPGA registers and the EEPROM go straight to the board support,
  // without stopping any channel first. Only the two SDRAM tests interrupt playback and capture.
  virtual uint32_t TestChipIic() { return m_pBoardSupport->TestChipIic(); }
  virtual uint32_t TestEeprom() { return m_pBoardSupport->TestEeprom(); }
  virtual uint32_t TestSdram();
  virtual uint32_t TestSdramBuffers(uint32_t argument);
  virtual uint32_t ReadFlashToBuffer(uint8_t* buffer, uint32_t length) { return m_pBoardSupport->ReadFlashToBuffer(buffer, length); }
  virtual uint32_t ReadFlashToFile(CString name) { return m_pBoardSupport->ReadFlashToFile(name); }
  virtual uint32_t ProgramFlashFromBuffer(uint8_t* buffer, uint32_t length) { return m_pBoardSupport->ProgramFlashFromBuffer(buffer, length); }
  virtual uint32_t ProgramFlashFromFile(CString name) { return m_pBoardSupport->ProgramFlashFromFile(name); }
  virtual uint32_t VerifyFlashWithBuffer(uint8_t* buffer, uint32_t length) { return m_pBoardSupport->VerifyFlashWithBuffer(buffer, length); }
  virtual uint32_t VerifyFlashWithFile(CString name) { return m_pBoardSupport->VerifyFlashWithFile(name); }
  // Programming and checking are one board support call, not a sequence of ProgramFlashFromBuffer
  // and VerifyFlashWithBuffer. A branch that replaces either of those does not change what happens
  // here.
  virtual uint32_t ProgramAndVerifyFlashFromBuffer(uint8_t* buffer, uint32_t length) {
    return m_pBoardSupport->ProgramAndVerifyFlashFromBuffer(buffer, length);
  }
  // Like the buffer form, this is a single combined call that bypasses the separate file
  // operations of this class.
  virtual uint32_t ProgramAndVerifyFlashFromFile(CString name) { return m_pBoardSupport->ProgramAndVerifyFlashFromFile(name); }
  virtual uint32_t GetFlashProgress(uint32_t* state, uint32_t* percent) { return m_pBoardSupport->GetFlashProgress(state, percent); }
  virtual uint32_t ReconfigureFpga() { return m_pBoardSupport->ReconfigureFpga(); }
  virtual uint32_t SetAutoStartFlag(uint32_t flag, uint32_t store) { return m_pBoardSupport->SetAutoStartFlag(flag, store); }
  virtual uint32_t GetVideoRelayMode(uint32_t relay, uint32_t* mode) { return m_pBoardSupport->GetVideoRelay(relay, mode); }
  // Video relays are switched through the board support's plain SetRelay, although they are read
  // through GetVideoRelay. Audio relays have a matching pair, GetAudioRelay and SetAudioRelay.
  virtual uint32_t SetVideoRelayMode(uint32_t relay, uint32_t mode) { return m_pBoardSupport->SetRelay(relay, mode); }
  virtual uint32_t GetAudioRelayMode(uint32_t relay, uint32_t* mode) { return m_pBoardSupport->GetAudioRelay(relay, mode); }
  virtual uint32_t SetAudioRelayMode(uint32_t relay, uint32_t mode) {
    return m_pBoardSupport->SetAudioRelay(relay, mode);
  }
  virtual uint32_t GetSerialNumber(uint32_t* serial) { return m_pBoardSupport->GetSerialNumber(serial); }
  virtual uint32_t ChipRegisterAccess(ChipRegisterRequest* request, uint32_t count) {
    return m_pBoardSupport->ChipRegisterAccess(request, count);
  }
  virtual uint32_t ReconfigureFpgaNoWait() { return m_pBoardSupport->ReconfigureFpgaNoWait(); }
  virtual uint32_t GetBoardVersion(uint32_t* version) { return m_pBoardSupport->GetBoardVersion(version); }
  virtual uint32_t SetBoardVersion(uint32_t version) { return m_pBoardSupport->SetBoardVersion(version); }
  virtual uint32_t GetFpgaVersion(uint32_t* version) { return m_pBoardSupport->GetFpgaVersion(version); }
  virtual uint32_t GetDriverVersion(uint32_t* version) { return m_pBoardSupport->GetDriverVersion(version); }
  // Answered from the constant without asking the card. Each part of the version has its own byte,
  // 6 << 16 | 9 << 8 | 2, which is 0x060902, so versions compare correctly as plain integers while
  // each part stays below 256.
  virtual uint32_t GetSdkVersion(uint32_t* version) {
    *version = kSdkVersion;
    return 1;
  }
  virtual uint32_t SetBoardIdentity(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t e) {
    return m_pBoardSupport->SetBoardIdentity(a, b, c, d, e);
  }
  virtual uint32_t GetBoardIdentity(uint32_t* a, uint32_t* b, uint32_t* c, uint32_t* d, uint32_t* e) {
    return m_pBoardSupport->GetBoardIdentity(a, b, c, d, e);
  }
  // The board support's answer is itself the result; there is no output variable as in the version
  // queries.
  virtual uint32_t GetFpgaStatusFlag() { return m_pBoardSupport->ForwardFpga33(); }

  // ---- Streaming placeholders: the branches supply them from their engine family; the root fails.
  virtual uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint32_t /*channel*/, uint64_t* time) {
    // The pointer may be null here. Otherwise the time is cleared, so a caller that overlooks the
    // result 0 finds zero rather than an old value.
    if (time) *time = 0;
    return 0;
  }
  // These placeholders have bodies instead of being pure virtual, so a branch may supply only the
  // streams it supports. If the signature in a branch differs, this version stays in force and
  // answers 0; marking the branch's function override makes the compiler report that.
  virtual uint32_t VideoCaptureStart(uint32_t /*channel*/) { return 0; }
  virtual uint32_t VideoCaptureStop(uint32_t /*channel*/) { return 0; }
  virtual uint32_t AudioCaptureStart(uint32_t /*channel*/) { return 0; }
  virtual uint32_t AudioCaptureStop(uint32_t /*channel*/) { return 0; }
  // The frame type precedes the channel, while the other streaming calls here take the channel
  // first.
  virtual uint32_t SetVideoCaptureFrameType(uint32_t /*type*/, uint32_t /*channel*/) { return 0; }
  virtual uint32_t SetVideoPlaybackFrameType(uint32_t /*type*/, uint32_t /*channel*/) { return 0; }
  // Status 1 empty, 2 full, 0 otherwise; the root writes nothing.
  virtual uint32_t GetAudioCaptureBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  // Since 0 is returned with the status untouched, the result has to be checked before the status
  // is read.
  virtual uint32_t GetAudioPlaybackBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t GetVideoCaptureBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t GetVideoPlaybackBufferStatus(uint32_t /*channel*/, uint32_t* /*status*/) { return 0; }
  virtual uint32_t ReadOneAudioFrame(uint32_t /*channel*/, uint64_t* /*timeStamp*/, uint8_t* /*buffer*/) { return 0; }
  // The time stamp is passed by value because the caller supplies it; the read calls take a
  // pointer so that an implementation can deliver one.
  virtual uint32_t WriteOneAudioFrame(uint32_t /*channel*/, uint64_t /*timeStamp*/, uint8_t* /*buffer*/) { return 0; }
  virtual uint32_t ReadOneVideoFrame(uint32_t /*channel*/, uint64_t* /*timeStamp*/, uint8_t* /*buffer*/) { return 0; }
  virtual uint32_t WriteOneVideoFrame(uint32_t /*channel*/, uint64_t /*timeStamp*/, uint8_t* /*buffer*/) { return 0; }
  virtual uint32_t FlushVideoPlaybackBuffer(uint32_t /*channel*/) { return 0; }
  virtual uint32_t FlushAudioPlaybackBuffer(uint32_t /*channel*/) { return 0; }
  // Runs a card-parameter command block; root: nothing, 0.
  virtual uint32_t ExecuteCardParam(uint32_t* /*block*/) { return 0; }

  // Serves the field events, the wait for a field, the graphics overlay and the reading of frames
  // from the card.
  CardMainFunc* m_pMainFunc;
  // Serves settings, self-tests, flash, relays and identity, as well as the events opened by name.
  // GetBoardValue reads one of its fields directly instead of calling it.
  CBoardSupport* m_pBoardSupport;
  // Taken by the branches around their commands; the root takes it nowhere.
  CCriticalSection m_csCommandLock;

 private:
  // Takes a callable without arguments whose result converts to uint32_t. The body is in
  // CCardCommands.cpp, so it can be instantiated only there; a new test that needs stopped
  // channels has to be defined in that file, or the template moved into this header.
  template <typename Test>
  uint32_t QuiescedTest(Test test);
};

}  // namespace iosdk
