/*
 * Turns the text of the settings file into a Settings value, starting from the struct's defaults.
 * ReadSettings splits each line into key and value, Apply finds the key in the table kSettings,
 * and that entry's function converts the value with Number or Choice, or stores it as it is. A
 * conversion that fails throws a message without its subject, which ReadSettings catches and
 * completes with file, line and key. Lines may come in any order, and a repeated key overrides the
 * earlier one.
 */
#include "settings.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <string>

namespace sim {
namespace {

// Text of nothing but blanks becomes empty. The carriage return counts as a blank, so lines that
// end in CR LF read like any other.
std::string Trimmed(const std::string& text)
{
    constexpr const char* kBlanks = " \t\r";
    const size_t first = text.find_first_not_of(kBlanks);
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

uint32_t Number(const std::string& text, uint32_t least, uint32_t most)
{
    // from_chars takes no prefix itself, so it is skipped here: "0x280" is read as "280" in base
    // 16, giving 640.
    const bool hex = text.starts_with("0x") || text.starts_with("0X");
    const char* end = text.data() + text.size();
    uint32_t value = 0;
    const auto result = std::from_chars(text.data() + (hex ? 2 : 0), end, value, hex ? 16 : 10);
    // Overflow sets ec, as does text without a digit, such as "0x" or "-1". Trailing characters,
    // as in "12ms", leave ptr short of the end.
    if (result.ec != std::errc{} || result.ptr != end || value < least || value > most) {
        throw SetUpError("must be a number from " + std::to_string(least) + " to " + std::to_string(most));
    }
    return value;
}

// The match is exact, case included. T must be named by the caller, since it cannot be deduced
// from a braced list.
template <typename T>
T Choice(const std::string& text, std::initializer_list<std::pair<std::string_view, T>> choices)
{
    std::string names;
    for (const auto& [name, value] : choices) {
        if (text == name) {
            return value;
        }
        names.append(names.empty() ? "" : ", ").append(name);
    }
    throw SetUpError("must be one of " + names);
}

using Text = const std::string&;

struct Setting {
    std::string_view key;
    void (*apply)(Settings&, Text);
};

// The lambdas capture nothing, so they convert to plain function pointers. The limits are
// inclusive: start_time_s ends at 24 * 3600 - 1 = 86399.
constexpr Setting kSettings[] = {
    {"boards", [](Settings& s, Text v) { s.boards = Number(v, 0, 4); }},
    {"iobase",
     [](Settings& s, Text v) {
         // Without this the new bases would be added to the default one, or to those of an earlier
         // line.
         s.ioBases.clear();
         std::istringstream bases(v);
         for (std::string base; bases >> base;) {
             s.ioBases.push_back(Number(base, 0x100, 0x400));
         }
         // An empty value never enters the loop, so Number had no chance to refuse it.
         if (s.ioBases.empty()) {
             throw SetUpError("must be a number from 256 to 1024, or one for each board");
         }
     }},
    {"cable",
     [](Settings& s, Text v) {
         s.cable = Choice<bool>(v, {{"loop", true}, {"none", false}});
     }},
    {"clock",
     [](Settings& s, Text v) {
         using enum ClockMode;
         s.clock = Choice<ClockMode>(v, {{"auto", Auto}, {"real", Real}, {"free", Free}});
     }},
    {"key_gap_ms", [](Settings& s, Text v) { s.keyGap = Number(v, 0, 3'600'000) * 1ms; }},
    {"bit_error_every", [](Settings& s, Text v) { s.bitErrorEvery = Number(v, 0, UINT32_MAX); }},
    {"record", [](Settings& s, Text v) { s.record = v; }},
    {"play", [](Settings& s, Text v) { s.play = v; }},
    {"start_time_s", [](Settings& s, Text v) { s.startTime = Number(v, 0, 24h / 1s - 1) * 1s; }},
    {"broken",
     [](Settings& s, Text v) {
         s.broken = Choice<Defect>(v, {{"none", Defect::None},
                                       {"framer_bit", Defect::FramerBit},
                                       {"switch_bit", Defect::SwitchBit},
                                       {"ram_cell", Defect::RamCell},
                                       {"clock_switch_id", Defect::ClockSwitchId},
                                       {"deaf_dtmf", Defect::DeafDtmf},
                                       {"processor", Defect::Processor},
                                       {"watchdog", Defect::Watchdog},
                                       {"application_watchdog", Defect::AppWatchdog},
                                       {"hardware_watchdog", Defect::HardwareWatchdog},
                                       {"hdlc_refuses", Defect::HdlcRefuses},
                                       {"hdlc_silent", Defect::HdlcSilent}});
     }},
};

void Apply(Settings& settings, const std::string& key, const std::string& value)
{
    for (const Setting& setting : kSettings) {
        if (setting.key == key) {
            setting.apply(settings, value);
            return;
        }
    }
    throw SetUpError("is not a setting");
}

} // namespace

FileKind KindOf(const std::filesystem::path& file)
{
    std::error_code error;
    // The link itself is looked at, not its target, so a dangling link counts as present. The
    // check below follows links: it accepts one to a regular file, and makes a dangling one
    // kOther, as it does a failed query.
    const std::filesystem::file_type type = std::filesystem::symlink_status(file, error).type();
    if (type == std::filesystem::file_type::not_found) {
        return FileKind::kAbsent;
    }
    return std::filesystem::is_regular_file(file, error) ? FileKind::kOrdinary : FileKind::kOther;
}

Settings ReadSettings(const std::filesystem::path& directory)
{
    Settings settings;
    const FileKind kind = KindOf(directory / kSettingsFile);
    if (kind == FileKind::kAbsent) {
        return settings;
    }
    if (kind == FileKind::kOther) {
        throw SetUpError(std::string(kSettingsFile) + " is not an ordinary file");
    }
    std::ifstream file(directory / kSettingsFile);
    std::string line;
    for (int number = 1; std::getline(file, line); ++number) {
        // A '#' starts a comment anywhere in the line, so no value can contain one.
        line = Trimmed(line.substr(0, line.find('#')));
        const size_t equals = line.find('=');
        // Without an '=' this is the whole line, which the error message then quotes as the key.
        const std::string key = Trimmed(line.substr(0, equals));
        try {
            if (equals != std::string::npos) {
                Apply(settings, key, Trimmed(line.substr(equals + 1)));
            } else if (!line.empty()) {
                throw SetUpError("is not of the form key = value");
            }
        } catch (const SetUpError& error) {
            throw SetUpError(kSettingsFile + (", line " + std::to_string(number)) + ": '" + key + "' " +
                             error.what());
        }
    }
    // A file that could not be opened ends the loop at once without reaching its end, so it is
    // caught here too.
    if (!file.eof()) {
        throw SetUpError(std::string("cannot read ") + kSettingsFile);
    }
    // This waits until all lines are read, as 'boards' may follow 'iobase'. A single base suits
    // any number of boards.
    if (settings.ioBases.size() > 1 && std::ssize(settings.ioBases) != settings.boards) {
        throw SetUpError(std::string(kSettingsFile) + ": 'iobase' gives " +
                         std::to_string(settings.ioBases.size()) + " bases where 'boards' is " +
                         std::to_string(settings.boards));
    }
    return settings;
}

} // namespace sim
