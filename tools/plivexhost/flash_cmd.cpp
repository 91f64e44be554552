/*
 * Programs, verifies or reads a card's configuration flash through the card SDK and explains a
 * failure from the contents of the simulated flash. The command checks and loads the file,
 * switches the kernel clock to virtual time, opens the card and optionally loads and saves the
 * flash contents around the run. The operation then takes one of two paths: a programmer of the
 * card's family driven directly, or the SDK's board object for the second region. Both collect the
 * SDK's log lines through one global pointer, so a single operation may run at a time, and both
 * poll for a signal that stops the run.
 */
#include "tools/plivexhost/flash_cmd.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Families/A7/CSpiFlashProgrammer.h"
#include "IOApi/Families/Xilinx/CXilinxSpiFlashProgrammer.h"
#include "IOApi/Families/A7/CA7CardDevice.h"
#include "IOApi/Bus/CCardLockSet.h"
#include "IOApi/Families/Xilinx/CXilinxCardDevice.h"
#include "IOApi/Bus/DeviceIoBlock.h"
#include "IOApi/Bus/SpiFlashSequences.h"
#include "IOApi/Core/KernelShims.h"
#include "IOApi/Core/SdkLogger.h"
#include "IOApi/Families/A7/CA7Fpga.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Xilinx/Models/Px6200/CPx6200ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6400/CPx6400ioBoardSupport.h"
#include "IOApi/Families/Xilinx/Models/Px6600/CPx6600ioBoardSupport.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Ks/ks_sim.h"
#include "tools/plivexhost/interrupt.h"
#include "tools/plivexhost/tool_devices.h"

namespace plivexhost {
namespace {

// Only the Xilinx programmer reads the version through this register; the A7 programmer has a call
// of its own for it.
constexpr uint32_t kRegFpgaVersion = 0x600C;
// No card's image region is larger than the flash's 24-bit address space: a larger file is
// refused before it is read.
constexpr uintmax_t kLargestImage = 0x1000000;

// Device I/O of the tool: the card's side device by index, as the SDK's model classes open it.
template <typename Base>
class SideDeviceIo : public Base {
 public:
  // Replaces the way the SDK's device class opens its handle. The name ends in the card index, so
  // index 0 opens the name ending in "-0", and the share mode of 0 asks for exclusive use.
  HANDLE CreateDeviceHandle(uint32_t index, uint32_t /*nameParameter*/) override {
    std::u16string name = u"\\\\.\\zEv6000_v100-";
    // Decimal digits are ASCII, so widening each character is a complete conversion to UTF-16.
    for (char c : std::to_string(index)) name += static_cast<char16_t>(c);
    return iosdk::CreateFileW(name.c_str(), iosdk::GENERIC_READ | iosdk::GENERIC_WRITE, 0, nullptr,
                              iosdk::OPEN_EXISTING, 0, nullptr);
  }
};

// The programmer of the card's family, with the three operations as the board supports call them.
class Programmer {
 public:
  virtual ~Programmer() = default;
  // The SDK object behind the wrapper, through which the caller loads the image, sets the stop
  // poll, follows the progress and closes the device.
  virtual iosdk::CFlashProgrammer& get() = 0;
  // Returns nonzero on success and then fills in the FPGA version and the flash address of the
  // image. It must succeed before an operation is started.
  virtual uint32_t open(uint32_t* version, uint32_t* address) = 0;
  virtual uint32_t program() { return get().ProgramAndVerify(); }
  // Left to the families because their programmers name this operation differently and take
  // different arguments.
  virtual uint32_t verify() = 0;
  // The number of bytes the caller must provide before a read, since the read fills a buffer of
  // fixed length.
  virtual uint32_t read_length() const = 0;
};

class A7Programmer : public Programmer {
 public:
  // The FPGA object is built from the addresses of the device and the locks, and the programmer
  // from those of the device and the FPGA object.
  A7Programmer() : locks_(0), fpga_(&device_, &locks_), programmer_(0, &device_, &fpga_) {}
  iosdk::CFlashProgrammer& get() override { return programmer_; }
  // Leaves the device open on success; operate closes it after the run.
  uint32_t open(uint32_t* version, uint32_t* address) override {
    programmer_.SetStartOffset(0);
    if (!programmer_.OpenDevice()) return 0;
    programmer_.GetFpgaVersion(version);
    programmer_.GetStartOffset(address);
    return 1;
  }
  uint32_t verify() override { return programmer_.VerifyOnly(0); }
  uint32_t read_length() const override { return iosdk::kAioReadBackLength; }

 private:
  // The order of these members matters: each is constructed after the ones it points to, and
  // destruction runs backwards, so the programmer goes first.
  SideDeviceIo<iosdk::CA7CardDevice> device_;
  iosdk::CCardLockSet locks_;
  iosdk::CAioFpga fpga_;
  iosdk::CSpiFlashProgrammer programmer_;
};

// The Px6000 card's own programmer class, or the family's for the other Xilinx I/O cards.
template <typename FlashProgrammer>
class XilinxProgrammer : public Programmer {
 public:
  XilinxProgrammer() : programmer_(0, &device_) {}
  iosdk::CFlashProgrammer& get() override { return programmer_; }
  // Opens the device just to fetch the version and the address, then closes it again. The result
  // is that of the close, so a failed close counts as a failed open.
  uint32_t open(uint32_t* version, uint32_t* address) override {
    programmer_.SetStartOffset(0);
    if (!programmer_.OpenDevice()) return 0;
    device_.GetGeneralRegister(kRegFpgaVersion, version);
    programmer_.GetStartOffset(address);
    return programmer_.CloseDevice();
  }
  uint32_t verify() override { return programmer_.Verify(); }
  uint32_t read_length() const override { return iosdk::kXilinxReadBackLength; }

 private:
  // Declared ahead of the programmer, which holds its address, so that it is built earlier and
  // destroyed later.
  SideDeviceIo<iosdk::CXilinxCardDevice> device_;
  FlashProgrammer programmer_;
};

// The idle state never gets here from the progress bar, which returns before drawing it, so the
// default names the remaining states.
const char* state_name(uint32_t state) {
  switch (state) {
    case iosdk::kFlashProgramming: return "programming";
    case iosdk::kFlashReading: return "reading";
    case iosdk::kFlashVerifying: return "verifying";
    default: return "starting";
  }
}

// A progress bar from GetProgress, polled on its own thread while the programmer runs.
class ProgressBar {
 public:
  // The thread is started in the constructor's body, when the flags and counters it uses have
  // their initial values. The programmer must outlive the bar, which keeps a reference to it.
  explicit ProgressBar(iosdk::CFlashProgrammer& programmer) : programmer_(programmer) {
    thread_ = std::thread([this] {
      // Polls every 20 ms of real time, independent of the kernel clock that runs virtual during
      // the command.
      while (!done_) {
        show();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
      }
      // One more look after the stop request catches progress made since the last poll, such as
      // the final 100 %.
      show();
      if (shown_) std::printf("\n");
      std::fflush(stdout);
    });
  }
  // Destroying a std::thread that is still joinable ends the process, so the destructor has to
  // join it on paths without an explicit stop.
  ~ProgressBar() { stop(); }
  void stop() {
    // May be called again, as the destructor does after an explicit stop: the second call finds
    // nothing left to join.
    done_ = true;
    if (thread_.joinable()) thread_.join();
  }
  // The step the programmer showed last ("" when it showed none) and how far it was.
  std::string last_step() const {
    // The polling thread writes these fields without a lock, so call this only after stop() has
    // joined that thread.
    if (!shown_) return "";
    return std::string(state_name(state_)) + " at " + std::to_string(percent_) + " %";
  }

 private:
  void show() {
    uint32_t state = 0, percent = 0;
    programmer_.GetProgress(&state, &percent);
    // Draws only when the state or the percentage has changed, and nothing at all before the
    // programmer leaves idle, so shown_ also tells whether any step was seen.
    if (state == iosdk::kFlashIdle || (shown_ && state == state_ && percent == percent_)) return;
    if (percent > 100) percent = 100;
    // Moves to a new line when the step changes, which leaves the finished step's bar standing
    // above the new one.
    if (shown_ && state != state_) std::printf("\n");
    char bar[41];
    std::memset(bar, '.', 40);
    // Integer arithmetic rounds down to whole cells: 50 % fills 20 of 40, 3 % fills one (120 /
    // 100) and 2 % fills none.
    std::memset(bar, '#', percent * 40 / 100);
    bar[40] = 0;
    // The carriage return redraws the same line. The fixed widths keep each drawing of a step as
    // long as the previous one, so no old characters remain.
    std::printf("\r%-11s [%s] %3u%%", state_name(state), bar, (unsigned)percent);
    std::fflush(stdout);
    shown_ = true;
    state_ = state;
    percent_ = percent;
  }

  iosdk::CFlashProgrammer& programmer_;
  // Atomic because the caller's thread sets it while the polling thread tests it.
  std::atomic<bool> done_{false};
  bool shown_ = false;
  uint32_t state_ = 0, percent_ = 0;
  std::thread thread_;
};

// The programmer's stop poll: SIGINT or SIGTERM caught in the command's interrupt scope.
bool signal_caught(void* /*context*/) { return interrupt_signal() != 0; }

// What a run the signal stopped at the end of a page did, on stderr.
void report_stop(const std::string& operation, const iosdk::CFlashProgrammer& p, size_t size, uint32_t address,
                 const std::string& step) {
  // The order of the tests matters for a program run: fewer bytes than the file means an
  // incomplete image, while a full count means the stop came during the verify that follows.
  std::string done;
  if (operation == "program" && p.ProgrammedBytes() < size)
    done = "programmed " + std::to_string(p.ProgrammedBytes()) + " of " + std::to_string(size) +
           " bytes; the image in the flash is incomplete";
  else if (operation == "program")
    done = "programmed all " + std::to_string(size) + " bytes; their verify did not finish";
  else if (operation == "verify")
    done = "the verify did not finish; the flash is unchanged";
  else
    done = "the read did not finish; no file written";
  // A 24-bit address takes 8 characters here, and a full 32-bit one would take 10.
  char at[16];
  std::snprintf(at, sizeof at, "0x%06X", (unsigned)address);
  std::fprintf(stderr, "plivexhost flash: %s at %s stopped by %s%s: %s\n", operation.c_str(), at, interrupt_name(),
               step.empty() ? "" : (" while " + step).c_str(), done.c_str());
}

// The SDK logger's lines of the run (a verify mismatch names its word there).
std::vector<std::string>* g_sdk_lines = nullptr;

// The SDK's own lines: on stdout beside a failure, which they explain; after a success into the
// driver's trace (the trace file, or stderr with --trace).
void report_sdk_lines(const std::vector<std::string>& lines, bool failed) {
  for (const std::string& line : lines) {
    if (failed)
      std::printf("%s\n", line.c_str());
    else
      DbgPrint("%s\n", line.c_str());
  }
}

// Why an operation on the image at `address` failed, from the file and what the flash now
// holds and reports: an empty file, an image past the region the card SDK programs (up to the
// second region, which takes one sector), a flash that stays busy, the first byte that differs
// from the file; "" when none of them shows.
// *of_file tells a reason the file alone gives.
std::string flash_failure_reason(const cardsim::SpiNorFlash& flash, const std::string& operation, uint32_t address,
                                 const std::vector<uint8_t>& image, const std::string& file, bool* of_file) {
  // Messages with a very long file name are cut at this size by snprintf.
  char b[300];
  *of_file = true;
  // A read is exempt because its file is output and the image holds the bytes that came back.
  if (operation != "read" && image.empty()) return file + " is empty: there is nothing to " + operation;
  if (operation == "program" && !iosdk::SpiProgramRangeValid(static_cast<uint32_t>(image.size()), address,
                                                            iosdk::kXilinxSecondRegion)) {
    // The room is one sector at the second region itself, the distance up to it for a lower
    // address, and nothing above it. With the second region at 0x710000, as the help text gives
    // it, an image at address 0 has 7405568 bytes.
    const uint32_t room = address == iosdk::kXilinxSecondRegion ? iosdk::kSpiSectorSize
                          : address < iosdk::kXilinxSecondRegion ? iosdk::kXilinxSecondRegion - address
                                                                 : 0;
    std::snprintf(b, sizeof b, "the image (%zu bytes) does not fit the %u bytes the card SDK programs from 0x%06X",
                  image.size(), (unsigned)room, (unsigned)address);
    return b;
  }
  *of_file = false;
  // Tested ahead of the contents, since a flash that ignored the commands would also show
  // differing bytes, and those would hide the cause.
  if (flash.Busy()) {
    uint32_t ignored = 0;
    for (const cardsim::SpiNorFlash::Command& c : flash.Log()) ignored += c.ignored ? 1 : 0;
    std::snprintf(b, sizeof b, "the flash stays busy (status bit 0 set) and ignored %u of the commands sent to it",
                  (unsigned)ignored);
    return b;
  }
  // Counts all differing bytes but remembers only the offset of the first, so the message can give
  // both the place and the extent. An empty image compares as equal.
  uint32_t differ = 0, first = 0;
  for (size_t i = 0; i < image.size(); i++) {
    if (flash.Peek(address + static_cast<uint32_t>(i)) == image[i]) continue;
    if (!differ) first = static_cast<uint32_t>(i);
    differ++;
  }
  if (!differ) return "";
  // A nonzero count means the image has at least one byte, so the index is valid.
  const uint8_t held = flash.Peek(address + first), wanted = image[first];
  // Programming NOR flash only turns 1 bits into 0; an erase is needed for the reverse. The hint
  // appears when the flash still has a 1 where the file has a 0: 0xFF held and 0x0F wanted leave
  // 0xF0, while 0x00 held and 0x0F wanted leave nothing.
  std::snprintf(b, sizeof b, "the flash holds 0x%02X at 0x%06X where %s %s 0x%02X (%u of %zu bytes differ)%s",
                (unsigned)held, (unsigned)(address + first), operation == "read" ? "the bytes read hold" : file.c_str(),
                operation == "read" ? "" : "has", (unsigned)wanted, (unsigned)differ, image.size(),
                operation == "program" && (held & ~wanted) ? "; programming leaves bits at 1 it should clear" : "");
  return b;
}

// The board support's image operations at the flash's second region: ProgramAndVerify or
// VerifyHexConfiguration of the model's own class.
template <typename Board>
uint32_t second_region(iosdk::CBoardSupport* board, bool program, std::vector<uint8_t>& image) {
  // The cast is not checked at run time. It holds because second_region_of picks the class from
  // the same type code the SDK object is created with.
  auto* b = static_cast<Board*>(board);
  const uint32_t length = static_cast<uint32_t>(image.size());
  return program ? b->ProgramAndVerify(image.data(), length) : b->VerifyHexConfiguration(image.data(), length);
}

using SecondRegionCall = uint32_t (*)(iosdk::CBoardSupport*, bool, std::vector<uint8_t>&);

// The models whose board supports place an image at the second region; null for the others.
SecondRegionCall second_region_of(uint32_t type) {
  // A model added here needs the board class the SDK creates for that type code, because the call
  // casts to it unconditionally. Null makes the command refuse the card before the SDK opens it.
  switch (type) {
    case 0x6200: return &second_region<iosdk::CPx6200ioBoardSupport>;
    case 0x6400: return &second_region<iosdk::CPx6400ioBoardSupport>;
    case 0x6600: return &second_region<iosdk::CPx6600ioBoardSupport>;
    default: return nullptr;
  }
}

// Keeps the parsed arguments for run, which checks the input file first so that an unreadable or
// oversized one is refused without touching the card.
class FlashCommand : public Command {
 public:
  const char* name() const override { return "flash"; }
  const char* summary() const override { return "program, verify or read a card's configuration flash"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost [--card CARD] flash program|verify|read FILE [--flash-image PATH]\n"
                 "                  [--second-region]\n"
                 "  %s through the side device, as a firmware tool does;\n"
                 "  the card is removed afterwards (the tool's register writes put it into FPGA mode)\n"
                 "  program       erase, program FILE at the image address and verify it\n"
                 "  verify        compare the flash with FILE\n"
                 "  read          read the image region back into FILE\n"
                 "  --flash-image  the flash's contents, loaded before and saved after the run\n"
                 "  --second-region  program or verify FILE at 0x710000 through the card's board\n"
                 "                support, opened by the SDK in this process (Px6200, Px6400, Px6600)\n",
                 summary());
  }
  // Options may stand anywhere among the arguments; the first two plain words are the operation
  // and the file. Whether they make sense together is checked after the loop, when everything has
  // been seen.
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string& a = args[i];
      if (a == "--help" || a == "-h") return Parse::kHelp;
      if (a == "--flash-image") {
        if (i + 1 >= args.size()) {
          *error = "--flash-image needs a path";
          return Parse::kBad;
        }
        // Advancing the index consumes the path, so it is not taken for the operation or the file.
        flash_image_ = args[++i];
      } else if (a == "--second-region") {
        second_region_ = true;
      } else if (a.rfind("-", 0) == 0) {
        *error = "unknown option '" + a + "'";
        return Parse::kBad;
      } else if (operation_.empty()) {
        operation_ = a;
      } else if (file_.empty()) {
        file_ = a;
      } else {
        *error = "unexpected argument '" + a + "'";
        return Parse::kBad;
      }
    }
    if (operation_ != "program" && operation_ != "verify" && operation_ != "read") {
      *error = "expected program, verify or read";
      return Parse::kBad;
    }
    if (file_.empty()) {
      *error = "no file given";
      return Parse::kBad;
    }
    // The call into the board support only chooses between programming and verifying, so a read
    // has nothing to map to.
    if (second_region_ && operation_ == "read") {
      *error = "the second region is programmed or verified, not read";
      return Parse::kBad;
    }
    return Parse::kRun;
  }

  int run(PDRIVER_OBJECT driver) override {
    std::vector<uint8_t> image;
    if (operation_ != "read") {
      std::error_code error;
      // This overload reports through the error code instead of throwing. If the size cannot be
      // told, the file is read anyway and the check after reading applies.
      const uintmax_t size = std::filesystem::file_size(file_, error);
      // The limit is 2 to the 24th, 16777216 bytes, and a file of exactly that size passes.
      if (!error && size > kLargestImage) {
        std::fprintf(stderr, "plivexhost flash: %s is too large (%ju bytes)\n", file_.c_str(), size);
        return 1;
      }
      if (!read_file(file_, &image)) {
        std::fprintf(stderr, "plivexhost flash: cannot read %s\n", file_.c_str());
        return 1;
      }
    }
    // Covers a file whose size could not be told beforehand or that grew meanwhile. For a read the
    // image is still empty at this point.
    if (image.size() > kLargestImage) {
      std::fprintf(stderr, "plivexhost flash: %s is too large\n", file_.c_str());
      return 1;
    }
    // Lives until run returns, so a signal during the operation is recorded for the stop poll and
    // the flash contents are still saved afterwards.
    InterruptScope interrupt;
    // Programming waits run to minutes of card time: the kernel clock runs virtual.
    const kernelsim::ClockMode mode = kernelsim::clock_mode();
    kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
    int result = run_on_card(driver, image);
    // The clock mode is shared by the process, so the previous one is put back for whatever runs
    // next.
    kernelsim::set_clock_mode(mode);
    return result;
  }

 private:
  // An empty file counts as read, with zero bytes; false means that it could not be opened or that
  // reading broke off.
  static bool read_file(const std::string& path, std::vector<uint8_t>* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
  }
  // Replaces an existing file. Writing to a stream that failed to open does nothing and leaves it
  // failed, so the one test at the end covers the open as well.
  static bool write_file(const std::string& path, const uint8_t* bytes, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(size));
    return static_cast<bool>(out);
  }

  int run_on_card(PDRIVER_OBJECT driver, std::vector<uint8_t>& image) {
    Device device;
    std::string error;
    if (!device.open(driver, &error)) {
      std::fprintf(stderr, "plivexhost flash: %s\n", error.c_str());
      return 1;
    }
    cardsim::SpiNorFlash* flash = device.card()->Flash();
    const uint32_t type = device.card()->Config().type_code;
    // Both conditions are needed: a flash must be present, and the type must belong to one of the
    // two families that have a programmer here.
    if (!flash || !(iosdk::IsAioCardType(type) || iosdk::IsXilinxCardType(type))) {
      std::fprintf(stderr, "plivexhost flash: card '%s' has no configuration flash\n", card_choice().card.c_str());
      return 1;
    }
    if (!flash_image_.empty()) {
      std::vector<uint8_t> kept;
      // A file that cannot be read is no error: the run starts from the flash as the card has it,
      // and saving creates the file. That lets a first run name a new path.
      if (read_file(flash_image_, &kept)) {
        // The contents must match the flash size exactly; otherwise the command ends before the
        // operation, leaving both the flash and the file as they were.
        if (kept.size() != flash->Size()) {
          std::fprintf(stderr, "plivexhost flash: %s holds %zu bytes, the flash %u\n", flash_image_.c_str(),
                       kept.size(), flash->Size());
          return 1;
        }
        flash->Load(kept);
      }
    }
    int result = second_region_ ? operate_second_region(type, image, *flash) : operate(type, image, *flash);
    // Saved after a failed or stopped run too, so a partly programmed flash is what the next run
    // with the same file starts from.
    if (!flash_image_.empty() && !write_file(flash_image_, flash->Bytes().data(), flash->Bytes().size())) {
      std::fprintf(stderr, "plivexhost flash: cannot write %s\n", flash_image_.c_str());
      result = 1;
    }
    return result;
  }

  int operate(uint32_t type, std::vector<uint8_t>& image, const cardsim::SpiNorFlash& flash) {
    std::vector<std::string> lines;
    g_sdk_lines = &lines;
    // A lambda without captures converts to the plain function pointer the sink takes. It
    // therefore reaches the local list through the global pointer, which has to be set first.
    iosdk::SdkLogger::SetSink([](void*, const char* line) { g_sdk_lines->push_back(line); }, nullptr);
    // Declared before the programmer so that it outlives it; its request count is still read after
    // the programmer is gone.
    ToolDevices devices;
    std::unique_ptr<Programmer> p;
    // The A7 test comes first, so the Xilinx classes are chosen only for the remaining types that
    // run_on_card let through.
    if (iosdk::IsAioCardType(type))
      p = std::make_unique<A7Programmer>();
    else if (type == 0x6000)
      p = std::make_unique<XilinxProgrammer<iosdk::CPx6000SpiFlashProgrammer>>();
    else
      p = std::make_unique<XilinxProgrammer<iosdk::CXilinxModelSpiFlashProgrammer>>();

    const int64_t start = kernelsim::now();
    uint32_t version = 0, address = 0, ok = 0;
    std::string step;
    const bool opened = p->open(&version, &address);
    if (!opened) {
      std::fprintf(stderr, "plivexhost flash: cannot open the card's device\n");
    } else {
      // The buffer gets its full length before it is handed over. The bytes read are later saved
      // from this same vector, so it must not be resized while the programmer uses it.
      if (operation_ == "read") image.assign(p->read_length(), 0);
      p->get().LoadImageFromBuffer(image.data(), static_cast<uint32_t>(image.size()));
      // Set before the operation starts, as the programmer asks this function during the run
      // whether to stop.
      p->get().SetStopPoll(signal_caught, nullptr);
      ProgressBar bar(p->get());
      if (operation_ == "program")
        ok = p->program();
      else if (operation_ == "verify")
        ok = p->verify();
      else
        ok = p->get().ReadToImage();
      // Joins the polling thread, which makes the last step readable and keeps the bar from mixing
      // with the messages that follow.
      bar.stop();
      step = bar.last_step();
    }
    // Taken before the device is closed, so the reported time covers opening and the operation
    // only.
    const int64_t took = kernelsim::now() - start;
    // These two values are copied because the programmer is destroyed before the summary is
    // printed.
    const bool stopped = p->get().Stopped();
    const uint32_t programmed = p->get().ProgrammedBytes();
    if (stopped) report_stop(operation_, p->get(), image.size(), address, step);
    p->get().CloseDevice();
    p.reset();
    // The sink goes first and the pointer second: the lambda dereferences the pointer, and the
    // list it points to ends with this function.
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    g_sdk_lines = nullptr;

    // A stop by signal is not treated as a failure: the SDK's lines go to the trace, a read writes
    // no file, and the exit code comes from the signal.
    if (stopped) {
      report_sdk_lines(lines, false);
      std::printf("%s: %u of %zu bytes at 0x%06X before the stop\n", operation_.c_str(),
                  operation_ == "program" ? (unsigned)programmed : 0u, image.size(), (unsigned)address);
      std::printf("card time %.3f s\n", static_cast<double>(took) / 1e7);
      return interrupted_exit_code();
    }
    // A read the flash did not answer (a busy flash ignores it) is told by the bytes it gave.
    bool of_file = false;
    // Worked out even after a reported success, because a read is judged by this comparison below.
    std::string why = opened ? flash_failure_reason(flash, operation_, address, image, file_, &of_file) : "";
    // A reason found in the file alone has nothing to do with the step the bar showed last, so the
    // message leaves the step out.
    if (of_file) step.clear();
    if (ok && operation_ == "read" && !why.empty()) ok = 0;
    // Runs only while the read still counts as good, so a read that did not match the flash leaves
    // an existing file alone.
    if (ok && operation_ == "read" && !write_file(file_, image.data(), image.size())) {
      why = "cannot write " + file_;
      ok = 0;
    }
    report_sdk_lines(lines, !ok);
    std::printf("%s: %zu bytes at 0x%06X\n", operation_.c_str(), image.size(), (unsigned)address);
    std::printf("FPGA version 0x%X\n", (unsigned)version);
    // The kernel clock counts in units of 100 ns, so a difference of 25000000 prints as 2.500 s.
    std::printf("card time %.3f s\n", static_cast<double>(took) / 1e7);
    std::printf("register requests %llu\n", static_cast<unsigned long long>(devices.register_requests()));
    if (!ok) {
      if (why.empty()) why = "the card SDK gave no reason";
      std::fprintf(stderr, "plivexhost flash: %s failed%s: %s\n", operation_.c_str(),
                   step.empty() ? "" : (" while " + step).c_str(), why.c_str());
      return 1;
    }
    return 0;
  }

  // The image at the second region through the card's board support: the SDK opens the card again
  // in this process over the side device, as a configuration tool does.
  int operate_second_region(uint32_t type, std::vector<uint8_t>& image, const cardsim::SpiNorFlash& flash) {
    // Decided before the log sink is installed, so this early return has nothing to undo.
    const SecondRegionCall call = second_region_of(type);
    if (!call) {
      std::fprintf(stderr, "plivexhost flash: card '%s' has no second configuration region\n",
                   card_choice().card.c_str());
      return 1;
    }
    std::vector<std::string> lines;
    g_sdk_lines = &lines;
    iosdk::SdkLogger::SetSink([](void*, const char* line) { g_sdk_lines->push_back(line); }, nullptr);
    const int64_t start = kernelsim::now();
    uint32_t opened = 0, ok = 0;
    bool stopped = false;
    std::string step;
    {
      // The inner block destroys the SDK object and then the devices while the sink is still
      // installed, so lines logged during their teardown are collected too.
      ToolDevices devices(kSideDevice);
      iosdk::CIoAPI api(type, 0);
      // The driver opened the card object when it started the card; the tool opens it again.
      api.Io_CloseCard();
      opened = api.Io_OpenCard(0) == iosdk::IOAPI_OK;
      // The cast relies on the check above, which lets only three Xilinx models through.
      auto* board = static_cast<iosdk::CXilinxBoardSupport*>(api.GetBoardSupportObject());
      // If the open failed or there is no board or flash object, ok stays 0 and the run is
      // reported as failed below.
      if (opened && board && board->m_pSpiFlash) {
        board->m_pSpiFlash->SetStopPoll(signal_caught, nullptr);
        ProgressBar bar(*board->m_pSpiFlash);
        ok = call(board, operation_ == "program", image);
        bar.stop();
        step = bar.last_step();
        // Reported inside the block, while the programmer that holds the byte count still exists.
        if (board->m_pSpiFlash->Stopped()) {
          report_stop(operation_, *board->m_pSpiFlash, image.size(), iosdk::kXilinxSecondRegion, step);
          stopped = true;
        }
      }
      api.Io_CloseCard();
    }
    const int64_t took = kernelsim::now() - start;
    iosdk::SdkLogger::SetSink(nullptr, nullptr);
    g_sdk_lines = nullptr;
    // Lines go to stdout only for a real failure; after a stop or a success they go to the trace.
    report_sdk_lines(lines, !stopped && (!opened || !ok));
    if (stopped) return interrupted_exit_code();
    if (!opened) {
      std::fprintf(stderr, "plivexhost flash: the SDK could not open the card\n");
      return 1;
    }
    std::printf("%s: %zu bytes at 0x%06X\n", operation_.c_str(), image.size(), (unsigned)iosdk::kXilinxSecondRegion);
    std::printf("card time %.3f s\n", static_cast<double>(took) / 1e7);
    if (!ok) {
      // Looked up only on failure, since this path has no read whose bytes would need checking
      // after a success.
      bool of_file = false;
      std::string why = flash_failure_reason(flash, operation_, iosdk::kXilinxSecondRegion, image, file_, &of_file);
      if (of_file) step.clear();
      if (why.empty()) why = "the card SDK gave no reason";
      std::fprintf(stderr, "plivexhost flash: %s failed%s: %s\n", operation_.c_str(),
                   step.empty() ? "" : (" while " + step).c_str(), why.c_str());
      return 1;
    }
    return 0;
  }

  std::string operation_, file_, flash_image_;
  bool second_region_ = false;
};

}  // namespace

std::unique_ptr<Command> flash_command() { return std::make_unique<FlashCommand>(); }

}  // namespace plivexhost
