// The key loop.
#include "demokit.h"

#include <algorithm>

// Polls for a key once per pass, so the turn routine runs on while nobody types, and runs once
// before the first look. The menu's own keys are tried before the built-in help, so a menu can
// take over 'h' or '?'. A 'q' ends the loop even if the menu binds it.
bool HandleKey(const Menu& menu)
{
    if (!platform::KeyWaiting()) {
        return true;
    }
    const char pressed = platform::ReadKey();
    if (const auto key = std::ranges::find(menu.keys, pressed, &Key::key); key != menu.keys.end()) {
        key->action();
    } else if (pressed == '?' || pressed == 'h') {
        std::printf("Cmd  Synopsis\n"
                    "===  ========\n"
                    " ?   Help text\n"
                    " h   Help text\n"
                    "%s"
                    " q   Exit the program\n"
                    "%s",
                    menu.help, menu.afterHelp);
    } else if (pressed != 'q') {
        LogPrint("%s", menu.otherKey);
    }
    return pressed != 'q';
}

void RunKeyLoop(const Menu& menu, void (*turn)())
{
    LogPrint("Main loop running...\n");
    do {
        turn();
    } while (HandleKey(menu));
}

void SendTestMessage()
{
    LogPrint("Send a message on pipe %d\n", currentPipe);
    Report(IxoraPipeSend(kBoard, currentPipe, TestMessage.data(), TestMessage.size(), 1));
}
