// The documents under a folder, for every front end that converts trees
// (the converter's -r, the cluster tool): in name order. An entry that
// cannot be read or entered, a link to nothing and a file that is no
// regular file (a pipe, a socket, a device) are among them all the same,
// with the reason, so that each is named and counted as failed rather than
// silently left out. A link to a folder is not followed.
#pragma once

#include <string>
#include <vector>

#include "host/input.h"
#include "host/module.h"

namespace ewp4host {

struct TreeWalk {
    // Every regular file, for a front end that has each one recognised
    // where it is converted (and reports a foreign one as refused); by
    // default only the files the module opens as documents.
    bool everyFile = false;
    // Folders and files passed over, whatever name reaches them (an output
    // folder inside the tree, a report).
    std::vector<FileIdentity> skip;
};

// Inputs named as `folder` joined with their path below it; outputName is
// that relative path.
std::vector<Input> DocumentsUnder(const Module& module, const std::string& folder,
                                  const TreeWalk& walk = {});

}  // namespace ewp4host
