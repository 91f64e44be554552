#include "tools/plivexhost/ts_cmd.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>

#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Core/KernelShimsSim.h"
#include "IOApi/Facade/CIoAPI.h"
#include "IOApi/Families/Plx/Models/Asi/CAsiCard.h"
#include "IOApi/Families/Plx/Transport/CTsPlayback.h"
#include "Runtime/runtime.h"
#include "tools/plivexhost/interrupt.h"
#include "tools/plivexhost/row_commands.h"

namespace plivexhost {
namespace {

constexpr uint32_t kNullPid = 0x1FFF;
constexpr uint32_t kStepMs = 10;
// Steps without a captured packet before the run gives up.
constexpr uint32_t kStallSteps = 500;
constexpr uint32_t kMaxRate = 216000000;

// Where each ASI row plays and captures: the facade's channel records and the port channels the
// cable joins (the 0x5100: card 0's output into card 1's input).
struct AsiRoute {
  uint32_t type;
  bool pair;
  uint32_t playRecord, captureRecord;
  uint32_t out, in;
};
constexpr AsiRoute kRoutes[] = {
    {0x5100, true, 5, 4, 0, 0},
    {0x5510, false, 1, 2, 0, 1},
    {0x5610, false, 1, 2, 0, 1},
};

int fail(const std::string& why) {
  std::fprintf(stderr, "plivexhost ts: %s\n", why.c_str());
  return 1;
}

constexpr uint8_t kSyncByte = 0x47;

// The lowest and highest rates the SDK's multiplexer sets for packets of `size` bytes: those whose
// gap between packets its gap words hold (the rates between them all do).
void carried_rates(uint32_t size, uint32_t* lowest, uint32_t* highest) {
  iosdk::CTsPlayback::GapWords gap;
  const auto carried = [&](uint32_t rate) { return iosdk::CTsPlayback::GapFor(rate, size, &gap); };
  uint32_t lo = 1, hi = kMaxRate;
  // The lowest: the first rate carried, searching up from 1.
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (carried(mid))
      hi = mid;
    else
      lo = mid + 1;
  }
  *lowest = lo;
  // The highest: the last rate carried, searching down from the line rate.
  hi = kMaxRate;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo + 1) / 2;
    if (carried(mid))
      lo = mid;
    else
      hi = mid - 1;
  }
  *highest = lo;
}

// What the SDK's channels counted: continuity errors in the stream played (the mux's) and in the
// stream captured (the demux's), and packets played without their sync byte.
struct ChannelErrors {
  uint32_t played = 0, captured = 0, sync = 0;
};
ChannelErrors CountErrors(uint32_t type, iosdk::CIoAPI* play, iosdk::CIoAPI* capture) {
  ChannelErrors errors;
  const auto add_playback = [&](const iosdk::CTsPlayback* p) {
    if (p) errors.played += p->m_uiErrorCount, errors.sync += p->m_uiSyncErrors;
  };
  const auto add_capture = [&](const iosdk::CTsCapture* c) {
    if (c) errors.captured += c->m_uiErrorCount;
  };
  if (type == 0x5100) {
    auto* p = static_cast<iosdk::CPx5000asiioCard*>(play->GetCardObject())->m_pMainFunc;
    auto* c = static_cast<iosdk::CPx5000asiioCard*>(capture->GetCardObject())->m_pMainFunc;
    if (p) add_playback(p->m_pPlayback);
    if (c) add_capture(c->m_pCapture);
    return errors;
  }
  iosdk::CAsiTwinMainFunc* m =
      type == 0x5510 ? static_cast<iosdk::CAsiTwinMainFunc*>(
                           static_cast<iosdk::CPx5500asiioCard*>(play->GetCardObject())->m_pMainFunc)
                     : static_cast<iosdk::CPx5600asiioCard*>(play->GetCardObject())->m_pMainFunc;
  if (!m) return errors;
  for (auto* c : m->m_apCapture) add_capture(c);
  for (auto* p : m->m_apPlayback) add_playback(p);
  return errors;
}

class TsCommand : public Command {
 public:
  const char* name() const override { return "ts"; }
  const char* summary() const override { return "plays a transport stream out of an ASI port into its cabled input"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost --card Px5000asiio|Px5500asiio|Px5600asiio ts --play IN.ts --write OUT.ts\n"
                 "                  [--rate BPS] [--length 188|204]\n"
                 "Starts the card (a pair of Px5000asiio), cables its first output to an input (0x5610 and\n"
                 "0x5510: output 0 into input 1; 0x5100: card 0 into card 1), opens the card SDK in the tool,\n"
                 "sets the packet length of the output and the input (a change of the stored setting reopens\n"
                 "the card), plays IN at the rate (default 10000000) and writes the first packets captured,\n"
                 "as many as IN holds, to OUT. Prints the packets written, played (and the null packets\n"
                 "after the stream), captured and dropped, the continuity errors of the stream played and\n"
                 "of the stream captured, the sync errors and the output's rate. Fails, naming the first\n"
                 "packet, when what came back differs from what was played. BPS: bits per second, or\n"
                 "with a unit (500k, 10M). SIGINT (Ctrl-C) or SIGTERM stops the stream there: the output\n"
                 "and the input stop, OUT holds the packets captured until then and the exit code is 130\n"
                 "(143); a second signal ends it at once.\n");
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string& a = args[i];
      if (a == "--help") return Parse::kHelp;
      if ((a == "--play" || a == "--write" || a == "--rate" || a == "--length") && i + 1 >= args.size())
        return *error = a + " needs a value", Parse::kBad;
      if (a == "--play") in_ = args[++i];
      else if (a == "--write") out_ = args[++i];
      else if (a == "--rate") {
        if (!parse_number(args[++i], &rate_, 1u, kMaxRate, true))
          return *error = "--rate is 1 to 216000000 bit/s, in bit/s or with a unit (10M, 500k)", Parse::kBad;
      } else if (a == "--length") {
        if (!parse_number(args[++i], &length_) || (length_ != 188 && length_ != 204))
          return *error = "--length is 188 or 204", Parse::kBad;
      } else {
        return *error = "unknown option " + a, Parse::kBad;
      }
    }
    if (in_.empty() || out_.empty()) return *error = "--play and --write are needed", Parse::kBad;
    return Parse::kRun;
  }

  int run(PDRIVER_OBJECT driver) override {
    InterruptScope interrupt;
    const int result = play(driver);
    return interrupt_signal() ? interrupted_exit_code() : result;
  }

 private:
  int play(PDRIVER_OBJECT driver) {
    const cardsim::CatalogueRow* row = cardsim::FindRow(card_choice().card);
    if (!row) return fail("--card " + card_choice().card + " names no card");
    if (const std::string why = ts_refusal(cardsim::RowConfig(*row)); !why.empty())
      return fail("--card " + card_choice().card + ": " + why);
    const AsiRoute* route = nullptr;
    for (const AsiRoute& r : kRoutes)
      if (row && r.type == row->type_code) route = &r;
    if (!route) return fail("--card " + card_choice().card + " has no ASI ports");
    if (route->pair && length_ == 204) return fail("the Px5000asiio captures 188-byte packets only");
    if (!bridge_driver()) return fail("the ASI cards need the simulated bridge driver");
    std::ifstream file(in_, std::ios::binary);
    if (!file) return fail("cannot read " + in_);
    const std::vector<uint8_t> stream((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const uint32_t total = static_cast<uint32_t>(stream.size() / length_);
    if (total == 0 || stream.size() % length_ != 0 || stream[0] != 0x47)
      return fail(in_ + " is no stream of " + std::to_string(length_) + "-byte packets");
    // A transport stream's packets each start with the sync byte.
    for (uint32_t n = 0; n < total; n++)
      if (stream[static_cast<size_t>(n) * length_] != kSyncByte)
        return fail(in_ + " is no transport stream: packet " + std::to_string(n) + " of " + std::to_string(total) +
                    " does not start with the sync byte 0x47");
    // The rates the card's output carries at the packet length, before the card starts.
    uint32_t lowest = 0, highest = 0;
    carried_rates(length_, &lowest, &highest);
    iosdk::CTsPlayback::GapWords gap;
    if (!iosdk::CTsPlayback::GapFor(rate_, length_, &gap))
      return fail("--rate " + std::to_string(rate_) + ": the card's ASI output carries " + std::to_string(length_) +
                  "-byte packets at " + std::to_string(lowest) + " to " + std::to_string(highest) +
                  " bit/s (the 216000000 bit/s line with at least two bytes between packets, the gap in 16-bit words)");

    std::string error;
    Device devices[2];
    for (uint32_t n = 0; n < (route->pair ? 2u : 1u); n++)
      if (!devices[n].open(driver, &error)) return fail(error);
    cardsim::AsiPorts& out = *devices[0].card()->Asi();
    cardsim::AsiPorts& in = *devices[route->pair ? 1 : 0].card()->Asi();
    cardsim::AsiPorts::Connect(out, route->out, in, route->in);

    std::vector<uint8_t> captured;
    int result = 0;
    {
      iosdk::shimsim::RunningScope running;
      iosdk::CIoAPI play(route->type, 0);
      iosdk::CIoAPI capture_api(route->type, 1);
      iosdk::CIoAPI& capture = route->pair ? capture_api : play;
      result = Run(*route, play, capture, stream, total, &captured, out, in);
      play.Io_CloseCard();
      if (route->pair) capture.Io_CloseCard();
    }
    if (result) return result;
    // OUT holds what came back in the stream's place: at most as many packets as it has.
    const size_t kept = std::min(captured.size(), stream.size());
    std::ofstream written(out_, std::ios::binary);
    written.write(reinterpret_cast<const char*>(captured.data()), static_cast<std::streamsize>(kept));
    if (!written) return fail("cannot write " + out_);
    const int64_t differing = first_differing_packet(stream, captured, length_);
    if (interrupt_signal()) {
      // A stopped stream came back whole as far as it was captured.
      if (differing >= 0 && uint64_t(differing + 1) * length_ <= captured.size())
        fail("packet " + std::to_string(differing) + " came back different from the one played");
      return fail(std::string("stopped by ") + interrupt_name() + " after " + std::to_string(kept / length_) + " of " +
                  std::to_string(total) + " packets captured; " + out_ + " holds them");
    }
    if (differing < 0) return 0;
    if (uint64_t(differing + 1) * length_ > captured.size())
      return fail("packet " + std::to_string(differing) + " never came back (" +
                  std::to_string(captured.size() / length_) + " of " + std::to_string(total) + " packets captured)");
    return fail("packet " + std::to_string(differing) + " came back different from the one played");
  }

  int Run(const AsiRoute& route, iosdk::CIoAPI& play, iosdk::CIoAPI& capture, const std::vector<uint8_t>& stream,
          uint32_t total, std::vector<uint8_t>* captured, cardsim::AsiPorts& out, cardsim::AsiPorts& in) {
    using iosdk::IOAPI_OK;
    iosdk::CIoAPI* apis[2] = {&play, &capture};
    const uint32_t count = route.pair ? 2 : 1;
    // The driver opened the card object at its start, without the tool's running threads; the
    // tool opens it again in this process. The open mode's low byte is the index of the card the
    // search finds.
    for (uint32_t n = 0; n < count; n++) {
      apis[n]->Io_CloseCard();
      if (apis[n]->Io_OpenCard(n) != IOAPI_OK) return fail("the SDK could not open card " + std::to_string(n));
    }
    // The length: each port's length bit, and the stored setting, which the channels take when
    // the card opens again after a change.
    const uint32_t mode = length_ == 204 ? 1 : 0;
    uint32_t stored = 0;
    play.Io_TsGetAsiPacketLength(&stored, route.playRecord);
    if (play.Io_TsSetAsiPacketLength(mode, route.playRecord) != IOAPI_OK ||
        capture.Io_TsSetAsiPacketLength(mode, route.captureRecord) != IOAPI_OK)
      return fail("setting the length failed");
    if (stored != mode) {
      play.Io_CloseCard();
      if (play.Io_OpenCard(0) != IOAPI_OK) return fail("the SDK could not open the card again");
    }
    if (capture.Io_TsCaptureEnable(route.captureRecord) != IOAPI_OK) return fail("enabling capture failed");
    if (play.Io_TsPlaybackSetBitRate(rate_, route.playRecord) != IOAPI_OK) return fail("setting the rate failed");
    if (play.Io_TsPlaybackEnable(route.playRecord) != IOAPI_OK) return fail("enabling playback failed");
    std::printf("playing %u packets at %u bit/s\n", total, rate_);
    std::fflush(stdout);

    const uint32_t size = length_;
    std::vector<uint8_t> chunk;
    uint32_t next = 0, quiet = 0, refused_writes = 0, refused_reads = 0;
    while (captured->size() < stream.size() && quiet < kStallSteps) {
      if (interrupt_signal()) break;
      uint32_t empty = 0;
      if (play.Io_TsPlaybackGetEmptyBufferNum(&empty, route.playRecord) != IOAPI_OK) empty = 0;
      if (empty > 0) {
        const uint32_t taken = offer_packets(stream, size, next, empty, [&](const uint8_t* packets, uint32_t count) {
          return play.Io_TsPlaybackWritePacketsToBuffer(packets, count, route.playRecord) == IOAPI_OK;
        });
        next += taken;
        if (!taken) refused_writes++;
      }
      uint32_t fill = 0;
      if (capture.Io_TsCaptureGetFillBufferNum(&fill, route.captureRecord) != IOAPI_OK) fill = 0;
      quiet = fill ? 0 : quiet + 1;
      if (fill > 0) {
        chunk.resize(static_cast<size_t>(fill) * size);
        if (capture.Io_TsCaptureReadPacketsFromBuffer(chunk.data(), fill, route.captureRecord) == IOAPI_OK)
          captured->insert(captured->end(), chunk.begin(), chunk.end());
        else
          refused_reads++;
      }
      Sleep(kStepMs);
    }
    // Drops while the stream came through; the null packets after it are no part of the run.
    const uint64_t dropped = in.Dropped(route.in);
    play.Io_TsPlaybackDisable(route.playRecord);
    capture.Io_TsCaptureDisable(route.captureRecord);

    const cardsim::AsiPorts::OutputLog log = out.Output(route.out);
    const uint64_t played = std::min<uint64_t>(log.packets, total);
    double rate = 0;
    const size_t last = std::min<size_t>(total, log.times.size());
    if (last > 1 && log.times[last - 1] > log.times[0])
      rate = double(last - 1) * size * 8 / (double(log.times[last - 1] - log.times[0]) / 1e7);
    const ChannelErrors errors = CountErrors(route.type, &play, &capture);
    std::printf("written %u packets of %u bytes\n", std::min(next, total), size);
    std::printf("played %llu, then %llu null packets\n", static_cast<unsigned long long>(played),
                static_cast<unsigned long long>(log.packets - played));
    std::printf("captured %zu\n", captured->size() / size);
    std::printf("dropped %llu\n", static_cast<unsigned long long>(dropped));
    std::printf("continuity errors %u played, %u captured\n", errors.played, errors.captured);
    std::printf("sync errors %u\n", errors.sync);
    if (refused_writes || refused_reads)
      std::printf("refused: %u buffer writes, %u buffer reads\n", refused_writes, refused_reads);
    std::printf("output rate %.0f bit/s\n", rate);
    return 0;
  }

  std::string in_, out_;
  uint32_t rate_ = 10000000;
  uint32_t length_ = 188;
};

}  // namespace

std::unique_ptr<Command> ts_command() { return std::make_unique<TsCommand>(); }

uint32_t offer_packets(const std::vector<uint8_t>& stream, uint32_t size, uint32_t next, uint32_t count,
                       const std::function<bool(const uint8_t*, uint32_t)>& write) {
  std::vector<uint8_t> filler(size, 0xFF), chunk(static_cast<size_t>(count) * size);
  filler[0] = 0x47, filler[1] = kNullPid >> 8, filler[2] = kNullPid & 0xFF, filler[3] = 0x10;
  const uint64_t total = size ? stream.size() / size : 0;
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* p = next + i < total ? &stream[static_cast<size_t>(next + i) * size] : filler.data();
    std::copy(p, p + size, chunk.begin() + static_cast<std::ptrdiff_t>(i) * size);
  }
  return count && write(chunk.data(), count) ? count : 0;
}

int64_t first_differing_packet(const std::vector<uint8_t>& played, const std::vector<uint8_t>& captured,
                               uint32_t size) {
  for (size_t at = 0; size && at + size <= played.size(); at += size) {
    const auto from = played.begin() + static_cast<std::ptrdiff_t>(at);
    if (at + size > captured.size() ||
        !std::equal(from, from + size, captured.begin() + static_cast<std::ptrdiff_t>(at)))
      return static_cast<int64_t>(at / size);
  }
  return -1;
}

}  // namespace plivexhost
