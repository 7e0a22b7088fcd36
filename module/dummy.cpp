// The no-op routine: stands in every output slot the host left empty, so it
// must not read any argument. Exported under five names.
#include "module/exports.h"

extern "C" EWP4_EXPORT void SODummy(void) {}

#if !defined(_WIN32)
// On Windows the .def file maps these names onto SODummy.
extern "C" EWP4_EXPORT void VwStreamClose(void) __attribute__((alias("SODummy")));
extern "C" EWP4_EXPORT void VwStreamReadRecord(void) __attribute__((alias("SODummy")));
extern "C" EWP4_EXPORT void VwGetSectionDataFunc(void) __attribute__((alias("SODummy")));
extern "C" EWP4_EXPORT void VwSetSectionDataFunc(void) __attribute__((alias("SODummy")));
#endif
