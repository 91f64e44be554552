/*
 * Turns line-based assembly text into the bytes of a byte-code file in one of two formats. A first
 * pass over the lines collects symbols, procedures, actions, notes and instructions while adding
 * up the code size, so labels and procedures get their offsets before any operand is resolved.
 * Later steps fill the string table, encode the code against it, lay out the sections one after
 * another and write the header last, once the offsets are known. The checksum then covers the
 * finished header and sections. The HEADER, CRC and TRUNCATE lines damage the result on purpose,
 * so tests can build malformed files.
 */
#include "tests/support/jbc_assembler.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>

namespace jbctest {

namespace {

// The top two bits of an opcode give its operand count, which assemble() reads from the number
// itself. A new entry therefore needs no count, but its number must match the operands it takes.
const std::map<std::string, int> kOpcodes = {
    {"NOP", 0x00}, {"DUP", 0x01}, {"SWAP", 0x02}, {"ADD", 0x03}, {"SUB", 0x04}, {"MUL", 0x05}, {"DIV", 0x06},
    {"MOD", 0x07}, {"SHL", 0x08}, {"SHR", 0x09}, {"BNOT", 0x0A}, {"AND", 0x0B}, {"OR", 0x0C}, {"XOR", 0x0D},
    {"LNOT", 0x0E}, {"GT", 0x0F}, {"LT", 0x10}, {"RET", 0x11}, {"MASKEQ", 0x12}, {"MSGINT", 0x13},
    {"MSGEND", 0x14}, {"DRSCAN32", 0x15}, {"DRSWAP32", 0x16}, {"IRSCAN32", 0x17}, {"IRSWAP32", 0x18},
    {"DRPRE", 0x1C}, {"DRPRE32", 0x1D}, {"DRPOST", 0x1E}, {"DRPOST32", 0x1F}, {"IRPRE", 0x20}, {"IRPRE32", 0x21},
    {"IRPOST", 0x22}, {"IRPOST32", 0x23}, {"MSGCHAR", 0x24}, {"EXIT", 0x25}, {"EQ", 0x26}, {"DROP", 0x27},
    {"ABS", 0x2C}, {"SHUFFLE", 0x2D}, {"PUSH0", 0x2F}, {"PUSH", 0x40}, {"LOAD", 0x41}, {"JMP", 0x42},
    {"CALL", 0x43}, {"NEXT", 0x44}, {"MSGSTR", 0x45}, {"STATE", 0x47}, {"IRSTOP", 0x49}, {"DRSTOP", 0x4A},
    {"SWAPN", 0x4B}, {"DUPN", 0x4C}, {"STORE", 0x4D}, {"STOREELEM", 0x4E}, {"STOREBITS", 0x4F}, {"JZ", 0x50},
    {"DRSCAN", 0x51}, {"IRSCAN", 0x52}, {"DRPREARR", 0x53}, {"DRPOSTARR", 0x54}, {"IRPREARR", 0x55},
    {"IRPOSTARR", 0x56}, {"EXPORTINT", 0x57}, {"LOADELEM", 0x58}, {"LOADBITS", 0x59}, {"RESIZE", 0x5A},
    {"EXPORTBITS", 0x5C}, {"COPYBITS", 0x80}, {"DRSWAP", 0x82}, {"IRSWAP", 0x83}, {"WAIT", 0x84},
    {"CMPBITS", 0xC0},
};

// JTAG TAP controller states by name. They are the last thing an operand is looked up in, so a
// symbol or label called IDLE hides the state.
const std::map<std::string, int> kStates = {
    {"RESET", 0}, {"IDLE", 1}, {"DRSELECT", 2}, {"DRCAPTURE", 3}, {"DRSHIFT", 4}, {"DREXIT1", 5},
    {"DRPAUSE", 6}, {"DREXIT2", 7}, {"DRUPDATE", 8}, {"IRSELECT", 9}, {"IRCAPTURE", 10}, {"IRSHIFT", 11},
    {"IREXIT1", 12}, {"IRPAUSE", 13}, {"IREXIT2", 14}, {"IRUPDATE", 15},
};

// Makes keywords, symbols, labels and procedure names case-insensitive. The cast matters because
// toupper is undefined for negative char values other than EOF.
std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

// One row of the symbol table, in declaration order; the row's index is what instructions use as
// operand.
struct Symbol {
  std::string name;
  uint8_t attributes;
  // A scalar's initial value, or zero for an array without data.
  uint32_t value;
  // Element count for INT, bit count for BOOL, compressed byte count for a compressed BOOL, and
  // zero for a scalar.
  uint32_t size;
  std::vector<uint8_t> data;  // placed in the data section; value becomes its offset
  bool hasData = false;
};

struct Procedure {
  std::string name;
  uint8_t attributes;
  // Offset from the start of the code section, not from the start of the file.
  uint32_t code;
};

struct Action {
  std::string name;
  std::string description;
  // Kept apart from the text, so that an empty quoted description still counts as one.
  bool hasDescription;
  std::vector<std::string> procedures;
};

// An instruction waiting for the second pass, where labels defined further down are known. An
// opcode of -1 marks literal bytes held in `raw`, with no operands.
struct Instruction {
  int opcode;
  std::vector<std::string> args;
  std::vector<uint8_t> raw;
  // Source line, kept so that an unknown operand found in the second pass can still be reported
  // where it was written.
  int line;
};

struct BitWriter {
  std::vector<uint8_t> bytes;
  uint32_t bit = 0;
  // Packs the low `count` bits of `value`, lowest bit first, and starts a new byte whenever the
  // last one is full. For example put(1, 1) followed by put(2, 2) gives bits 1, 0, 1 and the byte
  // 0x05. Unused high bits of the last byte stay zero.
  void put(uint32_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; i++, bit++) {
      if (bit % 8 == 0) bytes.push_back(0);
      if ((value >> i) & 1) bytes.back() = static_cast<uint8_t>(bytes.back() | 1u << (bit % 8));
    }
  }
};

// Width needed to hold `n` itself: 3 takes 2 bits, 8 takes 4, 8191 takes 13 and 8192 takes 14.
// Zero counts as one bit.
uint32_t bits_required(uint32_t n) {
  if (n == 0) return 1;
  uint32_t bits = 0;
  while (n) {
    bits++;
    n >>= 1;
  }
  return bits;
}

bool parse_hex(const std::string& text, std::vector<uint8_t>* out) {
  std::string digits;
  for (char c : text)
    if (!isspace(static_cast<unsigned char>(c))) digits += c;
  // Blanks are already gone, so "1 2 34" is two bytes while "123" fails. Empty text succeeds with
  // no bytes.
  if (digits.size() % 2) return false;
  for (size_t i = 0; i < digits.size(); i += 2) {
    char* end = nullptr;
    std::string pair = digits.substr(i, 2);
    long v = strtol(pair.c_str(), &end, 16);
    // Bytes of earlier pairs stay in `out` on this failure; the callers give up on the whole text,
    // so they are not used.
    if (*end) return false;
    out->push_back(static_cast<uint8_t>(v));
  }
  return true;
}

bool parse_number(const std::string& token, int64_t* value) {
  if (token.empty()) return false;
  char* end = nullptr;
  // Base 0 takes the base from the prefix: 0x10 is 16, 010 is 8 and 10 is ten. Trailing characters
  // make the token no number, which lets operands fall through to the name lookups.
  long long v = strtoll(token.c_str(), &end, 0);
  if (*end) return false;
  *value = v;
  return true;
}

// Writes big-endian, so 0x00020000 becomes 00 02 00 00. It overwrites bytes that exist and grows
// the vector otherwise; the header is filled the first way, and append32 uses the second.
void put32(std::vector<uint8_t>& out, size_t at, uint32_t v) {
  if (out.size() < at + 4) out.resize(at + 4);
  out[at] = static_cast<uint8_t>(v >> 24);
  out[at + 1] = static_cast<uint8_t>(v >> 16);
  out[at + 2] = static_cast<uint8_t>(v >> 8);
  out[at + 3] = static_cast<uint8_t>(v);
}

void append32(std::vector<uint8_t>& out, uint32_t v) { put32(out, out.size(), v); }

// Splits arguments at commas and spaces, keeping quoted strings whole.
std::vector<std::string> split_args(const std::string& text) {
  std::vector<std::string> args;
  std::string current;
  bool quoted = false;
  for (char c : text) {
    // The quotes stay in the token, because assemble() recognises a string operand by them and
    // strips them itself.
    if (c == '"') {
      quoted = !quoted;
      current += c;
    } else if (!quoted && (c == ',' || isspace(static_cast<unsigned char>(c)))) {
      // Empty pieces are dropped, so "A, B" and "A,,B" both give two arguments.
      if (!current.empty()) args.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) args.push_back(current);
  return args;
}

}  // namespace

std::string hex(const std::vector<uint8_t>& bytes) {
  std::string s;
  char b[3];
  for (uint8_t v : bytes) {
    // Two digits and the terminating zero fill the three-byte buffer exactly.
    snprintf(b, sizeof b, "%02X", v);
    s += b;
  }
  return s;
}

// Greedy LZ-style packing into one bit stream: a 32-bit length with the low byte first, then
// groups led by a flag bit, 1 for a back reference and 0 for literals. Eight equal bytes become 32
// length bits, 25 bits for three literals and 11 bits for a match of five at offset 1: 68 bits,
// stored in 9 bytes.
std::vector<uint8_t> compress(const std::vector<uint8_t>& data, int format) {
  BitWriter w;
  uint32_t length = static_cast<uint32_t>(data.size());
  for (int k = 0; k < 4; k++) w.put(length >> (8 * k), 8);
  // The largest offset is one less in format 2, which keeps the offset field at 13 bits; 8192 in
  // format 1 needs 14.
  const uint32_t window = format == 2 ? 8191 : 8192;
  uint32_t i = 0;
  while (i < length) {
    uint32_t maxOffset = i < window ? i : window;
    uint32_t bestLength = 0, bestOffset = 0;
    for (uint32_t offset = 1; offset <= maxOffset; offset++) {
      // The match may run past position `i` into bytes it produces itself, so offset 1 can
      // describe a long run. It stops at 255, the most the 8-bit length field holds.
      uint32_t n = 0;
      while (n < 255 && i + n < length && data[i + n - offset] == data[i + n]) n++;
      // The strict comparison keeps the smallest offset among matches of equal length.
      if (n > bestLength) {
        bestLength = n;
        bestOffset = offset;
      }
    }
    if (bestLength >= 4) {
      w.put(1, 1);
      // The field is only as wide as the largest offset possible at this position: 2 bits at i =
      // 3, 4 bits at i = 8. Writer and reader must derive the same width from the bytes produced
      // so far.
      w.put(bestOffset, bits_required(maxOffset));
      w.put(bestLength, 8);
      i += bestLength;
    } else {
      w.put(0, 1);
      // The last group may hold fewer than three bytes; only the leading length tells where the
      // data ends.
      for (int k = 0; k < 3 && i < length; k++) w.put(data[i++], 8);
    }
  }
  std::vector<uint8_t> out = w.bytes;
  return out;
}

// Returns false with a message in `error` on the first problem, leaving `out` untouched, since it
// is assigned only at the very end.
bool assemble(const std::string& text, std::vector<uint8_t>* out, std::string* error) {
  int format = 1;
  std::vector<Symbol> symbols;
  std::vector<Procedure> procedures;
  std::vector<Action> actions;
  std::vector<std::pair<std::string, std::string>> notes;
  std::vector<Instruction> code;
  std::map<std::string, uint32_t> labels;
  std::vector<std::pair<std::string, uint32_t>> headerOverrides;
  bool badCrc = false;
  int64_t truncateTo = -1;
  uint32_t codeSize = 0;

  auto fail = [&](int line, const std::string& what) {
    *error = "line " + std::to_string(line) + ": " + what;
    return false;
  };

  std::istringstream lines(text);
  std::string raw;
  int lineNumber = 0;
  while (std::getline(lines, raw)) {
    lineNumber++;
    std::string line = raw;
    size_t comment = std::string::npos;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); i++) {
      if (line[i] == '"') quoted = !quoted;
      // A comment sign inside quotes is ordinary text, so notes and descriptions may contain # and
      // ;.
      if (!quoted && (line[i] == '#' || line[i] == ';')) {
        comment = i;
        break;
      }
    }
    if (comment != std::string::npos) line = line.substr(0, comment);
    std::istringstream words(line);
    std::string word;
    if (!(words >> word)) continue;
    std::string rest;
    std::getline(words, rest);
    std::string keyword = upper(word);

    if (word.back() == ':' && word.size() > 1) {
      // A label is the code offset of whatever instruction comes next. Defining it again replaces
      // the earlier offset, and the remainder of its line is not read.
      labels[upper(word.substr(0, word.size() - 1))] = codeSize;
      continue;
    }
    if (keyword == "FORMAT") {
      // Compressed arrays are packed as they are read, with the format known by then, so FORMAT
      // has to stand above them. Text that is no number becomes 0 and is rejected.
      format = atoi(rest.c_str());
      if (format != 1 && format != 2) return fail(lineNumber, "format must be 1 or 2");
    } else if (keyword == "SCALAR") {
      std::vector<std::string> a = split_args(rest);
      if (a.empty()) return fail(lineNumber, "scalar needs a name");
      int64_t v = 0;
      if (a.size() > 1 && !parse_number(a[1], &v)) return fail(lineNumber, "bad value");
      symbols.push_back(Symbol{upper(a[0]), 0x04, static_cast<uint32_t>(v), 0, {}, false});
    } else if (keyword == "INT" || keyword == "BOOL") {
      size_t open = rest.find('['), close = rest.find(']');
      if (open == std::string::npos || close == std::string::npos) return fail(lineNumber, "array needs [N]");
      std::string name = upper(split_args(rest.substr(0, open))[0]);
      int64_t n = 0;
      if (!parse_number(rest.substr(open + 1, close - open - 1), &n)) return fail(lineNumber, "bad size");
      std::string tail = rest.substr(close + 1);
      // The word has to come before the equals sign, as everything after that is parsed as hex.
      // Without initial data it has no effect.
      bool compressed = upper(tail).find("COMPRESSED") != std::string::npos;
      size_t equals = tail.find('=');
      Symbol s{name, 0, 0, static_cast<uint32_t>(n), {}, false};
      if (keyword == "INT") {
        s.attributes = 0x19;
        if (equals != std::string::npos) {
          s.attributes = 0x1C;
          s.hasData = true;
          for (const std::string& v : split_args(tail.substr(equals + 1))) {
            int64_t x = 0;
            if (!parse_number(v, &x)) return fail(lineNumber, "bad element");
            append32(s.data, static_cast<uint32_t>(x));
          }
          // Missing elements become zero and surplus ones are cut: INT A[3] = 1, 2 stores 12
          // bytes, the last four zero.
          s.data.resize(4 * static_cast<size_t>(n), 0);
        }
      } else {
        s.attributes = 0x08;
        if (equals != std::string::npos) {
          std::vector<uint8_t> bytes;
          if (!parse_hex(tail.substr(equals + 1), &bytes)) return fail(lineNumber, "bad hex");
          // Rounds bits up to whole bytes, so 9 bits take 2 bytes. This happens before packing, so
          // the compressed length field holds the padded size.
          bytes.resize((static_cast<size_t>(n) + 7) / 8, 0);
          s.hasData = true;
          if (compressed) {
            s.attributes = 0x0E;
            s.data = compress(bytes, format);
            s.size = static_cast<uint32_t>(s.data.size());
          } else {
            s.attributes = 0x0C;
            s.data = bytes;
          }
        }
      }
      symbols.push_back(s);
    } else if (keyword == "ACTION") {
      size_t colon = rest.find(':');
      if (colon == std::string::npos) return fail(lineNumber, "action needs ':'");
      std::vector<std::string> head = split_args(rest.substr(0, colon));
      if (head.empty()) return fail(lineNumber, "action needs a name");
      // The action's name keeps its case, unlike the procedure names it lists, which are
      // upper-cased to match their declarations.
      Action a{head[0], "", false, {}};
      if (head.size() > 1) {
        std::string d = rest.substr(0, colon);
        size_t q1 = d.find('"'), q2 = d.rfind('"');
        if (q1 == std::string::npos || q2 == q1) return fail(lineNumber, "description must be quoted");
        a.description = d.substr(q1 + 1, q2 - q1 - 1);
        a.hasDescription = true;
      }
      for (const std::string& p : split_args(rest.substr(colon + 1))) a.procedures.push_back(upper(p));
      actions.push_back(a);
    } else if (keyword == "PROCEDURE") {
      std::vector<std::string> a = split_args(rest);
      if (a.empty()) return fail(lineNumber, "procedure needs a name");
      uint8_t attributes = 0;
      if (a.size() > 1) {
        std::string kind = upper(a[1]);
        int64_t v = 0;
        if (kind == "ALWAYS") attributes = 0;
        else if (kind == "OPTIONAL") attributes = 1;
        else if (kind == "RECOMMENDED") attributes = 2;
        else if (parse_number(kind, &v)) attributes = static_cast<uint8_t>(v);
        else return fail(lineNumber, "bad procedure attribute");
      }
      procedures.push_back(Procedure{upper(a[0]), attributes, codeSize});
    } else if (keyword == "NOTE") {
      std::vector<std::string> a = split_args(rest);
      size_t q1 = rest.find('"'), q2 = rest.rfind('"');
      if (a.empty() || q1 == std::string::npos || q2 == q1) return fail(lineNumber, "note NAME \"text\"");
      notes.push_back({a[0], rest.substr(q1 + 1, q2 - q1 - 1)});
    } else if (keyword == "RAW") {
      // Literal bytes count towards the code size, so labels behind them stay correct.
      Instruction in{-1, {}, {}, lineNumber};
      if (!parse_hex(rest, &in.raw)) return fail(lineNumber, "bad hex");
      codeSize += static_cast<uint32_t>(in.raw.size());
      code.push_back(in);
    } else if (keyword == "HEADER") {
      size_t equals = rest.find('=');
      int64_t v = 0;
      if (equals == std::string::npos || !parse_number(split_args(rest.substr(equals + 1))[0], &v))
        return fail(lineNumber, "header FIELD=VALUE");
      headerOverrides.push_back({upper(split_args(rest.substr(0, equals))[0]), static_cast<uint32_t>(v)});
    } else if (keyword == "CRC") {
      // Only sets a flag; the checksum is spoiled after it has been computed.
      badCrc = true;
    } else if (keyword == "TRUNCATE") {
      if (!parse_number(split_args(rest)[0], &truncateTo)) return fail(lineNumber, "truncate N");
    } else {
      auto op = kOpcodes.find(keyword);
      if (op == kOpcodes.end()) return fail(lineNumber, "unknown mnemonic " + word);
      Instruction in{op->second, split_args(rest), {}, lineNumber};
      // 0x00 to 0x3F take no operand, 0x40 to 0x7F one, 0x80 to 0xBF two and 0xC0 upwards three.
      // COPYBITS, 0x80, thus takes two and occupies 9 bytes.
      size_t argCount = static_cast<size_t>(op->second >> 6);
      if (in.args.size() != argCount) return fail(lineNumber, word + " takes " + std::to_string(argCount) + " arguments");
      codeSize += 1 + 4 * static_cast<uint32_t>(argCount);
      code.push_back(in);
    }
  }

  // String table: symbol, action and procedure names, descriptions, quoted operands.
  std::vector<uint8_t> strings;
  std::map<std::string, uint32_t> stringAt;
  // Returns the offset of a zero-terminated string, adding it only the first time. With "A" and
  // then "MAIN" the offsets are 0 and 2, and the next new string starts at 7.
  auto intern = [&](const std::string& s) {
    auto it = stringAt.find(s);
    if (it != stringAt.end()) return it->second;
    uint32_t at = static_cast<uint32_t>(strings.size());
    strings.insert(strings.end(), s.begin(), s.end());
    strings.push_back(0);
    stringAt[s] = at;
    return at;
  };
  for (const Symbol& s : symbols) intern(s.name);
  for (const Action& a : actions) {
    intern(a.name);
    if (a.hasDescription) intern(a.description);
  }
  for (const Procedure& p : procedures) intern(p.name);

  // Code.
  std::map<std::string, int> symbolIndex;
  // If a name is declared twice, both rows stay in the table but operands refer to the later one.
  for (size_t i = 0; i < symbols.size(); i++) symbolIndex[symbols[i].name] = static_cast<int>(i);
  std::vector<uint8_t> codeBytes;
  for (const Instruction& in : code) {
    if (in.opcode < 0) {
      codeBytes.insert(codeBytes.end(), in.raw.begin(), in.raw.end());
      continue;
    }
    codeBytes.push_back(static_cast<uint8_t>(in.opcode));
    // The order of the tests decides what an operand means: quoted string, number, symbol, label,
    // then state. Quoted operands still add to the string table here, so that table may be copied
    // into the file only after this loop. Each operand takes four bytes, as the first pass
    // assumed; -1 is stored as FF FF FF FF.
    for (const std::string& arg : in.args) {
      int64_t v = 0;
      std::string u = upper(arg);
      if (arg.size() >= 2 && arg.front() == '"') v = intern(arg.substr(1, arg.size() - 2));
      else if (parse_number(arg, &v)) {
      } else if (symbolIndex.count(u)) v = symbolIndex[u];
      else if (labels.count(u)) v = labels[u];
      else if (kStates.count(u)) v = kStates.at(u);
      else return fail(in.line, "unknown operand " + arg);
      append32(codeBytes, static_cast<uint32_t>(v));
    }
  }

  // Note strings and table.
  std::vector<uint8_t> noteStrings;
  std::vector<uint8_t> noteTable;
  // Each note gets a pair of offsets, for name and text, counted from the start of the note
  // strings. NOTE A "b" as the first note gives 0 and 2.
  for (const auto& n : notes) {
    append32(noteTable, static_cast<uint32_t>(noteStrings.size()));
    noteStrings.insert(noteStrings.end(), n.first.begin(), n.first.end());
    noteStrings.push_back(0);
    append32(noteTable, static_cast<uint32_t>(noteStrings.size()));
    noteStrings.insert(noteStrings.end(), n.second.begin(), n.second.end());
    noteStrings.push_back(0);
  }

  // Procedure entries: one chain per action, in the action's order.
  struct ProcedureEntry {
    uint32_t name;
    uint32_t next;
    uint8_t attributes;
    uint32_t code;
  };
  std::vector<ProcedureEntry> procedureEntries;
  std::vector<uint32_t> firstProcedure;
  for (const Action& a : actions) {
    firstProcedure.push_back(static_cast<uint32_t>(procedureEntries.size()));
    for (size_t k = 0; k < a.procedures.size(); k++) {
      const Procedure* p = nullptr;
      for (const Procedure& candidate : procedures)
        if (candidate.name == a.procedures[k]) p = &candidate;
      if (!p) return fail(0, "action " + a.name + " names unknown procedure " + a.procedures[k]);
      // Links are indexes into the table shared by all actions, and 0 ends a chain; a successor's
      // index is at least 1, so the two can't be confused. If the first action lists two
      // procedures, entry 0 links to 1 and entry 1 to 0, and the second action starts at 2. A
      // procedure listed by two actions gets an entry in each chain.
      uint32_t next = k + 1 < a.procedures.size() ? static_cast<uint32_t>(procedureEntries.size() + 1) : 0;
      procedureEntries.push_back(ProcedureEntry{stringAt[p->name], next, p->attributes, p->code});
    }
  }

  const bool f2 = format == 2;
  // The size equals the end of the last header field, SYMBOLCOUNT: 48 + 4 in format 1 and 64 + 4
  // in format 2.
  const uint32_t headerSize = f2 ? 68 : 52;
  std::vector<uint8_t> file(headerSize, 0);
  uint32_t stringTable = static_cast<uint32_t>(file.size());
  file.insert(file.end(), strings.begin(), strings.end());
  uint32_t noteStringOffset = static_cast<uint32_t>(file.size());
  file.insert(file.end(), noteStrings.begin(), noteStrings.end());
  uint32_t noteTableOffset = static_cast<uint32_t>(file.size());
  file.insert(file.end(), noteTable.begin(), noteTable.end());
  uint32_t actionTable = static_cast<uint32_t>(file.size());
  for (size_t i = 0; i < actions.size(); i++) {
    append32(file, stringAt[actions[i].name]);
    // Without a description the offset sits at the boundary that means "none".
    append32(file, actions[i].hasDescription ? stringAt[actions[i].description] : noteStringOffset - stringTable);
    append32(file, firstProcedure[i]);
  }
  uint32_t procedureTable = static_cast<uint32_t>(file.size());
  for (const ProcedureEntry& p : procedureEntries) {
    append32(file, p.name);
    append32(file, p.next);
    file.push_back(p.attributes);
    append32(file, p.code);
  }
  uint32_t symbolTable = static_cast<uint32_t>(file.size());
  std::vector<uint8_t> data;
  for (Symbol& s : symbols) {
    if (s.hasData) {
      // The data offset must be set before the row is written below. An array that follows 8 bytes
      // of data gets 8.
      s.value = static_cast<uint32_t>(data.size());
      data.insert(data.end(), s.data.begin(), s.data.end());
    }
    file.push_back(s.attributes);
    uint32_t name = stringAt[s.name];
    if (f2) append32(file, name);
    else {
      // Format 1 has only two bytes for the name offset, so symbol names must lie in the first 64
      // KiB of the string table. A row takes 11 bytes here and 13 in format 2.
      file.push_back(static_cast<uint8_t>(name >> 8));
      file.push_back(static_cast<uint8_t>(name));
    }
    append32(file, s.value);
    append32(file, s.size);
  }
  uint32_t dataSection = static_cast<uint32_t>(file.size());
  file.insert(file.end(), data.begin(), data.end());
  uint32_t codeSection = static_cast<uint32_t>(file.size());
  file.insert(file.end(), codeBytes.begin(), codeBytes.end());
  uint32_t crcOffset = static_cast<uint32_t>(file.size());

  const uint32_t v = f2 ? 1 : 0;
  std::map<std::string, uint32_t> fields = {
      {"FIRST", f2 ? 0x4A414D01u : 0x4A414D00u}, {"STRINGS", stringTable}, {"NOTESTRINGS", noteStringOffset},
      {"NOTES", noteTableOffset}, {"SYMBOLS", symbolTable}, {"DATA", dataSection}, {"CODE", codeSection},
      {"DEBUG", crcOffset}, {"CRC", crcOffset}, {"NOTECOUNT", static_cast<uint32_t>(notes.size())},
      {"SYMBOLCOUNT", static_cast<uint32_t>(symbols.size())}, {"ACTIONS", actionTable},
      {"PROCEDURES", procedureTable}, {"ACTIONCOUNT", static_cast<uint32_t>(actions.size())},
      {"PROCEDURECOUNT", static_cast<uint32_t>(procedureEntries.size())},
  };
  // Overrides change only the numbers written into the header; the sections stay where they were
  // laid out. In format 1 an override of ACTIONS, PROCEDURES or their counts is accepted but has
  // no slot to go to.
  for (const auto& o : headerOverrides) {
    if (!fields.count(o.first)) return fail(0, "unknown header field " + o.first);
    fields[o.first] = o.second;
  }
  // Position of each field in the header. Format 2 puts two extra fields after the first word,
  // moving the offsets by 8, and later two counts that bring the shift of the last fields to 16.
  // STRINGS moves from 4 to 12 and NOTECOUNT from 44 to 60. Header bytes not named here stay zero.
  std::map<std::string, uint32_t> at = {
      {"FIRST", 0}, {"STRINGS", 4 + 8 * v}, {"NOTESTRINGS", 8 + 8 * v}, {"NOTES", 12 + 8 * v},
      {"SYMBOLS", 16 + 8 * v}, {"DATA", 20 + 8 * v}, {"CODE", 24 + 8 * v}, {"DEBUG", 28 + 8 * v},
      {"CRC", 32 + 8 * v}, {"NOTECOUNT", 44 + 16 * v}, {"SYMBOLCOUNT", 48 + 16 * v},
  };
  if (f2) {
    at["ACTIONS"] = 4;
    at["PROCEDURES"] = 8;
    at["ACTIONCOUNT"] = 48;
    at["PROCEDURECOUNT"] = 52;
  }
  for (const auto& a : at) put32(file, a.second, fields[a.first]);

  // An overridden CRC offset shortens the range that is summed, and one beyond the sections is
  // capped so the loop stays inside the file. The checksum itself is still stored right after the
  // code.
  uint32_t crcAt = fields["CRC"] <= crcOffset ? fields["CRC"] : crcOffset;
  // Bitwise CRC-16, lowest bit first, with the reversed polynomial 0x8408, a start value of all
  // ones and a final inversion. The header has to be complete by now, because it is part of the
  // sum.
  uint16_t crc = 0xFFFF;
  for (uint32_t i = 0; i < crcAt; i++) {
    crc ^= file[i];
    for (int b = 0; b < 8; b++) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0x8408) : static_cast<uint16_t>(crc >> 1);
  }
  crc = static_cast<uint16_t>(~crc);
  // Flips one bit in each checksum byte, so both stored bytes are wrong.
  if (badCrc) crc ^= 0x0101;
  file.resize(crcOffset + 2 > file.size() ? crcOffset + 2 : file.size());
  file[crcOffset] = static_cast<uint8_t>(crc >> 8);
  file[crcOffset + 1] = static_cast<uint8_t>(crc);
  // Cutting comes after the checksum, which still describes the full file. A length at or above
  // the file size changes nothing.
  if (truncateTo >= 0 && static_cast<size_t>(truncateTo) < file.size()) file.resize(static_cast<size_t>(truncateTo));
  *out = file;
  return true;
}

// For tests whose source is expected to assemble: an error is printed and ends the process, so the
// caller needs no check.
std::vector<uint8_t> assemble(const std::string& text) {
  std::vector<uint8_t> out;
  std::string error;
  if (!assemble(text, &out, &error)) {
    fprintf(stderr, "assembler: %s\n", error.c_str());
    abort();
  }
  return out;
}

}  // namespace jbctest
