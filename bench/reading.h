// One document read as a host reads it, from the instance block to the
// last read.
#pragma once

#include "memory_host_io.h"
#include "routines.h"

// False when the module refused the document or had no memory for it.
bool ReadDocument(MemoryHostIo& io, Weight weight, Sink& sink);
