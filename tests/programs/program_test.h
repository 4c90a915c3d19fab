// Running the real programs, with piped keys, on a PC of their own.
#pragma once

#include "line_reader.h"
#include "pc_directory.h"
#include "state_files.h"

#include <gmock/gmock.h>

#include <cstdlib>
#include <functional>
#include <regex>

using testing::AllOf;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::IsEmpty;
using testing::Not;

// An exit status, and a text on the screen.
MATCHER_P2(Ends, status, text,
           "exits with " + std::to_string(status) + " after printing " + testing::PrintToString(text))
{
    return arg.status == status && arg.out.find(text) != std::string::npos;
}

inline void PrintTo(const Outcome& outcome, std::ostream* out)
{
    *out << "exit status " << outcome.status << "\n" << outcome.out << outcome.err;
}

inline std::string Replaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

// The pattern's group, for each place where it matches.
inline std::vector<std::string> Matches(const std::string& text, const std::string& pattern)
{
    const std::regex regex(pattern);
    return {std::sregex_token_iterator(text.begin(), text.end(), regex, 1), std::sregex_token_iterator()};
}

// The pipes on which the 33-byte test message arrived whole.
inline std::vector<std::string> Arrivals(const Outcome& outcome)
{
    return Matches(
        outcome.out,
        R"(0 Src: (\d{3}) #\d{3} \d\d:\d\d:\d\d\.\d\d \[00\] HDLC (?:00 01 02 03 04 05 06 07 08 09 ){3}00 01 02 \n)");
}

// A program run with the preloaded library of tests/support, which acts on it as the settings ask.
inline std::function<void()> Interfered(const std::vector<std::pair<std::string, std::string>>& settings)
{
    return [settings] {
        const char* options = std::getenv("ASAN_OPTIONS");
        const std::string unordered = "verify_asan_link_order=0";
        setenv("ASAN_OPTIONS",
               (options != nullptr ? std::string(options) + ":" + unordered : unordered).c_str(), 1);
        setenv("LD_PRELOAD", IXORA_INTERFERENCE, 1);
        for (const auto& [name, value] : settings) {
            setenv(name.c_str(), value.c_str(), 1);
        }
    };
}

// Killed after the step'th change of a name in ixora-pc/.
inline std::function<void()> KilledAfter(int step)
{
    return Interfered({{"KILL_AFTER_CHANGES", std::to_string(step)}});
}

class NewPc : public testing::Test {
protected:
    // Board 0 as the last program left it, to look at or to tamper with.
    void WithBoard(const std::function<void(sim::Board&)>& use) const
    {
        const sim::Duration sinceFrame{};
        const auto board = std::make_unique<sim::Board>(0x280, sinceFrame);
        sim::LoadBoard(pc.Path(), 0, *board);
        use(*board);
        sim::SaveBoards(pc.Path(), {board.get()});
    }

    // The shipped command file, with one thing changed.
    Outcome Reconfigure(const std::string& from, const std::string& to) const
    {
        pc.Write("changed.cfg", Replaced(DefaultCommandFile(), from, to));
        return pc.Run("klconfig changed.cfg");
    }

    PcDirectory pc;
};

class PcInService : public NewPc {
protected:
    void SetUp() override { ASSERT_TRUE(pc.BringIntoService()); }
};
