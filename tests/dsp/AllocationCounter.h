#pragma once

#include <cstddef>

namespace VarnTest
{
/** Counts calls of the global operator new made on this thread while alive.
    The replacement operators live in AllocationCounter.cpp. */
class AllocationCounter
{
public:
    AllocationCounter() noexcept;
    ~AllocationCounter();

    std::size_t count() const noexcept;

private:
    std::size_t startCount;
    bool wasCounting;
};
} // namespace VarnTest
