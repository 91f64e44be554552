#include "tools/plivexhost/pages_cmd.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "Platform/Com/com_sim.h"
#include "Platform/Com/property_frame.h"
#include "Platform/Ks/ks_graph.h"
#include "Platform/KsProxy/ks_proxy.h"
#include "Platform/Win32/win32_sim.h"
#include "tools/plivexhost/plugin.h"

namespace plivexhost {
namespace {

// The longest message-loop run --wait asks for.
constexpr int kMaxWaitSeconds = 3600;

const char* kind_name(Win32ControlKind kind) {
  switch (kind) {
    case Win32ControlKind::kStatic:
      return "static";
    case Win32ControlKind::kGroup:
      return "group";
    case Win32ControlKind::kEdit:
      return "edit";
    case Win32ControlKind::kComboBox:
      return "combo";
    case Win32ControlKind::kCheckBox:
      return "check";
    case Win32ControlKind::kButton:
      return "button";
    case Win32ControlKind::kUpDown:
      return "updown";
    case Win32ControlKind::kTrackBar:
      return "trackbar";
    case Win32ControlKind::kProgress:
      return "progress";
  }
  return "?";
}

// The English of the pages' message boxes that refuse an Apply (" (...)"), "" for another text.
std::string message_meaning(const std::string& text) {
  if (text == "输入值超过允许范围!") return " (the value entered is outside the allowed range)";
  if (text == "固件升级未完成!") return " (the firmware update has not finished)";
  return "";
}

// The last property request of `log` the filter (or the proxy) refused, in words.
std::string refused_request(const std::vector<ksproxy::RequestRecord>& log) {
  for (auto r = log.rbegin(); r != log.rend(); ++r) {
    if (!FAILED(r->hr)) continue;
    return std::string("the filter refused its ") + (r->flags & KSPROPERTY_TYPE_SET ? "set" : "get") +
           " request of property " + std::to_string(r->id) + " of set " + comsim::guid_string(r->set) + ": " +
           hresult_text(r->hr);
  }
  return "the page gave no reason and the filter refused none of its requests";
}

// Every control with an id: id, kind, label (the static text before it, or its caption), state.
void print_page(const std::u16string& title, HWND dialog) {
  std::printf("Page \"%s\"\n", win32sim::narrow(title).c_str());
  std::string label;
  for (const win32sim::ControlState& c : win32sim::controls(dialog)) {
    if (c.id == IDC_STATIC) {
      if (c.kind == Win32ControlKind::kStatic) label = win32sim::narrow(c.text);
      continue;
    }
    std::string own = label;
    if (c.kind == Win32ControlKind::kCheckBox || c.kind == Win32ControlKind::kButton) own = win32sim::narrow(c.text);
    std::printf("  %d %s \"%s\"", c.id, kind_name(c.kind), own.c_str());
    switch (c.kind) {
      case Win32ControlKind::kComboBox: {
        std::printf(" selection %d [", c.selection);
        for (size_t i = 0; i < c.items.size(); i++)
          std::printf("%s\"%s\"", i ? ", " : "", win32sim::narrow(c.items[i]).c_str());
        std::printf("]");
        break;
      }
      case Win32ControlKind::kCheckBox:
        std::printf(" check %d", c.check);
        break;
      case Win32ControlKind::kUpDown:
      case Win32ControlKind::kTrackBar:
      case Win32ControlKind::kProgress:
        std::printf(" range %d-%d position %d", c.range_min, c.range_max, c.position);
        break;
      case Win32ControlKind::kEdit:
      case Win32ControlKind::kStatic:
        std::printf(" text \"%s\"", win32sim::narrow(c.text).c_str());
        break;
      default:
        break;
    }
    if (!c.enabled) std::printf(" disabled");
    if (!c.visible) std::printf(" hidden");
    std::printf("\n");
    if (c.kind != Win32ControlKind::kUpDown) label.clear();
  }
}

// Acts on a control as the user: selects, types, checks, moves or steps it.
bool user_set(HWND dialog, int id, const std::string& value) {
  win32sim::ControlState c;
  if (!win32sim::control(dialog, id, &c)) return false;
  int number = 0;
  if (c.kind != Win32ControlKind::kEdit && !parse_number(value, &number)) return false;
  switch (c.kind) {
    case Win32ControlKind::kComboBox:
      return win32sim::choose(dialog, id, number);
    case Win32ControlKind::kEdit:
      return win32sim::type_text(dialog, id, win32sim::widen(value));
    case Win32ControlKind::kCheckBox:
      return (number != 0) == (c.check != 0) || win32sim::click(dialog, id);
    case Win32ControlKind::kTrackBar:
      return win32sim::move_track(dialog, id, number);
    case Win32ControlKind::kUpDown:
      return win32sim::spin(dialog, id, number < 0 ? -1 : 1);
    default:
      return false;
  }
}

class PagesCommand final : public Command {
 public:
  const char* name() const override { return "pages"; }
  const char* summary() const override { return "shows the capture filter's property pages and acts on them"; }
  void help(FILE* out) const override {
    std::fprintf(out,
                 "usage: plivexhost pages [--page system|device|advanced] [--set ID=VALUE]... [--press ID] [--apply]\n"
                 "                        [--wait S] [--admin]\n"
                 "  %s\n"
                 "  --page   only this page (default: every page)\n"
                 "  --set    acts on a visible, enabled control as a user: a combo's position, an edit's text,\n"
                 "           a check box's state, a track bar's position, an up-down's step (+1 / -1)\n"
                 "  --press  presses a button\n"
                 "  --apply  applies the pages; prints the result, the message boxes and the page again\n"
                 "  --wait   runs the sheet's message loop for S seconds before printing\n"
                 "  --admin  the requests come from an administrator\n",
                 summary());
  }
  Parse parse(const std::vector<std::string>& args, std::string* error) override {
    for (size_t i = 0; i < args.size(); i++) {
      const std::string& a = args[i];
      auto next = [&](std::string* v) {
        if (i + 1 >= args.size()) {
          *error = a + " needs a value";
          return false;
        }
        *v = args[++i];
        return true;
      };
      std::string v;
      if (a == "--help" || a == "-h") return Parse::kHelp;
      if (a == "--page") {
        if (!next(&page_)) return Parse::kBad;
        if (page_ != "system" && page_ != "device" && page_ != "advanced") {
          *error = "unknown page: " + page_;
          return Parse::kBad;
        }
      } else if (a == "--set") {
        if (!next(&v)) return Parse::kBad;
        size_t eq = v.find('=');
        if (eq == std::string::npos || eq == 0) {
          *error = "--set needs ID=VALUE";
          return Parse::kBad;
        }
        int id = 0;
        if (!parse_number(v.substr(0, eq), &id)) {
          *error = "--set needs a control number before '='";
          return Parse::kBad;
        }
        actions_.push_back({id, v.substr(eq + 1), false});
      } else if (a == "--press") {
        if (!next(&v)) return Parse::kBad;
        int id = 0;
        if (!parse_number(v, &id)) {
          *error = "--press needs a control number";
          return Parse::kBad;
        }
        actions_.push_back({id, "", true});
      } else if (a == "--apply") {
        apply_ = true;
      } else if (a == "--wait") {
        if (!next(&v)) return Parse::kBad;
        if (!parse_number(v, &wait_s_, 0, kMaxWaitSeconds)) {
          *error = "--wait is 0 to " + std::to_string(kMaxWaitSeconds) + " seconds";
          return Parse::kBad;
        }
      } else if (a == "--admin") {
        admin_ = true;
      } else {
        *error = "unknown option " + a;
        return Parse::kBad;
      }
    }
    return Parse::kRun;
  }
  int run(PDRIVER_OBJECT driver) override {
    Device device;
    std::string error;
    if (!device.open(driver, &error)) {
      std::fprintf(stderr, "plivexhost pages: %s\n", error.c_str());
      return 1;
    }
    if (!loaded_plugin()) {
      std::fprintf(stderr, "plivexhost pages: the property-page plug-in did not load\n");
      return 1;
    }
    PKSFILTERFACTORY factory = ksgraph::find_channel_factory(device.get(), "VUZI_VIDEO");
    ksproxy::ProxyFilter* proxy = nullptr;
    if (!factory || FAILED(ksproxy::ProxyFilter::create(factory, &proxy))) {
      std::fprintf(stderr, "plivexhost pages: \"VUZI_VIDEO\" does not open\n");
      return 1;
    }
    proxy->filter().set_administrator(admin_);
    CAUUID pages{};
    int rc = 0;
    // Per action: 0 no page shown has the control, 1 a page has it and refused, 2 done, 3 done but
    // the driver refused a request it made for want of an administrator's privilege.
    std::vector<int> outcome(actions_.size(), 0);
    std::vector<std::string> failures;
    bool shown = true;  // the frame opened and every page asked for showed
    if (FAILED(proxy->GetPages(&pages)) || !pages.cElems) {
      std::fprintf(stderr, "plivexhost pages: the filter lists no pages\n");
      proxy->Release();
      return 1;
    }
    {
      comsim::PropertyFrame frame;
      HRESULT hr = frame.open(static_cast<IKsPropertySet*>(proxy), pages);
      if (FAILED(hr)) {
        std::fprintf(stderr, "plivexhost pages: the frame does not open: %s\n", hresult_text(hr).c_str());
        rc = 1;
        shown = false;
      }
      const char16_t* wanted = page_ == "system" ? u"系统设置" : page_ == "device" ? u"设备信息" : u"高级设置";
      for (size_t i = 0; rc == 0 && i < frame.page_count(); i++) {
        const std::u16string title = frame.title(i);
        if (!page_.empty() && title != wanted) continue;
        if (FAILED(frame.activate(i)) || win32sim::dialogs().empty()) {
          std::fprintf(stderr, "plivexhost pages: the page does not show\n");
          rc = 1;
          shown = false;
          break;
        }
        HWND dialog = win32sim::dialogs().back();
        for (size_t n = 0; n < actions_.size(); n++) {
          const Action& a = actions_[n];
          win32sim::ControlState state;
          if (!win32sim::control(dialog, a.id, &state)) continue;
          outcome[n] = std::max(outcome[n], 1);
          // A page shows nothing when the driver refuses its request, as a dialog does: the
          // proxy's log tells.
          proxy->clear_log();
          const bool done = a.press ? win32sim::click(dialog, a.id) : user_set(dialog, a.id, a.value);
          const auto log = proxy->log();
          const bool unprivileged = std::any_of(log.begin(), log.end(), [](const ksproxy::RequestRecord& r) {
            return r.hr == ksproxy::hresult_from_status(STATUS_PRIVILEGE_NOT_HELD);
          });
          if (done)
            outcome[n] = unprivileged ? 3 : 2;
          else
            std::printf("control %d refuses the action\n", a.id);
        }
        if (wait_s_ > 0) win32sim::pump_for((uint32_t)wait_s_ * 1000);
        print_page(title, dialog);
        if (apply_) {
          win32sim::clear_message_boxes();
          proxy->clear_log();
          HRESULT applied = frame.apply();
          std::printf("Apply: %s\n", hresult_text(applied).c_str());
          std::string boxes;
          for (const win32sim::MessageBoxRecord& box : win32sim::message_boxes()) {
            const std::string text = win32sim::narrow(box.text);
            std::printf("Message box: \"%s\"\n", text.c_str());
            boxes += (boxes.empty() ? "\"" : ", \"") + text + "\"" + message_meaning(text);
          }
          print_page(title, dialog);
          if (FAILED(applied))
            failures.push_back("the page did not apply its values (" + hresult_text(applied) + "): " +
                               (boxes.empty() ? refused_request(proxy->log()) : "its message box says " + boxes));
        }
      }
      frame.close();
    }
    // An action no page took fails the run: a control no page has, or one that refused it.
    for (size_t n = 0; n < actions_.size() && shown; n++) {
      if (outcome[n] == 2) continue;
      const std::string control = "control " + std::to_string(actions_[n].id);
      failures.push_back(outcome[n] == 0   ? "no page shown has " + control
                         : outcome[n] == 1 ? control + " refuses the action"
                                           : "the driver refused " + control +
                                                 "'s request: only an administrator may make it (--admin)");
    }
    for (const std::string& f : failures) std::fprintf(stderr, "plivexhost pages: %s\n", f.c_str());
    if (!failures.empty()) rc = 1;
    CoTaskMemFree(pages.pElems);
    proxy->Release();
    return rc;
  }

 private:
  struct Action {
    int id;
    std::string value;
    bool press;
  };
  std::string page_;
  std::vector<Action> actions_;
  bool apply_ = false;
  int wait_s_ = 0;
  bool admin_ = false;
};

}  // namespace

std::unique_ptr<Command> pages_command() { return std::make_unique<PagesCommand>(); }

}  // namespace plivexhost
