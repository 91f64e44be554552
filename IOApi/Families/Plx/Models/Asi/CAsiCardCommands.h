// Command facades of the ASI cards: every transport-stream and watchdog operation holds the
// facade's command lock and hands its result back from the MainFunc or board support unchanged.
// The code-rate tracking operation tells the MainFunc a normalised mode first (the 0x5100's: only
// 1 is 1; the twins': any non-zero is 1), then returns the board support's result.
#pragma once

#include <cstdint>

#include "IOApi/Families/Plx/CPlxCardCommands.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiMainFunc.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiTwinBoardSupport.h"
#include "IOApi/Families/Plx/Models/Asi/CPx5000asiioBoardSupport.h"

namespace iosdk {

// A forward declaration is enough to declare the static table; the .cpp file that defines it
// includes the full type.
struct TsCommandHooks;

// Commands of the one-channel card. Its methods hide the channel where the layers below need one,
// so most signatures here differ from the twins'.
class CPx5000asiioCardCommands : public CPlxCardCommands {
 public:
  // The base receives the same two objects; the typed copies let the ASI-only operations be called
  // without a cast.
  CPx5000asiioCardCommands(CPx5000asiioMainFunc* mainFunc, CPx5000asiioBoardSupport* boardSupport)
      : CPlxCardCommands(mainFunc, boardSupport), m_pAsiMainFunc(mainFunc), m_pAsiBoardSupport(boardSupport) {}
  // Deletes neither pointer itself.
  ~CPx5000asiioCardCommands() override {}

  virtual uint32_t TsSetAsiOutputMode(uint32_t mode);
  virtual uint32_t TsGetAsiOutputMode(uint32_t* mode);
  virtual uint32_t TsSetAsiPacketLength(uint32_t mode);
  virtual uint32_t TsGetAsiPacketLength(uint32_t* mode);
  virtual uint32_t TsGetAsiStatus(uint32_t* status);
  // The four enable and disable calls keep a channel argument, which goes to the MainFunc as
  // given.
  virtual uint32_t TsCaptureEnable(uint32_t channel);
  virtual uint32_t TsCaptureDisable(uint32_t channel);
  virtual uint32_t TsCaptureGetFillBufferNum(uint32_t* count);
  virtual uint32_t TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count);
  virtual uint32_t TsPlaybackEnable(uint32_t channel);
  virtual uint32_t TsPlaybackDisable(uint32_t channel);
  virtual uint32_t TsPlaybackGetEmptyBufferNum(uint32_t* count);
  virtual uint32_t TsPlaybackGetActualEmptyBufferNum(uint32_t* count);
  virtual uint32_t TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count);
  virtual uint32_t TsPlaybackSetBitRate(uint32_t rate);
  // Only mode 1 switches the MainFunc's tracking on; the board support sees the mode itself.
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode);
  virtual uint32_t TsReservedQuery(uint32_t* out);
  virtual uint32_t TsStub71(uint32_t* out);
  virtual uint32_t TsStub72();

  // The SDK facade's view of these operations.
  static const TsCommandHooks kTsHooks;

  // Set once in the constructor and used without a null check, so both objects must outlive the
  // calls made here.
  CPx5000asiioMainFunc* m_pAsiMainFunc;
  CPx5000asiioBoardSupport* m_pAsiBoardSupport;
};

// Commands shared by both two-channel models. They overload nothing from the one-channel class,
// which is a sibling and not a base.
class CAsiTwinCardCommands : public CPlxCardCommands {
 public:
  CAsiTwinCardCommands(CAsiTwinMainFunc* mainFunc, CAsiTwinBoardSupport* boardSupport)
      : CPlxCardCommands(mainFunc, boardSupport), m_pAsiMainFunc(mainFunc), m_pAsiBoardSupport(boardSupport) {}
  ~CAsiTwinCardCommands() override {}

  virtual uint32_t TsSetAsiOutputMode(uint32_t mode, uint32_t ch);
  virtual uint32_t TsGetAsiOutputMode(uint32_t* mode, uint32_t ch);
  virtual uint32_t TsSetAsiPacketLength(uint32_t mode, uint32_t ch);
  virtual uint32_t TsGetAsiPacketLength(uint32_t* mode, uint32_t ch);
  virtual uint32_t TsGetAsiStatus(uint32_t* status, uint32_t ch);
  virtual uint32_t TsCaptureEnable(uint32_t ch);
  virtual uint32_t TsCaptureDisable(uint32_t ch);
  virtual uint32_t TsCaptureGetFillBufferNum(uint32_t* count, uint32_t ch);
  virtual uint32_t TsCaptureReadPacketsFromBuffer(uint8_t* buffer, uint32_t count, uint32_t ch);
  virtual uint32_t TsPlaybackEnable(uint32_t ch);
  virtual uint32_t TsPlaybackDisable(uint32_t ch);
  virtual uint32_t TsPlaybackGetEmptyBufferNum(uint32_t* count, uint32_t ch);
  virtual uint32_t TsPlaybackWritePacketsToBuffer(const uint8_t* buffer, uint32_t count, uint32_t ch);
  virtual uint32_t TsPlaybackSetBitRate(uint32_t rate, uint32_t ch);
  virtual uint32_t TsSetAsiCodeRateTrackStart(uint32_t mode, uint32_t ch);
  // Takes no channel, so it has one answer for the whole card.
  virtual uint32_t TsReservedQuery(uint32_t* out);
  virtual uint32_t SetCardWatchDogDuration(uint32_t time);
  virtual uint32_t GetCardWatchDogDuration(uint32_t* time);
  virtual uint32_t RaiseControlCBit6();
  // MakeAsiCardClass looks for this exact name, callable with an unsigned value. Renaming it would
  // compile but silently leave the facade without any of the three watchdog hooks.
  virtual uint32_t CardWatchDogEnable(uint32_t on);

  // Holds a null entry for the actual empty buffer count, which this class does not offer.
  static const TsCommandHooks kTsHooks;

  // Typed as the twins' common MainFunc base, so one command class serves both models.
  CAsiTwinMainFunc* m_pAsiMainFunc;
  CAsiTwinBoardSupport* m_pAsiBoardSupport;
};

}  // namespace iosdk
