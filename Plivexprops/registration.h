// Registration of the plug-in: its classes under HKEY_CLASSES_ROOT\CLSID and the KS proxy's
// entries for the configuration set (the property pages and the interface handler).
#pragma once

#include "Platform/Com/com.h"

HRESULT register_plugin();
HRESULT unregister_plugin();
