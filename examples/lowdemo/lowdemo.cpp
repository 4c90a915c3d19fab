// LOWDEMO: HDLC frames through the driver's low-level interface. Start reading here.
//
// Pipe 0 is switched to the signalling slot of Li0 and pipe 1 to that of Li1. With the two lines cabled
// together, a frame sent on one pipe arrives on the other. Each step of the bring-up is a few driver calls in
// demokit/bring_up.cpp.
#include "demokit.h"

constexpr Key kKeys[] = {
    {'0', SelectPipe<0>},
    {'1', SelectPipe<1>},
    {'t', SendTestMessage},
};

int main(int argc, char** argv)
{
    options.logFileName = "lowdemo.log";
    BeginProgram("LOWDEMO", "Low Level API Example program.", Switches::kWithLineMode, argc, argv);

    OpenDriver();
    AnnounceDriver();
    LogSettings();
    BringUpFramePipes();

    RunKeyLoop({kKeys, kSelectAndSendHelp});
    EndProgram();
}
