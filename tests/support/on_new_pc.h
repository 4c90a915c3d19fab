// For tests that are themselves the program on a simulated PC.
#pragma once

#include "machine.h"
#include "pc_directory.h"

#include <gmock/gmock.h>

class OnNewPc : public testing::Test {
protected:
    OnNewPc()
    {
        std::filesystem::current_path(pc.Path());
        Fit("");
    }

    ~OnNewPc() override { platform::StopMachine(); }

    // Takes effect when the machine starts, at the first platform call.
    void Fit(const std::string& settings) { pc.Set("clock = free\n" + settings); }

    static sim::Board& Hardware(int board = 0) { return platform::TheMachine().pc.BoardInSlot(board); }
    static sim::Duration Now() { return platform::TheMachine().pc.Now(); }

    PcDirectory pc;
};
