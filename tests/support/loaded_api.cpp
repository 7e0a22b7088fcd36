/*
 * Opens the module's library and fills a ModuleApi from its exported names. A failure to open and
 * a missing name both come back as false with a text in *error.
 */
#include "loaded_api.h"

namespace {

// Fn is deduced from the ModuleApi field, so the untyped symbol address is cast to that field's
// own signature. The cast cannot check that the export really has it.
template <typename Fn>
bool Find(const DynamicLibrary& library, const char* name, Fn* out, std::string* error) {
    *out = reinterpret_cast<Fn>(FindLibrarySymbol(library, name));
    if (*out == nullptr) *error = std::string("missing export ") + name;
    return *out != nullptr;
}

}  // namespace

bool LoadModuleApi(const std::string& path, DynamicLibrary* library, ModuleApi* api,
                   std::string* error) {
    if (!OpenDynamicLibrary(path, library)) {
        *error = library->error;
        return false;
    }
    // The && chain stops at the first missing name, so *error names that one and the fields after
    // it are not written.
    return Find(*library, "VwGetRtns", &api->getRtns, error) &&
           Find(*library, "VwAllocProc", &api->allocProc, error) &&
           Find(*library, "VwFreeProc", &api->freeProc, error) &&
           Find(*library, "VwSetUser", &api->setUser, error) &&
           Find(*library, "VwGetInfo", &api->getInfo, error) &&
           Find(*library, "VwSetSoRtn", &api->setSoRtn, error) &&
           Find(*library, "VwLocalUp", &api->localUp, error) &&
           Find(*library, "VwLocalDown", &api->localDown, error) &&
           Find(*library, "VwStreamOpen", &api->streamOpen, error) &&
           Find(*library, "VwStreamSection", &api->streamSection, error) &&
           Find(*library, "VwStreamRead", &api->streamRead, error) &&
           Find(*library, "VwStreamTell", &api->streamTell, error) &&
           Find(*library, "VwStreamSeek", &api->streamSeek, error) &&
           Find(*library, "VwGetData", &api->getData, error) &&
           Find(*library, "VwSetData", &api->setData, error) &&
           Find(*library, "SODummy", &api->dummy, error);
}
