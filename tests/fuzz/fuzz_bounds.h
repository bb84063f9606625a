// The heap a fuzz target's conversion uses: the replaced operator new and
// delete count the bytes in use and their peak, so a target can check that
// a conversion stays within the bound of its input.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace fuzz_bounds {

inline std::size_t gInUse = 0;
inline std::size_t gPeak = 0;

// The peak from now on is counted from the bytes in use now.
inline std::size_t StartPeak()
{
    gPeak = gInUse;
    return gInUse;
}

inline std::size_t PeakSince(std::size_t start)
{
    return gPeak - start;
}

// Aborts with a message when `what` exceeds `limit`.
inline void Check(const char* what, std::size_t value, std::size_t limit, std::size_t input)
{
    if (value > limit) {
        std::fprintf(stderr, "%s: %zu bytes for an input of %zu bytes, more than its bound %zu\n", what, value,
                     input, limit);
        std::abort();
    }
}

}  // namespace fuzz_bounds

namespace fuzz_bounds {

inline void* Allocate(std::size_t size) noexcept
{
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) {
        gInUse += malloc_usable_size(p);
        if (gInUse > gPeak)
            gPeak = gInUse;
    }
    return p;
}

inline void Free(void* p) noexcept
{
    if (p != nullptr)
        gInUse -= malloc_usable_size(p);
    std::free(p);
}

}  // namespace fuzz_bounds

// Every plain form of new and delete, so that none pairs with another's
// allocator.
void* operator new(std::size_t size)
{
    if (void* p = fuzz_bounds::Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size)
{
    if (void* p = fuzz_bounds::Allocate(size))
        return p;
    throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return fuzz_bounds::Allocate(size);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return fuzz_bounds::Allocate(size);
}
void operator delete(void* p) noexcept
{
    fuzz_bounds::Free(p);
}
void operator delete[](void* p) noexcept
{
    fuzz_bounds::Free(p);
}
void operator delete(void* p, std::size_t) noexcept
{
    fuzz_bounds::Free(p);
}
void operator delete[](void* p, std::size_t) noexcept
{
    fuzz_bounds::Free(p);
}
void operator delete(void* p, const std::nothrow_t&) noexcept
{
    fuzz_bounds::Free(p);
}
void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    fuzz_bounds::Free(p);
}
