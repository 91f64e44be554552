// Fixture and board-support double of the streaming-engine tests: the SDK substitutes in their
// working form (distinct events, pool-backed aligned blocks, recorded thread starts) and an A7 board
// support whose rings, stamps, ring numbers, DMA engines and refusals the test scripts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "IOApi/Families/A7/CA7AioBoardSupport.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "Platform/Kernel/kernel_sim.h"
#include "tests/support/kernel_fixture.h"

// The shared mapping state is reset before and after each test so that nothing left there reaches
// the next one, and the working shims are switched on only while a test runs.
class EngineTest : public KernelTest {
 protected:
  void SetUp() override {
    iosdk::ResetSharedMappingState();
    iosdk::shimsim::enable(true);
  }
  void TearDown() override {
    iosdk::shimsim::enable(false);
    KernelTest::TearDown();
    iosdk::ResetSharedMappingState();
  }
  // Milliseconds of virtual time since `start` (100-ns units).
  static int64_t ms_since(int64_t start) { return (kernelsim::now() - start) / 10000; }
};

// One block or frame waiting in a scripted capture ring: its ring number and time stamp.
struct RingEntry {
  uint32_t number;
  uint64_t stamp;
};

// Tests set the script members, let an engine run against the board, and then read calls and
// times. A capture ring entry is available as soon as it is pushed and stays at the front until
// the engine advances the ring. Capture ring queries and DMA idle polls answer without a log
// entry, so polling doesn't fill the list.
class ScriptedA7Board : public iosdk::CA7AioBoardSupport {
 public:
  static constexpr uint32_t kVideoBase = 0x100000;
  static constexpr uint32_t kVideoStride = 0x900000;
  static constexpr uint32_t kAudioBase = 0x40000;
  static constexpr uint32_t kAudioStride = 7680;

  // The base is built before device_, so it gets just the address here; the layout is filled in
  // the body, when device_ exists. The layout records all get the same bases and strides, so
  // channels don't differ in them.
  ScriptedA7Board() : iosdk::CA7AioBoardSupport(0, &device_) {
    for (auto& record : device_.m_ChannelLayout) {
      record.words[iosdk::ChannelCardMemoryLayout::kVideoCaptureBase] = kVideoBase;
      record.words[iosdk::ChannelCardMemoryLayout::kVideoCaptureStride] = kVideoStride;
      record.words[iosdk::ChannelCardMemoryLayout::kAudioCaptureBase] = kAudioBase;
      record.words[iosdk::ChannelCardMemoryLayout::kAudioCaptureStride] = kAudioStride;
      record.words[iosdk::ChannelCardMemoryLayout::kVideoPlaybackBase] = 0x2000000;
      record.words[iosdk::ChannelCardMemoryLayout::kVideoPlaybackStride] = kVideoStride;
      record.words[iosdk::ChannelCardMemoryLayout::kAudioPlaybackBase] = 0x3000000;
      record.words[iosdk::ChannelCardMemoryLayout::kAudioPlaybackStride] = kAudioStride;
    }
    m_uiCardType = 0x7000;
    modes_[31] = {1920, 1080};
  }

  // Every call the engines made, in order, with its arguments.
  std::vector<std::string> calls;
  // Virtual time (100-ns units) of each call, parallel to `calls`.
  std::vector<int64_t> times;
  // Entries have to go through here, or calls and times stop matching index by index.
  void log(const std::string& call) {
    calls.push_back(call);
    times.push_back(kernelsim::now());
  }
  // With position 0, rfind can match only at the start, so "DmaWrite" doesn't count StartDmaWrite
  // entries. An open-ended prefix can match more than meant: "StartCaptureChannel(1" also counts
  // channel 10.
  size_t count(const std::string& prefix) const {
    size_t n = 0;
    for (auto& c : calls) n += c.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
  }

  // ---- Scripts.
  std::deque<RingEntry> video_ring;
  std::deque<RingEntry> audio_ring;
  // Indexed by engine; engines from 8 up report idle whatever is set here.
  bool dma_busy[8] = {};
  // A refused start is still logged, but records no address for its buffer.
  bool refuse_dma = false;
  // Makes the channel stops answer 0 while the starts go on giving card_answer.
  bool refuse_stop = false;
  // Shared answer of the channel starts and stops and of DmaToCard.
  uint32_t card_answer = 1;
  uint32_t test_answer = 1;
  // Given out for both video and audio. The advance calls don't change it, so a test that needs
  // the ring to move sets it itself.
  uint32_t playback_write_no = 0;
  bool playback_full = false;
  uint32_t loopback_answer = 1;
  HANDLE interrupt_event = nullptr;
  // Width and height by mode number. A mode not listed is refused and the caller's structure stays
  // as it was.
  std::map<uint32_t, std::pair<uint32_t, uint32_t>> modes_;
  // Card address of the transfer started on each driver buffer.
  std::map<uint32_t, uint32_t> started_address;

  // ---- Picture controls, recorded as "Set<Control> decoder value".
  uint32_t picture(const char* control, uint32_t decoder, uint32_t value) {
    log(std::string("Set") + control + " " + std::to_string(decoder) + " " + std::to_string(value));
    return 1;
  }
  // The picture overrides drop their trailing arguments, so calls that differ only in those log
  // the same text.
  uint32_t SetVideoInputContrast(uint32_t d, uint32_t v, uint32_t, uint32_t) override { return picture("Contrast", d, v); }
  uint32_t SetVideoInputBrightness(uint32_t d, uint32_t v, uint32_t, uint32_t) override {
    return picture("Brightness", d, v);
  }
  uint32_t SetVideoInputHue(uint32_t d, uint32_t v, uint32_t, uint32_t) override { return picture("Hue", d, v); }
  uint32_t SetVideoInputSaturation(uint32_t d, uint32_t v, uint32_t) override { return picture("Saturation", d, v); }

  // ---- Channel start and stop.
  uint32_t StartPlaybackChannel(uint32_t c) override { return note("StartPlaybackChannel", c, card_answer); }
  uint32_t StopPlaybackChannel(uint32_t c) override { return note("StopPlaybackChannel", c, refuse_stop ? 0 : card_answer); }
  uint32_t StartCaptureChannel(uint32_t c) override { return note("StartCaptureChannel", c, card_answer); }
  uint32_t StopCaptureChannel(uint32_t c) override { return note("StopCaptureChannel", c, refuse_stop ? 0 : card_answer); }
  uint32_t TestSdram() override {
    log("TestSdram");
    return test_answer;
  }
  uint32_t TestSdramBuffers(uint32_t a) override { return note("TestSdramBuffers", a, test_answer); }

  // ---- Capture rings.
  uint32_t IsVideoCaptureBufferEmpty(uint32_t) override { return video_ring.empty() ? 1 : 0; }
  uint32_t IsVideoCaptureBufferFull(uint32_t) override { return video_ring.size() >= 8 ? 1 : 0; }
  // An empty ring gives number 0 and still answers 1, just like a waiting entry numbered 0, so the
  // empty query is what tells them apart.
  uint32_t GetVideoCaptureBufferReadNo(uint32_t* n, uint32_t) override {
    *n = video_ring.empty() ? 0 : video_ring.front().number;
    return 1;
  }
  // Finds the entry by number, not by position. With no match the stamp stays as the caller had it
  // and the answer is still 1; with duplicate numbers the last one wins.
  uint32_t GetVideoCaptureFrameTimeStamp(uint32_t n, uint64_t* stamp, uint32_t) override {
    for (auto& e : video_ring)
      if (e.number == n) *stamp = e.stamp;
    return 1;
  }
  uint32_t AdvanceVideoCaptureBuffer(uint32_t c) override {
    if (!video_ring.empty()) video_ring.pop_front();
    return note("AdvanceVideoCaptureBuffer", c, 1);
  }
  uint32_t IsAudioCaptureBufferEmpty(uint32_t) override { return audio_ring.empty() ? 1 : 0; }
  uint32_t IsAudioCaptureBufferFull(uint32_t) override { return audio_ring.size() >= 8 ? 1 : 0; }
  uint32_t GetAudioCaptureBufferReadNo(uint32_t* n, uint32_t) override {
    *n = audio_ring.empty() ? 0 : audio_ring.front().number;
    return 1;
  }
  uint32_t GetAudioCaptureFrameTimeStamp(uint32_t n, uint64_t* stamp, uint32_t) override {
    for (auto& e : audio_ring)
      if (e.number == n) *stamp = e.stamp;
    return 1;
  }
  uint32_t AdvanceAudioCaptureBuffer(uint32_t c) override {
    if (!audio_ring.empty()) audio_ring.pop_front();
    return note("AdvanceAudioCaptureBuffer", c, 1);
  }

  // ---- DMA.
  uint32_t StartDmaWrite(uint32_t engine, uint32_t buffer, uint32_t offset, uint32_t address, uint32_t length) override {
    // Arguments are logged in decimal: engine 0, buffer 2, offset 0, address 0x40000 and length
    // 7680 give StartDmaWrite(0,2,0,262144,7680).
    log("StartDmaWrite(" + std::to_string(engine) + "," + std::to_string(buffer) + "," + std::to_string(offset) + "," +
        std::to_string(address) + "," + std::to_string(length) + ")");
    if (refuse_dma) return 0;
    started_address[buffer] = address;
    return 1;
  }
  uint32_t IsDmaToHostIdle(uint32_t engine) override { return engine < 8 && dma_busy[engine] ? 0 : 1; }
  // Writes the card address of the transfer into the host buffer's first word.
  uint32_t DmaWrite(void* buffer, uint32_t driver, uint32_t offset, uint32_t length) override {
    log("DmaWrite(" + std::to_string(driver) + "," + std::to_string(offset) + "," + std::to_string(length) + ")");
    // Lets a test see which card block ended up in a host buffer: after a start at 0x40000 the
    // first word reads 262144. A driver buffer with no recorded start gives 0, and a null buffer
    // or a length under four writes nothing.
    if (buffer && length >= 4) *static_cast<uint32_t*>(buffer) = started_address[driver];
    return 1;
  }
  uint32_t DmaToCard(void*, uint32_t length, uint32_t address) override {
    log("DmaToCard(" + std::to_string(length) + "," + std::to_string(address) + ")");
    return card_answer;
  }

  // ---- Playback rings.
  uint32_t IsVideoPlaybackBufferFull(uint32_t) override { return playback_full ? 1 : 0; }
  uint32_t IsAudioPlaybackBufferFull(uint32_t) override { return playback_full ? 1 : 0; }
  uint32_t GetVideoPlaybackBufferWriteNo(uint32_t* n, uint32_t) override {
    *n = playback_write_no;
    return 1;
  }
  uint32_t GetAudioPlaybackBufferWriteNo(uint32_t* n, uint32_t) override {
    *n = playback_write_no;
    return 1;
  }
  uint64_t last_frame_time = 0;
  uint32_t SetVideoPlaybackFrameTime(uint64_t time, uint32_t c) override {
    last_frame_time = time;
    return note("SetVideoPlaybackFrameTime", c, 1);
  }
  uint32_t SetAudioPlaybackFrameTime(uint64_t, uint32_t c) override { return note("SetAudioPlaybackFrameTime", c, 1); }
  uint32_t AdvanceVideoPlaybackBuffer(uint32_t c) override { return note("AdvanceVideoPlaybackBuffer", c, 1); }
  uint32_t AdvanceAudioPlaybackBuffer(uint32_t c) override { return note("AdvanceAudioPlaybackBuffer", c, 1); }
  uint32_t GetVideoPlaybackFrameBeginTimeStamp(uint64_t* stamp, uint32_t c) override {
    *stamp = 777;
    return note("GetVideoPlaybackFrameBeginTimeStamp", c, 1);
  }
  uint32_t GetVideoModeInfo(uint32_t mode, uint32_t, iosdk::VideoModeInfo* out) override {
    auto it = modes_.find(mode);
    if (it == modes_.end()) return 0;
    out->width = it->second.first;
    out->height = it->second.second;
    return 1;
  }

  // ---- Interrupt event, loop-back, flash.
  uint32_t CreateInterruptEvent(HANDLE* event) override {
    log("CreateInterruptEvent");
    // Repeated calls hand out the same event until it is closed; then a new one is made, so a
    // caller never gets a closed handle back.
    if (interrupt_event == nullptr || iosdk::shimsim::event_closed(interrupt_event)) interrupt_event = iosdk::CreateEventW(nullptr, FALSE, FALSE, nullptr);
    *event = interrupt_event;
    return interrupt_event ? 1 : 0;
  }
  uint32_t EnableVideoLoopback(uint32_t c) override { return note("EnableVideoLoopback", c, loopback_answer); }
  uint32_t DisableVideoLoopback(uint32_t c) override { return note("DisableVideoLoopback", c, loopback_answer); }
  iosdk::FlashCommandRecord last_flash = {};
  uint32_t ExecuteFlashCommand(iosdk::FlashCommandRecord* record) override {
    // Copied before the reply is written, so last_flash shows the request as sent: after command 3
    // the caller's record holds offset 0x70400 while last_flash keeps the offset that came in.
    // Commands above 3 are logged but answer 0.
    last_flash = *record;
    log("ExecuteFlashCommand(" + std::to_string(record->uiCommand) + ")");
    if (record->uiCommand == 3) record->uiOffset = 0x70400;
    return record->uiCommand <= 3 ? 1 : 0;
  }
  uint32_t GetFpgaStatusWord(uint32_t* word) override {
    *word = 0x11;
    return 1;
  }

  iosdk::CA7CardDevice device_;

 private:
  // Logs before handing back the answer, so refused calls show up in the list too.
  uint32_t note(const std::string& name, uint32_t channel, uint32_t answer) {
    log(name + "(" + std::to_string(channel) + ")");
    return answer;
  }
};
