// Compiled into every program that links the host library with its office
// writers (the ewp4_host target): they are in the table before main.
#include "host/office_writers.h"

namespace {

[[maybe_unused]] const bool kRegistered = [] {
    ewp4host::RegisterLinkedOfficeWriters();
    return true;
}();

}  // namespace
