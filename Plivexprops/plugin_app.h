// The module's application object.
#pragma once

#include "Platform/Win32/afxwin.h"

class CPx6000PluginApp : public CWinApp {
 public:
  BOOL InitInstance() override;
};
