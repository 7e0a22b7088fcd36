// The floor of this design: every byte read from memory and handed to the
// character routine, one indirect call each. It lives in its own shared
// library, as the module does, so both pay for calls across libraries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ewp4.h"

#if defined(_WIN32)
#define EWP4_FLOOR_API extern "C" __declspec(dllexport)
#else
#define EWP4_FLOOR_API extern "C" __attribute__((visibility("default")))
#endif

EWP4_FLOOR_API void CallPerByte(const uint8_t* bytes, size_t size, EmitCharFn emit,
                                void* userValue1, void* userValue2);
