// For the converter's tests: operator new that fails on request.
//   EWP4_FAIL_NEW_ABOVE=N        every allocation of more than N bytes fails
//   EWP4_FAIL_NEW_LIVE_ABOVE=N   an allocation fails when the bytes in use
//                                would exceed N (the converter streams, so only
//                                what grows with a document gets there)
// The variables are read at each allocation, so they take effect from the start.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace {

size_t Limit(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::strtoull(value, nullptr, 10) : SIZE_MAX;
}

std::atomic<size_t> live{0};
// Each block carries its size in front, so a delete knows what it frees.
constexpr size_t kHeader = alignof(std::max_align_t);

void* Allocate(size_t size) {
    if (size > Limit("EWP4_FAIL_NEW_ABOVE")) throw std::bad_alloc();
    if (live.load() + size > Limit("EWP4_FAIL_NEW_LIVE_ABOVE")) throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(kHeader + size));
    if (block == nullptr) throw std::bad_alloc();
    *reinterpret_cast<size_t*>(block) = size;
    live += size;
    return block + kHeader;
}

void Free(void* p) noexcept {
    if (p == nullptr) return;
    unsigned char* block = static_cast<unsigned char*>(p) - kHeader;
    live -= *reinterpret_cast<size_t*>(block);
    std::free(block);
}

}  // namespace

void* operator new(size_t size) { return Allocate(size); }
void* operator new[](size_t size) { return Allocate(size); }
void operator delete(void* p) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
void operator delete(void* p, size_t) noexcept { Free(p); }
void operator delete[](void* p, size_t) noexcept { Free(p); }
