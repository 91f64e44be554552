// The independent EDID parser edid-decode run over a 256-byte EDID, and readers of its report.
#pragma once

#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

namespace edidcheck {

inline std::string RunEdidDecode(const std::array<uint8_t, 256>& edid) {
  const std::string path = "/tmp/plivex_edid_" + std::to_string(getpid()) + ".bin";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return {};
  std::fwrite(edid.data(), 1, edid.size(), f);
  std::fclose(f);
  std::string out;
  if (FILE* p = popen(("edid-decode --check " + path + " 2>&1").c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
  }
  std::remove(path.c_str());
  return out;
}

// The finding lines: the indented lines after "Warnings:" and "Failures:" that are not section
// headings ("Block n, ...:" or "EDID:").
inline std::set<std::string> Findings(const std::string& text) {
  std::set<std::string> found;
  bool in = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line == "Warnings:" || line == "Failures:") {
      in = true;
    } else if (line.rfind("EDID conformity", 0) == 0) {
      in = false;
    } else if (in && line.rfind("  ", 0) == 0) {
      found.insert(line.substr(line.find_first_not_of(' ')));
    }
  }
  return found;
}

// The lines of `text` from the first that starts with `heading` (after its indentation) up to the
// next line indented no deeper than it, each without its indentation.
inline std::vector<std::string> Section(const std::string& text, const std::string& heading) {
  std::vector<std::string> lines;
  size_t at = 0;
  size_t depth = std::string::npos;
  while (at < text.size()) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    const size_t indent = line.find_first_not_of(' ');
    if (indent == std::string::npos) continue;
    if (depth == std::string::npos) {
      if (line.compare(indent, heading.size(), heading) == 0) depth = indent;
      continue;
    }
    if (indent <= depth) break;
    lines.push_back(line.substr(indent));
  }
  return lines;
}

// The VIC numbers of the video data block, in order.
inline std::vector<int> Vics(const std::string& text) {
  std::vector<int> vics;
  for (const std::string& line : Section(text, "Video Data Block:")) {
    int vic = 0;
    if (std::sscanf(line.c_str(), "VIC %d:", &vic) == 1) vics.push_back(vic);
  }
  return vics;
}

}  // namespace edidcheck
