#include "platform.h"

namespace platform {

namespace {

// A digit's value in any base up to 36, or 36 for a character that is none.
int DigitValue(char character)
{
    const int lower = character | 0x20;
    if (character >= '0' && character <= '9') {
        return character - '0';
    }
    return lower >= 'a' && lower <= 'z' ? lower - 'a' + 10 : 36;
}

} // namespace

Long ParseLong(std::string_view text, int base)
{
    size_t at = std::min(text.find_first_not_of(" \t\n\v\f\r"), text.size());
    const bool negative = at < text.size() && text[at] == '-';
    at += at < text.size() && (text[at] == '-' || text[at] == '+') ? 1 : 0;
    const std::string_view rest = text.substr(at);
    // "0x" introduces hexadecimal only when a hexadecimal digit follows; otherwise the number is the 0.
    if ((base == 0 || base == 16) && rest.size() > 2 && rest[0] == '0' && (rest[1] | 0x20) == 'x' &&
        DigitValue(rest[2]) < 16) {
        base = 16;
        at += 2;
    } else if (base == 0) {
        base = rest.starts_with('0') ? 8 : 10;
    }
    constexpr uint64_t kBeyond32Bits = uint64_t{1} << 32;
    Long number;
    uint64_t size = 0;
    for (; at < text.size() && DigitValue(text[at]) < base; ++at) {
        size = std::min(size * static_cast<uint64_t>(base) + static_cast<uint64_t>(DigitValue(text[at])),
                        kBeyond32Bits);
        number.digits = true;
    }
    number.value = negative ? -static_cast<int64_t>(size) : static_cast<int64_t>(size);
    return number;
}

} // namespace platform
