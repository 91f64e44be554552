// What a capture pin and the card access layer exchange: the pin's capture request with the card
// layer's read state in it, the pins' format codes, and the signal by which the DMA threads wake a
// pin. The frame pump owns a request per pin and implements the signal.
#pragma once

#include <cstdint>

#include "Platform/Common/fourcc.h"
#include "Platform/Kernel/ntddk.h"

struct KS_VIDEOINFOHEADER;
struct DmaSlotRecord;

// FOURCC format codes of the pins (biCompression); 0 is RGB.
constexpr uint32_t kFourccYuy2 = PV_FOURCC("YUY2");
constexpr uint32_t kFourccNv12 = PV_FOURCC("NV12");
constexpr uint32_t kFourccYv12 = PV_FOURCC("YV12");
constexpr uint32_t kFourccI420 = PV_FOURCC("I420");

// Implemented by the frame pump: the DMA threads wake the pin's worker when frames came in for it.
class ICapturePinSignal {
 public:
  virtual void frames_arrived() = 0;

 protected:
  ~ICapturePinSignal() = default;
};

// What the card reports of a pin's input, as its channel's video DMA thread last saw it. Only an
// input the card does not report locked lets the pump show its no-signal frame or silence; while it
// is locked or not yet read, frames and audio blocks that do not come are late, not missing.
constexpr LONG kInputNotLocked = 0;  // no signal, or a card that cannot tell
constexpr LONG kInputUnread = 1;     // the thread has not read the input yet
constexpr LONG kInputLocked = 2;

constexpr uint32_t kAudioBlockTableSize = 400;
constexpr uint32_t kAudioAccumulationBytes = 890880;

// The card layer's state of a pin: its read cursors, frame counts, the frame in hand with the
// stages it goes through, and the pin's own acceptance and audio-pull state.
struct CardReadState {
  DmaSlotRecord* video_cursor;  // the record the next search starts from
  DmaSlotRecord* audio_cursor;
  volatile LONGLONG frames_ready;  // raised by the DMA threads
  volatile LONGLONG frames_taken;  // raised by the pin's worker, moved up to frames_ready by the DMA thread
  LONGLONG pending;
  LONGLONG frame_time;  // of the frame in hand, 0 = none
  LONGLONG frame_time_aux;
  uint32_t crop_active;
  uint32_t interlaced;
  uint32_t src_width, src_height;  // the channel's detected size, copied by the scaling stage
  uint32_t pin_width, pin_height;
  uint32_t out_size, out_size_copy;
  const uint8_t* slot_source;
  const uint8_t* current;
  uint8_t stage_sd, stage_scale, stage_deinterlace, stage_convert, stage_mirror, stage_flip;
  uint32_t held_slot;
  uint8_t slot_held;
  // per-pin acceptance
  LONGLONG prev_frame_time;
  LONGLONG pin_due_time;
  LONGLONG due_card_period, due_target_interval;
  // audio pull
  LONGLONG audio_prev_time;
  LONGLONG audio_last_time;
  uint32_t audio_blocks;
  uint32_t ddc_show;
};

// The pin's capture request: the pin, the pump and the card layer exchange buffers, times and
// settings through it.
struct CaptureRequest {
  uint8_t* destination;      // where the producer writes the frame
  uint8_t* ks_data;          // data of the first queued KS frame
  uint32_t frame_size;       // bytes to produce (audio: the read length)
  LONGLONG time_stamp;       // of the produced frame, 100-ns units
  LONGLONG duration;
  uint32_t video_mode;       // SDK video-mode number of the pin's format
  const KS_VIDEOINFOHEADER* video_info;
  uint32_t ks_frame_length;  // audio: length of the KS frame last queued
  uint32_t deinterlace;
  uint32_t flip;
  uint32_t crop[4];
  uint32_t preferences[6];   // colour space, resolution, frame rate of capture and preview pins
  // audio accumulation
  uint32_t read_position;
  uint32_t fill_level;
  uint8_t* accumulation;
  LONGLONG block_times[kAudioBlockTableSize];
  uint32_t block_time_count;
  LONGLONG block_time;
  LONGLONG last_read_time;
  uint8_t resync;
  uint32_t read_length;
  uint32_t read_count;
  uint32_t first_block_count;
  uint8_t first_block;       // the last card read started an empty accumulation
  uint32_t block_length;     // bytes of the delivered block (after resampling)
  uint32_t clone_count;
  LONGLONG frame_interval;
  uint8_t* scratch[2];       // video: conversion scratch buffers for the card layer
  uint32_t channel;
  uint32_t mode_change_count;  // written by the producer
  uint8_t first_frame;
  LONGLONG last_delivery_time;  // audio: the last block's place in the delivery schedule, system time
  volatile LONG drain;          // audio: the pin is stopping: every block that waits goes out unpaced
  volatile LONG* queued_mappings;
  void* pin;
  volatile LONG show;        // clear: the pump shows its no-signal frame instead (interlocked)
  volatile LONG input;       // kInputNotLocked, kInputUnread or kInputLocked: written by the card layer
  // Video: the card time at which the card began capturing for this pin's run (0 until known),
  // written by the card layer: the frames the card took since then and before the first one
  // delivered are missed. Audio: the card time of the pin's run (0: unknown), written by the pin:
  // a block the card took wholly before it is not the stream's.
  volatile LONGLONG capture_start;
  ICapturePinSignal* signal;  // wakes the pin when the DMA threads have frames for it
  CardReadState card;
};
