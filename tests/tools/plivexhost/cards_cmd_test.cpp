// The host program's cards command against the commands it lists: on every catalogue row, capture,
// play, cg and ts each run where `cards` says they do and refuse, with the reason `cards` gives,
// where it says they do not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AVStreamDriver/CardAccess/config.h"
#include "AVStreamDriver/Ks/mix_device.h"
#include "CardSim/Cards/Catalogue.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "tests/tools/plivexhost/host_fixture.h"
#include "tools/plivexhost/host.h"

namespace plivexhost {
namespace {

namespace fs = std::filesystem;

// What `cards` lists for one row and command: runs, or refuses with `why`.
struct Listed {
  bool runs = false;
  std::string why;
};

class CardsCommand : public HostTest {
 protected:
  int run(const std::vector<std::string>& args) { return run_host(args, DriverEntry); }

  // The rows of `cards` by code ("0x7170"), each command's line read.
  static std::map<std::string, std::map<std::string, Listed>> rows(const std::string& text) {
    std::map<std::string, std::map<std::string, Listed>> out;
    std::istringstream in(text);
    std::string code;
    for (std::string line; std::getline(in, line);) {
      if (line.rfind("0x", 0) == 0) {
        code = line.substr(0, 6);
        continue;
      }
      for (const char* command : {"capture", "play", "cg", "ts"}) {
        const std::string head = std::string("        ") + command + ": ";
        if (code.empty() || line.rfind(head, 0) != 0) continue;
        Listed l;
        l.runs = line.compare(head.size(), 3, "yes") == 0;
        if (!l.runs && line.size() > head.size() + 5) l.why = line.substr(head.size() + 4, line.size() - head.size() - 5);
        out[code][command] = l;
      }
    }
    return out;
  }
};

// One case a catalogue row, each on a fresh kernel as each run of the program is.
class CardsRow : public CardsCommand, public ::testing::WithParamInterface<size_t> {};

TEST_P(CardsRow, DoesWhatCardsListsAndRefusesTheRestSayingWhy) {
  const cardsim::CatalogueRow& row = cardsim::Catalogue()[GetParam()];
  make_dir("plivexhost_cards", true);
  // A short transport stream for the ts rows.
  {
    std::vector<char> stream(188 * 50, 0);
    for (size_t at = 0; at < stream.size(); at += 188) stream[at] = 0x47, stream[at + 1] = 0x01, stream[at + 3] = 0x10;
    std::ofstream("in.ts", std::ios::binary).write(stream.data(), static_cast<std::streamsize>(stream.size()));
  }
  ASSERT_EQ(run({"cards"}), 0) << stderr_;
  const auto listed = rows(stdout_);
  ASSERT_EQ(listed.size(), cardsim::Catalogue().size()) << stdout_;
  char code[8];
  std::snprintf(code, sizeof code, "0x%04X", row.type_code);
  ASSERT_EQ(listed.count(code), 1u) << stdout_;
  const std::map<std::string, Listed>& l = listed.at(code);
  ASSERT_EQ(l.size(), 4u) << stdout_;
  const struct {
    const char* command;
    std::vector<std::string> args;
    bool needs_render;  // refused by a driver without the playback side
  } commands[] = {
      {"capture", {"capture", "--frames", "2", "--out", "out"}, false},
      {"play", {"play", "--seconds", "1", "--out", "out"}, true},
      {"cg", {"cg", "--frames", "2"}, iosdk::IsXilinxCardType(row.type_code)},
      {"ts", {"ts", "--play", "in.ts", "--write", "out.ts"}, false},
  };
  for (const auto& c : commands) {
    SCOPED_TRACE(c.command);
    const Listed& says = l.at(c.command);
    std::vector<std::string> args = {"--card", code};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const int rc = run(args);
    if (!says.runs) {
      EXPECT_EQ(rc, 1) << stdout_;
      EXPECT_NE(stderr_.find(says.why), std::string::npos) << "cards: " << says.why << "\n" << stderr_;
      continue;
    }
    if (c.needs_render && !render_enabled()) {
      EXPECT_EQ(rc, 1);
      EXPECT_NE(stderr_.find("PLIVEX_RENDER=ON"), std::string::npos) << stderr_;
      continue;
    }
    EXPECT_EQ(rc, 0) << stdout_ << stderr_;
  }
}

INSTANTIATE_TEST_SUITE_P(EveryCatalogueRow, CardsRow, ::testing::Range<size_t>(0, cardsim::Catalogue().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                           return std::string(cardsim::Catalogue()[info.param].key);
                         });

}  // namespace
}  // namespace plivexhost
