// The two host library functions, looked up in the host process at each use
// so the module loads into any host. Null when the host does not offer one.
#pragma once

#include "ewp4.h"

UTGetGlobalOptionFn FindUTGetGlobalOption();
Win32VGetUseNewSBOHandlerFn FindWin32VGetUseNewSBOHandler();
