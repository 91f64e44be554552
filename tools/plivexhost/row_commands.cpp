#include "tools/plivexhost/row_commands.h"

#include <cstdio>

#include "IOApi/Core/CardDescription.h"
#include "IOApi/Core/CardTypeTraits.h"
#include "IOApi/Families/A7/A7ModelTable.h"
#include "IOApi/Families/Xilinx/XilinxCardDescriptions.h"

namespace plivexhost {

namespace {

const iosdk::CardTypeTraits& traits_of(const cardsim::CardConfig& config) {
  return iosdk::CardTypeTraitsOf(iosdk::NormalizeCardType(config.type_code));
}

// The SDK's description of the card type holds a video channel that plays out: an A7 model with a
// playback pair (its description may carry only the pair's audio record, or an output-only video
// record), a Xilinx I/O model with a video record of the playback direction.
bool sdk_playback_channel(const cardsim::CardConfig& config) {
  const uint32_t type = iosdk::NormalizeCardType(config.type_code);
  switch (traits_of(config).m_family) {
    case iosdk::kFamilyA7: {
      const iosdk::A7ModelRow* model = iosdk::FindA7Model(type);
      return model && model->playbackChannels > 0;
    }
    case iosdk::kFamilyXilinx: {
      iosdk::CardDescription d = {};
      iosdk::FillXilinxCardDescription(type, type, 1, &d);
      for (const iosdk::ShortChannelRecord& r : d.channels)
        if (r.kind == iosdk::kChannelKindVideo && r.direction == iosdk::kChannelPlayback && r.modeCount != 0)
          return true;
      return false;
    }
    default:
      return false;
  }
}

}  // namespace

// A bridge card's class finds its card by the PCI function of its own type: a row presenting
// another (the Ru5000ZU's 5456:5020, whose type the Px5000io class takes) fails the start.
std::string start_refusal(const cardsim::CardConfig& config) {
  const uint32_t class_type = iosdk::NormalizeCardType(config.device);
  if (!config.pci_bridge || class_type == config.device) return "";
  char b[200];
  if (class_type == iosdk::kUnknownCardType)
    std::snprintf(b, sizeof b, "no card class of the SDK looks for the card's PCI function %04X:%04X",
                  (unsigned)config.vendor, (unsigned)config.device);
  else
    std::snprintf(b, sizeof b,
                  "its type belongs to the class of card type 0x%04X, whose device looks only for the PCI "
                  "function %04X:%04X, and the card presents %04X:%04X",
                  (unsigned)class_type, (unsigned)config.vendor, (unsigned)class_type, (unsigned)config.vendor,
                  (unsigned)config.device);
  return b;
}

std::string capture_refusal(const cardsim::CardConfig& config) {
  if (std::string why = start_refusal(config); !why.empty()) return why;
  const std::string name = config.name;
  const iosdk::CardTypeTraits& traits = traits_of(config);
  if (config.capture_channels > 0 &&
      (traits.m_capture == iosdk::kRouteCommands || traits.m_family == iosdk::kFamilyVirtual))
    return "";
  if (traits.m_cg_write == iosdk::kRouteCardClass)
    return name + " is a CG card: its SDK starts no video capture; 'plivexhost cg' plays its overlay";
  if (traits.m_ts != iosdk::kTsRefused) return name + " carries transport streams only; see 'plivexhost ts'";
  return name + " plays out only";
}

std::string play_refusal(const cardsim::CardConfig& config) {
  if (std::string why = start_refusal(config); !why.empty()) return why;
  const std::string name = config.name;
  const iosdk::CardTypeTraits& traits = traits_of(config);
  if (traits.m_family != iosdk::kFamilyA7 && traits.m_family != iosdk::kFamilyXilinx)
    return name + ": the simulated card keeps no log of what its output shows, so what it played cannot be checked";
  if (!sdk_playback_channel(config)) return name + " has no playback channel";
  return "";
}

std::string cg_refusal(const cardsim::CardConfig& config) {
  if (traits_of(config).m_cg_write != iosdk::kRouteCardClass) return std::string(config.name) + " has no CG output";
  return "";
}

std::string ts_refusal(const cardsim::CardConfig& config) {
  if (!config.asi_ports) return std::string(config.name) + " has no ASI ports";
  return "";
}

}  // namespace plivexhost
