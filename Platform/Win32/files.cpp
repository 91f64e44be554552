// In-memory files opened for reading, and threads on the kernel stand-in's clock.
#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Platform/Kernel/ntddk.h"
#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"

namespace win32sim {
void reset_loop();
}  // namespace win32sim

namespace {

constexpr size_t kMaxPath = 260;

struct OpenFile {
  std::u16string path;
  uint32_t offset = 0;
};

struct Files {
  std::mutex lock;
  std::map<std::u16string, std::vector<uint8_t>> files;
  std::map<HANDLE, std::unique_ptr<OpenFile>> open;
  std::vector<win32sim::FileRead> reads;
};

Files& files() {
  static Files* f = new Files;
  return *f;
}

struct ThreadStart {
  LPTHREAD_START_ROUTINE start;
  LPVOID parameter;
};

VOID thread_main(PVOID context) {
  ThreadStart* s = static_cast<ThreadStart*>(context);
  ThreadStart copy = *s;
  delete s;
  copy.start(copy.parameter);
  PsTerminateSystemThread(STATUS_SUCCESS);
}

}  // namespace

extern "C" {

HANDLE CreateFileW(LPCWSTR path, DWORD access, DWORD /*share*/, SECURITY_ATTRIBUTES* /*security*/, DWORD disposition,
                   DWORD /*flags*/, HANDLE /*templateFile*/) {
  if (!path || access != GENERIC_READ || disposition != OPEN_EXISTING) return INVALID_HANDLE_VALUE;
  std::u16string name(path);
  if (name.size() >= kMaxPath) return INVALID_HANDLE_VALUE;
  Files& f = files();
  std::lock_guard<std::mutex> g(f.lock);
  if (!f.files.count(name)) return INVALID_HANDLE_VALUE;
  auto file = std::make_unique<OpenFile>();
  file->path = name;
  HANDLE h = file.get();
  f.open[h] = std::move(file);
  return h;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytes, LPDWORD read, void* /*overlapped*/) {
  Files& f = files();
  std::lock_guard<std::mutex> g(f.lock);
  auto it = f.open.find(file);
  if (it == f.open.end() || (!buffer && bytes)) return FALSE;
  const std::vector<uint8_t>& data = f.files[it->second->path];
  uint32_t at = it->second->offset;
  uint32_t n = at < data.size() ? (uint32_t)std::min<size_t>(bytes, data.size() - at) : 0;
  if (n) std::copy(data.begin() + at, data.begin() + at + n, static_cast<uint8_t*>(buffer));
  it->second->offset += n;
  if (read) *read = n;
  f.reads.push_back({it->second->path, at, n});
  return TRUE;
}

DWORD GetFileSize(HANDLE file, LPDWORD high) {
  Files& f = files();
  std::lock_guard<std::mutex> g(f.lock);
  auto it = f.open.find(file);
  if (it == f.open.end()) return INVALID_FILE_SIZE;
  uint64_t size = f.files[it->second->path].size();
  if (high) *high = (DWORD)(size >> 32);
  return (DWORD)size;
}

BOOL CloseHandle(HANDLE handle) {
  {
    Files& f = files();
    std::lock_guard<std::mutex> g(f.lock);
    if (f.open.erase(handle)) return TRUE;
  }
  if (!handle || handle == INVALID_HANDLE_VALUE) return FALSE;
  return NT_SUCCESS(ZwClose(handle)) ? TRUE : FALSE;
}

HANDLE CreateThread(SECURITY_ATTRIBUTES* /*security*/, size_t /*stack*/, LPTHREAD_START_ROUTINE start,
                    LPVOID parameter, DWORD /*flags*/, LPDWORD id) {
  if (!start) return nullptr;
  auto* s = new ThreadStart{start, parameter};
  HANDLE h = nullptr;
  if (!NT_SUCCESS(PsCreateSystemThread(&h, 0, nullptr, nullptr, nullptr, thread_main, s))) {
    delete s;
    return nullptr;
  }
  if (id) *id = (DWORD)(reinterpret_cast<uintptr_t>(h) >> 4);
  return h;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  if (!handle || handle == INVALID_HANDLE_VALUE) return WAIT_FAILED;
  LARGE_INTEGER timeout;
  timeout.QuadPart = -(LONGLONG)milliseconds * 10000;
  NTSTATUS status =
      KeWaitForSingleObject(handle, Executive, UserMode, FALSE, milliseconds == INFINITE ? nullptr : &timeout);
  return status == STATUS_TIMEOUT ? WAIT_TIMEOUT : NT_SUCCESS(status) ? WAIT_OBJECT_0 : WAIT_FAILED;
}

}  // extern "C"

namespace win32sim {

void add_file(const std::u16string& path, const std::vector<uint8_t>& data) {
  Files& f = files();
  std::lock_guard<std::mutex> g(f.lock);
  f.files[path] = data;
}

void clear_files() {
  Files& f = files();
  std::lock_guard<std::mutex> g(f.lock);
  f.files.clear();
  f.reads.clear();
}

size_t open_file_handles() {
  Files& f = files();
  std::lock_guard<std::mutex> g(f.lock);
  return f.open.size();
}

std::vector<FileRead> file_reads() {
  Files& f = files();
  std::lock_guard<std::mutex> g(f.lock);
  return f.reads;
}

void reset_user() {
  clear_files();
  reset_loop();
}

}  // namespace win32sim
