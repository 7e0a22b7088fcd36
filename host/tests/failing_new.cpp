// For the converter's tests: operator new that fails on request.
//   EWP4_FAIL_NEW_ABOVE=N   every allocation of more than N bytes fails
// The variable is read at each allocation, so it takes effect from the start.
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

size_t Limit() {
    const char* value = std::getenv("EWP4_FAIL_NEW_ABOVE");
    return value != nullptr ? std::strtoull(value, nullptr, 10) : SIZE_MAX;
}

void* Allocate(size_t size) {
    if (size > Limit()) throw std::bad_alloc();
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }
void operator delete[](void* p, size_t) noexcept { std::free(p); }
