#include "utility.h"

#include <cctype>

std::optional<KeyValue> SplitKeyValue(std::string item)
{
    for (char& character : item) {
        character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
    }
    const size_t equals = item.find('=');
    if (equals == std::string::npos || equals + 1 == item.size()) {
        return std::nullopt;
    }
    return KeyValue{item.substr(0, equals), item.substr(equals + 1)};
}

bool CheckFileName(const std::string& name)
{
    constexpr size_t kLongestFileName = 129;
    if (name.size() > kLongestFileName) {
        std::printf("ERROR: File name too long (at most %zu characters)\n", kLongestFileName);
    }
    return name.size() <= kLongestFileName;
}

std::string SerialNumberText(uint16_t serialNumber)
{
    constexpr unsigned kFirstYear = 96;
    const unsigned bits = serialNumber;
    char text[16];
    std::snprintf(text, sizeof text, "%.2u%.2u%.3u", kFirstYear + (bits >> 12), bits >> 8 & 0xF, bits & 0xFF);
    return text;
}
