#include "Plivexprops/system_set_page.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>
#include <vector>

#include "Plivexprops/resource.h"

namespace {

std::atomic<CSystemSetPage*> g_current_page{nullptr};

// Pages by the id of their status timer; the timer procedure runs on the sheet's thread only.
struct TimerPage {
  UINT_PTR id;
  CSystemSetPage* page;
};
std::vector<TimerPage>& timer_pages() {
  static std::vector<TimerPage> pages;  // freed when the module unloads
  return pages;
}

void forget_timer(UINT_PTR id) {
  std::vector<TimerPage>& pages = timer_pages();
  for (size_t i = 0; i < pages.size(); i++)
    if (pages[i].id == id) {
      pages.erase(pages.begin() + (long)i);
      return;
    }
}

constexpr UINT_PTR kStatusTimerEvent = 101;
constexpr UINT kStatusPeriodMs = 2000;
constexpr uint32_t kNoMode = 121;
constexpr uint32_t kOutOfTableMode = 120;
constexpr uint32_t kInternalSync = 128;
constexpr uint32_t kFixedHdmiSource = 32;
constexpr uint32_t kFixedSdiVideoSource = 4;
constexpr uint32_t kFixedSdiAudioSource = 1;
constexpr int kEqMax = 39;

struct ModeSize {
  uint32_t first, last;
  int width, height;
};
const ModeSize kModeSizes[] = {
    {0, 0, 720, 480},     {3, 3, 720, 480},     {1, 2, 720, 576},     {10, 16, 1280, 720},
    {30, 44, 1920, 1080}, {45, 46, 2048, 1080}, {88, 88, 1280, 1024}, {103, 103, 1280, 1024},
    {89, 89, 1024, 768},  {101, 101, 1024, 768}, {100, 100, 800, 600}, {102, 102, 1280, 768},
    {104, 104, 1280, 960}, {105, 105, 1360, 768}, {119, 119, 1360, 768}, {106, 106, 1366, 768},
    {118, 118, 1366, 768}, {115, 115, 1920, 1200}, {116, 116, 1600, 900}, {117, 117, 1368, 768},
};

bool mode_size(uint32_t mode, int* width, int* height) {
  for (const ModeSize& m : kModeSizes)
    if (mode >= m.first && mode <= m.last) {
      *width = m.width;
      *height = m.height;
      return true;
    }
  *width = *height = 0;
  return false;
}

const char16_t* const kDeinterlaceNames[] = {u"无", u"两场混合", u"两场交错", u"底场上移", u"仅顶场", u"仅底场"};
const char16_t* const kFlipNames[] = {u"None", u"Vertical", u"Horizontal"};
const char16_t* const kColorRangeNames[] = {u"Auto", u"Full", u"Limited"};
const char16_t* const kColorSpaceNames[] = {u"Auto", u"YUV BT.601", u"YUV BT.709", u"RGB"};
const char16_t* const kEqTypeNames[] = {u"Auto", u"0 - 15", u"15 - 25"};

// Status of the sync input is asked of these card types only.
bool reports_sync_lock(uint32_t type) {
  return type == 0x6000 || type == 0x6400 || type == 0x6500 || type == 0x6110 || type == 0x6100;
}

void ascii_to_wide(const char* text, WCHAR* out, size_t size) {
  size_t i = 0;
  for (; text[i] && i + 1 < size; i++) out[i] = (WCHAR)(unsigned char)text[i];
  out[i] = 0;
}

// Crop edge controls: the up-down, its edit, the opposite edge's edit and the edge's command.
struct CropEdge {
  int spin, edit, opposite;
  uint32_t command;
};
const CropEdge kCropEdges[] = {
    {IDC_SYS_SPIN_LEFT, IDC_SYS_LEFT, IDC_SYS_RIGHT, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X},
    {IDC_SYS_SPIN_TOP, IDC_SYS_TOP, IDC_SYS_BOTTOM, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y},
    {IDC_SYS_SPIN_RIGHT, IDC_SYS_RIGHT, IDC_SYS_LEFT, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X},
    {IDC_SYS_SPIN_BOTTOM, IDC_SYS_BOTTOM, IDC_SYS_TOP, KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y},
};

}  // namespace

CUnknown* CSystemSetPage::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
  CSystemSetPage* page = new (std::nothrow) CSystemSetPage(outer);
  if (!page) {
    *hr = E_OUTOFMEMORY;
    return nullptr;
  }
  g_current_page = page;
  return page;
}

CSystemSetPage::CSystemSetPage(LPUNKNOWN outer)
    : CBasePropertyPage(u"SystemSet Page", outer, IDD_SYSTEM_SET, IDS_SYSTEM_SET) {}

CSystemSetPage::~CSystemSetPage() {
  if (m_timer_id) {
    KillTimer(nullptr, m_timer_id);
    forget_timer(m_timer_id);
  }
  if (m_config) m_config->Release();
  CSystemSetPage* self = this;
  g_current_page.compare_exchange_strong(self, nullptr);
}

CSystemSetPage* CSystemSetPage::current() { return g_current_page; }

void CSystemSetPage::timer_proc(HWND /*hwnd*/, UINT /*message*/, UINT_PTR id, DWORD /*time*/) {
  for (const TimerPage& t : timer_pages())
    if (t.id == id) {
      t.page->update_status();
      return;
    }
}

HRESULT CSystemSetPage::OnConnect(IUnknown* unknown) {
  HRESULT hr = VFW_E_NEED_OWNER;
  if (m_config) {
    m_config->Release();
    m_config = nullptr;
  }
  if (unknown) hr = unknown->QueryInterface(IID_ICaptureFilterConfigure, reinterpret_cast<void**>(&m_config));
  if (m_timer_id) {
    KillTimer(nullptr, m_timer_id);
    forget_timer(m_timer_id);
  }
  m_timer_id = SetTimer(nullptr, kStatusTimerEvent, kStatusPeriodMs, &CSystemSetPage::timer_proc);
  if (m_timer_id) timer_pages().push_back({m_timer_id, this});
  return hr;
}

HRESULT CSystemSetPage::OnDisconnect() {
  if (m_timer_id) {
    KillTimer(nullptr, m_timer_id);
    forget_timer(m_timer_id);
    m_timer_id = 0;
  }
  if (m_config) {
    m_config->Release();
    m_config = nullptr;
  }
  return NOERROR;
}

HRESULT CSystemSetPage::get(uint32_t id) {
  if (!m_config) return E_POINTER;
  m_request.words[0] = id;
  m_last_result = m_config->GetCmd(&m_request);
  return m_last_result;
}

HRESULT CSystemSetPage::set(uint32_t id, uint32_t value1, uint32_t value2) {
  return send_config_set(m_config, id, value1, value2);
}

void CSystemSetPage::report(DWORD status) {
  if (m_pPageSite) m_pPageSite->OnStatusChange(status);
}

void CSystemSetPage::mark_dirty() {
  m_bDirty = TRUE;
  report(PROPPAGESTATUS_DIRTY);
}

void CSystemSetPage::mark_clean() {
  m_bDirty = FALSE;
  report(PROPPAGESTATUS_CLEAN);
}

void CSystemSetPage::source_name(uint32_t kind, uint32_t value, WCHAR* out, size_t size) {
  out[0] = 0;
  if (!m_config) return;
  SourceNameRecord record{};
  record.kind = kind;
  record.value = value;
  if (FAILED(m_config->GetEx(KS_ID_CARD_NAME, sizeof record, &record))) return;
  // The driver's name may fill all 64 bytes without a null.
  char name[sizeof record.name + 1];
  std::memcpy(name, record.name, sizeof record.name);
  name[sizeof record.name] = 0;
  if (!MultiByteToWideChar(CP_ACP, 0, name, -1, out, (int)size)) out[0] = 0;
}

void CSystemSetPage::add_item(int id, const WCHAR* text) {
  SendDlgItemMessageW(m_Dlg, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
}

int CSystemSetPage::selection(int id) { return (int)SendDlgItemMessageW(m_Dlg, id, CB_GETCURSEL, 0, 0); }

void CSystemSetPage::select(int id, int index) { SendDlgItemMessageW(m_Dlg, id, CB_SETCURSEL, (WPARAM)index, 0); }

int CSystemSetPage::edit_number(int id) {
  WCHAR text[32];
  GetDlgItemTextW(m_Dlg, id, text, 32);
  // Leading decimal number; 0 when there is none.
  const WCHAR* p = text;
  while (*p == u' ') p++;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') p++;
  int64_t value = 0;
  for (; *p >= u'0' && *p <= u'9'; p++) {
    value = value * 10 + (*p - u'0');
    if (value > INT32_MAX) value = INT32_MAX;
  }
  return (int)(negative ? -value : value);
}

void CSystemSetPage::set_edit_number(int id, int value) {
  char text[16];
  snprintf(text, sizeof text, "%d", value);
  ascii_to_wide(text, m_text, 100);
  SetDlgItemTextW(m_Dlg, id, m_text);
}

void CSystemSetPage::set_ranges(uint32_t mode) {
  int width = 0, height = 0;
  mode_size(mode, &width, &height);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_SPIN_LEFT, UDM_SETRANGE32, 0, width);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_SPIN_RIGHT, UDM_SETRANGE32, 0, width);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_SPIN_TOP, UDM_SETRANGE32, 0, height);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_SPIN_BOTTOM, UDM_SETRANGE32, 0, height);
}

// A list of the description holds at most 16 ids, whatever count the driver wrote.
uint32_t CSystemSetPage::list_count(size_t countOffset) const {
  uint32_t count = 0;
  std::memcpy(&count, m_description + countOffset, sizeof count);
  return count > kAioDescMaxIds ? (uint32_t)kAioDescMaxIds : count;
}

uint8_t CSystemSetPage::list_id(size_t idsOffset, uint32_t index) const { return m_description[idsOffset + index]; }

bool CSystemSetPage::fixed_input() const { return m_card_type == 0x7230 || m_card_type == 0x70B0; }

void CSystemSetPage::init_options_by_prop() {
  m_applied_sync_index = m_applied_video_index = m_applied_audio_index = 0;
  add_item(IDC_SYS_STANDARD, u"Unknow");
  EnableWindow(GetDlgItem(m_Dlg, IDC_SYS_STANDARD), FALSE);
  WCHAR name[80];
  for (uint32_t i = 0, n = list_count(kAioDescSyncCountOffset); i < n; i++) {
    source_name(kNameKindSyncSource, list_id(kAioDescSyncIdsOffset, i), name, 80);
    add_item(IDC_SYS_SYNC_SOURCE, name);
  }
  if (fixed_input()) {
    add_item(IDC_SYS_SYNC_SOURCE, u"Internal");
    const char16_t* input = m_input_kind == 0 ? u"HDMI" : m_input_kind == 1 ? u"SDI" : nullptr;
    if (input) {
      add_item(IDC_SYS_VIDEO_SOURCE, input);
      add_item(IDC_SYS_AUDIO_SOURCE, input);
    }
  } else {
    for (uint32_t i = 0, n = list_count(kAioDescVideoCountOffset); i < n; i++) {
      source_name(kNameKindVideoSource, list_id(kAioDescVideoIdsOffset, i), name, 80);
      add_item(IDC_SYS_VIDEO_SOURCE, name);
    }
    for (uint32_t i = 0, n = list_count(kAioDescAudioCountOffset); i < n; i++) {
      source_name(kNameKindAudioSource, list_id(kAioDescAudioIdsOffset, i), name, 80);
      add_item(IDC_SYS_AUDIO_SOURCE, name);
    }
  }
  for (const char16_t* s : kDeinterlaceNames) add_item(IDC_SYS_DEINTERLACE, s);
  for (const char16_t* s : kFlipNames) add_item(IDC_SYS_FLIP, s);
  for (const char16_t* s : kColorRangeNames) add_item(IDC_SYS_COLOR_RANGE, s);
  for (const char16_t* s : kColorSpaceNames) add_item(IDC_SYS_COLOR_SPACE, s);
  for (const char16_t* s : kEqTypeNames) add_item(IDC_SYS_EQ_TYPE, s);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_EQ_VALUE, TBM_SETRANGE, TRUE, MAKELPARAM(0, kEqMax));
  SendDlgItemMessageW(m_Dlg, IDC_SYS_EQ_VALUE, TBM_SETPOS, TRUE, 0);
}

void CSystemSetPage::load_source_by_prop() {
  if (fixed_input()) {
    select(IDC_SYS_VIDEO_SOURCE, 0);
    select(IDC_SYS_AUDIO_SOURCE, 0);
    return;
  }
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_VIDEO_SOURCE))) {
    for (uint32_t i = 0, n = list_count(kAioDescVideoCountOffset); i < n; i++)
      if (list_id(kAioDescVideoIdsOffset, i) == m_request.words[1]) {
        select(IDC_SYS_VIDEO_SOURCE, (int)i);
        m_applied_video_index = (int32_t)i;
        break;
      }
  }
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_AUDIO_SOURCE))) {
    for (uint32_t i = 0, n = list_count(kAioDescAudioCountOffset); i < n; i++)
      if (list_id(kAioDescAudioIdsOffset, i) == m_request.words[1]) {
        select(IDC_SYS_AUDIO_SOURCE, (int)i);
        m_applied_audio_index = (int32_t)i;
        break;
      }
  }
}

HRESULT CSystemSetPage::OnActivate() {
  m_last_result = S_OK;
  m_active = true;
  m_current_mode = kNoMode;

  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX))) m_input_kind = m_request.words[1];
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE)))
    m_card_type = m_request.words[1] == 0xFFFFFFFFu ? 0 : m_request.words[1];

  std::memset(m_description, 0, sizeof m_description);
  if (m_config) m_config->GetBlock(KSPROPERTY_CARD_CONFIG_GET_CARD_INFO, kAioCardDescriptionSize, m_description);
  if (list_count(kAioDescSyncCountOffset) == 0) {
    const uint32_t one = 1;
    std::memcpy(m_description + kAioDescSyncCountOffset, &one, sizeof one);
    m_description[kAioDescSyncIdsOffset] = (uint8_t)kInternalSync;
  }

  for (int id : {IDC_SYS_SYNC_SOURCE, IDC_SYS_STANDARD, IDC_SYS_VIDEO_SOURCE, IDC_SYS_AUDIO_SOURCE, IDC_SYS_DEINTERLACE,
                 IDC_SYS_FLIP, IDC_SYS_COLOR_RANGE, IDC_SYS_COLOR_SPACE})
    SendDlgItemMessageW(m_Dlg, id, CB_RESETCONTENT, 0, 0);
  init_options_by_prop();

  const uint32_t syncCount = list_count(kAioDescSyncCountOffset);
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_SYNC_SOURCE))) {
    for (uint32_t i = 0; i < syncCount; i++)
      if (list_id(kAioDescSyncIdsOffset, i) == m_request.words[1]) {
        select(IDC_SYS_SYNC_SOURCE, (int)i);
        m_applied_sync_index = (int32_t)i;
        break;
      }
  }
  if (syncCount <= 1) {
    select(IDC_SYS_SYNC_SOURCE, 0);
    m_applied_sync_index = 0;
  }

  load_source_by_prop();

  if (m_config && SUCCEEDED(m_config->GetEx(KS_ID_CARD_EQ, sizeof m_equaliser, &m_equaliser)) &&
      m_equaliser.enable && m_equaliser.type)
    select(IDC_SYS_EQ_TYPE, (int)m_equaliser.type);
  else
    select(IDC_SYS_EQ_TYPE, 0);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_EQ_VALUE, TBM_SETPOS, TRUE, (LPARAM)m_equaliser.value);

  // The crop limits follow the current video mode.
  m_current_mode = SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE)) ? m_request.words[1] : kNoMode;
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE)))
    CheckDlgButton(m_Dlg, IDC_SYS_AUTO_SELECT, m_request.words[1] ? BST_CHECKED : BST_UNCHECKED);

  uint32_t range = 0, space = 0;
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_COLOR_FORMAT))) {
    range = m_request.words[1];
    space = m_request.words[2];
  }
  select(IDC_SYS_COLOR_RANGE, range > 2 ? 0 : (int)range);
  select(IDC_SYS_COLOR_SPACE, space > 3 ? 0 : (int)space);
  select(IDC_SYS_DEINTERLACE,
         SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_DEINTERLACE)) ? (int)m_request.words[1] : 1);
  select(IDC_SYS_FLIP, SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_FLIP)) ? (int)m_request.words[1] : 0);

  int left = 0, top = 0;
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X))) left = (int)m_request.words[1];
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y))) top = (int)m_request.words[1];
  set_edit_number(IDC_SYS_LEFT, left);
  set_edit_number(IDC_SYS_TOP, top);
  int width = 0, height = 0;
  if (mode_size(m_current_mode, &width, &height)) {
    int right = 0, bottom = 0;
    if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X))) right = (int)m_request.words[1];
    if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y))) bottom = (int)m_request.words[1];
    set_edit_number(IDC_SYS_RIGHT, right);
    set_edit_number(IDC_SYS_BOTTOM, bottom);
  } else {
    SetDlgItemTextW(m_Dlg, IDC_SYS_RIGHT, u"0");
    SetDlgItemTextW(m_Dlg, IDC_SYS_BOTTOM, u"0");
  }
  for (const CropEdge& e : kCropEdges) {
    HWND spin = GetDlgItem(m_Dlg, e.spin);
    if (!SendMessageW(spin, UDM_GETBUDDY, 0, 0))
      SendMessageW(spin, UDM_SETBUDDY, reinterpret_cast<WPARAM>(GetDlgItem(m_Dlg, e.edit)), 0);
  }
  set_ranges(m_current_mode);

  select(IDC_SYS_STANDARD, 0);
  return m_last_result;
}

HRESULT CSystemSetPage::OnDeactivate() {
  m_active = false;
  return NOERROR;
}

void CSystemSetPage::update_status() {
  if (!m_active || !m_config || !m_card_type || !m_Dlg) return;
  m_video_locked = false;
  if (reports_sync_lock(m_card_type)) {
    if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_SYNC_LOCK)))
      SetDlgItemTextW(m_Dlg, IDC_SYS_SYNC_STATE, m_request.words[1] == 1 ? u"Lock" : u"Unlock");
  } else {
    SetDlgItemTextW(m_Dlg, IDC_SYS_SYNC_STATE, u"Lock");
  }
  if (FAILED(get(KSPROPERTY_CARD_CONFIG_GET_AUTO_MODE))) return;
  const bool automatic = m_request.words[1] != 0;
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_VIDEO_LOCK))) {
    if (m_request.words[1] == 1) {
      SetDlgItemTextW(m_Dlg, IDC_SYS_VIDEO_STATE, u"Lock");
      m_video_locked = true;
    } else {
      SetDlgItemTextW(m_Dlg, IDC_SYS_VIDEO_STATE, u"Unlock");
      SendDlgItemMessageW(m_Dlg, IDC_SYS_STANDARD, CB_RESETCONTENT, 0, 0);
      add_item(IDC_SYS_STANDARD, u"Unknow");
      select(IDC_SYS_STANDARD, 0);
    }
  }
  if (!automatic && !m_video_locked) return;
  if (IsDlgButtonChecked(m_Dlg, IDC_SYS_AUTO_SELECT) == BST_CHECKED) load_source_by_prop();
  if (!m_video_locked) return;
  if (FAILED(get(KSPROPERTY_CARD_CONFIG_GET_VIDEO_MODE))) return;
  const uint32_t mode = m_request.words[1];
  const uint32_t width = m_request.words[2], height = m_request.words[3];
  WCHAR name[80];
  source_name(kNameKindVideoMode, mode, name, 80);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_STANDARD, CB_RESETCONTENT, 0, 0);
  add_item(IDC_SYS_STANDARD, name);
  select(IDC_SYS_STANDARD, 0);
  if (mode == kOutOfTableMode) {
    char text[64];
    snprintf(text, sizeof text, "%d*%d 60 - 8bit YUV 4:2:2", (int)width, (int)height);
    ascii_to_wide(text, m_text, 100);
    SendDlgItemMessageW(m_Dlg, IDC_SYS_STANDARD, CB_DELETESTRING, 0, 0);
    SendDlgItemMessageW(m_Dlg, IDC_SYS_STANDARD, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>(m_text));
    select(IDC_SYS_STANDARD, 0);
  }
  int w = 0, h = 0;
  if (mode_size(mode, &w, &h)) set_ranges(mode);
}

HRESULT CSystemSetPage::OnApplyChanges() { return OnApplyChanges_by_prop(); }

HRESULT CSystemSetPage::OnApplyChanges_by_prop() {
  // Sync source; the fixed "Internal" entry after the list stands for 128.
  int sync = selection(IDC_SYS_SYNC_SOURCE);
  if (sync >= 0 && sync != m_applied_sync_index) {
    const uint32_t count = list_count(kAioDescSyncCountOffset);
    bool known = true;
    uint32_t id = 0;
    if ((uint32_t)sync < count)
      id = list_id(kAioDescSyncIdsOffset, (uint32_t)sync);
    else if (fixed_input() && (uint32_t)sync == count)
      id = kInternalSync;
    else
      known = false;
    if (known && SUCCEEDED(set(KSPROPERTY_CARD_CONFIG_SET_SYNC_SOURCE, id))) {
      mark_clean();
      m_applied_sync_index = sync;
    }
  }

  int video = selection(IDC_SYS_VIDEO_SOURCE);
  {
    char line[100];
    snprintf(line, sizeof line, "tolvane OnApplyChanges_by_prop  videoSource: %d, %d", (int)m_applied_video_index,
             video);
    ascii_to_wide(line, m_text, 100);
    OutputDebugStringW(m_text);
  }
  if (video >= 0 && video != m_applied_video_index) {
    bool send = true;
    uint32_t value = 0;
    if (fixed_input()) {
      send = m_input_kind <= 1;
      value = m_input_kind == 0 ? kFixedHdmiSource : kFixedSdiVideoSource;
    } else if ((uint32_t)video < list_count(kAioDescVideoCountOffset)) {
      value = list_id(kAioDescVideoIdsOffset, (uint32_t)video);
    } else {
      send = false;
    }
    if (send && SUCCEEDED(set(KSPROPERTY_CARD_CONFIG_SET_VIDEO_SOURCE, value))) {
      mark_clean();
      m_applied_video_index = video;
    }
  }

  int audio = selection(IDC_SYS_AUDIO_SOURCE);
  bool sendAudio = false;
  uint32_t audioValue = 0;
  if (fixed_input()) {
    sendAudio = m_input_kind <= 1;
    audioValue = m_input_kind == 0 ? kFixedHdmiSource : kFixedSdiAudioSource;
  } else if (audio >= 0 && audio != m_applied_audio_index &&
             (uint32_t)audio < list_count(kAioDescAudioCountOffset)) {
    sendAudio = true;
    audioValue = list_id(kAioDescAudioIdsOffset, (uint32_t)audio);
  }
  if (sendAudio && SUCCEEDED(set(KSPROPERTY_CARD_CONFIG_SET_AUDIO_SOURCE, audioValue))) {
    mark_clean();
    m_applied_audio_index = audio;
  }

  const bool automatic = IsDlgButtonChecked(m_Dlg, IDC_SYS_AUTO_SELECT) == BST_CHECKED;
  if (SUCCEEDED(set(KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE, automatic ? 1 : 0))) mark_clean();

  const int range = selection(IDC_SYS_COLOR_RANGE), space = selection(IDC_SYS_COLOR_SPACE);
  if (range >= 0 && space >= 0) set(KSPROPERTY_CARD_CONFIG_COLOR_FORMAT, (uint32_t)range, (uint32_t)space);

  const int deinterlace = selection(IDC_SYS_DEINTERLACE);
  if (deinterlace >= 0 && SUCCEEDED(set(KSPROPERTY_CARD_CONFIG_DEINTERLACE, (uint32_t)deinterlace)))
    report(PROPPAGESTATUS_CLEAN);

  const int flip = selection(IDC_SYS_FLIP);
  HRESULT result = flip >= 0 ? set(KSPROPERTY_CARD_CONFIG_FLIP, (uint32_t)flip) : NOERROR;

  const int eqType = selection(IDC_SYS_EQ_TYPE);
  const uint32_t type = eqType > 0 ? (uint32_t)eqType : 0;
  const uint32_t value = (uint32_t)SendDlgItemMessageW(m_Dlg, IDC_SYS_EQ_VALUE, TBM_GETPOS, 0, 0);
  if (eqType >= 0 && (type != m_equaliser.type || value != m_equaliser.value)) {
    m_equaliser.enable = type > 0 ? 1 : 0;
    m_equaliser.type = type;
    m_equaliser.value = value;
    m_equaliser.reserved[0] = m_equaliser.reserved[1] = 0;
    if (m_config) m_config->SetEx(KS_ID_CARD_EQ, sizeof m_equaliser, &m_equaliser);
    report(PROPPAGESTATUS_CLEAN);
  }

  set_cut_param();

  if (SUCCEEDED(result)) report(PROPPAGESTATUS_CLEAN);
  return result;
}

void CSystemSetPage::set_cut_param() {
  int low = 0, upper = 0;
  // Sums in 64 bits: large edits must not wrap below the limit.
  const int top = edit_number(IDC_SYS_TOP), bottom = edit_number(IDC_SYS_BOTTOM);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_SPIN_TOP, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                      reinterpret_cast<LPARAM>(&upper));
  if ((int64_t)top + bottom < upper) {
    set(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_Y, (uint32_t)top);
    set(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_Y, (uint32_t)bottom);
  }
  const int left = edit_number(IDC_SYS_LEFT), right = edit_number(IDC_SYS_RIGHT);
  SendDlgItemMessageW(m_Dlg, IDC_SYS_SPIN_LEFT, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&low),
                      reinterpret_cast<LPARAM>(&upper));
  if ((int64_t)left + right < upper) {
    set(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_TOP_X, (uint32_t)left);
    set(KSPROPERTY_CARD_CONFIG_VIDEO_CUT_BOTTOM_X, (uint32_t)right);
  }
}

void CSystemSetPage::on_delta_pos(int spinId, int delta) {
  for (const CropEdge& e : kCropEdges) {
    if (e.spin != spinId) continue;
    int value = edit_number(e.edit);
    const int other = edit_number(e.opposite);
    int lower = 0, upper = 0;
    SendDlgItemMessageW(m_Dlg, e.spin, UDM_GETRANGE32, reinterpret_cast<WPARAM>(&lower),
                        reinterpret_cast<LPARAM>(&upper));
    if (delta == 1 && value < upper) value++;
    if (delta == -1 && value > lower) {
      value--;
      set_edit_number(e.edit, value);
    }
    if ((int64_t)value + other < upper) {
      set_edit_number(e.edit, value);
      set(e.command, (uint32_t)value);
    }
    return;
  }
}

INT_PTR CSystemSetPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  int id = -1;
  if (message == WM_COMMAND) id = LOWORD(wParam);
  if (message == WM_NOTIFY && lParam) {
    const NMHDR* header = reinterpret_cast<const NMHDR*>(lParam);
    id = (int)header->idFrom;
    if (id == IDC_SYS_AUTO_SELECT) {
      const bool checked = IsDlgButtonChecked(hwnd, IDC_SYS_AUTO_SELECT) == BST_CHECKED;
      EnableWindow(GetDlgItem(hwnd, IDC_SYS_VIDEO_SOURCE), !checked);
      EnableWindow(GetDlgItem(hwnd, IDC_SYS_AUDIO_SOURCE), !checked);
      EnableWindow(GetDlgItem(hwnd, IDC_SYS_STANDARD), m_card_type >= 0x6000 ? !checked : checked);
    }
    if (header->code == UDN_DELTAPOS && id >= IDC_SYS_SPIN_LEFT && id <= IDC_SYS_SPIN_BOTTOM)
      on_delta_pos(id, reinterpret_cast<const NMUPDOWN*>(lParam)->iDelta);
  }
  if (m_active && id >= 0 && m_Dlg) {
    switch (id) {
      case IDC_SYS_LEFT:
      case IDC_SYS_TOP:
      case IDC_SYS_DEINTERLACE:
      case IDC_SYS_FLIP:
      case IDC_SYS_RIGHT:
      case IDC_SYS_BOTTOM:
      case IDC_SYS_COLOR_RANGE:
      case IDC_SYS_COLOR_SPACE:
      case IDC_SYS_SPIN_LEFT:
      case IDC_SYS_SPIN_TOP:
      case IDC_SYS_SPIN_RIGHT:
      case IDC_SYS_SPIN_BOTTOM:
        mark_dirty();
        break;
      case IDC_SYS_VIDEO_SOURCE:
      case IDC_SYS_AUDIO_SOURCE:
        if (IsDlgButtonChecked(m_Dlg, IDC_SYS_AUTO_SELECT) != BST_CHECKED) mark_dirty();
        break;
      case IDC_SYS_AUTO_SELECT:
        set(KSPROPERTY_CARD_CONFIG_SET_AUTO_MODE,
            IsDlgButtonChecked(m_Dlg, IDC_SYS_AUTO_SELECT) == BST_CHECKED ? 1 : 0);
        break;
      case IDC_SYS_EQ_TYPE:
      case IDC_SYS_EQ_VALUE: {
        mark_dirty();
        char text[16];
        snprintf(text, sizeof text, "0x%x",
                 (unsigned)SendDlgItemMessageW(m_Dlg, IDC_SYS_EQ_VALUE, TBM_GETPOS, 0, 0));
        ascii_to_wide(text, m_text, 100);
        SetDlgItemTextW(m_Dlg, IDC_SYS_EQ_TEXT, m_text);
        break;
      }
      default:
        break;
    }
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}
