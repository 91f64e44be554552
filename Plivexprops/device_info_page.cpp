/*
 * Fills a read-only property page with what the driver reports about the card. OnConnect obtains
 * the configuration interface, OnActivate reads each value through get() and writes it into its
 * dialog control, and OnDisconnect gives the interface back. The helpers at the top turn raw
 * driver words into display names and dotted versions. A failed read leaves its control as it was,
 * except for the model and the temperature, which have fallback values.
 */
#include "Plivexprops/device_info_page.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "Plivexprops/resource.h"

namespace {

struct ModelRow {
  const char* key;
  const char16_t* name;  // null: the key itself
};

// Compared as whole keys, in this order.
const ModelRow kModels[] = {
    {"Px6300", u"Plivex Diru Roraduvu"},
    {"Px6100", u"Plivex Studio"},
    {"Px6110", u"Plivex QMD5"},
    {"Px6400", u"Plivex SDI"},
    {"Px6500", u"Plivex DUO"},
    {"Px6200", u"Plivex Vizu Vivovad"},
    {"Px6600", u"Plivex VIRE Vud"},
    {"Px6000", nullptr},
    {"Px7000", u"Grabix AIO"},
    {"Px7010", u"RT100"},
    {"Px7040", u"Grabix RIR Izud"},
    {"Px7030", u"Narvo V.2 AZID Odi"},
    {"Px7050", u"Grabix RURU Roro"},
    {"Px7060", u"Grabix Mini"},
    {"Px7110", u"Plivex Vizu Vivovad II"},
    {"Px7220", u"Narvo V.2 EVO Rad"},
    {"Px7230", u"Narvo M.2 HDMI SDI"},
    {"Px7070", u"Grabix SDI"},
    {"Px7080", u"Grabix HDMI"},
    {"Px7090", u"Grabix HDMI VGA"},
    {"Px70a0", u"Grabix HDMI Analog"},
    {"Px70b0", u"Grabix Mini II"},
};

constexpr uint32_t kFallbackCardType = 0x6300;
constexpr int kDefaultTemperature = 38;

// The size counts characters, not bytes. Longer text is cut to size - 1 characters so that the
// null fits; with size 0 nothing is written.
void copy_wide(WCHAR* out, size_t size, const char16_t* text) {
  if (!size) return;
  size_t i = 0;
  for (; text[i] && i + 1 < size; i++) out[i] = text[i];
  out[i] = 0;
}

void copy_ascii(WCHAR* out, size_t size, const char* text) {
  if (!size) return;
  size_t i = 0;
  // Going through unsigned char keeps bytes above 0x7F from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9.
  for (; text[i] && i + 1 < size; i++) out[i] = (WCHAR)(unsigned char)text[i];
  out[i] = 0;
}

// Takes the low three bytes, highest first, and ignores the top byte: 0x00010203 gives "1.2.3".
void format_version(char* out, size_t size, uint32_t word) {
  snprintf(out, size, "%d.%d.%d", (int)((word >> 16) & 0xFF), (int)((word >> 8) & 0xFF), (int)(word & 0xFF));
}

// Display name of a card type by its "Px%x" key; "Unknown" for a type not listed.
void model_name(uint32_t cardType, WCHAR* name, size_t size) {
  // "Px", up to eight hex digits and the null need 11 bytes. %x prints lower-case digits, so
  // 0x70A0 gives "Px70a0", and the table keys must be spelled the same way.
  char key[16];
  snprintf(key, sizeof key, "Px%x", cardType);
  for (const ModelRow& row : kModels) {
    if (std::strcmp(row.key, key) != 0) continue;
    if (row.name)
      copy_wide(name, size, row.name);
    else
      copy_ascii(name, size, key);
    return;
  }
  copy_wide(name, size, u"Unknown");
}

}  // namespace

CUnknown* CDeviceInfoPage::CreateInstance(LPUNKNOWN outer, HRESULT* hr) {
  CDeviceInfoPage* page = new (std::nothrow) CDeviceInfoPage(outer);
  if (!page) *hr = E_OUTOFMEMORY;
  return page;
}

CDeviceInfoPage::CDeviceInfoPage(LPUNKNOWN outer)
    : CBasePropertyPage(u"DeviceInfo Page", outer, IDD_DEVICE_INFO, IDS_DEVICE_INFO) {}

HRESULT CDeviceInfoPage::OnConnect(IUnknown* unknown) {
  if (!unknown) return VFW_E_NEED_OWNER;
  // A second connect without a disconnect would otherwise leak the reference held from the first.
  if (m_config) {
    m_config->Release();
    m_config = nullptr;
  }
  return unknown->QueryInterface(IID_ICaptureFilterConfigure, reinterpret_cast<void**>(&m_config));
}

// Clearing the pointer makes a repeated call harmless and lets OnActivate return early.
HRESULT CDeviceInfoPage::OnDisconnect() {
  if (m_config) {
    m_config->Release();
    m_config = nullptr;
  }
  return NOERROR;
}

// Word 0 carries the id to the driver and word 1 brings the result back. On failure *value keeps
// its old content, so callers test the result first. m_config must not be null here; OnActivate
// checks it once for all its reads.
HRESULT CDeviceInfoPage::get(uint32_t id, uint32_t* value) {
  ConfigCommand cmd{};
  cmd.words[0] = id;
  HRESULT hr = m_config->GetCmd(&cmd);
  if (SUCCEEDED(hr)) *value = cmd.words[1];
  return hr;
}

void CDeviceInfoPage::set_text(int id, const char* text) {
  WCHAR wide[80];
  copy_ascii(wide, 80, text);
  SetDlgItemTextW(m_Dlg, id, wide);
}

HRESULT CDeviceInfoPage::OnActivate() {
  m_active = true;
  if (!m_config) return NOERROR;
  char text[32];
  uint32_t value = 0;

  WCHAR model[80];
  // On failure the control shows "Px6300" and m_card_type keeps its earlier value, initially 0,
  // which also decides the temperature step below.
  if (FAILED(get(KSPROPERTY_CARD_CONFIG_GET_CARD_TYPE, &value))) {
    snprintf(text, sizeof text, "Px%x", kFallbackCardType);
    set_text(IDC_DEVICE_MODEL, text);
  } else {
    m_card_type = value;
    model_name(m_card_type, model, 80);
    SetDlgItemTextW(m_Dlg, IDC_DEVICE_MODEL, model);
    // The table name is already on display; a name from the driver replaces it. Kind and value
    // tell the driver which name is wanted, and GetEx sends the record before reading it back.
    SourceNameRecord record{};
    record.kind = kNameKindCardType;
    record.value = m_card_type;
    if (SUCCEEDED(m_config->GetEx(KS_ID_CARD_NAME, sizeof record, &record))) {
      // The driver's name may fill all 64 bytes without a null.
      char name[sizeof record.name + 1];
      std::memcpy(name, record.name, sizeof record.name);
      name[sizeof record.name] = 0;
      SetDlgItemTextA(m_Dlg, IDC_DEVICE_MODEL, name);
    }
  }

  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_SERIAL_NUMBER, &value))) {
    snprintf(text, sizeof text, "%x", value);
    set_text(IDC_DEVICE_SERIAL, text);
  }
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_BOARD_VERSION, &value))) {
    format_version(text, sizeof text, value);
    set_text(IDC_DEVICE_BOARD_VERSION, text);
  }
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_CHANNEL_INDEX, &value))) {
    snprintf(text, sizeof text, "%d", (int)value);
    set_text(IDC_DEVICE_CHANNEL, text);
  }
  if (SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_FPGA_VERSION, &value))) {
    format_version(text, sizeof text, value);
    set_text(IDC_DEVICE_FPGA_VERSION, text);
  }
  // This read alone decides what activation returns; the reads above only affect their own
  // controls.
  HRESULT result = get(KSPROPERTY_CARD_CONFIG_GET_DRIVER_VERSION, &value);
  if (SUCCEEDED(result)) {
    format_version(text, sizeof text, value);
    set_text(IDC_DEVICE_DRIVER_VERSION, text);
  }

  // Card types below 0x7000 are not asked for a temperature, and they show this default, as does a
  // card whose read fails.
  int temperature = kDefaultTemperature;
  if (m_card_type >= 0x7000u && SUCCEEDED(get(KSPROPERTY_CARD_CONFIG_GET_TEMPERATURE, &value)))
    temperature = (int)value;
  snprintf(text, sizeof text, "%d", temperature);
  WCHAR degrees[40];
  copy_ascii(degrees, 38, text);
  // The degree sign overwrites the null at n, and a new null follows it. For "38", n is 2, so the
  // sign lands at index 2 and the null at 3.
  size_t n = std::strlen(text);
  degrees[n] = u'℃';
  degrees[n + 1] = 0;
  SetDlgItemTextW(m_Dlg, IDC_DEVICE_TEMPERATURE, degrees);
  return result;
}

HRESULT CDeviceInfoPage::OnDeactivate() {
  m_active = false;
  return NOERROR;
}

// The page has nothing to write back, so applying only tells the site that it is clean.
HRESULT CDeviceInfoPage::OnApplyChanges() {
  if (m_pPageSite) m_pPageSite->OnStatusChange(PROPPAGESTATUS_CLEAN);
  return NOERROR;
}

INT_PTR CDeviceInfoPage::OnReceiveMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return CBasePropertyPage::OnReceiveMessage(hwnd, message, wParam, lParam);
}
