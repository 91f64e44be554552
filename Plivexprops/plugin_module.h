// The module's factory table, read by the base classes' entry points and by registration.
#pragma once

#include "Platform/DShow/streams.h"

extern const CFactoryTemplate g_Templates[];
extern const int g_cTemplates;

inline DShowFactoryTable plugin_factory_table() { return {g_Templates, g_cTemplates}; }
