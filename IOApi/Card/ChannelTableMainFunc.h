// Shared skeleton of the engines that keep one table of channel objects per kind (audio and video,
// capture and playback, kMaxChannels entries each) over their family's MainFunc base: the tables
// and per-kind counts, the lookups, capture start and stop, the no-hardware pacing of the playback
// status, the deletion of the objects, and the opening and lookup of the field-event registry.
// The family builds the objects, keeps its other channel operations and supplies the hooks.
#pragma once

#include <cstdint>
#include <cstring>

#include "IOApi/Card/FieldEventRegistry.h"
#include "IOApi/Core/KernelShims.h"
#include "Runtime/runtime.h"

namespace iosdk {

template <class Base, class AudioCaptureChannel, class VideoCaptureChannel, class AudioPlaybackChannel,
          class VideoPlaybackChannel>
class ChannelTableMainFunc : public Base {
 public:
  static constexpr uint32_t kMaxChannels = 8;
  // A closed event stays out of the table this long before it is closed (a relay round may hold it).
  static constexpr uint32_t kFieldCloseWaitMs = 30;
  // The playback status's pause without hardware.
  static constexpr uint32_t kAudioStatusPaceMs = 5;
  static constexpr uint32_t kVideoStatusPaceMs = 30;

  using Base::Base;
  // The family has deleted the objects it means to delete.
  ~ChannelTableMainFunc() override {
    pool_free(m_ppAudioCapture);
    pool_free(m_ppVideoCapture);
    pool_free(m_ppAudioPlayback);
    pool_free(m_ppVideoPlayback);
    FreeEventTable(*this);
  }

  // The registry opens on the first call (the family's source event, the exit event and the relay
  // thread; a failed step leaves it marked open), then `name` is registered.
  uint32_t InitialFieldEvent(LPCWSTR name, HANDLE* event) override {
    if (!this->m_uiRegistryOpen) {
      this->m_uiRegistryOpen = 1;
      if (!OpenFieldSource()) return 0;
      this->m_hExitEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
      if (this->m_hExitEvent == nullptr) return 0;
      this->m_hNotifierThread = reinterpret_cast<HANDLE>(AfxBeginThread(FieldRelayProc(), this));
    }
    return RegisterFieldEvent(*this, name, event);
  }
  uint32_t GetFieldInterruptEvent(LPCWSTR name, HANDLE* event) override { return FindFieldEvent(*this, name, event); }
  // The board support's FPGA status word, at once.
  uint32_t WaitField(uint32_t* state) override {
    this->m_pBoardSupport->GetFpgaStatusWord(state);
    return 1;
  }

  // Capture start and stop: the object's answer, 0 without one.
  uint32_t AudioCaptureStart(uint32_t channel) override {
    AudioCaptureChannel* c = AudioCapture(channel);
    return c ? c->Start() : 0;
  }
  uint32_t AudioCaptureStop(uint32_t channel) override {
    AudioCaptureChannel* c = AudioCapture(channel);
    return c ? c->Stop() : 0;
  }
  uint32_t VideoCaptureStop(uint32_t channel) override {
    VideoCaptureChannel* c = VideoCapture(channel);
    return c ? c->Stop() : 0;
  }
  uint32_t VideoCaptureStart(uint32_t channel) override {
    VideoCaptureChannel* c = VideoCapture(channel);
    return c ? c->Start() : 0;
  }

  uint32_t m_uiAudioCaptureChannels = 1;
  uint32_t m_uiVideoCaptureChannels = 1;
  uint32_t m_uiAudioPlaybackChannels = 1;
  uint32_t m_uiVideoPlaybackChannels = 1;
  AudioCaptureChannel** m_ppAudioCapture = NewTable<AudioCaptureChannel>();
  VideoCaptureChannel** m_ppVideoCapture = NewTable<VideoCaptureChannel>();
  AudioPlaybackChannel** m_ppAudioPlayback = NewTable<AudioPlaybackChannel>();
  VideoPlaybackChannel** m_ppVideoPlayback = NewTable<VideoPlaybackChannel>();

 protected:
  // ---- Hooks.
  // Fetches the event the relay waits on when the registry opens; 0 when there is none.
  virtual uint32_t OpenFieldSource() = 0;
  // The relay thread's procedure.
  virtual AFX_THREADPROC FieldRelayProc() const = 0;
  // Whether a lookup stops at the kind's channel count as well as at the table's end.
  virtual bool LookupStopsAtCount() const { return true; }

  // The object of a channel; null past the table, past the count (see LookupStopsAtCount), or
  // without one.
  AudioCaptureChannel* AudioCapture(uint32_t channel) const {
    return Entry(m_ppAudioCapture, m_uiAudioCaptureChannels, channel);
  }
  VideoCaptureChannel* VideoCapture(uint32_t channel) const {
    return Entry(m_ppVideoCapture, m_uiVideoCaptureChannels, channel);
  }
  AudioPlaybackChannel* AudioPlayback(uint32_t channel) const {
    return Entry(m_ppAudioPlayback, m_uiAudioPlaybackChannels, channel);
  }
  VideoPlaybackChannel* VideoPlayback(uint32_t channel) const {
    return Entry(m_ppVideoPlayback, m_uiVideoPlaybackChannels, channel);
  }

  // Without hardware the playback status pauses `pauseMs` and reports room (0): true, status written.
  bool PacedWithoutHardware(uint32_t pauseMs, uint32_t* status) {
    if (!this->m_pBoardSupport->m_uiNoHardware) return false;
    Sleep(pauseMs);
    *status = 0;
    return true;
  }

  // How many objects of a kind the family builds for a count.
  static uint32_t BuiltCount(uint32_t count) { return count < kMaxChannels ? count : kMaxChannels; }

  // Deletes the objects kind by kind (audio capture, audio playback, video capture, video playback);
  // a capture object is stopped first, then `stopStepMs` pass when not 0. A refused stop leaves that
  // object, those after it and the later kinds: false.
  bool CloseChannels(uint32_t stopStepMs) {
    if (!DeleteObjects(m_ppAudioCapture, true, stopStepMs)) return false;
    DeleteObjects(m_ppAudioPlayback, true, stopStepMs);
    if (!DeleteObjects(m_ppVideoCapture, true, stopStepMs)) return false;
    DeleteObjects(m_ppVideoPlayback, true, stopStepMs);
    return true;
  }
  // Deletes every object left without a stop: nothing reaches the card.
  void DiscardChannels() {
    DeleteObjects(m_ppAudioCapture, false, 0);
    DeleteObjects(m_ppVideoCapture, false, 0);
    DeleteObjects(m_ppAudioPlayback, false, 0);
    DeleteObjects(m_ppVideoPlayback, false, 0);
  }

 private:
  template <typename T>
  static T** NewTable() {
    T** table = static_cast<T**>(sdk_pool_alloc(kMaxChannels * sizeof(T*)));
    if (table) memset(static_cast<void*>(table), 0, kMaxChannels * sizeof(T*));
    return table;
  }

  template <typename T>
  T* Entry(T** table, uint32_t count, uint32_t channel) const {
    if (table == nullptr || channel >= kMaxChannels) return nullptr;
    if (LookupStopsAtCount() && channel >= count) return nullptr;
    return table[channel];
  }

  template <typename T>
  static bool DeleteObjects(T** table, bool stop, uint32_t stopStepMs) {
    for (uint32_t c = 0; table != nullptr && c < kMaxChannels; ++c) {
      if (table[c] == nullptr) continue;
      if constexpr (requires(T* t) { t->Stop(); }) {
        if (stop) {
          if (!table[c]->Stop()) return false;
          if (stopStepMs != 0) Sleep(stopStepMs);
        }
      }
      delete table[c];
      table[c] = nullptr;
    }
    return true;
  }
};

}  // namespace iosdk
