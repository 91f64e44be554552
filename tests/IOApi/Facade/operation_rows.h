// Expected-row tables for the facade's per-type operations: every code (the 35 with a card class,
// the virtual card and 0xFFFF) is run through an operation and compared with the row that names it.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/IOApi/Facade/facade_doubles.h"

namespace facadetest {

// Every code an operation is tried with.
inline std::vector<uint32_t> AllCodes() {
  std::vector<uint32_t> codes = RegisteredTypes();
  codes.push_back(kVirtualCardType);
  codes.push_back(kUnknownCardType);
  return codes;
}

inline const std::vector<uint32_t> kA7Types = {0x7000, 0x7010, 0x7020, 0x7030, 0x7040, 0x7050,
                                               0x7060, 0x7070, 0x7080, 0x7090, 0x70A0, 0x70B0,
                                               0x7110, 0x7120, 0x7130, 0x7170, 0x7220, 0x7230};
inline const std::vector<uint32_t> kOlderTypes = {0x2000, 0x5000, 0x5050, 0x5100, 0x5500, 0x5510,
                                                  0x5610, 0x6000, 0x6050, 0x6100, 0x6110, 0x6200,
                                                  0x6300, 0x6400, 0x6500, 0x6600, 0x6650};

// Sentinel of a row's `no_card`: the family's answer for an empty slot (older types 8, A7 2) when
// the row makes calls, else the row's result.
constexpr uint32_t kFamilyNoCard = 0xFFFFFFFF;

struct Row {
  std::vector<uint32_t> types;
  uint32_t result;
  std::vector<std::string> calls;  // what the doubles saw, in order
  uint32_t no_card = kFamilyNoCard;
  uint32_t no_board = kFamilyNoCard;  // a class without board support: A7 rows with calls 2, else the result
  uint32_t written = 0xFFFFFFFF;   // the output word afterwards (0xFFFFFFFF: not checked)
  uint32_t failed = IOAPI_ERROR_FAILED;  // the answer when the card calls fail
};

inline const Row* RowOf(const std::vector<Row>& rows, uint32_t type) {
  for (const Row& row : rows)
    for (uint32_t t : row.types)
      if (t == type) return &row;
  return nullptr;
}

// Every code has exactly one row.
inline void ExpectRowsCoverEveryCode(const std::vector<Row>& rows) {
  for (uint32_t type : AllCodes()) {
    int n = 0;
    for (const Row& row : rows)
      for (uint32_t t : row.types) n += (t == type);
    EXPECT_EQ(n, 1) << "rows naming 0x" << std::hex << type;
  }
}

inline std::vector<uint32_t> Join(std::initializer_list<std::vector<uint32_t>> lists) {
  std::vector<uint32_t> all;
  for (const auto& l : lists) all.insert(all.end(), l.begin(), l.end());
  return all;
}
inline std::vector<uint32_t> Except(const std::vector<uint32_t>& from, std::initializer_list<uint32_t> out) {
  std::vector<uint32_t> kept;
  for (uint32_t t : from)
    if (std::find(out.begin(), out.end(), t) == out.end()) kept.push_back(t);
  return kept;
}

class OperationTest : public FacadeTest {
 protected:
  void TearDown() override {
    for (CIoAPI* api : apis_) delete api;
    apis_.clear();
    FacadeTest::TearDown();
  }

  // A facade of `type`, card number 0, with two channel pairs in its card object's description (A7)
  // and eight records in its own (record n: hardware channel n / 2, capture).
  CIoAPI* Make(uint32_t type, uint32_t number = 0) {
    CIoAPI* api = new CIoAPI(type, number);
    apis_.push_back(api);
    if (BaseCard* card = api->GetCardObject()) {
      GiveAioChannels(AsFake(card), 2);
      AsFake(card)->board.value = 7;
      AsFake(card)->commands.value = 7;
    }
    if (CardDescription* d = api->m_pCardDescription) {
      d->channelCount = kChannelRecords;
      for (uint32_t n = 0; n < kChannelRecords; ++n) {
        d->channels[n].channelId = static_cast<uint8_t>(n);
        d->channels[n].channelNumber = static_cast<uint8_t>(n / 2);
        d->channels[n].kind = (n % 2) ? kChannelKindVideo : kChannelKindAudio;
        d->channels[n].direction = kChannelCapture;
      }
    }
    return api;
  }
  static FakeCard* Card(CIoAPI* api) { return AsFake(api->GetCardObject()); }
  static void FailCalls(CIoAPI* api) {
    if (FakeCard* card = Card(api)) {
      card->board.result = 0;
      card->commands.result = 0;
      card->commands.side0Result = 0;
      card->cgResult = 0;
      for (uint32_t& r : card->commands.slotResults) r = 0;
    }
  }

  // Runs `op` on a fresh facade of every code and compares with its row: the result, the calls, and
  // (when the row gives one) the output word `op` reports through `*out`. Then the same with the
  // card calls failing (4 wherever a call was made) and with an empty factory slot.
  void RunRows(const std::vector<Row>& rows, const std::function<uint32_t(CIoAPI*, uint32_t*)>& op) {
    ExpectRowsCoverEveryCode(rows);
    for (uint32_t type : AllCodes()) {
      const Row* row = RowOf(rows, type);
      if (row == nullptr) continue;
      SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << type);
      {
        CIoAPI* api = Make(type);
        Calls().clear();
        uint32_t out = 0xFFFFFFFF;
        EXPECT_EQ(op(api, &out), row->result);
        EXPECT_EQ(Calls(), row->calls);
        if (row->written != 0xFFFFFFFF) EXPECT_EQ(out, row->written);
      }
      if (!row->calls.empty()) {
        SCOPED_TRACE("card calls fail");
        CIoAPI* api = Make(type, 1);
        FailCalls(api);
        uint32_t out = 0;
        EXPECT_EQ(op(api, &out), row->failed);
      }
      if (HasRegisteredCardClass(type)) {
        SCOPED_TRACE("no board support");
        CIoAPI* api = Make(type, 3);
        Card(api)->hasBoard = false;
        uint32_t expected = row->no_board;
        if (expected == kFamilyNoCard)
          expected = (IsAioCardType(type) && !row->calls.empty()) ? IOAPI_ERROR_CARD_TYPE : row->result;
        uint32_t out = 0;
        EXPECT_EQ(op(api, &out), expected);
      }
      if (HasRegisteredCardClass(type)) {
        SCOPED_TRACE("empty slot");
        Factory().failCreate = true;
        CIoAPI* api = Make(type, 2);
        Factory().failCreate = false;
        Calls().clear();
        uint32_t out = 0;
        uint32_t expected = row->no_card;
        if (expected == kFamilyNoCard)
          expected =
              row->calls.empty() ? row->result : (IsAioCardType(type) ? IOAPI_ERROR_CARD_TYPE : IOAPI_ERROR_NO_CARD);
        EXPECT_EQ(op(api, &out), expected);
        EXPECT_TRUE(Calls().empty());
      }
    }
  }

  std::vector<CIoAPI*> apis_;
};

}  // namespace facadetest
