// The module's entry points as a host sees them: either linked in (unit
// tests) or fetched from the built library at run time.
#pragma once

#include <string>

#include "ewp4.h"

struct ModuleApi {
    decltype(&VwGetRtns) getRtns;
    decltype(&VwAllocProc) allocProc;
    decltype(&VwFreeProc) freeProc;
    decltype(&VwSetUser) setUser;
    decltype(&VwGetInfo) getInfo;
    decltype(&VwSetSoRtn) setSoRtn;
    decltype(&VwLocalUp) localUp;
    decltype(&VwLocalDown) localDown;
    decltype(&VwStreamOpen) streamOpen;
    decltype(&VwStreamSection) streamSection;
    decltype(&VwStreamRead) streamRead;
    decltype(&VwStreamTell) streamTell;
    decltype(&VwStreamSeek) streamSeek;
    decltype(&VwGetData) getData;
    decltype(&VwSetData) setData;
    decltype(&SODummy) dummy;
};

// The entry points linked into this executable (not available in tests
// that load the module by path).
ModuleApi LinkedApi();
