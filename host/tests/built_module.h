// The module this build made, loaded once by path for a test binary
// (EWP4_MODULE_PATH comes from the build).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "host/module.h"

namespace ewp4host {

inline const Module& TheModule() {
    static Module* module = [] {
        auto* m = new Module;
        std::string error;
        if (!m->Load(EWP4_MODULE_PATH, &error)) ADD_FAILURE() << error;
        return m;
    }();
    return *module;
}

}  // namespace ewp4host
