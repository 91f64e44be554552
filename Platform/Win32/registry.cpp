// In-memory registry: two roots, keys and values by case-insensitive name, counted handles and
// injected access failures.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"

namespace {

std::u16string fold(const std::u16string& s) {
  std::u16string f = s;
  for (char16_t& c : f)
    if (c >= u'A' && c <= u'Z') c = (char16_t)(c - u'A' + u'a');
  return f;
}

struct Value {
  std::u16string name;
  DWORD type = REG_NONE;
  std::vector<uint8_t> data;
};

struct Key {
  std::u16string name;
  Key* parent = nullptr;
  bool deleted = false;
  std::map<std::u16string, Value> values;               // by folded name
  std::map<std::u16string, std::shared_ptr<Key>> subkeys;  // by folded name
};

struct Handle {
  std::shared_ptr<Key> key;
  REGSAM access;
};

struct Hive {
  std::mutex lock;
  std::shared_ptr<Key> classes_root;
  std::shared_ptr<Key> local_machine;
  std::map<HKEY, Handle> handles;
  uintptr_t next_handle = 0x1000;
  std::set<std::pair<std::u16string, win32sim::RegOp>> denied;  // folded full path
};

// The roots with the keys a fresh system has.
void fill_fresh(Hive& h) {
  h.classes_root = std::make_shared<Key>();
  h.classes_root->name = u"HKEY_CLASSES_ROOT";
  h.local_machine = std::make_shared<Key>();
  h.local_machine->name = u"HKEY_LOCAL_MACHINE";
  auto add = [](Key* k, const std::vector<std::u16string>& names) {
    for (auto& n : names) {
      auto s = std::make_shared<Key>();
      s->name = n;
      s->parent = k;
      k->subkeys[fold(n)] = s;
      k = s.get();
    }
  };
  add(h.classes_root.get(), {u"CLSID"});
  add(h.local_machine.get(), {u"System", u"CurrentControlSet", u"Control", u"MediaSets"});
  add(h.local_machine->subkeys[u"system"]->subkeys[u"currentcontrolset"]->subkeys[u"control"].get(),
      {u"MediaInterfaces"});
}

Hive& hive() {
  static Hive* h = [] {
    Hive* n = new Hive;
    fill_fresh(*n);
    return n;
  }();
  return *h;
}

std::u16string full_path(const Key* k) {
  std::u16string p = k->name;
  for (const Key* q = k->parent; q; q = q->parent) p = q->name + u"\\" + p;
  return p;
}

bool denied(Hive& h, const Key* k, win32sim::RegOp op) {
  return h.denied.count({fold(full_path(k)), op}) != 0;
}

std::vector<std::u16string> split(LPCWSTR path) {
  std::vector<std::u16string> parts;
  if (!path) return parts;
  std::u16string cur;
  for (const WCHAR* p = path; *p; p++) {
    if (*p == u'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(*p);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// The key behind a handle (a root or an open handle); null when unknown or deleted.
std::shared_ptr<Key> resolve(Hive& h, HKEY key, LONG* error) {
  if (key == HKEY_CLASSES_ROOT) return h.classes_root;
  if (key == HKEY_LOCAL_MACHINE) return h.local_machine;
  auto it = h.handles.find(key);
  if (it == h.handles.end()) {
    *error = ERROR_INVALID_HANDLE;
    return nullptr;
  }
  if (it->second.key->deleted) {
    *error = ERROR_KEY_DELETED;
    return nullptr;
  }
  return it->second.key;
}

REGSAM access_of(Hive& h, HKEY key) {
  auto it = h.handles.find(key);
  return it == h.handles.end() ? KEY_ALL_ACCESS : it->second.access;
}

HKEY new_handle(Hive& h, std::shared_ptr<Key> key, REGSAM access) {
  HKEY handle = reinterpret_cast<HKEY>(h.next_handle);
  h.next_handle += 4;
  h.handles[handle] = Handle{std::move(key), access};
  return handle;
}

std::shared_ptr<Key> find_path(std::shared_ptr<Key> from, const std::vector<std::u16string>& parts) {
  for (auto& p : parts) {
    auto it = from->subkeys.find(fold(p));
    if (it == from->subkeys.end()) return nullptr;
    from = it->second;
  }
  return from;
}

void mark_deleted(Key& k) {
  k.deleted = true;
  for (auto& [n, s] : k.subkeys) mark_deleted(*s);
}

LONG delete_key(HKEY key, LPCWSTR subKey, bool tree) {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<Key> base = resolve(h, key, &error);
  if (!base) return error;
  auto parts = split(subKey);
  if (parts.empty()) return ERROR_INVALID_PARAMETER;
  std::shared_ptr<Key> k = find_path(base, parts);
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (denied(h, k.get(), win32sim::RegOp::kDelete)) return ERROR_ACCESS_DENIED;
  if (!tree && !k->subkeys.empty()) return ERROR_ACCESS_DENIED;
  mark_deleted(*k);
  k->parent->subkeys.erase(fold(k->name));
  return ERROR_SUCCESS;
}

}  // namespace

extern "C" {

LONG RegCreateKeyExW(HKEY key, LPCWSTR subKey, DWORD /*reserved*/, LPWSTR /*keyClass*/, DWORD /*options*/,
                     REGSAM desired, const SECURITY_ATTRIBUTES* /*security*/, PHKEY result, LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<Key> k = resolve(h, key, &error);
  if (!k) return error;
  bool created = false;
  // Checked before anything is created, so a refused key leaves no parent behind either.
  {
    std::u16string path = full_path(k.get());
    for (auto& p : split(subKey)) {
      path += u"\\" + p;
      if (h.denied.count({fold(path), win32sim::RegOp::kCreate})) return ERROR_ACCESS_DENIED;
    }
  }
  for (auto& p : split(subKey)) {
    auto it = k->subkeys.find(fold(p));
    if (it == k->subkeys.end()) {
      auto n = std::make_shared<Key>();
      n->name = p;
      n->parent = k.get();
      k->subkeys[fold(p)] = n;
      k = n;
      created = true;
    } else {
      k = it->second;
      created = false;
    }
  }
  *result = new_handle(h, k, desired);
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  return ERROR_SUCCESS;
}

LONG RegOpenKeyExW(HKEY key, LPCWSTR subKey, DWORD /*options*/, REGSAM desired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<Key> base = resolve(h, key, &error);
  if (!base) return error;
  std::shared_ptr<Key> k = find_path(base, split(subKey));
  if (!k) return ERROR_FILE_NOT_FOUND;
  if (denied(h, k.get(), win32sim::RegOp::kOpen)) return ERROR_ACCESS_DENIED;
  *result = new_handle(h, k, desired);
  return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR valueName, DWORD /*reserved*/, DWORD type, const BYTE* data, DWORD size) {
  if (size && !data) return ERROR_INVALID_PARAMETER;
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<Key> k = resolve(h, key, &error);
  if (!k) return error;
  if (!(access_of(h, key) & KEY_SET_VALUE) || denied(h, k.get(), win32sim::RegOp::kSetValue))
    return ERROR_ACCESS_DENIED;
  std::u16string name = valueName ? std::u16string(valueName) : std::u16string();
  Value& v = k->values[fold(name)];
  v.name = name;
  v.type = type;
  v.data.assign(data, data + size);
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, LPCWSTR valueName, LPDWORD /*reserved*/, LPDWORD type, LPBYTE data, LPDWORD size) {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<Key> k = resolve(h, key, &error);
  if (!k) return error;
  auto it = k->values.find(fold(valueName ? std::u16string(valueName) : std::u16string()));
  if (it == k->values.end()) return ERROR_FILE_NOT_FOUND;
  const Value& v = it->second;
  if (type) *type = v.type;
  if (!size) return data ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
  DWORD room = *size;
  *size = (DWORD)v.data.size();
  if (!data) return ERROR_SUCCESS;
  if (room < v.data.size()) return ERROR_MORE_DATA;
  if (!v.data.empty()) std::memcpy(data, v.data.data(), v.data.size());
  return ERROR_SUCCESS;
}

LONG RegEnumKeyExW(HKEY key, DWORD index, LPWSTR name, LPDWORD nameSize, LPDWORD /*reserved*/, LPWSTR /*keyClass*/,
                   LPDWORD /*classSize*/, PFILETIME /*lastWrite*/) {
  if (!name || !nameSize) return ERROR_INVALID_PARAMETER;
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  LONG error = ERROR_SUCCESS;
  std::shared_ptr<Key> k = resolve(h, key, &error);
  if (!k) return error;
  if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
  auto it = k->subkeys.begin();
  std::advance(it, index);
  const std::u16string& n = it->second->name;
  if (*nameSize <= n.size()) return ERROR_MORE_DATA;
  std::memcpy(name, n.c_str(), (n.size() + 1) * sizeof(WCHAR));
  *nameSize = (DWORD)n.size();
  return ERROR_SUCCESS;
}

LONG RegDeleteKeyW(HKEY key, LPCWSTR subKey) { return delete_key(key, subKey, false); }

LONG RegDeleteTreeW(HKEY key, LPCWSTR subKey) { return delete_key(key, subKey, true); }

LONG RegCloseKey(HKEY key) {
  if (key == HKEY_CLASSES_ROOT || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  return h.handles.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

}  // extern "C"

namespace win32sim {
namespace {

std::shared_ptr<Key> find_full(Hive& h, const std::string& path) {
  auto parts = split(widen(path).c_str());
  if (parts.empty()) return nullptr;
  std::u16string root = fold(parts.front());
  parts.erase(parts.begin());
  if (root == u"hkey_classes_root") return find_path(h.classes_root, parts);
  if (root == u"hkey_local_machine") return find_path(h.local_machine, parts);
  return nullptr;
}

std::string reg_string(const std::vector<uint8_t>& d) {
  std::u16string s;
  for (size_t i = 0; i + 1 < d.size(); i += 2) {
    char16_t c = (char16_t)(d[i] | d[i + 1] << 8);
    if (!c) break;
    s.push_back(c);
  }
  std::string out;
  for (char c : narrow(s)) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  return out;
}

std::string hex_bytes(const std::vector<uint8_t>& d) {
  std::string out;
  char buf[4];
  for (size_t i = 0; i < d.size(); i++) {
    std::snprintf(buf, sizeof buf, "%02x", d[i]);
    if (i) out += ",";
    out += buf;
  }
  return out;
}

bool is_terminated_text(const Value& v) {
  return v.data.size() >= 2 && v.data.size() % 2 == 0 && v.data[v.data.size() - 1] == 0 &&
         v.data[v.data.size() - 2] == 0;
}

void export_key(const Key& k, std::string* out) {
  *out += "[" + narrow(full_path(&k)) + "]\n";
  for (auto& [folded, v] : k.values) {
    std::string name = v.name.empty() ? "@" : "\"" + narrow(v.name) + "\"";
    if (v.type == REG_SZ && is_terminated_text(v)) {
      *out += name + "=\"" + reg_string(v.data) + "\"\n";
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
      char buf[16];
      std::snprintf(buf, sizeof buf, "%08x", (unsigned)(v.data[0] | v.data[1] << 8 | v.data[2] << 16 | v.data[3] << 24));
      *out += name + "=dword:" + buf + "\n";
    } else if (v.type == REG_BINARY) {
      *out += name + "=hex:" + hex_bytes(v.data) + "\n";
    } else {
      *out += name + "=hex(" + std::to_string(v.type) + "):" + hex_bytes(v.data) + "\n";
    }
  }
  *out += "\n";
  for (auto& [folded, s] : k.subkeys) export_key(*s, out);
}

}  // namespace

void reset_registry() {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  mark_deleted(*h.classes_root);
  mark_deleted(*h.local_machine);
  h.handles.clear();
  h.denied.clear();
  fill_fresh(h);
}

size_t open_handles() {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  return h.handles.size();
}

void deny_access(const std::string& path, RegOp op) {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  h.denied.insert({fold(widen(path)), op});
}

void clear_denials() {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  h.denied.clear();
}

std::string export_reg(const std::string& root) {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  std::string out = "Windows Registry Editor Version 5.00\n\n";
  if (root.empty()) {
    export_key(*h.classes_root, &out);
    export_key(*h.local_machine, &out);
  } else if (auto k = find_full(h, root)) {
    export_key(*k, &out);
  }
  return out;
}

bool key_exists(const std::string& path) {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  return find_full(h, path) != nullptr;
}

std::vector<std::string> subkeys(const std::string& path) {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  std::vector<std::string> names;
  if (auto k = find_full(h, path))
    for (auto& [folded, s] : k->subkeys) names.push_back(narrow(s->name));
  return names;
}

RegValue value(const std::string& path, const std::string& name) {
  Hive& h = hive();
  std::lock_guard<std::mutex> g(h.lock);
  RegValue r;
  auto k = find_full(h, path);
  if (!k) return r;
  auto it = k->values.find(fold(widen(name)));
  if (it == k->values.end()) return r;
  r.found = true;
  r.type = it->second.type;
  r.data = it->second.data;
  return r;
}

std::u16string widen(const std::string& s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    uint32_t c = (uint8_t)s[i];
    int n = c < 0x80 ? 0 : c < 0xE0 ? 1 : c < 0xF0 ? 2 : 3;
    c = n == 0 ? c : n == 1 ? c & 0x1F : n == 2 ? c & 0x0F : c & 0x07;
    for (int j = 1; j <= n && i + j < s.size(); j++) c = c << 6 | ((uint8_t)s[i + j] & 0x3F);
    i += n + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out.push_back((char16_t)(0xD800 + (c >> 10)));
      out.push_back((char16_t)(0xDC00 + (c & 0x3FF)));
    } else {
      out.push_back((char16_t)c);
    }
  }
  return out;
}

std::string narrow(const std::u16string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); i++) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) c = 0x10000 + ((c - 0xD800) << 10) + (s[++i] - 0xDC00);
    if (c < 0x80) {
      out.push_back((char)c);
    } else if (c < 0x800) {
      out.push_back((char)(0xC0 | c >> 6));
      out.push_back((char)(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back((char)(0xE0 | c >> 12));
      out.push_back((char)(0x80 | (c >> 6 & 0x3F)));
      out.push_back((char)(0x80 | (c & 0x3F)));
    } else {
      out.push_back((char)(0xF0 | c >> 18));
      out.push_back((char)(0x80 | (c >> 12 & 0x3F)));
      out.push_back((char)(0x80 | (c >> 6 & 0x3F)));
      out.push_back((char)(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

}  // namespace win32sim
