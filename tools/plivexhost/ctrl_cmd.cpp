/*
 * Lists, reads and writes a card's controls through property requests to its capture filters. One
 * constant table says which property set answers a control, how it is written and what range it
 * has. Parsing turns names into pointers into that table, so unknown names, read-only targets and
 * malformed numbers end the command before a card is opened. The run then does the listing, the
 * writes and the reads in that order, whatever order the options had. Reads and writes both branch
 * on the control's property set, and each accepted write is checked by reading the control again.
 */
#include "tools/plivexhost/ctrl_cmd.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "Platform/Ks/ks_graph.h"

namespace plivexhost {
namespace {

// Selects both the property set addressed and the record that travels: a VideoProcAmp structure, a
// ConfigCommand of words, or one bare 32-bit word.
enum class Set { kProcAmp, kCardConfig, kUserConfig };

// One row of the control table. Parsed requests keep pointers to rows, which stay valid because
// the table is a constant that lives as long as the program.
struct Control {
  const char* name;
  Set set;
  // For the card configuration this id addresses reads only; a write goes to a common command
  // property and is told apart by set_word.
  uint32_t id;         // GET id (VideoProcAmp item, card-configuration id, user-configuration id)
  uint32_t set_word;   // SET command word of the card configuration (0: read-only); for the
                       // other sets 1 when settable
  int64_t min, max;    // min > max: no range
  // value_text asks the driver for a name only when this is nonzero, so a row with 0 prints the
  // bare number.
  uint32_t name_kind;  // 0 or the kind id 86 names the value by
  // False on the four picture controls, which the listing of the audio filter therefore leaves
  // out.
  bool audio;          // also on the audio filter
};

// Used as the pair min 1, max 0, so the test min <= max fails and the table imposes no limit. A
// pair of 0, 0 would be a real range that admits the single value 0.
constexpr int64_t kNone = 1, kNoneMax = 0;

// clang-format off
const Control kControls[] = {
    {"brightness", Set::kProcAmp, 0, 1, 0, 255, 0, false},
    {"contrast", Set::kProcAmp, 1, 1, 0, 255, 0, false},
    {"hue", Set::kProcAmp, 2, 1, 0, 255, 0, false},
    {"saturation", Set::kProcAmp, 3, 1, 0, 255, 0, false},
    {"serial_number", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER, 0, kNone, kNoneMax, 0, true},
    {"board_version", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_BOARD_VERSION, 0, kNone, kNoneMax, 0, true},
    {"fpga_version", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_FPGA_VERSION, 0, kNone, kNoneMax, 0, true},
    {"driver_version", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, 0, kNone, kNoneMax, 0, true},
    {"sync_source", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_SYNC_SOURCE, KSPROPERTY_CARD_CONFIG_SET_SYNC_SOURCE,
     kNone, kNoneMax, kNameKindSyncSource, true},
    {"video_source", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE,
     KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE, kNone, kNoneMax, kNameKindVideoSource, true},
    {"audio_source", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE,
     KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE, kNone, kNoneMax, kNameKindAudioSource, true},
    {"video_mode", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE, KSPROPERTY_CARD_CONFIG_SET_VIDEO_MODE,
     kNone, kNoneMax, kNameKindVideoMode, true},
    {"sync_lock", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK, 0, kNone, kNoneMax, 0, true},
    {"video_lock", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK, 0, kNone, kNoneMax, 0, true},
    {"card_type", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, 0, kNone, kNoneMax, kNameKindCardType, true},
    {"auto_mode", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE, KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE, 0, 1,
     0, true},
    {"channel_index", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX, 0, kNone, kNoneMax, 0, true},
    {"deinterlace", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_DEINTERLACE, KSPROPERTY_CARD_CONFIG_DEINTERLACE, kNone,
     kNoneMax, 0, true},
    {"flip", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_FLIP, KSPROPERTY_CARD_CONFIG_FLIP, 0, 2, 0, true},
    {"video_cut_top_x", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X,
     KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X, 0, 1999, 0, true},
    {"video_cut_top_y", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y,
     KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y, 0, 1999, 0, true},
    {"video_cut_bottom_x", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X,
     KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X, 0, 1999, 0, true},
    {"video_cut_bottom_y", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y,
     KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y, 0, 1999, 0, true},
    {"pin_color_space", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE,
     KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE, 0, 6, 0, true},
    {"pin_resolution", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION, KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION,
     0, 21, 0, true},
    {"pin_frame_rate", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE, KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE,
     0, 5, 0, true},
    {"preview_color_space", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_COLOR_SPACE, 0, kNone, kNoneMax, 0,
     true},
    {"preview_resolution", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_RESOLUTION, 0, kNone, kNoneMax, 0,
     true},
    {"preview_frame_rate", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FRAME_RATE, 0, kNone, kNoneMax, 0,
     true},
    {"temperature", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE, 0, kNone, kNoneMax, 0, true},
    {"color_format", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_COLOR_FORMAT, KSPROPERTY_CARD_CONFIG_COLOR_FORMAT, 0, 2,
     0, true},
    {"audio_delay", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, 0, 3000,
     0, true},
    {"ddc_still_frame", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME,
     KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME, 0, 255, 0, true},
    {"auto_drop", Set::kCardConfig, KSPROPERTY_CARD_CONFIG_AUTO_DROP, KSPROPERTY_CARD_CONFIG_AUTO_DROP, 0, 255, 0,
     true},
    {"user.serial_number", Set::kUserConfig, KS_ID_CARD_SERIAL_NUMBER, 0, kNone, kNoneMax, 0, true},
    {"user.board_version", Set::kUserConfig, KS_ID_CARD_BOARD_VERSION, 0, kNone, kNoneMax, 0, true},
    {"user.fpga_version", Set::kUserConfig, KS_ID_CARD_FPGA_VERSION, 0, kNone, kNoneMax, 0, true},
    {"user.interface_version", Set::kUserConfig, KS_ID_CARD_INTERFACE_VERSION, 0, kNone, kNoneMax, 0, true},
    {"user.sync_source", Set::kUserConfig, KS_ID_CARD_SYNC_SOURCE, 1, kNone, kNoneMax, kNameKindSyncSource, true},
    {"user.sync_lock", Set::kUserConfig, KS_ID_CARD_SYNC_LOCK, 0, kNone, kNoneMax, 0, true},
    {"user.video_lock", Set::kUserConfig, KS_ID_CARD_VIDEO_LOCK, 0, kNone, kNoneMax, 0, true},
    {"user.video_source", Set::kUserConfig, KS_ID_CARD_VIDEO_SOURCE, 1, kNone, kNoneMax, kNameKindVideoSource, true},
    {"user.audio_source", Set::kUserConfig, KS_ID_CARD_AUDIO_SOURCE, 1, kNone, kNoneMax, kNameKindAudioSource, true},
    {"user.video_mode", Set::kUserConfig, KS_ID_CARD_VIDEO_MODE, 1, kNone, kNoneMax, kNameKindVideoMode, true},
    {"user.playback_video_mode", Set::kUserConfig, KS_ID_CARD_PLAYBACK_VIDEO_MODE, 1, kNone, kNoneMax,
     kNameKindVideoMode, true},
    {"user.type", Set::kUserConfig, KS_ID_CARD_TYPE, 0, kNone, kNoneMax, kNameKindCardType, true},
    {"user.auto_mode", Set::kUserConfig, KS_ID_CARD_AUTO_MODE, 1, 0, 255, 0, true},
    {"user.channel_index", Set::kUserConfig, KS_ID_CARD_CHANNEL_INDEX, 0, kNone, kNoneMax, 0, true},
    {"user.video_relay_0", Set::kUserConfig, KS_ID_CARD_VIDEO_RELAY_0, 1, kNone, kNoneMax, 0, true},
    {"user.video_relay_1", Set::kUserConfig, KS_ID_CARD_VIDEO_RELAY_1, 1, kNone, kNoneMax, 0, true},
    {"user.audio_relay_0", Set::kUserConfig, KS_ID_CARD_AUDIO_RELAY_0, 1, kNone, kNoneMax, 0, true},
    {"user.video_output", Set::kUserConfig, KS_ID_CARD_VIDEO_OUTPUT, 1, kNone, kNoneMax, 0, true},
    {"user.audio_output", Set::kUserConfig, KS_ID_CARD_AUDIO_OUTPUT, 1, kNone, kNoneMax, 0, true},
    {"user.sync_lock_2", Set::kUserConfig, KS_ID_CARD_SYNC_LOCK_2, 0, kNone, kNoneMax, 0, true},
    {"user.audio_delay", Set::kUserConfig, KS_ID_CARD_AUDIO_DELAY, 1, 0, 3000, 0, true},
};
// clang-format on

const Control* find_control(const std::string& name) {
  // The match is exact and case-sensitive, and the prefix belongs to the name: audio_delay and
  // user.audio_delay are two rows in two property sets.
  for (const Control& c : kControls)
    if (name == c.name) return &c;
  // parse reports null as "no control". An empty name, as in --get=hue,, ends up here too because
  // no row has one.
  return nullptr;
}

// set_word is a command word in one set and a plain 1 in the others, so only its being zero or not
// can be compared across sets.
bool settable(const Control& c) { return c.set_word != 0; }

// A value read back equals the one written: a picture control's as the 32-bit signed value the
// request carries, a configuration word's as the 32-bit word.
bool same_value(const Control& c, int64_t written, int64_t read) {
  // The request carries a LONG, so the 64-bit number from the command line is cut to the same type
  // before the comparison.
  if (c.set == Set::kProcAmp) return (LONG)written == (LONG)read;
  // Cutting both sides makes a negative input match: -1 written to a user word reads back as
  // 4294967295, and both become 0xFFFFFFFF.
  return (uint32_t)written == (uint32_t)read;
}

// The value means something only when the status is a success; after a failure it is just what the
// request's buffer held.
struct Answer {
  NTSTATUS status = STATUS_SUCCESS;
  int64_t value = 0;
};

// Sends the GET that fits the control's set and widens the answer to 64 bits. A picture value
// keeps its sign, while a user word is widened as unsigned, so 0xFFFFFFFF becomes 4294967295 and
// not -1.
Answer read_control(ksgraph::Filter& f, const Control& c) {
  Answer a;
  switch (c.set) {
    case Set::kProcAmp: {
      KSPROPERTY_VIDEOPROCAMP_S s{};
      a.status = f.request(PROPSETID_VIDCAP_VIDEOPROCAMP, c.id, KSPROPERTY_TYPE_GET, nullptr, 0, &s, sizeof s);
      a.value = s.Value;
      break;
    }
    case Set::kCardConfig: {
      // Word 0 carries the id into the request and word 1 brings the value back; the words not
      // named here start at zero.
      ConfigCommand rec = {{c.id}};
      a.status = f.get_property(KSPROP_CARD_CONFIG, c.id, &rec, sizeof rec);
      a.value = rec.words[1];
      break;
    }
    case Set::kUserConfig: {
      uint32_t w = 0;
      a.status = f.get_property(KSPROP_USER_CONFIG, c.id, &w, sizeof w);
      a.value = w;
      break;
    }
  }
  return a;
}

// Cuts the value to 32 bits for the request. For a control with a range, run compares the full
// 64-bit number with the limits before calling this, so the cut cannot bring an out-of-range
// number back inside.
NTSTATUS write_control(ksgraph::Filter& f, const Control& c, int64_t value) {
  switch (c.set) {
    case Set::kProcAmp: {
      KSPROPERTY_VIDEOPROCAMP_S s{};
      s.Value = (LONG)value;
      // Marks the value as set by hand, as opposed to letting the device adjust the control
      // automatically.
      s.Flags = KSPROPERTY_VIDEOPROCAMP_FLAGS_MANUAL;
      return f.request(PROPSETID_VIDCAP_VIDEOPROCAMP, c.id, KSPROPERTY_TYPE_SET, nullptr, 0, &s, sizeof s);
    }
    case Set::kCardConfig: {
      // Writes of this set share one property id. Word 0 tells the driver which control is meant
      // and word 1 holds the new value, so a wrong set_word in the table would write another
      // control.
      ConfigCommand rec = {{c.set_word, (uint32_t)value}};
      return f.set_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_COMMAND, &rec, sizeof rec);
    }
    case Set::kUserConfig: {
      uint32_t w = (uint32_t)value;
      return f.set_property(KSPROP_USER_CONFIG, c.id, &w, sizeof w);
    }
  }
  // Each enumerator returns inside the switch, so this is reached only with a value outside the
  // enumeration.
  return STATUS_INVALID_PARAMETER;
}

// The name the driver gives a value of `kind` (a SET of the name record, then a GET).
std::string value_name(ksgraph::Filter& f, uint32_t kind, uint32_t value) {
  // The one record serves as both buffers of both requests, so the kind and value set here
  // accompany the GET as well as the SET.
  SourceNameRecord rec{};
  rec.kind = kind;
  rec.value = value;
  // The || stops at the first failure, so no GET is sent after a refused SET. Either failure gives
  // an empty string, which the caller shows as a number without a name.
  if (!NT_SUCCESS(f.request(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, KSPROPERTY_TYPE_SET, &rec, sizeof rec, &rec,
                            sizeof rec)) ||
      !NT_SUCCESS(f.request(KSPROP_USER_CONFIG, KS_ID_CARD_NAME, KSPROPERTY_TYPE_GET, &rec, sizeof rec, &rec,
                            sizeof rec)))
    return "";
  // Ends the text inside the record even when the name fills the whole field; the conversion to
  // std::string below reads up to the first zero.
  rec.name[sizeof rec.name - 1] = 0;
  return rec.name;
}

// Puts the number first and adds the driver's name in parentheses if there is one, so a missing
// name never hides the value. Rows with a name kind cost two more requests for each value shown.
std::string value_text(ksgraph::Filter& f, const Control& c, int64_t value) {
  std::string text = std::to_string(value);
  if (c.name_kind) {
    std::string name = value_name(f, c.name_kind, (uint32_t)value);
    if (!name.empty()) text += " (" + name + ")";
  }
  return text;
}

// The range of a picture control from its basic support; false when the driver gives none.
bool procamp_range(ksgraph::Filter& f, uint32_t id, int64_t* min, int64_t* max, int64_t* step, int64_t* def) {
  // The first request has no data buffer and only asks how many bytes the answer takes. Its status
  // is not looked at; a size left at 0 or too small for the description means there is no range.
  ULONG size = 0;
  f.request(PROPSETID_VIDCAP_VIDEOPROCAMP, id, KSPROPERTY_TYPE_BASICSUPPORT, nullptr, 0, nullptr, 0, &size);
  // Also guarantees that the copy of the description out of the buffer stays within its bounds.
  if (size < sizeof(KSPROPERTY_DESCRIPTION)) return false;
  std::vector<uint8_t> buf(size);
  if (!NT_SUCCESS(f.request(PROPSETID_VIDCAP_VIDEOPROCAMP, id, KSPROPERTY_TYPE_BASICSUPPORT, nullptr, 0, buf.data(),
                            size)))
    return false;
  // The structures are copied out of the byte buffer instead of being read through a cast pointer,
  // since a member may start at an offset that does not suit its alignment.
  KSPROPERTY_DESCRIPTION d;
  std::memcpy(&d, buf.data(), sizeof d);
  bool found = false;
  // Offset of the next member header. The answer is a description followed by MembersListCount
  // members, each a header plus MembersSize bytes of data, so the walk advances by both parts.
  size_t at = sizeof d;
  for (ULONG i = 0; i < d.MembersListCount && at + sizeof(KSPROPERTY_MEMBERSHEADER) <= size; i++) {
    KSPROPERTY_MEMBERSHEADER h;
    std::memcpy(&h, &buf[at], sizeof h);
    at += sizeof h;
    // The sizes come from the answer itself, so a member that claims to reach past the buffer ends
    // the walk. A range found before it is kept.
    if (at + h.MembersSize > size) break;
    // Other kinds of members, and ones too short for a LONG range, are stepped over by their size.
    // If several members qualify, the last one wins.
    if (h.MembersFlags == KSPROPERTY_MEMBER_STEPPEDRANGES && h.MembersSize >= sizeof(KSPROPERTY_STEPPING_LONG)) {
      KSPROPERTY_STEPPING_LONG s;
      std::memcpy(&s, &buf[at], sizeof s);
      *min = s.Bounds.SignedMinimum;
      *max = s.Bounds.SignedMaximum;
      *step = s.SteppingDelta;
      found = true;
    }
    at += h.MembersSize;
  }
  // The default is a separate request and does not affect the result: if it fails, *def keeps what
  // the caller put there and the range is still reported.
  LONG value = 0;
  if (NT_SUCCESS(f.request(PROPSETID_VIDCAP_VIDEOPROCAMP, id, KSPROPERTY_TYPE_DEFAULTVALUES, nullptr, 0, &value,
                           sizeof value)))
    *def = value;
  return found;
}

// Property ids count separately in each set, so the listing prints this label beside the id to
// make it unambiguous.
const char* set_label(Set s) {
  switch (s) {
    case Set::kProcAmp:
      return "procamp";
    case Set::kCardConfig:
      return "card";
    case Set::kUserConfig:
      return "user";
  }
  return "";
}

// Prints one line per control. A control that cannot be read shows a question mark with the status
// and the listing goes on; the command's exit code is not affected.
void list_filter(FILE* out, ksgraph::Filter& f, bool audio) {
  for (const Control& c : kControls) {
    if (audio && !c.audio) continue;
    Answer a = read_control(f, c);
    // The longest label has 7 letters; with a blank and the ten digits a 32-bit id can take, that
    // is 18 characters.
    char head[64];
    std::snprintf(head, sizeof head, "%s %u", set_label(c.set), (unsigned)c.id);
    std::fprintf(out, "%26s %-10s:", c.name, head);
    // A picture control shows the range the driver reports and not the one in its table row;
    // without a reported range the line has none.
    if (c.set == Set::kProcAmp) {
      int64_t min = 0, max = 0, step = 0, def = 0;
      if (procamp_range(f, c.id, &min, &max, &step, &def))
        std::fprintf(out, " min=%" PRId64 " max=%" PRId64 " step=%" PRId64 " default=%" PRId64, min, max, step, def);
    } else if (c.min <= c.max) {
      std::fprintf(out, " min=%" PRId64 " max=%" PRId64, c.min, c.max);
    }
    if (NT_SUCCESS(a.status))
      std::fprintf(out, " value=%s", value_text(f, c, a.value).c_str());
    else
      std::fprintf(out, " value=? (%s)", status_text(a.status).c_str());
    if (!settable(c)) std::fprintf(out, " flags=read-only");
    std::fprintf(out, "\n");
  }
}

// Keeps empty parts, so "a,,b" gives three parts and an empty string gives one empty part. The
// parser relies on that to reject a stray comma instead of ignoring it.
std::vector<std::string> split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  // The comparison includes the size so that a trailing separator yields its empty part. For "a,"
  // start goes 0, 2, 3: the pass at 2 adds the empty part and 3 ends the loop.
  while (start <= s.size()) {
    size_t end = s.find(sep, start);
    if (end == std::string::npos) end = s.size();
    parts.push_back(s.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// Carries the request from parse to run: parse fills the fields, run only reads them.
class CtrlCommand : public Command {
 public:
  const char* name() const override { return "ctrl"; }
  const char* summary() const override { return "list, read and write the controls of a card's capture filters"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost ctrl [--list] [--get=NAME[,NAME]...] [--set=NAME=VALUE[,NAME=VALUE]...] [--admin]\n"
                 "  %s\n"
                 "  --list   every control of each filter: range, default, current value, read-only mark\n"
                 "  --get    prints the controls' current values\n"
                 "  --set    writes the controls, then prints what they read back\n"
                 "  --admin  the requests come from an administrator (needed for writes that reach the card's\n"
                 "           registers or raw EEPROM bytes)\n"
                 "  names: brightness, contrast, hue, saturation; card configuration such as audio_delay;\n"
                 "         user configuration prefixed 'user.' (see --list)\n",
                 summary());
  }
  // Stops at the first bad argument. Repeated options add up, and ranges are left to run because a
  // picture control's limits come from the driver of an opened card.
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    for (const std::string& a : args) {
      if (a == "--help" || a == "-h") return Parse::kHelp;
      if (a == "--list") {
        list_ = true;
      } else if (a == "--admin") {
        admin_ = true;
      } else if (a.rfind("--get=", 0) == 0) {
        // "--get=" is six characters long, and what follows is the list of names.
        for (const std::string& n : split(a.substr(6), ',')) {
          const Control* c = find_control(n);
          if (!c) {
            *error = "no control '" + n + "'";
            return Parse::kBad;
          }
          gets_.push_back(c);
        }
      } else if (a.rfind("--set=", 0) == 0) {
        for (const std::string& item : split(a.substr(6), ',')) {
          size_t eq = item.find('=');
          // An item without '=' is treated like an unknown name. In the message below, substr with
          // npos as its length then gives the whole item.
          const Control* c = eq == std::string::npos ? nullptr : find_control(item.substr(0, eq));
          int64_t v = 0;
          if (!c) {
            *error = "no control '" + item.substr(0, eq) + "'";
            return Parse::kBad;
          }
          if (!settable(*c)) {
            *error = "control '" + std::string(c->name) + "' is read-only";
            return Parse::kBad;
          }
          // Only the first '=' divides the item, so "hue=1=2" passes "1=2" on as the number.
          if (!parse_number(item.substr(eq + 1), &v)) {
            *error = "bad value in '" + item + "'";
            return Parse::kBad;
          }
          sets_.push_back({c, v});
        }
      } else {
        *error = "unknown option '" + a + "'";
        return Parse::kBad;
      }
    }
    // With no action asked for, the command lists, so --admin alone lists as an administrator.
    if (!list_ && gets_.empty() && sets_.empty()) list_ = true;
    return Parse::kRun;
  }
  int run(PDRIVER_OBJECT driver) override {
    Device device;
    std::string error;
    // A card that does not open starts no filters.
    if (!device.open(driver, &error)) {
      std::printf("no card open\n");
      std::fprintf(stderr, "plivexhost ctrl: %s\n", error.c_str());
      return 1;
    }
    ksgraph::Filter video, audio;
    PKSFILTERFACTORY vf = ksgraph::find_channel_factory(device.get(), "VUZI_VIDEO");
    // The audio filter matters only to the listing and may be absent. The video filter is
    // required, since all writes and reads by name go through it.
    PKSFILTERFACTORY af = ksgraph::find_channel_factory(device.get(), "VUZI_AUDIO");
    if (!vf || !NT_SUCCESS(video.open(vf))) {
      std::printf("no card open\n");
      return 1;
    }
    // Comes before the first request so that the probe and everything after it are sent with the
    // chosen rights.
    video.set_administrator(admin_);
    // The card's configuration answers STATUS_TIMEOUT (a success code) while no card is open.
    ConfigCommand probe{};
    // Needs the exact comparison because NT_SUCCESS would accept this status. Any other status,
    // even a failure, lets the run continue, and the later requests report their own errors.
    if (video.get_property(KSPROP_CARD_CONFIG, KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, &probe, sizeof probe) ==
        STATUS_TIMEOUT) {
      std::printf("no card open\n");
      return 1;
    }
    int result = 0;
    if (list_) {
      std::printf("Filter \"VUZI_VIDEO\"\n");
      list_filter(stdout, video, false);
      // If the audio filter cannot be opened, its section is left out and the exit code stays as
      // it is.
      if (af && NT_SUCCESS(audio.open(af))) {
        audio.set_administrator(admin_);
        std::printf("\nFilter \"VUZI_AUDIO\"\n");
        list_filter(stdout, audio, true);
      }
    }
    // Writes are sent one by one in command-line order. One that is refused or fails sets the exit
    // code but neither undoes the earlier ones nor stops the later ones.
    for (auto& [c, v] : sets_) {
      // A value outside the control's range is refused here, not sent.
      int64_t min = c->min, max = c->max, step = 0, def = 0;
      // The driver's limits replace the table's for a picture control. For example audio_delay
      // takes its 0 to 3000 from the table, so 3000 is sent and 3001 is refused.
      const bool ranged = c->set == Set::kProcAmp ? procamp_range(video, c->id, &min, &max, &step, &def) : min <= max;
      if (ranged && (v < min || v > max)) {
        std::fprintf(stderr, "plivexhost ctrl: %s: %" PRId64 " is out of range (%" PRId64 " to %" PRId64 "); not set\n",
                     c->name, v, min, max);
        result = 1;
        continue;
      }
      NTSTATUS status = write_control(video, *c, v);
      if (!NT_SUCCESS(status)) {
        std::fprintf(stderr, "plivexhost ctrl: setting %s failed: %s\n", c->name, status_text(status).c_str());
        result = 1;
        continue;
      }
      // A write that did not take fails, naming what was written and what the card holds.
      const Answer back = read_control(video, *c);
      // Reads the control once more for the output and reports a failed read itself, which is why
      // the comparison below passes over a failed read silently.
      print_value(video, *c, &result);
      if (NT_SUCCESS(back.status) && !same_value(*c, v, back.value)) {
        std::fprintf(stderr, "plivexhost ctrl: %s: wrote %s, reads back %s\n", c->name,
                     value_text(video, *c, v).c_str(), value_text(video, *c, back.value).c_str());
        result = 1;
      }
    }
    // Comes after the writes, so a control named in both --set and --get shows its new value
    // whichever option was given first.
    for (const Control* c : gets_) print_value(video, *c, &result);
    return result;
  }

 private:
  // Raises *result on a failed read but never lowers it, so an earlier failure survives later
  // successes.
  static void print_value(ksgraph::Filter& f, const Control& c, int* result) {
    Answer a = read_control(f, c);
    if (!NT_SUCCESS(a.status)) {
      std::fprintf(stderr, "plivexhost ctrl: reading %s failed: %s\n", c.name, status_text(a.status).c_str());
      *result = 1;
      return;
    }
    std::printf("%s: %s\n", c.name, value_text(f, c, a.value).c_str());
  }

  bool list_ = false;
  bool admin_ = false;
  // Rows of the control table in the order given; a name given twice is printed twice.
  std::vector<const Control*> gets_;
  // Duplicates are kept here too, so of two values for one control the later one is written last.
  std::vector<std::pair<const Control*, int64_t>> sets_;
};

}  // namespace

std::unique_ptr<Command> ctrl_command() { return std::make_unique<CtrlCommand>(); }

}  // namespace plivexhost
