#pragma once

#include <chrono>
#include <cstdint>

namespace recorder {

// Milliseconds of a monotonic clock, wrapping at 32 bits; take differences as uint32_t.
inline uint32_t MillisecondClock() {
    using namespace std::chrono;
    return uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

} // namespace recorder
