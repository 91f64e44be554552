// Test assembler for byte-code programs. Reads a small text form and writes the header, tables,
// data (compressed where asked), code and CRC of a format-1 or format-2 program.
//
//   format 1|2
//   scalar NAME [VALUE]            int NAME[N] [= v0 v1 ...]
//   bool NAME[N] [= HEX]           bool NAME[N] compressed = HEX      (HEX: bytes, bit i in byte i/8)
//   action NAME ["description"] : PROC ...
//   procedure NAME [always|optional|recommended|ATTR]
//   note NAME "text"
//   LABEL:                         MNEMONIC arg, ...  (numbers, symbols, labels, states, "strings")
//   raw HEX                        bytes placed in the code as they are
//   header FIELD=VALUE             crc bad                truncate N
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace jbctest {

// False with a message on a line the assembler does not understand.
bool assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error);
// Aborts the test program on a malformed text.
std::vector<uint8_t> assemble(const std::string& text);
// The compressed stream (length word first) of `data` for a format (1 or 2).
std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int format);
// Hex digits of bytes, for building texts.
std::string hex(const std::vector<uint8_t>& bytes);

}  // namespace jbctest
