#include <atomic>

#include "Platform/Win32/afxwin.h"
#include "Platform/Win32/win32_sim.h"

namespace {
std::atomic<CWinApp*> g_app{nullptr};
}  // namespace

CWinApp::CWinApp(LPCTSTR appName) : m_pszAppName(appName) {
  g_app = this;
  win32sim::note_module_event("CWinApp constructed");
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  g_app.compare_exchange_strong(self, nullptr);
  win32sim::note_module_event("CWinApp destroyed");
}

BOOL CWinApp::InitInstance() { return TRUE; }

CWinApp* AfxGetApp() { return g_app; }
