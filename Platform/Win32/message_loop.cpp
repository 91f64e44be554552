// A thread's message loop on the kernel stand-in's clock: thread timers and posted messages,
// dispatched by win32sim::pump_for on the thread that owns them. Also the user-interface calls
// that only record or answer from a script: message boxes, the open-file dialog, debug output.
#include <algorithm>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "Platform/Kernel/kernel_sim.h"
#include "Platform/Win32/win32.h"
#include "Platform/Win32/win32_sim.h"

namespace {

struct Timer {
  UINT_PTR id;
  std::thread::id owner;
  int64_t period;  // 100-ns units
  int64_t due;
  TIMERPROC proc;
};

struct Post {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
};

struct Loop {
  std::mutex lock;
  std::vector<Timer> timers;
  UINT_PTR next_timer = 1;
  std::deque<Post> posts;  // one queue: the dialogs live on one user-interface thread
  std::vector<win32sim::MessageBoxRecord> boxes;
  std::deque<std::u16string> open_answers;
  std::vector<win32sim::OpenFileRequest> open_requests;
  std::vector<std::u16string> debug;
};

Loop& loop() {
  static Loop* l = new Loop;
  return *l;
}

std::u16string copy_string(LPCWSTR s) { return s ? std::u16string(s) : std::u16string(); }

// Dispatches the posts queued so far; those of windows gone meanwhile are dropped.
void dispatch_posts() {
  Loop& l = loop();
  for (;;) {
    Post p;
    {
      std::lock_guard<std::mutex> g(l.lock);
      if (l.posts.empty()) return;
      p = l.posts.front();
      l.posts.pop_front();
    }
    if (IsWindow(p.hwnd)) SendMessageW(p.hwnd, p.message, p.wParam, p.lParam);
  }
}

}  // namespace

extern "C" {

UINT_PTR SetTimer(HWND hwnd, UINT_PTR /*id*/, UINT elapse, TIMERPROC proc) {
  // Window timers are not needed by anything here.
  if (hwnd || !proc) return 0;
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  int64_t period = (int64_t)std::max<UINT>(elapse, 10) * 10000;
  Timer t{l.next_timer++, std::this_thread::get_id(), period, kernelsim::now() + period, proc};
  l.timers.push_back(t);
  return t.id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  if (hwnd) return FALSE;
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  auto it = std::find_if(l.timers.begin(), l.timers.end(), [id](const Timer& t) { return t.id == id; });
  if (it == l.timers.end()) return FALSE;
  l.timers.erase(it);
  return TRUE;
}

DWORD GetTickCount() { return (DWORD)(kernelsim::now() / 10000); }

BOOL PostMessageW(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(hwnd)) return FALSE;
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  l.posts.push_back({hwnd, message, wParam, lParam});
  return TRUE;
}

int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  l.boxes.push_back({owner, copy_string(text), copy_string(caption), type});
  return IDOK;
}

BOOL GetOpenFileNameW(OPENFILENAMEW* ofn) {
  if (!ofn || ofn->lStructSize != sizeof *ofn) return FALSE;
  Loop& l = loop();
  std::u16string answer;
  {
    std::lock_guard<std::mutex> g(l.lock);
    win32sim::OpenFileRequest r{ofn->hwndOwner, {}, copy_string(ofn->lpstrInitialDir), ofn->nMaxFile, ofn->Flags};
    // The filter is pairs of strings, each null-terminated, ended by an empty one.
    for (LPCWSTR f = ofn->lpstrFilter; f && *f; f += std::char_traits<char16_t>::length(f) + 1) {
      if (!r.filter.empty()) r.filter += u'|';
      r.filter += f;
    }
    l.open_requests.push_back(r);
    if (l.open_answers.empty()) return FALSE;
    answer = l.open_answers.front();
    l.open_answers.pop_front();
  }
  if (answer.empty() || !ofn->lpstrFile || answer.size() + 1 > ofn->nMaxFile) return FALSE;
  std::memcpy(ofn->lpstrFile, answer.c_str(), (answer.size() + 1) * sizeof(WCHAR));
  return TRUE;
}

void OutputDebugStringW(LPCWSTR text) {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  l.debug.push_back(copy_string(text));
}

}  // extern "C"

namespace win32sim {

void pump() {
  kernelsim::settle();
  dispatch_posts();
}

void pump_for(uint32_t ms) {
  Loop& l = loop();
  const int64_t end = kernelsim::now() + (int64_t)ms * 10000;
  const std::thread::id self = std::this_thread::get_id();
  for (;;) {
    dispatch_posts();
    int64_t now = kernelsim::now();
    UINT_PTR due_id = 0;
    int64_t due = end;
    {
      std::lock_guard<std::mutex> g(l.lock);
      for (const Timer& t : l.timers)
        if (t.owner == self && t.due <= due && (!due_id || t.due < due)) {
          due = t.due;
          due_id = t.id;
        }
    }
    if (due > now) kernelsim::advance(due - now);
    // Threads woken at this time post before the loop looks.
    kernelsim::settle();
    dispatch_posts();
    if (!due_id) {
      if (kernelsim::now() >= end) return;
      continue;
    }
    TIMERPROC proc = nullptr;
    {
      std::lock_guard<std::mutex> g(l.lock);
      for (Timer& t : l.timers)
        if (t.id == due_id) {
          // One WM_TIMER however many periods passed.
          now = kernelsim::now();
          while (t.due <= now) t.due += t.period;
          proc = t.proc;
        }
    }
    if (proc) proc(nullptr, WM_TIMER, due_id, GetTickCount());
  }
}

size_t live_timers() {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  return l.timers.size();
}

std::vector<MessageBoxRecord> message_boxes() {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  return l.boxes;
}

void clear_message_boxes() {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  l.boxes.clear();
}

void script_open_file(const std::u16string& path) {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  l.open_answers.push_back(path);
}

std::vector<OpenFileRequest> open_file_requests() {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  return l.open_requests;
}

std::vector<std::u16string> debug_strings() {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  return l.debug;
}

void reset_loop() {
  Loop& l = loop();
  std::lock_guard<std::mutex> g(l.lock);
  l.posts.clear();
  l.boxes.clear();
  l.open_answers.clear();
  l.open_requests.clear();
  l.debug.clear();
}

}  // namespace win32sim
