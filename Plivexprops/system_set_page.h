// CSystemSetPage: the "SystemSet Page" property page (sync source, inputs, colour, deinterlace,
// flip, crop, equaliser, lock state).
#pragma once

#include <cstdint>

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "Platform/DShow/streams.h"
#include "Plivexprops/capture_filter_configure.h"

class CSystemSetPage : public CBasePropertyPage {
 public:
  // Factory entry; the new page becomes the module's current system page.
  static CUnknown* CreateInstance(LPUNKNOWN outer, HRESULT* hr);
  ~CSystemSetPage() override;

  // The page created last, null once it is destroyed.
  static CSystemSetPage* current();

  HRESULT OnConnect(IUnknown* unknown) override;
  HRESULT OnDisconnect() override;
  HRESULT OnActivate() override;
  HRESULT OnDeactivate() override;
  HRESULT OnApplyChanges() override;
  INT_PTR OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) override;

  // The 2-second status refresh (the timer procedure runs it on the page owning the timer).
  void update_status();

 private:
  explicit CSystemSetPage(LPUNKNOWN outer);
  static void timer_proc(HWND hwnd, UINT message, UINT_PTR id, DWORD time);

  HRESULT get(uint32_t id);
  HRESULT set(uint32_t id, uint32_t value1, uint32_t value2 = 0);
  void report(DWORD status);
  void mark_dirty();
  void mark_clean();
  // Name of kind `kind` for `value` from the driver; an empty name when it fails.
  void source_name(uint32_t kind, uint32_t value, WCHAR* out, size_t size);
  void add_item(int id, const WCHAR* text);
  int selection(int id);
  void select(int id, int index);
  int edit_number(int id);
  void set_edit_number(int id, int value);
  void set_ranges(uint32_t mode);
  uint32_t list_count(size_t countOffset) const;
  uint8_t list_id(size_t idsOffset, uint32_t index) const;
  bool fixed_input() const;
  void init_options_by_prop();
  void load_source_by_prop();
  HRESULT OnApplyChanges_by_prop();
  void set_cut_param();
  void on_delta_pos(int spinId, int delta);

  ICaptureFilterConfigure* m_config = nullptr;
  uint32_t m_card_type = 0;
  uint32_t m_input_kind = 0;
  bool m_active = false;
  bool m_video_locked = false;
  UINT_PTR m_timer_id = 0;
  HRESULT m_last_result = S_OK;
  ConfigCommand m_request{};
  uint32_t m_current_mode = 121;
  uint8_t m_description[kAioCardDescriptionSize]{};
  int32_t m_applied_sync_index = 0;
  int32_t m_applied_video_index = 0;
  int32_t m_applied_audio_index = 0;
  EqSetting m_equaliser{};
  WCHAR m_text[100]{};
};
