/*
 * Walks a chip's register table in order and hands each row to the chip's RegisterSink, which does
 * the bus access. The pair and map writers ignore the sink's result and pause between rows,
 * whereas the SPI writer retries and stops on failure.
 */
#include "IOApi/Chips/RegisterTables.h"

#include "Runtime/runtime.h"

namespace iosdk {

namespace {

constexpr int kSpiRetries = 10;

// The row number is 1-based, hence the i + 1 of the callers, and 0 turns the extra pause off.
void pause_after(const TablePauses& pauses, size_t row) {
  if (pauses.row != 0 && row == pauses.row && pauses.row_ms != 0) Sleep(pauses.row_ms);
  if (pauses.each_ms != 0) Sleep(pauses.each_ms);
}

bool places_map(const MapOffset& offset, uint8_t map, uint8_t reg) {
  if (map != offset.value_map) return false;
  for (size_t i = 0; i < offset.value_register_count; ++i)
    if (offset.value_registers[i] == reg) return true;
  return false;
}

}  // namespace

size_t PairTableRows(const uint8_t* table) { return table[1]; }

// A header {0x00, 0x01, 0x2C} means 300 rows under kMapHeader but 44 under kMapHeaderLow.
size_t MapTableRows(const uint8_t* table, RowCount rule, size_t fixedCount) {
  switch (rule) {
    case RowCount::kMapHeader:
      return static_cast<size_t>(table[1]) << 8 | table[2];
    case RowCount::kMapHeaderLow:
      return table[2];
    case RowCount::kPairHeader:
      return table[1];
    case RowCount::kFixed:
      break;
  }
  return fixedCount;
}

size_t WritePairRows(RegisterSink& sink, uint8_t device, const uint8_t* rows, size_t count,
                     const TablePauses& pauses) {
  for (size_t i = 0; i < count; ++i) {
    sink.WriteRow(device, rows[2 * i], rows[2 * i + 1]);
    pause_after(pauses, i + 1);
  }
  return count;
}

size_t WritePairTable(RegisterSink& sink, uint8_t device, const uint8_t* table, const TablePauses& pauses) {
  return WritePairRows(sink, device, table + 2, PairTableRows(table), pauses);
}

size_t WriteMapTable(RegisterSink& sink, const uint8_t* table, RowCount rule, size_t fixedCount,
                     const TablePauses& pauses, const MapOffset& offset) {
  const size_t count = MapTableRows(table, rule, fixedCount);
  const uint8_t* rows = rule == RowCount::kFixed ? table : table + 3;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t map = rows[3 * i];
    const uint8_t reg = rows[3 * i + 1];
    uint8_t value = rows[3 * i + 2];
    // The match uses the map address as stored, before the offset. With offset 2, a listed row of
    // map 0x40 and value 0x10 goes to 0x42 with value 0x12.
    if (places_map(offset, map, reg)) value = static_cast<uint8_t>(value + offset.offset);
    sink.WriteRow(static_cast<uint8_t>(map + offset.offset), reg, value);
    pause_after(pauses, i + 1);
  }
  return count;
}

size_t WriteSpiTable(RegisterSink& sink, const uint32_t* table) {
  const size_t count = table[1];
  if (count == 0) return 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t reg = table[2 + 2 * i];
    const uint32_t value = table[3 + 2 * i];
    bool written = sink.WriteRow(0, reg, value) != 0;
    // Retries follow at once, so a row gets at most 11 attempts. Rows written before a failing one
    // stay in the chip.
    for (int retry = 0; !written && retry < kSpiRetries; ++retry) written = sink.WriteRow(0, reg, value) != 0;
    if (!written) return 0;
  }
  return count;
}

}  // namespace iosdk
