// The chips' register tables and their one writer.
//
// Three formats, all read-only data read from the first row:
// - RegPairTable: {0x00, n} then n rows {register, value};
// - MapRegTable: rows {map address, register, value}, with a header row {0x00, high, low} or
//   without one (the count is then the writer's);
// - SpiRegTable: 32-bit words {0, n} then n rows {register, value}.
// The writer walks a table row by row through a chip's bus, with the chip's pauses.
#pragma once

#include <cstddef>
#include <cstdint>

namespace iosdk {

// Where a table's row count comes from.
enum class RowCount : uint8_t {
  kPairHeader,      // RegPairTable: byte 1
  kMapHeader,       // MapRegTable: bytes 1-2 of the header row, high first
  kMapHeaderLow,    // MapRegTable: byte 2 of the header row only
  kFixed,           // no header: the writer's count
};

// Pauses of a table run, in milliseconds: after every row, and an extra one after row `row`
// (1-based, 0: none) that comes before the every-row pause.
struct TablePauses {
  uint32_t each_ms = 0;
  uint32_t row = 0;
  uint32_t row_ms = 0;
};

// A per-object map offset: added to every map address, and to the value of the rows of map
// `value_map` whose register is one of `value_registers` (the rows that place maps).
struct MapOffset {
  uint8_t offset = 0;
  uint8_t value_map = 0;
  const uint8_t* value_registers = nullptr;
  size_t value_register_count = 0;
};

// One register write of a chip; the I2C sinks ignore `device` for pair tables.
class RegisterSink {
 public:
  virtual uint32_t WriteRow(uint8_t device, uint32_t reg, uint32_t value) = 0;

 protected:
  ~RegisterSink() = default;
};

// Rows of a table given by its format and count rule.
size_t PairTableRows(const uint8_t* table);
size_t MapTableRows(const uint8_t* table, RowCount rule, size_t fixedCount = 0);

// Writes a RegPairTable to `device`. Every row is written whatever the bus reports; the result
// is the row count.
size_t WritePairTable(RegisterSink& sink, uint8_t device, const uint8_t* table, const TablePauses& pauses = {});
// As above with the count fixed by the caller (tables stored without their count byte: rows start
// at byte 0).
size_t WritePairRows(RegisterSink& sink, uint8_t device, const uint8_t* rows, size_t count,
                     const TablePauses& pauses = {});
// Writes a MapRegTable; every row completes. The result is the row count.
size_t WriteMapTable(RegisterSink& sink, const uint8_t* table, RowCount rule, size_t fixedCount = 0,
                     const TablePauses& pauses = {}, const MapOffset& offset = {});
// Writes a SpiRegTable: a row that fails is tried again up to 10 more times; a row that still
// fails skips the rest. The result is the row count when every row was written, else 0 (also 0
// for an empty table).
size_t WriteSpiTable(RegisterSink& sink, const uint32_t* table);

}  // namespace iosdk
