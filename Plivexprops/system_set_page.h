// CSystemSetPage: the "SystemSet Page" property page (sync source, inputs, colour, deinterlace,
// flip, crop, equaliser, lock state).
#pragma once

#include <cstdint>

#include "AVStreamDriver/Ks/property_protocol.h"
#include "Platform/DShow/streams.h"
#include "Plivexprops/capture_filter_configure.h"

class CSystemSetPage : public CBasePropertyPage {
 public:
  // Factory entry; the new page becomes the module's current system page.
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);
  ~CSystemSetPage() override;

  // The page the timer works on: the one created last, null once it is destroyed.
  static CSystemSetPage* current();

 private:
  explicit CSystemSetPage(LPUNKNOWN outer);

  ICaptureFilterConfigure* m_config = nullptr;
  uint32_t m_card_type = 0;
  uint32_t m_input_kind = 0;
  bool m_active = false;
  bool m_video_locked = false;
  uint32_t m_timer_id = 0;
  HRESULT m_last_result = S_OK;
  ConfigCommand m_request{};
  uint32_t m_current_mode = 0;
  uint8_t m_description[kAioCardDescriptionSize]{};
  int32_t m_applied_sync_index = 0;
  int32_t m_applied_video_index = 0;
  int32_t m_applied_audio_index = 0;
  EqSetting m_equaliser{};
  WCHAR m_text[100]{};
};
