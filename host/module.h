// Loading the filter module by path, as any host does: the entry points come
// from VwGetRtns, and every exported name is checked to be present.
#pragma once

#include <string>
#include <vector>

#include "ewp4.h"
#include "host/dynamic_library.h"

namespace ewp4host {

// The entry points as VwGetRtns hands them out (interface version 30).
struct EntryPoints {
    decltype(&VwStreamOpen) streamOpen = nullptr;
    decltype(&VwStreamSection) streamSection = nullptr;
    decltype(&VwStreamRead) streamRead = nullptr;
    decltype(&VwStreamTell) streamTell = nullptr;
    decltype(&VwStreamSeek) streamSeek = nullptr;
    decltype(&VwGetInfo) getInfo = nullptr;
    decltype(&VwGetData) getData = nullptr;
    decltype(&VwSetData) setData = nullptr;
    decltype(&VwLocalUp) localUp = nullptr;
    decltype(&VwLocalDown) localDown = nullptr;
    decltype(&VwAllocProc) allocProc = nullptr;
    decltype(&VwFreeProc) freeProc = nullptr;
    decltype(&VwSetUser) setUser = nullptr;
    decltype(&VwSetSoRtn) setSoRtn = nullptr;
    decltype(&SODummy) dummy = nullptr;
    decltype(&VwDoSpecial) doSpecial = nullptr;
};

// Takes the entry points from a table that VwGetRtns filled (interface
// version 30) and checks that it is complete and this format's module;
// false with the reason. For a module linked into the program as well.
bool TakeEntryPoints(void* const* table, EntryPoints* api, std::string* error);

class Module {
public:
    Module() = default;
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    ~Module() { Close(); }

    // False with the reason in *error: the library does not load, an export
    // is missing, or it is not this format's module.
    bool Load(const std::string& path, std::string* error);
    void Close();

    const EntryPoints& api() const { return api_; }
    const std::string& path() const { return path_; }
    uint16_t saveBlockSize() const { return saveBlockSize_; }

private:
    DynamicLibrary library_;
    EntryPoints api_;
    std::string path_;
    uint16_t saveBlockSize_ = 0;
};

// The file name of the module on this platform.
const char* ModuleFileName();

// Where to look for the module, in order: the explicit path when given;
// otherwise EWP4_MODULE, then beside the executable, then the library
// directory of an installed tree. A relative path given is made absolute.
std::vector<std::string> ModuleCandidates(const std::string& explicitPath);

// Loads the first candidate that exists; false with the reason.
bool LoadModuleFromCandidates(const std::vector<std::string>& candidates, Module* module,
                              std::string* error);

}  // namespace ewp4host
