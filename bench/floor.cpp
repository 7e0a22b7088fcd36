/*
 * Calls emit once per byte, in order; size zero makes no call.
 */
#include "floor.h"

void CallPerByte(const uint8_t* bytes, size_t size, EmitCharFn emit, void* userValue1,
                 void* userValue2) {
    for (size_t i = 0; i < size; ++i) emit(bytes[i], userValue1, userValue2);
}
