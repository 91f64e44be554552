// CAdvancedSetPage: the "AdvancedSet Page" property page (pin format preferences, audio delay,
// still frame, frame dropping, link and stream formats, chip-register test row, firmware file
// reader).
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "Platform/DShow/streams.h"
#include "Plivexprops/capture_filter_configure.h"

// One step of the firmware file, handed to the chunk sink.
struct FirmwareChunk {
  uint32_t offset;
  uint32_t length;  // 1 to 8
  uint8_t data[8];
};

class CAdvancedSetPage : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);
  ~CAdvancedSetPage() override;

  HRESULT STDMETHODCALLTYPE GetPageInfo(PROPPAGEINFO* info) override;
  HRESULT OnConnect(IUnknown* unknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

 private:
  explicit CAdvancedSetPage(LPUNKNOWN outer);
  static DWORD worker_main(LPVOID page);
  void worker();
  // Copies a step of the file; the chunk goes nowhere.
  static uint32_t chunk_sink(uint32_t offset, const uint8_t* data, uint32_t length);

  HRESULT get(uint32_t id, uint32_t pin, ConfigCommand* cmd);
  HRESULT set(uint32_t id, uint32_t value1, uint32_t value2 = 0);
  void report(DWORD status);
  void show_format(int id, const ConfigCommand& cmd);
  void set_text(int id, const char* utf8);
  int combo(int id);
  // The edit's text as a decimal number, read as the 32-bit system reads it; `fits` tells whether
  // the number lies inside the 32-bit range.
  int edit_number(int id, bool* fits = nullptr);
  // The out-of-range message box; the page stays dirty.
  HRESULT refuse_input();
  void run_test_row();
  void start_reading();
  void browse();
  void show_progress(uint32_t bytesRead, bool finished);

  ICaptureFilterConfigure* m_config = nullptr;
  bool m_active = false;
  HANDLE m_worker = nullptr;
  std::u16string m_path;

  // Shared with the worker thread.
  std::mutex m_lock;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  uint32_t m_file_size = 1000;
  uint32_t m_bytes_read = 0;
  bool m_worker_run = false;
  bool m_finished = true;
  HWND m_progress_target = nullptr;  // the dialog while the page is active
};
