// What every command of the host program is made of, and the parts they share: a command reads
// its arguments before the driver is loaded and runs once it is; the device it works on comes
// from one helper.
#pragma once

#include <cstdint>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "CardSim/Cards/Card.h"
#include "CardSim/Families/Plx/PlxBridgeDriver.h"
#include "CardSim/Signal/SignalSource.h"
#include "Platform/Ks/ks.h"

namespace plivexhost {

enum class Parse { kRun, kHelp, kBad };

class Command {
 public:
  virtual ~Command() = default;
  virtual const char* name() const = 0;
  // One line for the command list.
  virtual const char* summary() const = 0;
  // The usage text that `--help` prints.
  virtual void help(FILE* out) const = 0;
  // Reads the command's arguments; kBad leaves one line naming the problem in *error.
  virtual Parse parse(const std::vector<std::string>& args, std::string* error) = 0;
  // Where the command writes its files; the driver's trace file goes beside them.
  virtual std::string out_dir() const { return "out"; }
  // Runs against the loaded driver: 0 on success, 1 when it fails (the reason on stderr).
  virtual int run(PDRIVER_OBJECT driver) = 0;
};

// Parsing for a command without options of its own: `--help`, or an unknown option.
Parse parse_no_options(const std::vector<std::string>& args, std::string* error);

// "0xC000009A"
std::string status_text(NTSTATUS status);

// The numbers of every option of the host program: an optional '-', then decimal digits or "0x" and
// hexadecimal digits; with `units` a decimal number may end in k (x 1,000) or M (x 1,000,000).
// False for anything else and for a value that does not fit 64 bits; *negative and *magnitude
// hold the value.
bool parse_whole_number(const std::string& text, bool units, bool* negative, uint64_t* magnitude);
// The number in `text` when it lies in [min, max] (by default the type's range); false (*value
// untouched) otherwise.
template <typename T>
bool parse_number(const std::string& text, T* value, T min = std::numeric_limits<T>::min(),
                  T max = std::numeric_limits<T>::max(), bool units = false) {
  static_assert(std::numeric_limits<T>::is_integer);
  bool negative = false;
  uint64_t magnitude = 0;
  if (!parse_whole_number(text, units, &negative, &magnitude)) return false;
  T v = 0;
  if (negative && magnitude != 0) {
    if constexpr (!std::numeric_limits<T>::is_signed) {
      return false;
    } else {
      if (magnitude - 1 > uint64_t(std::numeric_limits<T>::max())) return false;
      v = T(-T(magnitude - 1) - 1);
    }
  } else {
    if (magnitude > uint64_t(std::numeric_limits<T>::max())) return false;
    v = T(magnitude);
  }
  if (v < min || v > max) return false;
  *value = v;
  return true;
}
// A decimal number with an optional fraction ("29.97") in [min, max]; false otherwise.
bool parse_decimal(const std::string& text, double min, double max, double* value);

// The simulated card every device of the run is made of (--card, --fault).
struct CardChoice {
  std::string card = "Grabix HDMI";
  std::vector<std::pair<std::string, std::string>> faults;  // name, value ("" when none)
  // The source on the card's inputs; "none": nothing connected; empty: the card's row's own.
  std::string signal;
  // The board input (--input) the signal goes on and the capture selects; "": the card's first.
  std::string input;
  // The simulated bridge driver behind the bridge API (--bridge-driver sim); off: the inert door,
  // as inside the driver.
  bool bridge_driver = true;
};

// A --signal value is "none" or a cardsim::SignalSource::NamedMode name.
bool known_signal(const std::string& name);
// The faults --fault takes, as "NAME" or "NAME=VALUE": the card's, and the kernel's scheduling
// delay "jitter=MS[:SEED]" (every thread wake, DPC, timer and hardware event late by up to MS ms,
// the delays drawn from SEED).
std::vector<std::string> fault_names();
constexpr const char kJitterFault[] = "jitter";
// What a fault ("NAME" or "NAME=VALUE") does, in a few words (its value's default in brackets).
std::string fault_meaning(const std::string& fault);
// The kinds of a card's board inputs in input order: an A7 card's, or a Xilinx I/O card's (its
// analog input is named as the component input it carries).
std::vector<cardsim::InputKind> board_input_kinds(const cardsim::CardConfig& config);
// A board input's name: its kind's ("hdmi", "vga", "component", "cvbs", "yc", "sdi"), followed
// from the second input of a kind on by its number among them ("hdmi2").
std::string input_name(const std::vector<cardsim::InputKind>& inputs, size_t n);
// The input of the card named `name` (-1: none), and whether a name could name an input at all.
int find_input(const std::vector<cardsim::InputKind>& inputs, const std::string& name);
bool known_input(const std::string& name);
// The SDK's source identifiers (video, audio) of an input's kind, which the capture sets through
// the card-configuration property to select it.
void input_source_codes(cardsim::InputKind kind, uint32_t* video, uint32_t* audio);
void set_card_choice(const CardChoice& choice);
const CardChoice& card_choice();
// The source the host connects to the input a capture takes on a card of `config`: its --signal
// name and mode; false where no source is connected ("none") or the input the capture takes is
// not known without --input (an A7 board with several inputs on the first input's channel).
// --fault no-signal unplugs every input: no source is connected then.
bool connected_source(const cardsim::CardConfig& config, std::string* name, cardsim::SignalMode* mode);
// Every board input is unplugged (--fault no-signal).
bool inputs_unplugged();
// The input a capture takes on a card of `config` is unplugged: every input is, or `--signal none`
// unplugged the chosen one and the capture is known to take it.
bool source_unplugged(const cardsim::CardConfig& config);
// Every board input of a card of `config` carries a source: an A7 board's, unless --signal none or
// --fault no-signal unplugged one.
bool every_input_connected(const cardsim::CardConfig& config);
// The run's simulated bridge driver, installed while the run's choice asks for it (else null).
cardsim::PlxBridgeDriver* bridge_driver();
void install_bridge_driver(bool on);

// A device of a simulated card added to the driver and started; stopped and removed (and its
// card taken away) by close() or on destruction.
class Device {
 public:
  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device() { close(); }

  // False with the reason in *error ("adding the device failed: 0x...").
  bool open(PDRIVER_OBJECT driver, std::string* error);
  void close();
  PKSDEVICE get() const { return device_; }
  cardsim::Card* card() const { return card_.get(); }
  // The open device shows the playback filters ("VUZI2_VIDEO"): the loaded driver was built with
  // its playback side.
  bool shows_playback() const;

 private:
  // Puts the chosen source on the card's inputs: on a card with board inputs the chosen input
  // (--input, else the first; a Xilinx I/O card without --input: every input) carries it and every
  // other input its own first signal (a Xilinx I/O card's: the row's signal). False when the card
  // has no such input.
  bool connect_signal(std::string* error);

  std::unique_ptr<cardsim::Card> card_;
  PKSDEVICE device_ = nullptr;
  bool started_ = false;
  size_t threads_before_ = 0;  // system threads running before the device was added
};

}  // namespace plivexhost
