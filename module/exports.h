// Marks the module's exported entry points. The export list (exports.list)
// decides what leaves the library; this only lifts ELF's default hiding.
#pragma once

#include "ewp4.h"

#if defined(_WIN32)
#define EWP4_EXPORT
#else
#define EWP4_EXPORT __attribute__((visibility("default")))
#endif
