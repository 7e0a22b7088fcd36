// What the reference host asks of its own process: where its executable
// lies and whether a stream is a terminal.
#pragma once

#include <cstdio>
#include <string>

// Directory of the running executable, or empty when it cannot be told.
std::string ExecutableDirectory();
bool IsTerminal(std::FILE* stream);
