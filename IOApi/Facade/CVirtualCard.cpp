/*
 * Simulates a capture and playback card from the system's millisecond tick and fills in a
 * description of the channels it offers. Reads turn the tick into a 100-ns clock, round it down to
 * a frame or block period, and step a stored stamp towards it, so one call delivers at most one
 * frame. Writes keep just a time in a queue bounded by depth, after records already due have been
 * dropped. The pacing stamps, picture size and fill value are shared state changed under m_Lock.
 * The description code keeps no state: it looks up a layout table by emulated type and otherwise
 * writes a four-channel default.
 */
#include "IOApi/Facade/CVirtualCard.h"

#include <cstring>

#include "IOApi/Core/CardDescription.h"

namespace iosdk {

namespace {

// Frame timing of the known video modes; other modes keep the current timing.
struct ModeTiming {
  uint32_t mode;
  // A rate follows as 10,000,000 / period: 333666 gives about 29.97 frames per second, 200000
  // gives 50 and 166833 about 59.94.
  int64_t period;  // 100-ns units
  uint32_t width;
  uint32_t height;
};

// kHd17Modes below also offers modes 10, 36 and 37, which have no row here, so selecting one of
// them leaves the previous period and picture size in force.
constexpr ModeTiming kModeTimings[] = {
    {0, 333666, 720, 480},    {1, 400000, 720, 576},    {11, 400000, 1280, 720},  {12, 333666, 1280, 720},
    {13, 333666, 1280, 720},  {14, 200000, 1280, 720},  {15, 166833, 1280, 720},  {16, 166833, 1280, 720},
    {30, 400000, 1920, 1080}, {31, 400000, 1920, 1080}, {32, 333666, 1920, 1080}, {33, 333666, 1920, 1080},
    {34, 333666, 1920, 1080}, {35, 333666, 1920, 1080},
};

// Start of the period that contains `now`.
int64_t PeriodStart(int64_t now, int64_t period) { return (now / period) * period; }

// Advances a pacing stamp to the next frame (block) when one is due; false when none is.
bool AdvanceStamp(int64_t now, int64_t period, int64_t* last) {
  // Rounding puts stamps on multiples of the period: with a period of 400000, a clock of 1,000,000
  // becomes 800,000.
  const int64_t t = PeriodStart(now, period);
  if (t <= *last) return false;
  // Zero marks a stream with no stamp yet. Seeding it with t and then adding a period below makes
  // the first stamp one period past t: t = 800,000 yields 1,200,000.
  if (*last == 0) *last = t;
  // A late reader gets one period per call until it catches up, but never starts more than eight
  // behind. With a period of 400000, last = 400,000 and t = 4,400,000, the gap of 4,000,000
  // exceeds 3,200,000, so the stamp jumps to 1,200,000.
  const int64_t behindLimit = CVirtualCard::kMaxFramesBehind * period;
  if (t - *last <= behindLimit)
    *last += period;
  else
    *last = t - behindLimit;
  return true;
}

}  // namespace

// The default period and size equal the table row of mode 1, the default mode, so the card is
// consistent before a mode is set. Zero in the stamps and in m_llFirstTick means "not started",
// which AdvanceStamp and GetTime rely on.
CVirtualCard::CVirtualCard(uint32_t cardNumber)
    : m_uiVideoMode(kDefaultVideoMode),
      m_uiCardNum(cardNumber),
      m_llTimeOrigin(0),
      m_llFirstTick(0),
      m_uiRunning(0),
      m_llLastVideoStamp(0),
      m_llLastAudioStamp(0),
      m_llFramePeriod(kDefaultFramePeriod),
      m_uiWidth(kDefaultWidth),
      m_uiHeight(kDefaultHeight),
      m_ucFillValue(kFillStart) {}

// Raises the flag that IsOpen reports and does nothing more. The read, write and clock methods
// don't test it, so they behave the same on a closed card.
uint32_t CVirtualCard::Open(uint32_t /*openMode*/) {
  CSingleLock lock(&m_Lock, TRUE);
  m_uiRunning = 1;
  return 1;
}

uint32_t CVirtualCard::Close(uint32_t /*value*/) {
  CSingleLock lock(&m_Lock, TRUE);
  m_uiRunning = 0;
  return 1;
}

// A null output pointer is skipped and the call still returns 1, a convention the other getters
// here share.
uint32_t CVirtualCard::IsOpen(uint32_t* isOpen) {
  if (isOpen) *isOpen = m_uiRunning;
  return 1;
}

uint32_t CVirtualCard::RestoreDefault() { return 1; }

// Callers hold m_Lock, because the period and both dimensions have to change together:
// ReadOneVideoFrame sizes its fill from them.
void CVirtualCard::ApplyModeTiming(uint32_t mode) {
  for (const ModeTiming& row : kModeTimings) {
    if (row.mode != mode) continue;
    m_llFramePeriod = row.period;
    m_uiWidth = row.width;
    m_uiHeight = row.height;
    return;
  }
}

// Not a plain getter: with the stamps cleared, the next read delivers a frame and a block at once,
// even if this period's were already handed out.
uint32_t CVirtualCard::GetVideoMode(uint32_t* mode) {
  CSingleLock lock(&m_Lock, TRUE);
  if (mode) *mode = m_uiVideoMode;
  ApplyModeTiming(m_uiVideoMode);
  m_llLastVideoStamp = 0;
  m_llLastAudioStamp = 0;
  return 1;
}

uint32_t CVirtualCard::SetVideoMode(uint32_t mode) {
  CSingleLock lock(&m_Lock, TRUE);
  ApplyModeTiming(mode);
  m_uiVideoMode = mode;
  // An old stamp lies on the old period's grid. 1,200,000 is a multiple of 400000 but not of
  // 333666, so after a mode change the equality test in GetVideoCaptureBufferStatus would miss it.
  m_llLastVideoStamp = 0;
  m_llLastAudioStamp = 0;
  return 1;
}

uint32_t CVirtualCard::GetSyncSource(uint32_t* source) {
  if (source) *source = kInternalSync;
  return 1;
}

// This method and the similar ones below discard their arguments and report success, so a caller's
// setting changes no state.
uint32_t CVirtualCard::AcceptValueA(uint32_t /*value*/) {
  return 1;
}
uint32_t CVirtualCard::AcceptValueB(uint32_t /*value*/) {
  return 1;
}
uint32_t CVirtualCard::AcceptValueC(uint32_t /*value*/) {
  return 1;
}
uint32_t CVirtualCard::AcceptValueD(uint32_t /*value*/) {
  return 1;
}
uint32_t CVirtualCard::EnableVideoLoopback(uint32_t /*channel*/) {
  return 1;
}
uint32_t CVirtualCard::DisableVideoLoopback(uint32_t /*channel*/) {
  return 1;
}
uint32_t CVirtualCard::FlushAudioPlaybackBuffer(uint32_t /*channel*/) {
  return 1;
}
uint32_t CVirtualCard::FlushVideoPlaybackBuffer(uint32_t /*channel*/) {
  return 1;
}
uint32_t CVirtualCard::AcceptPairA(uint32_t /*first*/, uint32_t /*second*/) {
  return 1;
}
uint32_t CVirtualCard::AcceptPairB(uint32_t /*first*/, uint32_t /*second*/) {
  return 1;
}
uint32_t CVirtualCard::AcceptPointer(uintptr_t /*value*/) {
  return 1;
}

// GetTime takes m_Lock itself, so the methods here fetch the time before taking the lock for their
// own work. The signed result suits the subtraction and comparisons on stamps.
int64_t CVirtualCard::Now() {
  uint64_t now = 0;
  GetTime(0, &now);
  return static_cast<int64_t>(now);
}

uint32_t CVirtualCard::GetTime(uint32_t /*channel*/, uint64_t* time) {
  CSingleLock lock(&m_Lock, TRUE);
  const uint32_t tick = GetTickCount();
  // The first call fixes the origin: a tick of 5000 gives 50,000,000, and a tick of 5040 later
  // gives 50,400,000. A first tick of 0 leaves the marker unset, and the next call starts from its
  // own tick without a jump.
  if (m_llFirstTick == 0) {
    m_llFirstTick = tick;
    m_llTimeOrigin = static_cast<int64_t>(tick) * 10000;
  }
  // The 32-bit difference keeps the clock running across a wrap of the tick.
  const uint32_t elapsed = tick - static_cast<uint32_t>(m_llFirstTick);
  // Widening comes before the multiplication, since a 32-bit product would overflow after about
  // 429,496 ms, roughly seven minutes.
  if (time) *time = static_cast<uint64_t>(elapsed) * 10000 + static_cast<uint64_t>(m_llTimeOrigin);
  return 1;
}

uint32_t CVirtualCard::GetCurrentTime(uint64_t* time) { return GetTime(0, time); }

uint32_t CVirtualCard::GetVideoCaptureBufferStatus(uint32_t /*channel*/, uint32_t* status) {
  const int64_t now = Now();
  CSingleLock lock(&m_Lock, TRUE);
  // Equality is enough because stamps sit on the period grid. At 1,900,000 with a period of 400000
  // only a stamp of 1,600,000 gives 1; one behind or ahead gives 0.
  if (status) *status = (m_llLastVideoStamp == PeriodStart(now, m_llFramePeriod)) ? 1 : 0;
  return 1;
}

uint32_t CVirtualCard::GetAudioCaptureBufferStatus(uint32_t /*channel*/, uint32_t* status) {
  const int64_t now = Now();
  CSingleLock lock(&m_Lock, TRUE);
  if (status) *status = (m_llLastAudioStamp == PeriodStart(now, kAudioPeriod)) ? 1 : 0;
  return 1;
}

// Returns 1 whether or not a frame was due, so a caller can tell only by whether its outputs were
// written. A null `frame` still uses up the frame, as stamp and fill value advance anyway.
uint32_t CVirtualCard::ReadOneVideoFrame(uint32_t /*channel*/, uint64_t* timeStamp, uint8_t* frame) {
  const int64_t now = Now();
  CSingleLock lock(&m_Lock, TRUE);
  if (!AdvanceStamp(now, m_llFramePeriod, &m_llLastVideoStamp)) return 1;
  m_ucFillValue = (m_ucFillValue >= kFillLast) ? kFillStart : static_cast<uint8_t>(m_ucFillValue + 1);
  // The caller's buffer must fit the current mode: 829,440 bytes at 720x576, but 4,147,200 at
  // 1920x1080.
  if (frame) memset(frame, m_ucFillValue, static_cast<size_t>(m_uiWidth) * m_uiHeight * 2);
  if (timeStamp) *timeStamp = static_cast<uint64_t>(m_llLastVideoStamp);
  return 1;
}

uint32_t CVirtualCard::ReadOneAudioFrame(uint32_t /*channel*/, uint64_t* timeStamp, uint8_t* /*buffer*/) {
  const int64_t now = Now();
  CSingleLock lock(&m_Lock, TRUE);
  // The block period is constant, so a video mode changes audio pacing only by clearing its stamp.
  if (!AdvanceStamp(now, kAudioPeriod, &m_llLastAudioStamp)) return 1;
  if (timeStamp) *timeStamp = static_cast<uint64_t>(m_llLastAudioStamp);
  return 1;
}

// Only the head is examined, so records must be queued in time order; a later head would hide an
// earlier record behind it. A record whose time equals now stays.
uint32_t CVirtualCard::DropPlayed(CVirtualTimeQueue& queue) {
  const int64_t now = Now();
  CSingleLock lock(&m_Lock, TRUE);
  while (queue.GetCount() != 0 && queue.GetHead().time < now) queue.RemoveHead();
  return queue.GetCount();
}

uint32_t CVirtualCard::PlaybackStatus(CVirtualTimeQueue& queue, uint32_t* status) {
  const uint32_t count = DropPlayed(queue);
  // Played records are dropped before counting, so the status reflects pending ones only. With a
  // queue that counts zero it is 1.
  if (status) *status = (count == 0) ? 1 : (count < kPlaybackQueueDepth ? 0 : 2);
  return 1;
}

uint32_t CVirtualCard::QueueWrite(CVirtualTimeQueue& queue, int64_t timeStamp) {
  // Dropping first lets a full queue accept again once its head's time has passed. A refused write
  // returns 0 and stores nothing.
  if (DropPlayed(queue) >= kPlaybackQueueDepth) return 0;
  VirtualTimeRecord record = {};
  record.time = timeStamp;
  CSingleLock lock(&m_Lock, TRUE);
  queue.AddTail(record);
  return 1;
}

uint32_t CVirtualCard::GetVideoPlaybackBufferStatus(uint32_t /*channel*/, uint32_t* status) {
  return PlaybackStatus(m_VideoPlaybackQueue, status);
}

uint32_t CVirtualCard::GetAudioPlaybackBufferStatus(uint32_t /*channel*/, uint32_t* status) {
  return PlaybackStatus(m_AudioPlaybackQueue, status);
}

uint32_t CVirtualCard::WriteOneVideoFrame(uint32_t /*channel*/, int64_t timeStamp, const uint8_t* /*frame*/) {
  return QueueWrite(m_VideoPlaybackQueue, timeStamp);
}

uint32_t CVirtualCard::WriteOneAudioFrame(uint32_t /*channel*/, int64_t timeStamp, const uint8_t* /*buffer*/) {
  return QueueWrite(m_AudioPlaybackQueue, timeStamp);
}

// Reports the raw count without dropping played records first, unlike the playback status.
uint32_t CVirtualCard::GetVideoPlaybackBufferfullNumber(uint32_t* count, uint32_t /*channel*/) {
  if (count) *count = m_VideoPlaybackQueue.GetCount();
  return 1;
}

uint32_t CVirtualCard::GetAudioPlaybackBufferfullNumber(uint32_t* count, uint32_t /*channel*/) {
  if (count) *count = m_AudioPlaybackQueue.GetCount();
  return 1;
}

// ---------------------------------------------------------------- card description

namespace {

enum ModeSet : uint8_t { kModesAny, kModesHd17, kModesSd };

// sizeof of this array serves as both mode count and copy length, which holds only while its
// elements are single bytes.
constexpr uint8_t kHd17Modes[17] = {0, 1, 31, 32, 33, 30, 36, 37, 34, 35, 10, 11, 12, 13, 14, 16, 15};
constexpr uint8_t kSdModes[2] = {0, 1};

struct RecordSpec {
  uint8_t hardwareChannel;
  int32_t kind;
  int32_t attributeA;
  int32_t attributeB;
  uint32_t direction;
  ModeSet modes;
};

// count -1 writes an absent list; otherwise `count` ids.
struct ListSpec {
  int32_t count;
  uint8_t ids[4];
};

struct LayoutSpec {
  // Either entry selects the row, as with 0x6400 and 0x6500. Rows for one type repeat it, because
  // a 0 left in the second slot would match an emulated type of 0.
  uint32_t types[2];
  // Must equal the number of records filled in and stay within six; the fill loop trusts it as its
  // bound.
  uint32_t channelCount;
  RecordSpec records[6];
  ListSpec lists[4];  // sync, video, audio, fourth
  bool trailingCounts;  // write -1 into the fifth and sixth list counts
};

constexpr RecordSpec kAudioIn = {0, 1, 5, -1, 0, kModesAny};
constexpr RecordSpec kAudioOut = {0, 1, 5, -1, 1, kModesAny};
constexpr RecordSpec kHdVideoIn = {0, 0, 0, 1, 0, kModesHd17};
constexpr RecordSpec kHdVideoOut = {0, 0, 0, 1, 1, kModesHd17};
constexpr RecordSpec kSdVideoIn = {0, 0, 0, 0, 0, kModesSd};
constexpr RecordSpec kSdVideoOut = {0, 0, 0, 0, 1, kModesSd};
constexpr ListSpec kNone = {0, {}};
constexpr ListSpec kAbsent = {-1, {}};

constexpr LayoutSpec kLayouts[] = {
    {{0x6050, 0x6050}, 1, {{0, 4, 2, 1, 1, kModesHd17}}, {{2, {128, 32}}, {4, {0, 2, 1, 4}}, kNone, {1, {11}}}, true},
    {{0x6200, 0x6200}, 2, {kAudioOut, {0, 0, 0, 1, 1, kModesHd17}}, {{1, {128}}, kNone, kNone, kNone}, true},
    {{0x6300, 0x6300}, 2, {kAudioIn, kHdVideoIn}, {{2, {128, 32}}, {2, {4, 32}}, {2, {1, 32}}, kNone}, true},
    {{0x6400, 0x6500},
     4,
     {kAudioIn, kHdVideoIn, kAudioOut, kHdVideoOut},
     {{2, {128, 32}}, {1, {4}}, {1, {1}}, {1, {11}}},
     true},
    {{0x6000, 0x6000},
     4,
     {kAudioIn, kHdVideoIn, kAudioOut, kHdVideoOut},
     {{2, {128, 32}}, {4, {0, 2, 1, 4}}, {2, {0, 1}}, {1, {11}}},
     true},
    {{0x2000, 0x2000},
     4,
     {kAudioIn, kSdVideoIn, kAudioOut, kSdVideoOut},
     {{2, {128, 0}}, {3, {0, 16, 1}}, {1, {0}}, {1, {10}}},
     true},
    {{0x5000, 0x5000},
     4,
     {kAudioIn, kSdVideoIn, kAudioOut, kSdVideoOut},
     {{4, {128, 32, 0, 4}}, {4, {0, 2, 1, 4}}, {3, {0, 2, 1}}, {4, {10, 11, 0, 1}}},
     true},
    {{0x5100, 0x5100},
     6,
     {kAudioIn, kSdVideoIn, kAudioOut, kSdVideoOut, {0, 2, 4, 0, 0, kModesAny}, {0, 2, 4, 0, 1, kModesAny}},
     {{3, {128, 32, 0}}, {4, {0, 2, 1, 5}}, {2, {0, 2}}, {4, {10, 20, 0, 1}}},
     true},
    {{0x5500, 0x5500},
     6,
     {kAudioIn, kSdVideoIn, kAudioOut, kSdVideoOut, {1, 1, 5, -1, 1, kModesAny}, {1, 0, 0, 0, 1, kModesSd}},
     {{2, {128, 4}}, {1, {4}}, {1, {1}}, {1, {11}}},
     false},
    {{0x5510, 0x5510},
     3,
     {{0, 2, 4, -1, 0, kModesAny}, {0, 2, 4, -1, 1, kModesAny}, {1, 2, 4, -1, 0, kModesAny}},
     {kAbsent, {2, {5, 18}}, kAbsent, {1, {20}}},
     true},
};

// The layout that runs inside the driver: two audio/video pairs, capture then playback.
constexpr RecordSpec kDefaultRecords[4] = {
    {0, 1, 5, -1, 0, kModesAny}, {0, 0, 0, 0, 0, kModesAny}, {0, 1, 5, -1, 1, kModesAny}, {0, 0, 0, 0, 1, kModesAny}};

void WriteRecord(ShortChannelRecord& out, uint8_t id, const RecordSpec& rec, bool withModes) {
  out.channelId = id;
  out.channelNumber = rec.hardwareChannel;
  out.kind = rec.kind;
  out.attributeA = rec.attributeA;
  out.attributeB = rec.attributeB;
  out.direction = rec.direction;
  // Without modes, the record's mode count and list keep whatever the caller's structure held, as
  // happens in the default layout.
  if (!withModes) return;
  switch (rec.modes) {
    case kModesAny:
      // 255 stands alone as a count here; the mode array is left untouched.
      out.modeCount = 255;
      break;
    case kModesHd17:
      out.modeCount = sizeof(kHd17Modes);
      memcpy(out.modes, kHd17Modes, sizeof(kHd17Modes));
      break;
    case kModesSd:
      out.modeCount = sizeof(kSdModes);
      memcpy(out.modes, kSdModes, sizeof(kSdModes));
      break;
  }
}

void WriteList(ShortSourceList& out, const ListSpec& list) {
  out.count = list.count;
  // A count of -1 or 0 copies no ids. {2, {128, 32}} sets the first two and leaves the other slots
  // as they were.
  for (int32_t i = 0; i < list.count && i < 4; ++i) out.ids[i] = list.ids[i];
}

}  // namespace

void FillVirtualCardLayout(uint32_t emulatedType, uint32_t cardType, CardDescription* description) {
  if (description == nullptr) return;
  for (const LayoutSpec& layout : kLayouts) {
    if (layout.types[0] != emulatedType && layout.types[1] != emulatedType) continue;
    // Stores the requested type, so 0x6500 is reported as such although it shares its row with
    // 0x6400.
    description->cardType = emulatedType;
    description->channelCount = layout.channelCount;
    for (uint32_t i = 0; i < layout.channelCount; ++i)
      WriteRecord(description->channels[i], static_cast<uint8_t>(i), layout.records[i], true);
    WriteList(description->syncSources, layout.lists[0]);
    WriteList(description->videoSources, layout.lists[1]);
    WriteList(description->audioSources, layout.lists[2]);
    WriteList(description->extraSources[0], layout.lists[3]);
    if (layout.trailingCounts) {
      description->extraSources[1].count = -1;
      description->extraSources[2].count = -1;
    }
    return;
  }
  // With no matching row the caller's own type is kept, and the source lists are not written at
  // all.
  description->cardType = cardType;
  description->channelCount = 4;
  for (uint8_t i = 0; i < 4; ++i) WriteRecord(description->channels[i], i, kDefaultRecords[i], false);
}

uint32_t GetVirtualCardDescription(CVirtualCard* /*card*/, uint32_t cardType, CardDescription* description) {
  // The emulated type comes from "<module folder>CardManager.ini", [virtual_card] type (default
  // 0x6000). Inside the driver the module name is empty and the profile read yields 0.
  char module[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, module, MAX_PATH);
  char path[MAX_PATH] = {};
  if (module[0] != 0) {
    char* cut = strrchr(module, '\\');
    // Cutting after the backslash keeps the separator, so "C:\app\x.exe" becomes "C:\app\" and the
    // file name can follow directly.
    if (cut) cut[1] = 0;
    sprintf_s(path, sizeof(path), "%sCardManager.ini", module);
  }
  const uint32_t emulated = GetPrivateProfileIntA("virtual_card", "type", 0x6000, path);
  FillVirtualCardLayout(emulated, cardType, description);
  return 1;
}

}  // namespace iosdk
