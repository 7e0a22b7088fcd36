// The documents under a folder, for every front end that converts trees
// (the converter's -r, the cluster tool): recognised by the module, not by
// name, in name order. An entry that cannot be read or entered is one of
// them all the same, with the reason, so that it is named and counted as
// failed rather than silently left out.
#pragma once

#include <string>
#include <vector>

#include "host/input.h"
#include "host/module.h"

namespace ewp4host {

// Inputs named as `folder` joined with their path below it; outputName is
// that relative path. Symbolic links to folders are not followed.
std::vector<Input> DocumentsUnder(const Module& module, const std::string& folder);

}  // namespace ewp4host
