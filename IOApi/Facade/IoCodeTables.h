// Translation tables of the facade's source, sync, status, relay and output operations: per group of
// card types, the identifier (or number, or board code) pairs and what a value without a pair gives.
#pragma once

#include <cstddef>
#include <cstdint>

#include "IOApi/Core/IoApiTypes.h"

namespace iosdk {

struct CodePair {
  uint32_t from;
  uint32_t to;
};

// A value without a pair that gets no code: the row's refusal answers.
constexpr uint32_t kNoCode = 0xFFFFFFFFu;

struct CodeRow {
  uint32_t types[10] = {};                   // card types the row serves (unused entries 0)
  uint32_t answer = IOAPI_OK;                // IOAPI_OK: translate and call; any other: answered without a call
  CodePair pairs[8] = {};
  uint32_t pair_count = 0;
  uint32_t unlisted = kNoCode;               // code of a value without a pair, or kNoCode
  uint32_t refusal = IOAPI_ERROR_CARD_TYPE;  // answer for a value without a pair when `unlisted` is kNoCode
};

// The row of a table that serves `type` (rows name their types in `types`), or null.
template <typename Row, size_t N>
constexpr const Row* FindCodeRow(const Row (&rows)[N], uint32_t type) {
  for (const Row& row : rows)
    for (uint32_t t : row.types)
      if (t != 0 && t == type) return &row;
  return nullptr;
}

// The code of `value` in `row`: true with `*code` set, or false when the row has none for it.
constexpr bool TranslateCode(const CodeRow& row, uint32_t value, uint32_t* code) {
  for (uint32_t i = 0; i < row.pair_count; ++i) {
    if (row.pairs[i].from == value) {
      *code = row.pairs[i].to;
      return true;
    }
  }
  if (row.unlisted == kNoCode) return false;
  *code = row.unlisted;
  return true;
}

}  // namespace iosdk
