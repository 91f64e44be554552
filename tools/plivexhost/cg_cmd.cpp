#include "tools/plivexhost/cg_cmd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/config.h"
#include "CardSim/Cards/Catalogue.h"
#include "CardSim/Signal/SignalSource.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Plx/Models/Px5000Cg/CPx5000CgCard.h"
#include "Platform/Kernel/kernel_sim.h"
#include "Runtime/runtime.h"
#include "tools/plivexhost/interrupt.h"
#include "tools/plivexhost/row_commands.h"
#include "tools/plivexhost/tool_devices.h"

namespace plivexhost {
namespace {

using Source = cardsim::SignalSource;

constexpr uint32_t kStepMs = 5;
// Steps a full output may take before the run gives up (two seconds of card time).
constexpr uint32_t kStallSteps = 400;
constexpr uint32_t kMaxFrames = 10000;
// The kind of a CG output's record in a channel table.
constexpr int32_t kCgRecord = 4;

int fail(const std::string& why) {
  std::fprintf(stderr, "plivexhost cg: %s\n", why.c_str());
  return 1;
}

// A CG frame of a mode: a 4:2:2 picture (YUY2, width x height x 2) followed by its key plane
// (width x height), three bytes a pixel.
struct CgFrame {
  uint32_t width = 0, height = 0;
  uint32_t bytes() const { return width * height * 3; }
  // Offset of the luma the frame number's bit `bit` is read from.
  size_t code_luma(uint32_t bit) const {
    const uint32_t y = Source::BandTop(height) + Source::BandHeight(height) / 2;
    const uint32_t x = Source::BlockLeft(width, bit) + Source::BlockWidth(width) / 2;
    return (size_t(y) * width + x) * 2;
  }
  // Picture bytes up to and including the line the number is read from.
  uint32_t code_bytes() const {
    return (Source::BandTop(height) + Source::BandHeight(height) / 2 + 1) * width * 2;
  }

  // Mid-grey with the band of sixteen black or white blocks carrying `number` (bit 15 first), as
  // the simulated sources draw theirs; an opaque key.
  void paint(uint8_t* out, uint32_t number) const {
    const size_t picture = size_t(width) * height * 2;
    for (size_t i = 0; i < picture; i += 2) out[i] = Source::kGrey, out[i + 1] = 128;
    const uint32_t top = Source::BandTop(height), bottom = top + Source::BandHeight(height);
    for (uint32_t bit = 0; bit < Source::kCodeBits; bit++) {
      const uint8_t level = number >> (Source::kCodeBits - 1 - bit) & 1 ? Source::kWhite : Source::kBlack;
      const uint32_t left = Source::BlockLeft(width, bit), w = Source::BlockWidth(width);
      for (uint32_t y = top; y < bottom; y++)
        for (uint32_t x = left; x < left + w; x++) out[(size_t(y) * width + x) * 2] = level;
    }
    std::memset(out + picture, 0xFF, size_t(width) * height);
  }

  // The number a shown picture's first bytes carry; -1 when a block is neither black nor white.
  int64_t number(const std::vector<uint8_t>& shown) const {
    if (shown.size() < code_bytes()) return -1;
    int64_t n = 0;
    for (uint32_t bit = 0; bit < Source::kCodeBits; bit++) {
      const uint8_t v = shown[code_luma(bit)];
      if (v != Source::kWhite && v != Source::kBlack) return -1;
      n = n * 2 + (v == Source::kWhite ? 1 : 0);
    }
    return n;
  }
};

// A CG frame of the bridge CG card: 720 x 576 32-bit words, each carrying the frame's number (the
// card's output reads it from the buffer's first word).
struct BridgeCgFrame {
  static constexpr uint32_t kWidth = 720, kHeight = 576;
  static constexpr uint32_t kBytes = kWidth * kHeight * 4;
  static void paint(uint8_t* out, uint32_t number) {
    for (uint32_t i = 0; i < kBytes; i += 4) std::memcpy(out + i, &number, 4);
  }
};

class CgCommand : public Command {
 public:
  const char* name() const override { return "cg"; }
  const char* summary() const override { return "plays numbered CG frames out of a CG card's overlay output"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost --card Px6050Cg|Px6650Cg|Px5000CG cg [--mode N] [--frames N]\n"
                 "Starts the card, opens its card SDK in the tool (over the card's side device), asks\n"
                 "for SDK video mode N with Io_SetVideoMode on the CG output's channel (a card may\n"
                 "refuse a mode its input does not carry; default: the mode the card reports for its\n"
                 "input), and writes N frames (default 24) of that mode, numbered from 1, with\n"
                 "Io_WriteCgVideoFrame while Io_GetCgPlaybackStatus says the output is not full. A frame is a 4:2:2 picture with\n"
                 "the frame-number band, then its key plane. Prints the SDK's answers, the numbers of\n"
                 "the frames the overlay output showed, one per frame period, and the CG registers\n"
                 "(0x3004's fields, 0x3028, 0x301C, 0x3020). Needs the driver built with its playback\n"
                 "side (PLIVEX_RENDER) for the Xilinx CG cards, whose frames go through the side device.\n"
                 "The Px5000CG takes 720 x 576 frames of 32-bit words (no --mode), each word the frame's\n"
                 "number; its SDK starts no writer thread, so the tool runs the writer's passes while\n"
                 "the queue is full and until every frame is out, each pass that writes a frame waiting\n"
                 "until the output has shown it. Prints the numbers and buffers the output showed, one\n"
                 "per frame period. SIGINT (Ctrl-C) or SIGTERM stops the writing there: the frames\n"
                 "written play out, the card closes, what the output showed is printed and the exit code\n"
                 "is 130 (143); a second signal ends it at once.\n");
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string& a = args[i];
      if (a == "--help" || a == "-h") return Parse::kHelp;
      if ((a == "--mode" || a == "--frames") && i + 1 >= args.size()) return *error = a + " needs a value", Parse::kBad;
      if (a == "--mode") {
        uint32_t mode = 0;
        cardsim::SignalMode known;
        if (!parse_number(args[++i], &mode) || !Source::ModeOf(mode, &known))
          return *error = "--mode is an SDK video-mode number", Parse::kBad;
        mode_ = static_cast<int>(mode);
      } else if (a == "--frames") {
        if (!parse_number(args[++i], &frames_, 1u, kMaxFrames)) return *error = "--frames is 1 to 10000", Parse::kBad;
      } else {
        return *error = "unknown option '" + a + "'", Parse::kBad;
      }
    }
    return Parse::kRun;
  }

  int run(PDRIVER_OBJECT driver) override {
    const cardsim::CatalogueRow* row = cardsim::FindRow(card_choice().card);
    const uint32_t type = row ? row->type_code : 0;
    if (!row) return fail("--card " + card_choice().card + " names no card");
    if (const std::string why = cg_refusal(cardsim::RowConfig(*row)); !why.empty())
      return fail("--card " + card_choice().card + ": " + why);
    // Each frame waits for its transfer and the output's periods: the kernel clock runs virtual.
    const kernelsim::ClockMode clock = kernelsim::clock_mode();
    kernelsim::set_clock_mode(kernelsim::ClockMode::Virtual);
    InterruptScope interrupt;
    const int result = iosdk::IsXilinxCardType(type) ? play(driver, type) : play_bridge(driver, type);
    kernelsim::set_clock_mode(clock);
    return interrupt_signal() ? interrupted_exit_code() : result;
  }

 private:
  int play(PDRIVER_OBJECT driver, uint32_t type) {
    std::string error;
    Device device;
    if (!device.open(driver, &error)) return fail(error);
    if (!device.shows_playback()) return fail("the driver was built without its playback side (PLIVEX_RENDER=ON)");
    cardsim::Card& card = *device.card();
    cardsim::RingModel* rings = card.Rings() ? card.Rings() : card.BridgeRings();
    if (!rings) return fail("the simulated card shows no output");

    std::vector<uint32_t> answers;
    std::vector<int64_t> played;
    int64_t first_shown = 0, last_shown = 0;
    uint32_t mode = 0;
    std::string failure;
    {
      ToolDevices devices(kSideDevice);
      iosdk::CIoAPI api(type, 0);
      // The driver opened the card object when it started the card; the tool opens it again, in
      // this process, over the side device.
      api.Io_CloseCard();
      const uint32_t opened = api.Io_OpenCard(0);
      std::printf("Io_OpenCard: %u\n", opened);
      if (opened != iosdk::IOAPI_OK) {
        api.Io_CloseCard();
        return fail("the SDK could not open the card");
      }
      // The CG output's channel: its record in the card's channel table.
      const iosdk::ChannelTable table = api.GetChannelTable();
      iosdk::ChannelInfo info{};
      uint32_t output = 0;
      while (table.Get(output, &info) && !(info.kind == kCgRecord && info.direction == 1)) output++;
      if (output >= table.Count()) {
        api.Io_CloseCard();
        return fail("the card's channel table shows no CG output");
      }
      if (mode_ >= 0) {
        mode = static_cast<uint32_t>(mode_);
        std::printf("Io_SetVideoMode(%u, %u): %u\n", mode, output, api.Io_SetVideoMode(mode, output));
      } else {
        std::printf("Io_GetVideoMode(0): %u\n", api.Io_GetVideoMode(&mode, 0));
      }
      cardsim::SignalMode timing;
      if (!Source::ModeOf(mode, &timing)) {
        api.Io_CloseCard();
        return fail("the card reports mode " + std::to_string(mode) + ", which has no frame size");
      }
      const CgFrame frame{timing.width, timing.height};
      std::printf("mode %u: %ux%u, %u bytes a frame\n", mode, frame.width, frame.height, frame.bytes());
      std::fflush(stdout);
      rings->KeepOutputBytes(frame.code_bytes());
      rings->TakeOutputLog(0, true);

      UserBuffer buffer(frame.bytes());
      if (!buffer.data()) {
        api.Io_CloseCard();
        return fail("no user memory below 4 GB for a frame");
      }
      for (uint32_t n = 1; n <= frames_ && failure.empty() && !interrupt_signal(); n++) {
        uint32_t full = 1, steps = 0;
        while (api.Io_GetCgPlaybackStatus(&full, 0) == iosdk::IOAPI_OK && full && steps++ < kStallSteps &&
               !interrupt_signal())
          Sleep(kStepMs);
        if (interrupt_signal()) break;
        if (full) {
          failure = "the output stayed full before frame " + std::to_string(n);
          break;
        }
        frame.paint(buffer.data(), n);
        answers.push_back(api.Io_WriteCgVideoFrame(buffer.data(), frame.bytes(), 0));
      }
      // What was written plays out: one frame a period, at most eight waiting.
      size_t shown = 0;
      for (uint32_t steps = 0; steps < kStallSteps && shown < answers.size(); steps++) {
        Sleep(kStepMs);
        shown = rings->OutputLog(0, true).size();
      }
      for (const cardsim::RingModel::OutputEntry& e : rings->OutputLog(0, true)) played.push_back(frame.number(e.bytes));
      const auto log = rings->OutputLog(0, true);
      if (!log.empty()) first_shown = log.front().card_time, last_shown = log.back().card_time;
      rings->KeepOutputBytes(0);
      api.Io_CloseCard();
    }

    std::printf("answers");
    for (uint32_t a : answers) std::printf(" %u", a);
    std::printf("\nplayed");
    for (int64_t n : played) std::printf(" %lld", static_cast<long long>(n));
    std::printf("\n");
    if (played.size() > 1)
      std::printf("one frame every %.2f ms\n", double(last_shown - first_shown) / 10000.0 / double(played.size() - 1));
    const uint32_t control = card.Registers().Peek(0x3004);
    std::printf("0x3004 0x%08X: select A %u, select B %u, source select %u, output format 0x%02X\n", control,
                control >> 22 & 7u, control >> 19 & 7u, control >> 27 & 1u, control >> 4 & 0x7Fu);
    std::printf("0x3028 %u, 0x301C %u, 0x3020 %u\n", card.Registers().Peek(0x3028), card.Registers().Peek(0x301C),
                card.Registers().Peek(0x3020));
    if (interrupt_signal()) stopped(answers.size());
    if (!failure.empty()) return fail(failure);
    std::vector<int64_t> expected(answers.size());
    for (size_t i = 0; i < expected.size(); i++) expected[i] = int64_t(i) + 1;
    if (std::any_of(answers.begin(), answers.end(), [](uint32_t a) { return a != iosdk::IOAPI_OK; }))
      return fail("the SDK refused a frame");
    if (played != expected) return fail("the output did not show every frame once, in order");
    return 0;
  }

  // The bridge CG card: frames queued with Io_WriteCgVideoFrame, written by the writer's passes
  // that the tool runs; the output's log of 0x4C loads tells what was shown.
  int play_bridge(PDRIVER_OBJECT driver, uint32_t type) {
    if (mode_ >= 0) return fail("the Px5000CG plays 720 x 576 frames only; --mode is for the Xilinx CG cards");
    std::string error;
    Device device;
    if (!device.open(driver, &error)) return fail(error);
    cardsim::CgOutput* output = device.card()->Cg();
    if (!output) return fail("the simulated card shows no CG output");

    std::vector<uint32_t> answers;
    std::vector<cardsim::CgOutput::Shown> shown;
    std::string failure;
    {
      // The SDK's working form gives the engine its frame buffers; its writer thread is only
      // recorded, never run.
      iosdk::shimsim::enable(true);
      iosdk::CIoAPI api(type, 0);
      // The driver opened the card object when it started the card; the tool opens it again.
      api.Io_CloseCard();
      const uint32_t opened = api.Io_OpenCard(0);
      std::printf("Io_OpenCard: %u\n", opened);
      auto* card = static_cast<iosdk::CPx5000CgCard*>(api.GetCardObject());
      iosdk::CCgPlaybackMainFunc* engine = card ? card->m_pMainFunc : nullptr;
      if (opened != iosdk::IOAPI_OK || !engine) {
        api.Io_CloseCard();
        iosdk::shimsim::enable(false);
        return fail("the SDK could not open the card");
      }
      std::printf("%ux%u, %u bytes a frame\n", BridgeCgFrame::kWidth, BridgeCgFrame::kHeight, BridgeCgFrame::kBytes);
      std::fflush(stdout);
      output->ClearLog();
      // A writer's pass that writes a frame waits, as an application paced by the output's field
      // does, until a frame period has shown it.
      size_t written = 0;
      const auto pass = [&] {
        const uint32_t counter = engine->m_uiFrameCounter;
        engine->WriterPass();
        if (engine->m_uiFrameCounter == counter) return true;
        written++;
        const auto on_screen = [&] {
          const std::vector<cardsim::CgOutput::Shown> frames = output->Frames(), loads = output->Loads();
          return !frames.empty() && frames.back().card_time >= loads.back().card_time;
        };
        for (uint32_t steps = 0; !on_screen(); steps++) {
          if (steps >= kStallSteps) return false;
          Sleep(kStepMs);
        }
        return true;
      };
      std::vector<uint8_t> picture(BridgeCgFrame::kBytes);
      for (uint32_t n = 1; n <= frames_ && failure.empty() && !interrupt_signal(); n++) {
        uint32_t full = 1, steps = 0;
        while (api.Io_GetCgPlaybackStatus(&full, 0) == iosdk::IOAPI_OK && full && steps++ < kStallSteps &&
               !interrupt_signal() && pass()) {
        }
        if (interrupt_signal()) break;
        if (full) {
          failure = "the queue stayed full before frame " + std::to_string(n);
          break;
        }
        BridgeCgFrame::paint(picture.data(), n);
        answers.push_back(api.Io_WriteCgVideoFrame(picture.data(), BridgeCgFrame::kBytes, 0));
      }
      // What was queued goes out, one frame a pass.
      for (uint32_t steps = 0; steps < kStallSteps && written < answers.size() && pass(); steps++) {
      }
      shown = output->Frames();
      api.Io_CloseCard();
      iosdk::shimsim::enable(false);
    }

    const std::vector<cardsim::CgOutput::Shown>& log = shown;
    std::printf("answers");
    for (uint32_t a : answers) std::printf(" %u", a);
    std::printf("\nplayed");
    for (const cardsim::CgOutput::Shown& s : log) std::printf(" %u", s.frame);
    std::printf("\nbuffers");
    for (const cardsim::CgOutput::Shown& s : log) std::printf(" %u", s.buffer);
    std::printf("\n");
    if (log.size() > 1)
      std::printf("one frame every %.2f ms\n",
                  double(log.back().card_time - log.front().card_time) / 10000.0 / double(log.size() - 1));
    if (interrupt_signal()) stopped(answers.size());
    if (!failure.empty()) return fail(failure);
    if (std::any_of(answers.begin(), answers.end(), [](uint32_t a) { return a != iosdk::IOAPI_OK; }))
      return fail("the SDK refused a frame");
    bool in_order = log.size() == answers.size();
    for (size_t i = 0; in_order && i < log.size(); i++) in_order = log[i].frame == i + 1;
    if (!in_order) return fail("the output did not show every frame once, in order");
    return 0;
  }

  // A run the signal stopped: how far the writing came, on stderr; the checks of what was written follow.
  void stopped(size_t written) const {
    std::fprintf(stderr, "plivexhost cg: stopped by %s after writing %zu of %u frames; those frames played out\n",
                 interrupt_name(), written, frames_);
  }

  int mode_ = -1;
  uint32_t frames_ = 24;
};

}  // namespace

std::unique_ptr<Command> cg_command() { return std::make_unique<CgCommand>(); }

}  // namespace plivexhost
