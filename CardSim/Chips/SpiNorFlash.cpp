#include "CardSim/Chips/SpiNorFlash.h"

namespace cardsim {

namespace {
constexpr uint8_t kWriteEnable = 0x06, kPageProgram = 0x02, kRead = 0x03, kSectorErase = 0xD8, kBulkErase = 0xC7,
                  kReadStatus = 0x05, kSiliconId = 0xAB;
}

uint32_t SpiNorFlash::EpcsSize(uint8_t id) {
  switch (id) {
    case kEpcs1: return 0x20000;
    case kEpcs4: return 0x80000;
    case kEpcs16: return 0x200000;
    default: return 0x20000;
  }
}

SpiNorFlash::SpiNorFlash(uint32_t size, uint8_t silicon_id, Clock clock)
    : memory_(size ? size : kEightMegabytes, 0xFF), silicon_id_(silicon_id), clock_(std::move(clock)) {}

bool SpiNorFlash::Busy() const { return faults_.busy_stuck || (clock_ && clock_() < busy_until_); }

void SpiNorFlash::StartBusy(int64_t duration) {
  int64_t now = clock_ ? clock_() : 0;
  busy_until_ = now + duration;
}

void SpiNorFlash::Load(const std::vector<uint8_t>& image, uint32_t address) {
  for (size_t i = 0; i < image.size(); i++) memory_[(address + i) % memory_.size()] = image[i];
}

void SpiNorFlash::EraseAll() { std::fill(memory_.begin(), memory_.end(), 0xFF); }

void SpiNorFlash::Select() {
  selected_ = true;
  count_ = 0;
  opcode_ = 0;
  address_ = 0;
  moved_ = 0;
  page_.clear();
  ignored_ = false;
}

uint8_t SpiNorFlash::Exchange(uint8_t in) {
  if (!selected_) return 0xFF;
  uint32_t index = count_++;
  if (index == 0) {
    opcode_ = in;
    bool busy = Busy();
    switch (opcode_) {
      case kReadStatus:
        return static_cast<uint8_t>((busy ? 1 : 0) | (write_enabled_ ? 2 : 0));
      case kWriteEnable:
      case kPageProgram:
      case kRead:
      case kSectorErase:
      case kBulkErase:
      case kSiliconId:
        ignored_ = busy;
        break;
      default:
        ignored_ = true;
    }
    return 0xFF;
  }
  if (ignored_) return 0xFF;
  switch (opcode_) {
    case kReadStatus:
      return static_cast<uint8_t>((Busy() ? 1 : 0) | (write_enabled_ ? 2 : 0));
    case kSiliconId:
      return index >= 3 ? silicon_id_ : 0xFF;
    case kRead:
    case kPageProgram:
    case kSectorErase:
      if (index <= 3) {
        address_ = ((address_ << 8) | in) & 0xFFFFFF;
        if (index == 3 && opcode_ == kRead) return memory_[(address_ + moved_++) % memory_.size()];
        return 0xFF;
      }
      if (opcode_ == kRead) return memory_[(address_ + moved_++) % memory_.size()];
      if (opcode_ == kPageProgram) {
        uint32_t page = address_ & ~(kPageSize - 1);
        uint32_t at = page | ((address_ + moved_++) & (kPageSize - 1));
        page_.push_back({at % static_cast<uint32_t>(memory_.size()), in});
      }
      return 0xFF;
    default:
      return 0xFF;
  }
}

void SpiNorFlash::Deselect() {
  if (!selected_) return;
  selected_ = false;
  if (count_ == 0) return;
  Finish();
}

void SpiNorFlash::Finish() {
  int64_t now = clock_ ? clock_() : 0;
  bool ignored = ignored_;
  uint32_t length = moved_;
  switch (opcode_) {
    case kWriteEnable:
      if (!ignored) write_enabled_ = true;
      break;
    case kPageProgram:
      if (!ignored && write_enabled_ && count_ >= 4) {
        for (auto& [at, value] : page_) {
          uint8_t old = memory_[at];
          if (value & ~old) needing_erase_++;
          uint8_t next = old & value;
          if (faults_.stuck_bits && at == faults_.stuck_address % memory_.size()) next |= faults_.stuck_bits & old;
          memory_[at] = next;
        }
        page_programs_++;
        write_enabled_ = false;
        StartBusy(timing_.program);
      } else {
        ignored = true;
      }
      break;
    case kSectorErase:
      if (!ignored && write_enabled_ && count_ >= 4) {
        uint32_t base = (address_ % memory_.size()) & ~(kSectorSize - 1);
        for (uint32_t i = 0; i < kSectorSize && base + i < memory_.size(); i++) memory_[base + i] = 0xFF;
        sector_erases_++;
        write_enabled_ = false;
        StartBusy(timing_.sector);
      } else {
        ignored = true;
      }
      break;
    case kBulkErase:
      if (!ignored && write_enabled_) {
        EraseAll();
        bulk_erases_++;
        write_enabled_ = false;
        StartBusy(timing_.bulk);
      } else {
        ignored = true;
      }
      break;
    default:
      break;
  }
  if (opcode_ != kReadStatus || ignored) {
    if (log_.size() >= kLogLimit) log_.pop_front();
    log_.push_back({opcode_, address_, length, now, ignored});
  }
}

void SpiNorFlash::SetLines(bool select_low, bool clock, bool data_in) {
  if (select_low && !line_select_low_) {
    Select();
    bits_in_ = 0;
    bits_out_ = 8;
    shift_in_ = 0;
  } else if (!select_low && line_select_low_) {
    Deselect();
  }
  line_select_low_ = select_low;
  if (select_low && clock && !line_clock_) {
    shift_in_ = static_cast<uint8_t>((shift_in_ << 1) | (data_in ? 1 : 0));
    if (++bits_in_ == 8) {
      shift_out_ = Exchange(shift_in_);
      bits_in_ = 0;
      bits_out_ = 0;
      shift_in_ = 0;
    }
  } else if (select_low && !clock && line_clock_) {
    if (bits_out_ < 8) data_out_ = (shift_out_ >> (7 - bits_out_++)) & 1;
  }
  line_clock_ = clock;
}

}  // namespace cardsim
