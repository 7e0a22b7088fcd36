// The fuzz target's input: a control block of the host's choices, then the
// document (fuzz_reader.cpp says what each byte chooses).
#pragma once

#include <cstddef>

inline constexpr size_t kFuzzControlSize = 16;
