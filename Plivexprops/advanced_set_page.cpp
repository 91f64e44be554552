#include "Plivexprops/advanced_set_page.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "AVStreamDriver/CardAccess/property_protocol.h"
#include "Plivexprops/resource.h"

namespace {

constexpr UINT kProgressMessage = WM_APP + 1;  // wParam bytes read, lParam finished
constexpr DWORD kWorkerPeriodMs = 100;
constexpr uint32_t kStepBytes = 8;
constexpr uint32_t kMaxAudioDelayMs = 3000;
constexpr DWORD kPathChars = 260;
constexpr LONG kPageWidth = 660, kPageHeight = 400;

const char16_t* const kFormatNames[] = {u"Auto", u"RGB32", u"YUY2", u"NV12", u"RGB24", u"I420", u"YV12"};
const char16_t* const kSizeNames[] = {u"Auto",      u"1920*1080", u"1280*720",  u"720*576",   u"720*480",
                                      u"2048*1080", u"1920*1200", u"1680*1050", u"1600*1200", u"1440*1080",
                                      u"1440*1050", u"1440*900",  u"1360*768",  u"1280*1024", u"1280*960",
                                      u"1280*800",  u"1280*768",  u"1024*768",  u"800*600",   u"640*480",
                                      u"320*240",   u"960*540"};
const char16_t* const kRateNames[] = {u"Auto", u"60", u"30", u"25", u"15", u"10"};

template <size_t N>
void fill(HWND dialog, int id, const char16_t* const (&names)[N]) {
  SendDlgItemMessageW(dialog, id, CB_RESETCONTENT, 0, 0);
  for (const char16_t* s : names) SendDlgItemMessageW(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageW(dialog, id, CB_SETCURSEL, 0, 0);
}

// The preferences: combo, query id, list length, pin (0 capture, 1 preview).
struct Preference {
  int combo;
  uint32_t get_id;
  uint32_t set_id;
  uint32_t count;
  uint32_t pin;
};
const Preference kPreferences[] = {
    {IDC_ADV_CAP_FORMAT, KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE, KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE, 7, 0},
    {IDC_ADV_PRE_FORMAT, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_COLOR_SPACE, KSPROPERTY_CARD_CONFIG_PIN_COLOR_SPACE, 7, 1},
    {IDC_ADV_CAP_SIZE, KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION, KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION, 22, 0},
    {IDC_ADV_PRE_SIZE, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_RESOLUTION, KSPROPERTY_CARD_CONFIG_PIN_RESOLUTION, 22, 1},
    {IDC_ADV_CAP_RATE, KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE, KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE, 6, 0},
    {IDC_ADV_PRE_RATE, KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FRAME_RATE, KSPROPERTY_CARD_CONFIG_PIN_FRAME_RATE, 6, 1},
};

const char* format_name(uint32_t fourcc, uint32_t bits) {
  switch (fourcc) {
    case 0x32595559:
      return "YUY2";
    case 0x3231564E:
      return "NV12";
    case 0x32315659:
      return "YV12";
    case 0x30323449:
      return "I420";
    default:
      return bits == 32 ? "RGB32" : "RGB24";
  }
}

}  // namespace

CUnknown* CAdvancedSetPage::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
  CAdvancedSetPage* page = new (std::nothrow) CAdvancedSetPage(outer);
  if (!page) *hr = E_OUTOFMEMORY;
  return page;
}

CAdvancedSetPage::CAdvancedSetPage(LPUNKNOWN outer)
    : CBasePropertyPage(u"AdvancedSet Page", outer, IDD_ADVANCED_SET, IDS_ADVANCED_SET) {}

CAdvancedSetPage::~CAdvancedSetPage() {
  if (m_worker) OnDisconnect();
  if (m_config) m_config->Release();
}

HRESULT CAdvancedSetPage::GetPageInfo(PROPPAGEINFO* info) {
  if (!info) return E_POINTER;
  WCHAR title[128];
  int n = LoadStringW(g_hInst, IDS_ADVANCED_SET, title, 128);
  if (n < 0) n = 0;
  title[n] = 0;
  info->cb = sizeof *info;
  info->pszTitle = static_cast<LPWSTR>(CoTaskMemAlloc((size_t)(n + 1) * sizeof(WCHAR)));
  if (!info->pszTitle) return E_OUTOFMEMORY;
  std::memcpy(info->pszTitle, title, (size_t)(n + 1) * sizeof(WCHAR));
  info->size = {kPageWidth, kPageHeight};
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return NOERROR;
}

HRESULT CAdvancedSetPage::OnConnect(IUnknown* unknown) {
  HRESULT hr = VFW_E_NEED_OWNER;
  if (m_config) {
    m_config->Release();
    m_config = nullptr;
  }
  if (unknown) hr = unknown->QueryInterface(IID_ICaptureFilterConfigure, reinterpret_cast<void**>(&m_config));
  if (!m_worker) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_worker_run = true;
    }
    m_worker = CreateThread(nullptr, 0, &CAdvancedSetPage::worker_main, this, 0, nullptr);
  }
  return hr;
}

HRESULT CAdvancedSetPage::OnDisconnect() {
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_worker_run = false;
  }
  if (m_worker) {
    WaitForSingleObject(m_worker, INFINITE);
    CloseHandle(m_worker);
    m_worker = nullptr;
  }
  {
    // A file still being read is closed with the worker.
    std::lock_guard<std::mutex> g(m_lock);
    if (m_file != INVALID_HANDLE_VALUE) CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_finished = true;
  }
  if (m_config) {
    m_config->Release();
    m_config = nullptr;
  }
  return NOERROR;
}

DWORD CAdvancedSetPage::worker_main(LPVOID page) {
  static_cast<CAdvancedSetPage*>(page)->worker();
  return 0;
}

uint32_t CAdvancedSetPage::chunk_sink(uint32_t offset, const uint8_t* data, uint32_t length) {
  FirmwareChunk chunk{};
  chunk.offset = offset;
  chunk.length = length > kStepBytes ? kStepBytes : length;
  std::memcpy(chunk.data, data, chunk.length);
  return 0;
}

void CAdvancedSetPage::worker() {
  for (;;) {
    Sleep(kWorkerPeriodMs);
    uint32_t bytesRead = 0;
    bool finished = false;
    HWND target = nullptr;
    {
      std::lock_guard<std::mutex> g(m_lock);
      if (!m_worker_run) return;
      if (m_file == INVALID_HANDLE_VALUE) continue;
      if (m_bytes_read < m_file_size) {
        uint8_t data[kStepBytes];
        DWORD got = 0;
        if (ReadFile(m_file, data, kStepBytes, &got, nullptr) && got) {
          chunk_sink(m_bytes_read, data, got);
          m_bytes_read += got;
        }
      } else {
        m_finished = true;
        CloseHandle(m_file);
        m_file = INVALID_HANDLE_VALUE;
      }
      bytesRead = m_bytes_read;
      finished = m_finished;
      target = m_progress_target;
    }
    // The dialog belongs to the sheet's thread: progress goes there as a message.
    if (target) PostMessageW(target, kProgressMessage, bytesRead, finished ? 1 : 0);
  }
}

void CAdvancedSetPage::show_progress(uint32_t bytesRead, bool finished) {
  SendDlgItemMessageW(m_Dlg, IDC_ADV_PROGRESS, PBM_SETPOS, bytesRead, 0);
  EnableWindow(GetDlgItem(m_Dlg, IDC_ADV_START), finished);
  EnableWindow(GetDlgItem(m_Dlg, IDC_ADV_BROWSE), finished);
}

HRESULT CAdvancedSetPage::get(uint32_t id, uint32_t pin, ConfigCommand* cmd) {
  *cmd = ConfigCommand{};
  cmd->words[0] = id;
  cmd->words[2] = pin;
  return m_config->GetCmd(cmd);
}

HRESULT CAdvancedSetPage::set(uint32_t id, uint32_t value1, uint32_t value2) {
  return send_config_set(m_config, id, value1, value2);
}

void CAdvancedSetPage::report(DWORD status) {
  if (m_pPageSite) m_pPageSite->OnStatusChange(status);
}

void CAdvancedSetPage::set_text(int id, const char* utf8) {
  WCHAR wide[128];
  if (!MultiByteToWideChar(CP_ACP, 0, utf8, -1, wide, 128)) wide[0] = 0;
  SetDlgItemTextW(m_Dlg, id, wide);
}

void CAdvancedSetPage::show_format(int id, const ConfigCommand& cmd) {
  if (cmd.words[6] == 0) {
    set_text(id, "未连接.");
    return;
  }
  // Frame time in 100-ns units; the rate in single precision.
  float rate = cmd.words[2] ? 10000000.0f / (float)cmd.words[2] : 0.0f;
  char text[96];
  snprintf(text, sizeof text, "输出格式:%s %d*%d @%.2f", format_name(cmd.words[1], cmd.words[5]), (int)cmd.words[3],
           (int)cmd.words[4], (double)rate);
  set_text(id, text);
}

int CAdvancedSetPage::combo(int id) { return (int)SendDlgItemMessageW(m_Dlg, id, CB_GETCURSEL, 0, 0); }

int CAdvancedSetPage::edit_number(int id, bool* fits) {
  char text[32];
  GetDlgItemTextA(m_Dlg, id, text, sizeof text);
  // A 32-bit long: a number outside its range reads as the nearest end of it.
  const long long value = std::strtoll(text, nullptr, 10);
  const bool in_range = value >= INT32_MIN && value <= INT32_MAX;
  if (fits) *fits = in_range;
  if (in_range) return (int)value;
  return value < 0 ? INT32_MIN : INT32_MAX;
}

HRESULT CAdvancedSetPage::refuse_input() {
  MessageBoxW(nullptr, u"输入值超过允许范围!", nullptr, MB_OK);
  m_bDirty = TRUE;
  report(PROPPAGESTATUS_DIRTY);
  return RPC_E_INVALID_DATA;
}

HRESULT CAdvancedSetPage::OnActivate() {
  m_active = true;
  fill(m_Dlg, IDC_ADV_CAP_FORMAT, kFormatNames);
  fill(m_Dlg, IDC_ADV_PRE_FORMAT, kFormatNames);
  fill(m_Dlg, IDC_ADV_CAP_SIZE, kSizeNames);
  fill(m_Dlg, IDC_ADV_PRE_SIZE, kSizeNames);
  fill(m_Dlg, IDC_ADV_CAP_RATE, kRateNames);
  fill(m_Dlg, IDC_ADV_PRE_RATE, kRateNames);
  SetDlgItemTextW(m_Dlg, IDC_ADV_AUDIO_DELAY, u"0");
  SetDlgItemTextW(m_Dlg, IDC_ADV_DDC, u"0");
  CheckDlgButton(m_Dlg, IDC_ADV_AUTO_DROP, BST_UNCHECKED);

  HRESULT result = NOERROR;
  if (m_config) {
    ConfigCommand cmd;
    for (const Preference& p : kPreferences) {
      result = get(p.get_id, p.pin, &cmd);
      if (SUCCEEDED(result) && cmd.words[1] < p.count)
        SendDlgItemMessageW(m_Dlg, p.combo, CB_SETCURSEL, cmd.words[1], 0);
    }
    result = get(KSPROPERTY_CARD_CONFIG_GET_PCIE_LINK, 0, &cmd);
    if (SUCCEEDED(result)) {
      float rate;
      std::memcpy(&rate, &cmd.words[1], sizeof rate);
      char text[48];
      snprintf(text, sizeof text, "PCIE x%d %.2fGT/s", (int)cmd.words[2], (double)rate);
      set_text(IDC_ADV_LINK, text);
    }
    result = get(KSPROPERTY_CARD_CONFIG_GET_CAPTURE_FORMAT, 0, &cmd);
    if (SUCCEEDED(result)) show_format(IDC_ADV_CAP_CURRENT, cmd);
    result = get(KSPROPERTY_CARD_CONFIG_GET_PREVIEW_FORMAT, 0, &cmd);
    if (SUCCEEDED(result)) show_format(IDC_ADV_PRE_CURRENT, cmd);
    char text[16];
    result = get(KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, 0, &cmd);
    if (SUCCEEDED(result) && cmd.words[1] <= kMaxAudioDelayMs) {
      snprintf(text, sizeof text, "%d", (int)cmd.words[1]);
      set_text(IDC_ADV_AUDIO_DELAY, text);
    }
    result = get(KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME, 0, &cmd);
    if (SUCCEEDED(result)) {
      snprintf(text, sizeof text, "%d", (int)cmd.words[1]);
      set_text(IDC_ADV_DDC, text);
    }
    result = get(KSPROPERTY_CARD_CONFIG_AUTO_DROP, 0, &cmd);
    if (SUCCEEDED(result)) CheckDlgButton(m_Dlg, IDC_ADV_AUTO_DROP, cmd.words[1]);
  }

  uint32_t size, bytesRead;
  bool finished;
  {
    std::lock_guard<std::mutex> g(m_lock);
    size = m_file_size;
    bytesRead = m_bytes_read;
    finished = m_finished;
    m_progress_target = m_Dlg;
  }
  SendDlgItemMessageW(m_Dlg, IDC_ADV_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, size & 0xFFFF));
  SendDlgItemMessageW(m_Dlg, IDC_ADV_PROGRESS, PBM_SETPOS, bytesRead, 0);
  SetDlgItemTextW(m_Dlg, IDC_ADV_FIRMWARE_PATH, m_path.c_str());
  EnableWindow(GetDlgItem(m_Dlg, IDC_ADV_START), finished);
  EnableWindow(GetDlgItem(m_Dlg, IDC_ADV_BROWSE), finished);
  for (int id : {IDC_ADV_PROGRESS, IDC_ADV_FIRMWARE_PATH, IDC_ADV_BROWSE, IDC_ADV_START})
    ShowWindow(GetDlgItem(m_Dlg, id), SW_HIDE);
  return result;
}

HRESULT CAdvancedSetPage::OnDeactivate() {
  bool finished;
  {
    std::lock_guard<std::mutex> g(m_lock);
    finished = m_finished;
    m_progress_target = nullptr;  // the dialog goes now
  }
  if (finished) {
    m_active = false;
    return NOERROR;
  }
  MessageBoxW(nullptr, u"固件升级未完成!", nullptr, MB_OK);
  return S_FALSE;
}

HRESULT CAdvancedSetPage::OnApplyChanges() {
  for (const Preference& p : {kPreferences[0], kPreferences[2], kPreferences[4], kPreferences[1], kPreferences[3],
                              kPreferences[5]})
    set(p.set_id, (uint32_t)combo(p.combo), p.pin);
  bool fits = true;
  const uint32_t ddc = (uint32_t)edit_number(IDC_ADV_DDC, &fits);
  if (!fits) return refuse_input();
  set(KSPROPERTY_CARD_CONFIG_DDC_STILL_FRAME, ddc);
  set(KSPROPERTY_CARD_CONFIG_AUTO_DROP, IsDlgButtonChecked(m_Dlg, IDC_ADV_AUTO_DROP) == BST_CHECKED ? 1 : 0);
  const uint32_t delay = (uint32_t)edit_number(IDC_ADV_AUDIO_DELAY);
  if (delay > kMaxAudioDelayMs) return refuse_input();
  HRESULT hr = set(KSPROPERTY_CARD_CONFIG_AUDIO_DELAY, delay);
  m_bDirty = FALSE;
  report(PROPPAGESTATUS_CLEAN);
  return hr;
}

void CAdvancedSetPage::run_test_row() {
  if (!m_config) return;
  // Selector, device, register, value.
  uint32_t values[4];
  const int ids[4] = {IDC_ADV_TEST_SELECTOR, IDC_ADV_TEST_DEVICE, IDC_ADV_TEST_REGISTER, IDC_ADV_TEST_VALUE};
  for (int i = 0; i < 4; i++) {
    char text[32];
    GetDlgItemTextA(m_Dlg, ids[i], text, sizeof text);
    // A number past 32 bits reads as the largest one, as the platform's 32-bit conversion gives.
    const unsigned long long value = std::strtoull(text, nullptr, 16);
    values[i] = value > UINT32_MAX ? UINT32_MAX : (uint32_t)value;
  }
  ConfigCommand cmd{};
  cmd.words[0] = KSPROPERTY_CARD_CONFIG_CHIP_REGISTER;
  cmd.words[1] = values[0];  // selector
  cmd.words[2] = values[2];  // register
  cmd.words[3] = values[3];  // value
  cmd.words[4] = 0;          // read back
  cmd.words[5] = values[1];  // device
  // A refused request has no read-back to show.
  if (FAILED(m_config->SetCmd(&cmd))) return;
  ConfigCommand result{};
  result.words[0] = KSPROPERTY_CARD_CONFIG_CHIP_REGISTER;
  if (FAILED(m_config->GetCmd(&result))) return;
  char text[16];
  snprintf(text, sizeof text, "%08x", result.words[4]);
  set_text(IDC_ADV_TEST_RESULT, text);
}

void CAdvancedSetPage::start_reading() {
  if (m_path.empty() || m_path.size() >= kPathChars) return;
  {
    // A file being read keeps its handle until it is finished.
    std::lock_guard<std::mutex> g(m_lock);
    if (m_file != INVALID_HANDLE_VALUE) return;
  }
  HANDLE file =
      CreateFileW(m_path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  const DWORD size = GetFileSize(file, nullptr);
  {
    std::lock_guard<std::mutex> g(m_lock);
    m_file_size = size == INVALID_FILE_SIZE ? 0 : size;
    m_bytes_read = 0;
    m_finished = false;
    m_file = file;
  }
  SendDlgItemMessageW(m_Dlg, IDC_ADV_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, size & 0xFFFF));
  SendDlgItemMessageW(m_Dlg, IDC_ADV_PROGRESS, PBM_SETPOS, 1, 0);
  EnableWindow(GetDlgItem(m_Dlg, IDC_ADV_START), FALSE);
  EnableWindow(GetDlgItem(m_Dlg, IDC_ADV_BROWSE), FALSE);
}

void CAdvancedSetPage::browse() {
  WCHAR path[kPathChars] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = nullptr;
  ofn.lpstrFilter = u"所有文件(*.*)\0*.*\0";
  ofn.lpstrFile = path;
  ofn.nMaxFile = kPathChars;
  ofn.lpstrInitialDir = u"";
  ofn.Flags = OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (GetOpenFileNameW(&ofn)) {
    path[kPathChars - 1] = 0;
    m_path = path;
    SetDlgItemTextW(m_Dlg, IDC_ADV_FIRMWARE_PATH, m_path.c_str());
  }
  SendDlgItemMessageW(m_Dlg, IDC_ADV_PROGRESS, PBM_SETPOS, 0, 0);
}

INT_PTR CAdvancedSetPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == kProgressMessage && m_Dlg) show_progress((uint32_t)wParam, lParam != 0);
  if (m_active && message == WM_COMMAND && m_Dlg) {
    switch (LOWORD(wParam)) {
      case IDC_ADV_AUDIO_DELAY:
      case IDC_ADV_CAP_FORMAT:
      case IDC_ADV_CAP_SIZE:
      case IDC_ADV_CAP_RATE:
      case IDC_ADV_PRE_FORMAT:
      case IDC_ADV_PRE_SIZE:
      case IDC_ADV_PRE_RATE:
      case IDC_ADV_DDC:
      case IDC_ADV_AUTO_DROP:
        m_bDirty = TRUE;
        report(PROPPAGESTATUS_DIRTY);
        break;
      case IDC_ADV_TEST:
        run_test_row();
        break;
      case IDC_ADV_START:
        start_reading();
        break;
      case IDC_ADV_BROWSE:
        browse();
        break;
      default:
        break;
    }
  }
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}
