/*
 * Carries transport-stream and watchdog requests from the SDK facade to the ASI cards' MainFunc
 * and board support. A facade call enters through a hook table, which casts the generic commands
 * pointer to the model's class and calls the method of the same name; that method takes the
 * command lock and forwards. Enables, packet buffers and bit rate go to the MainFunc, while output
 * mode, packet length, status and watchdog go to the board support. Code-rate tracking goes to
 * both, MainFunc first. The one-channel table drops the channel argument except when enabling or
 * disabling a stream.
 */
#include "IOApi/Families/Plx/Models/Asi/CAsiCardCommands.h"

#include "IOApi/Card/SectionGuard.h"
#include "IOApi/Card/TsCommandHooks.h"

namespace iosdk {

// ---------------------------------------------------------------- Px5000asiio

#define ASI_LOCKED(call)                   \
  do {                                     \
    CSectionGuard guard(m_csCommandLock); \
    return call;                           \
  } while (0)

// ASI_LOCKED returns from inside the guard's scope, so the forwarded call has finished and its
// result is stored before the lock is released. It is also the method's return statement, so
// nothing placed after it would run.
uint32_t CPx5000asiioCardCommands::TsSetAsiOutputMode(uint32_t mode) {
  // The one-channel card has no channel argument here; the board support still wants one and is
  // given 0.
  ASI_LOCKED(m_pAsiBoardSupport->TsSetAsiOutputMode(mode, 0));
}
uint32_t CPx5000asiioCardCommands::TsGetAsiOutputMode(uint32_t* mode) {
  ASI_LOCKED(m_pAsiBoardSupport->TsGetAsiOutputMode(mode, 0));
}
uint32_t CPx5000asiioCardCommands::TsSetAsiPacketLength(uint32_t mode) {
  ASI_LOCKED(m_pAsiBoardSupport->TsSetAsiPacketLength(mode, 0));
}
uint32_t CPx5000asiioCardCommands::TsGetAsiPacketLength(uint32_t* mode) {
  ASI_LOCKED(m_pAsiBoardSupport->TsGetAsiPacketLength(mode, 0));
}
uint32_t CPx5000asiioCardCommands::TsGetAsiStatus(uint32_t* status) {
  ASI_LOCKED(m_pAsiBoardSupport->TsGetAsiStatus(status, 0));
}
// Unlike the mode and status calls, the enables and disables hand the caller's channel on
// unchanged, with no range check here.
uint32_t CPx5000asiioCardCommands::TsCaptureEnable(uint32_t channel) {
  ASI_LOCKED(m_pAsiMainFunc->TsCaptureEnable(channel));
}
uint32_t CPx5000asiioCardCommands::TsCaptureDisable(uint32_t channel) {
  ASI_LOCKED(m_pAsiMainFunc->TsCaptureDisable(channel));
}
uint32_t CPx5000asiioCardCommands::TsCaptureGetFillBufferNum(uint32_t* count) {
  ASI_LOCKED(m_pAsiMainFunc->TsCaptureGetFillBufferNum(count));
}
// The lock is held for the whole packet read, so another command on this facade waits until the
// MainFunc returns. The buffer and count go through unchecked; the caller must supply room for
// count packets.
uint32_t CPx5000asiioCardCommands::TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count) {
  ASI_LOCKED(m_pAsiMainFunc->TsCaptureReadPacketsFromBuffer(buffer, count));
}
uint32_t CPx5000asiioCardCommands::TsPlaybackEnable(uint32_t channel) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackEnable(channel));
}
uint32_t CPx5000asiioCardCommands::TsPlaybackDisable(uint32_t channel) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackDisable(channel));
}
uint32_t CPx5000asiioCardCommands::TsPlaybackGetEmptyBufferNum(uint32_t* count) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackGetEmptyBufferNum(count));
}
// Offered by the one-channel class only; the twins' hook table holds a null entry in its place.
uint32_t CPx5000asiioCardCommands::TsPlaybackGetActualEmptyBufferNum(uint32_t* count) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackGetActualEmptyBufferNum(count));
}
// As with the capture read, the lock covers the whole transfer, so a large count delays the other
// commands of this card.
uint32_t CPx5000asiioCardCommands::TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackWritePacketsToBuffer(buffer, count));
}
uint32_t CPx5000asiioCardCommands::TsPlaybackSetBitRate(uint32_t rate) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackSetBitRate(rate));
}
// The two receivers get different values: the MainFunc gets 1 only for mode 1, the board support
// gets the raw mode. Mode 2, for example, reaches the MainFunc as 0 and the board support as 2.
uint32_t CPx5000asiioCardCommands::TsSetAsiCodeRateTrackStart(uint32_t mode) {
  // One guard spans both calls, so no other command can run between the MainFunc learning the mode
  // and the board support applying it. Two ASI_LOCKED calls could not do this, since the first
  // would return.
  CSectionGuard guard(m_csCommandLock);
  // The MainFunc's result is dropped; the caller sees the board support's alone.
  m_pAsiMainFunc->TsSetAsiCodeRateTrackStart(mode == 1 ? 1 : 0);
  return m_pAsiBoardSupport->TsSetAsiCodeRateTrackStart(mode, 0);
}
uint32_t CPx5000asiioCardCommands::TsReservedQuery(uint32_t* out) {
  ASI_LOCKED(m_pAsiBoardSupport->TsReservedQuery(out));
}
// Neither stub is in kTsHooks, so the facade's transport-stream table cannot reach them.
uint32_t CPx5000asiioCardCommands::TsStub71(uint32_t* out) { ASI_LOCKED(m_pAsiMainFunc->TsStub71(out)); }
uint32_t CPx5000asiioCardCommands::TsStub72() { ASI_LOCKED(m_pAsiMainFunc->TsStub72()); }

// ---------------------------------------------------------------- Px5500asiio, Px5600asiio

uint32_t CAsiTwinCardCommands::TsSetAsiOutputMode(uint32_t mode, uint32_t ch) {
  // The twins' methods pass the channel on as given. Range checks are left to the layers below, so
  // an odd channel number gets their answer, not one from here.
  ASI_LOCKED(m_pAsiBoardSupport->TsSetAsiOutputMode(mode, ch));
}
uint32_t CAsiTwinCardCommands::TsGetAsiOutputMode(uint32_t* mode, uint32_t ch) {
  ASI_LOCKED(m_pAsiBoardSupport->TsGetAsiOutputMode(mode, ch));
}
uint32_t CAsiTwinCardCommands::TsSetAsiPacketLength(uint32_t mode, uint32_t ch) {
  ASI_LOCKED(m_pAsiBoardSupport->TsSetAsiPacketLength(mode, ch));
}
uint32_t CAsiTwinCardCommands::TsGetAsiPacketLength(uint32_t* mode, uint32_t ch) {
  ASI_LOCKED(m_pAsiBoardSupport->TsGetAsiPacketLength(mode, ch));
}
uint32_t CAsiTwinCardCommands::TsGetAsiStatus(uint32_t* status, uint32_t ch) {
  ASI_LOCKED(m_pAsiBoardSupport->TsGetAsiStatus(status, ch));
}
uint32_t CAsiTwinCardCommands::TsCaptureEnable(uint32_t ch) { ASI_LOCKED(m_pAsiMainFunc->TsCaptureEnable(ch)); }
uint32_t CAsiTwinCardCommands::TsCaptureDisable(uint32_t ch) { ASI_LOCKED(m_pAsiMainFunc->TsCaptureDisable(ch)); }
uint32_t CAsiTwinCardCommands::TsCaptureGetFillBufferNum(uint32_t* count, uint32_t ch) {
  ASI_LOCKED(m_pAsiMainFunc->TsCaptureGetFillBufferNum(count, ch));
}
// Both channels share this one lock, so a long read on channel 0 also holds up commands for
// channel 1.
uint32_t CAsiTwinCardCommands::TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count, uint32_t ch) {
  ASI_LOCKED(m_pAsiMainFunc->TsCaptureReadPacketsFromBuffer(buffer, count, ch));
}
uint32_t CAsiTwinCardCommands::TsPlaybackEnable(uint32_t ch) { ASI_LOCKED(m_pAsiMainFunc->TsPlaybackEnable(ch)); }
uint32_t CAsiTwinCardCommands::TsPlaybackDisable(uint32_t ch) { ASI_LOCKED(m_pAsiMainFunc->TsPlaybackDisable(ch)); }
uint32_t CAsiTwinCardCommands::TsPlaybackGetEmptyBufferNum(uint32_t* count, uint32_t ch) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackGetEmptyBufferNum(count, ch));
}
uint32_t CAsiTwinCardCommands::TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count, uint32_t ch) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackWritePacketsToBuffer(buffer, count, ch));
}
uint32_t CAsiTwinCardCommands::TsPlaybackSetBitRate(uint32_t rate, uint32_t ch) {
  ASI_LOCKED(m_pAsiMainFunc->TsPlaybackSetBitRate(rate, ch));
}
uint32_t CAsiTwinCardCommands::TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t ch) {
  // As on the one-channel card, a single guard keeps the MainFunc and the board support in step.
  CSectionGuard guard(m_csCommandLock);
  // Any non-zero mode counts as 1 here, so mode 2 reaches the MainFunc as 1, where the one-channel
  // card would send 0. The board support again gets the raw mode and supplies the result.
  m_pAsiMainFunc->TsSetAsiCodeRateTrackStart(mode == 0 ? 0 : 1, ch);
  return m_pAsiBoardSupport->TsSetAsiCodeRateTrackStart(mode, ch);
}
uint32_t CAsiTwinCardCommands::TsReservedQuery(uint32_t* out) { ASI_LOCKED(m_pAsiBoardSupport->TsReservedQuery(out)); }
// The watchdog belongs to the card, not to a channel, so these calls take no channel. The facade
// reaches them through the hooks set in MakeAsiCardClass, not through kTsHooks.
uint32_t CAsiTwinCardCommands::SetCardWatchDogDuration(uint32_t time) {
  ASI_LOCKED(m_pAsiBoardSupport->SetCardWatchDogDuration(time));
}
uint32_t CAsiTwinCardCommands::GetCardWatchDogDuration(uint32_t* time) {
  ASI_LOCKED(m_pAsiBoardSupport->GetCardWatchDogDuration(time));
}
// Appears in neither kTsHooks nor the watchdog hooks, so only code holding this class can call it.
uint32_t CAsiTwinCardCommands::RaiseControlCBit6() { ASI_LOCKED(m_pAsiBoardSupport->RaiseControlCBit6()); }
uint32_t CAsiTwinCardCommands::CardWatchDogEnable(uint32_t on) { ASI_LOCKED(m_pAsiBoardSupport->CardWatchDogEnable(on)); }

#undef ASI_LOCKED

// ---------------------------------------------------------------- the SDK facade's hooks

namespace {

// An unchecked downcast: c must be non-null and really be a Commands. MakeAsiCardClass keeps this
// true by taking the table from the same Commands class the card is built with.
template <class Commands>
Commands* As(CCardCommands* c) {
  return static_cast<Commands*>(c);
}

using One = CPx5000asiioCardCommands;
using Two = CAsiTwinCardCommands;

}  // namespace

// Entries are matched to the fields of TsCommandHooks by position. Neighbours such as enable and
// disable have the same signature, so swapping them would still compile. An unnamed last parameter
// is a dropped channel: setting the output mode for channel 1 acts on channel 0.
const TsCommandHooks CPx5000asiioCardCommands::kTsHooks = {
    [](CCardCommands* c, uint32_t mode, uint32_t) { return As<One>(c)->TsSetAsiOutputMode(mode); },
    [](CCardCommands* c, uint32_t* mode, uint32_t) { return As<One>(c)->TsGetAsiOutputMode(mode); },
    [](CCardCommands* c, uint32_t length, uint32_t) { return As<One>(c)->TsSetAsiPacketLength(length); },
    [](CCardCommands* c, uint32_t* mode, uint32_t) { return As<One>(c)->TsGetAsiPacketLength(mode); },
    [](CCardCommands* c, uint32_t* status, uint32_t) { return As<One>(c)->TsGetAsiStatus(status); },
    [](CCardCommands* c, uint32_t ch) { return As<One>(c)->TsCaptureEnable(ch); },
    [](CCardCommands* c, uint32_t ch) { return As<One>(c)->TsCaptureDisable(ch); },
    [](CCardCommands* c, uint32_t* count, uint32_t) { return As<One>(c)->TsCaptureGetFillBufferNum(count); },
    [](CCardCommands* c, uint8_t* buffer, uint32_t count, uint32_t) {
      return As<One>(c)->TsCaptureReadPacketsFromBuffer(buffer, count);
    },
    [](CCardCommands* c, uint32_t ch) { return As<One>(c)->TsPlaybackEnable(ch); },
    [](CCardCommands* c, uint32_t ch) { return As<One>(c)->TsPlaybackDisable(ch); },
    [](CCardCommands* c, uint32_t rate, uint32_t) { return As<One>(c)->TsPlaybackSetBitRate(rate); },
    [](CCardCommands* c, uint32_t* count, uint32_t) { return As<One>(c)->TsPlaybackGetEmptyBufferNum(count); },
    [](CCardCommands* c, uint32_t* count, uint32_t) { return As<One>(c)->TsPlaybackGetActualEmptyBufferNum(count); },
    [](CCardCommands* c, const uint8_t* buffer, uint32_t count, uint32_t) {
      return As<One>(c)->TsPlaybackWritePacketsToBuffer(buffer, count);
    },
    [](CCardCommands* c, uint32_t mode, uint32_t) { return As<One>(c)->TsSetAsiCodeRateTrackStart(mode); },
};

// Same field order as the one-channel table, with the channel passed on in each call. The
// fourteenth entry, the actual empty buffer count, is null and must stay in place to keep the
// later two aligned; a caller has to test it before calling.
const TsCommandHooks CAsiTwinCardCommands::kTsHooks = {
    [](CCardCommands* c, uint32_t mode, uint32_t ch) { return As<Two>(c)->TsSetAsiOutputMode(mode, ch); },
    [](CCardCommands* c, uint32_t* mode, uint32_t ch) { return As<Two>(c)->TsGetAsiOutputMode(mode, ch); },
    [](CCardCommands* c, uint32_t length, uint32_t ch) { return As<Two>(c)->TsSetAsiPacketLength(length, ch); },
    [](CCardCommands* c, uint32_t* mode, uint32_t ch) { return As<Two>(c)->TsGetAsiPacketLength(mode, ch); },
    [](CCardCommands* c, uint32_t* status, uint32_t ch) { return As<Two>(c)->TsGetAsiStatus(status, ch); },
    [](CCardCommands* c, uint32_t ch) { return As<Two>(c)->TsCaptureEnable(ch); },
    [](CCardCommands* c, uint32_t ch) { return As<Two>(c)->TsCaptureDisable(ch); },
    [](CCardCommands* c, uint32_t* count, uint32_t ch) { return As<Two>(c)->TsCaptureGetFillBufferNum(count, ch); },
    [](CCardCommands* c, uint8_t* buffer, uint32_t count, uint32_t ch) {
      return As<Two>(c)->TsCaptureReadPacketsFromBuffer(buffer, count, ch);
    },
    [](CCardCommands* c, uint32_t ch) { return As<Two>(c)->TsPlaybackEnable(ch); },
    [](CCardCommands* c, uint32_t ch) { return As<Two>(c)->TsPlaybackDisable(ch); },
    [](CCardCommands* c, uint32_t rate, uint32_t ch) { return As<Two>(c)->TsPlaybackSetBitRate(rate, ch); },
    [](CCardCommands* c, uint32_t* count, uint32_t ch) { return As<Two>(c)->TsPlaybackGetEmptyBufferNum(count, ch); },
    nullptr,
    [](CCardCommands* c, const uint8_t* buffer, uint32_t count, uint32_t ch) {
      return As<Two>(c)->TsPlaybackWritePacketsToBuffer(buffer, count, ch);
    },
    [](CCardCommands* c, uint32_t mode, uint32_t ch) { return As<Two>(c)->TsSetAsiCodeRateTrackStart(mode, ch); },
};

}  // namespace iosdk
