/*
 * Forwards start-up to CWinApp and adds no step of its own.
 */
#include "Plivexprops/plugin_app.h"

BOOL CPx6000PluginApp::InitInstance() { return CWinApp::InitInstance(); }
