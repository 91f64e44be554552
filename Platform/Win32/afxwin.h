// Stand-in for the MFC application classes a module holds: the base chain CObject, CCmdTarget,
// CWinThread, CWinApp. One application object per module; AfxGetApp() finds the one built last.
#pragma once

#include "Platform/Win32/win32.h"

class CObject {
 public:
  virtual ~CObject() = default;
};

class CCmdTarget : public CObject {};

class CWinThread : public CCmdTarget {
 public:
  virtual BOOL InitInstance() { return TRUE; }
};

class CWinApp : public CWinThread {
 public:
  explicit CWinApp(LPCTSTR appName = nullptr);
  ~CWinApp() override;
  BOOL InitInstance() override;
  LPCTSTR m_pszAppName;
};

CWinApp* AfxGetApp();
