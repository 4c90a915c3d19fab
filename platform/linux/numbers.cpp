#include "platform.h"

#include <charconv>

namespace platform {

std::optional<int64_t> ParseNumber(std::string_view text, int64_t least, int64_t most, int base)
{
    const bool negative = text.starts_with('-');
    if (negative || text.starts_with('+')) {
        text.remove_prefix(1);
    }
    if (base == 0 && (text.starts_with("0x") || text.starts_with("0X"))) {
        base = 16;
        text.remove_prefix(2);
    } else if (base == 0 && text.size() > 1 && text.starts_with('0')) {
        base = 8;
        text.remove_prefix(1);
    } else if (base == 0) {
        base = 10;
    }
    // An unsigned from_chars takes no sign, so "--1" and "0x-1" fail here, as does a number beyond 64 bits.
    uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude, base);
    if (error != std::errc{} || end != text.data() + text.size() || magnitude > uint64_t{INT64_MAX}) {
        return std::nullopt;
    }
    const int64_t value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
    if (value < least || value > most) {
        return std::nullopt;
    }
    return value;
}

} // namespace platform
