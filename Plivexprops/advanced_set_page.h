// CAdvancedSetPage: the "AdvancedSet Page" property page (pin format preferences, audio delay,
// still frame, frame dropping, link and stream formats, chip-register test row).
#pragma once

#include <cstdint>
#include <string>

#include "Platform/DShow/streams.h"
#include "Plivexprops/capture_filter_configure.h"

class CAdvancedSetPage : public CBasePropertyPage {
 public:
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);

 private:
  explicit CAdvancedSetPage(LPUNKNOWN outer);

  ICaptureFilterConfigure* m_config = nullptr;
  bool m_active = false;
  HANDLE m_file = INVALID_HANDLE_VALUE;
  uint32_t m_file_size = 1000;
  uint32_t m_bytes_read = 0;
  HANDLE m_worker = nullptr;
  bool m_worker_run = false;
  std::u16string m_path;
  bool m_finished = true;
};
