#include "platform.h"

#include <algorithm>
#include <cstdlib>

namespace platform {

int32_t ParseLong(const char* text, int base)
{
    return static_cast<int32_t>(
        std::clamp<long long>(std::strtoll(text, nullptr, base), INT32_MIN, INT32_MAX));
}

// A minus sign negates in 32 bits: "-1" is 0xFFFFFFFF.
uint32_t ParseUnsignedLong(const char* text, int base)
{
    constexpr long long kLargest = UINT32_MAX;
    const long long value = std::strtoll(text, nullptr, base);
    return value > kLargest || value < -kLargest ? UINT32_MAX : static_cast<uint32_t>(value);
}

} // namespace platform
